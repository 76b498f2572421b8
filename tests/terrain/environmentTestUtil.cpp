/*
 * Builds the world that the environment tests run in. SetUp makes fresh resource and scene
 * managers and a connected client and server; makeTerrainFiles then writes the terrain and its
 * textures to a folder of this process, and the add functions register server objects that use
 * them. startGhosting lets those objects travel to the client. The terrain and the lake name files
 * in that folder, so makeTerrainFiles has to run before they are added.
 */
#include "environmentTestUtil.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrain/terrData.h"
#include "terrain/terrRender.h"
#include "terrain/waterBlock.h"

namespace {

ResourceInstance *readPng(Stream &stream) { return GBitmap::findLoader(".png")->create(stream); }

// A 64 x 64 texture: the colour with a gentle checker so the blending shows.
bool writeTexture(const std::string &path, U8 r, U8 g, U8 b)
{
  GBitmap bitmap(64, 64, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < 64; ++y)
    for (U32 x = 0; x < 64; ++x) {
      U8 *p = bitmap.getAddress(x, y);
      // Squares of 8 x 8 pixels, alternately 12 darker and 12 lighter: a red of 200 gives 188 at
      // (0, 0) and 212 at (8, 0).
      const S32 shade = ((x / 8 + y / 8) & 1) ? 12 : -12;
      // The sum is clamped as S32 before narrowing; 250 + 12 = 262 would otherwise wrap to 6 in a
      // U8.
      p[0] = U8(std::clamp(S32(r) + shade, 0, 255));
      p[1] = U8(std::clamp(S32(g) + shade, 0, 255));
      p[2] = U8(std::clamp(S32(b) + shade, 0, 255));
    }
  FileStream out;
  return out.open(path.c_str(), File::Write) && bitmap.writePNG(out);
}

// Names the object before registering it, then adds it to the root group. A failed registration is
// reported but doesn't stop the test, and the object is still returned.
template <class T> T *registered(T *object, const char *name)
{
  if (name)
    object->assignName(name);
  EXPECT_TRUE(object->registerObject());
  Sim::getRootGroup()->addObject(object);
  return object;
}

} // namespace

void EnvironmentTest::SetUp()
{
  NetSimTest::SetUp();
  ResManager::destroy();
  ResManager::create();
  // The loaders belong to the manager just created, so they have to be registered again for every
  // test.
  ResourceManager->registerExtension(".ter", loadTerrainFile);
  ResourceManager->registerExtension(".png", readPng);
  std::filesystem::create_directories(outDir());
  createSceneGraphs();
  SceneState::resetRenderImagePool();
  mClient = makeLocalPair();
  mServer = mClient->getRemoteConnection();
  mServer->setScopeObject(make<NetObject>());
}

void EnvironmentTest::TearDown()
{
  // The base class goes first: with the scene graphs destroyed earlier, the objects would have no
  // scene left to leave.
  NetSimTest::TearDown(); // the objects leave their scenes
  destroySceneGraphs();
  SceneState::freeRenderImagePool();
  clearTerrainTextureCache();
  ResManager::destroy();
  // With an error code, remove_all reports a failure instead of throwing out of the teardown.
  std::error_code ignored;
  std::filesystem::remove_all(outDir(), ignored);
}

// The process id keeps test processes running side by side out of each other's files. The path is
// relative to the working directory.
std::string EnvironmentTest::outDir() { return "environmentOut/" + std::to_string(getpid()); }

std::string EnvironmentTest::makeTerrainFiles()
{
  const std::string path = outDir() + "/scene.ter";
  const std::string command = std::string(KV_KVTERRAIN_PATH) +
                              " --seed 7 --size 255 --scale 60 --base 18 --roughness 0.45"
                              " --material sand --material grass --material rock " +
                              path + " > /dev/null";
  if (std::system(command.c_str()) != 0)
    return "";
  // The first three names must match the --material names above; water and shore are for addLake.
  if (!writeTexture(outDir() + "/sand.png", 200, 180, 120) || !writeTexture(outDir() + "/grass.png", 70, 130, 50) ||
      !writeTexture(outDir() + "/rock.png", 120, 115, 110) || !writeTexture(outDir() + "/water.png", 30, 70, 120) ||
      !writeTexture(outDir() + "/shore.png", 140, 190, 195))
    return "";
  return path;
}

void EnvironmentTest::startGhosting()
{
  // ghostOf calls this every time, so a repeated call must do nothing.
  if (mServer->isGhosting())
    return;
  mServer->activateGhosting();
  EXPECT_TRUE(tickUntil([&] { return mServer->isGhosting(); }));
}

TerrainBlock *EnvironmentTest::addTerrain(const std::string &path)
{
  TerrainBlock *block = new TerrainBlock;
  // Set before registering, so that the block has its file name when it is added.
  block->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
  return registered(block, "Terrain");
}

Sky *EnvironmentTest::addSky()
{
  Sky *sky = new Sky;
  // The sky ghost test expects these distances and the fog colour on the client, so change them
  // together.
  sky->setDataField(StringTable->insert("visibleDistance"), nullptr, "700");
  sky->setDataField(StringTable->insert("fogDistance"), nullptr, "250");
  sky->setDataField(StringTable->insert("fogColor"), nullptr, "0.6 0.7 0.8 1");
  sky->setDataField(StringTable->insert("fogVolume1"), nullptr, "120 0 15");
  sky->setDataField(StringTable->insert("fogVolumeColor1"), nullptr, "0.7 0.75 0.8 1");
  return registered(sky, "Sky");
}

Sun *EnvironmentTest::addSun()
{
  Sun *sun = new Sun;
  sun->setDataField(StringTable->insert("openGLAzimuth"), nullptr, "225");
  sun->setDataField(StringTable->insert("openGLElevation"), nullptr, "40");
  sun->setDataField(StringTable->insert("openGLColor"), nullptr, "0.5 0.5 0.45 1");
  sun->setDataField(StringTable->insert("openGLAmbient"), nullptr, "0.2 0.2 0.25 1");
  return registered(sun, "Sun");
}

WaterBlock *EnvironmentTest::addLake()
{
  WaterBlock *lake = new WaterBlock;
  lake->setDataField(StringTable->insert("position"), nullptr, "-512 -512 0");
  // Covers -512 to 512 both ways and puts the surface at 0 + 30 = 30, which the water test relies
  // on.
  lake->setDataField(StringTable->insert("scale"), nullptr, "1024 1024 30");
  lake->setDataField(StringTable->insert("surfaceOpacity"), nullptr, "0.7");
  lake->setDataField(StringTable->insert("surfaceTexture"), nullptr, (outDir() + "/water.png").c_str());
  lake->setDataField(StringTable->insert("waveMagnitude"), nullptr, "0");
  // Clear over the shallows, opaque from 8 units down, a pale band round
  // that depth.
  lake->setDataField(StringTable->insert("ShoreTexture"), nullptr, (outDir() + "/shore.png").c_str());
  lake->setDataField(StringTable->insert("ShoreDepth"), nullptr, "8");
  lake->setDataField(StringTable->insert("MinAlpha"), nullptr, "0.1");
  return registered(lake, "Lake");
}
