/*
 * Gives messages their shared behaviour: the live count, the immediate flag, the object list and
 * the passage from sim ids to ghost indexes and back. On arrival the connection calls unpack,
 * which turns the indexes into local objects and leaves out those that MayCommand refuses, and
 * then process, which hands the message to the router. The team table behind MayCommand is shared
 * by all connections and filled through SetConnectionTeam.
 */
#include "game/Message/kvMsg.h"

#include <unordered_map>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/charStream.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "sim/netConnection.h"

namespace KVG {

namespace {
S32 gLiveMessages = 0;

// Keyed by the connection's sim id. The function-local static is built on first use, so callers do
// not depend on the start-up order of other globals.
std::unordered_map<SimObjectId, S32> &connectionTeams()
{
  static std::unordered_map<SimObjectId, S32> teams;
  return teams;
}
} // namespace

// ---- KVMsg ------------------------------------------------------------------------------------

KVMsg::KVMsg(S32 type) : mType(type) { ++gLiveMessages; }

KVMsg::~KVMsg() { --gLiveMessages; }

S32 KVMsg::GetLiveCount() { return gLiveMessages; }

S32 KVMsg::GetDirection()
{
  AbstractClassRep *rep = getClassRep();
  return rep ? rep->mNetEventDir : NetEventDirAny;
}

void KVMsg::pack(NetConnection *, BitStream *stream) { stream->writeFlag(mImmediate); }

void KVMsg::unpack(NetConnection *, BitStream *stream) { mImmediate = stream->readFlag(); }

// The connection holds its reading reference across this call.
void KVMsg::process(NetConnection *)
{
  KVMsgRouter *router = KVMsgRouter::GetSingleton();
  if (!router)
    return; // no game is running: nothing can take it
  // SendMsg sets this flag at the sending end and pack carries it here. Both calls take references
  // of their own, so the message can outlive the connection's hold on it.
  if (mImmediate)
    router->SendMsg(this, MRT_LOCAL);
  else
    router->PostMsg(this, MRT_LOCAL);
}

// ---- object references --------------------------------------------------------------------------

bool ReadBoundedCount(BitStream *stream, U32 minBits, U32 *count)
{
  U32 n = 0;
  stream->read(&n);
  const S64 left = S64(stream->getReadLimitBits()) - S64(stream->getBitPosition());
  // The product is taken in 64 bits because 134217728 entries of 32 bits would wrap to 0 in 32.
  // With 96 bits left after the count, 3 such entries pass and 4 fail; on failure the caller's
  // count stays untouched.
  if (stream->getErrorFlag() || S64(n) * S64(minBits) > left) {
    NetConnection::setLastError("Invalid packet.");
    return false;
  }
  *count = n;
  return true;
}

// Does no range check of its own; UnpackObjectRef and KVGameObjMsg::unpack compare the index with
// MaxGhostCount first.
NetObject *ResolveGhostIndex(NetConnection *connection, S32 index)
{
  if (connection->isGhostSending())
    return connection->resolveObjectFromGhostIndex(index);
  if (connection->isGhostReceiving())
    return connection->resolveGhost(index);
  return nullptr;
}

void PackObjectRef(NetConnection *connection, BitStream *stream, U32 id)
{
  // Stays -1 for id 0, for an id without a live net object and for an object not ghosted on this
  // connection. Each of these costs one bit and reads back as 0.
  S32 index = -1;
  if (id)
    if (NetObject *object = dynamic_cast<NetObject *>(Sim::findObjectById(SimObjectId(id))))
      index = connection->getGhostIndex(object);
  if (stream->writeFlag(index != -1))
    stream->write(U32(index));
}

U32 UnpackObjectRef(NetConnection *connection, BitStream *stream)
{
  if (!stream->readFlag())
    return 0;
  U32 index = 0;
  stream->read(&index);
  // The unsigned comparison also rejects negative indexes, which read as very large numbers.
  if (stream->getErrorFlag() || index >= U32(NetConnection::MaxGhostCount)) {
    NetConnection::setLastError("Invalid packet.");
    return 0;
  }
  NetObject *object = ResolveGhostIndex(connection, S32(index));
  return object ? object->getId() : 0;
}

// ---- who may command what --------------------------------------------------------------------

void SetConnectionTeam(NetConnection *connection, S32 team)
{
  if (connection)
    connectionTeams()[connection->getId()] = team;
}

S32 GetConnectionTeam(NetConnection *connection)
{
  if (!connection)
    return OST_NONE;
  auto found = connectionTeams().find(connection->getId());
  return found == connectionTeams().end() ? OST_NONE : found->second;
}

bool MayCommand(NetConnection *connection, KVGameObj *object)
{
  if (!connection || connection->isConnectionToServer())
    return true;
  const S32 team = GetConnectionTeam(connection);
  // The local client is trusted until it is given a team.
  if (connection->isLocalClientConnection() && team == OST_NONE)
    return true;
  // A local client that has a team is held to the same match: with team 2 it may command an object
  // of team 2 but not one of team 3. Without the OST_NONE test, a connection without a team would
  // match objects that have none.
  return object && team != OST_NONE && object->GetTeam() == team;
}

// The team whose objects a client's orders may command.
ConsoleFunction(kvgSetConnectionTeam, void, 3, 3, "(connection, team)")
{
  NetConnection *connection = nullptr;
  if (Sim::findObject(argv[1], connection) && connection)
    SetConnectionTeam(connection, dAtoi(argv[2]));
  else
    Con::errorf("kvgSetConnectionTeam: %s is no connection", argv[1]);
}

// The team a client's orders act for (-1 when it has none).
ConsoleFunction(kvgGetConnectionTeam, S32, 2, 2, "(connection)")
{
  NetConnection *connection = nullptr;
  if (Sim::findObject(argv[1], connection) && connection)
    return GetConnectionTeam(connection);
  Con::errorf("kvgGetConnectionTeam: %s is no connection", argv[1]);
  return OST_NONE;
}

// ---- KVGameObjMsg -----------------------------------------------------------------------------

KVGameObjMsg::KVGameObjMsg(S32 type) : KVMsg(type)
{
  // The list needs a sim id because scripts receive it by id. If registration fails, mList stays
  // null and the message acts as one without objects, which is why the methods below test it.
  KVGameObjList *list = new KVGameObjList;
  if (list->registerObject())
    mList = list;
  else
    delete list;
}

KVGameObjMsg::~KVGameObjMsg()
{
  // The list is deleted with its message, so a handler or script must not keep its id beyond the
  // message's release.
  if (KVGameObjList *list = mList) {
    mList = nullptr;
    list->deleteObject();
  }
}

KVGameObj *KVGameObjMsg::GetObjectAt(U32 index) const
{
  KVGameObj *object = nullptr;
  if (mList)
    mList->GetObject(index, &object);
  return object;
}

void KVGameObjMsg::AddObjectIdAt(U32 id, U32 position)
{
  if (mList)
    mList->InsertObject(id, position);
}

void KVGameObjMsg::AddObjectAt(KVGameObj *object, U32 position)
{
  if (object)
    AddObjectIdAt(object->getId(), position);
}

void KVGameObjMsg::AddObjectId(U32 id)
{
  if (mList)
    mList->AddObject(id);
}

void KVGameObjMsg::AddObjectsFrom(const KVGameObjList *list)
{
  if (!mList || !list)
    return;
  for (U32 i = 0; i < list->GetSize(); ++i) {
    // Reset on each round, so a lookup that sets nothing cannot repeat the previous id.
    U32 id = 0;
    list->GetId(i, id);
    mList->AddObject(id);
  }
}

void KVGameObjMsg::CopyObjects(const KVGameObjList *list)
{
  if (mList && list)
    *mList = *list;
}

void KVGameObjMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  const U32 count = mList ? mList->GetSize() : 0;
  stream->write(count);
  for (U32 i = 0; i < count; ++i) {
    KVGameObj *object = nullptr;
    // An object that cannot be named still gets an entry, so the count stays true. Three ids whose
    // second is dead go out as 3, then for example 5, -1, 9; the reader skips the -1, and the
    // third object moves up to the second place.
    S32 index = -1;
    if (mList->GetObject(i, &object))
      index = connection->getGhostIndex(object);
    stream->write(U32(index));
  }
}

void KVGameObjMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  U32 count = 0;
  if (!ReadBoundedCount(stream, 32, &count))
    return;
  for (U32 i = 0; i < count; ++i) {
    U32 raw = 0;
    stream->read(&raw);
    const S32 index = S32(raw);
    if (index == -1)
      continue;
    if (index < 0 || index >= NetConnection::MaxGhostCount) {
      NetConnection::setLastError("Invalid packet.");
      return;
    }
    KVGameObj *object = dynamic_cast<KVGameObj *>(ResolveGhostIndex(connection, index));
    if (!object || !mList)
      continue;
    // Refused objects are left out but the message still goes on, so a handler must cope with an
    // empty list.
    if (!MayCommand(connection, object)) {
      Con::errorf("KVGameObjMsg: connection %d may not command object %d; dropped", connection->getId(),
                  object->getId());
      continue;
    }
    mList->AddObject(object->getId());
  }
}

void KVGameObjMsg::WriteArgs(CharStream &stream)
{
  if (!mList)
    return;
  stream.AppendUnsigned(mList->getId());
  stream.AppendSpace();
}

} // namespace KVG
