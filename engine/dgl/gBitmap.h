// GBitmap: the engine's in-memory image. One pixel allocation holds level 0
// and, optionally, the whole mip chain; paletted images carry a GPalette.
// Rows are tightly packed and run from the top of the image down.
//
// The file readers and writers (PNG, JPEG, GIF, BMP, BM8, and the ".dbm"
// stream form) are members too; they live in the bitmap*.cpp files.
#pragma once

#include "dgl/gPalette.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class Stream;

class GBitmap {
public:
  // The values are stored in files and compared in code.
  enum BitmapFormat {
    FormatPaletted8 = 0,
    FormatIntensity8 = 1,
    FormatRGB24 = 2,
    FormatRGBA32 = 3,
    FormatAlpha8 = 4,
    FormatRGB565 = 5,
    FormatRGB5551 = 6,
    FormatLuminance8 = 7,
  };

  // 2048 down to 1 is twelve levels.
  static constexpr U32 c_maxMipLevels = 12;
  // Images read from files are refused beyond these sizes, so that a damaged
  // header cannot ask for gigabytes: at most 32768 on a side and 16M pixels.
  static constexpr U32 c_maxReadDimension = 32768;
  static constexpr U32 c_maxReadPixels = 16 * 1024 * 1024;

  GBitmap();
  GBitmap(U32 width, U32 height, bool extrudeMipLevels = false, BitmapFormat format = FormatRGB24);
  GBitmap(const GBitmap &other);
  GBitmap &operator=(const GBitmap &) = delete;
  virtual ~GBitmap();

  static U32 bytesPerPixelOf(U32 format);
  // False, with a console error naming the reader, for an empty image or one
  // past the read limits.
  static bool checkReadSize(U32 width, U32 height, const char *reader);

  void deleteImage();
  // Keeps min(old, new) bytes of the old pixels and the palette. Sizes that
  // are not powers of two, or whose chain would pass the level table, get a
  // single level.
  void allocateBitmap(U32 width, U32 height, bool extrudeMipLevels = false, BitmapFormat format = FormatRGB24);
  void extrudeMipLevels(bool clearBorders = false);

  void copyRect(const GBitmap *src, const RectI &srcRect, const Point2I &dstPoint);

  bool getColor(U32 x, U32 y, ColorI &out) const;
  bool setColor(U32 x, U32 y, const ColorI &color);
  bool getColorSwapped(U32 x, U32 y, ColorI &out) const;

  BitmapFormat getFormat() const { return BitmapFormat(format); }
  U32 getWidth(U32 level = 0) const { return getMipWidth(level); }
  U32 getHeight(U32 level = 0) const { return getMipHeight(level); }
  U32 getMipWidth(U32 level) const;
  U32 getMipHeight(U32 level) const;
  U32 getNumMipLevels() const { return numMipLevels; }
  U32 getBytesPerPixel() const { return bytesPerPixel; }
  U32 getByteSize() const { return byteSize; }

  U8 *getAddress(U32 x, U32 y, U32 level = 0) { return getPixelAddress(x, y, level); }
  const U8 *getAddress(U32 x, U32 y, U32 level = 0) const { return getPixelAddress(x, y, level); }
  U8 *getPixelAddress(U32 x, U32 y, U32 level = 0) const;
  U8 *getWritableBits(U32 level = 0) { return bits + mipLevelOffsets[level]; }
  const U8 *getBits(U32 level = 0) const { return bits + mipLevelOffsets[level]; }

  // ".dbm", the stream form.
  bool read(Stream &stream);
  bool write(Stream &stream) const;

  // File formats (bitmapPng.cpp ... bitmapBm8.cpp). Readers fill level 0 and
  // report false, with a console error, for input they cannot use.
  bool readPNG(Stream &stream);
  bool writePNG(Stream &stream, bool exhaustive = false) const;
  bool writePNGWith(Stream &stream, U32 compressionLevel, U32 strategy, U32 filters) const;
  bool readJPEG(Stream &stream);
  bool writeJPEG(Stream &stream) const;
  bool readGIF(Stream &stream);
  bool readBMP(Stream &stream);
  bool readBM8(Stream &stream);

  // The quality of every JPEG write (initially 90).
  static S32 sJpegQuality;

  // Loads path + "", ".jpg", ".png", ".gif" or ".bmp", the first that exists,
  // dropping the innermost folder and trying again while there is one. The
  // caller owns the result; null when nothing is found or it does not read.
  static GBitmap *load(const char *path);

  // Resource loaders by file extension: each makes a bitmap from a stream,
  // or reports the failure and answers null.
  typedef GBitmap *(*CreateFn)(Stream &stream);
  struct Loader {
    const char *extension;
    CreateFn create;
  };
  // The loader of a file name's extension (any letter case), or null.
  static const Loader *findLoader(const char *fileName);
  // Hands every loader to a registration function (the resource manager's).
  static void registerLoaders(void (*registerExtension)(const char *extension, CreateFn create));
  // Opens a file and reads it with the loader of its extension.
  static GBitmap *loadFile(const char *fileName);

private:
  bool readStreamForm(Stream &stream);

public:
  // The fields in their order; readers, the texture layer and the font cache
  // work on them directly.
  U32 format = FormatRGB24;
  U8 *bits = nullptr;
  U32 byteSize = 0;
  U32 width = 0;
  U32 height = 0;
  U32 bytesPerPixel = 0;
  U32 numMipLevels = 0;
  U32 mipLevelOffsets[c_maxMipLevels];
  GPalette *palette = nullptr;
};

// Swaps the first and third byte of count 3-byte pixels (BGR <-> RGB).
void bitmapSwapRedBlue24(U8 *pixels, U32 count);
