// The file readers and writers against files made by ImageMagick and by
// Python (make_fixtures.sh): formats, sizes and pixels, damaged and cut
// files, write-read round trips and png2jpg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "dgl/bitmapConvert.h"
#include "dgl/gBitmap.h"
#include "dglTestUtil.h"

namespace {

// Chooses the reader by the text from the last dot on, so the name must have an extension. The
// caller owns the bitmap and deletes it; a refused file gives null.
GBitmap *loadFixture(const char *name)
{
  const char *ext = dStrrchr(name, '.');
  return readBitmapBytes(ext, readFixture(name));
}

// Expected colour of a pixel; the tolerance is per channel.
typedef std::function<ColorI(U32 x, U32 y)> PixelRule;

ColorI opaquePattern(U32 x, U32 y) { return patternColor(x, y); }
ColorI alphaPattern(U32 x, U32 y)
{
  ColorI c = patternColor(x, y);
  c.alpha = patternAlpha(x, y);
  return c;
}
// An Alpha8 bitmap has one byte a pixel, and getColor is expected to return it in all four
// channels, alpha included. That is why alpha is g here and not 255.
ColorI greyPattern(U32 x, U32 y)
{
  U8 g = patternGrey(x, y);
  return ColorI(g, g, g, g);
}
ColorI greyAlphaPattern(U32 x, U32 y)
{
  U8 g = patternGrey(x, y);
  return ColorI(g, g, g, patternAlpha(x, y));
}
// Exactly one pixel, (1,1), is expected to be transparent. It keeps its grey value, so the colour
// channels can be compared there too.
ColorI greyTransparentPattern(U32 x, U32 y)
{
  U8 g = patternGrey(x, y);
  return ColorI(g, g, g, x == 1 && y == 1 ? 0 : 255);
}

// One file and what it must load as. The tolerance is 0 for the lossless formats and 6 for JPEG,
// whose coding shifts values slightly.
struct FixtureCase {
  const char *file;
  GBitmap::BitmapFormat format;
  U32 width, height;
  PixelRule rule;
  S32 tolerance;
  bool skipTransparent; // colour of fully transparent pixels is not checked
};

// Walks the size given in the case, not the bitmap's own, and leaves the file and format fields
// unread, so callers may pass placeholders for those. A failed ASSERT returns from this function
// only; the calling test goes on.
void expectPixels(const GBitmap &bmp, const FixtureCase &c)
{
  for (U32 y = 0; y < c.height; y++) {
    for (U32 x = 0; x < c.width; x++) {
      ColorI got, want = c.rule(x, y);
      ASSERT_TRUE(bmp.getColor(x, y, got));
      // Alpha must still be exactly 0; just the colour below it is left open.
      if (c.skipTransparent && want.alpha == 0) {
        EXPECT_EQ(got.alpha, 0) << x << "," << y;
        continue;
      }
      EXPECT_NEAR(got.red, want.red, c.tolerance) << x << "," << y;
      EXPECT_NEAR(got.green, want.green, c.tolerance) << x << "," << y;
      EXPECT_NEAR(got.blue, want.blue, c.tolerance) << x << "," << y;
      EXPECT_NEAR(got.alpha, want.alpha, c.tolerance) << x << "," << y;
    }
  }
}

TEST(BitmapFormats, ToolMadeFilesLoadWithTheirFormatSizeAndPixels)
{
  // Either end of the alpha range can be given by a palette with transparency, so this rule takes
  // its alpha from patternBinaryAlpha.
  auto binaryPattern = [](U32 x, U32 y) {
    ColorI c = patternColor(x, y);
    c.alpha = patternBinaryAlpha(x, y);
    return c;
  };
  // Plain grey loads as Alpha8, but grey with an alpha channel or a transparent value becomes
  // RGBA32, and 16-bit channels come down to RGB24. Widths 5 and 3 force BMP row padding: 5 bytes
  // grow to 8, and 3 * 3 = 9 grow to 12. The GIF of 12 rows is tall enough for all four interlace
  // passes to hold rows.
  const FixtureCase cases[] = {
      {"png_rgb.png", GBitmap::FormatRGB24, 8, 4, opaquePattern, 0, false},
      {"png_rgba.png", GBitmap::FormatRGBA32, 8, 4, alphaPattern, 0, false},
      {"png_rgba_interlaced.png", GBitmap::FormatRGBA32, 8, 4, alphaPattern, 0, false},
      {"png_palette.png", GBitmap::FormatRGB24, 8, 4, opaquePattern, 0, false},
      {"png_palette_trns.png", GBitmap::FormatRGBA32, 8, 4, binaryPattern, 0, true},
      {"png_grey.png", GBitmap::FormatAlpha8, 8, 4, greyPattern, 0, false},
      {"png_grey_alpha.png", GBitmap::FormatRGBA32, 8, 4, greyAlphaPattern, 0, false},
      {"png_grey_trns.png", GBitmap::FormatRGBA32, 8, 4, greyTransparentPattern, 0, false},
      {"png_rgb16.png", GBitmap::FormatRGB24, 8, 4, opaquePattern, 0, false},
      {"jpg_rgb.jpg", GBitmap::FormatRGB24, 8, 4, opaquePattern, 6, false},
      {"jpg_progressive.jpg", GBitmap::FormatRGB24, 8, 4, opaquePattern, 6, false},
      {"jpg_grey.jpg", GBitmap::FormatAlpha8, 8, 4, greyPattern, 6, false},
      {"bmp_pal8.bmp", GBitmap::FormatPaletted8, 8, 4, opaquePattern, 0, false},
      {"bmp_pal8_w5.bmp", GBitmap::FormatPaletted8, 5, 4, opaquePattern, 0, false},
      {"bmp_rgb24.bmp", GBitmap::FormatRGB24, 8, 4, opaquePattern, 0, false},
      {"bmp_rgb24_w3.bmp", GBitmap::FormatRGB24, 3, 4, opaquePattern, 0, false},
      {"gif_im.gif", GBitmap::FormatRGB24, 8, 4, opaquePattern, 0, false},
      {"gif_im_interlaced.gif", GBitmap::FormatRGB24, 4, 12, opaquePattern, 0, false},
  };
  for (const FixtureCase &c : cases) {
    SCOPED_TRACE(c.file);
    GBitmap *bmp = loadFixture(c.file);
    // Null ends the test here, as the lines below dereference the pointer.
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->getFormat(), c.format);
    EXPECT_EQ(bmp->width, c.width);
    EXPECT_EQ(bmp->height, c.height);
    EXPECT_EQ(bmp->getNumMipLevels(), 1u);
    expectPixels(*bmp, c);
    delete bmp;
  }
}

