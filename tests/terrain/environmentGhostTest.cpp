// The terrain block, the sky and the water block as ghosts over the local
// connection, and the lights the client's suns install.
#include <gtest/gtest.h>
#include <limits>

#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "environmentTestUtil.h"
#include "support/consoleRecorder.h"
#include "lightingSystem/lightInfo.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netEvent.h"
#include "terrain/blender.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrain/terrData.h"
#include "terrain/waterBlock.h"

namespace {

// Puts terrain, sky, water and sun objects on the server end of a local connection pair and checks
// what reaches the client end. The usual path is to add a server object, wait for its copy with
// ghostOf, change fields with setField, push the change with inspectPostApply or a script method,
// then poll with tickUntil until the client shows it. Tests that expect a refusal don't wait for a
// copy: they switch ghosting on, run 20 ticks, then look for an empty client scene and an error in
// the connection log. The last test needs no connection and feeds a hand-written stream straight
// to a Sky.
class EnvironmentGhosting : public EnvironmentTest {
protected:
  // A ghost that cannot be added fails the client's connection.
  static bool connectionFailed()
  {
    // rfind with position 0 can only match at the start of the line, so "error " further along
    // doesn't count.
    for (const std::string &line : TestConnection::log)
      if (line.rfind("error ", 0) == 0)
        return true;
    return false;
  }
};

// Takes the value as text, the way script sets it. Once an object has its ghost, the tests follow
// this with inspectPostApply or applySkyChanges to get the new value sent.
void setField(SimObject *object, const char *name, const char *value)
{
  object->setDataField(StringTable->insert(name), nullptr, value);
}

TEST_F(EnvironmentGhosting, TheTerrainBlockArrivesOnTheSameFileAndFollowsItsSettingsAndHoles)
{
  const std::string path = makeTerrainFiles();
  ASSERT_FALSE(path.empty());
  TerrainBlock *server = addTerrain(path);
  setField(server, "bumpScale", "2.5");
  setField(server, "waterHeight", "7.5");
  setField(server, "tile", "0");
  // ghostOf is what starts ghosting here, so the three settings above are in place before the
  // block is first sent.
  TerrainBlock *client = ghostOf(server);
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->isClientObject());
  EXPECT_EQ(client->getFile(), server->getFile()) << "one shared terrain file resource";
  EXPECT_FLOAT_EQ(client->getBumpScale(), 2.5f);
  EXPECT_FALSE(client->isTiling());
  // The 255 is the --size that makeTerrainFiles hands to the generator.
  EXPECT_EQ(client->mapSizeX, 255);
  EXPECT_NE(client->getBlender(), nullptr) << "the client blends its materials";
  EXPECT_NE(client->getLightMap(), nullptr);
  EXPECT_EQ(server->getBlender(), nullptr);
  EXPECT_EQ(gClientSceneGraph->getCurrentTerrain(), client);
  EXPECT_EQ(gServerSceneGraph->getCurrentTerrain(), server);
  EXPECT_FLOAT_EQ(client->getHeight(100.0f, 40.0f), server->getHeight(100.0f, 40.0f));

  // A changed setting travels with the next update.
  setField(server, "zeroBumpScale", "5");
  server->inspectPostApply();
  ASSERT_TRUE(tickUntil([&] { return client->getZeroBumpScale() == 5; }));

  // Holes travel as runs.
  TerrainFile *file = server->getFile();
  // Four neighbouring squares in one row, 10 to 13, make a single run. Both blocks use the same
  // file object, so the client can already see these flags; the run list is what has to travel.
  for (S32 x = 10; x < 14; ++x)
    file->materialMap[TerrainFile::pointIndex(x, 20)].flags |= MaterialMapEntry::MaterialEmpty;
  server->packEmptySquares();
  ASSERT_EQ(server->getEmptySquareRuns().size(), 1u);
  ASSERT_TRUE(tickUntil([&] { return client->getEmptySquareRuns().size() == 1; }));
  EXPECT_EQ(client->getEmptySquareRuns()[0], server->getEmptySquareRuns()[0]);
  // A run keeps its first square in the low 16 bits and its length above them: 20 * 256 + 10 =
  // 5130, plus 4 << 16 = 262144, gives 267274.
  EXPECT_EQ(client->getEmptySquareRuns()[0], (20 * 256 + 10) | (4 << 16));
}

