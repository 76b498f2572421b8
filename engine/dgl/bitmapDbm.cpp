// The bitmap's own stream form, the ".dbm" file: version, format, byte size,
// the pixel bytes of every level, width, height, level count, the twelve level
// offsets, and the palette of a paletted image.
#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"

static constexpr U32 c_bitmapVersion = 3;

bool GBitmap::write(Stream &stream) const
{
  bool ok = stream.write(c_bitmapVersion) && stream.write(format) && stream.write(byteSize);
  ok = ok && stream.write(byteSize, bits);
  ok = ok && stream.write(width) && stream.write(height) && stream.write(numMipLevels);
  for (U32 offset : mipLevelOffsets)
    ok = ok && stream.write(offset);
  if (ok && format == FormatPaletted8)
    ok = palette && palette->write(stream);
  return ok;
}

// A failed read leaves the bitmap empty.
bool GBitmap::read(Stream &stream)
{
  deleteImage();
  if (readStreamForm(stream))
    return true;
  deleteImage();
  return false;
}

bool GBitmap::readStreamForm(Stream &stream)
{
  U32 version, size;
  if (!stream.read(&version) || !stream.read(&format) || !stream.read(&size)) {
    Con::errorf("GBitmap::read - the header is cut short.");
    return false;
  }
  bytesPerPixel = bytesPerPixelOf(format);
  // The pixels come before the sizes that describe them, so the byte count is
  // only held against what the stream still has.
  if (size > bitmapStreamBytesLeft(stream)) {
    Con::errorf("GBitmap::read - %u pixel bytes declared, the stream holds fewer.", size);
    return false;
  }
  bits = new U8[size ? size : 1];
  byteSize = size;
  bool ok = stream.read(size, bits);
  ok = ok && stream.read(&width) && stream.read(&height) && stream.read(&numMipLevels);
  for (U32 &offset : mipLevelOffsets)
    ok = ok && stream.read(&offset);
  if (!ok) {
    Con::errorf("GBitmap::read - the file is cut short.");
    return false;
  }
  if (!checkReadSize(width, height, "GBitmap::read") ||
      !checkMipLevels(width, height, bytesPerPixel, numMipLevels, mipLevelOffsets, byteSize, "GBitmap::read"))
    return false;
  if (format == FormatPaletted8) {
    palette = new GPalette;
    if (!palette->read(stream)) {
      Con::errorf("GBitmap::read - the palette is cut short.");
      return false;
    }
  }
  return true;
}
