// Mip down-sampling of the bitmap layer. RGB and 5551 levels go through the
// replaceable routine slots of math/bitmapExtrude.h, which processor detection
// fills; RGBA levels and palette indices have their routines here. Every
// routine takes (source level, destination level, source height, source
// width); the destination is max(w / 2, 1) by max(h / 2, 1).
#pragma once

#include "platform/types.h"

// Palette indices are not filtered: the destination level becomes 0.
void extrudeMipPaletted_C(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth);
// Each channel (a + b + c + d + 2) >> 2 over a 2 x 2 block; a one-pixel
// column averages row pairs, (a + c + 1) >> 1; a one-pixel row uses its row
// as both rows of each pair.
void extrudeMipRGBA_C(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth);
// The 5551 routines leave the alpha bit 0; this sets it afterwards when at
// least half of each destination pixel's source pixels have theirs, so that
// opaque textures stay opaque.
void extrudeMip5551Alpha(const U16 *src, U16 *dst, U32 srcHeight, U32 srcWidth);

// Rewrites count 3-byte RGB pixels as 16-bit 5551 words in the same memory.
typedef void (*ConvertRGBTo5551Fn)(U8 *pixels, U32 count);
extern ConvertRGBTo5551Fn convertRGBTo5551;
// Top five bits of red, green and blue; alpha bit 1.
void convertRGBTo5551_C(U8 *pixels, U32 count);
