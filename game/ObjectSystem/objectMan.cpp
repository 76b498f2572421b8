/*
 * Connects game objects, known by id, with their components: it creates components by kind, files
 * them in a database, and passes updates and messages on to them. Registration functions are
 * collected in a static table, and Init runs them so that each kind supplies its create and
 * destroy functions, interfaces and message types. A component is then created, added to an
 * object, and later removed or destroyed, with the database, the component and its owner kept in
 * step. Subscriptions to the message router are counted per message type, and HandleMsg spreads a
 * message over the components of the kinds registered for it. Errors travel as exception pointers
 * that are wrapped at many of the entry points.
 */
#include "game/ObjectSystem/objectMan.h"

#include <iterator>
#include <new>
#include <vector>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Saving/saveHooks.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/kvStringTable.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "sim/netConnection.h"

namespace KVG {

namespace {

const char *const kFile = "os_objectman";

// The order in which the component kinds register with a new manager: every
// kind once (a missing or doubled entry does not compile).
constexpr ComponentId kRegistrationOrder[] = {CID_AI,         CID_COMMAND,   CID_COMBAT,   CID_GODCAM,
                                              CID_PORTCAM,    CID_MINIMAPCAM, CID_BUILDING, CID_TARGETBUILDING,
                                              CID_CHARACTER,  CID_INVENTORY, CID_PROP};
static_assert(std::size(kRegistrationOrder) == NUM_COMPONENT_IDS, "one registration entry per component id");
// The size check alone would accept a list that names one id twice and leaves another out, so the
// occurrences are counted too.
constexpr bool NamesEveryComponentOnce()
{
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; cid++) {
    S32 seen = 0;
    for (ComponentId entry : kRegistrationOrder)
      seen += entry == cid;
    if (seen != 1)
      return false;
  }
  return true;
}
static_assert(NamesEveryComponentOnce(), "each component id registers exactly once");

// A function-local static exists from the first call on, so kinds can enter themselves during
// static initialisation whatever the order of the files. The table is shared by all managers.
ObjectMan::TypeRegistration *registrations()
{
  static ObjectMan::TypeRegistration table[NUM_COMPONENT_IDS] = {};
  return table;
}

// Installed as the global component lookup. It asks for the current manager at each call, so it
// holds no pointer that could go stale.
IComponent *lookupThroughManager(U32 objectId, S32 componentId)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager ? manager->QueryInterface(objectId, componentId) : nullptr;
}

// Runs the body and rethrows a caught exception wrapped with the function's name, which builds a
// chain from the innermost error outwards. The body may return from the enclosing function. A
// comma outside parentheses in the body, as in "S32 a, b;", would be read as a further macro
// argument and not compile.
#define KVG_WRAPPED(name, body)                                                                     \
  try {                                                                                            \
    body                                                                                           \
  } catch (Exception * e) {                                                                        \
    throw NewWrappedException(name, kFile, e);                                                     \
  }

} // namespace

ObjectMan *ObjectMan::smInstance = nullptr;

ObjectMan::ObjectMan()
{
  for (bool &flag : mUpdateFlags)
    flag = true;
  // A database that cannot be allocated or initialised leaves mDb null, and the constructor still
  // completes. The other methods therefore either test mDb and give an empty answer or validate it
  // and throw.
  mDb = new (std::nothrow) KVGameObjDB;
  if (mDb) {
    try {
      mDb->Init();
    } catch (Exception *e) {
      delete e;
      delete mDb;
      mDb = nullptr;
    }
  }
  mBoosters = new (std::nothrow) List;
  // The most recently built manager becomes the current one.
  smInstance = this;
  SetComponentLookup(lookupThroughManager);
}

ObjectMan::~ObjectMan()
{
  // Done first, so that the router cannot deliver to a manager that is being taken apart.
  if (KVMsgRouter *router = KVMsgRouter::Find())
    router->UnregisterHandlerFromAll(this);
  if (mDb) {
    // Components that outlive the manager keep nothing of it.
    for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid) {
      KVGObjDBCmps list;
      mDb->GetComponentsOfType(cid, list);
      IComponent *component = nullptr;
      while (list.GetNext(component))
        component->Detach();
    }
    mDb->Destroy();
    delete mDb;
    mDb = nullptr;
  }
  delete mObjectStrings;
  mObjectStrings = nullptr;
  delete mBoosters;
  mBoosters = nullptr;
  if (GetComponentLookup() == lookupThroughManager)
    SetComponentLookup(nullptr);
  // A manager built after this one has replaced smInstance and keeps its place.
  if (smInstance == this)
    smInstance = nullptr;
}

