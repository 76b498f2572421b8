/*
 * Finds a font under its cache file name or makes one from a platform face, rasterises glyphs on
 * demand and measures text with them. The measuring functions turn UTF-8 into UTF-16 and ask
 * getCharInfo for each character. A character without a glyph goes through cacheGlyph, which has
 * the platform font draw it, lets placeGlyph copy it into a sheet and then enters it in mGlyphs
 * and mCodeMap. So measuring can change the font, and the packing cursor carries over from one
 * glyph to the next.
 */
#include "dgl/gFont.h"

#include <deque>

#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformFile.h"

namespace {
// Character sets 0 ("ansi") to 18 ("baltic").
constexpr U32 c_charsetCount = 19;
// A row or a sheet is full at 255 pixels, not 256.
constexpr S32 c_packLimit = 255;
// Returned by reference from getCharInfo, so it has to outlive the call; one record serves all
// fonts.
const GlyphInfo c_noGlyph;
// Fonts made from the platform's faces, oldest first. Past the limit the
// oldest that nothing holds are freed: texts that name ever new faces and
// sizes keep the cache bounded.
constexpr size_t c_madeFontLimit = 48;
// Holds names, not references: an entry does not keep its font alive.
std::deque<StringTableEntry> gMadeFonts;

void keepMadeFont(StringTableEntry path)
{
  gMadeFonts.push_back(path);
  // n is fixed beforehand, so the loop ends after one turn even when every font is held. With 49
  // names, the first held and the second not, the first moves to the back, the second is freed and
  // 48 remain.
  for (size_t i = 0, n = gMadeFonts.size(); i < n && gMadeFonts.size() > c_madeFontLimit; ++i) {
    StringTableEntry oldest = gMadeFonts.front();
    gMadeFonts.pop_front();
    if (!ResourceManager->freeUnused(oldest))
      gMadeFonts.push_back(oldest);
  }
}
} // namespace

GFont::GFont()
{
  // 0 is a real index into mGlyphs, so -1 marks a code without a glyph.
  for (S32 &entry : mCodeMap)
    entry = -1;
  mGlyphLock = Mutex::create();
}

GFont::~GFont()
{
  clearGlyphs();
  clearSheets();
  delete mPlatformFont;
  Mutex::destroy(mGlyphLock);
}

// Frees the images the records own. mCodeMap keeps its old indices, so a caller that goes on using
// the font must replace the map as well, as read does.
void GFont::clearGlyphs()
{
  for (GlyphInfo &glyph : mGlyphs)
    delete[] glyph.pixels;
  mGlyphs.clear();
}

void GFont::clearSheets() { mSheets.clear(); }

void GFont::getCacheFileName(char *out, U32 size, const char *cacheDirectory, const char *faceName, U32 pointSize,
                             U32 charset)
{
  dSprintf(out, size, "%s/%s %d (%s).uft", cacheDirectory, faceName, S32(pointSize), getCharSetName(S32(charset)));
}

Resource<GFont> GFont::create(const char *faceName, U32 size, const char *cacheDirectory, U32 charset)
{
  if (!faceName || charset >= c_charsetCount) {
    Con::errorf("GFont::create - no face name or an unknown character set (%u).", charset);
    return Resource<GFont>();
  }
  char path[256];
  getCacheFileName(path, sizeof(path), cacheDirectory ? cacheDirectory : "", faceName, size, charset);

  Resource<GFont> font = ResourceManager->load(path);
  if (font.isValid()) {
    // Neither loadCacheFile nor read is given the path, so it is filled in here.
    font->mCacheFile = StringTable->insert(path);
    return font;
  }

  PlatformFont *platformFont = PlatformFont::createWithFallbacks(faceName, size, charset);
  if (!platformFont)
    return Resource<GFont>();
  // The new font owns platformFont from here on; deleting it when add fails frees both.
  GFont *made = createWithPlatformFont(platformFont, faceName, size, charset);
  made->mCacheFile = StringTable->insert(path);
  if (!ResourceManager->add(path, made)) {
    Con::errorf("GFont::create - the font '%s' cannot be shared.", path);
    delete made;
    return Resource<GFont>();
  }
  // The handle is taken before keepMadeFont runs. If the 48 older fonts were all held, the turn
  // would reach this one and free it before it was returned.
  Resource<GFont> held(ResourceManager->load(path));
  keepMadeFont(made->mCacheFile);
  return held;
}

GFont *GFont::createWithPlatformFont(PlatformFont *platformFont, const char *faceName, U32 size, U32 charset)
{
  GFont *font = new GFont;
  font->mPlatformFont = platformFont;
  font->newSheet();
  font->mFaceName = StringTable->insert(faceName);
  font->mCharset = charset;
  font->mPointSize = size;
  font->mHeight = platformFont->fontHeight();
  font->mBaseline = font->mAscent = platformFont->fontBaseline();
  // A height of 16 with a baseline of 12 leaves a descent of 4.
  font->mDescent = font->mHeight - font->mBaseline;
  return font;
}

