/*
 * Checks the routines that halve an image level by averaging 2 x 2 blocks, or pairs when the level
 * is one pixel wide or high. They are called directly and through two global function pointers,
 * which initBitmapRoutines fills from the processor flags. For RGB the plain routine rounds and
 * the packed one truncates, so the expected bytes depend on the flags. Tests that refill the
 * pointers hold a SlotGuard, which keeps the choice from leaking into other tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "math/bitmapExtrude.h"
#include "platform/platformProcessor.h"

namespace {

// Red lands in bits 11 to 15, green in 6 to 10, blue in 1 to 5 and alpha in bit 0. Nothing is
// masked, so colours must stay within 0 to 31 and alpha within 0 to 1.
U16 pixel5551(U32 r, U32 g, U32 b, U32 a) { return U16(r << 11 | g << 6 | b << 1 | a); }

// Puts the slots back as they were.
struct SlotGuard {
  // Read when the guard is constructed, so declare the guard before the first initBitmapRoutines
  // call.
  ExtrudeMip5551Routine s5551 = bitmapExtrude5551;
  ExtrudeMipRGBRoutine rgb = bitmapExtrudeRGB;
  ~SlotGuard()
  {
    bitmapExtrude5551 = s5551;
    bitmapExtrudeRGB = rgb;
  }
};

struct RgbCase {
  const char *name;
  U32 height, width;
  std::vector<U8> src;
  std::vector<U8> plain, packed; // expected of each routine
};

} // namespace

TEST(BitmapExtrude, ProcessorDetectionChoosesTheRoutines)
{
  SlotGuard guard;
  EXPECT_EQ(Processor::installBitmapDownSamplers, &initBitmapRoutines);

  initBitmapRoutines(Processor::PortableCode | Processor::FPU);
  EXPECT_EQ(bitmapExtrude5551, &extrudeMip5551);
  EXPECT_EQ(bitmapExtrudeRGB, &extrudeMipRGB_C);

  // MMX changes the RGB slot only; the 5551 slot holds the same routine either way.
  initBitmapRoutines(Processor::PortableCode | Processor::MMX);
  EXPECT_EQ(bitmapExtrude5551, &extrudeMip5551);
  EXPECT_EQ(bitmapExtrudeRGB, &extrudeMipRGB_MMX);
}

TEST(BitmapExtrude, RgbInEachSlot)
{
  // The first block of the 6 x 2 case has blues 200, 201, 202 and 203, sum 806: plain gives (806 +
  // 2) >> 2 = 202, packed 806 >> 2 = 201. In the column and row cases two pixels are averaged with
  // rounding up, as 10 and 11 give 11.
  const RgbCase cases[] = {
      {"6 x 2: the packed routine truncates",
       2,
       6,
       {1, 10, 200, 1, 20, 201, 255, 0, 7, 255, 0, 8, 1, 0, 255, 2, 0, 255, // row 0
        1, 30, 202, 2, 41, 203, 254, 1, 9, 255, 0, 9, 2, 0, 255, 2, 0, 255},
       {1, 25, 202, 255, 0, 8, 2, 0, 255},
       {1, 25, 201, 254, 0, 8, 1, 0, 255}},
      // Too narrow for the packed routine: both round.
      {"2 x 2", 2, 2, {1, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0}, {2, 0, 0}, {2, 0, 0}},
      {"1 x 4 column", 4, 1, {10, 20, 30, 11, 21, 31, 0, 0, 0, 255, 255, 254},
       {11, 21, 31, 128, 128, 127}, {11, 21, 31, 128, 128, 127}},
      {"4 x 1 row", 1, 4, {10, 20, 30, 11, 21, 31, 0, 0, 0, 255, 255, 254},
       {11, 21, 31, 128, 128, 127}, {11, 21, 31, 128, 128, 127}},
      {"1 x 1", 1, 1, {7, 8, 9}, {7, 8, 9}, {7, 8, 9}},
  };
  SlotGuard guard;
  for (const RgbCase &c : cases) {
    for (bool mmx : {false, true}) {
      initBitmapRoutines(Processor::PortableCode | (mmx ? U32(Processor::MMX) : 0u));
      const std::vector<U8> &expected = mmx ? c.packed : c.plain;
      // One spare pixel of 0xEE follows the level to show writes past its end.
      std::vector<U8> dst(expected.size() + 3, 0xEE);
      bitmapExtrudeRGB(c.src.data(), dst.data(), c.height, c.width);
      EXPECT_EQ(std::vector<U8>(dst.begin(), dst.end() - 3), expected) << c.name << (mmx ? " packed" : " plain");
      EXPECT_EQ(dst.back(), 0xEE) << c.name; // nothing past the level
    }
  }
}

TEST(BitmapExtrude, PackedRgbOverALargerLevel)
{
  // 16 x 8 of a ramp: the packed result is the plain one, or one below it.
  const U32 w = 16, h = 8;
  std::vector<U8> src(w * h * 3);
  for (U32 i = 0; i < src.size(); i++)
    src[i] = U8(i * 37 + i / 7);
  std::vector<U8> plain(w * h * 3 / 4), packed(w * h * 3 / 4);
  extrudeMipRGB_C(src.data(), plain.data(), h, w);
  extrudeMipRGB_MMX(src.data(), packed.data(), h, w);
  for (U32 i = 0; i < plain.size(); i++) {
    // Turns a byte index back into its block and channel: i = 29 is pixel 9, so x = 1, y = 1, k =
    // 2, and the source block starts at byte (32 + 2) * 3 + 2 = 104.
    const U32 x = (i / 3) % (w / 2), y = (i / 3) / (w / 2), k = i % 3;
    const U8 *s = &src[(2 * y * w + 2 * x) * 3 + k];
    const U32 sum = s[0] + s[3] + s[w * 3] + s[w * 3 + 3];
    ASSERT_EQ(packed[i], sum >> 2) << i;
    ASSERT_EQ(plain[i], (sum + 2) >> 2) << i;
  }
}

TEST(BitmapExtrude, Format5551InItsSlot)
{
  struct Case {
    const char *name;
    U32 height, width;
    std::vector<U16> src, expected;
  };
  // Each channel is averaged by itself and truncated, and alpha comes out 0 whatever went in. In
  // the 2 x 2 case red is 122 >> 2 = 30, green 6 >> 2 = 1 and blue 123 >> 2 = 30. Even the 1 x 1
  // copy loses its alpha bit.
  const Case cases[] = {
      {"2 x 2",
       2,
       2,
       {pixel5551(31, 0, 31, 1), pixel5551(31, 1, 31, 1), pixel5551(30, 2, 31, 1), pixel5551(30, 3, 30, 1)},
       {pixel5551(30, 1, 30, 0)}},
      {"4 x 2",
       2,
       4,
       {pixel5551(1, 2, 3, 0), pixel5551(1, 2, 3, 0), pixel5551(31, 31, 31, 1), pixel5551(31, 31, 31, 1),
        pixel5551(2, 2, 3, 0), pixel5551(1, 3, 4, 0), pixel5551(31, 31, 31, 1), pixel5551(0, 0, 0, 1)},
       {pixel5551(1, 2, 3, 0), pixel5551(23, 23, 23, 0)}},
      {"1 x 2 column", 2, 1, {pixel5551(3, 31, 0, 1), pixel5551(4, 30, 1, 1)}, {pixel5551(3, 30, 0, 0)}},
      {"2 x 1 row", 1, 2, {pixel5551(3, 31, 0, 1), pixel5551(4, 30, 1, 1)}, {pixel5551(3, 30, 0, 0)}},
      {"1 x 1", 1, 1, {pixel5551(9, 8, 7, 1)}, {pixel5551(9, 8, 7, 0)}},
  };
  SlotGuard guard;
  initBitmapRoutines(Processor::PortableCode | Processor::MMX);
  for (const Case &c : cases) {
    std::vector<U16> dst(c.expected.size() + 1, 0xEEEE);
    bitmapExtrude5551(c.src.data(), dst.data(), c.height, c.width);
    EXPECT_EQ(std::vector<U16>(dst.begin(), dst.end() - 1), c.expected) << c.name;
    EXPECT_EQ(dst.back(), 0xEEEE) << c.name;
  }
}
