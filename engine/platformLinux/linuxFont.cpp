// The Linux platform font: fontconfig finds the face's file by family name,
// FreeType opens it at a cell height of the requested size in pixels and
// renders single glyphs as 8-bit grey coverage.
//
// A face counts as found only when one of the matched font's family names is
// the requested one: fontconfig would otherwise answer any name with its
// default face, and the engine's own fall-back chain would never run.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/platform.h"
#include "platform/platformFont.h"

namespace {

FT_Library gLibrary = nullptr;

bool ensureLibrary()
{
  if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0)
    gLibrary = nullptr;
  return gLibrary != nullptr;
}

bool familyMatches(FcPattern *font, const char *faceName)
{
  FcChar8 *family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; i++) {
    if (dStricmp(reinterpret_cast<const char *>(family), faceName) == 0)
      return true;
  }
  return false;
}

// The file and face index of the named family, regular style.
bool findFontFile(const char *faceName, char *path, U32 pathSize, int *index)
{
  FcPattern *pattern = FcPatternCreate();
  if (!pattern)
    return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(faceName));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern *font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!font)
    return false;
  bool found = false;
  FcChar8 *file = nullptr;
  if (familyMatches(font, faceName) && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
    if (FcPatternGetInteger(font, FC_INDEX, 0, index) != FcResultMatch)
      *index = 0;
    dSprintf(path, pathSize, "%s", reinterpret_cast<const char *>(file));
    found = true;
  }
  FcPatternDestroy(font);
  return found;
}

class LinuxFont : public PlatformFont {
public:
  ~LinuxFont() override
  {
    if (mFace)
      FT_Done_Face(mFace);
  }

  bool isValidChar(UTF16 ch) const override { return ch != 0 && mFace && FT_Get_Char_Index(mFace, ch) != 0; }
  U32 fontHeight() const override { return mHeight; }
  U32 fontBaseline() const override { return mBaseline; }
  GlyphInfo getCharInfo(UTF16 ch) const override;
  bool open(const char *faceName, U32 size, U32 charset) override;
  using PlatformFont::getCharInfo;
  using PlatformFont::isValidChar;

private:
  FT_Face mFace = nullptr;
  U32 mHeight = 0;
  U32 mBaseline = 0;
};

bool LinuxFont::open(const char *faceName, U32 size, U32)
{
  if (!faceName || size == 0 || !ensureLibrary())
    return false;
  char path[1024];
  int index = 0;
  if (!findFontFile(faceName, path, sizeof(path), &index))
    return false;
  if (FT_New_Face(gLibrary, path, index, &mFace) != 0) {
    mFace = nullptr;
    return false;
  }
  // The size is the cell height (ascent plus descent), not the em size.
  FT_Size_RequestRec request = {};
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.height = FT_Long(size) << 6;
  if (FT_Request_Size(mFace, &request) != 0)
    return false;
  const FT_Size_Metrics &m = mFace->size->metrics;
  const S32 ascent = S32((m.ascender + 63) >> 6);
  const S32 descent = S32((-m.descender + 63) >> 6);
  mBaseline = ascent > 0 ? U32(ascent) : 0;
  mHeight = ascent + descent > 0 ? U32(ascent + descent) : 0;
  return true;
}

GlyphInfo LinuxFont::getCharInfo(UTF16 ch) const
{
  GlyphInfo info;
  if (!mFace)
    return info;
  if (FT_Load_Char(mFace, ch, FT_LOAD_RENDER) != 0) {
    // No image; an advance when the font still measures the character.
    if (FT_Load_Char(mFace, ch, FT_LOAD_DEFAULT) == 0 && mFace->glyph->advance.x != 0) {
      info.advance = S32((mFace->glyph->advance.x + 32) >> 6);
      info.sheet = 0;
    }
    return info;
  }
  const FT_GlyphSlot slot = mFace->glyph;
  const FT_Bitmap &bm = slot->bitmap;
  info.advance = S32((slot->advance.x + 32) >> 6);
  info.originX = slot->bitmap_left;
  info.originY = slot->bitmap_top;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0)
    return info;
  info.width = bm.width;
  info.height = bm.rows;
  info.pixels = new U8[dsize_t(bm.width) * bm.rows];
  // A negative pitch stores the rows bottom-up.
  const S32 pitch = bm.pitch;
  for (U32 y = 0; y < bm.rows; y++) {
    const U8 *row = pitch >= 0 ? bm.buffer + dsize_t(y) * pitch : bm.buffer + dsize_t(bm.rows - 1 - y) * -pitch;
    // Full coverage is 255 whatever the grey range.
    for (U32 x = 0; x < bm.width; x++)
      info.pixels[dsize_t(y) * bm.width + x] = bm.num_grays == 256 ? row[x] : U8(row[x] * 255 / (bm.num_grays - 1));
  }
  return info;
}

} // namespace

PlatformFont *PlatformFont::create(const char *faceName, U32 size, U32 charset)
{
  LinuxFont *font = new LinuxFont;
  if (font->open(faceName, size, charset))
    return font;
  delete font;
  return nullptr;
}

const char *PlatformFont::platformFallbackFace() { return "DejaVu Sans"; }

void createFontInit() { ensureLibrary(); }

// Every platform font must be gone by now. fontconfig keeps its
// configuration from the first match until it is finished here.
void createFontShutdown()
{
  if (gLibrary)
    FT_Done_FreeType(gLibrary);
  gLibrary = nullptr;
  FcFini();
}
