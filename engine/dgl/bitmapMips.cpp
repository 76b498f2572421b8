#include "dgl/bitmapMips.h"

#include "platform/platform.h"
#include "platform/platformProcessor.h"

ExtrudeMipFn extrudeMipPaletted = extrudeMipPaletted_C;
ExtrudeMipFn extrudeMipRGB = extrudeMipRGB_C;
ExtrudeMipFn extrudeMipRGBA = extrudeMipRGBA_C;
ExtrudeMipFn extrudeMip5551 = extrudeMip5551_C;
ConvertRGBTo5551Fn convertRGBTo5551 = convertRGBTo5551_C;

static U32 halfOf(U32 n) { return n > 1 ? n / 2 : 1; }

void extrudeMipPaletted_C(const void *, void *dst, U32 srcHeight, U32 srcWidth)
{
  dMemset(dst, 0, dsize_t(halfOf(srcWidth)) * halfOf(srcHeight));
}

// Shared by the RGB and RGBA routines: bpp bytes per pixel, every byte a channel.
static void extrudeMipBytes(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth, U32 bpp)
{
  const U32 dstWidth = halfOf(srcWidth), dstHeight = halfOf(srcHeight);
  // A single row stands for both rows of each pair.
  const U32 stride = srcHeight == 1 ? 0 : srcWidth * bpp;
  if (srcWidth == 1) {
    for (U32 y = 0; y < dstHeight; y++) {
      const U8 *a = src + dsize_t(y) * 2 * stride;
      for (U32 c = 0; c < bpp; c++)
        *dst++ = U8((a[c] + a[stride + c] + 1) >> 1);
    }
    return;
  }
  for (U32 y = 0; y < dstHeight; y++) {
    const U8 *row = src + dsize_t(y) * 2 * stride;
    for (U32 x = 0; x < dstWidth; x++) {
      const U8 *a = row + dsize_t(x) * 2 * bpp;
      for (U32 c = 0; c < bpp; c++)
        *dst++ = U8((a[c] + a[bpp + c] + a[stride + c] + a[stride + bpp + c] + 2) >> 2);
    }
  }
}

void extrudeMipRGB_C(const void *src, void *dst, U32 srcHeight, U32 srcWidth)
{
  extrudeMipBytes(static_cast<const U8 *>(src), static_cast<U8 *>(dst), srcHeight, srcWidth, 3);
}

void extrudeMipRGBA_C(const void *src, void *dst, U32 srcHeight, U32 srcWidth)
{
  extrudeMipBytes(static_cast<const U8 *>(src), static_cast<U8 *>(dst), srcHeight, srcWidth, 4);
}

// Mean of n 5551 words, channel by channel.
static U16 average5551(const U16 *const *pixels, U32 n)
{
  U32 r = 0, g = 0, b = 0, a = 0;
  for (U32 i = 0; i < n; i++) {
    U32 p = *pixels[i];
    r += (p >> 11) & 0x1F;
    g += (p >> 6) & 0x1F;
    b += (p >> 1) & 0x1F;
    a += p & 1;
  }
  // An opaque texture stays opaque; a mixed block follows the majority.
  U32 alpha = a * 2 >= n ? 1 : 0;
  return U16(((r / n) << 11) | ((g / n) << 6) | ((b / n) << 1) | alpha);
}

void extrudeMip5551_C(const void *srcV, void *dstV, U32 srcHeight, U32 srcWidth)
{
  const U16 *src = static_cast<const U16 *>(srcV);
  U16 *dst = static_cast<U16 *>(dstV);
  const U32 dstWidth = halfOf(srcWidth), dstHeight = halfOf(srcHeight);
  const U32 stride = srcHeight == 1 ? 0 : srcWidth;
  for (U32 y = 0; y < dstHeight; y++) {
    const U16 *row = src + dsize_t(y) * 2 * stride;
    if (srcWidth == 1) {
      const U16 *column[2] = {row, row + stride};
      *dst++ = average5551(column, 2);
      continue;
    }
    for (U32 x = 0; x < dstWidth; x++) {
      const U16 *a = row + dsize_t(x) * 2;
      const U16 *block[4] = {a, a + 1, a + stride, a + stride + 1};
      *dst++ = average5551(block, 4);
    }
  }
}

void convertRGBTo5551_C(U8 *pixels, U32 count)
{
  U16 *out = reinterpret_cast<U16 *>(pixels);
  for (U32 i = 0; i < count; i++) {
    const U8 *p = pixels + dsize_t(i) * 3;
    // Each word is written at or before the bytes it was made from.
    U16 w = U16(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) | 1);
    dMemcpy(out + i, &w, sizeof(w));
  }
}

void installBitmapRoutines(U32)
{
  extrudeMipPaletted = extrudeMipPaletted_C;
  extrudeMipRGB = extrudeMipRGB_C;
  extrudeMipRGBA = extrudeMipRGBA_C;
  extrudeMip5551 = extrudeMip5551_C;
  convertRGBTo5551 = convertRGBTo5551_C;
}

namespace {
// Processor start-up calls the installer once it knows the processor.
struct InstallerHook {
  InstallerHook() { Processor::installBitmapDownSamplers = installBitmapRoutines; }
} gInstallerHook;
} // namespace
