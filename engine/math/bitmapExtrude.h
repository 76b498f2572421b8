// Mip down-sampling: each routine halves one level of a bitmap's mip chain
// into the next over raw pixel arrays. The bitmap layer calls them through
// two replaceable routine slots, which hold the plain versions from program
// start; processor detection refills them once (initBitmapRoutines).
//
// Every routine takes (source level, destination level, source height,
// source width); the destination is max(width / 2, 1) by max(height / 2, 1).
#pragma once

#include "platform/types.h"

typedef void (*ExtrudeMip5551Routine)(const U16 *src, U16 *dst, U32 srcHeight, U32 srcWidth);
typedef void (*ExtrudeMipRGBRoutine)(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth);

// The routine slots of the 16-bit 5551 and the 8-bit RGB formats.
extern ExtrudeMip5551Routine bitmapExtrude5551;
extern ExtrudeMipRGBRoutine bitmapExtrudeRGB;

// 5551 pixels: red in bits 11-15, green 6-10, blue 1-5, alpha bit 0. Each
// channel is the sum of its 2x2 block shifted right by 2 (truncation); a
// one-pixel column averages row pairs, a one-pixel row uses its row twice.
// The result's alpha bit is 0.
void extrudeMip5551(const U16 *src, U16 *dst, U32 srcHeight, U32 srcWidth);

// RGB pixels, three bytes each. The plain routine rounds: (sum of the 2x2
// block + 2) >> 2; a one-pixel column or row averages its pairs as
// (a + b + 1) >> 1.
void extrudeMipRGB_C(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth);
// The packed version truncates, sum >> 2, so a channel can come out one below
// the plain routine's. Sources one pixel high or wide, or at most three wide,
// go to extrudeMipRGB_C.
void extrudeMipRGB_MMX(const U8 *src, U8 *dst, U32 srcHeight, U32 srcWidth);

// Fills the slots for the processor's property bits (Processor::Property):
// the 5551 routine, and the packed RGB routine when MMX is there (else the
// plain one). Processor detection calls it last.
void initBitmapRoutines(U32 properties);
