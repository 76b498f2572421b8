// GIF reading through giflib: the first image of the file, placed on a bitmap
// of the logical screen's size. With a non-zero background colour index the
// bitmap is RGBA and pixels of that index are transparent black.
#include <gif_lib.h>

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"

namespace {

// giflib's input callback; UserData is the stream given to DGifOpen. A short count tells giflib
// that the data ran out, and a count of zero or less reads nothing.
int gifRead(GifFileType *gif, GifByteType *buffer, int count)
{
  Stream *stream = static_cast<Stream *>(gif->UserData);
  return count > 0 ? int(bitmapReadSome(*stream, buffer, U32(count))) : 0;
}

const char *gifErrorText(int error)
{
  const char *text = GifErrorString(error);
  return text ? text : "unknown error";
}

// Closes gif as well as logging, so callers must not use gif afterwards and must not close it
// again. The error text is fetched first because DGifCloseFile frees the structure that holds the
// code.
bool gifFail(GifFileType *gif, const char *what)
{
  Con::errorf("GBitmap::readGIF - %s: %s", what, gifErrorText(gif->Error));
  DGifCloseFile(gif, nullptr);
  return false;
}

// The row of the image at file row n of an interlaced image: rows 0, 8, 16 ...
// first, then 4, 12 ..., then 2, 6 ..., then the odd rows.
U32 interlacedRow(U32 n, U32 height)
{
  // Each pass starts at start and advances by step. For height 10 the passes hold 2, 1, 2 and 5
  // rows. File row 4 skips the first two passes (4 - 2 - 1 = 1) and lands in the third: 2 + 1 * 4
  // = row 6.
  static const U32 start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (U32 pass = 0; pass < 4; pass++) {
    // Rounds up the number of rows in the pass. The height test keeps the unsigned subtraction
    // from wrapping on images too short to reach the pass.
    const U32 rows = height > start[pass] ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
    if (n < rows)
      return start[pass] + n * step[pass];
    n -= rows;
  }
  // Not reached while n is below height, since the four passes together hold exactly height rows.
  return 0;
}

// Writes the image's index rows onto the bitmap at (left, top), clipped to it.
void placeImage(GBitmap *bitmap, const U8 *indices, const GifImageDesc &desc, U32 width, U32 height,
                const ColorMapObject *map, S32 background)
{
  // Indices past a short colour table read as black.
  ColorI colors[256] = {};
  for (S32 i = 0; i < map->ColorCount && i < 256; i++)
    colors[i].set(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);

  const bool rgba = bitmap->format == GBitmap::FormatRGBA32;
  const U32 left = U32(desc.Left), top = U32(desc.Top);
  for (U32 n = 0; n < height; n++) {
    const U32 y = top + (desc.Interlace ? interlacedRow(n, height) : n);
    // Skips the row instead of ending the loop: in an interlaced image a later file row can lie
    // higher up and still be visible.
    if (y >= bitmap->height)
      continue;
    const U8 *row = indices + dsize_t(n) * width;
    for (U32 x = 0; x < width && left + x < bitmap->width; x++) {
      U8 *p = bitmap->getAddress(left + x, y);
      const ColorI &c = colors[row[x]];
      if (rgba && row[x] == background)
        p[0] = p[1] = p[2] = p[3] = 0;
      else {
        p[0] = c.red, p[1] = c.green, p[2] = c.blue;
        if (rgba)
          p[3] = 255;
      }
    }
  }
}

// Takes over gif and closes it on every path, so readGIF must not touch it after this call. On
// failure the bitmap may already be allocated; readGIF empties it.
bool readFirstImage(GBitmap *bitmap, GifFileType *gif)
{
  if (DGifGetImageDesc(gif) == GIF_ERROR)
    return gifFail(gif, "bad image description");
  if (!GBitmap::checkReadSize(U32(gif->SWidth), U32(gif->SHeight), "GBitmap::readGIF")) {
    DGifCloseFile(gif, nullptr);
    return false;
  }
  const S32 background = gif->SBackGroundColor;
  bitmap->allocateBitmap(U32(gif->SWidth), U32(gif->SHeight), false,
                         background != 0 ? GBitmap::FormatRGBA32 : GBitmap::FormatRGB24);

  const GifImageDesc &desc = gif->Image;
  const U32 width = desc.Width ? U32(desc.Width) : bitmap->width;
  const U32 height = desc.Height ? U32(desc.Height) : bitmap->height;
  // The image has its own size, separate from the screen's, so it is checked too before width *
  // height sizes the index buffer.
  if (!GBitmap::checkReadSize(width, height, "GBitmap::readGIF")) {
    DGifCloseFile(gif, nullptr);
    return false;
  }
  U8 *indices = new U8[dsize_t(width) * height];
  // Reads all pixels in one call, in file order; placeImage later undoes the interlacing.
  if (DGifGetLine(gif, indices, int(width * height)) == GIF_ERROR) {
    delete[] indices;
    return gifFail(gif, "bad image data");
  }
  // The image's own colour table takes precedence over the file's shared one.
  const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) {
    delete[] indices;
    Con::errorf("GBitmap::readGIF - the image has no colour map.");
    DGifCloseFile(gif, nullptr);
    return false;
  }
  // desc and map point into gif, so the pixels must be placed before DGifCloseFile.
  placeImage(bitmap, indices, desc, width, height, map, background);
  delete[] indices;
  DGifCloseFile(gif, nullptr);
  return true;
}

} // namespace

bool GBitmap::readGIF(Stream &stream)
{
  int error = 0;
  GifFileType *gif = DGifOpen(&stream, gifRead, &error);
  if (!gif) {
    Con::errorf("GBitmap::readGIF - %s", gifErrorText(error));
    return false;
  }
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR)
      return gifFail(gif, "bad record");
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (readFirstImage(this, gif))
        return true;
      deleteImage();
      return false;
    }
    if (type != EXTENSION_RECORD_TYPE) {
      Con::errorf("GBitmap::readGIF - the file holds no image.");
      DGifCloseFile(gif, nullptr);
      return false;
    }
    int code;
    GifByteType *block;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
      return gifFail(gif, "bad extension");
    // The sub-blocks are read and dropped, including any transparency setting they carry. They
    // must be read up to the null block before the next record can be fetched.
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
        return gifFail(gif, "bad extension");
    }
  }
}
