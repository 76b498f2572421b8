// YUV to RGB conversion of decoded Theora pictures: integer tables of the
// BT.601 studio-range coefficients and the copy of a picture rectangle into
// an RGB24 bitmap.
#pragma once

#include "platform/types.h"

class GBitmap;

namespace TheoraColor {

// Entry i of each table, arithmetic shift right by 8.
constexpr S32 luma(S32 i) { return (298 * i - 4768) >> 8; }
constexpr S32 redFromV(S32 i) { return (409 * i - 52224) >> 8; }
constexpr S32 greenFromV(S32 i) { return (208 * i - 26496) >> 8; }
constexpr S32 greenFromU(S32 i) { return (100 * i - 12672) >> 8; }
constexpr S32 blueFromU(S32 i) { return (516 * i - 65920) >> 8; }

struct Tables {
  S32 luma[256];
  S32 redV[256];
  S32 greenV[256];
  S32 greenU[256];
  S32 blueU[256];
};
// Built once at compile time: they are constant, so no thread ever writes them.
extern const Tables gTables;

} // namespace TheoraColor

// The three planes of a decoded frame. Rows run from the top; strides are in
// bytes and may be negative. The chroma planes may be subsampled by 2 across,
// down, or both, which their sizes tell.
struct YUVPlanes {
  const U8 *y = nullptr;
  const U8 *u = nullptr;
  const U8 *v = nullptr;
  S32 yStride = 0;
  S32 uvStride = 0;
  U32 yWidth = 0;
  U32 yHeight = 0;
  U32 uvWidth = 0;
  U32 uvHeight = 0;
};

// Converts the picture rectangle (x, y, width, height of the luma plane) into
// the top-left of an RGB24 bitmap, rows from the top. Only what lies inside
// the planes and inside the bitmap is converted; the rest of the bitmap is
// left as it was. Answers the number of rows converted.
U32 convertPicture(const YUVPlanes &planes, U32 x, U32 y, U32 width, U32 height, GBitmap &dst);
