// BMP reading: uncompressed 8-bit paletted and 24-bit files. Rows are padded
// to four bytes in the file and start at the header's pixel offset; they run
// from the bottom up unless the height is negative.
#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"

namespace {

constexpr U16 c_bmpSignature = 0x4D42; // "BM"
constexpr U32 c_infoHeaderSize = 40;
constexpr U32 c_fileHeaderSize = 14;

// Filled field by field, because the compiler pads after type: the struct is larger than the 54
// bytes in the file and cannot be read as one block.
struct BmpHeaders {
  U16 type;
  U32 fileSize;
  U16 reserved1, reserved2;
  U32 pixelOffset;
  U32 infoSize;
  S32 width, height;
  U16 planes, bitCount;
  U32 compression, imageSize, xResolution, yResolution, colorsUsed, colorsImportant;
};

bool readHeaders(Stream &s, BmpHeaders &h)
{
  return s.read(&h.type) && s.read(&h.fileSize) && s.read(&h.reserved1) && s.read(&h.reserved2) &&
         s.read(&h.pixelOffset) && s.read(&h.infoSize) && s.read(&h.width) && s.read(&h.height) &&
         s.read(&h.planes) && s.read(&h.bitCount) && s.read(&h.compression) && s.read(&h.imageSize) &&
         s.read(&h.xResolution) && s.read(&h.yResolution) && s.read(&h.colorsUsed) && s.read(&h.colorsImportant);
}

// Only logs. It leaves the bitmap and any palette alone, so callers free those themselves before
// returning its result.
bool fail(const char *why)
{
  Con::errorf("GBitmap::readBMP - %s", why);
  return false;
}

} // namespace

bool GBitmap::readBMP(Stream &stream)
{
  const U32 start = stream.getPosition();
  BmpHeaders h;
  if (!readHeaders(stream, h))
    return fail("the headers are cut short.");
  if (h.type != c_bmpSignature)
    return fail("not a BMP file.");
  if (h.infoSize < c_infoHeaderSize)
    return fail("unknown information header.");
  if (h.bitCount != 8 && h.bitCount != 24)
    return fail("only 8-bit and 24-bit files are read.");
  if (h.compression != 0)
    return fail("compressed files are not read.");
  const bool topDown = h.height < 0;
  const U32 width = h.width > 0 ? U32(h.width) : 0;
  // A negative height is negated as unsigned, so -64 gives 64 and even the lowest S32 gives
  // 2147483648 without signed overflow.
  const U32 height = topDown ? U32(0) - U32(h.height) : U32(h.height);
  if (!checkReadSize(width, height, "GBitmap::readBMP"))
    return false;
  // Later header versions are longer; the palette follows the whole header.
  if (h.infoSize > c_infoHeaderSize && !stream.setPosition(start + c_fileHeaderSize + h.infoSize))
    return fail("the headers are cut short.");

  // Failures above this point leave the earlier image in place; later ones leave the bitmap empty.
  deleteImage();
  BitmapFormat fmt = FormatRGB24;
  GPalette *pal = nullptr;
  if (h.bitCount == 8) {
    fmt = FormatPaletted8;
    // Zero used colours stands for the full table. A count above 256 is cut to 256, the number of
    // palette entries filled here.
    const U32 count = h.colorsUsed == 0 || h.colorsUsed > 256 ? 256 : h.colorsUsed;
    pal = new GPalette;
    for (U32 i = 0; i < count; i++) {
      U8 bgrx[4];
      if (!stream.read(4, bgrx)) {
        delete pal;
        return fail("the palette is cut short.");
      }
      // File entries are blue, green, red and an unused byte, so the indices run backwards and
      // alpha is set to opaque.
      pal->colors[i].set(bgrx[2], bgrx[1], bgrx[0], 255);
    }
    for (U32 i = count; i < 256; i++)
      pal->colors[i].set(0, 0, 0, 255);
  }

  if (h.pixelOffset != 0) {
    // The sum is made in 64 bits so that a large offset cannot wrap around and pass as valid.
    if (U64(start) + h.pixelOffset < stream.getPosition()) {
      delete pal;
      return fail("the pixel offset points into the headers.");
    }
    if (!stream.setPosition(start + h.pixelOffset)) {
      delete pal;
      return fail("the pixel offset lies past the end.");
    }
  }

  allocateBitmap(width, height, false, fmt);
  // From here the bitmap holds the palette. Until this line pal belongs to this function, which is
  // why the failures above delete it.
  palette = pal;
  const U32 rowBytes = width * bytesPerPixel;
  // The outer % 4 turns a padding of 4 into 0: a 24-bit row of 5 pixels has 15 bytes and 1 of
  // padding, one of 4 pixels has 12 and none.
  const U32 padding = (4 - rowBytes % 4) % 4;
  for (U32 n = 0; n < height; n++) {
    const U32 y = topDown ? n : height - 1 - n;
    U8 pad[4];
    // The last row's padding is not read, so a file that ends right after its last pixel still
    // loads.
    if (!stream.read(rowBytes, getAddress(0, y)) || (n + 1 < height && !stream.read(padding, pad))) {
      deleteImage();
      return fail("the pixel rows are cut short.");
    }
  }
  if (fmt == FormatRGB24)
    bitmapSwapRedBlue24(bits, width * height);
  return true;
}