TEST(BitmapFormats, Bm8KeepsItsLevelsAndPalette)
{
  GBitmap *bmp = loadFixture("bm8_mips.bm8");
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->getFormat(), GBitmap::FormatPaletted8);
  ASSERT_EQ(bmp->getNumMipLevels(), 3u);
  // The levels are 4x4, 2x2 and 1x1 at one byte a pixel, stored back to back: 16 bytes, then 4,
  // then 1. Level 1 therefore starts at 16 and level 2 at 20.
  EXPECT_EQ(bmp->mipLevelOffsets[1], 16u);
  EXPECT_EQ(bmp->mipLevelOffsets[2], 20u);
  // The stored index tells which pixel and level it belongs to: x + 4y in level 0, 100 + x + 2y in
  // level 1 and 200 in level 2. A wrong offset or row length would show as a wrong number.
  EXPECT_EQ(*bmp->getAddress(3, 2, 0), 3 + 4 * 2);
  EXPECT_EQ(*bmp->getAddress(1, 1, 1), 100 + 1 + 2);
  EXPECT_EQ(*bmp->getAddress(0, 0, 2), 200);
  ColorI c;
  // Pixel (2,1) holds index 2 + 4 = 6, so this is the colour of palette entry 6.
  ASSERT_TRUE(bmp->getColor(2, 1, c));
  EXPECT_EQ(c, ColorI(6, 249, 3, 255));
  delete bmp;
}

