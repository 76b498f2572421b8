// Uploads of the texture manager: the OpenGL formats of each bitmap format,
// padded copies of sizes that are not powers of two, the level ranges, the
// small second texture, filtering and wrapping.
#include "console/core/console.h"
#include "core/bitOps.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/gTexManagerInternal.h"
#include "math/mMathFn.h"
#include "platform/platformGL.h"

using namespace TexManagerInternal;

namespace {

// source and type describe the bytes of the bitmap in memory; internal is the form in which OpenGL
// stores them.
struct UploadFormat {
  GLenum source;
  GLenum internal;
  GLenum type;
};

// Picks the plain formats first, then may turn the internal one into a compressed or a sized one.
// Source and type stay as picked, since the bytes in memory do not change.
UploadFormat chooseFormat(const GBitmap *bitmap)
{
  UploadFormat f{GL_RGB, GL_RGB, GL_UNSIGNED_BYTE};
  switch (bitmap->getFormat()) {
  case GBitmap::FormatPaletted8:
    f.source = GL_COLOR_INDEX;
    f.internal = GL_COLOR_INDEX8_EXT;
    break;
  case GBitmap::FormatIntensity8:
    // INTENSITY is no source format of OpenGL; luminance bytes land in the
    // intensity unchanged.
    f.source = GL_LUMINANCE;
    f.internal = GL_INTENSITY;
    break;
  case GBitmap::FormatRGB24:
    f.source = f.internal = GL_RGB;
    break;
  case GBitmap::FormatRGBA32:
    f.source = f.internal = GL_RGBA;
    break;
  case GBitmap::FormatAlpha8:
    f.source = f.internal = GL_ALPHA;
    break;
  case GBitmap::FormatLuminance8:
    f.source = f.internal = GL_LUMINANCE;
    break;
  case GBitmap::FormatRGB565:
  case GBitmap::FormatRGB5551:
    // Returns at once, so neither compression nor the 16-bit preference below touches this sized
    // format.
    return {GL_RGBA, GL_RGB5_A1, GL_UNSIGNED_SHORT_5_5_5_1};
  }

  const Prefs &p = prefs();
  // Compression is kept to mipped bitmaps that are not paletted. Alpha, luminance and intensity
  // pass through unchanged, because just GL_RGB and GL_RGBA are matched inside.
  if (bitmap->getNumMipLevels() > 1 && bitmap->getFormat() != GBitmap::FormatPaletted8 && p.allowCompression &&
      compressionUsable()) {
    if (f.internal == GL_RGB)
      f.internal = GL_COMPRESSED_RGB_ARB;
    else if (f.internal == GL_RGBA)
      f.internal = GL_COMPRESSED_RGBA_ARB;
  }
  // ORDER: rows of (format, 16-bit replacement, 32-bit replacement).
  static const GLenum c_replacements[2][3] = {{GL_RGB, GL_RGB5, GL_RGB8}, {GL_RGBA, GL_RGBA4, GL_RGBA8}};
  // A format that became compressed above matches no row and stays compressed. An uncompressed
  // GL_RGB becomes GL_RGB5 with force16BitTexture set and GL_RGB8 without it.
  for (const auto &row : c_replacements) {
    if (f.internal == row[0]) {
      f.internal = p.force16BitTexture ? row[1] : row[2];
      break;
    }
  }
  return f;
}

// A texWidth x texHeight copy of level 0: each row's last pixel repeated to
// the right edge, then the last row repeated to the bottom.
GBitmap *makePaddedCopy(const GBitmap *src, U32 texWidth, U32 texHeight)
{
  // A 5 x 3 source in an 8 x 4 copy gets columns 5 to 7 from its column 4 and row 3 from row 2.
  // The copy is made without mip levels, and the caller owns it.
  GBitmap *padded = new GBitmap(texWidth, texHeight, false, src->getFormat());
  if (src->palette) {
    // The copy gets a palette object of its own, so the two bitmaps can be deleted independently.
    padded->palette = new GPalette;
    *padded->palette = *src->palette;
  }
  const U32 bpp = src->getBytesPerPixel();
  const U32 w = src->width, h = src->height;
  // An empty source has no last pixel to repeat, and the unsigned w - 1 or h - 1 below would wrap
  // around; the copy is cleared to zero instead.
  if (w == 0 || h == 0) {
    dMemset(padded->getWritableBits(), 0, padded->getByteSize());
    return padded;
  }
  for (U32 y = 0; y < texHeight; y++) {
    U8 *dst = padded->getAddress(0, y);
    // Rows run from top to bottom, so row h - 1 of the copy is already extended to the full width
    // when the rows below take it.
    if (y >= h) {
      dMemcpy(dst, padded->getAddress(0, h - 1), dsize_t(texWidth) * bpp);
      continue;
    }
    dMemcpy(dst, src->getAddress(0, y), dsize_t(w) * bpp);
    const U8 *last = src->getAddress(w - 1, y);
    for (U32 x = w; x < texWidth; x++)
      dMemcpy(dst + dsize_t(x) * bpp, last, bpp);
  }
  return padded;
}

// Without usable paletted textures a paletted bitmap goes up as the colours
// of its palette (RGB, or RGBA for an RGBA palette), level by level.
GBitmap *makeExpandedCopy(const GBitmap *src)
{
  const bool rgba = src->palette && src->palette->getPaletteType() != GPalette::RGB;
  const GBitmap::BitmapFormat format = rgba ? GBitmap::FormatRGBA32 : GBitmap::FormatRGB24;
  GBitmap *out = new GBitmap(src->getWidth(), src->getHeight(), src->getNumMipLevels() > 1, format);
  // The new bitmap may have a different number of levels than the source; the smaller count keeps
  // both reads and writes inside their level chains.
  const U32 levels = getMin(out->getNumMipLevels(), src->getNumMipLevels());
  out->numMipLevels = levels;
  for (U32 level = 0; level < levels; level++) {
    const U8 *in = src->getBits(level);
    U8 *dst = out->getWritableBits(level);
    const dsize_t count = dsize_t(src->getMipWidth(level)) * src->getMipHeight(level);
    for (dsize_t i = 0; i < count; i++) {
      // Without a palette the index itself serves as a grey value.
      const ColorI c = src->palette ? src->palette->getColor(in[i]) : ColorI(in[i], in[i], in[i], 255);
      *dst++ = c.red;
      *dst++ = c.green;
      *dst++ = c.blue;
      if (rgba)
        *dst++ = c.alpha;
    }
  }
  return out;
}

// For these kinds a single level is uploaded; the others send their whole chain.
bool isKindBasic(U32 kind) { return kind == TexPlain || kind == TexKeepBitmap || kind == TexBitmapOnly; }
bool hasSmallTexture(U32 kind) { return kind == TexModel || kind == TexInterior; }

// The bitmap as it goes to OpenGL, with the copies made for it.
class UploadSource {
public:
  // The order matters: expansion comes first, so that padding copies real colours, and the format
  // is chosen last, from the bitmap that is actually sent. The record's texWidth and texHeight
  // must already be set for this bitmap, as they give the padded size.
  UploadSource(GBitmap *bitmap, const TextureRecord *record) : mBitmap(bitmap)
  {
    if (mBitmap->getFormat() == GBitmap::FormatPaletted8 && !palettedUsable())
      mBitmap = mExpanded = makeExpandedCopy(mBitmap);
    if (!isPow2(mBitmap->getWidth()) || !isPow2(mBitmap->getHeight()))
      mBitmap = mPadded = makePaddedCopy(mBitmap, record->texWidth, record->texHeight);
    mFormat = chooseFormat(mBitmap);
  }
  // Deletes just the copies made here; the bitmap passed in stays with its owner.
  ~UploadSource()
  {
    delete mPadded;
    delete mExpanded;
  }
  // A copied object would delete the same temporary bitmaps a second time.
  UploadSource(const UploadSource &) = delete;
  UploadSource &operator=(const UploadSource &) = delete;