void ObjectMan::SetTypeRegistration(S32 cid, TypeRegistration registration)
{
  // Ids out of range are ignored. An entry takes effect when Init runs, and a later call for the
  // same id replaces the earlier one.
  if (cid >= 0 && cid < NUM_COMPONENT_IDS)
    registrations()[cid] = registration;
}

void ObjectMan::Init()
{
  // The group is created once and found by name afterwards. If it cannot be registered, nothing
  // else holds it, so it is deleted.
  if (!Sim::findObject("KVGameObjGroup")) {
    SimGroup *group = new SimGroup;
    if (group->registerObjectWithName("KVGameObjGroup"))
      Sim::getRootGroup()->addObject(group);
    else
      delete group;
  }
  // Runs in the fixed order of the list, not in the order in which the kinds entered the table; a
  // kind without an entry is skipped.
  for (S32 cid : kRegistrationOrder)
    if (TypeRegistration registration = registrations()[cid])
      registration(this);
  // Init has to come before the first component is created: clearing the counts later would forget
  // live subscribers, and the next removal would end the subscription too early.
  for (S32 &count : mMsgSubscriptionCounts)
    count = 0;
}

void ObjectMan::RegisterComponentType(S32 cid, ComponentCreateFunction create, ComponentDestroyFunction destroy,
                                      U32 nameHash)
{
  // nameHash must come from _StringTable::hashString of the type name, because creation and
  // destruction by name search with that hash.
  KVG_WRAPPED("KVG::ObjectMan::RegisterComponentType", {
    ValidatePointer(mDb);
    mDb->SetComponentInfo(cid, create, destroy, nameHash);
  })
}

void ObjectMan::RegisterInterfaceWithComponent(S32 iid, S32 cid)
{
  KVG_WRAPPED("KVG::ObjectMan::RegisterInterfaceWithComponent", {
    ValidatePointer(mDb);
    mDb->RegisterInterface(iid, cid);
  })
}

void ObjectMan::RegisterToMsgType(S32 cid, S32 msgType)
{
  // Only records that this kind wants the message type. The router hears of it when a component of
  // the kind is created, through RegisterComponentMsgs.
  KVG_WRAPPED("KVG::ObjectMan::RegisterToMsgType", {
    ValidatePointer(mDb);
    mDb->RegisterMsg(msgType, cid);
  })
}

// ---- creating and destroying ----------------------------------------------------------------

IComponent *ObjectMan::CreateComponent(S32 cid)
{
  // Creates a component without a data block and counts its message subscriptions. It belongs to
  // no object yet: the caller has to pass it to AddComponentToObject or DestroyComponent. Null
  // comes back when the create function gives none.
  KVG_WRAPPED("KVG::ObjectMan::CreateComponent", {
    ValidatePointer(mDb);
    ComponentInfo *info = mDb->GetComponentInfo(cid);
    ValidatePointer(info, "Component type does not match to a component");
    ValidatePointer(reinterpret_cast<const void *>(info->create));
    IComponent *component = info->create(nullptr);
    if (component)
      RegisterComponentMsgs(cid);
    return component;
  })
}

IComponent *ObjectMan::CreateComponentByName(const char *typeName)
{
  KVG_WRAPPED("KVG::ObjectMan::CreateComponent", {
    ValidatePointer(mDb);
    ComponentInfo *info = mDb->FindInfoByName(_StringTable::hashString(typeName ? typeName : ""));
    if (!info) {
      // Validating a null pointer on purpose throws with this text, so info is not null below.
      KVString text("Component name is incorrect: ", typeName ? typeName : "");
      ValidatePointer(nullptr, text.CStr());
    }
    ValidatePointer(reinterpret_cast<const void *>(info->create));
    IComponent *component = info->create(nullptr);
    if (component)
      RegisterComponentMsgs(component->GetComponentId());
    return component;
  })
}

