// Fuzz target over the effect framework's wire forms as a client reads them:
// the first byte picks a data block class (its packData form, then the
// client's preload) or a ghost class (a first update, the add a ghost gets,
// then a second update), the rest is the stream. Each input starts from a
// fresh connection to a server; what it made is deleted with it.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "console/core/console.h"
#include "console/core/consoleObject.h"
#include "console/sim/simBase.h"
#include "console/sim/simDatablock.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "sim/netObject.h"
#include "sim/netStringTable.h"
#include "vfx/vfx.h"
#include "tests/support/fuzzEngine.h"

namespace {

const char *const kBlocks[] = {
  "vfxChoreographerData", "vfxEffectronData",   "vfxSelectronData",       "vfxEffectWrapperData",
  "vfxAnimClipData",      "vfxAnimLockData",    "vfxCameraShakeData",     "vfxDamageData",
  "vfxScriptEventData",   "vfxMachineGunData",  "vfxVolumeLightData",     "vfxLightData",
  "vfxModelData",         "vfxMooringData",     "vfxPathData",            "vfxZodiacData",
  "vfxXM_BaseData",       "vfxXM_AimData",      "vfxXM_FreezeData",       "vfxXM_GroundConformData",
  "vfxXM_LocalOffsetData", "vfxXM_WorldOffsetData", "vfxXM_PathConformData", "vfxXM_RandomRotData",
  "vfxXM_ScaleData",      "vfxXM_ShockwaveData", "vfxXM_SpinData"};

const char *const kGhosts[] = {"vfxEffectron", "vfxSelectron", "vfxMooring", "vfxZodiac", "vfxStaticShape",
                               "vfxProjectile"};

// A class of the table by the input's first byte; a name that makes no such
// object is a fault of the table.
template <class T, size_t N> T *make(const char *const (&names)[N], uint8_t kind)
{
  ConsoleObject *object = AbstractClassRep::createByName(names[kind % N]);
  T *typed = dynamic_cast<T *>(object);
  if (!typed)
    delete object;
  return typed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    startFuzzEngine(true);
    vfx::init();
    return true;
  }();
  (void)ready;
  if (size < 1)
    return 0;

  SimObjectPtr<GameConnection> connection = new GameConnection;
  connection->registerObject();
  BitStream stream(const_cast<uint8_t *>(data + 1), S32(size - 1));
  if (data[0] < 128) {
    SimDataBlock *block = make<SimDataBlock>(kBlocks, data[0]);
    if (!block)
      __builtin_trap();
    block->unpackData(&stream);
    char error[256] = {};
    if (block->registerObject())
      block->preload(false, error);
    else
      delete block;
  } else {
    NetObject *ghost = make<NetObject>(kGhosts, data[0]);
    if (!ghost)
      __builtin_trap();
    ghost->addNetFlags(NetObject::IsGhost);
    ghost->unpackUpdate(connection, &stream);
    if (!stream.getErrorFlag() && ghost->registerObject()) {
      ghost->unpackUpdate(connection, &stream);
      ghost->deleteObject();
    } else {
      delete ghost;
    }
  }
  vfx::advanceClient();
  if (connection)
    connection->deleteObject();
  SimDataBlock::deleteAll();
  return 0;
}
