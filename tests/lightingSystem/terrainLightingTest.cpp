// The terrain's vector-light routine on synthetic height fields (a ridge
// shadows the squares behind it, the shadow wraps round the block, a sun
// straight down adds nothing) and the packing of light-map texels.
#include <gtest/gtest.h>

#include <vector>

#include "lightingSystem/terrainLighting.h"

namespace {

using namespace terrainLighting;

struct Field {
  std::vector<U16> heights = std::vector<U16>(256 * 256, 0);
  HeightField field;
  Field()
  {
    field.heights = heights.data();
    field.squareSize = 8.0f;
    field.cornerNormal = [](U32, U32) { return Point3F(0, 0, 1); };
  }
  // A wall of 50 m on the squares x = 100..101, across the whole block.
  void ridge()
  {
    for (U32 y = 0; y < 256; ++y)
      for (U32 x = 100; x <= 101; ++x)
        heights[x + 256 * y] = U16(50 * 32);
  }
};

const ColorF kSun(1.0f, 0.8f, 0.6f, 1.0f);
const ColorF kAmbient(0.1f, 0.1f, 0.1f, 1.0f);

std::vector<ColorF> light(const Field &f, Point3F direction, const VectorLightOptions &options = {})
{
  std::vector<ColorF> buffer(TexelCount);
  applyVectorLight(f.field, direction, kSun, kAmbient, options, buffer.data());
  return buffer;
}

TEST(TerrainVectorLight, ARidgeShadowsTheSquaresBehindIt)
{
  Field f;
  f.ridge();
  // Travels +x and 45 degrees down: a 50 m wall shadows about 50 m, six
  // squares past its far side.
  const Point3F direction(1, 0, -1);
  const std::vector<ColorF> lit = light(f, direction);
  auto texel = [&](U32 squareX, U32 squareY) { return lit[squareX * 2 + 512 * squareY * 2]; };
  const F32 full = std::min(1.0f, kSun.red * 0.70710678f + kAmbient.red);
  EXPECT_NEAR(texel(90, 40).red, full, 0.02f);           // in front
  EXPECT_NEAR(texel(104, 40).red, kAmbient.red, 0.001f); // right behind
  EXPECT_NEAR(texel(107, 40).red, kAmbient.red, 0.001f);
  EXPECT_NEAR(texel(112, 40).red, full, 0.02f);          // past the shadow
  EXPECT_NEAR(texel(200, 128).green, std::min(1.0f, kSun.green * 0.70710678f + kAmbient.green), 0.02f);

  // The same light going -x shadows the other side.
  const std::vector<ColorF> back = light(f, Point3F(-1, 0, -1));
  EXPECT_NEAR(back[97 * 2 + 512 * 80].red, kAmbient.red, 0.001f);
  EXPECT_NEAR(back[104 * 2 + 512 * 80].red, full, 0.02f);
}

TEST(TerrainVectorLight, TheShadowWrapsAcrossTheBlockEdge)
{
  Field f;
  for (U32 y = 0; y < 256; ++y)
    f.heights[254 + 256 * y] = f.heights[255 + 256 * y] = U16(50 * 32);
  const std::vector<ColorF> lit = light(f, Point3F(1, 0, -1));
  EXPECT_NEAR(lit[2 * 2 + 512 * 20].red, kAmbient.red, 0.001f);
  EXPECT_GT(lit[20 * 2 + 512 * 20].red, 0.5f);
}

TEST(TerrainVectorLight, StraightDownAddsNothingAndLevelsAreClamped)
{
  Field f;
  f.ridge();
  const std::vector<ColorF> down = light(f, Point3F(0, 0, -1));
  for (U32 i = 0; i < TexelCount; i += 4099)
    EXPECT_EQ(down[i].red, 0.0f);

  VectorLightOptions negative;
  negative.generateLevel = -3;
  EXPECT_EQ(light(f, Point3F(0.3f, 1, -1), negative)[300 + 512 * 211].red,
            light(f, Point3F(0.3f, 1, -1))[300 + 512 * 211].red);
}

TEST(TerrainVectorLight, MarkedSquaresTakeTheShadowVolumesLitFraction)
{
  Field f;
  std::vector<bool> squares(65536, false);
  squares[50 + 256 * 60] = true;
  VectorLightOptions options;
  options.shadowSquares = &squares;
  options.litFraction = [](U32, U32) { return 0.25f; };
  const std::vector<ColorF> lit = light(f, Point3F(0, 1, -1), options);
  const F32 c = 0.70710678f;
  EXPECT_NEAR(lit[100 + 512 * 120].red, kSun.red * c * 0.25f + kAmbient.red, 0.01f);
  EXPECT_NEAR(lit[101 + 512 * 121].red, kSun.red * c * 0.25f + kAmbient.red, 0.01f);
  EXPECT_NEAR(lit[102 + 512 * 120].red, kSun.red * c + kAmbient.red, 0.01f);
}

TEST(TerrainTexels, PackingClampsAndRounds)
{
  struct Case {
    ColorF vector, statics;
    U16 expected;
  } cases[] = {
      {{1.2f, 0, 0, 1}, {0, 0, 0, 0}, U16(31 * 2 + 1)},
      {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, U16(16 * 2048 + 16 * 64 + 16 * 2 + 1)},
      {{0.25f, 0, 1, 1}, {0.25f, 0, 0.5f, 0}, U16(31 * 2048 + 16 * 2 + 1)},
      {{-1, -1, -1, 1}, {0, 0, 0, 0}, U16(1)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packTexel(c.vector, c.statics), c.expected);
}

} // namespace