  GBitmap *bitmap() const { return mBitmap; }
  const UploadFormat &format() const { return mFormat; }

  // The table belongs to the texture bound at the time, so this must follow glBindTexture and be
  // repeated for the small texture. Bitmaps that are not paletted need none.
  void loadColorTable() const
  {
    if (mBitmap->getFormat() != GBitmap::FormatPaletted8 || !mBitmap->palette)
      return;
    const GLenum internal = mBitmap->palette->getPaletteType() ? GL_RGBA : GL_RGB;
    glColorTableEXT(GL_TEXTURE_2D, internal, 256, GL_RGBA, GL_UNSIGNED_BYTE, mBitmap->palette->colors);
  }
  // Gives the bound texture new storage for glLevel, whereas subImage overwrites pixels in storage
  // that must already exist and be large enough.
  void image(U32 level, S32 glLevel) const
  {
    glTexImage2D(GL_TEXTURE_2D, glLevel, mFormat.internal, mBitmap->getMipWidth(level), mBitmap->getMipHeight(level),
                 0, mFormat.source, mFormat.type, mBitmap->getBits(level));
  }
  void subImage(U32 level, S32 glLevel) const
  {
    glTexSubImage2D(GL_TEXTURE_2D, glLevel, 0, 0, mBitmap->getMipWidth(level), mBitmap->getMipHeight(level),
                    mFormat.source, mFormat.type, mBitmap->getBits(level));
  }

private:
  static bool isPow2(U32 v) { return v == nextPowerOfTwo(v); }