// A mission's square size (set before the block is added, as a mission file
// does) reaches the ghost: the client places the block where the server does
// and answers the same heights over the whole span.
TEST_F(EnvironmentGhosting, TheTerrainGhostKeepsTheMissionsSquareSize)
{
  const std::string path = makeTerrainFiles();
  ASSERT_FALSE(path.empty());
  for (const char *size : {"2", "4", "8"}) {
    SCOPED_TRACE(size);
    // Built by hand because addTerrain registers the block before returning it, which would be too
    // late for squareSize.
    TerrainBlock *server = new TerrainBlock;
    setField(server, "terrainFile", path.c_str());
    setField(server, "squareSize", size);
    ASSERT_TRUE(server->registerObject());
    Sim::getRootGroup()->addObject(server);
    TerrainBlock *client = ghostOf(server);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->getSquareSizeField(), dAtoi(size));
    EXPECT_EQ(client->getPosition(), server->getPosition());
    // 256 squares a side: 512, 1024 or 2048 units for the three sizes.
    const F32 span = 256.0f * F32(dAtoi(size));
    const Point3F origin = server->getPosition();
    // Seven points, f = 0.05 to 0.95, running diagonally across the block with x rising while y
    // falls, and staying off its borders.
    for (F32 f = 0.05f; f < 1.0f; f += 0.15f) {
      const F32 x = origin.x + span * f, y = origin.y + span * (1.0f - f);
      EXPECT_FLOAT_EQ(client->getHeight(x, y), server->getHeight(x, y)) << x << ", " << y;
    }
    // Waiting for the client's scene to empty keeps the old ghost from being mistaken for the next
    // size's block.
    server->deleteObject();
    ASSERT_TRUE(tickUntil([&] { return gClientSceneGraph->getCurrentTerrain() == nullptr; }));
  }
}

TEST_F(EnvironmentGhosting, AClientTerrainWithoutItsTexturesIsNotAdded)
{
  const std::string path = makeTerrainFiles();
  ASSERT_FALSE(path.empty());
  // Rock is one of the terrain's three materials. The server block still registers because it
  // builds no blender; the client needs the texture to blend.
  std::remove((outDir() + "/rock.png").c_str());
  addTerrain(path);
  mServer->activateGhosting();
  tick(20);
  EXPECT_EQ(gClientSceneGraph->getCurrentTerrain(), nullptr);
  EXPECT_TRUE(connectionFailed());
}

// File names that arrive in a ghost update stay inside the game folders: a
// terrain file just outside them is refused with a line and never read.
TEST_F(EnvironmentGhosting, AGhostsFileNamesOutsideTheGameFoldersAreNotRead)
{
  const std::string path = makeTerrainFiles();
  ASSERT_FALSE(path.empty());
  TerrainBlock *server = addTerrain(path);
  ConsoleRecorder lines;
  // The block has already registered with a good file, so the server side stands and the bad name
  // first meets a loader check on the client. The recorder exists before any tick so that it
  // catches the refusal line.
  setField(server, "terrainFile", "../outside/outside.ter");
  mServer->activateGhosting();
  tick(20);
  EXPECT_EQ(gClientSceneGraph->getCurrentTerrain(), nullptr);
  EXPECT_TRUE(connectionFailed());
  EXPECT_FALSE(lines.containing("'../outside/outside.ter' leaves the game folders").empty());
}

