/*
 * Manages the pixel block of an image, its mip chain and single-pixel access. allocateBitmap sets
 * the format, the sizes and the table of level offsets together, and the address calculations
 * depend on all of them agreeing. extrudeMipLevels allocates the chain if there is none yet and
 * fills it level by level. copyRect, getColor and setColor test their arguments and work on level
 * 0, while getPixelAddress tests nothing and leaves that to its caller. The bitmap owns both its
 * pixels and its palette, and deleteImage releases them.
 */
#include "dgl/gBitmap.h"

#include "console/core/console.h"
#include "core/bitOps.h"
#include "dgl/bitmapMips.h"
#include "math/bitmapExtrude.h"
#include "platform/platform.h"

GBitmap::GBitmap()
{
  // Marks a level as absent; allocateBitmap fills in only the entries of levels that exist.
  for (U32 &offset : mipLevelOffsets)
    offset = U32_MAX;
}

GBitmap::GBitmap(U32 w, U32 h, bool mips, BitmapFormat f) : GBitmap() { allocateBitmap(w, h, mips, f); }

GBitmap::GBitmap(const GBitmap &other) : GBitmap()
{
  // The palette and the pixels are duplicated, not shared, because each bitmap deletes its own in
  // deleteImage.
  if (other.palette) {
    palette = new GPalette;
    palette->paletteType = other.palette->paletteType;
    dMemcpy(palette->colors, other.palette->colors, sizeof(palette->colors));
  }
  format = other.format;
  byteSize = other.byteSize;
  if (other.bits) {
    // Uses the byteSize copied just above, which covers the whole mip chain and not only level 0.
    bits = new U8[byteSize];
    dMemcpy(bits, other.bits, byteSize);
  }
  width = other.width;
  height = other.height;
  bytesPerPixel = other.bytesPerPixel;
  numMipLevels = other.numMipLevels;
  dMemcpy(mipLevelOffsets, other.mipLevelOffsets, sizeof(mipLevelOffsets));
}

GBitmap::~GBitmap() { deleteImage(); }

// The one-byte formats, and any value not in the enum, take the default.
U32 GBitmap::bytesPerPixelOf(U32 f)
{
  switch (f) {
  case FormatRGB24:
    return 3;
  case FormatRGBA32:
    return 4;
  case FormatRGB565:
  case FormatRGB5551:
    return 2;
  default:
    return 1;
  }
}

bool GBitmap::checkReadSize(U32 w, U32 h, const char *reader)
{
  // The pixel limit is separate from the side limit: 8192 x 2048 is exactly 16777216 pixels and
  // passes, while 32768 x 32768 passes the side test but fails here. The product is formed in 64
  // bits so that it cannot wrap.
  if (w == 0 || h == 0 || w > c_maxReadDimension || h > c_maxReadDimension || U64(w) * h > c_maxReadPixels) {
    Con::errorf("%s - unusable image size %u x %u (at most %u on a side, %u pixels).", reader, w, h,
                c_maxReadDimension, c_maxReadPixels);
    return false;
  }
  return true;
}

// The pointers are cleared after deletion, so a second call, or the destructor after a call, does
// no harm. The format, bytesPerPixel and the offset table keep their old values.
void GBitmap::deleteImage()
{
  delete[] bits;
  bits = nullptr;
  byteSize = 0;
  width = 0;
  height = 0;
  numMipLevels = 0;
  delete palette;
  palette = nullptr;
}

