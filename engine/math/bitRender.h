// BitRender: rasterises projected triangles into a square 1-bit mask and
// expands such a mask into 8-bit values; shapes build their shadow bitmaps
// with it.
//
// A mask is dim x dim pixels, dim a multiple of 32, stored as U32 words,
// dim / 32 words a row, rows from the top (y = 0) down. Pixel (x, y) is bit
// (x mod 32) of word y * (dim / 32) + x / 32, from the least significant bit.
#pragma once

#include "math/mPoint.h"

namespace BitRender {

// primitives: primitiveCount records of stride bytes, each starting with an
// S16 start and an S16 count that select indices[start .. start + count).
// Triangles that face away are skipped; the pixels of the rest are ORed into
// bits. Points are mask pixel coordinates; spans outside the mask are cut to it.

// Triangles (start + 3k, start + 3k + 1, start + 3k + 2) of every primitive.
void renderTriangles(const void *primitives, U32 primitiveCount, U32 stride, const U16 *indices,
                     const Point2I *points, S32 dim, U32 *bits);
// Every primitive as a triangle strip; triangles with a repeated index are skipped.
void renderStrips(const void *primitives, U32 primitiveCount, U32 stride, const U16 *indices,
                  const Point2I *points, S32 dim, U32 *bits);

// One byte a pixel: 0 for a clear bit, 255 for a set one.
void bitTo8Bit(const U32 *bits, U8 *out, S32 dim);
// One byte a pixel: 17 x the 3x3 weighted neighbourhood (centre 3, edges 2,
// corners 1), so that a full neighbourhood gives 255. Rows are one run of
// pixels (a row's left neighbour is the end of the row above); the first and
// last rows and the last 16 pixels of the row before the last are 0.
void bitTo8BitBlurred(const U8 *bits, U8 *out, S32 dim);

} // namespace BitRender
