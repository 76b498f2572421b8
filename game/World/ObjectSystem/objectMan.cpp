/*
 * Files components under their owner's object id, one slot per component id, and carries that link
 * over the network. Kinds are registered for the whole process; mObjects belongs to one manager.
 * AddComponentToObject and RemoveComponentFromObject keep the slot, mAttached and mOwnerId in
 * step, then call OnAttachedChanged. On a server object this sets OwnerMask, packUpdate writes the
 * link, and unpackUpdate makes the same change in the receiver's manager.
 */
#include "game/World/ObjectSystem/objectMan.h"

#include "core/bitStream.h"
#include "game/Saving/saveHooks.h"
#include "sim/netConnection.h"

namespace KVG {

namespace {

struct ComponentType {
  ObjectMan::CreateFunction create = nullptr;
  ObjectMan::DestroyFunction destroy = nullptr;
  StringTableEntry name = nullptr;
};

// The registry outlives every manager: kinds register once per process.
ComponentType *componentTypes()
{
  // Built on the first call, so kinds can register during static initialisation, whatever the
  // order of the source files.
  static ComponentType types[NUM_COMPONENT_IDS];
  return types;
}

// For each interface id, the component ids that implement it (one bit each).
std::unordered_map<S32, U32> &interfaceTable()
{
  static std::unordered_map<S32, U32> table;
  return table;
}

bool validId(S32 componentId) { return componentId >= 0 && componentId < NUM_COMPONENT_IDS; }

IComponent *lookupThroughManager(U32 objectId, S32 componentId)
{
  // Looks the manager up on each call, so the installed function holds no pointer that could go
  // stale; without a manager the answer is null.
  ObjectMan *manager = ObjectMan::Find();
  return manager ? manager->QueryInterface(objectId, componentId) : nullptr;
}

} // namespace

// ---- components -------------------------------------------------------------------------

IComponent::~IComponent() = default;

INetComponent::INetComponent() { mNetFlags |= Ghostable; }

INetComponent::~INetComponent()
{
  if (mAttached)
    if (ObjectMan *manager = ObjectMan::Find())
      manager->RemoveComponentFromObject(this);
}

void INetComponent::onRemove()
{
  // Detaches before the parent's removal, so that no slot goes on pointing at a component that has
  // left.
  if (mAttached)
    if (ObjectMan *manager = ObjectMan::Find())
      manager->RemoveComponentFromObject(this);
  Parent::onRemove();
}

void INetComponent::OnAttachedChanged()
{
  if (isServerObject())
    setDirtyBits(OwnerMask);
}

U32 INetComponent::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  U32 retry = Parent::packUpdate(connection, mask, stream);
  // Up to three flags go out: owner changed, attached, owner has a ghost here. A detached
  // component writes 1, 0; an attached one writes 1, 1, 1 and the index, or 1, 1, 0 while its
  // owner has no ghost on this connection. In that last case OwnerMask stays in the returned mask,
  // so the link is tried again. unpackUpdate must read in exactly this order.
  if (stream->writeFlag(mask & OwnerMask)) {
    S32 index = -1;
    if (stream->writeFlag(mAttached)) {
      if (NetObject *owner = dynamic_cast<NetObject *>(Sim::findObjectById(SimObjectId(mOwnerId))))
        index = connection->getGhostIndex(owner);
      if (stream->writeFlag(index != -1))
        stream->writeInt(index, NetConnection::GhostIndexBitSize);
      else
        retry |= OwnerMask;
    }
  }
  return retry;
}

void INetComponent::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  ObjectMan *manager = ObjectMan::Find();
  if (!stream->readFlag()) {
    if (manager)
      manager->RemoveComponentFromObject(this);
    return;
  }
  if (!stream->readFlag())
    return; // the owner's ghost comes later
  NetObject *owner = connection->resolveGhost(stream->readInt(NetConnection::GhostIndexBitSize));
  if (!owner || stream->getErrorFlag()) {
    connection->setLastError("Invalid packet.");
    return;
  }
  // Files under the local id of the owner's ghost, since object ids differ between the two sides.
  // The index was read even without a manager, which keeps the stream aligned for later reads.
  if (manager)
    manager->AddComponentToObject(owner->getId(), this);
}

// ---- the manager ------------------------------------------------------------------------

ObjectMan *ObjectMan::smInstance = nullptr;

ObjectMan::ObjectMan()
{
  for (bool &flag : mUpdateFlags)
    flag = true;
  smInstance = this;
  SetComponentLookup(lookupThroughManager);
}

ObjectMan::~ObjectMan()
{
  // Components that outlive the manager keep no pointer to it.
  for (auto &entry : mObjects)
    for (IComponent *component : entry.second)
      if (component) {
        // The fields are cleared directly, without OnAttachedChanged; a component destroyed later
        // then sees itself detached and does not call back.
        component->mAttached = false;
        component->mOwnerId = 0;
      }
  mObjects.clear();
  if (GetComponentLookup() == lookupThroughManager)
    SetComponentLookup(nullptr);
  if (smInstance == this)
    smInstance = nullptr;
}