void GBitmap::allocateBitmap(U32 w, U32 h, bool mips, BitmapFormat f)
{
  // The old block is held until the new one exists, since its bytes are carried over at the end.
  U8 *oldBits = bits;
  U32 oldSize = byteSize;

  if (mips && (w != nextPowerOfTwo(w) || h != nextPowerOfTwo(h)))
    mips = false;
  // The level table has twelve entries: 2048 is the longest side with a full chain.
  if (mips && (w > (1u << (c_maxMipLevels - 1)) || h > (1u << (c_maxMipLevels - 1))))
    mips = false;

  format = f;
  width = w;
  height = h;
  bytesPerPixel = bytesPerPixelOf(f);

  numMipLevels = 1;
  mipLevelOffsets[0] = 0;
  // Summed in 64 bits so that an oversized image reaches the assertion below instead of wrapping
  // to a small allocation.
  U64 total = U64(w) * h * bytesPerPixel;
  if (mips) {
    U32 lw = w, lh = h;
    while (lw != 1 || lh != 1) {
      // Each level starts where the previous one ends. For 4 x 2 in RGB24 the offsets are 0, 24
      // and 30, and the total is 24 + 6 + 3 = 33 bytes.
      mipLevelOffsets[numMipLevels] = mipLevelOffsets[numMipLevels - 1] + bytesPerPixel * lw * lh;
      lw = lw > 1 ? lw >> 1 : 1;
      // A side that has reached 1 stays there while the other goes on halving.
      lh = lh > 1 ? lh >> 1 : 1;
      numMipLevels++;
      total += U64(bytesPerPixel) * lw * lh;
    }
  }
  AssertFatal(total < 0x80000000ull, "GBitmap::allocateBitmap - image too large");

  byteSize = U32(total);
  // At least one byte is allocated, so bits is not null even for an image without area.
  bits = new U8[byteSize ? byteSize : 1];
  dMemset(bits, 0xFF, byteSize);

  if (oldBits) {
    // A plain run of bytes, not row by row: the picture survives only if the width and the pixel
    // size stay the same. extrudeMipLevels relies on this to keep level 0 when it adds the chain.
    dMemcpy(bits, oldBits, oldSize < byteSize ? oldSize : byteSize);
    delete[] oldBits;
  }
}

U32 GBitmap::getMipWidth(U32 level) const
{
  // Shifting a 32-bit value by 32 or more is undefined, hence the test. The result stops at 1,
  // matching the halving in allocateBitmap: a width of 2 at level 3 is 1.
  U32 w = level < 32 ? width >> level : 0;
  return w ? w : 1;
}

U32 GBitmap::getMipHeight(U32 level) const
{
  U32 h = level < 32 ? height >> level : 0;
  return h ? h : 1;
}

U8 *GBitmap::getPixelAddress(U32 x, U32 y, U32 level) const
{
  return bits + mipLevelOffsets[level] + (dsize_t(y) * getMipWidth(level) + x) * bytesPerPixel;
}

void GBitmap::extrudeMipLevels(bool clearBorders)
{
  // A size that cannot have a chain still has one level after this, and the loops below then do
  // nothing.
  if (numMipLevels == 1)
    allocateBitmap(width, height, true, getFormat());

  // Ascending order matters, because each level is the source of the next.
  for (U32 i = 0; i + 1 < numMipLevels; i++) {
    const U8 *src = getBits(i);
    U8 *dst = getWritableBits(i + 1);
    const U32 h = getMipHeight(i), w = getMipWidth(i);
    switch (format) {
    case FormatPaletted8:
      extrudeMipPaletted_C(src, dst, h, w);
      break;
    case FormatRGB24:
      bitmapExtrudeRGB(src, dst, h, w);
      break;
    case FormatRGBA32:
      extrudeMipRGBA_C(src, dst, h, w);
      break;
    case FormatRGB5551:
      bitmapExtrude5551(reinterpret_cast<const U16 *>(src), reinterpret_cast<U16 *>(dst), h, w);
      extrudeMip5551Alpha(reinterpret_cast<const U16 *>(src), reinterpret_cast<U16 *>(dst), h, w);
      break;
    default:
      break; // the other formats keep their fill
    }
  }

  if (!clearBorders)
    return;
  // Starts at 1: the full-size image keeps its border.
  for (U32 i = 1; i < numMipLevels; i++) {
    const U32 w = getMipWidth(i), h = getMipHeight(i);
    U8 *level = getWritableBits(i);
    const U32 rowBytes = w * bytesPerPixel;
    // With fewer than three pixels on a side, every pixel lies on the border.
    if (w < 3 || h < 3) {
      dMemset(level, 0, dsize_t(rowBytes) * h);
      continue;
    }
    dMemset(level, 0, rowBytes);
    dMemset(level + dsize_t(h - 1) * rowBytes, 0, rowBytes);
    for (U32 y = 1; y + 1 < h; y++) {
      dMemset(getAddress(0, y, i), 0, bytesPerPixel);
      dMemset(getAddress(w - 1, y, i), 0, bytesPerPixel);
    }
  }
}