IComponent *ObjectMan::CreateComponentFromData(IDataComponentData *dataBlock)
{
  // The data block decides the kind through its component name and is handed to the create
  // function. As with the other ways to create, the result is not filed yet.
  KVG_WRAPPED("KVG::ObjectMan::CreateComponent", {
    ValidatePointer(mDb);
    ValidatePointer(dataBlock);
    const char *typeName = dataBlock->GetComponentName();
    ComponentInfo *info = mDb->FindInfoByName(_StringTable::hashString(typeName ? typeName : ""));
    if (!info) {
      KVString text("Component name is incorrect: ", typeName ? typeName : "");
      ValidatePointer(nullptr, text.CStr());
    }
    ValidatePointer(reinterpret_cast<const void *>(info->create));
    IComponent *component = info->create(dataBlock);
    if (component)
      RegisterComponentMsgs(component->GetComponentId());
    return component;
  })
}

namespace {
// A component whose object a connection's ghost table holds.
bool IsConnectionGhost(IComponent *component)
{
  return component->IsClientGhost() &&
         NetConnection::findGhostOwner(dynamic_cast<NetObject *>(component->GetSimObject()));
}
} // namespace

S32 ObjectMan::DestroyComponent(IComponent *component)
{
  if (!component)
    return 0;
  // A ghost in a connection's table belongs to that connection, so it is refused with an error and
  // 0.
  if (IsConnectionGhost(component)) {
    Con::errorf("KVG::ObjectMan::DestroyComponent - component %d is a client ghost; it goes with its server "
                "component.", S32(component->GetSimObject()->getId()));
    return 0;
  }
  // The kind is read first, because the component is gone after info->destroy. An attached
  // component is taken out of the database before that, so no query can return a dead pointer.
  KVG_WRAPPED("KVG::ObjectMan::DestroyComponent", {
    ValidatePointer(mDb);
    const S32 cid = component->GetComponentId();
    if (component->IsServerComponent())
      UnregisterComponentMsgs(cid);
    if (component->IsAttached())
      mDb->RemoveComponent(component->GetOwnerId(), cid);
    ComponentInfo *info = mDb->GetComponentInfo(cid);
    ValidatePointer(reinterpret_cast<const void *>(info->destroy));
    info->destroy(component);
    return 1;
  })
}

S32 ObjectMan::DestroyComponentByName(U32 ownerId, const char *typeName)
{
  // Uses QueryInterface, so the building kind also reaches a target building when the object has
  // no plain building. If nothing is found, DestroyComponent gets null and returns 0.
  KVG_WRAPPED("KVG::ObjectMan::DestroyComponent", {
    ValidatePointer(mDb);
    const S32 cid = mDb->FindTypeByName(_StringTable::hashString(typeName ? typeName : ""));
    return DestroyComponent(QueryInterface(ownerId, cid));
  })
}

void ObjectMan::DestroyAllComponents()
{
  if (!mDb)
    return;
  KVG_WRAPPED("KVG::ObjectMan::DestroyAllComponents", {
    for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid) {
      KVGObjDBCmps list;
      mDb->GetComponentsOfType(cid, list);
      IComponent *component = nullptr;
      while (list.GetNext(component))
        // An earlier destruction may have taken this one with it; client
        // ghosts go when their connection drops them.
        if (component && mDb->GetComponent(component->GetOwnerId(), cid) == component &&
            !IsConnectionGhost(component))
          DestroyComponent(component);
    }
  })
}

// ---- filing -------------------------------------------------------------------------------------

bool ObjectMan::AddComponentToObject(U32 ownerId, IComponent *component)
{
  if (!component)
    return false;
  // The database is asked first: if it refuses, the component has not been attached and stays with
  // the caller, who must destroy it. The object is registered in the object database last, when
  // its owner already carries the new component id.
  KVG_WRAPPED("KVG::ObjectMan::AddComponentToObject", {
    ValidatePointer(mDb);
    if (!mDb->AddComponent(ownerId, component->GetComponentId(), component))
      return false;
    AttachComponent(ownerId, component);
    if (KVObjectDatabase *database = KVObjectDatabase::Find())
      database->RegisterObject(ownerId);
    return true;
  })
}

void ObjectMan::AttachComponent(U32 ownerId, IComponent *component)
{
  // The component learns its owner even if the id is not a game object; the steps after that need
  // a KVGameObj. The component id added to the owner is what HasComponentId answers from, so it
  // must follow the database.
  component->Attach(ownerId);
  KVGameObj *owner = LookupKVGameObj(ownerId);
  if (!owner)
    return;
  owner->AddComponentId(component->GetComponentId());
  // Asks for the component's sim object to be told when the owner is deleted. DetachComponent
  // takes this back.
  if (SimObject *object = component->GetSimObject())
    if (component->IsDataComponent() || component->IsNetComponent())
      object->deleteNotify(owner);
}

