// Mip down-sampling routines of the bitmap layer. Each halves one level into
// the next: (source level, destination level, source height, source width).
// They sit in replaceable slots so that processor start-up can install faster
// equivalents; the portable _C routines define the results.
#pragma once

#include "platform/types.h"

typedef void (*ExtrudeMipFn)(const void *src, void *dst, U32 srcHeight, U32 srcWidth);
// Rewrites count 3-byte RGB pixels as 16-bit 5551 words in the same memory.
typedef void (*ConvertRGBTo5551Fn)(U8 *pixels, U32 count);

extern ExtrudeMipFn extrudeMipPaletted;
extern ExtrudeMipFn extrudeMipRGB;
extern ExtrudeMipFn extrudeMipRGBA;
extern ExtrudeMipFn extrudeMip5551;
extern ConvertRGBTo5551Fn convertRGBTo5551;

// Palette indices are not filtered: the destination level becomes 0.
void extrudeMipPaletted_C(const void *src, void *dst, U32 srcHeight, U32 srcWidth);
// Each channel (a + b + c + d + 2) >> 2 over a 2 x 2 block; a one-pixel
// column averages row pairs, (a + c + 1) >> 1.
void extrudeMipRGB_C(const void *src, void *dst, U32 srcHeight, U32 srcWidth);
void extrudeMipRGBA_C(const void *src, void *dst, U32 srcHeight, U32 srcWidth);
// Each 5-bit channel the truncated mean of its sources; the alpha bit is set
// when at least half of the source pixels have theirs.
void extrudeMip5551_C(const void *src, void *dst, U32 srcHeight, U32 srcWidth);
// Top five bits of red, green and blue; alpha bit 1.
void convertRGBTo5551_C(U8 *pixels, U32 count);

// Puts the portable routines in the slots (processor start-up calls it with
// the detected properties; there are no processor-specific versions).
void installBitmapRoutines(U32 processorProperties);