TEST(BitmapFormats, GifBackgroundIndexIsTransparentBlack)
{
  GBitmap *bmp = loadFixture("gif_bg5.gif");
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->getFormat(), GBitmap::FormatRGBA32);
  // The file's background index is 5. It occurs at (2,0), (0,1) and (3,1), in both rows.
  const U8 indices[2][4] = {{0, 1, 5, 2}, {5, 3, 4, 5}};
  const ColorI map[8] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                         {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (U32 y = 0; y < 2; y++)
    for (U32 x = 0; x < 4; x++) {
      ColorI c;
      ASSERT_TRUE(bmp->getColor(x, y, c));
      // Index 5 would be (255, 0, 255) by the map, but must come out as zero in all four channels.
      // The other indices keep their map colour at full alpha.
      EXPECT_EQ(c, indices[y][x] == 5 ? ColorI(0, 0, 0, 0) : map[indices[y][x]]) << x << "," << y;
    }
  delete bmp;
}

// An interlaced GIF of 10 rows stores them in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Each row's
// colour is computed from its number, so rows left in file order would show at once: row 1 would
// have the colour of row 8.
TEST(BitmapFormats, InterlacedGifRowsAreReordered)
{
  GBitmap *bmp = loadFixture("gif_interlaced.gif");
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(bmp->height, 10u);
  for (U32 y = 0; y < 10; y++) {
    ColorI c;
    ASSERT_TRUE(bmp->getColor(1, y, c));
    // The largest values, at y = 9, are 144 and 72, so nothing wraps in a U8.
    EXPECT_EQ(c, ColorI(U8(16 * y), U8(255 - 16 * y), U8(8 * y))) << "row " << y;
  }
  delete bmp;
}

// The screen is 4x4 and the frame covers it from (2,2) on, so just a 2x2 corner of the frame is
// visible. The size must stay the screen's, and the pixels outside must not be written into the
// rows that follow.
TEST(BitmapFormats, GifFramePastTheScreenIsClipped)
{
  GBitmap *bmp = loadFixture("gif_oversize.gif");
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(bmp->width, 4u);
  ASSERT_EQ(bmp->height, 4u);
  for (U32 y = 0; y < 4; y++)
    for (U32 x = 0; x < 4; x++) {
      ColorI c;
      ASSERT_TRUE(bmp->getColor(x, y, c));
      ColorI want(255, 255, 255); // outside the frame: the allocation's fill
      if (x == 2 && y >= 2)
        want = ColorI(255, 0, 0);
      if (x == 3 && y >= 2)
        want = ColorI(0, 255, 0);
      EXPECT_EQ(c, want) << x << "," << y;
    }
  delete bmp;
}

// The two pixels checked have different colours, so a single wrong map entry or a swapped row does
// not go unnoticed.
TEST(BitmapFormats, GifLocalColourMap)
{
  GBitmap *bmp = loadFixture("gif_localmap.gif");
  ASSERT_NE(bmp, nullptr);
  ColorI c;
  ASSERT_TRUE(bmp->getColor(1, 0, c));
  EXPECT_EQ(c, ColorI(6, 5, 4));
  ASSERT_TRUE(bmp->getColor(1, 1, c));
  EXPECT_EQ(c, ColorI(9, 8, 7));
  delete bmp;
}

