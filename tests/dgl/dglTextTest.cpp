// Text of the drawing layer: the quads, runs, colours and advances it gives
// the recording OpenGL table, in a GFont over the scripted platform font
// (glyphs 16 x 10 with origin (1, 8), advance 16, baseline 11; the space has
// no image).
#include <gtest/gtest.h>

#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "dglTestUtil.h"
#include "drawRecorder.h"
#include "fakeFont.h"
#include "fakeGL.h"

namespace {

struct DglText : ::testing::Test {
  FakeGL textures;
  DrawRecorder gl;
  FakeFont *platform = nullptr;
  GFont *font = nullptr;

  void SetUp() override
  {
    TextureManager::create();
    platform = new FakeFont;
    platform->missing.insert('x');
    font = GFont::createWithPlatformFont(platform, "Fake", 14, 0);
    dglClearBitmapModulation();
    dglSetTextColor(ColorF(1, 1, 1, 1));
    gl.clear();
  }
  void TearDown() override
  {
    delete font;
    TextureManager::destroy();
    dglClearBitmapModulation();
  }

  // Every quad drawn, in order: its upper-left vertex.
  std::vector<RecordedVertex> quadCorners() const
  {
    std::vector<RecordedVertex> corners;
    for (const std::vector<RecordedVertex> &draw : gl.draws) {
      for (size_t i = 0; i + 3 < draw.size(); i += 4)
        corners.push_back(draw[i + 3]);
    }
    return corners;
  }
  static ColorI colorOf(const RecordedVertex &v) { return ColorI(v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]); }
};

TEST_F(DglText, GlyphsOnOneSheetAreOneDraw)
{
  EXPECT_EQ(dglDrawText(font, Point2I(10, 20), "ab"), 32u);
  ASSERT_EQ(gl.draws.size(), 1u);
  EXPECT_TRUE(gl.has(glLine("glDrawArrays", {GL_QUADS, 0, 8})));
  EXPECT_TRUE(gl.has(glLine("glBindTexture", {GL_TEXTURE_2D, double(font->getSheetTexture(0).getGLTexture())})));
  EXPECT_TRUE(gl.has(glLine("glVertexPointer", {2, GL_FLOAT, 20})));
  EXPECT_TRUE(gl.has(glLine("glColorPointer", {4, GL_UNSIGNED_BYTE, 20})));

  // 'a': left 10 + 1, top 20 + 11 - 8, 16 x 10, in the sheet at (0, 0).
  const std::vector<RecordedVertex> &quad = gl.draws[0];
  const F32 expected[4][4] = {{11, 33, 0, 10 / 256.0f}, {27, 33, 16 / 256.0f, 10 / 256.0f}, {27, 23, 16 / 256.0f, 0},
                              {11, 23, 0, 0}};
  for (U32 k = 0; k < 4; k++) {
    EXPECT_FLOAT_EQ(quad[k].x, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(quad[k].y, expected[k][1]) << k;
    EXPECT_FLOAT_EQ(quad[k].u, expected[k][2]) << k;
    EXPECT_FLOAT_EQ(quad[k].v, expected[k][3]) << k;
    EXPECT_EQ(colorOf(quad[k]), ColorI(255, 255, 255, 255));
  }
  // 'b' one advance on, and next to 'a' in the sheet.
  EXPECT_FLOAT_EQ(quad[7].x, 27);
  EXPECT_FLOAT_EQ(quad[7].u, 16 / 256.0f);
  // The arrays, blending and texturing are switched off again.
  const std::vector<std::string> tail(gl.calls.end() - 5, gl.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{glLine("glDisableClientState", {GL_VERTEX_ARRAY}),
                                            glLine("glDisableClientState", {GL_COLOR_ARRAY}),
                                            glLine("glDisableClientState", {GL_TEXTURE_COORD_ARRAY}),
                                            glLine("glDisable", {GL_BLEND}), glLine("glDisable", {GL_TEXTURE_2D})}));
}