bool ObjectMan::AddComponentByName(U32 ownerId, const char *typeName)
{
  // A component that could not be added has no owner, so it is destroyed here. DestroyComponent
  // accepts the null of a failed creation.
  KVG_WRAPPED("KVG::ObjectMan::AddComponentToObject", {
    IComponent *component = CreateComponentByName(typeName);
    if (component && AddComponentToObject(ownerId, component))
      return true;
    DestroyComponent(component);
    return false;
  })
}

S32 ObjectMan::RemoveComponentFromObject(IComponent *component)
{
  if (!component)
    return 0;
  // The owner id is read before detaching, which breaks the link to the owner. The component
  // itself stays alive and passes to the caller; Upgrade uses this to let new components inherit
  // from the old ones.
  KVG_WRAPPED("KVG::ObjectMan::RemoveComponentFromObject", {
    ValidatePointer(mDb);
    const U32 ownerId = component->GetOwnerId();
    const S32 removed = mDb->RemoveComponent(ownerId, component->GetComponentId());
    DetachComponent(ownerId, component);
    return removed;
  })
}

void ObjectMan::DetachComponent(U32 ownerId, IComponent *component)
{
  component->Detach();
  KVGameObj *owner = LookupKVGameObj(ownerId);
  if (!owner)
    return;
  owner->RemoveComponentId(component->GetComponentId());
  // An owner already being deleted is working through its own notifications, so they are left
  // alone then.
  if (!owner->isDeleted() && (component->IsDataComponent() || component->IsNetComponent()))
    if (SimObject *object = component->GetSimObject())
      object->clearNotify(owner);
}

void ObjectMan::RemoveComponentByName(U32 ownerId, const char *typeName)
{
  // Looks for exactly the named kind, without the target building fallback of
  // DestroyComponentByName. An unknown name fails the range check. The component is detached, not
  // destroyed.
  KVG_WRAPPED("KVG::ObjectMan::RemoveComponentFromObject", {
    ValidatePointer(mDb);
    const S32 cid = mDb->FindTypeByName(_StringTable::hashString(typeName ? typeName : ""));
    ValidateInt(cid, NUM_COMPONENT_IDS, 0);
    if (IComponent *component = mDb->GetComponent(ownerId, cid)) {
      mDb->RemoveComponent(ownerId, cid);
      DetachComponent(ownerId, component);
    }
  })
}

void ObjectMan::OnObjectRemoved(U32 ownerId)
{
  if (!mDb)
    return;
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid) {
    IComponent *component = mDb->GetComponent(ownerId, cid);
    if (!component)
      continue;
    // A client ghost is just unfiled, since its connection will delete it; other components go
    // with their object.
    if (component->IsClientGhost())
      RemoveComponentFromObject(component);
    else
      DestroyComponent(component);
  }
}

// ---- queries ------------------------------------------------------------------------------------

IComponent *ObjectMan::QueryInterface(U32 ownerId, S32 cid)
{
  // Despite its name this takes a component id. A request for a building falls back to the target
  // building kind, so callers can treat both alike. HasInterface and GetInterface go through the
  // interface ids set up with RegisterInterfaceWithComponent.
  if (!mDb)
    return nullptr;
  IComponent *component = mDb->GetComponent(ownerId, cid);
  if (!component && cid == CID_BUILDING)
    component = mDb->GetComponent(ownerId, CID_TARGETBUILDING);
  return component;
}

bool ObjectMan::HasInterface(U32 ownerId, S32 iid) { return mDb && mDb->QueryInterface(ownerId, iid) != nullptr; }

IComponent *ObjectMan::GetInterface(U32 ownerId, S32 iid) { return mDb ? mDb->QueryInterface(ownerId, iid) : nullptr; }

bool ObjectMan::IsBuilding(KVGameObj *object) { return object && HasBuildingCmp(object->getId()); }

bool ObjectMan::IsCharacter(KVGameObj *object) { return object && HasCharacterCmp(object->getId()); }

// Gives null both for an unknown id and for an object that is not a game object.
KVGameObj *ObjectMan::LookupKVGameObj(U32 id) { return KVGameObj::FromObject(Sim::findObjectById(SimObjectId(id))); }

bool ObjectMan::IsGameObject(U32 id) { return LookupKVGameObj(id) != nullptr; }

bool ObjectMan::IsGameObjList(U32 id)
{
  return dynamic_cast<KVGameObjList *>(Sim::findObjectById(SimObjectId(id))) != nullptr;
}

