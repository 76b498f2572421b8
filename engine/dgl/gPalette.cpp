/*
 * Converts a palette to and from its stream form, one colour at a time through a four-byte buffer.
 * Both directions stop at the first stream failure, so a failed read leaves the earlier colours
 * already replaced.
 */
#include "dgl/gPalette.h"

#include "core/stream.h"

static constexpr U32 c_paletteVersion = 1;

bool GPalette::read(Stream &stream)
{
  U32 version;
  if (!stream.read(&version) || !stream.read(&paletteType))
    return false;
  for (ColorI &c : colors) {
    U8 rgba[4];
    if (!stream.readColorBytes(rgba))
      return false;
    c.set(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  return true;
}

bool GPalette::write(Stream &stream) const
{
  if (!stream.write(c_paletteVersion) || !stream.write(paletteType))
    return false;
  for (const ColorI &c : colors) {
    const U8 rgba[4] = {c.red, c.green, c.blue, c.alpha};
    if (!stream.writeColorBytes(rgba))
      return false;
  }
  return true;
}