TEST_F(DglText, AdvancesOfTabsBlanksAndMissingCharacters)
{
  struct Case {
    const char *text;
    U32 n;
    U32 advance;
    U32 quads;
  };
  const Case cases[] = {
      {"a\tb", 3, 16 + 3 * 16 + 16, 2},     // a tab is three space advances
      {"a b", 3, 16 + (16 + 1) + 16, 2},    // a glyph without image: advance + origin
      {"axb", 3, 32, 2},                    // characters the font lacks are skipped
      {"abcdef", 3, 48, 3},                 // at most n characters
      {"\xC3\xA9z", 2, 32, 2},              // two characters in three bytes
      {"abc", 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    gl.clear();
    EXPECT_EQ(dglDrawTextN(font, Point2I(0, 0), c.text, c.n), c.advance);
    EXPECT_EQ(quadCorners().size(), size_t(c.quads));
  }
  gl.clear();
  EXPECT_EQ(dglDrawTextN(font, Point2I(0, 0), "abc", 0), 0u);
  EXPECT_TRUE(gl.calls.empty());
}

TEST_F(DglText, TheAdvanceIsTruncatedTowardZero)
{
  // One advance of 16 x 0.23125 = 3.7: from 10 the pen ends at 13.7.
  const F32 scale = 3.7f / 16.0f;
  EXPECT_EQ(dglDrawText(font, Point2I(10, 0), "a", nullptr, 9, 0.0f, scale), 3u);
  // From -10 it ends at -6.3, which truncates to -6.
  EXPECT_EQ(dglDrawText(font, Point2I(-10, 0), "a", nullptr, 9, 0.0f, scale), 4u);
}

TEST_F(DglText, ColourCodesPickTableEntriesAndPushAndPop)
{
  ColorI table[10];
  for (U32 i = 0; i < 10; i++)
    table[i] = ColorI(U8(10 * i), 0, 0, 255);

  // Code 3 is entry 2, for the characters after it and the modulation colour.
  dglDrawText(font, Point2I(0, 0), "a\x03" "b", table);
  std::vector<RecordedVertex> corners = quadCorners();
  ASSERT_EQ(corners.size(), 2u);
  EXPECT_EQ(colorOf(corners[0]), ColorI(255, 255, 255, 255));
  EXPECT_EQ(colorOf(corners[1]), ColorI(20, 0, 0, 255));
  ColorI modulation;
  dglGetBitmapModulationI(&modulation);
  EXPECT_EQ(modulation, ColorI(20, 0, 0, 255));

  // Without a table, or past the highest index allowed, a code does nothing
  // and draws nothing.
  struct Case {
    const char *text;
    const ColorI *table;
    U32 maxIndex;
  };
  const Case unchanged[] = {{"a\x03" "b", nullptr, 9}, {"a\x0e" "b", table, 8}};
  for (const Case &c : unchanged) {
    dglClearBitmapModulation();
    gl.clear();
    EXPECT_EQ(dglDrawText(font, Point2I(0, 0), c.text, c.table, c.maxIndex), 32u);
    corners = quadCorners();
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(colorOf(corners[1]), ColorI(255, 255, 255, 255));
  }

  // Each code and the table entry it picks.
  const struct {
    char code;
    U32 entry;
  } codes[] = {{1, 0}, {2, 1}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {11, 7}, {12, 8}, {14, 9}};
  for (const auto &c : codes) {
    gl.clear();
    const char text[] = {'a', c.code, 'b', 0};
    dglDrawText(font, Point2I(0, 0), text, table);
    EXPECT_EQ(colorOf(quadCorners()[1]), table[c.entry]) << int(c.code);
  }

  // 16 pushes the modulation colour, 15 returns to the text colour, 17 pops.
  dglSetBitmapModulation(ColorF(0, 0, 1, 1)); // also the text colour
  dglSetTextColor(ColorF(0, 1, 0, 1));
  gl.clear();
  dglDrawText(font, Point2I(0, 0), "a\x10\x02" "b\x0f" "c\x11" "d", table);
  corners = quadCorners();
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(colorOf(corners[0]), ColorI(0, 0, 255, 255));
  EXPECT_EQ(colorOf(corners[1]), table[1]);
  EXPECT_EQ(colorOf(corners[2]), ColorI(0, 255, 0, 255));
  EXPECT_EQ(colorOf(corners[3]), ColorI(0, 0, 255, 255));
}

TEST_F(DglText, ARunEndsWhereTheSheetChanges)
{
  // The 271st glyph opens the second sheet.
  for (U32 i = 0; i <= 15 * 18; i++)
    font->cacheGlyph(UTF16(0x100 + i));
  ASSERT_EQ(font->getCharInfo(UTF16(0x100 + 15 * 18)).sheet, 1);
  gl.clear();
  const UTF16 text[] = {0x100, 0x101, UTF16(0x100 + 15 * 18), 0x102, 0};
  EXPECT_EQ(dglDrawText16(font, Point2I(0, 0), text, 4), 64u);
  EXPECT_EQ(gl.starting("glDrawArrays"), (std::vector<std::string>{glLine("glDrawArrays", {GL_QUADS, 0, 8}),
                                                                   glLine("glDrawArrays", {GL_QUADS, 8, 4}),
                                                                   glLine("glDrawArrays", {GL_QUADS, 12, 4})}));
  const double sheet0 = font->getSheetTexture(0).getGLTexture(), sheet1 = font->getSheetTexture(1).getGLTexture();
  EXPECT_EQ(gl.starting("glBindTexture"), (std::vector<std::string>{glLine("glBindTexture", {GL_TEXTURE_2D, sheet0}),
                                                                    glLine("glBindTexture", {GL_TEXTURE_2D, sheet1}),
                                                                    glLine("glBindTexture", {GL_TEXTURE_2D, sheet0})}));
}

TEST_F(DglText, ScaledAndTurnedText)
{
  // Scale 2: the image and advance double; the top is the baseline less
  // twice the origin.
  EXPECT_EQ(dglDrawText(font, Point2I(0, 0), "a", nullptr, 9, 0.0f, 2.0f), 32u);
  RecordedVertex upperLeft = quadCorners()[0];
  EXPECT_FLOAT_EQ(upperLeft.x, 2);
  EXPECT_FLOAT_EQ(upperLeft.y, 11 - 16);
  EXPECT_FLOAT_EQ(gl.draws[0][1].x, 2 + 32);

  // Turned a half about the start, the quad lands on the other side.
  gl.clear();
  EXPECT_EQ(dglDrawText(font, Point2I(100, 100), "a", nullptr, 9, 180.0f), 16u);
  upperLeft = quadCorners()[0];
  EXPECT_NEAR(upperLeft.x, 100 - 1, 1e-3);
  EXPECT_NEAR(upperLeft.y, 100 - 3, 1e-3);
}

} // namespace
