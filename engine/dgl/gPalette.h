// GPalette: the 256-entry colour table of a paletted bitmap.
#pragma once

#include "math/mColor.h"
#include "platform/types.h"

class Stream;

class GPalette {
public:
  enum PaletteType { RGB = 0, RGBA = 1 };

  GPalette() = default;
  virtual ~GPalette() = default;

  // Version (written as 1, not checked), type, then 256 colours of R, G, B, A.
  bool read(Stream &stream);
  bool write(Stream &stream) const;

  U32 getPaletteType() const { return paletteType; }
  void setPaletteType(U32 type) { paletteType = type; }
  const ColorI &getColor(U32 index) const { return colors[index]; }
  ColorI *getColors() { return colors; }

  // 0 is an RGB palette; any other value an RGBA one.
  U32 paletteType = RGB;
  ColorI colors[256] = {};
};
