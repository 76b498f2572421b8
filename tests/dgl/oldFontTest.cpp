// Legacy ".gft" fonts.
#include <gtest/gtest.h>

#include "core/memStream.h"
#include "dgl/gOldFont.h"
#include "dglTestUtil.h"

namespace {

// A ".gft" file with two glyphs and the given sheets; a sheet that is not
// PNG is written as four bytes of text.
std::vector<U8> buildGft(U32 version, const std::vector<bool> &sheetIsPng)
{
  // The stream cannot grow its buffer, so 256 KB are set aside and cut to the written length at
  // the end.
  std::vector<U8> buffer(1 << 18);
  MemStream s(U32(buffer.size()), buffer.data());
  // Version, the two metrics and the glyph count, four bytes each, which puts the count at offset
  // 12.
  for (U32 v : {version, 7u, 9u, 2u})
    s.write(v);
  // Nine bytes per glyph: a two-byte sheet number and seven values, the last repeating the sheet
  // number so that a test can tell the glyphs apart.
  for (U16 sheet : {U16(0), U16(1)}) {
    s.write(sheet);
    const U8 values[7] = {1, 2, 3, 4, 5, 6, U8(sheet)};
    s.write(7, values);
  }
  s.write(U32(sheetIsPng.size()));
  // The sheets follow each other with no length between them, so the reader must stop exactly at
  // the end of each PNG.
  for (bool png : sheetIsPng) {
    if (png) {
      GBitmap sheet(8, 8, false, GBitmap::FormatAlpha8);
      EXPECT_TRUE(sheet.writePNG(s));
    } else {
      s.write(4, "junk");
    }
  }
  // One signed 16-bit glyph index for each of the 256 characters, -1 where there is no glyph.
  for (S32 i = 0; i < 256; i++)
    s.write(S16(i == 'A' ? 0 : i == 'B' ? 1 : -1));
  buffer.resize(s.getPosition());
  return buffer;
}

GOldFont *load(std::vector<U8> bytes)
{
  ByteStream in(bytes);
  return GOldFont::loadFile(in);
}

TEST(OldFont, LoadsGlyphsSheetsAndCharacterMap)
{
  GOldFont *font = load(buildGft(1, {true, true}));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getMetricA(), 7u);
  EXPECT_EQ(font->getMetricB(), 9u);
  ASSERT_EQ(font->getGlyphCount(), 2u);
  EXPECT_EQ(font->getGlyph(1).sheet, 1);
  EXPECT_EQ(font->getGlyph(1).values[6], 1);
  ASSERT_EQ(font->getSheetCount(), 2u);
  EXPECT_EQ(font->getSheet(1)->getFormat(), GBitmap::FormatAlpha8);
  EXPECT_EQ(font->getCharMapEntry('B'), 1);
  EXPECT_EQ(font->getCharMapEntry('C'), -1);
  delete font;
}

TEST(OldFont, BadFilesAreRefused)
{
  struct Case {
    const char *what;
    std::vector<U8> bytes;
    const char *message;
  };
  std::vector<U8> hugeCount = buildGft(1, {true});
  const U32 huge = 0x30000000;
  // Overwrites the glyph count behind the version and the two metrics; about 805 million glyphs of
  // nine bytes cannot fit in the file.
  dMemcpy(&hugeCount[12], &huge, 4);
  // Sheets are numbered from 0 in the message, so the third is sheet 2.
  const Case cases[] = {
      {"version 3", buildGft(3, {true}), "version 3"},
      {"third sheet not PNG", buildGft(1, {true, true, false}), "sheet 2 is not a PNG image"},
      {"glyph count past the file", hugeCount, "glyphs declared"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleCapture console;
    EXPECT_EQ(load(c.bytes), nullptr);
    EXPECT_TRUE(console.contains(c.message));
  }
  const std::vector<U8> whole = buildGft(1, {true, true});
  // Each cut is shorter than the file, from no bytes at all up into the character map that ends
  // it, so no partial font may be returned.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    ConsoleCapture console;
    EXPECT_EQ(load(std::vector<U8>(whole.begin(), whole.begin() + cut)), nullptr) << cut;
  }
}

} // namespace
