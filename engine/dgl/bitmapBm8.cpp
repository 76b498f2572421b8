// ".bm8": the engine's 8-bit paletted files with their own mip levels:
// byte size, width, height, bytes per pixel, level count, level offsets,
// palette, pixel bytes.
#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"

// Logs the reason and empties the bitmap, so a failure at any stage of readBM8 also drops whatever
// had been set by then. It returns false so that callers can return its result directly.
static bool failBM8(GBitmap *bitmap, const char *why)
{
  Con::errorf("GBitmap::readBM8 - %s", why);
  bitmap->deleteImage();
  return false;
}

bool GBitmap::readBM8(Stream &stream)
{
  deleteImage();
  U32 size, w, h, bpp, levels;
  if (!stream.read(&size) || !stream.read(&w) || !stream.read(&h) || !stream.read(&bpp) || !stream.read(&levels))
    return failBM8(this, "the header is cut short.");
  // This has to come before the offsets are read: the array holds c_maxMipLevels entries and
  // levels comes straight from the file.
  if (levels < 1 || levels > c_maxMipLevels)
    return failBM8(this, formatTempString("%u mip levels (1 to %u allowed).", levels, c_maxMipLevels));
  U32 offsets[c_maxMipLevels];
  for (U32 i = 0; i < levels; i++) {
    if (!stream.read(&offsets[i]))
      return failBM8(this, "the level offsets are cut short.");
  }
  if (bpp != 1)
    return failBM8(this, formatTempString("%u bytes per pixel in a paletted file.", bpp));
  if (!checkReadSize(w, h, "GBitmap::readBM8") || !checkMipLevels(w, h, 1, levels, offsets, size, "GBitmap::readBM8"))
    return failBM8(this, "the file is refused.");

  palette = new GPalette;
  if (!palette->read(stream))
    return failBM8(this, "the palette is cut short.");
  // The size is held against the stream before the allocation below, so a false byte count cannot
  // ask for far more memory than the file could fill.
  if (size > bitmapStreamBytesLeft(stream))
    return failBM8(this, "the pixel bytes are cut short.");

  format = FormatPaletted8;
  bytesPerPixel = 1;
  width = w;
  height = h;
  numMipLevels = levels;
  // Slots past the last level are marked U32_MAX; with 3 levels, slots 0 to 2 hold file offsets
  // and the rest hold the marker.
  for (U32 i = 0; i < c_maxMipLevels; i++)
    mipLevelOffsets[i] = i < levels ? offsets[i] : U32_MAX;
  byteSize = size;
  bits = new U8[size];
  if (!stream.read(size, bits))
    return failBM8(this, "the pixel bytes are cut short.");
  return true;
}
