// The texture blender: which tile of which material a square shows, the
// layer blend, the light and the mip chain.
#include <gtest/gtest.h>

#include <array>

#include "terrain/blender.h"
#include "terrain/terrRender.h"
#include "terrain/zone.h"
#include "terrainTestUtil.h"

namespace {

typedef std::array<U8, 4> Rgba;

// A 256-texel material bitmap and its four mips, every tile one colour.
struct Atlas {
  std::vector<U8> levels[5];
  const U8 *pointers[5];
  Atlas(S32 width, const std::function<Rgba(S32 tile)> &colour)
  {
    for (S32 l = 0; l < 5; ++l) {
      const S32 w = width >> l, side = 64 >> l, tilesPerSide = w / side;
      levels[l].resize(size_t(w) * w * 4);
      for (S32 y = 0; y < w; ++y)
        for (S32 x = 0; x < w; ++x) {
          const Rgba c = colour((y / side) * tilesPerSide + x / side);
          std::copy(c.begin(), c.end(), levels[l].begin() + (size_t(y) * w + x) * 4);
        }
      pointers[l] = levels[l].data();
    }
  }
};

U8 lit(S32 level, S32 byte)
{
  const S32 v = 2 * ((byte * level + 32) / 63);
  return U8(v > 255 ? 255 : v);
}

U16 texel(S32 level, const Rgba &c)
{
  return U16((lit(level, c[0]) >> 3) << 11 | (lit(level, c[1]) >> 3) << 6 | (lit(level, c[2]) >> 3) << 1);
}

class BlenderTest : public TerrainTest {
protected:
  void SetUp() override
  {
    TerrainTest::SetUp();
    setTerrainTextureCacheSize(256);
    mFile.zones = new ZoneList;
    for (S32 k = 0; k < 5; ++k)
      mFile.getMaterialAlphaMap(k);
    dMemset(mFile.materialAlphaMaps[0], 255, TerrainFile::PointCount);
    mLight.assign(512 * 512, 0xffff);
    for (S32 l = 0, s = 256; s >= 1; ++l, s /= 2) {
      mOut[l].assign(size_t(s) * s, 0);
      mOutPointers[l] = mOut[l].data();
    }
  }
  void weigh(S32 slot, S32 x, S32 y, U8 weight) { mFile.materialAlphaMaps[slot][TerrainFile::pointIndex(x, y)] = weight; }
  // Blends the group of 4 x 4 squares from (8, 20) at t = 2 and returns the
  // texel in the middle of square (10, 20).
  U16 blendSquare(U8 variant = 0, U8 layerAlpha = 255)
  {
    mFile.buildSquareTree();
    Blender blender(5, 5, mFile.materialAlphaMaps, &mFile);
    blender.setTileVariant(10, 20, variant);
    for (S32 k = 0; k < 5; ++k) {
      Atlas atlas(256, [&](S32 tile) { return colourOf(k, tile, layerAlpha); });
      blender.addSourceTexture(k, atlas.pointers, 4);
      Atlas variants(128, [&](S32 tile) { return variantColour(k, tile); });
      blender.addVariantTexture(k, variants.pointers, 4, 128);
    }
    blender.blend(8, 20, 2, mLight.data(), mOutPointers);
    return mOut[0][32 * 256 + 2 * 64 + 32];
  }
  static Rgba colourOf(S32 slot, S32 tile, U8 alpha) { return {U8(slot * 40 + 10), U8(tile * 16), U8(200 - tile * 8), slot ? alpha : U8(255)}; }
  static Rgba variantColour(S32 slot, S32 tile) { return {U8(250 - slot), U8(tile * 60), 7, 255}; }

