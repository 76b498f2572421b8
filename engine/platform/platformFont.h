// PlatformFont: an operating-system font that says which characters it has
// and rasterises single glyphs into 8-bit coverage images for GFont.
// On Linux it is FreeType, with fontconfig finding the face by name.
#pragma once

#include "platform/types.h"

// One glyph; also the unit of a font cache file.
struct GlyphInfo {
  S16 sheet = -1;   // sheet number; -1 when the glyph has no image
  U32 sheetX = 0;   // top-left of the image in its sheet
  U32 sheetY = 0;
  U32 width = 0;    // image size in pixels
  U32 height = 0;
  S32 originX = 0;  // image position relative to the pen: x to the right,
  S32 originY = 0;  // y up from the baseline to the image's top
  S32 advance = 0;  // pen advance after the glyph
  U8 *pixels = nullptr; // width x height coverage (new[]), owned by whoever holds the record
};

class PlatformFont {
public:
  virtual ~PlatformFont() = default;

  // Whether the first character of a UTF-8 text exists.
  virtual bool isValidChar(const UTF8 *text) const;
  // Whether the character exists; code 0 never does.
  virtual bool isValidChar(UTF16 ch) const = 0;
  // Line height in pixels, and the distance from a line's top to its baseline.
  virtual U32 fontHeight() const = 0;
  virtual U32 fontBaseline() const = 0;
  // The glyph of the first character of a UTF-8 text.
  virtual GlyphInfo getCharInfo(const UTF8 *text) const;
  // The glyph of a character; its pixels pass to the caller.
  virtual GlyphInfo getCharInfo(UTF16 ch) const = 0;
  // Opens the system font of that face (UTF-8) and cell height in pixels.
  virtual bool open(const char *faceName, U32 size, U32 charset) = 0;

  // The platform's font for a request, or null when it cannot be opened.
  static PlatformFont *create(const char *faceName, U32 size, U32 charset);
  // create, walking a chain of fall-back faces when it fails: "arial" and any
  // other face go on to "Helvetica", "lucida console" to "Monaco", "monaco"
  // to "Courier", and "Helvetica" to the platform's own face, which ends the
  // chain. Null when the whole chain fails (console errors say so).
  static PlatformFont *createWithFallbacks(const char *faceName, U32 size, U32 charset);
  // The face that is always there ("DejaVu Sans" on Linux).
  static const char *platformFallbackFace();
};

// Start-up and shutdown of the rasteriser's shared state.
void createFontInit();
void createFontShutdown();
