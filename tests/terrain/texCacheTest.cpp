// The terrain texture cache: the level rule, entry reuse, the recently-used
// order, trimming and the rectangle drop.
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "terrain/terrRender.h"
#include "terrain/terrTexCache.h"
#include "terrainTestUtil.h"

namespace {

class TextureCache : public TerrainTest {
protected:
  void SetUp() override
  {
    TerrainTest::SetUp();
    setTerrainTextureCacheSize(256);
    Con::setIntVariable("pref::Terrain::texDetail", 0);
    Con::setIntVariable("pref::Terrain::textureCacheSize", 512);
  }
  void TearDown() override
  {
    TerrainDraw::emptyTextureCache();
    TerrainTest::TearDown();
  }
};

TEST_F(TextureCache, ASquareTakesItsTextureAtTheCoarsestLevelThatFits)
{
  struct Case {
    S32 texDetail;
    U32 level;
    F32 distance;
    bool now;
  };
  // Viewport 800 wide, near plane at the frustum's half width: scale 800.
  // Level 3 (32 units): at 100, 32 / 116 x 800 = 220, 3/4 of it 165 (8 bits);
  // at 50, 387 and 290 (9 bits, over the 256-texel shift of 8).
  const Case cases[] = {
      {0, 2, 0.0f, true},     {0, 3, 100.0f, true}, {0, 3, 50.0f, false},
      {0, 4, 0.001f, false},  {0, 6, 1e6f, true},   {4, 6, 0.0f, true},
      {1, 3, 0.0005f, true},  {1, 4, 0.0005f, false},
  };
  for (const Case &c : cases) {
    Con::setIntVariable("pref::Terrain::texDetail", c.texDetail);
    EXPECT_EQ(TerrainDraw::takesTextureAt(c.level, c.distance, 4, 800.0f), c.now)
        << c.texDetail << " " << c.level << " " << c.distance;
  }
}

TEST_F(TextureCache, AReusedSquareKeepsItsEntryAndTheLastDrawnGoFirst)
{
  TerrainTextureEntry *a = TerrainDraw::useSquareTexture(8, 12, 2, 10.0f);
  TerrainTextureEntry *b = TerrainDraw::useSquareTexture(64, 0, 6, 20.0f);
  EXPECT_EQ(TerrainDraw::useSquareTexture(9, 13, 2, 30.0f), a); // the same level-2 square
  EXPECT_EQ(TerrainDraw::getRenderListLength(), 2);
  EXPECT_FLOAT_EQ(a->distance, 30.0f);
  EXPECT_EQ(TerrainDraw::findSquareTexture(64, 0, 6), b);
  EXPECT_EQ(TerrainDraw::findSquareTexture(8, 12, 3), nullptr);
  EXPECT_EQ(TerrainDraw::useSquareTexture(0, 0, 7, 1.0f), nullptr);

  std::vector<TerrainTextureEntry *> drawn;
  TerrainDraw::drawRenderList([](TerrainTextureEntry *e, void *key) {
    static_cast<std::vector<TerrainTextureEntry *> *>(key)->push_back(e);
  }, &drawn);
  EXPECT_EQ(drawn, (std::vector<TerrainTextureEntry *>{a, b})); // a was chosen again, last
  EXPECT_EQ(TerrainDraw::getRenderListLength(), 0);
  EXPECT_EQ(Con::getIntVariable("T2::staticTextureCount") >= 2, true);
}

TEST_F(TextureCache, TrimmingFreesTheLeastRecentlyDrawnBeyondTheCacheSize)
{
  // Frame 1: 600 level-2 squares; frame 2 draws the last 10 chosen again.
  for (S32 i = 0; i < 600; ++i)
    TerrainDraw::useSquareTexture((i % 64) * 4, (i / 64) * 4, 2, 1.0f);
  TerrainDraw::drawRenderList();
  TerrainDraw::trimTextureCache();
  // The first chosen was drawn last: it heads the list and stays.
  EXPECT_NE(TerrainDraw::findSquareTexture(0, 0, 2), nullptr);
  EXPECT_NE(TerrainDraw::findSquareTexture((511 % 64) * 4, (511 / 64) * 4, 2), nullptr);
  EXPECT_EQ(TerrainDraw::findSquareTexture((512 % 64) * 4, (512 / 64) * 4, 2), nullptr);
  EXPECT_EQ(TerrainDraw::findSquareTexture((599 % 64) * 4, (599 / 64) * 4, 2), nullptr);

  // A level-6 entry is never trimmed, and this frame's entries are not either.
  Con::setIntVariable("pref::Terrain::textureCacheSize", 0);
  TerrainDraw::useSquareTexture(0, 0, 6, 1.0f);
  TerrainDraw::drawRenderList();
  TerrainDraw::useSquareTexture(4, 0, 2, 1.0f);
  TerrainDraw::trimTextureCache();
  EXPECT_NE(TerrainDraw::findSquareTexture(0, 0, 6), nullptr);
  EXPECT_NE(TerrainDraw::findSquareTexture(4, 0, 2), nullptr);
  EXPECT_EQ(TerrainDraw::findSquareTexture(0, 0, 2), nullptr);
}

TEST_F(TextureCache, AnEditDropsTheTexturesWithinOneSquareOfIt)
{
  for (S32 x : {0, 4, 8, 16})
    TerrainDraw::useSquareTexture(x, 0, 2, 1.0f);
  TerrainDraw::useSquareTexture(0, 0, 6, 1.0f);
  TerrainDraw::drawRenderList();
  TerrainDraw::dropTexturesNearRect(9, 0, 9, 0); // grown: 8-10
  EXPECT_NE(TerrainDraw::findSquareTexture(0, 0, 2), nullptr);
  EXPECT_EQ(TerrainDraw::findSquareTexture(4, 0, 2), nullptr); // spans 4-8
  EXPECT_EQ(TerrainDraw::findSquareTexture(8, 0, 2), nullptr);
  EXPECT_NE(TerrainDraw::findSquareTexture(16, 0, 2), nullptr);
  EXPECT_EQ(TerrainDraw::findSquareTexture(0, 0, 6), nullptr); // spans 0-64

  TerrainDraw::emptyTextureCache();
  EXPECT_EQ(TerrainDraw::findSquareTexture(16, 0, 2), nullptr);
  EXPECT_EQ(TerrainDraw::getPoolSize(), 0);
}

} // namespace
