/*
 * Builds the next smaller mip level of an image and packs RGB bytes into 16-bit 5551 words. Each
 * level is half the size of its source, but at least 1 in each direction. The 5551 alpha step
 * changes only bit 0 of the words in dst, so their colour bits must be there before it runs.
 */
#include "dgl/bitmapMips.h"

#include "platform/platform.h"

ConvertRGBTo5551Fn convertRGBTo5551 = convertRGBTo5551_C;

static U32 halfOf(U32 n) { return n > 1 ? n / 2 : 1; }

void extrudeMipPaletted_C(const U8 *, U8 *dst, U32 srcHeight, U32 srcWidth)
{
  dMemset(dst, 0, dsize_t(halfOf(srcWidth)) * halfOf(srcHeight));
}

void extrudeMipRGBA_C(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth)
{
  const U32 dstWidth = halfOf(srcWidth), dstHeight = halfOf(srcHeight);
  // A single row stands for both rows of each pair.
  const U32 stride = srcHeight == 1 ? 0 : srcWidth * 4;
  for (U32 y = 0; y < dstHeight; y++) {
    const U8 *row = src + dsize_t(y) * 2 * stride;
    if (srcWidth == 1) {
      for (U32 c = 0; c < 4; c++)
        *dst++ = U8((row[c] + row[stride + c] + 1) >> 1);
      continue;
    }
    for (U32 x = 0; x < dstWidth; x++) {
      const U8 *a = row + dsize_t(x) * 8;
      // Averages a 2 x 2 block, and the + 2 rounds to nearest: 10, 10, 11, 11 gives 44 >> 2 = 11.
      for (U32 c = 0; c < 4; c++)
        *dst++ = U8((a[c] + a[4 + c] + a[stride + c] + a[stride + 4 + c] + 2) >> 2);
    }
  }
}

void extrudeMip5551Alpha(const U16 *src, U16 *dst, U32 srcHeight, U32 srcWidth)
{
  const U32 dstWidth = halfOf(srcWidth), dstHeight = halfOf(srcHeight);
  const U32 stride = srcHeight == 1 ? 0 : srcWidth;
  for (U32 y = 0; y < dstHeight; y++) {
    const U16 *row = src + dsize_t(y) * 2 * stride;
    for (U32 x = 0; x < dstWidth; x++, dst++) {
      U32 opaque, count;
      if (srcWidth == 1) {
        opaque = (row[0] & 1) + (row[stride] & 1);
        count = 2;
      } else {
        const U16 *a = row + dsize_t(x) * 2;
        // A tie counts as opaque: 2 set bits of 4 give 1, a single one gives 0.
        opaque = (a[0] & 1) + (a[1] & 1) + (a[stride] & 1) + (a[stride + 1] & 1);
        count = 4;
      }
      *dst = U16((*dst & ~1u) | (opaque * 2 >= count ? 1 : 0));
    }
  }
}

// Works in place, front to back, and sets the alpha bit of each word: 255, 128, 0 becomes 0xFC01.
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