  TerrainFile mFile;
  std::vector<U16> mLight;
  std::vector<U16> mOut[9];
  U16 *mOutPointers[9];
};

TEST_F(BlenderTest, TheBaseMaterialShowsTileZeroOrItsVariantTile)
{
  EXPECT_EQ(blendSquare(0), texel(62, colourOf(0, 0, 255)));
  EXPECT_EQ(blendSquare(3), texel(62, variantColour(0, 2)));
  EXPECT_EQ(blendSquare(5), texel(62, variantColour(0, 0))); // (5 - 1) mod 4
}

TEST_F(BlenderTest, AFurtherLayerBlendsTheTransitionTileOfItsCorners)
{
  struct Case {
    std::vector<std::pair<S32, S32>> corners; // of square (10, 20) carrying material 1
    S32 tile;
  };
  const Case cases[] = {
      {{{11, 21}}, 1},
      {{{10, 20}}, 8},
      {{{11, 20}, {10, 21}}, 4 | 2},
      {{{10, 20}, {11, 20}, {10, 21}, {11, 21}}, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tile);
    dMemset(mFile.materialAlphaMaps[1], 0, TerrainFile::PointCount);
    for (auto [x, y] : c.corners)
      weigh(1, x, y, 90);
    EXPECT_EQ(blendSquare(), texel(62, colourOf(1, c.tile, 255)));
  }

  // Half alpha: each byte is (base x 127 + layer x 128) / 255.
  dMemset(mFile.materialAlphaMaps[1], 0, TerrainFile::PointCount);
  weigh(1, 11, 21, 90);
  const Rgba base = colourOf(0, 0, 255), layer = colourOf(1, 1, 128);
  Rgba mixed;
  for (S32 i = 0; i < 3; ++i)
    mixed[i] = U8((base[i] * 127 + layer[i] * 128) / 255);
  EXPECT_EQ(blendSquare(0, 128), texel(62, mixed));
}

TEST_F(BlenderTest, AFifthMaterialIsNotBlended)
{
  for (S32 k = 1; k < 5; ++k)
    weigh(k, 10, 20, 50);
  // Layers 1-3 are see-through, so only a fifth layer could change the colour.
  EXPECT_EQ(blendSquare(0, 0), texel(62, colourOf(0, 0, 255)));
}

TEST_F(BlenderTest, TheLightMapScalesEachChannel)
{
  std::fill(mLight.begin(), mLight.end(), 0x0001); // channels 0
  EXPECT_EQ(blendSquare(), 0);
  std::fill(mLight.begin(), mLight.end(), U16(31 << 1 | 1)); // red only
  const Rgba c = colourOf(0, 0, 255);
  EXPECT_EQ(blendSquare(), U16((lit(62, c[0]) >> 3) << 11));
}

TEST_F(BlenderTest, AtLevelSixEachSquareIsLitByFourInterpolatedQuarters)
{
  mFile.buildSquareTree();
  Blender blender(1, 5, mFile.materialAlphaMaps, &mFile);
  Atlas grey(256, [](S32) { return Rgba{100, 100, 100, 255}; });
  blender.addSourceTexture(0, grey.pointers, 4);
  mLight[0] = 0x0001; // light texel (0, 0) dark, all others full
  blender.blend(0, 0, 6, mLight.data(), mOutPointers);
  // Quarter (0, 0) of square (0, 0) spans texels 0-1 in x and y: levels
  // 0 and 31 along the first row, 31 and 46 along the second.
  const struct {
    S32 x, y, level;
  } cases[] = {{0, 0, 0}, {1, 0, 31}, {0, 1, 31}, {1, 1, 46}, {2, 0, 62}, {3, 3, 62}};
  for (const auto &c : cases) {
    const U8 v = lit(c.level, 100) >> 3;
    EXPECT_EQ(mOut[0][c.y * 256 + c.x], U16(v << 11 | v << 6 | v << 1)) << c.x << "," << c.y;
  }
  // The first mip texel averages the four: (0 + 12 + 12 + 18) / 4 per channel.
  const U16 avg = U16((lit(0, 100) / 8 + lit(31, 100) / 8 * 2 + lit(46, 100) / 8) / 4);
  EXPECT_EQ(mOut[1][0], U16(avg << 11 | avg << 6 | avg << 1));
  EXPECT_EQ(mOut[8].size(), 1u);
}

TEST_F(BlenderTest, TheTextureSizeIsAPowerOfTwoFrom64To512)
{
  const std::pair<const char *, U32> cases[] = {{"200", 128}, {"0", 64}, {"3", 64}, {"4096", 512}, {"512", 512}, {"-5", 64}};
  for (const auto &[size, expected] : cases) {
    EXPECT_EQ(callFunction({"changeTerrainTextureSize", size}), "1");
    EXPECT_EQ(getTerrainTextureCacheSize(), expected) << size;
  }
  setTerrainTextureCacheSize(256);
}

} // namespace
