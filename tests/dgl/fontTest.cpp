// GFont over a scripted platform font: glyph placement in the sheets, text
// widths and break positions, the ".uft" cache file and glyph strips.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <set>

#include "core/memStream.h"
#include "core/stringTable.h"
#include "dgl/gFont.h"
#include "dglTestUtil.h"
#include "fakeFont.h"
#include "fakeGL.h"

namespace {

using FontGlyphs = FontTest;
using FontWidths = FontTest;
using FontCache = FontTest;
using FontReport = FontTest;

// Size 14 and charset 0 are the values that the read-back tests compare. The caller deletes the
// font; no test deletes the FakeFont after handing it over.
GFont *makeFont(FakeFont *platform = new FakeFont) { return GFont::createWithPlatformFont(platform, "Fake", 14, 0); }

// The pixel of a glyph's image in its sheet.
U8 sheetPixel(const GFont &font, const GlyphInfo &g, U32 x, U32 y)
{
  return *font.getSheet(U32(g.sheet))->getAddress(g.sheetX + x, g.sheetY + y);
}

// Checks where the packing wraps. A row holds 15 glyphs, as 15 x 16 = 240, and a sheet 18 rows, as
// 18 x 14 = 252, which makes 270 glyphs a sheet.
TEST_F(FontGlyphs, RowsAndSheetsFillAt255Pixels)
{
  GFont *font = makeFont();
  EXPECT_EQ(font->getHeight(), 14u);
  EXPECT_EQ(font->getBaseline(), 11u);
  EXPECT_EQ(font->getDescent(), 3u);
  // 15 glyphs of 16 pixels a row (a 16th would end at 256); 18 rows of 14.
  const U32 perSheet = 15 * 18;
  // Runs to perSheet inclusive, so glyph 271 has to open the second sheet.
  for (U32 i = 0; i <= perSheet; i++)
    ASSERT_TRUE(font->cacheGlyph(UTF16(0x100 + i)));
  const GlyphInfo &first = font->getCharInfo(0x100);
  EXPECT_EQ(first.sheet, 0);
  EXPECT_EQ(first.sheetX, 0u);
  const GlyphInfo &fifteenth = font->getCharInfo(0x100 + 14);
  // The fifteenth glyph starts after 14 others: 14 x 16 = 224.
  EXPECT_EQ(fifteenth.sheetX, 224u);
  EXPECT_EQ(fifteenth.sheetY, 0u);
  const GlyphInfo &sixteenth = font->getCharInfo(0x100 + 15);
  EXPECT_EQ(sixteenth.sheetX, 0u);
  EXPECT_EQ(sixteenth.sheetY, 14u);
  const GlyphInfo &lastOnSheet = font->getCharInfo(UTF16(0x100 + perSheet - 1));
  EXPECT_EQ(lastOnSheet.sheet, 0);
  // The eighteenth row starts below 17 others: 17 x 14 = 238.
  EXPECT_EQ(lastOnSheet.sheetY, 238u);
  const GlyphInfo &next = font->getCharInfo(UTF16(0x100 + perSheet));
  EXPECT_EQ(next.sheet, 1);
  EXPECT_EQ(next.sheetX, 0u);
  EXPECT_EQ(next.sheetY, 0u);
  EXPECT_EQ(font->getNumSheets(), 2u);
  // The images are in the sheets.
  EXPECT_EQ(sheetPixel(*font, sixteenth, 15, 9), U8(0x100 + 15));
  EXPECT_EQ(sheetPixel(*font, next, 0, 0), U8(0x100 + perSheet));
  // The image is 10 pixels high in a row of 14, so pixel row 10 is the first one left blank.
  EXPECT_EQ(*font->getSheet(0)->getAddress(0, 10), 0); // below the image
  delete font;
}

// A character is looked up in the code map before it is drawn, so asking again succeeds without
// adding a glyph. An entry in the map is the glyph's index, 0 for the first.
TEST_F(FontGlyphs, EachCharacterIsRasterisedOnce)
{
  GFont *font = makeFont();
  EXPECT_TRUE(font->cacheGlyph('a'));
  EXPECT_TRUE(font->cacheGlyph('a'));
  font->getCharInfo('a');
  EXPECT_EQ(font->getNumGlyphs(), 1u);
  EXPECT_EQ(font->getCodeMapEntry('a'), 0);
  // A glyph without an image takes no sheet room.
  EXPECT_TRUE(font->cacheGlyph(' '));
  EXPECT_EQ(font->getCharInfo(' ').sheet, -1);
  // Still the 16 pixels of the 'a'; the space did not move the cursor.
  EXPECT_EQ(font->getPackX(), 16);
  // Characters the platform font lacks get nothing.
  EXPECT_FALSE(font->isValidChar('\t'));
  EXPECT_FALSE(font->cacheGlyph('\t'));
  // A missing character gets an empty record rather than an error. The fake font would have said
  // 16, so the 0 does not come from it.
  EXPECT_EQ(font->getCharInfo('\t').advance, 0);
  EXPECT_FALSE(font->isValidChar(0));
  delete font;
}

TEST_F(FontWidths, AdvancesTabsAndCounts)
{
  GFont *font = makeFont();
  const UTF16 tabbed[] = {'a', '\t', 'b', 0};
  // The tab is as wide as three 16-pixel advances, although the platform font has no such glyph:
  // 16 + 48 + 16 = 80.
  EXPECT_EQ(font->getStrNWidthUTF16(tabbed, 3), 16u + 3 * 16u + 16u);
  EXPECT_EQ(font->getStrNWidth("abcdef", 3), 48u);
  EXPECT_EQ(font->getStrWidth("abcdef"), 96u);
  // 16 for the 'a' and 20 for the 'W'.
  EXPECT_EQ(font->getStrWidth("aW"), 36u);
  EXPECT_EQ(font->getStrWidth(nullptr), 0u);
  EXPECT_EQ(font->getStrNWidth("abc", 0), 0u);
  // "é" is two UTF-8 bytes and one character.
  EXPECT_EQ(font->getStrNWidth("\xC3\xA9z", 2), 32u);
  // The last glyph's overhang: 'j' is 16 wide with an advance of 12.
  EXPECT_EQ(font->getStrNWidth("aj", 2), 28u);
  // The 'j' reaches 16 - 12 = 4 pixels past its advance, so 16 + 12 becomes 32. In "ja" the last
  // glyph has no overhang and the width stays 12 + 16 = 28.
  EXPECT_EQ(font->getStrNWidthPrecise("aj", 2), 32u);
  EXPECT_EQ(font->getStrNWidthPrecise("ja", 2), 28u);
  // Measuring stops at the terminator; the overhang is looked for there.
  const UTF16 shortText[] = {'j', 0};
  EXPECT_EQ(font->getStrNWidthPreciseUTF16(shortText, 5), 12u);
  EXPECT_EQ(font->getStrNWidthPreciseUTF16(shortText, 1), 16u);
  delete font;
}

TEST_F(FontWidths, BreakPositions)
{
  GFont *font = makeFont();
  const U32 eightChars = 8 * 16;
  // 128 pixels hold "hello wo". Breaking at a blank goes back to just after the one at index 5,
  // which gives 6; without that the answer is the 8 characters that fit.
  EXPECT_EQ(font->getBreakPos("hello world", 11, eightChars, true), 6u);
  EXPECT_EQ(font->getBreakPos("hello world", 11, eightChars, false), 8u);
  // The whole text fits exactly, so no break at the blank is made and the full length comes back.
  EXPECT_EQ(font->getBreakPos("hello world", 11, 11 * 16, true), 11u);
  EXPECT_EQ(font->getBreakPos("hello", 0, 1000, true), 0u);
  EXPECT_EQ(font->getBreakPos("helloworld", 10, eightChars, true), 8u); // no blank to break at
  // A tab counts as a blank; a character that does not exist takes no room.
  FakeFont *platform = new FakeFont;
  platform->missing.insert('x');
  GFont *sparse = makeFont(platform);
  // The tab takes 48 pixels, so "ab", the tab and "cde" fill the 128. The 'f' does not fit, and
  // the break falls just after the tab.
  EXPECT_EQ(sparse->getBreakPos("ab\tcdefgh", 9, eightChars, true), 3u);
  // The four x take no width, and "abcd" needs exactly the 64 pixels allowed; a width equal to the
  // limit still fits.
  EXPECT_EQ(sparse->getBreakPos("xxxxabcd", 8, 4 * 16, false), 8u);
  delete sparse;
  delete font;
}

// Rows advance by the font height of 14 even for an image of 30, so each row overlaps the one
// before. Only the last glyph placed is checked, since nothing is drawn over it.
TEST_F(FontGlyphs, GlyphsTallerThanTheRowAreClippedToTheSheet)
{
  FakeFont *platform = new FakeFont;
  platform->glyphHeight = 30; // taller than the 14-pixel rows
  GFont *font = makeFont(platform);
  for (U32 i = 0; i < 15 * 18; i++)
    font->cacheGlyph(UTF16(0x100 + i));
  const GlyphInfo &bottom = font->getCharInfo(UTF16(0x100 + 15 * 18 - 1));
  EXPECT_EQ(bottom.sheetY, 238u);
  // From row 238 there are 18 rows left in the sheet, so 12 of the 30 are cut off.
  EXPECT_EQ(bottom.height, 256u - 238u);
  // The last column and the last row that survive the clipping.
  EXPECT_EQ(sheetPixel(*font, bottom, 15, 17), U8(0x100 + 15 * 18 - 1));
  delete font;
}

// Each sheet is a texture keeping its bitmap, filtered nearest; a glyph placed
// refreshes it, and the font's end frees it.
struct FontSheets : FontTest {
  // A member is built before the test body runs, so the recorders are in place when the first
  // sheet texture is made.
  FakeGL gl;
};

TEST_F(FontSheets, AreNearestTexturesRefreshedAsGlyphsArrive)
{
  GFont *font = makeFont();
  const TextureHandle &sheet = font->getSheetTexture(0);
  // Kept as a number, because the handle belongs to the font and is gone when the test asks at the
  // end whether the texture is live.
  const U32 name = sheet.getGLTexture();
  ASSERT_NE(name, 0u);
  EXPECT_EQ(sheet.getRecord()->kind, U32(TexFromBitmap));
  EXPECT_EQ(sheet.getBitmap(), font->getSheet(0));
  // rfind from position 0 matches only at the start, so this is a test of the prefix.
  EXPECT_EQ(std::string(sheet.getName()).rfind("newfont_", 0), 0u) << sheet.getName();
  EXPECT_EQ(gl.param(name, GL_TEXTURE_MAG_FILTER), F32(GL_NEAREST));
  EXPECT_EQ(gl.param(name, GL_TEXTURE_MIN_FILTER), F32(GL_NEAREST));

  // Making the sheet may have uploaded it already, so only the increase is checked: one more
  // upload for one more glyph.
  const size_t uploads = gl.imagesOf(name).size();
  font->cacheGlyph('a');
  const std::vector<FakeGL::Image> images = gl.imagesOf(name);
  ASSERT_EQ(images.size(), uploads + 1);
  EXPECT_EQ(images.back().format, GLenum(GL_ALPHA));
  EXPECT_EQ(images.back().pixels[0], 'a'); // the glyph's top-left at (0, 0)

  // Sheets read from a cache file are "font_<n>", numbered on from the same count.
  std::vector<U8> bytes(1 << 20);
  MemStream out(U32(bytes.size()), bytes.data());
  ASSERT_TRUE(font->writeCache(out));
  ByteStream in(bytes);
  GFont *back = GFont::loadCacheFile(in);
  ASSERT_NE(back, nullptr);
  const char *backName = back->getSheetTexture(0).getName();
  EXPECT_EQ(std::string(backName).rfind("font_", 0), 0u) << backName;
  // Skips the five characters of "font_" and the eight of "newfont_" to compare the numbers behind
  // them.
  EXPECT_GT(dAtoi(backName + 5), dAtoi(sheet.getName() + 8));
  EXPECT_EQ(gl.param(back->getSheetTexture(0).getGLTexture(), GL_TEXTURE_MAG_FILTER), F32(GL_NEAREST));
  delete back;
  delete font;
  EXPECT_FALSE(gl.isLive(name));
}

// The cache file ---------------------------------------------------------------

std::vector<U8> writeCache(GFont &font)
{
  // The stream cannot grow, so the buffer is generous and is then cut to the bytes written. Tests
  // that count from the end of the file rely on that cut.
  std::vector<U8> buffer(1 << 20);
  MemStream out(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(font.writeCache(out));
  buffer.resize(out.getPosition());
  return buffer;
}

// Returns null when the data is refused. The bytes are taken by value, so a caller can pass a cut
// or spoiled temporary.
GFont *readCache(std::vector<U8> bytes)
{
  ByteStream in(bytes);
  return GFont::loadCacheFile(in);
}

// Compares all that a cache file carries, pixels included. The platform font is left out, since a
// font read from a file may have none.
void expectSameFont(const GFont &a, const GFont &b)
{
  EXPECT_STREQ(a.getFaceName(), b.getFaceName());
  EXPECT_EQ(a.getPointSize(), b.getPointSize());
  EXPECT_EQ(a.getCharset(), b.getCharset());
  EXPECT_EQ(a.getHeight(), b.getHeight());
  EXPECT_EQ(a.getBaseline(), b.getBaseline());
  EXPECT_EQ(a.getDescent(), b.getDescent());
  EXPECT_EQ(a.getPackX(), b.getPackX());
  EXPECT_EQ(a.getPackY(), b.getPackY());
  EXPECT_EQ(a.getPackSheet(), b.getPackSheet());
  // The counts are asserted because the loops below index both fonts by the count of the first.
  ASSERT_EQ(a.getNumGlyphs(), b.getNumGlyphs());
  for (U32 i = 0; i < a.getNumGlyphs(); i++) {
    const GlyphInfo &g = a.getGlyph(i), &h = b.getGlyph(i);
    EXPECT_EQ(g.sheet, h.sheet);
    EXPECT_EQ(g.sheetX, h.sheetX);
    EXPECT_EQ(g.sheetY, h.sheetY);
    EXPECT_EQ(g.width, h.width);
    EXPECT_EQ(g.height, h.height);
    EXPECT_EQ(g.originX, h.originX);
    EXPECT_EQ(g.originY, h.originY);
    EXPECT_EQ(g.advance, h.advance);
  }
  // Goes through the whole map, so a code mapped in only one of the fonts is found as well.
  for (U32 code = 0; code < GFont::c_codeMapSize; code++)
    ASSERT_EQ(a.getCodeMapEntry(UTF16(code)), b.getCodeMapEntry(UTF16(code))) << code;
  ASSERT_EQ(a.getNumSheets(), b.getNumSheets());
  for (U32 i = 0; i < a.getNumSheets(); i++)
    EXPECT_EQ(dMemcmp(a.getSheet(i)->bits, b.getSheet(i)->bits, a.getSheet(i)->byteSize), 0);
}

// The codes include one without an image, one far up and the very last, 0xFFFF, to cover both ends
// of the stored map. With 300 more there are 304 images, 34 beyond the 270 a sheet holds.
TEST_F(FontCache, WriteThenReadGivesTheSameFont)
{
  GFont *font = makeFont();
  for (UTF16 ch : {UTF16('A'), UTF16(' '), UTF16('z'), UTF16(0x4E2D), UTF16(0xFFFF)})
    font->cacheGlyph(ch);
  for (U32 i = 0; i < 300; i++)
    font->cacheGlyph(UTF16(0x400 + i)); // into a second sheet
  const std::vector<U8> bytes = writeCache(*font);
  GFont *back = readCache(bytes);
  ASSERT_NE(back, nullptr);
  expectSameFont(*font, *back);
  // No platform font of face "Fake": cached glyphs are valid, others not.
  EXPECT_EQ(back->getPlatformFont(), nullptr);
  EXPECT_TRUE(back->isValidChar(0x4E2D));
  EXPECT_FALSE(back->isValidChar('B'));
  // The widths come from the stored advances, with no platform font to ask.
  EXPECT_EQ(back->getStrWidth("Az"), 32u);
  delete back;
  delete font;
}

// The file ends with the first and last mapped code. With none mapped these are 0x7FFFFFFF and 0;
// last lies below first, which tells the reader that no map follows.
TEST_F(FontCache, AFontWithoutCodesWritesNoMap)
{
  GFont *font = makeFont();
  const std::vector<U8> bytes = writeCache(*font);
  U32 first, last;
  dMemcpy(&first, &bytes[bytes.size() - 8], 4);
  dMemcpy(&last, &bytes[bytes.size() - 4], 4);
  EXPECT_EQ(first, 0x7FFFFFFFu);
  EXPECT_EQ(last, 0u);
  GFont *back = readCache(bytes);
  ASSERT_NE(back, nullptr);
  for (U32 code = 0; code < GFont::c_codeMapSize; code++)
    ASSERT_EQ(back->getCodeMapEntry(UTF16(code)), -1);
  delete back;
  delete font;
}

// The packing cursor is part of the file. Two glyphs of 16 pixels were stored, so the next one has
// to go to x = 32 and leave the first two alone.
TEST_F(FontCache, ALoadedFontGoesOnPackingWhereItStopped)
{
  FakeFont *platform = new FakeFont;
  GFont *font = makeFont(platform);
  font->cacheGlyph('a');
  font->cacheGlyph('b');
  std::vector<U8> bytes = writeCache(*font);
  ByteStream in(bytes);
  // Reading also has to work on a font that was only just constructed.
  GFont *back = new GFont;
  ASSERT_TRUE(back->read(in));
  delete back;
  // Made with a platform font because 'c' must be drawn after the read; the read replaces the
  // glyphs but leaves that font in place.
  back = GFont::createWithPlatformFont(new FakeFont, "Fake", 14, 0);
  // A new stream, as the first one has been read to its end.
  ByteStream again(bytes);
  ASSERT_TRUE(back->read(again));
  EXPECT_TRUE(back->cacheGlyph('c'));
  EXPECT_EQ(back->getCharInfo('c').sheetX, 32u);
  EXPECT_EQ(sheetPixel(*back, back->getCharInfo('a'), 3, 3), 'a');
  delete back;
  delete font;
}

// A cache file written field by field, so that each field can be spoiled.
struct UftFields {
  U32 version = 3;
  U32 height = 14, baseline = 11, charset = 0;
  // Empty by default. A test has to add one glyph before the map entry 0 below is in range.
  std::vector<GlyphInfo> glyphs;
  U32 sheets = 1;
  bool sheetIsRgb = false;
  // The cursor stands just after one glyph of 16 pixels.
  U32 packX = 16, packY = 0, packSheet = 0;
  // Both ends are included, so the map needs last - first + 1 entries; with last below first no
  // map is written.
  U32 first = 'a', last = 'a';
  std::vector<S32> map = {0};
  S32 mapBytesDelta = 0; // inflated size off by this much
};

// Writes the layout by hand instead of through GFont, which would not produce the damaged values.
// The order of the fields has to follow what GFont reads, and the byte offsets used further down
// depend on it.
std::vector<U8> buildUft(const UftFields &f)
{
  std::vector<U8> buffer(1 << 20);
  MemStream s(U32(buffer.size()), buffer.data());
  s.write(f.version);
  s.writeString("Fake");
  for (U32 v : {14u, f.charset, f.height, f.baseline, f.baseline, f.height - f.baseline, U32(f.glyphs.size())})
    s.write(v);
  for (const GlyphInfo &g : f.glyphs) {
    // The sheet number takes two bytes. With seven 4-byte fields after it, a glyph record is 30
    // bytes long.
    s.write(U16(g.sheet));
    for (U32 v : {g.sheetX, g.sheetY, g.width, g.height})
      s.write(v);
    for (S32 v : {g.originX, g.originY, g.advance})
      s.write(v);
  }
  s.write(f.sheets);
  for (U32 i = 0; i < f.sheets; i++) {
    GBitmap sheet(256, 256, false, f.sheetIsRgb ? GBitmap::FormatRGB24 : GBitmap::FormatAlpha8);
    EXPECT_TRUE(sheet.writePNG(s));
  }
  for (U32 v : {f.packX, f.packY, f.packSheet, f.first, f.last})
    s.write(v);
  if (f.last >= f.first) {
    std::vector<U8> raw;
    // Each entry is stored with its highest byte first, whatever the machine: 1 becomes 0, 0, 0,
    // 1.
    for (S32 e : f.map)
      for (S32 shift : {24, 16, 8, 0})
        raw.push_back(U8(U32(e) >> shift));
    // The size is changed before compressing, so the zlib data itself stays valid and only the
    // inflated length is wrong.
    if (f.mapBytesDelta > 0)
      raw.resize(raw.size() + U32(f.mapBytesDelta));
    if (f.mapBytesDelta < 0)
      raw.resize(raw.size() - U32(-f.mapBytesDelta));
    uLongf size = compressBound(raw.size());
    std::vector<U8> packed(size);
    // On entry size is the room in the buffer and afterwards the length used, which is what gets
    // written.
    compress2(packed.data(), &size, raw.data(), raw.size(), 9);
    s.write(U32(size));
    s.write(U32(size), packed.data());
  }
  buffer.resize(s.getPosition());
  return buffer;
}

// The advance equals the width and the origin is left as GlyphInfo sets it.
GlyphInfo glyphAt(S16 sheet, U32 x, U32 y, U32 w, U32 h)
{
  GlyphInfo g;
  g.sheet = sheet;
  g.sheetX = x, g.sheetY = y, g.width = w, g.height = h, g.advance = S32(w);
  return g;
}

// Starts from a file that loads, then spoils one thing at a time, so each refusal has a single
// cause. The expected message shows that the intended check caught it and not another one.
TEST_F(FontCache, DamagedFilesAreRefused)
{
  UftFields good;
  good.glyphs = {glyphAt(0, 0, 0, 16, 10)};
  GFont *font = readCache(buildUft(good));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getCodeMapEntry('a'), 0);
  delete font;

  struct Case {
    const char *what;
    std::function<void(UftFields &)> spoil;
    const char *message;
  };
  // Each value just has to break its rule: x 250 plus 16 goes past 256, baseline 20 is more than
  // the height of 14, and sheet 3 does not exist where there is one sheet.
  const Case cases[] = {
      {"version 2", [](UftFields &f) { f.version = 2; }, "cache version 2"},
      {"sheet number past the sheets", [](UftFields &f) { f.glyphs[0].sheet = 1; }, "outside its sheet"},
      {"rectangle past the sheet", [](UftFields &f) { f.glyphs[0].sheetX = 250; }, "outside its sheet"},
      {"huge glyph", [](UftFields &f) { f.glyphs[0].height = 0x10000; }, "outside its sheet"},
      {"baseline below the line", [](UftFields &f) { f.baseline = 20; }, "baseline"},
      {"unknown charset", [](UftFields &f) { f.charset = 40; }, "character set"},
      {"sheet of another format", [](UftFields &f) { f.sheetIsRgb = true; }, "greyscale"},
      {"cursor on a missing sheet", [](UftFields &f) { f.packSheet = 3; }, "packing cursor"},
      {"last code past the map", [](UftFields &f) { f.last = 0x10000; }, "mapped codes"},
      {"map entry past the glyphs", [](UftFields &f) { f.map = {1}; }, "maps to glyph"},
      {"map entry below -1", [](UftFields &f) { f.map = {-7}; }, "maps to glyph"},
      {"map inflates short", [](UftFields &f) { f.mapBytesDelta = -1; }, "invalid remap table data!"},
      {"map inflates long", [](UftFields &f) { f.mapBytesDelta = 4; }, "invalid remap table data!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy each time, so the damage does not add up.
    UftFields f = good;
    c.spoil(f);
    ConsoleCapture console;
    EXPECT_EQ(readCache(buildUft(f)), nullptr);
    EXPECT_TRUE(console.contains(c.message));
  }
  // Glyph and sheet counts beyond what the file holds.
  for (size_t at : {size_t(4 + 5 + 24), size_t(4 + 5 + 28 + 30)}) {
    // Offset 33 is the glyph count, after the version (4), the name with its length byte (5) and
    // six 4-byte fields. Offset 67 is the sheet count, after the glyph count and one 30-byte
    // glyph.
    std::vector<U8> bytes = buildUft(good);
    const U32 huge = 0x40000000;
    dMemcpy(&bytes[at], &huge, 4);
    ConsoleCapture console;
    EXPECT_EQ(readCache(bytes), nullptr) << at;
    EXPECT_TRUE(console.contains("declared")) << at;
  }
  const std::vector<U8> whole = buildUft(good);
  // Every shorter length from 0 up has to be refused with an error, so a file may end inside any
  // field. The full length is left out because it loads.
  for (size_t cut = 0; cut < whole.size(); cut++) {
    ConsoleCapture console;
    EXPECT_EQ(readCache(std::vector<U8>(whole.begin(), whole.begin() + cut)), nullptr) << cut;
    EXPECT_TRUE(console.hasError()) << cut;
  }
}

// A read that fails must leave the glyphs, the map and the face untouched, so the font stays
// usable.
TEST_F(FontCache, AFailedReadLeavesTheFontAsItWas)
{
  GFont *font = makeFont();
  font->cacheGlyph('q');
  UftFields bad;
  bad.version = 9;
  std::vector<U8> bytes = buildUft(bad);
  ByteStream in(bytes);
  ConsoleCapture console;
  EXPECT_FALSE(font->read(in));
  EXPECT_EQ(font->getNumGlyphs(), 1u);
  EXPECT_EQ(font->getCodeMapEntry('q'), 0);
  EXPECT_STREQ(font->getFaceName(), "Fake");
  delete font;
}

// Strips and the report -----------------------------------------------------------

// Strips are written through the resource manager.
using FontStrip = FontResourceTest;

// Exports with padding p = 1 and kerning k = 2, then imports with the same values. Import keeps
// the border as part of the glyph and moves the origin to make up for it.
TEST_F(FontStrip, ExportThenImportKeepsEveryGlyphImage)
{
  GFont *font = makeFont();
  for (UTF16 ch : {UTF16('a'), UTF16(' '), UTF16('b'), UTF16('c')})
    font->cacheGlyph(ch);
  const std::string strip = testFilePath(".png");
  const U32 padding = 1, kerning = 2;
  ASSERT_TRUE(font->exportStrip(strip.c_str(), padding, kerning));

  GBitmap *image = GBitmap::load(strip.c_str());
  ASSERT_NE(image, nullptr);
  // Four glyphs of (width + 2p + k); the space adds 2p + k.
  EXPECT_EQ(image->width, 3 * (16 + 4) + 4u);
  EXPECT_EQ(image->getFormat(), GBitmap::FormatAlpha8);
  delete image;

  // A copy, not a reference, because the import rewrites the glyph's record.
  const GlyphInfo before = font->getCharInfo('b');
  ASSERT_TRUE(font->importStrip(strip.c_str(), padding, kerning));
  const GlyphInfo &after = font->getCharInfo('b');
  EXPECT_EQ(after.width, before.width + 2 * padding + kerning);
  EXPECT_EQ(after.height, before.height + 2 * padding);
  EXPECT_EQ(after.advance, before.advance + S32(kerning));
  // From 1 to -2: the image now starts three pixels further right inside its cut, so the origin
  // moves left by as much.
  EXPECT_EQ(after.originX, before.originX - S32(padding + kerning));
  EXPECT_EQ(after.originY, before.originY + S32(padding));
  // The glyph's pixels sit inside the cut at (p + k, p), blank around them.
  for (U32 y = 0; y < after.height; y++)
    for (U32 x = 0; x < after.width; x++) {
      // The 16 x 10 image lies in columns 3 to 18 and rows 1 to 10 of the 20 x 12 cut.
      const bool inside = x >= padding + kerning && x < padding + kerning + 16 && y >= padding && y < padding + 10;
      ASSERT_EQ(sheetPixel(*font, after, x, y), inside ? 'b' : 0) << x << "," << y;
    }
  EXPECT_EQ(font->getNumSheets(), 1u);
  // Glyphs added later do not cover the imported ones.
  font->cacheGlyph('d');
  // The imported strip is sheet 0, and packing goes on in a new sheet.
  EXPECT_EQ(font->getCharInfo('d').sheet, 1);
  EXPECT_EQ(sheetPixel(*font, font->getCharInfo('a'), padding + kerning, padding), 'a');
  delete font;
}

// A missing file, a colour image, a padding too large and a path outside the game folders are each
// refused. The checks at the end show that the glyph and the sheet are as they were.
TEST_F(FontStrip, FailuresChangeNothing)
{
  GFont *font = makeFont();
  font->cacheGlyph('a');
  ConsoleCapture console;
  EXPECT_FALSE(font->importStrip(testFilePath("_missing.png").c_str(), 0, 0));
  EXPECT_TRUE(console.contains("could not load file"));
  EXPECT_FALSE(font->importStrip((std::string(KV_TEST_DATA_DIR) + "/png_rgb.png").c_str(), 0, 0));
  // With a padding of 200 the cut for 'a' would be 416 x 410 pixels.
  EXPECT_FALSE(font->importStrip((std::string(KV_TEST_DATA_DIR) + "/png_grey.png").c_str(), 200, 0));
  // Written through the resource manager, which keeps writes inside the game
  // and user data folders.
  EXPECT_FALSE(font->exportStrip("../outside/strip.png", 0, 0));
  EXPECT_TRUE(console.contains("GFont::exportStrip - failed to open '../outside/strip.png' for writing."));
  EXPECT_EQ(font->getCharInfo('a').sheetX, 0u);
  EXPECT_EQ(font->getCharInfo('a').width, 16u);
  EXPECT_EQ(font->getNumSheets(), 1u);
  delete font;
}

TEST_F(FontReport, ListsSheetsCodesAndPlatformFont)
{
  GFont *font = makeFont();
  {
    ConsoleCapture console;
    font->printReport();
    // A new font already has a sheet but no codes, so the report has a line of its own in place of
    // a range.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"   'Fake' 14pt", "      - 1 texture sheets, 0 mapped characters.",
                                                         "      - No mapped codepoints.",
                                                         "      - Platform font is present."}));
  }
  font->cacheGlyph('A');
  font->cacheGlyph(0x263A);
  ConsoleCapture console;
  font->printReport();
  EXPECT_TRUE(console.contains("      - 1 texture sheets, 2 mapped characters."));
  // The lowest and the highest mapped code; those between need not be mapped.
  EXPECT_TRUE(console.contains("      - Codepoints range from 0x41 to 0x263a."));
  delete font;
}

// The charset number appears in the name as a word, 0 as ansi and 18 as baltic, so fonts that
// differ only in charset get separate files.
TEST(FontCacheNames, CacheFileNames)
{
  char name[256];
  GFont::getCacheFileName(name, sizeof(name), "cache", "Arial", 14, 0);
  EXPECT_STREQ(name, "cache/Arial 14 (ansi).uft");
  GFont::getCacheFileName(name, sizeof(name), "cache", "Arial", 9, 18);
  EXPECT_STREQ(name, "cache/Arial 9 (baltic).uft");
}

} // namespace