GFont *GFont::loadCacheFile(Stream &stream)
{
  GFont *font = new GFont;
  if (!font->read(stream)) {
    delete font;
    return nullptr;
  }
  // Made only after read, which supplies face, size and charset. Without a platform font the
  // cached glyphs still work, but no new ones can be added.
  font->mPlatformFont = PlatformFont::create(font->mFaceName, font->mPointSize, font->mCharset);
  return font;
}

bool GFont::isValidChar(UTF16 ch) const
{
  // A cached glyph makes its character valid even when there is no platform font.
  return mCodeMap[ch] != -1 || (mPlatformFont && mPlatformFont->isValidChar(ch));
}

const GlyphInfo &GFont::getCharInfo(UTF16 ch)
{
  if (mCodeMap[ch] == -1 && !cacheGlyph(ch))
    return c_noGlyph;
  return mGlyphs[U32(mCodeMap[ch])];
}

U32 GFont::glyphWidth(UTF16 ch) { return getCharInfo(ch).width; }

bool GFont::cacheGlyph(UTF16 ch)
{
  if (mCodeMap[ch] != -1)
    return true;
  if (!mPlatformFont || !mPlatformFont->isValidChar(ch))
    return false;
  Mutex::lock(mGlyphLock);
  GlyphInfo glyph = mPlatformFont->getCharInfo(ch);
  // A glyph without an image takes no sheet space but still gets a record, so its advance counts
  // and it is not requested again.
  if (glyph.pixels)
    placeGlyph(glyph);
  mGlyphs.push_back(glyph);
  mCodeMap[ch] = mGlyphs.size() - 1;
  Mutex::unlock(mGlyphLock);
  return true;
}

TextureHandle GFont::makeSheet(GBitmap *bitmap, const char *prefix)
{
  static U32 sheetCounter = 0;
  char name[32];
  dSprintf(name, sizeof(name), "%s_%d", prefix, S32(sheetCounter++));
  TextureHandle sheet;
  if (!sheet.set(name, bitmap, false)) {
    Con::errorf("GFont - no texture manager to hold the sheet '%s'.", name);
    // The texture did not take the bitmap, so it is freed here and callers must not use it
    // afterwards.
    delete bitmap;
    return sheet;
  }
  sheet.setFilterNearest();
  return sheet;
}

void GFont::newSheet()
{
  GBitmap *bitmap = new GBitmap(c_sheetSize, c_sheetSize, false, GBitmap::FormatAlpha8);
  // Glyphs overwrite only their own rectangles, so the rest must start out as zero coverage.
  dMemset(bitmap->bits, 0, bitmap->byteSize);
  mSheets.push_back(makeSheet(bitmap, "newfont"));
  mPackX = mPackY = 0;
  mPackSheet = mSheets.size() - 1;
}

void GFont::placeGlyph(GlyphInfo &glyph)
{
  const S32 rowHeight = S32(mPlatformFont ? mPlatformFont->fontHeight() : mHeight);
  const S32 w = S32(glyph.width);
  if (mPackSheet < 0 || mPackY + rowHeight > c_packLimit)
    newSheet();
  // Every row has the full font height, whatever the glyph's own. With height 16 and glyphs 10
  // wide, a row takes 25 glyphs and a sheet 15 rows, the last at y 224, since 240 + 16 exceeds
  // 255.
  if (mPackX + w > c_packLimit) {
    mPackX = 0;
    mPackY += rowHeight;
  }
  // Tested again because the step to a new row may have left the sheet.
  if (mPackY + rowHeight > c_packLimit)
    newSheet();

  glyph.sheet = S16(mPackSheet);
  glyph.sheetX = U32(mPackX);
  glyph.sheetY = U32(mPackY);
  mPackX += w;

  // Copied clipped to the sheet. A glyph taller than the row at the bottom of
  // a sheet (or wider than a sheet) keeps only the part that lies on it, so
  // that its record never points outside the sheet.
  GBitmap *sheet = mSheets[U32(mPackSheet)].getBitmap();
  if (!sheet)
    return;
  // A glyph 300 wide starts at x 0 and keeps 256 columns; one 40 high at y 224 keeps 32 rows.
  const U32 copyW = glyph.sheetX + glyph.width > c_sheetSize ? c_sheetSize - glyph.sheetX : glyph.width;
  const U32 copyH = glyph.sheetY + glyph.height > c_sheetSize ? c_sheetSize - glyph.sheetY : glyph.height;
  U8 *pixels = glyph.pixels;
  if (copyW != glyph.width || copyH != glyph.height) {
    U8 *clipped = new U8[dsize_t(copyW) * copyH + 1];
    // Copied row by row because the row length shrinks from glyph.width to copyW.
    for (U32 y = 0; y < copyH; y++)
      dMemcpy(clipped + dsize_t(y) * copyW, pixels + dsize_t(y) * glyph.width, copyW);
    delete[] pixels;
    glyph.pixels = pixels = clipped;
    glyph.width = copyW;
    glyph.height = copyH;
  }
  for (U32 y = 0; y < copyH; y++)
    dMemcpy(sheet->getAddress(glyph.sheetX, glyph.sheetY + y), pixels + dsize_t(y) * copyW, copyW);
  mSheets[U32(mPackSheet)].refresh();
}

