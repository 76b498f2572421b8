// CRC-32 (reflected, polynomial 0xEDB88320). The register is passed in and out
// and never inverted at the end: start with 0xFFFFFFFF, and invert the final
// register to get the standard check value.
#pragma once

#include "platform/types.h"

class Stream;

static constexpr U32 InitialCRC = 0xFFFFFFFFu;

U32 calculateCrc(const void *buffer, S32 len, U32 crcVal = InitialCRC);
// The register over the whole stream, read from position 0 in 4096-byte
// pieces; the stream is left at position 0. A failed read ends the sum there.
U32 calculateCrcStream(Stream *stream, U32 crcVal = InitialCRC);
