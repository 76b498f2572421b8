// Plain mip down-samplers, the routine slots and their installation.
#include "math/bitmapExtrude.h"

#include "platform/platformProcessor.h"

// Both slots start on the plain routines, so they can be called before initBitmapRoutines has run.
ExtrudeMip5551Routine bitmapExtrude5551 = extrudeMip5551;
ExtrudeMipRGBRoutine bitmapExtrudeRGB = extrudeMipRGB_C;

namespace {

U32 halfOf(U32 size) { return size > 1 ? size / 2 : 1; }

// The three 5-bit channels of a 5551 pixel at their places, alpha dropped.
constexpr U32 RedShift = 11, GreenShift = 6, BlueShift = 1;

U32 channel(U16 p, U32 shift) { return (p >> shift) & 31; }

// count must equal 1 << log2Count, since the shift does the division. It truncates: reds 31, 30,
// 30, 30 sum to 121 and give 30. Bit 0 of the result is clear.
U16 averageOf5551(const U16 *pixels[], U32 count, U32 log2Count)
{
  U32 r = 0, g = 0, b = 0;
  for (U32 i = 0; i < count; i++) {
    r += channel(*pixels[i], RedShift);
    g += channel(*pixels[i], GreenShift);
    b += channel(*pixels[i], BlueShift);
  }
  r >>= log2Count, g >>= log2Count, b >>= log2Count;
  return U16(r << RedShift | g << GreenShift | b << BlueShift);
}

// Installs the chooser into processor detection before it runs.
struct RoutineInstaller {
  RoutineInstaller() { Processor::installBitmapDownSamplers = initBitmapRoutines; }
} sRoutineInstaller;

} // namespace

// Writes dst without row padding. An odd size above 1 loses its last row or column: width 5 gives
// 2.
void extrudeMip5551(const U16 *src, U16 *dst, U32 srcHeight, U32 srcWidth)
{
  const U32 dstHeight = halfOf(srcHeight), dstWidth = halfOf(srcWidth);
  // A single row stands for both rows of each pair.
  const U32 rowStep = srcHeight > 1 ? srcWidth : 0;
  for (U32 r = 0; r < dstHeight; r++) {
    const U16 *top = src + 2 * r * rowStep, *bottom = top + rowStep;
    for (U32 c = 0; c < dstWidth; c++) {
      if (srcWidth == 1) {
        // When the height is 1 too, both pointers name the same pixel, so its colour comes through
        // unchanged.
        const U16 *pair[] = {top, bottom};
        *dst++ = averageOf5551(pair, 2, 1);
        continue;
      }
      const U16 *block[] = {top + 2 * c, top + 2 * c + 1, bottom + 2 * c, bottom + 2 * c + 1};
      *dst++ = averageOf5551(block, 4, 2);
    }
  }
}

// Unlike the 5551 routine this rounds to nearest: 10, 10, 11, 11 gives (42 + 2) >> 2 = 11.
void extrudeMipRGB_C(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth)
{
  const U32 dstHeight = halfOf(srcHeight), dstWidth = halfOf(srcWidth);
  const U32 rowStep = srcHeight > 1 ? srcWidth * 3 : 0;
  for (U32 r = 0; r < dstHeight; r++) {
    const U8 *top = src + 2 * r * rowStep, *bottom = top + rowStep;
    for (U32 c = 0; c < dstWidth; c++) {
      for (U32 k = 0; k < 3; k++) {
        // With one column c stays 0, so k alone selects the byte, and only the two rows are
        // averaged.
        if (srcWidth == 1) {
          *dst++ = U8((top[k] + bottom[k] + 1) >> 1);
          continue;
        }
        const U32 a = 6 * c + k;
        *dst++ = U8((top[a] + top[a + 3] + bottom[a] + bottom[a + 3] + 2) >> 2);
      }
    }
  }
}

void initBitmapRoutines(U32 properties)
{
  // Resetting both slots first means a later call without the MMX bit goes back to the plain RGB
  // routine.
  bitmapExtrude5551 = extrudeMip5551;
  bitmapExtrudeRGB = extrudeMipRGB_C;
  if (properties & Processor::MMX)
    bitmapExtrudeRGB = extrudeMipRGB_MMX;
}
