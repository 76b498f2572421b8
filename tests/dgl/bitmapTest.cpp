// GBitmap itself: allocation and mip chains, down-sampling, pixel access,
// rectangle copies, the ".dbm" stream form and loading by name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/memStream.h"
#include "dgl/bitmapMips.h"
#include "dgl/gBitmap.h"
#include "dglTestUtil.h"
#include "platform/platformFile.h"

namespace {

// Checks bitmaps at the level of single bytes: a test builds one of a few pixels, writes known
// values, runs one operation and compares the result with numbers worked out by hand. Tests with
// many inputs loop over a local table and name the failing row through SCOPED_TRACE. The stream
// tests share three helpers: one makes a bitmap with a palette and mip levels, one turns a bitmap
// into bytes, one compares two bitmaps field by field. Bitmaps that come back from a reader or
// loader are on the heap and are deleted by the test. The loading tests write their image files
// before they ask for them by name.
struct ChainCase {
  U32 width, height;
  bool mips;
  GBitmap::BitmapFormat format;
  U32 levels;
  U32 byteSize;
};

// The level count follows from halving both sides, never below 1, until both are 1. 256 x 64 runs
// 128 x 32, 64 x 16 and so on to 4 x 1, 2 x 1 and 1 x 1, nine levels in all.
TEST(Bitmap, MipChainSizesAndOffsets)
{
  // One row stands for each rule. 100 is no power of two, so asking for mips still gives one
  // level. 2048 x 1 fills the offset table exactly: twelve levels, 2048 + 1024 + ... + 1 = 4095
  // bytes. 4096 x 2 would need thirteen and falls back to one.
  const ChainCase cases[] = {
      {256, 64, true, GBitmap::FormatRGB24, 9, 3 * (16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 2 + 1)},
      {100, 64, true, GBitmap::FormatRGB24, 1, 100 * 64 * 3},
      {64, 64, false, GBitmap::FormatRGBA32, 1, 64 * 64 * 4},
      {1, 1, true, GBitmap::FormatAlpha8, 1, 1},
      {2048, 1, true, GBitmap::FormatAlpha8, 12, 4095},
      {4, 4, true, GBitmap::FormatRGB5551, 3, 2 * (16 + 4 + 1)},
      // A chain longer than the twelve-entry table is not made.
      {4096, 2, true, GBitmap::FormatAlpha8, 1, 8192},
  };
  for (const ChainCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
    GBitmap bmp(c.width, c.height, c.mips, c.format);
    EXPECT_EQ(bmp.getNumMipLevels(), c.levels);
    EXPECT_EQ(bmp.getByteSize(), c.byteSize);
    // Levels lie one after another without padding, so each offset is the sum of the sizes before
    // it, and the sum after the last level must be the whole byte size.
    U32 offset = 0;
    for (U32 i = 0; i < bmp.getNumMipLevels(); i++) {
      EXPECT_EQ(bmp.mipLevelOffsets[i], offset) << "level " << i;
      offset += bmp.getMipWidth(i) * bmp.getMipHeight(i) * bmp.getBytesPerPixel();
    }
    EXPECT_EQ(offset, bmp.getByteSize());
    // Table entries past the last level hold U32_MAX, which cannot be mistaken for a real offset.
    for (U32 i = bmp.getNumMipLevels(); i < GBitmap::c_maxMipLevels; i++)
      EXPECT_EQ(bmp.mipLevelOffsets[i], U32_MAX);
    // New pixels start as 0xFF in every level. Other tests rely on this fill to tell which bytes
    // an operation left alone. ASSERT stops at the first wrong byte instead of reporting
    // thousands.
    for (U32 i = 0; i < bmp.getByteSize(); i++)
      ASSERT_EQ(bmp.bits[i], 0xFF) << "byte " << i;
  }
}

TEST(Bitmap, LevelSizesNeverFallBelowOne)
{
  GBitmap bmp(256, 64, true, GBitmap::FormatRGB24);
  // 256 >> 7 is 2, while 64 >> 7 is 0 and has to be raised to 1.
  EXPECT_EQ(bmp.getMipWidth(7), 2u);
  EXPECT_EQ(bmp.getMipHeight(7), 1u);
  EXPECT_EQ(bmp.getMipWidth(8), 1u);
  // Level 11 lies beyond this nine-level chain, and the size query still answers 1.
  EXPECT_EQ(bmp.getMipHeight(11), 1u);
  // Level 1 is 128 pixels wide, so pixel (1, 2) is two rows and one pixel in: 257 pixels of 3
  // bytes, 771 bytes past the start of the level.
  EXPECT_EQ(bmp.getPixelAddress(1, 2, 1), bmp.bits + bmp.mipLevelOffsets[1] + (2 * 128 + 1) * 3);
}

TEST(Bitmap, ReallocationKeepsPixelsAndPalette)
{
  GBitmap bmp(4, 4, false, GBitmap::FormatPaletted8);
  bmp.palette = new GPalette;
  bmp.palette->colors[3].set(1, 2, 3, 4);
  for (U32 i = 0; i < 16; i++)
    bmp.bits[i] = U8(i);
  // Size and format stay the same and only the chain is added, so level 0 and the palette have to
  // be carried over into the new allocation.
  bmp.allocateBitmap(4, 4, true, GBitmap::FormatPaletted8);
  ASSERT_EQ(bmp.getNumMipLevels(), 3u);
  for (U32 i = 0; i < 16; i++)
    EXPECT_EQ(bmp.bits[i], i);
  // Byte 16 is the first of level 1. Allocation only makes room for the lower levels; filling them
  // from level 0 is left to extrudeMipLevels.
  EXPECT_EQ(bmp.bits[16], 0xFF);
  ASSERT_NE(bmp.palette, nullptr);
  EXPECT_EQ(bmp.palette->colors[3], ColorI(1, 2, 3, 4));
}

TEST(Bitmap, CopyIsDeepAndDeleteImageEmpties)
{
  GBitmap bmp(2, 2, true, GBitmap::FormatPaletted8);
  bmp.palette = new GPalette;
  bmp.palette->paletteType = GPalette::RGBA;
  bmp.palette->colors[0].set(9, 8, 7, 6);
  bmp.bits[0] = 42;
  GBitmap copy(bmp);
  // The source is changed after the copy was made. Shared pixels or a shared palette would show 1
  // and (0, 0, 0, 0) in the copy below.
  bmp.bits[0] = 1;
  bmp.palette->colors[0].set(0, 0, 0, 0);
  EXPECT_EQ(copy.bits[0], 42);
  EXPECT_EQ(copy.getNumMipLevels(), 2u);
  EXPECT_EQ(copy.mipLevelOffsets[1], 4u);
  ASSERT_NE(copy.palette, nullptr);
  EXPECT_EQ(copy.palette->paletteType, U32(GPalette::RGBA));
  EXPECT_EQ(copy.palette->colors[0], ColorI(9, 8, 7, 6));

  copy.deleteImage();
  EXPECT_EQ(copy.bits, nullptr);
  EXPECT_EQ(copy.palette, nullptr);
  // The four values are unsigned, so one sum of zero stands for all of them being zero.
  EXPECT_EQ(copy.getByteSize() + copy.width + copy.height + copy.getNumMipLevels(), 0u);
  // The format outlives the pixels.
  EXPECT_EQ(copy.getFormat(), GBitmap::FormatPaletted8);
}

// Down-sampling -------------------------------------------------------------

TEST(BitmapMips, RgbAndRgbaAverageBlocksWithRounding)
{
  for (U32 bpp : {3u, 4u}) {
    SCOPED_TRACE(bpp);
    GBitmap bmp(4, 2, true, bpp == 3 ? GBitmap::FormatRGB24 : GBitmap::FormatRGBA32);
    // Channel c of pixel (x, y): distinct values whose block sums need rounding.
    for (U32 y = 0; y < 2; y++)
      for (U32 x = 0; x < 4; x++)
        for (U32 c = 0; c < bpp; c++)
          bmp.getAddress(x, y)[c] = U8(x * 37 + y * 11 + c * 50 + (x == 1 ? 1 : 0));
    // The chain is 4 x 2, 2 x 1, 1 x 1, so one call goes through both the 2 x 2 block case and the
    // single-row case.
    bmp.extrudeMipLevels();
    ASSERT_EQ(bmp.getNumMipLevels(), 3u);
    for (U32 x = 0; x < 2; x++) {
      for (U32 c = 0; c < bpp; c++) {
        // The sum is taken from the stored bytes, because the fill formula can pass 255: x 3, y 1,
        // channel 3 gives 272, which is stored as 16.
        U32 sum = 0;
        for (U32 dy = 0; dy < 2; dy++)
          for (U32 dx = 0; dx < 2; dx++)
            sum += bmp.getAddress(2 * x + dx, dy)[c];
        // Adding 2 before the shift rounds to nearest. Channel 0 of the first block holds 0, 38,
        // 11 and 49, sum 98, and gives 25 where plain truncation would give 24.
        EXPECT_EQ(bmp.getAddress(x, 0, 1)[c], (sum + 2) >> 2) << "x " << x << " channel " << c;
      }
    }
    // 2 x 1 to 1 x 1: the single row stands for both rows.
    for (U32 c = 0; c < bpp; c++) {
      // The inputs are the rounded bytes of level 1, not those of level 0, since each level is
      // made from the one before it. Averaging the original eight pixels could differ by one.
      U32 a = bmp.getAddress(0, 0, 1)[c], b = bmp.getAddress(1, 0, 1)[c];
      EXPECT_EQ(bmp.getAddress(0, 0, 2)[c], (2 * a + 2 * b + 2) >> 2);
    }
  }
}

// With a width of 1 there are no column pairs, so two rows are averaged with 1 added for rounding:
// 10 and 21 give 16, 100 and 200 give 150, and then 16 and 150 give 83.
TEST(BitmapMips, OnePixelColumnAveragesRowPairs)
{
  GBitmap bmp(1, 4, true, GBitmap::FormatRGB24);
  const U8 rows[4] = {10, 21, 100, 200};
  for (U32 y = 0; y < 4; y++)
    bmp.getAddress(0, y)[0] = bmp.getAddress(0, y)[1] = bmp.getAddress(0, y)[2] = rows[y];
  bmp.extrudeMipLevels();
  ASSERT_EQ(bmp.getNumMipLevels(), 3u);
  EXPECT_EQ(bmp.getAddress(0, 0, 1)[0], (10 + 21 + 1) >> 1);
  EXPECT_EQ(bmp.getAddress(0, 1, 1)[1], (100 + 200 + 1) >> 1);
  EXPECT_EQ(bmp.getAddress(0, 0, 2)[2], (16 + 150 + 1) >> 1);
}

// Packs red into bits 11 to 15, green into 6 to 10, blue into 1 to 5 and opacity into bit 0.
// Nothing is masked, so colours must stay within 0 to 31 and opacity within 0 to 1, or they spill
// into their neighbours.
U16 word5551(U32 r, U32 g, U32 b, U32 a) { return U16((r << 11) | (g << 6) | (b << 1) | a); }

TEST(BitmapMips, Rgb5551TruncatesChannelsAndKeepsOpacity)
{
  struct Case {
    U16 pixels[4];
    U16 expected;
  };
  // Colours are summed and shifted without rounding. In the first row red is 31 + 30 + 31 + 31 =
  // 123, which gives 30, and green is 0 + 1 + 2 + 2 = 5, which gives 1. Opacity is decided by
  // count instead: one opaque pixel in four gives 0, two in four give 1.
  const Case cases[] = {
      // Opaque sources stay opaque.
      {{word5551(31, 0, 1, 1), word5551(30, 1, 1, 1), word5551(31, 2, 1, 1), word5551(31, 2, 2, 1)},
       word5551(30, 1, 1, 1)},
      {{word5551(4, 4, 4, 0), word5551(4, 4, 4, 0), word5551(4, 4, 4, 0), word5551(4, 4, 4, 0)}, word5551(4, 4, 4, 0)},
      // A mixed block follows the majority; a tie is opaque.
      {{word5551(0, 0, 0, 1), word5551(0, 0, 0, 0), word5551(0, 0, 0, 0), word5551(0, 0, 0, 0)}, word5551(0, 0, 0, 0)},
      {{word5551(0, 0, 0, 1), word5551(0, 0, 0, 1), word5551(0, 0, 0, 0), word5551(0, 0, 0, 0)}, word5551(0, 0, 0, 1)},
  };
  for (const Case &c : cases) {
    GBitmap bmp(2, 2, true, GBitmap::FormatRGB5551);
    dMemcpy(bmp.bits, c.pixels, sizeof(c.pixels));
    bmp.extrudeMipLevels();
    U16 got;
    dMemcpy(&got, bmp.getBits(1), 2);
    EXPECT_EQ(got, c.expected) << std::hex << got << " vs " << c.expected;
  }
}

TEST(BitmapMips, FormatsWithoutFilterKeepTheirFillAndPaletteIndicesClear)
{
  GBitmap alpha(4, 4, false, GBitmap::FormatAlpha8);
  dMemset(alpha.bits, 7, alpha.byteSize);
  // The bitmap was made without mips, so the call has to build the chain itself while keeping
  // level 0. For this format the new levels are then left at the 0xFF fill.
  alpha.extrudeMipLevels();
  ASSERT_EQ(alpha.getNumMipLevels(), 3u);
  EXPECT_EQ(alpha.getBits(0)[15], 7);
  for (U32 i = alpha.mipLevelOffsets[1]; i < alpha.byteSize; i++)
    EXPECT_EQ(alpha.bits[i], 0xFF);

  GBitmap paletted(4, 4, false, GBitmap::FormatPaletted8);
  dMemset(paletted.bits, 7, paletted.byteSize);
  // Palette indices cannot be averaged into a meaningful colour, so the lower levels are set to
  // index 0 rather than filtered or left at 0xFF.
  paletted.extrudeMipLevels();
  for (U32 i = paletted.mipLevelOffsets[1]; i < paletted.byteSize; i++)
    EXPECT_EQ(paletted.bits[i], 0);

  // Without a power-of-two size there is no chain to fill.
  GBitmap odd(6, 4, false, GBitmap::FormatRGB24);
  odd.extrudeMipLevels();
  EXPECT_EQ(odd.getNumMipLevels(), 1u);
}

TEST(BitmapMips, ClearBordersZeroesEdgesOfEveryLowerLevel)
{
  GBitmap bmp(8, 8, false, GBitmap::FormatRGB24);
  dMemset(bmp.bits, 100, bmp.byteSize);
  bmp.extrudeMipLevels(true);
  ASSERT_EQ(bmp.getNumMipLevels(), 4u);
  EXPECT_EQ(bmp.getAddress(0, 0)[0], 100); // level 0 untouched
  for (U32 y = 0; y < 4; y++)
    for (U32 x = 0; x < 4; x++) {
      // Level 1 is 4 x 4, so twelve of its pixels are border and only the inner 2 x 2 keeps the
      // average of 100.
      const bool border = x == 0 || y == 0 || x == 3 || y == 3;
      EXPECT_EQ(bmp.getAddress(x, y, 1)[1], border ? 0 : 100) << x << "," << y;
    }
  // Levels 2 and 3 are 2 x 2 and 1 x 1. Every pixel there touches an edge, so both end up entirely
  // zero.
  for (U32 i = bmp.mipLevelOffsets[2]; i < bmp.byteSize; i++)
    EXPECT_EQ(bmp.bits[i], 0);
}

// Two pixels of three bytes shrink to two words in the first four bytes of the same buffer. Each
// channel loses its low three bits, so 255 becomes 31, 8 becomes 1, 7 becomes 0 and 16 becomes 2,
// and the opacity bit is set.
TEST(BitmapMips, RgbTo5551ConversionInPlace)
{
  U8 pixels[6] = {255, 0, 8, 7, 255, 16};
  convertRGBTo5551(pixels, 2);
  U16 words[2];
  dMemcpy(words, pixels, 4);
  EXPECT_EQ(words[0], word5551(31, 0, 1, 1));
  EXPECT_EQ(words[1], word5551(0, 31, 2, 1));
}

// Pixel access --------------------------------------------------------------

TEST(BitmapPixels, GetAndSetColorByFormat)
{
  struct Case {
    GBitmap::BitmapFormat format;
    ColorI set;
    bool settable;
    ColorI expected;
  };
  // The one-channel formats store the alpha of the given colour and read it back in all four
  // channels. RGB24 drops alpha and reads as 255. RGB5551 takes channels as 0 to 31 and turns its
  // single opacity bit into 0 or 255. RGB565 refuses both reading and writing.
  const Case cases[] = {
      {GBitmap::FormatIntensity8, ColorI(1, 2, 3, 40), true, ColorI(40, 40, 40, 40)},
      {GBitmap::FormatAlpha8, ColorI(1, 2, 3, 41), true, ColorI(41, 41, 41, 41)},
      {GBitmap::FormatLuminance8, ColorI(1, 2, 3, 42), true, ColorI(42, 42, 42, 42)},
      {GBitmap::FormatRGB24, ColorI(1, 2, 3, 4), true, ColorI(1, 2, 3, 255)},
      {GBitmap::FormatRGBA32, ColorI(1, 2, 3, 4), true, ColorI(1, 2, 3, 4)},
      {GBitmap::FormatRGB5551, ColorI(31, 7, 16, 1), true, ColorI(31, 7, 16, 255)},
      {GBitmap::FormatRGB5551, ColorI(3, 4, 5, 0), true, ColorI(3, 4, 5, 0)},
      {GBitmap::FormatRGB565, ColorI(1, 2, 3, 4), false, ColorI()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    GBitmap bmp(3, 2, false, c.format);
    // (2, 1) is the last pixel of a 3 x 2 bitmap. Below, x 3 and y 2 are each one step outside and
    // must be refused whatever the format.
    EXPECT_EQ(bmp.setColor(2, 1, c.set), c.settable);
    ColorI got(0, 0, 0, 0);
    EXPECT_EQ(bmp.getColor(2, 1, got), c.settable);
    if (c.settable) {
      EXPECT_EQ(got, c.expected);
    }
    EXPECT_FALSE(bmp.getColor(3, 0, got));
    EXPECT_FALSE(bmp.setColor(0, 2, c.set));
  }
}

TEST(BitmapPixels, Rgb5551AllOnesIsFullFiveBitWhite)
{
  GBitmap bmp(1, 1, false, GBitmap::FormatRGB5551);
  ColorI c;
  ASSERT_TRUE(bmp.getColor(0, 0, c)); // the fill is 0xFFFF
  // Five-bit channels are returned as stored, not stretched to 0 to 255, so white reads as 31.
  // Only opacity is widened.
  EXPECT_EQ(c, ColorI(31, 31, 31, 255));
}

TEST(BitmapPixels, PalettedReadsThePaletteAndIsNotWritten)
{
  GBitmap bmp(2, 1, false, GBitmap::FormatPaletted8);
  ColorI c;
  EXPECT_FALSE(bmp.getColor(0, 0, c)); // no palette yet
  bmp.palette = new GPalette;
  bmp.palette->colors[5].set(10, 20, 30, 40);
  bmp.bits[1] = 5;
  ASSERT_TRUE(bmp.getColor(1, 0, c));
  EXPECT_EQ(c, ColorI(10, 20, 30, 40));
  EXPECT_FALSE(bmp.setColor(1, 0, ColorI(1, 1, 1)));
  EXPECT_EQ(bmp.bits[1], 5);
  // The swapped form looks up the same palette entry and exchanges red and blue; green and alpha
  // keep their places.
  ASSERT_TRUE(bmp.getColorSwapped(1, 0, c));
  EXPECT_EQ(c, ColorI(30, 20, 10, 40));
}

TEST(BitmapPixels, CopyRectCopiesOnlyWhenEverythingFits)
{
  GBitmap src(4, 4, false, GBitmap::FormatAlpha8);
  for (U32 i = 0; i < 16; i++)
    src.bits[i] = U8(i);
  GBitmap dst(3, 3, false, GBitmap::FormatAlpha8);
  dMemset(dst.bits, 0, dst.byteSize);
  // Source pixel (1, 2) has the value 2 * 4 + 1 = 9. The block 9, 10 over 13, 14 lands at column
  // 1, row 0 of a destination three wide, which is bytes 1, 2, 4 and 5.
  dst.copyRect(&src, RectI(1, 2, 2, 2), Point2I(1, 0));
  const U8 expected[9] = {0, 9, 10, 0, 13, 14, 0, 0, 0};
  for (U32 i = 0; i < 9; i++)
    EXPECT_EQ(dst.bits[i], expected[i]) << i;

  GBitmap before(dst);
  // A copy that does not fit is dropped whole, not clipped. Here 3 + 2 passes the source width of
  // 4, and in the next call 2 + 2 passes the destination size of 3.
  dst.copyRect(&src, RectI(3, 3, 2, 1), Point2I(0, 0));  // leaves the source
  dst.copyRect(&src, RectI(0, 0, 2, 2), Point2I(2, 2));  // leaves the destination
  dst.copyRect(&src, RectI(-1, 0, 1, 1), Point2I(0, 0)); // negative corner
  GBitmap rgb(4, 4, false, GBitmap::FormatRGB24);
  dst.copyRect(&rgb, RectI(0, 0, 1, 1), Point2I(0, 0)); // another format
  EXPECT_EQ(dMemcmp(dst.bits, before.bits, 9), 0);
}

// The ".dbm" stream form -----------------------------------------------------

std::vector<U8> writeDbm(const GBitmap &bmp)
{
  // The stream writes into a fixed block of 64 KiB, which has to hold the whole file. It is then
  // cut to the stream position, the number of bytes written.
  std::vector<U8> buffer(1 << 16);
  MemStream out(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(bmp.write(out));
  buffer.resize(out.getPosition());
  return buffer;
}

// The levels take 8 + 2 + 1 = 11 bytes, the pixel length that the field positions of the damage
// test below depend on. Changing the size or format here moves every field after the pixels.
GBitmap makePalettedWithMips()
{
  GBitmap bmp(4, 2, true, GBitmap::FormatPaletted8);
  for (U32 i = 0; i < bmp.byteSize; i++)
    bmp.bits[i] = U8(i * 3);
  bmp.palette = new GPalette;
  bmp.palette->paletteType = 1;
  for (U32 i = 0; i < 256; i++)
    bmp.palette->colors[i].set(U8(i), U8(255 - i), U8(i / 2), U8(i ^ 0x55));
  return bmp;
}

void expectSameBitmap(const GBitmap &a, const GBitmap &b)
{
  EXPECT_EQ(a.format, b.format);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.bytesPerPixel, b.bytesPerPixel);
  EXPECT_EQ(a.numMipLevels, b.numMipLevels);
  // This has to be fatal, because the comparison after it reads byteSize bytes from both bitmaps.
  // ASSERT leaves only this helper, so the calling test carries on.
  ASSERT_EQ(a.byteSize, b.byteSize);
  EXPECT_EQ(dMemcmp(a.bits, b.bits, a.byteSize), 0);
  EXPECT_EQ(dMemcmp(a.mipLevelOffsets, b.mipLevelOffsets, sizeof(a.mipLevelOffsets)), 0);
  ASSERT_EQ(a.palette == nullptr, b.palette == nullptr);
  if (a.palette) {
    EXPECT_EQ(a.palette->paletteType, b.palette->paletteType);
    EXPECT_EQ(dMemcmp(a.palette->colors, b.palette->colors, sizeof(a.palette->colors)), 0);
  }
}

TEST(BitmapDbm, WriteThenReadGivesTheSameBitmap)
{
  GBitmap paletted = makePalettedWithMips();
  GBitmap rgba(8, 4, true, GBitmap::FormatRGBA32);
  for (U32 i = 0; i < rgba.byteSize; i++)
    rgba.bits[i] = U8(i * 7 + 1);
  for (const GBitmap *src : {&paletted, &rgba}) {
    std::vector<U8> bytes = writeDbm(*src);
    // The version word is written as 3 and not checked on reading.
    EXPECT_EQ(bytes[0], 3);
    for (U8 version : {U8(3), U8(7)}) {
      bytes[0] = version;
      GBitmap *back = readBitmapBytes(".dbm", bytes);
      ASSERT_NE(back, nullptr);
      expectSameBitmap(*src, *back);
      delete back;
    }
  }
}

TEST(BitmapDbm, InconsistentFilesAreRefused)
{
  const std::vector<U8> good = writeDbm(makePalettedWithMips());
  // Field positions: version 0, format 4, byteSize 8, pixels 12 (11 bytes),
  // width 23, height 27, levels 31, offsets 35.
  auto patched = [&](U32 at, U32 value) {
    // Each case damages its own copy of the good file, so exactly one field is wrong at a time.
    std::vector<U8> b = good;
    dMemcpy(&b[at], &value, 4);
    return b;
  };
  struct Case {
    const char *what;
    std::vector<U8> bytes;
  };
  // The patched offset belongs to level 1, which needs 2 bytes: 10 + 2 passes the 11 pixel bytes.
  // A width of 64 asks for 128 pixels at level 0. Thirteen levels would overrun the twelve-entry
  // offset table.
  const Case cases[] = {
      {"byte size past the data", patched(8, 0x7FFFFFF0)},
      {"no levels", patched(31, 0)},
      {"thirteen levels", patched(31, 13)},
      {"level outside the pixels", patched(35 + 4, 10)},
      {"width larger than the pixels", patched(23, 64)},
      {"zero height", patched(27, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleCapture console;
    EXPECT_EQ(readBitmapBytes(".dbm", c.bytes), nullptr);
    EXPECT_TRUE(console.hasError());
  }
  // Every proper prefix is tried, from the empty file to one missing its last byte, so the data
  // ends once inside each field.
  for (size_t cut = 0; cut < good.size(); cut++) {
    ConsoleCapture console;
    std::vector<U8> part(good.begin(), good.begin() + cut);
    EXPECT_EQ(readBitmapBytes(".dbm", part), nullptr) << "cut at " << cut;
  }
}

TEST(BitmapDbm, FailedReadLeavesTheBitmapEmpty)
{
  std::vector<U8> bytes = writeDbm(makePalettedWithMips());
  bytes.resize(bytes.size() - 10);
  // The bitmap owns pixels before the read, so the checks below also show that a failed read does
  // not leave the old contents in place.
  GBitmap bmp(2, 2);
  ByteStream stream(bytes);
  ConsoleCapture console;
  EXPECT_FALSE(bmp.read(stream));
  EXPECT_EQ(bmp.bits, nullptr);
  EXPECT_EQ(bmp.palette, nullptr);
  EXPECT_EQ(bmp.getNumMipLevels(), 0u);
}

// Loading by name -------------------------------------------------------------

TEST(BitmapLoad, ExtensionsInOrderThenParentFolders)
{
  const std::string root = testFilePath("_dir");
  Platform::createPath((root + "/a/b/c/").c_str());
  const std::vector<U8> png = readFixture("png_rgb.png");
  const std::vector<U8> jpg = readFixture("jpg_grey.jpg");
  writeWholeFile(root + "/a/b/tree.png", png);
  writeWholeFile(root + "/a/b/c/rock.png", png);
  writeWholeFile(root + "/a/b/c/rock.jpg", jpg);

  // The tree image exists only one folder up, in a/b, so this succeeds only if the search climbs
  // after a/b/c gives nothing.
  GBitmap *tree = GBitmap::load((root + "/a/b/c/tree").c_str());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->getFormat(), GBitmap::FormatRGB24);
  delete tree;

  // Both rock files sit in the same folder. The grey JPEG loads as Alpha8 and the PNG as RGB24, so
  // the format tells which one was chosen.
  GBitmap *rock = GBitmap::load((root + "/a/b/c/rock").c_str());
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->getFormat(), GBitmap::FormatAlpha8); // ".jpg" before ".png"
  delete rock;

  GBitmap *named = GBitmap::load((root + "/a/b/c/rock.png").c_str());
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->getFormat(), GBitmap::FormatRGB24);
  delete named;

  EXPECT_EQ(GBitmap::load((root + "/a/b/c/missing").c_str()), nullptr);
  EXPECT_EQ(GBitmap::load("nowhere"), nullptr);
  // A name of 600 characters has to end in a plain null result.
  EXPECT_EQ(GBitmap::load(std::string(600, 'x').c_str()), nullptr);
}

TEST(BitmapLoad, LoadersAreRegisteredByExtension)
{
  // The lambda captures nothing, and a static can be used inside it without a capture. Being
  // static it also keeps its contents, hence the clear before registering.
  static std::vector<std::string> seen;
  seen.clear();
  GBitmap::registerLoaders([](const char *ext, GBitmap::CreateFn create) {
    EXPECT_NE(create, nullptr);
    seen.push_back(ext);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{".jpg", ".png", ".gif", ".dbm", ".bmp", ".bm8"}));
  // The lookup ignores case and takes either a whole path or a bare extension. In the next check
  // the dot belongs to a folder name and does not count as an extension.
  EXPECT_EQ(GBitmap::findLoader("art/a.PNG"), GBitmap::findLoader(".png"));
  EXPECT_EQ(GBitmap::findLoader("art.d/readme"), nullptr);
  EXPECT_EQ(GBitmap::findLoader("a.tga"), nullptr);
}

} // namespace
