// The packed RGB down-sampler: one destination pixel (three channels) per
// step with 16-bit sums in a vector register. It truncates (sum >> 2).
#include "math/bitmapExtrude.h"

#include "platform/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// The 6 bytes of two neighbouring pixels as 16-bit lanes 0 to 5. Loads
// exactly 6 bytes, so the last block of a level reads nothing past it.
inline __m128i loadPair(const U8 *p)
{
  U64 v = 0;
  dMemcpy(&v, p, 6);
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(S64(v)), _mm_setzero_si128());
}

inline void averageBlock(const U8 *top, const U8 *bottom, U8 *out)
{
  __m128i sum = _mm_add_epi16(loadPair(top), loadPair(bottom));
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 6)); // right pixel onto the left
  sum = _mm_srli_epi16(sum, 2);
  const U32 rgb = U32(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
  out[0] = U8(rgb), out[1] = U8(rgb >> 8), out[2] = U8(rgb >> 16);
}

} // namespace

#else

namespace {

inline void averageBlock(const U8 *top, const U8 *bottom, U8 *out)
{
  for (S32 k = 0; k < 3; k++)
    out[k] = U8((top[k] + top[k + 3] + bottom[k] + bottom[k + 3]) >> 2);
}

} // namespace

#endif

void extrudeMipRGB_MMX(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth)
{
  if (srcHeight == 1 || srcWidth == 1 || srcWidth / 2 <= 1) {
    extrudeMipRGB_C(src, dst, srcHeight, srcWidth);
    return;
  }
  const U32 dstHeight = srcHeight / 2, dstWidth = srcWidth / 2;
  const U32 rowStep = srcWidth * 3;
  for (U32 r = 0; r < dstHeight; r++) {
    const U8 *top = src + 2 * r * rowStep, *bottom = top + rowStep;
    for (U32 c = 0; c < dstWidth; c++, dst += 3)
      averageBlock(top + 6 * c, bottom + 6 * c, dst);
  }
}
