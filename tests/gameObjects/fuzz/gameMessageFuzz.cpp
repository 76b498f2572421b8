// Fuzz target over the game messages' readers on an established in-process
// connection. The first byte picks the end that reads (bit 0: the client
// end, else the server end), the second a message class of the direction
// that end receives; the rest is that message's body, read by the class's
// unpack on that end as the connection's event reading does. A message read
// without error arrives (is routed and handled); every one is released.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "game/Message/kvMsg.h"
#include "game/Message/kvMsgRouter.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"
#include "sim/netStringTable.h"

// Feeds arbitrary bytes to the readers of the game's network messages. Console, simulation,
// router, object manager and three ghosted objects are set up once and stay for the whole process,
// and the message classes are sorted by direction into two id lists. Each input then gets a fresh
// pair of connected ends, has one message read and perhaps processed, and drains the message
// queues before both ends are deleted.
class FuzzMsgConnection : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(FuzzMsgConnection);

  bool canBeCreatedRemotely() override { return true; }
  // The initiator is the client: it receives ghosts, the other end sends them. Both translate
  // string ids.
  void onConnectionEstablished(bool isInitiator) override
  {
    if (isInitiator) {
      setIsConnectionToServer();
      enableGhostReceive(true);
      setTranslatesStrings(true);
      return;
    }
    enableGhostSend(true);
    setTranslatesStrings(true);
  }
  void onConnectionError(const char *) override { mFailed = true; }

  bool mFailed = false;
};
IMPLEMENT_CONOBJECT(FuzzMsgConnection);

class FuzzObj : public KVG::KVGameObj {
public:
  typedef KVG::KVGameObj Parent;
  DECLARE_CONOBJECT(FuzzObj);
  FuzzObj()
  {
    // Scoped always, so the object is ghosted to the client without any scope query.
    mNetFlags |= Ghostable | ScopeAlways;
    SetUnsaved(true);
  }
};
IMPLEMENT_CO_NETOBJECT_V1(FuzzObj);

// Takes every message type and lets each message go again.
class DrainingHandler : public KVG::KVMsgHandler {
public:
  bool RegisterForMsgs() override { return true; }
  S32 HandleMsg(KVG::KVMsg *) override { return 0; }
};

// Swallows console output, which would otherwise pile up over many runs.
static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static DrainingHandler *handler = nullptr;
  static std::vector<U32> toClient, toServer;
  static bool ready = [] {
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    NetConnection::consoleInit();
    NetStringTable::create();
    Sim::init();
    KVG::KVMsgRouter *router = new KVG::KVMsgRouter;
    router->Init();
    (new KVG::ObjectMan)->Init();
    handler = new DrainingHandler;
    for (S32 type = 0; type < KVG::MSG_COUNT; ++type)
      router->RegisterHandler(handler, type);
    KVG::KVGameObjData *data = new KVG::KVGameObjData;
    data->assignId();
    data->registerObjectWithName("FuzzObjData");
    for (S32 i = 0; i < 3; ++i) {
      FuzzObj *object = new FuzzObj;
      // The data block is set before registration, as the object is added with it.
      object->setDataBlock(data);
      object->SetTeam(i);
      object->registerObject();
      Sim::getRootGroup()->addObject(object);
    }
    const U32 count = AbstractClassRep::getNetClassCount(NetClassGroupGame, NetClassTypeEvent);
    for (U32 id = 0; id < count; ++id) {
      AbstractClassRep *rep = AbstractClassRep::classTable[NetClassGroupGame][NetClassTypeEvent][id];
      // The class table does not tell which events are messages, so one instance is made just to
      // ask its type.
      ConsoleObject *made = rep->create();
      const bool message = dynamic_cast<KVG::KVMsg *>(made) != nullptr;
      delete made;
      if (!message)
        continue;
      // Every other direction lands in the server's list, including events allowed both ways.
      if (rep->mNetEventDir == NetEventDirServerToClient)
        toClient.push_back(id);
      else
        toServer.push_back(id);
    }
    return true;
  }();
  (void)ready;
  if (size < 2)
    return 0;

  FuzzMsgConnection *client = new FuzzMsgConnection;
  client->registerObject();
  if (client->connectLocal()[0])
    return 0;
  // This pointer turns null if handling the message deletes the connection, which is why it is
  // tested before the deletion below.
  SimObjectPtr<FuzzMsgConnection> server = static_cast<FuzzMsgConnection *>(client->getRemoteConnection());
  server->activateGhosting();
  // Several forced rounds both ways let ghosting get going before the message is read.
  for (S32 i = 0; i < 6; ++i) {
    server->checkPacketSend(true);
    client->checkPacketSend(true);
  }

  const bool clientReads = data[0] & 1;
  const std::vector<U32> &classes = clientReads ? toClient : toServer;
  NetConnection *reader = clientReads ? static_cast<NetConnection *>(client) : server;
  if (!classes.empty()) {
    // The modulo keeps any byte in range: with 5 classes, 12 picks index 2.
    AbstractClassRep *rep =
        AbstractClassRep::classTable[NetClassGroupGame][NetClassTypeEvent][classes[data[1] % classes.size()]];
    KVG::KVMsg *msg = dynamic_cast<KVG::KVMsg *>(rep->create());
    // BitStream wants writable memory, so the input is copied; an input of two bytes gives an
    // empty body.
    std::vector<uint8_t> body(data + 2, data + size);
    BitStream stream(body.data(), S32(body.size()));
    // An error left from before would make this message look failed.
    clearNetLastError();
    // Holds the message through reading and processing; the decRef below gives this reference back
    // in either case.
    msg->incRef();
    msg->unpack(reader, &stream);
    if (!getNetLastError()[0] && !stream.getErrorFlag())
      msg->process(reader);
    msg->decRef();
    clearNetLastError();
  }
  // Posted messages go to the handlers first, then the handler's own queue is emptied, so none
  // waits for the next input.
  KVG::KVMsgRouter::GetSingleton()->DispatchPostedMsgs();
  handler->ProcessQueue();

  if (server)
    server->deleteObject();
  client->deleteObject();
  return 0;
}
