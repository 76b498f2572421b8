// Fuzz target over the game connection's demo start block, read as demo
// playback reads it: the data blocks sent so far (made and loaded), the
// camera and move state, the connection protocol's and the base
// connection's state (string table, notify queue, events, ghosts), then the
// control and camera objects. Each input goes to a fresh connection; the
// data blocks it made are deleted with it.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "console/sim/simDatablock.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "sim/netStringTable.h"
#include "tests/support/fuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    startFuzzEngine(true);
    return true;
  }();
  (void)ready;

  SimObjectPtr<GameConnection> connection = new GameConnection;
  connection->registerObject();
  BitStream stream(const_cast<uint8_t *>(data), S32(size));
  connection->readState(&stream);
  if (connection)
    connection->deleteObject();
  SimDataBlock::deleteAll();
  return 0;
}
