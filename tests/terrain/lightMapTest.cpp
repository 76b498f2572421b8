// The terrain light map: texel packing, shading and the wrapping shadow sweep.
#include <gtest/gtest.h>

#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/zone.h"
#include "terrainTestUtil.h"

namespace {

class LightMap : public TerrainTest {
protected:
  TerrainBlock *addBlock(const std::function<void(TerrainFile &)> &edit)
  {
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 255;
    file.materialNames[0] = StringTable->insert("grass");
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    edit(file);
    file.buildSquareTree();
    const std::string path = outDir() + "/light.ter";
    EXPECT_TRUE(file.save(path.c_str()));
    TerrainBlock *block = new TerrainBlock;
    block->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
    EXPECT_TRUE(block->registerObject());
    Sim::getRootGroup()->addObject(block);
    block->createLightMap();
    return block;
  }
  static U16 grey(F32 c) { return packLightMapTexel(c, c, c, 1.0f); }
  const F32 mSun[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  const F32 mAmbient[4] = {0.35f, 0.35f, 0.35f, 1.0f};
};

TEST_F(LightMap, TexelsPackFiveBitsAChannelAboveASetLowBit)
{
  EXPECT_EQ(packLightMapTexel(0, 0, 0, 0), 0x0001);
  EXPECT_EQ(packLightMapTexel(1, 1, 1, 0), 0xffff);
  EXPECT_EQ(packLightMapTexel(2.0f, 0.5f, -1.0f, 1.0f), U16(1 | 31 << 1 | 15 << 6));
  EXPECT_EQ(packLightMapTexel(0, 0, 0.999f, 0), U16(1 | 30 << 11));
}

TEST_F(LightMap, TheSeparateTextureSwapsRedAndBlueAndTheBlenderGetsGrey)
{
  struct Case {
    F32 r, g, b;
    U16 texture; // 5-5-5-1: red in bits 11-15, green 6-10, blue 1-5
  } cases[] = {
      {1, 0, 0, 0xF801}, {0, 1, 0, 0x07C1}, {0, 0, 1, 0x003F}, {0, 0, 0, 0x0001}, {1, 1, 1, 0xFFFF},
      {0.5f, 0.25f, 0.75f, U16(15 << 11 | 7 << 6 | 23 << 1 | 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    EXPECT_EQ(TerrainBlock::lightMapTexelToTexture(packLightMapTexel(c.r, c.g, c.b, 1)), c.texture);
  }
  // Without a texture manager only the grey map is made.
  TerrainBlock *block = addBlock([](TerrainFile &) {});
  const U16 *greyMap = block->getGreyLightMap();
  ASSERT_NE(greyMap, nullptr);
  EXPECT_EQ(greyMap[0], 0x7BDF);
  EXPECT_EQ(greyMap[512 * 512 - 1], 0x7BDF);
  EXPECT_EQ(block->getGreyLightMap(), greyMap) << "made once";
  EXPECT_FALSE(block->getLightMapTexture());
  block->releaseBlendedLightMap();
}

TEST_F(LightMap, AFlatTerrainTakesAmbientPlusTheSunsShareOnItsNormal)
{
  TerrainBlock *block = addBlock([](TerrainFile &f) { dMemset(f.heightMap, 0, sizeof(f.heightMap)); });
  const F32 direction[3] = {0.5f, 0.5f, -0.5f};
  block->lightTerrain(mSun, mAmbient, direction);
  for (S32 p : {0, 777, 512 * 512 - 1})
    EXPECT_EQ(block->getLightMap()[p], grey(0.35f + 0.8f * 0.5f)) << p;

  // A fully facing sun clamps each channel at 31.
  const F32 overhead[3] = {0.001f, 0.0f, -1.0f};
  block->lightTerrain(mSun, mAmbient, overhead);
  EXPECT_EQ(block->getLightMap()[1000], 0xffff);

  // No horizontal part: nothing changes.
  block->getLightMap()[5] = 0x1234;
  const F32 straightDown[3] = {0.0f, 0.0f, -1.0f};
  block->lightTerrain(mSun, mAmbient, straightDown);
  EXPECT_EQ(block->getLightMap()[5], 0x1234);
}

// The shading normals come from the detail grid: a square with two cliff
// cells among the four round its centre counts as level, so its corner of
// a ramp facing the sun is lit as flat ground.
TEST_F(LightMap, TheShadingNormalsComeFromTheDetailGrid)
{
  // A ramp rising one unit a unit along x from point 90 to 110.
  TerrainBlock *block = addBlock([](TerrainFile &f) {
    for (S32 y = 0; y < 256; ++y)
      for (S32 x = 0; x < 256; ++x)
        f.heightMap[TerrainFile::pointIndex(x, y)] = U16(128 * (x < 90 ? 0 : (x > 110 ? 20 : x - 90)));
  });
  const F32 sun[4] = {0.5f, 0.5f, 0.5f, 1.0f}, ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  // Low from the west: the ramp faces it, the plateau takes it at a slant.
  const F32 direction[3] = {0.8f, 0.3f, -0.5f};
  auto texel = [&](S32 x, S32 y) { return (block->getLightMap()[y * 512 + x] >> 1) & 31; }; // red
  block->lightTerrain(sun, ambient, direction);
  const U16 ramp = texel(200, 200), plateau = texel(300, 200);
  EXPECT_EQ(plateau, texel(400, 300)) << "level ground is lit alike";
  EXPECT_GT(ramp, plateau) << "the ramp faces the sun";
  // Square (100, 100): detail cells (400..403, 400..403), centre (402, 402).
  ASSERT_NE(getDetailGrid(), nullptr);
  getDetailGrid()->getTile(401, 403)->blocked = 1;
  getDetailGrid()->getTile(403, 401)->blocked = 1;
  block->lightTerrain(sun, ambient, direction);
  EXPECT_LT(texel(200, 200), ramp) << "the square's corner normal is straight up";
  EXPECT_EQ(texel(204, 200), ramp) << "squares away from the cliff cells keep their light";
  getDetailGrid()->getTile(401, 403)->blocked = 0;
  getDetailGrid()->getTile(403, 401)->blocked = 0;
}

TEST_F(LightMap, ShadowsSweepAlongTheSunAndWrapAroundTheBlock)
{
  struct Case {
    F32 direction[3];
    bool wallAlongX; // a wall of 100 units on grid column 250 (else on row 5)
    S32 shadowX, shadowY, litX, litY; // grid points in shadow and lit
  };
  const Case cases[] = {
      // Along +x, dropping 0.4 a sample: the shadow runs 125 squares past the wall, over the wrap.
      {{1.0f, 0.0f, -0.2f}, true, 10, 40, 200, 40},
      {{1.0f, 0.0f, -0.2f}, true, 253, 99, 130, 99},
      // Along -y from row 5: rows 4 down to 0 and on from 255.
      {{0.0f, -1.0f, -0.2f}, false, 30, 200, 30, 100},
      // Exactly diagonal sweeps along x; the shadow still lies behind the wall.
      {{1.0f, 1.0f, -0.2f}, true, 20, 20, 200, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction[0] << " " << c.direction[1] << " at " << c.shadowX << ","
                                    << c.shadowY);
    TerrainBlock *block = addBlock([&](TerrainFile &f) {
      dMemset(f.heightMap, 0, sizeof(f.heightMap));
      for (S32 i = 0; i < 256; ++i)
        f.heightMap[c.wallAlongX ? TerrainFile::pointIndex(250, i) : TerrainFile::pointIndex(i, 5)] = 100 * 32;
    });
    block->lightTerrain(mSun, mAmbient, c.direction);
    const U16 *map = block->getLightMap();
    EXPECT_EQ(map[(2 * c.shadowY) * 512 + 2 * c.shadowX], grey(0.35f));
    EXPECT_EQ(map[(2 * c.litY) * 512 + 2 * c.litX], grey(0.35f + 0.8f * 0.2f));
    block->deleteObject();
  }
}

TEST_F(LightMap, ASunBelowTheHorizonLeavesOnlyAmbient)
{
  TerrainBlock *block = addBlock([](TerrainFile &f) { dMemset(f.heightMap, 0, sizeof(f.heightMap)); });
  const F32 below[3] = {1.0f, 0.0f, 0.5f};
  block->lightTerrain(mSun, mAmbient, below);
  for (S32 p : {0, 513, 100000, 512 * 512 - 1})
    EXPECT_EQ(block->getLightMap()[p], grey(0.35f)) << p;
}

} // namespace