U32 GFont::getStrNWidthUTF16(const UTF16 *text, U32 n)
{
  if (!text || !text[0] || n == 0)
    return 0;
  U32 width = 0;
  for (U32 i = 0; i < n && text[i]; i++) {
    if (isValidChar(text[i]))
      width += getCharInfo(text[i]).advance;
    else if (text[i] == '\t' && isValidChar(' '))
      width += getCharInfo(' ').advance * 3;
  }
  return width;
}

U32 GFont::getStrNWidthPreciseUTF16(const UTF16 *text, U32 n)
{
  if (!text || !text[0] || n == 0)
    return 0;
  const U32 width = getStrNWidthUTF16(text, n);
  U32 measured = 0;
  while (measured < n && text[measured])
    measured++;
  const UTF16 last = text[measured < n - 1 ? measured : n - 1];
  if (isValidChar(last)) {
    const GlyphInfo &glyph = getCharInfo(last);
    // The image reaches past its advance, so the overhang is added: a sum of 28 with width 10 and
    // advance 8 gives 30.
    if (S32(glyph.width) > glyph.advance)
      return width + glyph.width - glyph.advance;
  }
  return width;
}

U32 GFont::getStrNWidth(const UTF8 *text, U32 n)
{
  if (!text || n == 0)
    return 0;
  FrameAllocatorMarker marker;
  UTF16 *units = static_cast<UTF16 *>(FrameAllocator::alloc((n + 1) * sizeof(UTF16)));
  const U32 count = convertUTF8toUTF16(text, units, n);
  return getStrNWidthUTF16(units, count);
}

U32 GFont::getStrNWidthPrecise(const UTF8 *text, U32 n)
{
  if (!text || n == 0)
    return 0;
  FrameAllocatorMarker marker;
  UTF16 *units = static_cast<UTF16 *>(FrameAllocator::alloc((n + 1) * sizeof(UTF16)));
  const U32 count = convertUTF8toUTF16(text, units, n);
  return count ? getStrNWidthPreciseUTF16(units, count) : 0;
}

// The byte length is enough as a limit, since UTF-8 never yields more UTF-16 units than it has
// bytes.
U32 GFont::getStrWidth(const UTF8 *text) { return text ? getStrNWidth(text, dStrlen(text)) : 0; }

// The result counts UTF-16 units, not bytes, and is 0 when not even the first measured character
// fits.
U32 GFont::getBreakPos(const UTF8 *text, U32 n, U32 width, bool breakOnBlanks)
{
  if (!text || n == 0)
    return 0;
  FrameAllocatorMarker marker;
  UTF16 *units = static_cast<UTF16 *>(FrameAllocator::alloc((n + 1) * sizeof(UTF16)));
  const U32 count = convertUTF8toUTF16(text, units, n);

  // Signed and 64 bits wide, so that any U32 width fits and comparing with a signed advance is
  // exact.
  S64 room = width;
  U32 afterBlank = 0;
  U32 i = 0;
  for (; i < count && units[i]; i++) {
    const UTF16 ch = units[i] == '\t' ? UTF16(' ') : units[i];
    // Takes no room, yet its position still counts in the result.
    if (!isValidChar(ch))
      continue;
    // Set before the fit test, so a blank that does not fit itself still ends the line. With
    // 8-pixel glyphs and width 20, "ab cd" breaks at 3, or at 2 without breakOnBlanks.
    if (ch == ' ')
      afterBlank = i + 1;
    const GlyphInfo &glyph = getCharInfo(ch);
    if (room < S64(glyph.width) || room < glyph.advance)
      return breakOnBlanks && afterBlank ? afterBlank : i;
    room -= glyph.advance;
  }
  return i;
}

void GFont::printReport() const
{
  U32 mapped = 0, first = 0, last = 0;
  for (U32 code = 0; code < c_codeMapSize; code++) {
    if (mCodeMap[code] == -1)
      continue;
    if (mapped++ == 0)
      first = code;
    last = code;
  }
  Con::printf("   '%s' %dpt", mFaceName ? mFaceName : "", S32(mPointSize));
  Con::printf("      - %d texture sheets, %d mapped characters.", mSheets.size(), S32(mapped));
  if (mapped)
    Con::printf("      - Codepoints range from 0x%x to 0x%x.", first, last);
  else
    Con::printf("      - No mapped codepoints.");
  Con::printf("      - Platform font is %s.", mPlatformFont ? "present" : "not present");
}
