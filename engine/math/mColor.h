// 8-bit and float colours.
#pragma once

#include "platform/types.h"

// Holds colours as four bytes or as four floats and converts the byte form to the float form;
// ColorF is declared ahead because ColorI names it as a return type.
class ColorF;

class ColorI {
public:
  U8 red, green, blue, alpha;

  // A plain local ColorI has indeterminate channels, unlike ColorF, whose members have
  // initialisers.
  ColorI() = default;
  constexpr ColorI(U8 r, U8 g, U8 b, U8 a = 255) : red(r), green(g), blue(b), alpha(a) {}
  void set(U8 r, U8 g, U8 b, U8 a = 255) { red = r, green = g, blue = b, alpha = a; }
  ColorF toColorF() const;

  bool operator==(const ColorI &c) const
  {
    return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
  }
  bool operator!=(const ColorI &c) const { return !(*this == c); }
};

// Nominally 0..1 per channel. Default construction gives all zeros (light-map
// colours are made in arrays and summed).
class ColorF {
public:
  F32 red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;

  ColorF() = default;
  constexpr ColorF(F32 r, F32 g, F32 b, F32 a = 1.0f) : red(r), green(g), blue(b), alpha(a) {}
  void set(F32 r, F32 g, F32 b, F32 a = 1.0f) { red = r, green = g, blue = b, alpha = a; }

  // this = (1 - t) a + t b per channel
  void interpolate(const ColorF &a, const ColorF &b, F32 t)
  {
    // t is not clamped. Each channel reads only its own inputs, so a or b may be this object.
    F32 s = 1.0f - t;
    red = s * a.red + t * b.red;
    green = s * a.green + t * b.green;
    blue = s * a.blue + t * b.blue;
    alpha = s * a.alpha + t * b.alpha;
  }

  bool operator==(const ColorF &c) const
  {
    return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
  }
  bool operator!=(const ColorF &c) const { return !(*this == c); }
};

// Defined here because the body needs ColorF complete. 51 gives about 0.2.
inline ColorF ColorI::toColorF() const
{
  const F32 k = 1.0f / 255.0f;
  return ColorF(red * k, green * k, blue * k, alpha * k);
}
