/*
 * Ties components to their owners and carries that tie from server to client. Attach and Detach
 * record the owner and, in the two ghosted bases, mark the owner bit dirty; packUpdate then writes
 * the owner as a ghost index, and unpackUpdate files the client's component under that ghost
 * through the object manager. If the owner's ghost is not there yet, the index waits in
 * mPendingOwnerGhost until onAdd. Removal of the component or its owner also goes through the
 * manager, with game errors reported instead of thrown.
 */
#include "game/ObjectSystem/iComponent.h"

#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/kvGameObjDB.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "sim/netGhost.h"

namespace KVG {

namespace {

ObjectMan *manager() { return ObjectMan::Find(); }

// Inside the sim's removal of an object nothing may be thrown: a game error
// is reported.
template <class F> void reported(F body)
{
  // Game errors are thrown as pointers, so the handler deletes the exception once its text is
  // printed. Other exception types pass through.
  try {
    body();
  } catch (Exception *e) {
    Con::errorf("%s: %s", e->GetCallStack().CStr(), e->GetInnermostMessage().CStr());
    delete e;
  }
}

void removeFromOwner(IComponent *component)
{
  if (ObjectMan *m = manager())
    reported([&] { m->RemoveComponentFromObject(component); });
}

// The owner record of the update form; returns whether the owner bit must
// stay dirty.
bool packOwner(NetConnection *connection, bool ownerChanged, bool attached, U32 ownerId, BitStream *stream)
{
  // The short circuit sets the record's length: an unchanged owner costs one flag, a detached
  // component two (1, 0). unpackOwner must read in exactly this order.
  if (!stream->writeFlag(ownerChanged) || !stream->writeFlag(attached))
    return false;
  NetObject *owner = dynamic_cast<NetObject *>(Sim::findObjectById(SimObjectId(ownerId)));
  const S32 index = owner ? ConfirmedGhostIndex(connection, owner) : -1;
  // Writes 1, 1, 0 when the owner has no usable index; returning true keeps the bit dirty, so a
  // later update tries again.
  if (!stream->writeFlag(index != -1))
    return true;
  stream->write(U32(index));
  return false;
}

} // namespace

S32 ConfirmedGhostIndex(NetConnection *connection, NetObject *object)
{
  const S32 index = connection->getGhostIndex(object);
  if (index == -1)
    return -1;
  const GhostRecord *record = connection->getGhostRecord(U32(index));
  // A set ScopedEvent flag counts as not yet confirmed, so the caller gets -1 even though an index
  // exists.
  return record && (record->flags & GhostRecord::ScopedEvent) ? -1 : index;
}

namespace {

// Reads the owner record; files the component under the owner's ghost when
// it exists, else keeps the index in pending.
void unpackOwner(NetConnection *connection, BitStream *stream, IComponent *component, S32 *pending)
{
  if (!stream->readFlag())
    return;
  if (!stream->readFlag()) {
    removeFromOwner(component);
    return;
  }
  // The owner is not usable on the client yet: the present owner and the pending index stay as
  // they are, and the server sends the record again.
  if (!stream->readFlag())
    return;
  U32 index = 0;
  stream->read(&index);
  // The index comes off the wire, so it is checked before it is stored or used for a lookup.
  if (stream->getErrorFlag() || index >= U32(NetConnection::MaxGhostCount)) {
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  *pending = S32(index);
  // The index is kept first and cleared only when the owner resolves; otherwise resolvePending
  // picks it up.
  if (NetObject *owner = connection->resolveGhost(S32(index))) {
    if (ObjectMan *m = manager())
      reported([&] { m->AddComponentToObject(owner->getId(), component); });
    *pending = -1;
  }
}

// A client ghost added with an owner index that arrived early.
void resolvePending(IComponent *component, S32 *pending)
{
  // Tries once: the index is forgotten afterwards whether or not the owner was found.
  if (*pending < 0)
    return;
  if (NetConnection *server = NetConnection::getConnectionToServer())
    if (NetObject *owner = server->resolveGhost(*pending))
      if (ObjectMan *m = manager())
        reported([&] { m->AddComponentToObject(owner->getId(), component); });
  *pending = -1;
}

// A ghost is only unfiled, as its lifetime belongs to the server's object; a server component is
// destroyed with its owner.
void ownerDeleted(IComponent *component, bool ghost)
{
  ObjectMan *m = manager();
  if (!m)
    return;
  reported([&] {
    if (ghost)
      m->RemoveComponentFromObject(component);
    else
      m->DestroyComponent(component);
  });
}


} // namespace

// ---- IComponent ---------------------------------------------------------------------------

IComponent::IComponent() : mLastUpdateStamp(KVGameObjDB::ReadGameClock()) {}

IComponent::~IComponent() = default;

// OnAttach runs last, so an override already sees the owner id and the attached flag.
void IComponent::Attach(U32 ownerId)
{
  mOwnerId = ownerId;
  mAttached = true;
  OnAttach();
}

void IComponent::Detach()
{
  mOwnerId = 0;
  mAttached = false;
}

// Not the opposite of IsServerComponent: a bare component has no net object and answers false to
// both.
bool IComponent::IsClientGhost()
{
  if (!IsDataComponent() && !IsNetComponent())
    return false;
  NetObject *object = dynamic_cast<NetObject *>(GetSimObject());
  return object && object->isGhost();
}

bool IComponent::IsServerComponent()
{
  if (!IsDataComponent() && !IsNetComponent())
    return false;
  NetObject *object = dynamic_cast<NetObject *>(GetSimObject());
  return object && !object->isGhost();
}

void IComponent::ScriptOnAdd()
{
  SimObject *object = GetSimObject();
  if (object && object->hasMethod("OnAdd"))
    Con::executeMethodV(object, 1, "onAdd");
}

void IComponent::ScriptOnUpdate(F32 dt)
{
  SimObject *object = GetSimObject();
  if (object && object->hasMethod("onUpdate")) {
    // "%g" keeps six significant digits, so a thirtieth of a second reaches the script as
    // 0.0333333.
    char text[32];
    dSprintf(text, sizeof(text), "%g", dt);
    Con::executeMethodV(object, 2, "OnUpdate", text);
  }
}

// A cross cast between unrelated bases, which needs the run-time check; null for null or for an
// object without a component part.
IComponent *ToComponent(SimObject *object) { return dynamic_cast<IComponent *>(object); }

// ---- data blocks ----------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(IDataComponentData);

// ---- IDataComponent ----------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(IDataComponent);

IDataComponent::IDataComponent()
{
  mNetFlags |= ScopeAlways | Ghostable;
  mTypeMask |= ComponentObjectType;
}

bool IDataComponent::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (isGhost())
    resolvePending(this, &mPendingOwnerGhost);
  mPendingOwnerGhost = -1;
  // Only the object manager's update runs components.
  plUnlink();
  return true;
}

void IDataComponent::onRemove()
{
  // Leaves the owner before the base teardown, so the manager does not keep a component that is
  // going away.
  if (mAttached)
    removeFromOwner(this);
  plUnlink();
  // Goes straight to SceneObject, past GameBase, the Parent; hence the unlink from the process
  // list just above.
  SceneObject::onRemove();
}

void IDataComponent::onDeleteNotify(SimObject *object)
{
  Parent::onDeleteNotify(object);
  // Notices about objects other than the owner are ignored, and so is the owner's once the
  // component is detached.
  if (mAttached && object && object->getId() == mOwnerId)
    ownerDeleted(this, isGhost());
}

U32 IDataComponent::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // The result holds the bits that stay dirty: the base's leftovers, plus OwnerMask while the
  // owner cannot be named.
  U32 result = Parent::packUpdate(connection, mask, stream);
  if (packOwner(connection, (mask & OwnerMask) != 0, mAttached, mOwnerId, stream))
    result |= OwnerMask;
  return result;
}

