// Net objects: dirty bits, scope always, the default scope query and the
// script methods.
#include "sim/netObject.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "sim/netConnection.h"
#include "sim/netGhost.h"

IMPLEMENT_CONOBJECT(NetObject);

NetObject::DirtyList NetObject::smDirtyList;

NetObject::DirtyList::~DirtyList()
{
  for (NetObject *object : *this)
    if (object)
      object->mDirtyMaskBits = 0;
}
U32 NetObject::smScopeEpoch = 0;

NetObject::NetObject() = default;

NetObject::~NetObject()
{
  if (mDirtyMaskBits)
    smDirtyList[mDirtySlot] = nullptr;
  // A ghost record must not outlive its object, registered or not.
  while (mFirstObjectRef)
    mFirstObjectRef->connection->killGhost(mFirstObjectRef);
}

bool NetObject::onAdd()
{
  if (mNetFlags & ScopeAlways)
    setScopeAlways();
  return Parent::onAdd();
}

void NetObject::onRemove()
{
  // A ghost deleted by other means than its connection leaves no pointer
  // behind in the connection's table.
  if (isGhost())
    NetConnection::forgetGhost(this);
  while (mFirstObjectRef)
    mFirstObjectRef->connection->killGhost(mFirstObjectRef);
  Parent::onRemove();
}

F32 NetObject::getUpdatePriority(ScopeQuery *, U32, S32 updateSkips) { return F32(updateSkips) * 0.1f; }

U32 NetObject::packUpdate(NetConnection *, U32, BitStream *) { return 0; }

void NetObject::unpackUpdate(NetConnection *, BitStream *) {}

void NetObject::onScopeQuery(NetConnection *connection, ScopeQuery *)
{
  SimSetIterator walk(Sim::getRootGroup());
  for (SimObject *object = *walk; object; object = walk.next()) {
    NetObject *netObject = dynamic_cast<NetObject *>(object);
    if (netObject && netObject->isScopeable())
      connection->objectInScope(netObject);
  }
}

// ---- dirty bits -----------------------------------------------------------------------

void NetObject::setDirtyBits(U32 bits)
{
  if (!bits)
    return;
  if (!mDirtyMaskBits) {
    mDirtySlot = U32(smDirtyList.size());
    smDirtyList.push_back(this);
  }
  mDirtyMaskBits |= bits;
}

void NetObject::flushDirtyBits()
{
  // Newest first; an object dirtied meanwhile is taken next.
  while (!smDirtyList.empty()) {
    NetObject *object = smDirtyList.back();
    smDirtyList.pop_back();
    if (!object)
      continue;
    const U32 mask = object->mDirtyMaskBits;
    object->mDirtyMaskBits = 0;
    if (object->isDeleted() || !mask)
      continue;
    for (GhostRecord *record = object->mFirstObjectRef; record; record = record->nextObjectRef) {
      if (!record->updateMask) {
        record->updateMask = mask;
        record->connection->moveIdleToUpdating(record);
      } else {
        record->updateMask |= mask;
      }
    }
  }
}

// ---- scope always ------------------------------------------------------------------------

void NetObject::setScopeAlways()
{
  if ((mNetFlags & (Ghostable | IsGhost)) != Ghostable)
    return;
  mNetFlags |= ScopeAlways;
  if (SimSet *ghostAlways = Sim::getGhostAlwaysSet())
    ghostAlways->addObject(this);
  if (SimGroup *clients = Sim::getClientGroup()) {
    for (SimObject *member : *clients) {
      NetConnection *connection = dynamic_cast<NetConnection *>(member);
      // From activation on: an object added before the client confirms its
      // ghost-always objects is ghosted normally once ghosting is on.
      if (connection && connection->isScoping())
        connection->objectInScope(this);
    }
  }
}

void NetObject::clearScopeAlways()
{
  if (isGhost())
    return;
  mNetFlags &= ~U32(ScopeAlways);
  if (SimSet *ghostAlways = Sim::getGhostAlwaysSet())
    ghostAlways->removeObject(this);
  while (mFirstObjectRef)
    mFirstObjectRef->connection->killGhost(mFirstObjectRef);
}

// ---- script methods ----------------------------------------------------------------------

ConsoleMethod(NetObject, scopeToClient, void, 3, 3, "")
{
  NetConnection *connection;
  if (!Sim::findObject(argv[2], connection)) {
    Con::errorf("NetObject::scopeToClient: Couldn't find connection %s", argv[2]);
    return;
  }
  connection->scopeObjectToClient(object);
}

ConsoleMethod(NetObject, clearScopeToClient, void, 3, 3, "")
{
  NetConnection *connection;
  if (!Sim::findObject(argv[2], connection)) {
    Con::errorf("NetObject::clearScopeToClient: Couldn't find connection %s", argv[2]);
    return;
  }
  connection->clearScopeLocalAlways(object);
}

ConsoleMethod(NetObject, setScopeAlways, void, 2, 2, "") { object->setScopeAlways(); }

// A ghost goes when its connection says so: deleting it here would leave the
// connection's updates for it without an object to read them.
ConsoleMethod(NetObject, delete, void, 2, 2, "")
{
  if (NetConnection::findGhostOwner(object)) {
    Con::errorf("%s::delete - object %d is a client ghost; delete its server object instead.", object->getClassName(),
                S32(object->getId()));
    return;
  }
  object->deleteObject();
}

ConsoleMethod(NetObject, getGhostID, S32, 2, 2, "") { return object->getNetIndex(); }

ConsoleMethod(NetObject, IsServerObject, bool, 2, 2, "") { return object->isServerObject(); }

ConsoleMethod(NetObject, IsClientObject, bool, 2, 2, "") { return object->isClientObject(); }
