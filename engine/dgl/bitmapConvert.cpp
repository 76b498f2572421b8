// png2jpg: converts a 24- or 32-bit PNG into a JPEG colour file and, for
// 32-bit input, a JPEG alpha file beside it.
#include "console/core/console.h"
#include "console/builtins/builtinSupport.h"
#include "console/core/consoleRegistration.h"
#include "core/fileStream.h"
#include "dgl/bitmapConvert.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"

// Examples with ".jpg": a/b.png gives a/b.jpg, a/b.gif gives a/b.gif.jpg, and a.png/b gives
// a.png/b.jpg because that dot lies before the last slash. The comparison is case-sensitive, so
// b.PNG gives b.PNG.jpg.
void bitmapConvertedName(const char *fileName, const char *extension, char *out, U32 outSize)
{
  // Only the last extension is replaced, and only when it is ".png".
  const char *slash = dStrrchr(fileName, '/');
  const char *dot = dStrrchr(fileName, '.');
  dsize_t keep = dStrlen(fileName);
  if (dot && (!slash || dot > slash) && dStrcmp(dot, ".png") == 0)
    keep = dsize_t(dot - fileName);
  dSprintf(out, outSize, "%.*s%s", int(keep), fileName, extension);
}

namespace {

// Splits an RGBA bitmap into its colour and its alpha.
void splitAlpha(const GBitmap &rgba, GBitmap &rgb, GBitmap &alpha)
{
  // Both outputs get the source's size, so one pixel index serves all three: pixel 2 is read from
  // byte 8 of rgba, its colour goes to byte 6 of rgb and its alpha to byte 2 of alpha.
  rgb.allocateBitmap(rgba.width, rgba.height, false, GBitmap::FormatRGB24);
  alpha.allocateBitmap(rgba.width, rgba.height, false, GBitmap::FormatAlpha8);
  const U32 count = rgba.width * rgba.height;
  const U8 *src = rgba.bits;
  for (U32 i = 0; i < count; i++, src += 4) {
    dMemcpy(rgb.bits + dsize_t(i) * 3, src, 3);
    alpha.bits[i] = src[3];
  }
}

// The failure text is printed through "%s", so a percent sign in it would not be taken as a
// format.
bool writeJpegFile(const GBitmap &bitmap, const char *name, const char *failure)
{
  FileStream out;
  if (!out.open(name, File::Write)) {
    Con::printf("Error: unable to open file: %s for writing\n", name);
    return false;
  }
  if (!bitmap.writeJPEG(out)) {
    Con::printf("%s", failure);
    return false;
  }
  return true;
}

// Returns from many places and changes the shared sJpegQuality on the way, so it must be called
// through bitmapPngToJpg, which puts the old value back whatever the result.
S32 convertPng(const char *fileName)
{
  Con::printf("Converting file: %s", fileName);
  char colorName[1024], alphaName[1024];
  bitmapConvertedName(fileName, ".jpg", colorName, sizeof(colorName));
  bitmapConvertedName(fileName, ".alpha.jpg", alphaName, sizeof(alphaName));

  FileStream in;
  if (!in.open(fileName, File::Read)) {
    Con::printf("Error: unable to open file: %s for reading\n", fileName);
    return -1;
  }
  GBitmap image;
  if (!image.readPNG(in)) {
    Con::printf("Error: unable to read %s as a .PNG\n", fileName);
    return -1;
  }
  // writeJPEG takes only RGB24 and Alpha8, and splitAlpha steps four bytes per pixel, so other PNG
  // formats stop here.
  if (image.format != GBitmap::FormatRGB24 && image.format != GBitmap::FormatRGBA32) {
    Con::printf("Error: %s is not a 24 or 32-bit .PNG\n", fileName);
    return -1;
  }

  GBitmap rgb, alpha;
  const bool hasAlpha = image.format == GBitmap::FormatRGBA32;
  if (hasAlpha) {
    splitAlpha(image, rgb, alpha);
    Con::printf("texture: width=%i, height=%i\n", S32(image.width), S32(image.height));
  }
  // An RGB image is written directly; only RGBA goes through the split copy. The colour file is
  // written first and stays on disk if the alpha file then fails.
  if (!writeJpegFile(hasAlpha ? rgb : image, colorName, "Error: couldn't write RGB as a jpg\n"))
    return -1;
  if (hasAlpha) {
    // Set after the colour file is written, so the caller's quality applies to colour and 60 to
    // alpha only.
    GBitmap::sJpegQuality = 60;
    if (!writeJpegFile(alpha, alphaName, "Error: couldn't write alpha as a jpg\n"))
      return -1;
  }
  return 0;
}

} // namespace

S32 bitmapPngToJpg(const char *fileName, S32 quality)
{
  // Later JPEG writes (screenshots) keep the quality they had.
  const S32 saved = GBitmap::sJpegQuality;
  GBitmap::sJpegQuality = quality;
  const S32 result = convertPng(fileName);
  GBitmap::sJpegQuality = saved;
  return result;
}

ConsoleFunction(png2jpg, S32, 2, 3, "")
{
  // The pictures are written beside the source.
  if (!Con::checkScriptWritePath("png2jpg", argv[1]))
    return -1;
  // argv[0] is the function name, so argc is 3 when a quality was given; without one it is 90.
  return bitmapPngToJpg(argv[1], argc > 2 ? dAtoi(argv[2]) : 90);
}
