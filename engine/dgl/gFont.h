// GFont: the font GUI text is measured and drawn with, identified by face
// name, point size and character set. Glyphs are 8-bit coverage images packed
// into 256 x 256 FormatAlpha8 sheets; each is rasterised by the platform font
// the first time a text needs it and then stays. A font with its sheets, glyph
// records and code map can be written to a ".uft" cache file and read back,
// so that cached glyphs draw where the system lacks the face.
//
// Each sheet is a texture that keeps its bitmap (TexFromBitmap, nearest
// filtering), locked by the font; glyphs are copied into the bitmap and the
// texture refreshed.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gBitmap.h"
#include "dgl/textureHandle.h"
#include "platform/platformFont.h"
#include "platform/types.h"

class Stream;

// A resource of the resource manager (its loaders by extension).
class GFont : public ResourceInstance {
public:
  static constexpr U32 c_sheetSize = 256;
  static constexpr U32 c_codeMapSize = 65536;
  static constexpr U32 c_cacheVersion = 3;

  GFont();
  virtual ~GFont();
  GFont(const GFont &) = delete;
  GFont &operator=(const GFont &) = delete;

  // The font of "<cacheDirectory>/<face> <size> (<charset name>).uft" from
  // the resource manager: its cache file, or a font created earlier under
  // that name; else a new font over the platform font (with its fall-backs),
  // added to the resource manager under the name (in memory, not written).
  // Empty when no platform font can be made.
  static Resource<GFont> create(const char *faceName, U32 size, const char *cacheDirectory, U32 charset = 0);
  // The ".uft" loader: the cache data, then the platform font of its face,
  // size and charset if the system has it. Null, with a console error, for
  // a file that does not read.
  static GFont *loadCacheFile(Stream &stream);
  // A font with no glyphs over a platform font, which it then owns.
  static GFont *createWithPlatformFont(PlatformFont *platformFont, const char *faceName, U32 size, U32 charset);
  // The cache file name of a font (written into a buffer of size bytes).
  static void getCacheFileName(char *out, U32 size, const char *cacheDirectory, const char *faceName, U32 pointSize,
                               U32 charset);

  bool isValidChar(UTF16 ch) const;
  // The glyph, rasterised first when the font has none yet; for a character
  // that is not valid an empty record. Valid until the next glyph is added.
  const GlyphInfo &getCharInfo(UTF16 ch);
  // True when the character has a glyph now (caching it if need be).
  bool cacheGlyph(UTF16 ch);
  U32 glyphWidth(UTF16 ch);

  U32 getStrWidth(const UTF8 *text);
  U32 getStrNWidth(const UTF8 *text, U32 n);
  U32 getStrNWidthPrecise(const UTF8 *text, U32 n);
  U32 getStrNWidthUTF16(const UTF16 *text, U32 n);
  U32 getStrNWidthPreciseUTF16(const UTF16 *text, U32 n);
  // How many of the first n characters fit in width pixels, broken after the
  // last blank when breakOnBlanks is set and the text does not fit.
  U32 getBreakPos(const UTF8 *text, U32 n, U32 width, bool breakOnBlanks);

  // The ".uft" form. read refuses (false, console error) a file whose fields
  // do not describe a consistent font, and leaves the font as it was.
  bool read(Stream &stream);
  bool writeCache(Stream &stream);

  // A strip of every glyph side by side, as a PNG for hand editing, and the
  // way back. Console errors report failure.
  bool exportStrip(const char *fileName, U32 padding, U32 kerning);
  bool importStrip(const char *fileName, U32 padding, U32 kerning);
  void printReport() const;

  PlatformFont *getPlatformFont() const { return mPlatformFont; }
  StringTableEntry getFaceName() const { return mFaceName; }
  StringTableEntry getCacheFile() const { return mCacheFile; }
  void setCacheFile(StringTableEntry path) { mCacheFile = path; }
  U32 getPointSize() const { return mPointSize; }
  U32 getCharset() const { return mCharset; }
  U32 getHeight() const { return mHeight; }
  U32 getBaseline() const { return mBaseline; }
  U32 getAscent() const { return mAscent; }
  U32 getDescent() const { return mDescent; }
  U32 getNumSheets() const { return mSheets.size(); }
  const GBitmap *getSheet(U32 index) const { return mSheets[index].getBitmap(); }
  const TextureHandle &getSheetTexture(U32 index) const { return mSheets[index]; }
  U32 getNumGlyphs() const { return mGlyphs.size(); }
  const GlyphInfo &getGlyph(U32 index) const { return mGlyphs[index]; }
  S32 getCodeMapEntry(UTF16 ch) const { return mCodeMap[ch]; }
  S32 getPackX() const { return mPackX; }
  S32 getPackY() const { return mPackY; }
  S32 getPackSheet() const { return mPackSheet; }

private:
  void placeGlyph(GlyphInfo &glyph);
  // Registers a sheet bitmap as "<prefix>_<n>" (n from one counter for all
  // fonts); the texture owns the bitmap. Empty, the bitmap freed, when the
  // texture manager does not run.
  static TextureHandle makeSheet(GBitmap *bitmap, const char *prefix);
  void newSheet();
  void clearSheets();
  void clearGlyphs();

  PlatformFont *mPlatformFont = nullptr;
  Vector<TextureHandle> mSheets;
  S32 mPackX = -1;
  S32 mPackY = -1;
  S32 mPackSheet = -1;
  StringTableEntry mCacheFile = nullptr;
  StringTableEntry mFaceName = nullptr;
  U32 mPointSize = 0;
  U32 mCharset = 0;
  U32 mHeight = 0;
  U32 mBaseline = 0;
  U32 mAscent = 0;
  U32 mDescent = 0;
  Vector<GlyphInfo> mGlyphs;
  S32 mCodeMap[c_codeMapSize];
  void *mGlyphLock = nullptr;
};