TEST_F(EnvironmentGhosting, TheSkyReachesTheClientAndHandsItsFogToTheClientSceneGraph)
{
  Sky *server = addSky();
  Sky *client = ghostOf(server);
  ASSERT_TRUE(client);
  EXPECT_EQ(gClientSceneGraph->getCurrentSky(), client);
  EXPECT_EQ(gServerSceneGraph->getCurrentSky(), server);
  EXPECT_FLOAT_EQ(client->getVisibleDistance(), 700.0f);
  EXPECT_FLOAT_EQ(client->getFogColor().green, 0.7f);
  EXPECT_EQ(client->getNumFogVolumes(), 1);
  EXPECT_FLOAT_EQ(gClientSceneGraph->getVisibleDistance(), 700.0f);
  EXPECT_FLOAT_EQ(gClientSceneGraph->getFogDistance(), 250.0f);
  EXPECT_FLOAT_EQ(gClientSceneGraph->getFogColor().blue, 0.8f);
  EXPECT_EQ(gClientSceneGraph->getFogVolumeCount(), 1u);
  // 0.7 * 255 = 178.5 becomes 179, so the bytes are rounded, not cut off.
  EXPECT_EQ(client->getFogColorBytes(), ColorI(153, 179, 204, 255));

  // Script changes: visibility, storm fog, wind.
  setField(server, "visibleDistance", "5000");
  setField(server, "fogDistance", "90");
  callMethod(server, {"applySkyChanges"});
  // Both distances go out together, so once the fog distance has arrived the visible distance can
  // be checked without another wait.
  ASSERT_TRUE(tickUntil([&] { return gClientSceneGraph->getFogDistance() == 90.0f; }));
  EXPECT_FLOAT_EQ(gClientSceneGraph->getVisibleDistance(), 2000.0f) << "capped when sent";
  callMethod(server, {"setWindVelocity", "0", "3", "-1"});
  ASSERT_TRUE(tickUntil([&] { return client->getWindVelocity().y == 3.0f; }));
  EXPECT_FLOAT_EQ(client->getWindVelocity().z, -1.0f);
  callMethod(server, {"stormClouds", "0", "4"});
  ASSERT_TRUE(tickUntil([&] { return client->getStormCloudState() == 2; }));
  EXPECT_FLOAT_EQ(client->getStormCloudDuration(), 4.0f);
}

TEST_F(EnvironmentGhosting, AClientSkyWhoseMaterialListIsMissingIsNotAdded)
{
  Sky *server = addSky();
  // Changed after addSky has registered the server's sky, so only the client's copy has to load
  // the missing list.
  setField(server, "materialList", (outDir() + "/nowhere.dml").c_str());
  mServer->activateGhosting();
  tick(20);
  EXPECT_EQ(gClientSceneGraph->getCurrentSky(), nullptr);
  EXPECT_TRUE(connectionFailed());
}

TEST_F(EnvironmentGhosting, TheWaterBlockArrivesOverTheTerrainAndAgreesOnWhereTheLiquidIs)
{
  const std::string path = makeTerrainFiles();
  ASSERT_FALSE(path.empty());
  TerrainBlock *terrain = addTerrain(path);
  // The terrain's ghost has to be there before the lake's, since the client's water block is
  // expected to find it as its terrain.
  ASSERT_TRUE(ghostOf(terrain));
  WaterBlock *server = addLake();
  setField(server, "liquidType", "Lava");
  setField(server, "ShoreDepth", "12");
  server->inspectPostApply();
  WaterBlock *client = ghostOf(server);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->getLiquidType(), WaterBlock::Lava);
  EXPECT_FLOAT_EQ(client->getSurfaceHeight(), server->getSurfaceHeight());
  EXPECT_EQ(client->getTerrain(), static_cast<TerrainBlock *>(ghostOf(terrain)));
  EXPECT_EQ(client->getFluid().getSquaresX(), server->getFluid().getSquaresX());
  EXPECT_EQ(client->getFluid().getCornerY(), server->getFluid().getCornerY());
  // The same answer on both sides, wet and dry points alike.
  S32 wet = 0, dry = 0;
  // 28 rows of 25 points, inside the lake's span of -512 to 512 and half a unit below its surface,
  // so the ground height decides between wet and dry.
  for (F32 y = -500.0f; y < 500.0f; y += 37.0f)
    for (F32 x = -500.0f; x < 500.0f; x += 41.0f) {
      const Point3F p(x, y, server->getSurfaceHeight() - 0.5f);
      const bool under = server->isUnderwater(p);
      EXPECT_EQ(client->isUnderwater(p), under) << x << ", " << y;
      (under ? wet : dry)++;
    }
  // Without both counts, two blocks that gave one answer everywhere would pass the comparison.
  EXPECT_GT(wet, 0);
  EXPECT_GT(dry, 0);

  setField(server, "surfaceOpacity", "0.25");
  setField(server, "position", "-512 -512 2");
  server->inspectPostApply();
  // The surface lies at the position's z plus the scale's z: 2 + 30 from addLake = 32.
  ASSERT_TRUE(tickUntil([&] { return client->getSurfaceHeight() == 32.0f; }));
}