  GBitmap *mBitmap;
  GBitmap *mPadded = nullptr;
  GBitmap *mExpanded = nullptr;
  UploadFormat mFormat;
};

void setFiltering(bool nearest, bool anisotropic)
{
  const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  // Nearest filtering excludes anisotropy. The bias of 1 makes a factor of 0 come out as 1, which
  // is plain filtering.
  if (!nearest && anisotropic && gGLCaps.hasAnisotropicFilter)
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                    TextureUpload::anisotropyFor(prefs().textureAnisotropy, 1.0f));
}

void setWrapping(bool clamp)
{
  const GLint wrap = TextureUpload::wrapModeFor(clamp);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// The re-uploads of uploadKeptBitmap and uploadBitmap. A name made here has
// no levels yet: it gets whole images and its filtering and wrapping.
void reupload(TextureRecord *record, GBitmap *bitmap)
{
  // A record that keeps no bitmap ends up here with null; it is left as it is, as it is while
  // uploads are not allowed.
  if (!bitmap || !TextureManager::canUpload())
    return;
  // Noted before glGenTextures fills in the name, because a new name has no storage for subImage
  // to write into.
  const bool madeName = record->glName == 0;
  if (madeName)
    glGenTextures(1, &record->glName);
  glBindTexture(GL_TEXTURE_2D, record->glName);
  UploadSource source(bitmap, record);
  const U32 end = isKindBasic(record->kind) ? 1 : source.bitmap()->getNumMipLevels();
  const bool whole = prefs().disableSubImage;
  source.loadColorTable();
  for (U32 i = 0; i < end; i++) {
    if (whole || madeName)
      source.image(i, S32(i));
    else
      source.subImage(i, S32(i));
  }
  if (madeName) {
    setFiltering(record->filterNearest, false);
    setWrapping(record->clamp);
  }

  // The small texture starts at level 4, a sixteenth of the size in each direction. A 256 x 256
  // bitmap with 9 levels sends levels 4 to 8, from 16 x 16 down, as OpenGL levels 0 to 4.
  if (hasSmallTexture(record->kind) && end >= 5) {
    const bool madeSmall = record->smallGLName == 0;
    if (madeSmall)
      glGenTextures(1, &record->smallGLName);
    glBindTexture(GL_TEXTURE_2D, record->smallGLName);
    source.loadColorTable();
    for (U32 i = 4; i < end; i++) {
      if (whole || madeSmall)
        source.image(i, S32(i - 4));
      else
        source.subImage(i, S32(i - 4));
    }
    if (madeSmall) {
      setFiltering(false, false);
      setWrapping(record->clamp);
    }
  } else if (record->smallGLName) {
    // The new bitmap has too few levels for a small texture, so the old one goes rather than
    // showing the previous picture. The zero marks the record as having none.
    glDeleteTextures(1, &record->smallGLName);
    record->smallGLName = 0;
  }
}

} // namespace

