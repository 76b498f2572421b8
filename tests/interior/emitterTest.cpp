// The vertex emitters' byte layouts, read back byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "interior/interiorEmitters.h"

namespace {

using namespace InteriorEmitters;

// Fills a buffer with 0xEE, lets one emitter write two vertices into it and reads fields back at
// fixed offsets, so a wrong stride, order or index lookup gives a wrong value and a skipped field
// still shows the filler. The fixture supplies the points, reversed indices and colours, and sets
// the texture planes in texGenScratch, which the emitters read as shared state and which must be
// filled before they run.
F32 floatAt(const std::vector<U8> &v, U32 offset)
{
  F32 f;
  std::memcpy(&f, &v[offset], 4);
  return f;
}

// Builds the word low byte first whatever the host's byte order, so bytes 00 00 00 FF read as
// 0xFF000000.
U32 wordAt(const std::vector<U8> &v, U32 offset)
{
  return U32(v[offset]) | (U32(v[offset + 1]) << 8) | (U32(v[offset + 2]) << 16) | (U32(v[offset + 3]) << 24);
}

class Emitters : public ::testing::Test {
protected:
  void SetUp() override
  {
    points[0].point = Point3F(1, 2, 3);
    points[0].fogCoord = 0.0f;
    points[1].point = Point3F(4, 5, 6);
    points[1].fogCoord = 0.5f;
    // Each plane picks one axis and adds its number.
    texGenScratch[0] = PlaneF(1, 0, 0, 0);
    texGenScratch[1] = PlaneF(0, 1, 0, 10);
    texGenScratch[2] = PlaneF(0, 0, 1, 20);
    texGenScratch[3] = PlaneF(1, 1, 0, 30);
    std::memcpy(&colors[0], "\x11\x22\x33\x44", 4);
    std::memcpy(&colors[1], "\x55\x66\x77\x88", 4);
  }
  Interior::InteriorPoint points[2];
  const U32 indices[2] = {1, 0}; // the second point first
  // Taken in output order, not through the indices: vertex 0 is the second point but gets
  // colors[0].
  U32 colors[2];
};

TEST_F(Emitters, LayoutsOfTheFiveEmitters)
{
  struct Field {
    U32 offset;
    F32 value;
  };
  const Point3F &p = points[1].point; // vertex 0
  // For the point (4, 5, 6) these are 4, 15, 26 and 39, all different, so exchanged coordinates
  // can't pass.
  const F32 s0 = p.x, t0 = p.y + 10, s2 = p.z + 20, t3 = p.x + p.y + 30;
  {
    // Two vertices of 32 bytes. The fogged layouts below take 36 and 28 bytes a vertex, hence
    // their buffers of 72 and 56.
    std::vector<U8> v(64, 0xEE);
    emitVerticesTexLight(v.data(), points, indices, 2);
    for (Field f : {Field{0, 4}, Field{4, 5}, Field{8, 6}, Field{12, 0.5f}, Field{16, s0}, Field{20, t0},
                    Field{24, s2}, Field{28, t3}, Field{32, 1}, Field{44, 0}})
      EXPECT_EQ(floatAt(v, f.offset), f.value) << "TexLight at " << f.offset;
  }
  {
    std::vector<U8> v(64, 0xEE);
    emitVerticesColorTex(v.data(), points, indices, 2, colors);
    EXPECT_EQ(floatAt(v, 8), 6.0f);
    EXPECT_EQ(std::memcmp(&v[12], "\x11\x22\x33\x44", 4), 0);
    EXPECT_EQ(floatAt(v, 16), s0);
    EXPECT_EQ(floatAt(v, 20), t0);
    EXPECT_EQ(wordAt(v, 24), 0xEEEEEEEEu) << "left alone";
    EXPECT_EQ(std::memcmp(&v[44], "\x55\x66\x77\x88", 4), 0);
  }
  {
    std::vector<U8> v(64, 0xEE);
    emitVerticesColorTexFog(v.data(), points, indices, 2, colors);
    EXPECT_EQ(floatAt(v, 24), 0.5f);
    EXPECT_EQ(wordAt(v, 28), 0xEEEEEEEEu);
    EXPECT_EQ(floatAt(v, 32 + 24), 0.0f);
  }
  {
    std::vector<U8> v(72, 0xEE);
    emitVerticesFogTexLight(v.data(), points, indices, 2);
    EXPECT_EQ(wordAt(v, 12), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(v, 16), fogAlpha(0.5f));
    for (Field f : {Field{20, s2}, Field{24, t3}, Field{28, s0}, Field{32, t0}, Field{36, 1}})
      EXPECT_EQ(floatAt(v, f.offset), f.value) << "FogTexLight at " << f.offset;
    // The second vertex has fog coordinate 0, which is full alpha over black.
    EXPECT_EQ(wordAt(v, 36 + 16), 0xFF000000u);
  }
  {
    std::vector<U8> v(56, 0xEE);
    emitVerticesFogColorTex(v.data(), points, indices, 2, colors);
    EXPECT_EQ(std::memcmp(&v[12], "\x33\x22\x11\x44", 4), 0) << "red and blue exchanged";
    EXPECT_EQ(wordAt(v, 16), fogAlpha(0.5f));
    EXPECT_EQ(floatAt(v, 20), s0);
    EXPECT_EQ(floatAt(v, 24), t0);
    EXPECT_EQ(floatAt(v, 28), 1.0f) << "the next vertex";
  }
}

TEST(EmitterFog, AlphaFromTheFogCoordinate)
{
  EXPECT_EQ(fogAlpha(0.0f), 0xFF000000u);
  EXPECT_EQ(fogAlpha(1.0f), 0u);
  EXPECT_EQ(fogAlpha(1.5f), 0u);
  // Half fog gives 255 - 128 = 127 in the top byte, 0x7F000000. Coordinates outside 0 to 1 clamp
  // to the ends.
  EXPECT_EQ(fogAlpha(0.5f), U32(255 - 128) << 24);
  EXPECT_EQ(fogAlpha(-0.2f), 0xFF000000u);
}

} // namespace
