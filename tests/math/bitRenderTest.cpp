#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "math/bitRender.h"

// The golden images in data/ come from makeBitRenderImages.py beside them,
// which holds the same scenes.

namespace {

// A primitive record as shapes hand them over: start and count first, then
// fields the renderer does not read.
struct Primitive {
  S16 start, count;
  U32 material;
};

struct Mask {
  explicit Mask(S32 inDim) : dim(inDim), words(inDim * inDim / 32, 0) {}
  bool at(S32 x, S32 y) const { return (words[y * (dim / 32) + x / 32] >> (x % 32)) & 1; }
  void set(S32 x, S32 y) { words[y * (dim / 32) + x / 32] |= 1u << (x % 32); }
  std::string rows() const
  {
    std::string s;
    for (S32 y = 0; y < dim; y++) {
      for (S32 x = 0; x < dim; x++)
        s += at(x, y) ? '1' : '0';
      s += '\n';
    }
    return s;
  }
  S32 dim;
  std::vector<U32> words;
};

// The pixel values of a plain PBM (P1) or PGM (P2) file, row after row.
std::vector<S32> readNetpbm(const std::string &name, S32 &width, S32 &height)
{
  std::ifstream file(std::string(KV_TEST_DATA_DIR) + "/" + name);
  EXPECT_TRUE(file.good()) << name;
  std::stringstream text;
  std::string line;
  while (std::getline(file, line))
    if (line.empty() || line[0] != '#')
      text << line << '\n';
  std::string magic;
  text >> magic >> width >> height;
  if (magic == "P2") {
    S32 maxValue;
    text >> maxValue;
  }
  std::vector<S32> values;
  char c;
  S32 v;
  while (magic == "P1" ? bool(text >> c) : bool(text >> v))
    values.push_back(magic == "P1" ? c - '0' : v);
  EXPECT_EQ(S32(values.size()), width * height) << name;
  return values;
}

std::string maskRows(const std::vector<S32> &values, S32 dim)
{
  std::string s;
  for (S32 i = 0; i < dim * dim; i++) {
    s += values[i] ? '1' : '0';
    if (i % dim == dim - 1)
      s += '\n';
  }
  return s;
}

const Point2I TrianglePoints[] = {
    {5, 2},   {2, 2},   {3, 9},   // faces away
    {2, 2},   {5, 2},   {3, 9},   // flat top
    {40, 3},  {60, 20}, {20, 20}, // flat bottom, spans across words
    {10, 12}, {28, 30}, {4, 40},  // middle vertex on the left
    {50, 25}, {62, 50}, {33, 61}, // middle vertex on the right
    {30, 45}, {33, 45}, {31, 45}, // a single row across a word edge
    {8, 50},  {9, 51},  {8, 63},  // a sliver
};

Mask renderTriangleScene()
{
  std::vector<U16> indices;
  for (U16 i = 0; i < 21; i++)
    indices.push_back(i);
  // Split into two records to exercise the stride: 3 triangles, then 4.
  const Primitive prims[] = {{0, 9, 7}, {9, 12, 7}};
  Mask m(64);
  BitRender::renderTriangles(prims, 2, sizeof(Primitive), indices.data(), TrianglePoints, 64, m.words.data());
  return m;
}

} // namespace

TEST(BitRender, TriangleListMatchesGoldenMask)
{
  S32 w, h;
  const std::vector<S32> golden = readNetpbm("bitRenderTriangles.pbm", w, h);
  ASSERT_EQ(w, 64);
  EXPECT_EQ(renderTriangleScene().rows(), maskRows(golden, 64));
}

TEST(BitRender, StripMatchesGoldenMask)
{
  const Point2I points[] = {{4, 4}, {20, 2}, {6, 28}, {30, 20}, {50, 40}, {10, 60}, {62, 58}, {30, 63}};
  // The repeated 3 gives two degenerate triangles, which are skipped.
  const U16 indices[] = {99, 0, 1, 2, 3, 3, 4, 5, 6, 7};
  const Primitive prim = {1, 9, 0};
  Mask m(64);
  BitRender::renderStrips(&prim, 1, sizeof(prim), indices, points, 64, m.words.data());
  S32 w, h;
  const std::vector<S32> golden = readNetpbm("bitRenderStrip.pbm", w, h);
  ASSERT_EQ(w, 64);
  EXPECT_EQ(m.rows(), maskRows(golden, 64));
}

