// Stream helpers and checks shared by the bitmap readers.
#pragma once

#include "platform/types.h"

class Stream;

// Bytes between the stream's position and its end.
U32 bitmapStreamBytesLeft(Stream &stream);

// Reads up to count bytes for a decoder library: count when all arrived; at
// the end of the stream the bytes that did (by the position's advance); 0 on
// any other failure.
U32 bitmapReadSome(Stream &stream, void *buffer, U32 count);

// True when 1 to 12 levels are declared and every level, at its offset and
// its size (max(w >> i, 1) x max(h >> i, 1) x bpp), lies inside byteSize.
// Otherwise a console error naming the reader, and false.
bool checkMipLevels(U32 width, U32 height, U32 bytesPerPixel, U32 numMipLevels, const U32 *offsets, U32 byteSize,
                    const char *reader);