namespace TextureUpload {

F32 anisotropyFor(F32 factor, F32 bias)
{
  const F32 maximum = gGLCaps.maxAnisotropy;
  // The upper bound is raised to at least 1, so the range stays valid on a card that reports a
  // maximum of 0.
  return mClampF(maximum * factor + bias, 1.0f, maximum > 1.0f ? maximum : 1.0f);
}

S32 wrapModeFor(bool clamp)
{
  if (!clamp)
    return GL_REPEAT;
  // GL_CLAMP can blend the border colour into the edge texels under linear filtering, so it is
  // just the fallback.
  return gGLCaps.hasEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
}

} // namespace TextureUpload

bool TextureManager::canUpload()
{
  // A resurrection has to remake textures even while the game has rendering switched off, so this
  // check comes before the hook.
  if (state().resurrecting)
    return true;
  const Hooks &h = hooks();
  return !h.renderingEnabled || h.renderingEnabled();
}

// Writes new names over those in the record without deleting them, so old ones must be released
// first, as resurrectModel does with deleteGLNames. The bitmap stays with the caller. When it is
// null or uploads are not allowed, the record is unchanged and the answer is false.
bool TextureManager::createGLName(GBitmap *bitmap, bool clamp, U32 firstLevel, U32 kind, TextureRecord *record)
{
  if (!bitmap || !canUpload())
    return false;
  glGenTextures(1, &record->glName);
  glBindTexture(GL_TEXTURE_2D, record->glName);

  UploadSource source(bitmap, record);
  const U32 levels = source.bitmap()->getNumMipLevels();
  const U32 end = isKindBasic(kind) ? firstLevel + 1 : levels;
  source.loadColorTable();
  // Level firstLevel of the bitmap becomes OpenGL level 0. With firstLevel 2, a 256 x 256 bitmap
  // goes up as a 64 x 64 texture.
  for (U32 i = firstLevel; i < end && i < levels; i++)
    source.image(i, S32(i - firstLevel));

  const bool anisotropic = bitmap->getNumMipLevels() > 1 && !isKindBasic(kind);
  setFiltering(record->filterNearest, anisotropic);
  setWrapping(clamp);

  // The small texture is counted from firstLevel too, so it keeps a sixteenth of the size of the
  // main one.
  if (hasSmallTexture(kind) && end > firstLevel + 4) {
    glGenTextures(1, &record->smallGLName);
    glBindTexture(GL_TEXTURE_2D, record->smallGLName);
    source.loadColorTable();
    for (U32 i = firstLevel + 4; i < end; i++)
      source.image(i, S32(i - firstLevel - 4));
    setFiltering(false, anisotropic);
    setWrapping(clamp);
  }
  return record->glName != 0;
}

void TextureManager::uploadKeptBitmap(TextureRecord *record)
{
  if (record)
    reupload(record, record->bitmap);
}

void TextureManager::uploadBitmap(TextureRecord *record, GBitmap *bitmap)
{
  if (record)
    reupload(record, bitmap);
}