void GBitmap::copyRect(const GBitmap *src, const RectI &rect, const Point2I &at)
{
  if (!src || src->format != format || !src->bits || !bits)
    return;
  // Negative values must be refused before the range tests, where converting them to unsigned
  // would distort the sums.
  if (rect.point.x < 0 || rect.point.y < 0 || rect.extent.x < 0 || rect.extent.y < 0 || at.x < 0 || at.y < 0)
    return;
  // A rectangle that reaches outside either bitmap is refused whole, not clipped. The 64-bit sum
  // keeps a large origin plus extent from overflowing.
  if (U64(rect.point.x) + rect.extent.x > src->width || U64(rect.point.y) + rect.extent.y > src->height)
    return;
  if (U64(at.x) + rect.extent.x > width || U64(at.y) + rect.extent.y > height)
    return;
  const dsize_t rowBytes = dsize_t(rect.extent.x) * bytesPerPixel;
  // Rows are copied one at a time because the two bitmaps may differ in width.
  for (S32 y = 0; y < rect.extent.y; y++)
    dMemcpy(getAddress(at.x, at.y + y), src->getAddress(rect.point.x, rect.point.y + y), rowBytes);
}

bool GBitmap::getColor(U32 x, U32 y, ColorI &out) const
{
  if (x >= width || y >= height || !bits)
    return false;
  const U8 *p = getAddress(x, y);
  switch (format) {
  case FormatPaletted8:
    if (!palette)
      return false;
    out = palette->getColor(*p);
    return true;
  case FormatIntensity8:
  case FormatAlpha8:
  case FormatLuminance8:
    // The single value is repeated in all four components; setColor stores only the alpha for
    // these formats.
    out.set(*p, *p, *p, *p);
    return true;
  case FormatRGB24:
    out.set(p[0], p[1], p[2], 255);
    return true;
  case FormatRGBA32:
    out.set(p[0], p[1], p[2], p[3]);
    return true;
  case FormatRGB5551: {
    U16 w;
    dMemcpy(&w, p, sizeof(w));
    // Components come out as raw five-bit values from 0 to 31, the same range setColor takes in,
    // while alpha becomes 0 or 255. The word 0xF801 gives red 31, green 0, blue 0 and alpha 255.
    out.set(U8((w >> 11) & 0x1F), U8((w >> 6) & 0x1F), U8((w >> 1) & 0x1F), (w & 1) ? 255 : 0);
    return true;
  }
  // FormatRGB565 ends up here too, so its pixels cannot be read one by one; setColor refuses it
  // likewise.
  default:
    return false;
  }
}

// Paletted pixels are not written: the colour would have to be matched to
// the palette, which this layer does not do.
bool GBitmap::setColor(U32 x, U32 y, const ColorI &c)
{
  if (x >= width || y >= height || !bits)
    return false;
  U8 *p = getAddress(x, y);
  switch (format) {
  case FormatIntensity8:
  case FormatAlpha8:
  case FormatLuminance8:
    *p = c.alpha;
    return true;
  case FormatRGB24:
    p[0] = c.red, p[1] = c.green, p[2] = c.blue;
    return true;
  case FormatRGBA32:
    p[0] = c.red, p[1] = c.green, p[2] = c.blue, p[3] = c.alpha;
    return true;
  case FormatRGB5551: {
    U16 w = U16((((c.red & 0x1F) << 5 | (c.green & 0x1F)) << 5 | (c.blue & 0x1F)) << 1);
    if (c.alpha)
      w |= 1;
    dMemcpy(p, &w, sizeof(w));
    return true;
  }
  default:
    return false;
  }
}

bool GBitmap::getColorSwapped(U32 x, U32 y, ColorI &out) const
{
  if (!getColor(x, y, out))
    return false;
  dSwap(out.red, out.blue);
  return true;
}

// Works in place on one unbroken run, and count is in pixels, not bytes.
void bitmapSwapRedBlue24(U8 *pixels, U32 count)
{
  for (U32 i = 0; i < count; i++, pixels += 3)
    dSwap(pixels[0], pixels[2]);
}