void ObjectMan::Update(F32) {}

void ObjectMan::RegisterComponentType(S32 componentId, CreateFunction create, DestroyFunction destroy,
                                      StringTableEntry name)
{
  if (!validId(componentId))
    return;
  ComponentType &type = componentTypes()[componentId];
  type.create = create;
  type.destroy = destroy;
  type.name = name;
}

void ObjectMan::RegisterInterfaceWithComponent(S32 interfaceId, S32 componentId)
{
  if (validId(componentId))
    interfaceTable()[interfaceId] |= 1u << componentId;
}

StringTableEntry ObjectMan::GetComponentTypeName(S32 componentId)
{
  return validId(componentId) ? componentTypes()[componentId].name : nullptr;
}

IComponent *ObjectMan::QueryInterface(U32 ownerId, S32 componentId) const
{
  if (!validId(componentId))
    return nullptr;
  auto found = mObjects.find(ownerId);
  return found == mObjects.end() ? nullptr : found->second[componentId];
}

IComponent *ObjectMan::GetInterface(U32 ownerId, S32 interfaceId) const
{
  auto kinds = interfaceTable().find(interfaceId);
  auto found = mObjects.find(ownerId);
  if (kinds == interfaceTable().end() || found == mObjects.end())
    return nullptr;
  // The lowest component id with a filled slot wins. If ids 1 and 3 implement the interface, the
  // mask is 0xA, and 3 is returned only when slot 1 is empty.
  for (S32 id = 0; id < NUM_COMPONENT_IDS; ++id)
    if ((kinds->second & (1u << id)) && found->second[id])
      return found->second[id];
  return nullptr;
}

IComponent *ObjectMan::CreateComponent(S32 componentId)
{
  if (!validId(componentId) || !componentTypes()[componentId].create)
    return nullptr;
  return componentTypes()[componentId].create();
}

bool ObjectMan::AddComponentToObject(U32 ownerId, IComponent *component)
{
  if (!component || !validId(component->GetComponentId()))
    return false;
  const S32 id = component->GetComponentId();
  // Adding again to the same owner changes nothing and sends no notice; a different owner means
  // leaving the old one first.
  if (component->mAttached) {
    if (component->mOwnerId == ownerId)
      return true;
    RemoveComponentFromObject(component);
  }
  // Taken only after the removal above, which may erase entries from mObjects.
  Slots &slots = mObjects.try_emplace(ownerId).first->second;
  // A component of the same kind already in the slot is detached and told so, but not destroyed.
  if (IComponent *old = slots[id]) {
    old->mAttached = false;
    old->mOwnerId = 0;
    old->OnAttachedChanged();
  }
  slots[id] = component;
  component->mAttached = true;
  component->mOwnerId = ownerId;
  component->OnAttachedChanged();
  return true;
}

void ObjectMan::RemoveComponentFromObject(IComponent *component)
{
  if (!component || !component->mAttached)
    return;
  auto found = mObjects.find(component->mOwnerId);
  if (found != mObjects.end()) {
    const S32 id = component->GetComponentId();
    // The slot is cleared only if it still holds this very component, so a replacement stays in
    // place.
    if (validId(id) && found->second[id] == component)
      found->second[id] = nullptr;
    bool empty = true;
    for (IComponent *c : found->second)
      empty = empty && !c;
    // The owner's entry goes with its last component, so callers must not keep a reference to its
    // slots across this call.
    if (empty)
      mObjects.erase(found);
  }
  component->mAttached = false;
  component->mOwnerId = 0;
  component->OnAttachedChanged();
}

void ObjectMan::DestroyComponent(IComponent *component)
{
  if (!component)
    return;
  // Detaches first, while the component is still valid. A kind without a destroy function is only
  // detached.
  RemoveComponentFromObject(component);
  const S32 id = component->GetComponentId();
  if (validId(id) && componentTypes()[id].destroy)
    componentTypes()[id].destroy(component);
}

void ObjectMan::OnObjectRemoved(U32 ownerId)
{
  auto found = mObjects.find(ownerId);
  if (found == mObjects.end())
    return;
  // Works on a copy, because each removal below clears a slot and the last one erases the entry
  // itself.
  const Slots slots = found->second;
  for (IComponent *component : slots) {
    if (!component)
      continue;
    // Ghosts are only detached, as their lifetime belongs to the connection that created them;
    // other components are destroyed with their owner.
    NetObject *net = dynamic_cast<NetObject *>(component->GetSimObject());
    if (net && net->isGhost())
      RemoveComponentFromObject(component);
    else
      DestroyComponent(component);
  }
}

bool ObjectMan::GetUpdateFlag(S32 componentId) const { return validId(componentId) && mUpdateFlags[componentId]; }

void ObjectMan::SetUpdateFlag(S32 componentId, bool on)
{
  if (validId(componentId))
    mUpdateFlags[componentId] = on;
}

} // namespace KVG
