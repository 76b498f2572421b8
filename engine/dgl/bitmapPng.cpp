// PNG reading and writing through libpng, fed from and into engine streams.
// libpng takes its memory from the frame allocator and never frees it block
// by block: each operation saves the water mark and restores it when done.
//
// The functions that call setjmp hold no object with a destructor, since
// libpng's errors leave them by longjmp.
#include <png.h>

#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"

namespace {

// Row tables are sized for these limits.
constexpr U32 c_maxReadRows = 2048;
// Writing stops one row short of this: writePNGWith refuses a height of 4096 or more, so 4095 rows
// is the tallest image written.
constexpr U32 c_maxWriteRows = 4096;
// Room for one trial in writePNG's exhaustive search. Settings whose output is larger than 4 MiB
// drop out of the comparison.
constexpr U32 c_exhaustiveBufferSize = 4 * 1024 * 1024;
// Ancillary chunks other than tRNS carry nothing the bitmap keeps. They are
// skipped unread, so that a damaged length in one (text, a colour profile)
// is never trusted with an allocation.
const png_byte c_ignoredChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                   "sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";

void pngReadData(png_structp png, png_bytep data, png_size_t length)
{
  Stream *stream = static_cast<Stream *>(png_get_io_ptr(png));
  if (!stream->read(U32(length), data))
    png_error(png, "the file is cut short");
}

void pngWriteData(png_structp png, png_bytep data, png_size_t length)
{
  Stream *stream = static_cast<Stream *>(png_get_io_ptr(png));
  if (!stream->write(U32(length), data))
    png_error(png, "the stream refused the data");
}

// Does nothing, but has to be passed: given a null flush function, libpng falls back on its stdio
// one, which would take the Stream pointer for a FILE.
void pngFlush(png_structp) {}
// With no warning function libpng prints warnings to stderr; this one drops them.
void pngWarning(png_structp, png_const_charp) {}

void pngError(png_structp png, png_const_charp message)
{
  Con::errorf("Error reading PNG file:\n %s", message);
  // libpng requires that an error handler does not return. The jump lands in the setjmp branch of
  // pngReadImage or pngWriteImage, whichever is running, and that branch destroys the libpng
  // structures.
  png_longjmp(png, 1);
}

png_voidp pngMalloc(png_structp, png_alloc_size_t size) { return FrameAllocator::alloc(U32(size)); }
void pngFree(png_structp, png_voidp) {}

// Bitmap format for a header, asking libpng for the transformations it needs.
GBitmap::BitmapFormat choosePngFormat(png_structp png, png_infop info)
{
  const int colorType = png_get_color_type(png, info);
  // Known here because tRNS is not among the ignored chunks and png_read_info has already passed
  // it.
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (png_get_bit_depth(png, info) == 16)
    png_set_strip_16(png);
  // Turns the tRNS data into a full alpha channel, which is why the cases below answer
  // FormatRGBA32 when it is present.
  if (transparency)
    png_set_expand(png);

  switch (colorType) {
  case PNG_COLOR_TYPE_GRAY:
    // Grey of 1, 2 or 4 bits is widened to one byte per pixel, the size of a FormatAlpha8 pixel.
    png_set_expand(png);
    if (transparency) {
      // One grey byte and its alpha would not fit an 8-bit format.
      png_set_gray_to_rgb(png);
      return GBitmap::FormatRGBA32;
    }
    // Plain grey levels are kept as the single channel of an alpha bitmap; pngWriteImage does the
    // reverse and writes FormatAlpha8 as grey.
    return GBitmap::FormatAlpha8;
  case PNG_COLOR_TYPE_RGB:
  case PNG_COLOR_TYPE_PALETTE:
    png_set_expand(png);
    return transparency ? GBitmap::FormatRGBA32 : GBitmap::FormatRGB24;
  case PNG_COLOR_TYPE_GRAY_ALPHA:
    png_set_expand(png);
    // Two channels, grey and alpha, become four, with the grey repeated in red, green and blue.
    png_set_gray_to_rgb(png);
    return GBitmap::FormatRGBA32;
  case PNG_COLOR_TYPE_RGB_ALPHA:
    png_set_expand(png);
    return GBitmap::FormatRGBA32;
  default:
    return GBitmap::FormatRGB24;
  }
}

bool pngReadImage(GBitmap *bitmap, Stream *stream)
{
  png_structp png =
      png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, nullptr, pngMalloc, pngFree);
  if (!png)
    return false;
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = png_create_info_struct(png);
  if (!info || !endInfo) {
    png_destroy_read_struct(&png, &info, &endInfo);
    return false;
  }
  // Entered a second time when pngError jumps. The three pointers were set before setjmp and not
  // changed since, so their values still hold after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &endInfo);
    bitmap->deleteImage();
    return false;
  }

  png_set_read_fn(png, stream, pngReadData);
  // readPNG has already taken the 8 signature bytes from the stream, so libpng must start at the
  // first chunk.
  png_set_sig_bytes(png, 8);
  // Width is limited by libpng itself. Height gets the largest value PNG allows, so that an image
  // that is too tall reaches the row check below and its own message.
  png_set_user_limits(png, GBitmap::c_maxReadDimension, 0x7FFFFFFF);
  // Each entry is a four-letter name and a zero, 5 bytes. The literal's own terminator closes the
  // last entry, so 90 bytes / 5 gives 18 chunks; a new name must keep this spacing.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, c_ignoredChunks, int(sizeof(c_ignoredChunks) / 5));
  png_read_info(png, info);
  bitmap->deleteImage();

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Has to come before png_read_update_info: that call applies the requested transformations, and
  // only then does png_get_rowbytes give the size of the converted rows.
  const GBitmap::BitmapFormat format = choosePngFormat(png, info);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_size_t rowBytes = png_get_rowbytes(png, info);

  if (height > c_maxReadRows) {
    Con::errorf("Error, cannot load pngs taller than 2048 pixels!");
    png_destroy_read_struct(&png, &info, &endInfo);
    return false;
  }
  if (!GBitmap::checkReadSize(width, height, "GBitmap::readPNG")) {
    png_destroy_read_struct(&png, &info, &endInfo);
    return false;
  }
  // libpng writes rowBytes into each row of the bitmap, so a longer row would run past its end.
  // For 100 pixels of FormatRGB24 the two sides must both be 300.
  if (rowBytes != png_size_t(width) * GBitmap::bytesPerPixelOf(format)) {
    Con::errorf("Error reading PNG file:\n unsupported pixel layout (%u bytes per row for %u pixels)", U32(rowBytes),
                U32(width));
    png_destroy_read_struct(&png, &info, &endInfo);
    return false;
  }

  bitmap->allocateBitmap(width, height, false, format);
  // At most 2048 pointers, thanks to the height check above. The table is never freed here;
  // readPNG releases it with the water mark.
  png_bytep *rows = static_cast<png_bytep *>(FrameAllocator::alloc(height * sizeof(png_bytep)));
  for (png_uint_32 y = 0; y < height; y++)
    rows[y] = bitmap->getAddress(0, y);
  png_read_image(png, rows);
  // Reads on to the end chunk. A file that breaks off after its last row still fails here, and the
  // jump discards the pixels already read.
  png_read_end(png, endInfo);
  png_destroy_read_struct(&png, &info, &endInfo);
  return true;
}