void IDataComponent::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  // The base part must be read first, as packUpdate writes it first.
  Parent::unpackUpdate(connection, stream);
  unpackOwner(connection, stream, this, &mPendingOwnerGhost);
}

void IDataComponent::Attach(U32 ownerId)
{
  IComponent::Attach(ownerId);
  // Set after the owner fields change, so the next update sends the new owner.
  setDirtyBits(OwnerMask);
}

void IDataComponent::Detach()
{
  IComponent::Detach();
  setDirtyBits(OwnerMask);
}

// ---- INetComponent ------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(INetComponent);

INetComponent::INetComponent() { mNetFlags |= ScopeAlways | Ghostable; }

// As in IDataComponent, a ghost picks up an owner index that came early; there is no process list
// to leave here.
bool INetComponent::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (isGhost())
    resolvePending(this, &mPendingOwnerGhost);
  mPendingOwnerGhost = -1;
  return true;
}

void INetComponent::onRemove()
{
  if (mAttached)
    removeFromOwner(this);
  Parent::onRemove();
}

void INetComponent::onDeleteNotify(SimObject *object)
{
  Parent::onDeleteNotify(object);
  if (mAttached && object && object->getId() == mOwnerId)
    ownerDeleted(this, isGhost());
}

// OwnerMask is 0x1 here but 0x20 in IDataComponent, so the two masks must not be swapped.
U32 INetComponent::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  U32 result = Parent::packUpdate(connection, mask, stream);
  if (packOwner(connection, (mask & OwnerMask) != 0, mAttached, mOwnerId, stream))
    result |= OwnerMask;
  return result;
}

void INetComponent::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  unpackOwner(connection, stream, this, &mPendingOwnerGhost);
}

void INetComponent::Attach(U32 ownerId)
{
  IComponent::Attach(ownerId);
  setDirtyBits(OwnerMask);
}

// The dirty bit makes the next record say "changed, not attached", on which the client unfiles its
// component.
void INetComponent::Detach()
{
  IComponent::Detach();
  setDirtyBits(OwnerMask);
}

} // namespace KVG
