// Fuzz target over the demo file reader: the input is written as a demo
// file and played into a fresh connection, block by block, to its end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "sim/netTest.h"

// A client end as the game sets one up.
class DemoFuzzConnection : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(DemoFuzzConnection);
  DemoFuzzConnection()
  {
    setIsConnectionToServer();
    enableGhostReceive(true);
    setTranslatesStrings(true);
  }
};
IMPLEMENT_CONOBJECT(DemoFuzzConnection);

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static std::string path;
  static bool ready = [] {
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    NetConnection::consoleInit();
    NetStringTable::create();
    ResManager::create();
    Sim::init();
    path = "fuzzDemo" + std::to_string(getpid()) + ".dem";
    return true;
  }();
  (void)ready;

  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  DemoFuzzConnection *player = new DemoFuzzConnection;
  player->registerObject();
  SimObjectPtr<DemoFuzzConnection> alive(player);
  if (player->replayDemoRecord(path.c_str())) {
    for (int i = 0; i < 4096 && alive && player->playNextBlock(); ++i) {
    }
  }
  if (alive)
    player->deleteObject();
  std::remove(path.c_str());
  return 0;
}