bool pngWriteImage(const GBitmap *bitmap, Stream *stream, U32 level, U32 strategy, U32 filters)
{
  png_structp png =
      png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, nullptr, pngMalloc, pngFree);
  if (!png)
    return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A failure leaves whatever was already written in the stream; only the libpng structures are
  // cleaned up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }

  png_set_write_fn(png, stream, pngWriteData, pngFlush);
  png_set_compression_strategy(png, int(strategy));
  png_set_compression_window_bits(png, 15);
  png_set_compression_level(png, int(level));
  png_set_filter(png, 0, int(filters));

  // Grey stands for FormatAlpha8, the one format left, since writePNGWith lets only three formats
  // through.
  int colorType = PNG_COLOR_TYPE_GRAY;
  if (bitmap->format == GBitmap::FormatRGB24)
    colorType = PNG_COLOR_TYPE_RGB;
  else if (bitmap->format == GBitmap::FormatRGBA32)
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, bitmap->width, bitmap->height, 8, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);

  png_bytep *rows = static_cast<png_bytep *>(FrameAllocator::alloc(bitmap->height * sizeof(png_bytep)));
  // libpng's row type is not const, but writing only reads the rows, so the const bitmap stays
  // unchanged.
  for (U32 y = 0; y < bitmap->height; y++)
    rows[y] = const_cast<png_bytep>(bitmap->getAddress(0, y));
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

} // namespace

