// A scripted platform font for the font and text tests.
#pragma once

#include <set>

#include "platform/platform.h"
#include "platform/platformFont.h"

// Every glyph is glyphWidth x glyphHeight, its pixels all (code & 0xFF); the
// advance is the width unless set per code ('W' 20, 'j' 12); the space has no
// image. Code 0 and the codes in `missing` (the tab unless taken out) do not
// exist.
class FakeFont : public PlatformFont {
public:
  U32 height = 14, baseline = 11, glyphWidth = 16, glyphHeight = 10;
  std::set<UTF16> missing = {'\t'};
  S32 advanceOf(UTF16 ch) const { return ch == 'W' ? 20 : ch == 'j' ? 12 : S32(glyphWidth); }

  bool isValidChar(UTF16 ch) const override { return ch != 0 && !missing.count(ch); }
  U32 fontHeight() const override { return height; }
  U32 fontBaseline() const override { return baseline; }
  GlyphInfo getCharInfo(UTF16 ch) const override
  {
    GlyphInfo g;
    g.advance = advanceOf(ch);
    g.originX = 1;
    g.originY = S32(glyphHeight) - 2;
    if (ch == ' ')
      return g; // no image
    g.width = glyphWidth;
    g.height = glyphHeight;
    g.pixels = new U8[glyphWidth * glyphHeight];
    dMemset(g.pixels, ch & 0xFF, glyphWidth * glyphHeight);
    return g;
  }
  bool open(const char *, U32, U32) override { return true; }
  using PlatformFont::getCharInfo;
  using PlatformFont::isValidChar;
};