TEST_F(EnvironmentGhosting, ClientSunsInstallTheSunAndTheObjectLight)
{
  LightManager &lights = gClientLightManager();
  Sun *server = addSun();
  ObjectSun *objectServer = new ObjectSun;
  ASSERT_TRUE(objectServer->registerObject());
  Sim::getRootGroup()->addObject(objectServer);
  Sun *client = ghostOf(server);
  ObjectSun *objectClient = ghostOf(objectServer);
  ASSERT_TRUE(client && objectClient);

  lights.registerLights(false);
  LightInfo *sun = lights.getSpecialLight(0);
  // The slot points at the light held inside the client's sun, not at a copy, so it must not
  // outlive that sun.
  ASSERT_EQ(sun, &client->getRegisteredLight());
  EXPECT_EQ(sun->mType, LightInfo::Vector);
  EXPECT_FLOAT_EQ(sun->mDirection.z, client->getDirection().z);
  EXPECT_LT(sun->mDirection.z, 0.0f) << "the light points down into the scene";
  EXPECT_FLOAT_EQ(sun->mColor.blue, 0.45f);
  EXPECT_FLOAT_EQ(sun->mAmbient.blue, 0.25f);
  EXPECT_EQ(lights.getSpecialLight(1), &objectClient->getRegisteredLight());
  EXPECT_TRUE(lights.getLights().empty());

  // The mission lighting pass collects them as casting shadows.
  setField(server, "castsShadows", "0");
  server->inspectPostApply();
  ASSERT_TRUE(tickUntil([&] { return !client->castsShadows(); }));
  lights.registerLights(true);
  ASSERT_EQ(lights.getLights().size(), 2u);
  for (LightInfo *light : lights.getLights())
    EXPECT_TRUE(light->mCastsShadows);

  // A removed sun leaves the default light in its place.
  server->deleteObject();
  // The poll only reads the slot and doesn't call registerLights again. From here on, server and
  // client point at deleted objects.
  ASSERT_TRUE(tickUntil([&] { return lights.getSpecialLight(0) == &LightManager::smDefaultLight; }));
  objectServer->deleteObject();
  ASSERT_TRUE(tickUntil([&] { return lights.getSpecialLight(1) == &LightManager::smDefaultLight; }));
}

} // namespace

// A sky update carrying a value that is not finite is refused before the
// ghost uses it.
TEST_F(EnvironmentGhosting, ASkyUpdateWithAValueThatIsNotFiniteIsRefused)
{
  // Both are needed: comparisons with NaN are false, so a plain upper limit would stop infinity
  // but let NaN through.
  const F32 bad[] = {std::numeric_limits<F32>::quiet_NaN(), std::numeric_limits<F32>::infinity()};
  for (const F32 value : bad) {
    // The initial block and the later partial update are read by different branches, and each gets
    // the bad value.
    for (const bool initBlock : {true, false}) {
      U8 buffer[512] = {};
      BitStream stream(buffer, sizeof(buffer));
      // These writes must keep the order and widths in which Sky::unpackUpdate reads; one bit out
      // of step and the bad value lands in another field.
      stream.writeFlag(false); // scene object part
      stream.writeFlag(initBlock);
      if (initBlock) {
        stream.writeString("");
        stream.write(value); // fog colour
        stream.write(0.0f);
        stream.write(0.0f);
        stream.write(U32(0));
      } else {
        stream.writeFlag(false);
        stream.writeFlag(false);
        stream.writeFlag(true); // visibility
        stream.write(value);
        stream.write(100.0f);
      }
      // Zero padding lets a reader that carries on past the bad value find false flags and zeros.
      // It fits in the 512 bytes with the fields before it.
      for (S32 i = 0; i < 256; ++i)
        stream.write(U8(0));
      stream.setPosition(0);
      // The error text is global, so it is cleared each round; otherwise the first refusal would
      // satisfy the later checks.
      clearNetLastError();
      Sky sky;
      sky.unpackUpdate(nullptr, &stream);
      EXPECT_STREQ(getNetLastError(), "Invalid packet.") << value << " init " << initBlock;
    }
  }
  clearNetLastError();
}