bool GBitmap::readPNG(Stream &stream)
{
  U8 signature[8];
  if (!stream.read(sizeof(signature), signature) || png_sig_cmp(signature, 0, sizeof(signature)) != 0) {
    Con::errorf("Error reading PNG file:\n not a PNG signature");
    return false;
  }
  // Taken before libpng allocates and restored on success and failure alike, since pngFree gives
  // nothing back.
  const U32 mark = FrameAllocator::getWaterMark();
  const bool ok = pngReadImage(this, &stream);
  FrameAllocator::setWaterMark(mark);
  return ok;
}

bool GBitmap::writePNGWith(Stream &stream, U32 level, U32 strategy, U32 filters) const
{
  if (format != FormatRGB24 && format != FormatRGBA32 && format != FormatAlpha8)
    return false;
  if (height >= c_maxWriteRows || !bits)
    return false;
  const U32 mark = FrameAllocator::getWaterMark();
  const bool ok = pngWriteImage(this, &stream, level, strategy, filters);
  FrameAllocator::setWaterMark(mark);
  return ok;
}

bool GBitmap::writePNG(Stream &stream, bool exhaustive) const
{
  U32 bestLevel = 6, bestStrategy = 0, bestFilters = PNG_ALL_FILTERS;
  if (!exhaustive)
    return writePNGWith(stream, bestLevel, bestStrategy, bestFilters);
  // Tested before the search, as otherwise all 120 trials (10 levels, 2 strategies, 6 filter sets)
  // would be refused one by one.
  if (format != FormatRGB24 && format != FormatRGBA32 && format != FormatAlpha8)
    return false;

  static const U32 strategies[] = {0, 1};
  static const U32 filterSets[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP,
                                   PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  U8 *buffer = static_cast<U8 *>(dMalloc(c_exhaustiveBufferSize));
  // The first trial that fits beats this. If none fits, the level 6 defaults above are used for
  // the real write.
  U32 bestSize = U32_MAX;
  for (U32 level = 0; level <= 9; level++) {
    for (U32 strategy : strategies) {
      for (U32 filters : filterSets) {
        // All trials share one buffer, each overwriting the last, so only the settings of the best
        // are remembered and not its bytes.
        MemStream trial(c_exhaustiveBufferSize, buffer);
        if (!writePNGWith(trial, level, strategy, filters))
          continue; // did not fit the buffer
        // On equal sizes the earlier trial stays, which means the lower compression level.
        if (trial.getPosition() < bestSize) {
          bestSize = trial.getPosition();
          bestLevel = level, bestStrategy = strategy, bestFilters = filters;
        }
      }
    }
  }
  dFree(buffer);
  // The winner is compressed once more, this time into the caller's stream, where the 4 MiB limit
  // does not apply.
  return writePNGWith(stream, bestLevel, bestStrategy, bestFilters);
}
