// GOldFont: the earlier font resource of ".gft" files: a fixed set of glyph
// records on PNG sheets and an 8-bit character map. It has no platform font
// and cannot add glyphs; no drawing path uses it.
#pragma once

#include "core/tVector.h"
#include "dgl/gBitmap.h"
#include "platform/types.h"

class Stream;

class GOldFont {
public:
  // Nine bytes in the file: the sheet number, then seven values kept as read.
  struct OldGlyph {
    U16 sheet;
    U8 values[7];
  };

  GOldFont();
  virtual ~GOldFont();
  GOldFont(const GOldFont &) = delete;
  GOldFont &operator=(const GOldFont &) = delete;

  // The ".gft" loader: null, with a console error, for a file that does not read.
  static GOldFont *loadFile(Stream &stream);
  // A failed read leaves the font empty.
  bool read(Stream &stream);

  U32 getSheetCount() const { return sheetCount; }
  const GBitmap *getSheet(U32 index) const { return oldSheets[index]; }
  U32 getGlyphCount() const { return oldGlyphs.size(); }
  const OldGlyph &getGlyph(U32 index) const { return oldGlyphs[index]; }
  S16 getCharMapEntry(U8 code) const { return charMap[code]; }
  U32 getMetricA() const { return metricA; }
  U32 getMetricB() const { return metricB; }

private:
  bool readBody(Stream &stream);
  void clear();

  U32 sheetCount = 0;
  GBitmap **oldSheets = nullptr;
  U32 metricA = 0;
  U32 metricB = 0;
  Vector<OldGlyph> oldGlyphs;
  S16 charMap[256];
};
