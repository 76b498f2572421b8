// Fuzz target over the reading of data packets on an established connection:
// the rate fields, the event section with every event class of the game
// group (tagged strings, remote commands, connection messages, ghost-always
// objects), and the ghost section. The input's first byte picks the end that
// reads (bit 0: the client end, else the server end); the rest is the body
// of one data packet after a sound header. A few exchanges follow, so that
// whatever the packet queued is sent and read too.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "sim/netObject.h"
#include "sim/netStringTable.h"
#include "sim/netTest.h"
#include "sim/remoteCommand.h"

// A connection as the game sets one up, that can send a raw body.
class FuzzConnection : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(FuzzConnection);

  bool canBeCreatedRemotely() override { return true; }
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

  // One data packet with this body, its notify record queued like any other.
  void sendRaw(const uint8_t *body, size_t size)
  {
    BitStream *stream = BitStream::getPacketStream(U32(size + 16));
    writePacketHeader(stream, DataPacket);
    PacketNotifyRecord *note = allocNotify();
    if (mNotifyQueueTail)
      mNotifyQueueTail->nextPacket = note;
    else
      mNotifyQueueHead = note;
    mNotifyQueueTail = note;
    stream->writeBits(S32(size * 8), body);
    sendPacket(stream);
  }

  bool mFailed = false;
};
IMPLEMENT_CONOBJECT(FuzzConnection);

// A ghost whose update has a text and a count of values.
class FuzzGhost : public NetObject {
public:
  typedef NetObject Parent;
  DECLARE_CONOBJECT(FuzzGhost);
  FuzzGhost() { mNetFlags |= Ghostable; }
  U32 packUpdate(NetConnection *, U32, BitStream *stream) override
  {
    stream->writeString("ghost");
    stream->writeInt(2, 4);
    stream->writeInt(7, 16);
    stream->writeInt(9, 16);
    return 0;
  }
  void unpackUpdate(NetConnection *, BitStream *stream) override
  {
    char text[256];
    stream->readString(text);
    const S32 count = stream->readInt(4);
    for (S32 i = 0; i < count; ++i)
      mValues[i] = stream->readInt(16);
  }

private:
  S32 mValues[16] = {};
};
IMPLEMENT_CO_NETOBJECT_V1(FuzzGhost);

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static FuzzGhost *scoped = nullptr;
  static bool ready = [] {
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    NetConnection::consoleInit();
    RemoteCommandEvent::consoleInit();
    NetStringTable::create();
    Sim::init();
    // Objects every server end ghosts: one handed over before ghosting, one
    // scoped by the default scope query.
    SimpleNetObject *always = new SimpleNetObject;
    always->registerObject();
    Sim::getRootGroup()->addObject(always);
    scoped = new FuzzGhost;
    scoped->registerObject();
    Sim::getRootGroup()->addObject(scoped);
    return true;
  }();
  (void)ready;
  if (!size)
    return 0;

  FuzzConnection *client = new FuzzConnection;
  client->registerObject();
  if (client->connectLocal()[0])
    return 0;
  SimObjectPtr<FuzzConnection> server = static_cast<FuzzConnection *>(client->getRemoteConnection());
  server->setScopeObject(scoped);
  server->activateGhosting();
  for (S32 i = 0; i < 4; ++i) {
    server->checkPacketSend(true);
    client->checkPacketSend(true);
  }
  const char *argv[] = {"addTaggedString", "fuzz"};
  const char *tag = Con::executeFunction(2, argv);
  const char *command[] = {"commandToServer", tag, "1", "two"};
  Con::executeFunction(4, command);

  FuzzConnection *reader = (data[0] & 1) ? client : static_cast<FuzzConnection *>(server);
  FuzzConnection *sender = reader == client ? static_cast<FuzzConnection *>(server) : client;
  sender->sendRaw(data + 1, size - 1);
  for (S32 i = 0; i < 3 && !client->mFailed && server && !server->mFailed; ++i) {
    server->checkPacketSend(true);
    client->checkPacketSend(true);
  }

  if (server)
    server->deleteObject();
  client->deleteObject();
  return 0;
}
