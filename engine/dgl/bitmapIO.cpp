/*
 * Guards the bitmap readers against sizes and offsets that their files declare wrongly. Two
 * functions measure what a stream can still deliver, and one checks a mip table against its pixel
 * bytes.
 */
#include "dgl/bitmapIO.h"

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"

U32 bitmapStreamBytesLeft(Stream &stream)
{
  U32 size = stream.getStreamSize(), pos = stream.getPosition();
  return size > pos ? size - pos : 0;
}

U32 bitmapReadSome(Stream &stream, void *buffer, U32 count)
{
  U32 start = stream.getPosition();
  if (stream.read(count, buffer))
    return count;
  if (stream.getStatus() != Stream::EOS)
    return 0;
  // The advance is trusted only from 1 to count; anything else counts as no data.
  U32 end = stream.getPosition();
  return end > start && end - start <= count ? end - start : 0;
}

bool checkMipLevels(U32 width, U32 height, U32 bpp, U32 numMipLevels, const U32 *offsets, U32 byteSize,
                    const char *reader)
{
  if (numMipLevels < 1 || numMipLevels > GBitmap::c_maxMipLevels) {
    Con::errorf("%s - %u mip levels (1 to %u allowed).", reader, numMipLevels, GBitmap::c_maxMipLevels);
    return false;
  }
  for (U32 i = 0; i < numMipLevels; i++) {
    U64 w = width >> i, h = height >> i;
    // Computed in 64 bits so a large offset cannot wrap. Level 6 of a 64 x 32 image is 1 x 0 after
    // the shifts and counts as 1 x 1.
    U64 levelEnd = U64(offsets[i]) + (w ? w : 1) * (h ? h : 1) * bpp;
    if (levelEnd > byteSize) {
      Con::errorf("%s - mip level %u (offset %u) lies outside the %u pixel bytes.", reader, i, offsets[i], byteSize);
      return false;
    }
  }
  return true;
}
