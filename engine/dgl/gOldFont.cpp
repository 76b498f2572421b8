// ".gft" files (little-endian): version 1, two metrics, the glyph records,
// the sheets as PNG images, and 256 S16 character-map entries.
#include "dgl/gOldFont.h"

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/bitmapIO.h"
#include "platform/platform.h"

namespace {
constexpr U32 c_oldFontVersion = 1;
// The bytes one record takes in the stream: a U16 sheet number and seven U8 values. It bounds the
// declared glyph count; 100 glyphs need 900 bytes still to come.
constexpr U32 c_oldGlyphSize = 9;

bool refuse(const char *why)
{
  Con::errorf("GOldFont::read - %s", why);
  return false;
}
} // namespace

GOldFont::GOldFont()
{
  for (S16 &entry : charMap)
    entry = -1;
}

GOldFont::~GOldFont() { clear(); }

// Frees just the first sheetCount entries, the only ones of oldSheets that are ever filled, and
// resets the pointers so that a second call finds nothing to free.
void GOldFont::clear()
{
  for (U32 i = 0; i < sheetCount; i++)
    delete oldSheets[i];
  delete[] oldSheets;
  oldSheets = nullptr;
  sheetCount = 0;
  oldGlyphs.clear();
}

GOldFont *GOldFont::loadFile(Stream &stream)
{
  GOldFont *font = new GOldFont;
  if (font->read(stream))
    return font;
  delete font;
  return nullptr;
}

bool GOldFont::read(Stream &stream)
{
  clear();
  if (readBody(stream))
    return true;
  // readBody may have stopped halfway, with some sheets and map entries already stored; they are
  // dropped here.
  clear();
  for (S16 &entry : charMap)
    entry = -1;
  return false;
}

bool GOldFont::readBody(Stream &stream)
{
  U32 version, glyphCount;
  if (!stream.read(&version))
    return refuse("the file is cut short.");
  if (version != c_oldFontVersion)
    return refuse(formatTempString("version %u (1 expected).", version));
  if (!stream.read(&metricA) || !stream.read(&metricB) || !stream.read(&glyphCount))
    return refuse("the header is cut short.");
  // Counts are held against what the stream still has before anything is
  // allocated for them.
  if (U64(glyphCount) * c_oldGlyphSize > bitmapStreamBytesLeft(stream))
    return refuse(formatTempString("%u glyphs declared.", glyphCount));
  oldGlyphs.setSize(glyphCount);
  for (OldGlyph &g : oldGlyphs) {
    if (!stream.read(&g.sheet) || !stream.read(sizeof(g.values), g.values))
      return refuse("the glyph records are cut short.");
  }

  U32 count;
  if (!stream.read(&count))
    return refuse("the sheet count is cut short.");
  // The product is taken in 64 bits, so a huge count cannot wrap to a small one and pass. 1000
  // sheets need at least 8000 bytes left.
  if (U64(count) * 8 > bitmapStreamBytesLeft(stream))
    return refuse(formatTempString("%u sheets declared.", count));
  oldSheets = new GBitmap *[count ? count : 1];
  for (U32 i = 0; i < count; i++) {
    GBitmap *sheet = new GBitmap;
    // The sheet is stored and counted before it is decoded, so clear() also frees one whose PNG
    // turns out bad.
    oldSheets[sheetCount++] = sheet;
    if (!sheet->readPNG(stream))
      return refuse(formatTempString("sheet %u is not a PNG image.", i));
  }
  for (S16 &entry : charMap) {
    if (!stream.read(&entry))
      return refuse("the character map is cut short.");
  }
  return true;
}