TEST(BitmapFormats, RefusedFilesSayWhy)
{
  struct Case {
    const char *file;
    const char *message;
  };
  // The PNG of 2049 rows is one row over the limit of 2048 named in its message.
  const Case cases[] = {
      {"jpg_cmyk.jpg", "GBitmap::readJPEG - colour space"},
      {"png_tall2049.png", "Error, cannot load pngs taller than 2048 pixels!"},
      {"regress/png_huge_chunk.png", "Error reading PNG file:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // Created before the load so that the message falls within its lifetime.
    ConsoleCapture console;
    EXPECT_EQ(loadFixture(c.file), nullptr);
    EXPECT_TRUE(console.contains(c.message));
  }
}

// Every cut of a file fails, with a console error, except where the format
// ends before the file does (the GIF trailer, the last BMP row's padding).
TEST(BitmapFormats, CutFilesFail)
{
  struct Case {
    const char *file;
    // For bmp_pal8_w5.bmp this is 3, since its 5-byte rows are padded to 8. For the GIFs it is the
    // one trailer byte.
    U32 tolerated; // bytes at the end whose loss still reads
  };
  const Case cases[] = {
      {"png_rgb.png", 0},   {"png_palette_trns.png", 0}, {"png_rgba_interlaced.png", 0}, {"jpg_rgb.jpg", 0},
      {"jpg_progressive.jpg", 0}, {"gif_im.gif", 1}, {"gif_interlaced.gif", 1}, {"bmp_pal8_w5.bmp", 3},
      {"bmp_rgb24.bmp", 0}, {"bm8_mips.bm8", 0},
  };
  for (const Case &c : cases) {
    const std::vector<U8> whole = readFixture(c.file);
    // cut is the number of bytes kept, from 0 up to one short of the tolerated tail. With 100
    // bytes and 3 tolerated, the last cut tried keeps 96. Adding on the left avoids an unsigned
    // subtraction that could wrap.
    for (size_t cut = 0; cut + c.tolerated < whole.size(); cut++) {
      ConsoleCapture console;
      std::vector<U8> part(whole.begin(), whole.begin() + cut);
      GBitmap *bmp = readBitmapBytes(dStrrchr(c.file, '.'), part);
      EXPECT_EQ(bmp, nullptr) << c.file << " cut at " << cut;
      EXPECT_TRUE(console.hasError()) << c.file << " cut at " << cut;
      // Does nothing for the expected null, and frees the bitmap when a cut file loads after all.
      delete bmp;
    }
  }
}

// Copies the value in the host's byte order, which suits the little-endian BMP fields on a
// little-endian host. PNG is big-endian, but the one value written there is 0, the same in either
// order. The caller must leave four bytes from `at` on.
void put32(std::vector<U8> &b, size_t at, U32 v) { dMemcpy(&b[at], &v, 4); }
void put16(std::vector<U8> &b, size_t at, U16 v) { dMemcpy(&b[at], &v, 2); }

TEST(BitmapFormats, DamagedFilesAreRefused)
{
  // The damage edits a fresh copy of the file's bytes, so the cases cannot affect each other.
  struct Case {
    const char *what;
    const char *file;
    std::function<void(std::vector<U8> &)> damage;
  };
  // Offsets are counted from the start of the file. In the PNG, width follows 8 bytes of signature
  // and 8 of chunk length and type. In the GIF, 13 header bytes, an 8-colour map of 24 and a
  // 10-byte image descriptor precede the code size. In the BMP, 10 is the pixel offset, 18 the
  // width, 28 the bit depth and 30 the compression. The BM8 pixels take 16 + 4 + 1 = 21 bytes, so
  // a level placed at 21 starts where they end.
  const Case cases[] = {
      {"PNG image data byte changed (CRC)", "png_rgb.png",
       [](std::vector<U8> &b) {
         // Built from the whole range, so zero bytes in the file do not end the search early.
         const std::string text(b.begin(), b.end());
         // The chunk type takes four bytes, so + 8 is the fifth byte of image data. The chunk's
         // stored CRC is left alone and no longer matches.
         b[text.find("IDAT") + 8] ^= 0x40;
       }},
      {"PNG signature", "png_rgb.png", [](std::vector<U8> &b) { b[1] = 'X'; }},
      {"PNG width zero", "png_rgb.png", [](std::vector<U8> &b) { put32(b, 16, 0); }},
      {"JPEG frame marker", "jpg_rgb.jpg",
       [](std::vector<U8> &b) {
         // The marker's position depends on the segments before it, so it is searched for. The
         // bound i + 1 keeps the look-ahead inside the vector.
         for (size_t i = 0; i + 1 < b.size(); i++)
           if (b[i] == 0xFF && b[i + 1] == 0xC0)
             b[i + 1] = 0xC9; // arithmetic coding, which the stream does not hold
       }},
      {"JPEG entropy data", "jpg_rgb.jpg", [](std::vector<U8> &b) { b.insert(b.end() - 30, {0xFF, 0xD0}); }},
      {"GIF signature", "gif_im.gif", [](std::vector<U8> &b) { b[0] = 'X'; }},
      {"GIF code size", "gif_bg5.gif", [](std::vector<U8> &b) { b[13 + 24 + 10] = 12; }},
      {"BMP signature", "bmp_rgb24.bmp", [](std::vector<U8> &b) { b[0] = 'X'; }},
      {"BMP 16-bit", "bmp_rgb24.bmp", [](std::vector<U8> &b) { put16(b, 28, 16); }},
      {"BMP compressed", "bmp_pal8.bmp", [](std::vector<U8> &b) { put32(b, 30, 1); }},
      {"BMP zero width", "bmp_rgb24.bmp", [](std::vector<U8> &b) { put32(b, 18, 0); }},
      {"BMP pixel offset in the headers", "bmp_rgb24.bmp", [](std::vector<U8> &b) { put32(b, 10, 20); }},
      {"BMP pixel offset past the end", "bmp_rgb24.bmp", [](std::vector<U8> &b) { put32(b, 10, 1000); }},
      {"BMP huge", "bmp_rgb24.bmp", [](std::vector<U8> &b) { put32(b, 18, 0x7FFFFFFF); }},
      {"BM8 thirteen levels", "bm8_mips.bm8", [](std::vector<U8> &b) { put32(b, 16, 13); }},
      {"BM8 level outside", "bm8_mips.bm8", [](std::vector<U8> &b) { put32(b, 28, 21); }},
      {"BM8 two bytes a pixel", "bm8_mips.bm8", [](std::vector<U8> &b) { put32(b, 12, 2); }},
      {"BM8 byte size", "bm8_mips.bm8", [](std::vector<U8> &b) { put32(b, 0, 0x10000000); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<U8> bytes = readFixture(c.file);
    c.damage(bytes);
    ConsoleCapture console;
    GBitmap *bmp = readBitmapBytes(dStrrchr(c.file, '.'), bytes);
    EXPECT_EQ(bmp, nullptr);
    EXPECT_TRUE(console.hasError());
    delete bmp;
  }
}

TEST(BitmapFormats, BmpHonoursPixelOffsetAndCapsThePalette)
{
  // Sixteen bytes between the palette and the pixels, named by the offset.
  std::vector<U8> gap = readFixture("bmp_pal8_w5.bmp");
  // Pixels normally start at 1078: 14 bytes of file header, 40 of info header and 256 palette
  // entries of 4 bytes. A reader that assumed this and ignored the offset field would take the
  // 0xEE filler for pixels.
  gap.insert(gap.begin() + 1078, 16, 0xEE);
  put32(gap, 10, 1078 + 16);
  // More colours declared than a palette holds.
  std::vector<U8> many = readFixture("bmp_pal8_w5.bmp");
  // Byte 46 is the count of colours used. A palette has 256 entries at most, so the count must be
  // capped before the entries are read.
  put32(many, 46, 100000);
  for (std::vector<U8> *bytes : {&gap, &many}) {
    GBitmap *bmp = readBitmapBytes(".bmp", *bytes);
    ASSERT_NE(bmp, nullptr);
    // The name and format are not looked at by expectPixels; the size, rule and tolerance are.
    FixtureCase c = {"", GBitmap::FormatPaletted8, 5, 4, opaquePattern, 0, false};
    expectPixels(*bmp, c);
    delete bmp;
  }
}

TEST(BitmapFormats, BmpTopDownRows)
{
  std::vector<U8> bytes = readFixture("bmp_rgb24_w3.bmp");
  // Byte 22 is the height, and a negative one means the rows run from top to bottom. The pixel
  // data itself is left as it was, bottom row first.
  put32(bytes, 22, U32(-4));
  GBitmap *bmp = readBitmapBytes(".bmp", bytes);
  ASSERT_NE(bmp, nullptr);
  ColorI c;
  ASSERT_TRUE(bmp->getColor(1, 0, c));
  // The first stored row was image row 3. Read top-down it becomes row 0, so the picture comes out
  // upside down compared with the pattern.
  EXPECT_EQ(c, patternColor(1, 3));
  delete bmp;
}

// Writers ----------------------------------------------------------------------

GBitmap makeImage(U32 w, U32 h, GBitmap::BitmapFormat format)
{
  GBitmap bmp(w, h, false, format);
  // A fixed pattern that varies from byte to byte, such as 70 ^ 2 = 68 at i = 10, so swapped
  // channels or shifted rows do not compare equal.
  for (U32 i = 0; i < bmp.byteSize; i++)
    bmp.bits[i] = U8((i * 7) ^ (i / 5));
  return bmp;
}

// Runs a writer into a 1 MB memory stream and returns the bytes it produced. Without `ok` a failed
// write fails the test; with it the result goes to the caller, for cases where failure is
// expected.
std::vector<U8> encode(const std::function<bool(Stream &)> &writer, bool *ok = nullptr)
{
  std::vector<U8> buffer(1 << 20);
  MemStream out(U32(buffer.size()), buffer.data());
  bool result = writer(out);
  if (ok)
    *ok = result;
  else
    EXPECT_TRUE(result);
  // Trimmed to the write position, so a writer that wrote nothing gives an empty vector.
  buffer.resize(out.getPosition());
  return buffer;
}

TEST(BitmapWriters, PngRoundTripsEveryWrittenFormat)
{
  // These formats come back from the PNG reader unchanged, so the pixel memory can be compared
  // directly.
  for (GBitmap::BitmapFormat format : {GBitmap::FormatRGB24, GBitmap::FormatRGBA32, GBitmap::FormatAlpha8}) {
    SCOPED_TRACE(format);
    // An odd width gives rows of 37, 111 or 148 bytes, so the first two are not multiples of four.
    GBitmap src = makeImage(37, 11, format);
    const std::vector<U8> plain = encode([&](Stream &s) { return src.writePNG(s, false); });
    const std::vector<U8> best = encode([&](Stream &s) { return src.writePNG(s, true); });
    // Asking for the better compression must at least not make the file larger.
    EXPECT_LE(best.size(), plain.size());
    for (const std::vector<U8> *bytes : {&plain, &best}) {
      GBitmap *back = readBitmapBytes(".png", *bytes);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->format, src.format);
      EXPECT_EQ(back->width, src.width);
      EXPECT_EQ(back->height, src.height);
      // An ASSERT, because the comparison below reads src.byteSize bytes from both images.
      ASSERT_EQ(back->byteSize, src.byteSize);
      EXPECT_EQ(dMemcmp(back->bits, src.bits, src.byteSize), 0);
      delete back;
    }
  }
}

TEST(BitmapWriters, UnsupportedWritesFailBeforeTouchingTheStream)
{
  struct Case {
    const char *what;
    GBitmap::BitmapFormat format;
    U32 height;
    // Whether each writer is expected to succeed.
    bool png, jpeg;
  };
  // 4095 and 4096 rows sit on either side of the writers' limit. RGBA32 is the case where the two
  // differ: PNG takes it and JPEG does not.
  const Case cases[] = {
      {"PNG of 4096 rows", GBitmap::FormatRGB24, 4096, false, false},
      {"4095 rows", GBitmap::FormatAlpha8, 4095, true, true},
      {"RGB565", GBitmap::FormatRGB565, 4, false, false},
      {"paletted", GBitmap::FormatPaletted8, 4, false, false},
      {"RGBA JPEG", GBitmap::FormatRGBA32, 4, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GBitmap bmp(2, c.height, false, c.format);
    bool ok;
    std::vector<U8> png = encode([&](Stream &s) { return bmp.writePNG(s); }, &ok);
    EXPECT_EQ(ok, c.png);
    // Success and output go together: a refused image must leave the stream position at 0, with
    // not even a file header written.
    EXPECT_EQ(png.empty(), !c.png);
    std::vector<U8> jpg = encode([&](Stream &s) { return bmp.writeJPEG(s); }, &ok);
    EXPECT_EQ(ok, c.jpeg);
    EXPECT_EQ(jpg.empty(), !c.jpeg);
  }
}

TEST(BitmapWriters, JpegRoundTripsWithinItsLoss)
{
  for (GBitmap::BitmapFormat format : {GBitmap::FormatRGB24, GBitmap::FormatAlpha8}) {
    SCOPED_TRACE(format);
    GBitmap src(16, 8, false, format);
    for (U32 y = 0; y < 8; y++)
      for (U32 x = 0; x < 16; x++)
        for (U32 c = 0; c < src.bytesPerPixel; c++)
          src.getAddress(x, y)[c] = U8(x * 8 + y * 4 + c * 30);
    // The quality is a static shared by all bitmaps. It is put back right after the write, before
    // any ASSERT that could leave the test early.
    const S32 saved = GBitmap::sJpegQuality;
    GBitmap::sJpegQuality = 100;
    const std::vector<U8> bytes = encode([&](Stream &s) { return src.writeJPEG(s); });
    GBitmap::sJpegQuality = saved;
    GBitmap *back = readBitmapBytes(".jpg", bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->format, src.format);
    ASSERT_EQ(back->byteSize, src.byteSize);
    // Colour is subsampled: bounded error per byte, small on average.
    U32 total = 0;
    for (U32 i = 0; i < src.byteSize; i++) {
      const S32 diff = std::abs(S32(back->bits[i]) - S32(src.bits[i]));
      ASSERT_LE(diff, 32) << "byte " << i;
      total += U32(diff);
    }
    // An average error of at most 4 per byte. For the RGB image that is 384 bytes and a total of
    // up to 1536.
    EXPECT_LE(total, src.byteSize * 4);
    delete back;
  }
}

TEST(BitmapWriters, JpegQualityChangesTheFile)
{
  // A busy pattern gives the encoder detail to discard, so the quality shows in the file size.
  GBitmap src = makeImage(32, 32, GBitmap::FormatRGB24);
  const S32 saved = GBitmap::sJpegQuality;
  GBitmap::sJpegQuality = 20;
  const size_t low = encode([&](Stream &s) { return src.writeJPEG(s); }).size();
  GBitmap::sJpegQuality = 95;
  const size_t high = encode([&](Stream &s) { return src.writeJPEG(s); }).size();
  GBitmap::sJpegQuality = saved;
  EXPECT_LT(low, high);
}

// png2jpg --------------------------------------------------------------------------

TEST(PngToJpg, ReplacesOnlyAFinalPngExtension)
{
  struct Case {
    const char *in, *ext, *out;
  };
  // An ending other than .png is kept and the new one is added after it. A .png in a folder name
  // or in the middle of the file name stays, and "a.png.png" loses just the last one.
  const Case cases[] = {
      {"art/a.png", ".jpg", "art/a.jpg"},
      {"art/a.png", ".alpha.jpg", "art/a.alpha.jpg"},
      {"art/a.tga", ".jpg", "art/a.tga.jpg"},
      {"my.pngs/a.png", ".jpg", "my.pngs/a.jpg"},
      {"a.png.png", ".jpg", "a.png.jpg"},
      {"art.png/a", ".jpg", "art.png/a.jpg"},
  };
  for (const Case &c : cases) {
    char out[256];
    bitmapConvertedName(c.in, c.ext, out, sizeof(out));
    EXPECT_STREQ(out, c.out);
  }
}

TEST(PngToJpg, WritesColourAndAlphaAndKeepsTheQuality)
{
  const std::string name = testFilePath(".png");
  writeWholeFile(name, readFixture("png_rgba.png"));
  const S32 saved = GBitmap::sJpegQuality;
  // Differs from the 95 passed below, so a quality left behind by the conversion would be noticed.
  GBitmap::sJpegQuality = 77;
  ConsoleCapture console;
  EXPECT_EQ(bitmapPngToJpg(name.c_str(), 95), 0);
  EXPECT_EQ(GBitmap::sJpegQuality, 77);
  EXPECT_TRUE(console.contains("texture: width=8, height=4"));
  GBitmap::sJpegQuality = saved;

  // Drops the four characters of ".png"; the two output names are built on what remains.
  const std::string base = name.substr(0, name.size() - 4);
  GBitmap *colour = readBitmapBytes(".jpg", readWholeFile(base + ".jpg"));
  // A PNG with alpha gives two files: the colour as RGB24 and the alpha as a separate grey JPEG,
  // which loads as Alpha8.
  GBitmap *alpha = readBitmapBytes(".jpg", readWholeFile(base + ".alpha.jpg"));
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(colour->format, GBitmap::FormatRGB24);
  EXPECT_EQ(alpha->format, GBitmap::FormatAlpha8);
  // The last pixel of the 8x4 image, with room for JPEG loss.
  EXPECT_NEAR(*alpha->getAddress(7, 3), patternAlpha(7, 3), 12);
  delete colour;
  delete alpha;
}

TEST(PngToJpg, TheScriptFunctionWritesOnlyInsideTheGameFolders)
{
  const std::string outside = ::testing::TempDir() + "/kv_png2jpg_outside.png";
  writeWholeFile(outside, readFixture("png_rgba.png"));
  const std::string jpg = outside.substr(0, outside.size() - 4) + ".jpg";
  // A JPEG left over from an earlier run would make the final check fail, so it is removed first.
  std::remove(jpg.c_str());
  // Two ways out of the folders: an absolute path, and a relative one that climbs with "..". The
  // second file is never created, and the message must still be about the folder.
  for (const std::string &name : {outside, std::string("../kv_png2jpg_up.png")}) {
    ConsoleCapture console;
    const char *argv[] = {"png2jpg", name.c_str()};
    // Called through the console as a script would, with the function name as the first argument.
    // The result arrives as text, hence the string comparison.
    EXPECT_STREQ(Con::executeFunction(2, argv), "-1") << name;
    EXPECT_TRUE(console.contains("is outside the game and user data folders")) << name;
  }
  // access() returns 0 for a file that exists, so a nonzero result means no JPEG was written.
  EXPECT_NE(access(jpg.c_str(), F_OK), 0);
  std::remove(outside.c_str());
}

TEST(PngToJpg, FailuresReturnMinusOne)
{
  const std::string grey = testFilePath("_grey.png");
  writeWholeFile(grey, readFixture("png_grey.png"));
  const std::string notPng = testFilePath("_text.png");
  writeWholeFile(notPng, {'h', 'e', 'l', 'l', 'o'});
  struct Case {
    std::string file;
    const char *message;
  };
  // The cases stop at successive stages: the file cannot be opened, its contents are not a PNG,
  // and a valid PNG loads as Alpha8, which has no colour to convert.
  const Case cases[] = {
      {testFilePath("_missing.png"), "for reading"},
      {notPng, "as a .PNG"},
      {grey, "is not a 24 or 32-bit .PNG"},
  };
  for (const Case &c : cases) {
    ConsoleCapture console;
    EXPECT_EQ(bitmapPngToJpg(c.file.c_str(), 90), -1);
    EXPECT_TRUE(console.contains(c.message)) << c.file;
  }
}

} // namespace
