// Fuzz target over the connect handshake: the input is a run of datagrams
// (U8 sender, U8 length, that many bytes) handed to a net interface that
// accepts connections, from one of four loopback senders; the first sender
// is the server a pending connection of this end is connecting to, so that
// challenge answers, accepts and rejects reach the client side's readers.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "sim/netStringTable.h"
#include "platform/platformNet.h"

class HandshakeFuzzConnection : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(HandshakeFuzzConnection);
  bool canBeCreatedRemotely() override { return true; }
};
IMPLEMENT_CONOBJECT(HandshakeFuzzConnection);

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static NetInterface *net = nullptr;
  static NetAddress senders[4];
  static const char *const texts[4] = {"IP:127.0.0.1:9", "IP:127.0.0.2:9", "IP:127.0.0.3:9", "IP:127.0.0.4:9"};
  static bool ready = [] {
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    NetConnection::consoleInit();
    NetStringTable::create();
    Sim::init();
    Net::init();
    Net::openPort(0);
    net = new NetInterface;
    net->setAllowsConnections(true);
    for (int i = 0; i < 4; ++i)
      Net::stringToAddress(texts[i], &senders[i]);
    return true;
  }();
  (void)ready;

  HandshakeFuzzConnection *pending = new HandshakeFuzzConnection;
  pending->registerObject();
  SimObjectPtr<HandshakeFuzzConnection> alive(pending);
  pending->connect(texts[0]);

  size_t at = 0;
  while (at + 2 <= size) {
    const NetAddress &from = senders[data[at] & 3];
    const size_t length = data[at + 1];
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    net->processPacket(&from, data + at, U32(take));
    at += take;
  }

  // Every connection this input made goes, pending or established.
  for (const NetAddress &address : senders)
    while (NetConnection *made = NetConnection::findByAddress(&address))
      made->deleteObject();
  if (alive)
    alive->deleteObject();
  return 0;
}