// Finds the client's copy of a server object. The local client connection gives the ghost index
// under which the server sends the object, and the connection to the server turns that index into
// the client object. This needs both ends in one process; otherwise, or when the object is not
// ghosted (-1), the result is null. A client object is returned as it is.
KVGameObj *ObjectMan::GetClientObject(U32 id)
{
  KVGameObj *object = LookupKVGameObj(id);
  if (!object || object->isClientObject())
    return object;
  NetConnection *local = NetConnection::getLocalClientConnection();
  NetConnection *server = NetConnection::getConnectionToServer();
  if (!local || !server)
    return nullptr;
  const S32 index = local->getGhostIndex(object);
  return index == -1 ? nullptr : dynamic_cast<KVGameObj *>(server->resolveGhost(index));
}

namespace {
// The selected group's members; none without a database or a group.
KVGameObjList *selectedGroup()
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  return database ? database->GetSelectedGroup() : nullptr;
}

bool selectionTest(U32 id, bool alone)
{
  KVGameObj *object = ObjectMan::LookupKVGameObj(id);
  KVGameObjList *group = selectedGroup();
  // With alone set, a group of any size but one fails before its members are searched.
  if (!object || !group || (alone && group->GetSize() != 1))
    return false;
  // A server id is translated to its ghost's id first, so that it can match a group that lists
  // client objects. Without a ghost the id is compared unchanged.
  if (KVGameObj *ghost = ObjectMan::GetClientObject(id))
    id = ghost->getId();
  for (U32 i = 0; i < group->GetSize(); ++i)
    if (U32 member = 0; group->GetId(i, member) && member == id)
      return true;
  return false;
}
} // namespace

bool ObjectMan::IsSelected(U32 id) { return selectionTest(id, false); }

bool ObjectMan::IsOnlySelected(U32 id) { return selectionTest(id, true); }

void ObjectMan::RepathAIAroundRect(const RectI &rect)
{
  if (!mDb)
    return;
  KVGObjDBCmps list;
  mDb->GetComponentsOfType(CID_AI, list);
  std::vector<SimObjectId> ids;
  IComponent *component = nullptr;
  // The first pass gathers ids of live server components and changes nothing, so the list is not
  // walked while paths are being planned.
  while (list.GetNext(component))
    if (SimObject *object = component ? component->GetSimObject() : nullptr;
        object && object->isProperlyAdded() && !object->isDeleted() && component->IsServerComponent())
      ids.push_back(object->getId());
  // A re-plan may run scripts: each component is looked up again first.
  for (SimObjectId id : ids)
    if (IComponent *ai = ToComponent(Sim::findObjectById(id)))
      ai->RepathAroundRect(rect);
}

bool ObjectMan::IsCombatCharacterData(SimObject *dataBlock)
{
  // Judges from the data block alone, without an object: the names in its component list are
  // resolved and their kinds looked up. Names that are not loaded are skipped. Both kinds must
  // appear, in whatever order.
  KVGameObjData *data = dynamic_cast<KVGameObjData *>(dataBlock);
  if (!data || !mDb)
    return false;
  bool character = false, combat = false;
  for (StringTableEntry name : data->GetComponentList()) {
    IDataComponentData *component = dynamic_cast<IDataComponentData *>(Sim::findObject(name));
    if (!component)
      continue;
    const S32 cid = mDb->FindTypeByName(_StringTable::hashString(component->GetComponentName()));
    character = character || cid == CID_CHARACTER;
    combat = combat || cid == CID_COMBAT;
  }
  return character && combat;
}

// ---- object strings ----------------------------------------------------------------------------

void ObjectMan::LoadObjectStrings()
{
  // Loads once. The table is created before the settings are checked, so a call made before they
  // exist leaves an empty table that later calls do not fill.
  if (mObjectStrings)
    return;
  mObjectStrings = new (std::nothrow) KVStringTable;
  if (!mObjectStrings || !gGameApp || !gGameApp->GetSettings())
    return;
  if (const XMLElement *element = gGameApp->GetSettings()->FindElement("stringtable/objectstrings"))
    mObjectStrings->LoadFromXML(element);
}

bool ObjectMan::GetObjectString(const char *name, const char *&text) const
{
  return mObjectStrings && mObjectStrings->GetTextByName(name, text);
}

// ---- messages and the update --------------------------------------------------------------------

void ObjectMan::Update(F32 dt)
{
  // Components update first and the queue is worked off after them, so the messages are handled
  // with the components' state of this step.
  if (mDb)
    mDb->Update(dt);
  ProcessQueue();
}