TEST(BitRender, FacingAndSpans)
{
  const Point2I points[] = {{30, 1}, {33, 1}, {31, 1}, {0, 5}, {63, 5}, {10, 5}, {2, 20}, {20, 20}, {5, 30}};
  const U16 backwards[] = {7, 6, 8};
  const U16 forwards[] = {0, 1, 2, 3, 4, 5};
  const Primitive prim = {0, 3, 0};
  const Primitive both = {0, 6, 0};

  Mask back(64);
  BitRender::renderTriangles(&prim, 1, sizeof(prim), backwards, points, 64, back.words.data());
  EXPECT_EQ(back.rows(), Mask(64).rows()); // faces away: nothing

  Mask m(64);
  BitRender::renderTriangles(&both, 1, sizeof(both), forwards, points, 64, m.words.data());
  // x = 30 to 33: the top two bits of word 0 and the low two of word 1.
  EXPECT_EQ(m.words[2], 0xC0000000u);
  EXPECT_EQ(m.words[3], 0x00000003u);
  // A full row: every bit of both words.
  EXPECT_EQ(m.words[10], 0xFFFFFFFFu);
  EXPECT_EQ(m.words[11], 0xFFFFFFFFu);
  // Pixels ORed in: the earlier ones stay.
  BitRender::renderTriangles(&prim, 1, sizeof(prim), forwards + 3, points, 64, m.words.data());
  EXPECT_EQ(m.words[2], 0xC0000000u);
}

TEST(BitRender, EightBitExpansion)
{
  Mask m(32);
  m.set(0, 0);
  m.set(5, 0);
  m.set(31, 3);
  m.set(4, 17);
  std::vector<U8> out(32 * 32, 7);
  BitRender::bitTo8Bit(m.words.data(), out.data(), 32);
  for (S32 y = 0; y < 32; y++)
    for (S32 x = 0; x < 32; x++)
      ASSERT_EQ(out[y * 32 + x], m.at(x, y) ? 255 : 0) << x << ", " << y;
}

TEST(BitRender, BlurredExpansionOfFullAndSinglePixelMasks)
{
  Mask full(32);
  for (U32 &w : full.words)
    w = 0xFFFFFFFFu;
  std::vector<U8> out(32 * 32, 7);
  BitRender::bitTo8BitBlurred(reinterpret_cast<const U8 *>(full.words.data()), out.data(), 32);
  for (S32 y = 0; y < 32; y++) {
    for (S32 x = 0; x < 32; x++) {
      S32 expected = 255;
      if (y == 0 || y == 31 || (y == 30 && x >= 16))
        expected = 0;
      else if (y == 1 && x == 0)
        expected = 255 - 17 - 34 - 17; // no left neighbours before the first pixel
      ASSERT_EQ(out[y * 32 + x], expected) << x << ", " << y;
    }
  }

  Mask one(32);
  one.set(13, 9);
  BitRender::bitTo8BitBlurred(reinterpret_cast<const U8 *>(one.words.data()), out.data(), 32);
  for (S32 y = 0; y < 32; y++) {
    for (S32 x = 0; x < 32; x++) {
      const S32 dx = std::abs(x - 13), dy = std::abs(y - 9);
      S32 expected = 0;
      if (dx <= 1 && dy <= 1)
        expected = dx + dy == 0 ? 51 : (dx + dy == 1 ? 34 : 17);
      ASSERT_EQ(out[y * 32 + x], expected) << x << ", " << y;
    }
  }

  // Rows run on: a pixel at the end of a row weighs on the start of the next.
  Mask edge(32);
  edge.set(31, 5);
  BitRender::bitTo8BitBlurred(reinterpret_cast<const U8 *>(edge.words.data()), out.data(), 32);
  EXPECT_EQ(out[6 * 32 + 0], 34);
  EXPECT_EQ(out[7 * 32 + 0], 17);
  EXPECT_EQ(out[5 * 32 + 0], 17);
}

TEST(BitRender, BlurredExpansionMatchesGoldenImage)
{
  const Mask scene = renderTriangleScene();
  Mask small(32);
  for (S32 y = 0; y < 32; y++)
    for (S32 x = 0; x < 32; x++)
      if (scene.at(x, y))
        small.set(x, y);
  std::vector<U8> out(32 * 32);
  BitRender::bitTo8BitBlurred(reinterpret_cast<const U8 *>(small.words.data()), out.data(), 32);
  S32 w, h;
  const std::vector<S32> golden = readNetpbm("bitRenderBlurred.pgm", w, h);
  ASSERT_EQ(S32(golden.size()), 32 * 32);
  for (S32 i = 0; i < 32 * 32; i++)
    ASSERT_EQ(out[i], golden[i]) << "pixel " << i % 32 << ", " << i / 32;
}
