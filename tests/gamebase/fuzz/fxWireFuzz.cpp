// Fuzz target over the effect objects' wire forms as a client reads them:
// the first byte picks a data block class (its packData form, then the
// client's preload) or a ghost class (a first update, the add a ghost gets,
// then a second update), the rest is the stream. Each input starts from a
// fresh connection to a server; what it made is deleted with it.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "console/sim/simDatablock.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/fireballAtmosphere.h"
#include "game/fx/fxFoliageReplicator.h"
#include "game/fx/fxRenderObject.h"
#include "game/fx/fxShapeReplicator.h"
#include "game/fx/lightning.h"
#include "game/fx/particleData.h"
#include "game/fx/particleEmitterNode.h"
#include "game/fx/precipitation.h"
#include "game/fx/projectile.h"
#include "game/fx/splash.h"
#include "game/fx/weatherLightning.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "sceneGraph/decalManager.h"
#include "sim/netStringTable.h"
#include "tests/support/fuzzEngine.h"

namespace {

SimDataBlock *makeBlock(uint8_t kind)
{
  switch (kind % 11) {
  case 0: return new ParticleData;
  case 1: return new ParticleEmitterData;
  case 2: return new PrecipitationData;
  case 3: return new LightningData;
  case 4: return new WeatherLightningData;
  case 5: return new ExplosionData;
  case 6: return new ProjectileData;
  case 7: return new DebrisData;
  case 8: return new SplashData;
  case 9: return new ParticleEmitterNodeData;
  default: return new FireballAtmosphereData;
  }
}

NetObject *makeGhost(uint8_t kind)
{
  switch (kind % 10) {
  case 0: return new ParticleEmitterNode;
  case 1: return new Precipitation;
  case 2: return new Lightning;
  case 3: return new WeatherLightning;
  case 4: return new Projectile;
  case 5: return new Splash;
  case 6: return new fxFoliageReplicator;
  case 7: return new fxShapeReplicator;
  case 8: return new fxRenderObject;
  default: return new FireballAtmosphere;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    startFuzzEngine(true);
    return true;
  }();
  (void)ready;
  if (size < 1)
    return 0;

  SimObjectPtr<GameConnection> connection = new GameConnection;
  connection->registerObject();
  BitStream stream(const_cast<uint8_t *>(data + 1), S32(size - 1));
  if (data[0] < 128) {
    SimDataBlock *block = makeBlock(data[0]);
    block->unpackData(&stream);
    char error[256] = {};
    if (block->registerObject())
      block->preload(false, error);
    else
      delete block;
  } else {
    NetObject *ghost = makeGhost(data[0]);
    ghost->addNetFlags(NetObject::IsGhost);
    ghost->unpackUpdate(connection, &stream);
    if (!stream.getErrorFlag() && ghost->registerObject()) {
      ghost->unpackUpdate(connection, &stream);
      ghost->deleteObject();
    } else {
      delete ghost;
    }
  }
  if (connection)
    connection->deleteObject();
  SimDataBlock::deleteAll();
  return 0;
}
