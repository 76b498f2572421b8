// Fuzz target over the reading of server query packets: the input is a run
// of datagrams (U8 sender, U8 length, that many bytes), each handed to the
// game's net interface as if it came from one of four senders. A master
// query is under way, so list packets, ping and info answers all reach their
// readers; requests reach the server's answers.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/net/serverQuery.h"
#include "platform/platformNet.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static DemoNetInterface *net = nullptr;
  static NetAddress senders[4];
  static bool ready = [] {
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    Sim::init();
    net = new DemoNetInterface;
    Con::setVariable("Pref::Master0", "1:IP:10.0.0.1:28002");
    Con::setVariable("Server::ServerType", "MultiPlayer");
    Con::evaluate("function onServerInfoQuery() { return \"state\"; }");
    const char *texts[4] = {"IP:10.0.0.1:28002", "IP:10.0.0.2:28000", "IP:10.0.0.3:28000", "IP:10.0.0.4:1"};
    for (int i = 0; i < 4; ++i)
      Net::stringToAddress(texts[i], &senders[i]);
    return true;
  }();
  (void)ready;

  // The same starting point for every input: a fresh master query.
  Con::evaluate("queryMasterServer(0, \"any\", \"any\", 0, 255, 16, -1, 0, 0, 0);");
  ServerQuery::resetAnswerLimits();
  size_t at = 0;
  while (at + 2 <= size) {
    const NetAddress &from = senders[data[at] & 3];
    const size_t length = data[at + 1];
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    net->processPacket(&from, data + at, U32(take));
    at += take;
  }
  Con::evaluate("cancelServerQuery();");
  return 0;
}