bool ObjectMan::RegisterForMsgs()
{
  KVG_WRAPPED("KVG::ObjectMan::RegisterForMsgs", { return KVMsgRouter::GetSingleton()->RegisterHandler(this, MSG_FADE); })
}

// Called once per created component. The count rises even without a router, so that it still
// matches the later removals.
void ObjectMan::RegisterComponentMsgs(S32 cid)
{
  if (!mDb)
    return;
  KVMsgRouter *router = KVMsgRouter::Find();
  for (S32 type = 0; type < MSG_COUNT; ++type)
    if (mDb->IsRegisteredForMsg(type, cid)) {
      if (router)
        router->RegisterHandler(this, type);
      ++mMsgSubscriptionCounts[type];
    }
}

void ObjectMan::UnregisterComponentMsgs(S32 cid)
{
  if (!mDb)
    return;
  KVMsgRouter *router = KVMsgRouter::Find();
  // The order of the tests matters. The count drops only for types this kind is registered for,
  // and it drops even without a router. With two subscribed components the first removal goes from
  // 2 to 1 and keeps the handler; the second reaches 0 and unregisters it.
  for (S32 type = 0; type < MSG_COUNT; ++type)
    if (mDb->IsRegisteredForMsg(type, cid) && --mMsgSubscriptionCounts[type] < 1 && router)
      router->UnregisterHandler(this, type);
}

S32 ObjectMan::GetMsgSubscriptionCount(S32 msgType) const
{
  return msgType >= 0 && msgType < MSG_COUNT ? mMsgSubscriptionCounts[msgType] : 0;
}

S32 ObjectMan::HandleMsg(KVMsg *msg)
{
  if (!msg || !mDb)
    return 0;
  // Goes through the kinds in id order, not in the order in which components were added. Client
  // ghosts are passed over, so a message reaches the server side alone.
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid) {
    if (!mDb->IsRegisteredForMsg(msg->GetType(), cid))
      continue;
    KVGObjDBCmps list;
    mDb->GetComponentsOfType(cid, list);
    IComponent *component = nullptr;
    while (list.GetNext(component)) {
      // One destroyed by an earlier delivery is no longer filed.
      if (!component || mDb->GetComponent(component->GetOwnerId(), cid) != component)
        continue;
      if ((component->IsDataComponent() || component->IsNetComponent()) && !component->IsClientGhost())
        component->HandleMsg(msg);
    }
  }
  return 0;
}

// An id out of range reads as off, and SetUpdateFlag ignores it.
bool ObjectMan::GetUpdateFlag(S32 cid) const { return cid >= 0 && cid < NUM_COMPONENT_IDS && mUpdateFlags[cid]; }

void ObjectMan::SetUpdateFlag(S32 cid, bool on)
{
  if (cid >= 0 && cid < NUM_COMPONENT_IDS)
    mUpdateFlags[cid] = on;
}

// ---- object string formatting -------------------------------------------------------------------

void FormatObjectString(const char *format, const char *value, char *buffer, U32 size)
{
  // With no room for even the terminator, the buffer is not touched.
  if (!size)
    return;
  U32 out = 0;
  bool substituted = false;
  // Holds one byte back for the terminator: a size of 4 takes three characters, and the rest is
  // dropped silently.
  auto put = [&](char c) {
    if (out + 1 < size)
      buffer[out++] = c;
  };
  for (const char *p = format ? format : ""; *p; ++p) {
    if (*p == '%' && p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    // Puts the text in place of the first placeholder and ignores its width and type: "%5d of %d"
    // with "7" gives "7 of %d". Later placeholders are copied as they stand.
    if (*p == '%' && !substituted) {
      // The placeholder: flags, width, precision and length, then the conversion.
      const char *q = p + 1;
      // The test of *q comes first because dStrchr would also find the terminating zero and run
      // past the end of the format.
      while (*q && dStrchr("-+ #0123456789.hlLqjzt", *q))
        ++q;
      // A format that ends before a conversion character has no placeholder, so the percent sign
      // is copied: "50%" stays "50%".
      if (*q) {
        for (const char *v = value ? value : ""; *v; ++v)
          put(*v);
        substituted = true;
        // Stops on the conversion character; the loop's own ++p then steps past it.
        p = q;
        continue;
      }
    }
    put(*p);
  }
  buffer[out] = 0;
}

} // namespace KVG
