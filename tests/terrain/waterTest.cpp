// The water block over a terrain: under-water points, the surface ray cast,
// the depth textures and the wire-frame switch.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audioDataBlock.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "terrain/terrData.h"
#include "terrain/waterBlock.h"
#include "terrainTestUtil.h"

namespace {

class Water : public TerrainTest {
protected:
  // A water block over squares 4-19 with its surface at 10 (scale z).
  WaterBlock *addWater(TerrainBlock *terrain, const std::vector<std::pair<const char *, const char *>> &fields = {})
  {
    WaterBlock *water = new WaterBlock;
    for (const auto &[name, value] : fields)
      water->setDataField(StringTable->insert(name), nullptr, value);
    EXPECT_TRUE(water->registerObject());
    Sim::getRootGroup()->addObject(water);
    water->setTerrain(terrain);
    MatrixF at(true);
    at.setColumn(3, Point3F(-512 + 16, -512 + 16, 0));
    water->setScale(Point3F(64, 64, 10));
    water->setTransform(at);
    return water;
  }
};

TEST_F(Water, PointsAreUnderwaterUpToTheSurfaceWhereThereIsLiquid)
{
  TerrainBlock *terrain = addTerrain([](TerrainFile &f) {
    for (S32 y = 12; y <= 20; ++y) // high ground over the far part of the area
      for (S32 x = 12; x <= 20; ++x)
        f.heightMap[TerrainFile::pointIndex(x, y)] = 50 * 32;
  });
  ASSERT_TRUE(terrain);
  WaterBlock *water = addWater(terrain);
  EXPECT_FLOAT_EQ(water->getSurfaceHeight(), 10.0f);
  EXPECT_EQ(water->getTerrainHalfSize(), 512);
  const Point3F wet(-512 + 6 * 4, -512 + 6 * 4, 10.0f);
  EXPECT_TRUE(water->isUnderwater(wet));
  EXPECT_FALSE(water->isUnderwater(wet + Point3F(0, 0, 0.001f)));
  EXPECT_FALSE(water->isUnderwater(Point3F(-512 + 18 * 4, -512 + 18 * 4, 0))); // block over dry land

  F32 t;
  Point3F point;
  EXPECT_FALSE(water->castRayLocal(Point3F(0.1f, 0.1f, 2), Point3F(0.2f, 0.1f, 2), t, point));
  ASSERT_TRUE(water->castRayLocal(Point3F(0.1f, 0.1f, 2), Point3F(0.1f, 0.1f, 0), t, point));
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_EQ(point, Point3F(0.1f, 0.1f, 1.0f));
  EXPECT_FALSE(water->castRayLocal(Point3F(0.9f, 0.9f, 2), Point3F(0.9f, 0.9f, 0), t, point)); // dry corner
}

// A terrain whose grid squares are smaller than its float squares keeps its
// origin: the water stays where it was put, over the ground it was put on.
TEST_F(Water, SmallSquaresKeepTheBlockWhereItWasPut)
{
  TerrainBlock *terrain = addTerrain([](TerrainFile &) {});
  ASSERT_TRUE(terrain);
  terrain->setDataField(StringTable->insert("squareSize"), nullptr, "2");
  ASSERT_EQ(terrain->getSquareSizeField(), 2);
  WaterBlock *water = addWater(terrain);
  EXPECT_EQ(water->getTerrainHalfSize(), 512);
  EXPECT_EQ(water->getPosition(), Point3F(-512 + 16, -512 + 16, 0));
  EXPECT_TRUE(water->isUnderwater(Point3F(-512 + 20, -512 + 20, 5)));
  EXPECT_FALSE(water->isUnderwater(Point3F(-512 + 12, -512 + 20, 5)));
}

TEST_F(Water, DepthTexturesFadeFromTheShoreToTheDeep)
{
  struct Case {
    F32 ground;    // terrain height under the whole area
    U32 first, second; // alpha bytes
  };
  // Surface 10, shore depth 20, alpha 0.03 to 1, gradient 1.
  const Case cases[] = {
      {0.0f, U32((0.03f + 0.97f * 0.5f) * 255), U32((0.03f + 0.97f * 0.5f) * 255)}, // depth 10
      {15.0f, U32(0.03f * 255), U32(0.03f * 255)},                                  // above the surface
  };
  for (const Case &c : cases) {
    TerrainBlock *terrain = addTerrain([&](TerrainFile &f) {
      for (U16 &h : f.heightMap)
        h = U16(c.ground * 32);
    }, nullptr);
    WaterBlock *water = addWater(terrain);
    std::vector<U32> a(512 * 512), b(512 * 512);
    water->buildDepthTextures(a.data(), b.data());
    EXPECT_EQ(a[1000], c.first << 24 | 0xffffff) << c.ground;
    EXPECT_EQ(b[1000], c.second << 24 | 0xffffff) << c.ground;
  }
  // Depth 30 (surface 30 over flat 0): full alpha, and 1 - (0.03 + 0.97 x 0.5) below it.
  TerrainBlock *flat = addTerrain([](TerrainFile &) {}, nullptr);
  WaterBlock *deep = addWater(flat);
  deep->setScale(Point3F(64, 64, 30));
  std::vector<U32> a(512 * 512), b(512 * 512);
  deep->buildDepthTextures(a.data(), b.data());
  EXPECT_EQ(a[5], 255u << 24 | 0xffffff);
  EXPECT_EQ(b[5], U32((1.0f - (0.03f + 0.97f * 0.5f)) * 255) << 24 | 0xffffff);

  WaterBlock *dry = addWater(nullptr);
  dry->buildDepthTextures(a.data(), b.data());
  EXPECT_EQ(a[0], 0x00ffffffu);
}

TEST_F(Water, TheAudioEnvironmentFieldNamesAnEnvironmentAndLetsGoOfADeletedOne)
{
  Con::evaluate("new AudioEnvironment(UnderwaterSound);");
  ASSERT_NE(Sim::findObject("UnderwaterSound"), nullptr);
  WaterBlock *water = addWater(nullptr, {{"audioEnvironment", "UnderwaterSound"}});
  ASSERT_NE(water->getAudioEnvironment(), nullptr);
  EXPECT_EQ(static_cast<SimObject *>(water->getAudioEnvironment()), Sim::findObject("UnderwaterSound"));
  EXPECT_STREQ(water->getDataField(StringTable->insert("audioEnvironment"), nullptr), "UnderwaterSound");
  Con::evaluate("UnderwaterSound.delete();");
  EXPECT_EQ(water->getAudioEnvironment(), nullptr);
  EXPECT_STREQ(water->getDataField(StringTable->insert("audioEnvironment"), nullptr), "");
  // Something that is no audio environment names none.
  Con::evaluate("new ScriptObject(NotASound);");
  water->setDataField(StringTable->insert("audioEnvironment"), nullptr, "NotASound");
  EXPECT_EQ(water->getAudioEnvironment(), nullptr);
}

TEST_F(Water, TheWireFrameSwitchSaysWhatItBecame)
{
  WaterBlock *water = addWater(nullptr);
  callMethod(water, {"toggleWireFrame"});
  callMethod(water, {"toggleWireFrame"});
  EXPECT_EQ(console().containing("wire frame"), (std::vector<std::string>{"WaterBlock wire frame ENABLED", "WaterBlock wire frame DISABLED"}));
  EXPECT_EQ(water->getTerrainHalfSize(), 1024);
}

} // namespace
