// Fuzz target over the game connection's packet reading on an established
// in-process pair with a ghosted control object: the game's packet data
// (move acks, selection, control and camera state, moves, first person and
// FOV) and behind it the events and ghosts. The first input byte picks the
// reading end (bit 0: the client end, else the server end); the rest is the
// body of one data packet after a sound header.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"
#include "sim/netStringTable.h"
#include "tests/support/fuzzEngine.h"

class FuzzGameConnection : public GameConnection {
public:
  typedef GameConnection Parent;
  DECLARE_CONOBJECT(FuzzGameConnection);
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
};
IMPLEMENT_CONOBJECT(FuzzGameConnection);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static ShapeBase *player = nullptr;
  static bool ready = [] {
    startFuzzEngine(true);
    ShapeBaseData *block = new ShapeBaseData;
    block->assignId();
    block->registerObject();
    player = new ShapeBase;
    player->setDataBlock(block);
    player->registerObject();
    Sim::getRootGroup()->addObject(player);
    return true;
  }();
  (void)ready;
  if (!size)
    return 0;

  SimObjectPtr<FuzzGameConnection> client = new FuzzGameConnection;
  client->registerObject();
  if (client->connectLocal()[0])
    return 0;
  SimObjectPtr<FuzzGameConnection> server = static_cast<FuzzGameConnection *>(client->getRemoteConnection());
  server->setControlObject(player);
  server->activateGhosting();
  for (S32 i = 0; i < 6 && client && server; ++i) {
    server->checkPacketSend(true);
    if (client)
      client->checkPacketSend(true);
  }

  if (client && server) {
    FuzzGameConnection *reader = (data[0] & 1) ? client.getObject() : server.getObject();
    FuzzGameConnection *sender = reader == client.getObject() ? server.getObject() : client.getObject();
    sender->sendRaw(data + 1, size - 1);
  }
  for (S32 i = 0; i < 3 && client && server; ++i) {
    server->checkPacketSend(true);
    if (client)
      client->checkPacketSend(true);
  }

  if (server)
    server->deleteObject();
  if (client)
    client->deleteObject();
  return 0;
}
