// Conversion between UTF-8 (the engine's text form) and UTF-16 (the system's
// wide form and the edit controls' form). Only the Basic Multilingual Plane is
// kept: anything outside it, surrogates and malformed input become U+FFFD, and
// conversion always goes on with the next byte or unit.
#pragma once

#include "platform/types.h"

static constexpr UTF32 kReplacementChar = 0xFFFD;

// Decodes one character; walked receives the bytes used (at least 1). Overlong
// forms are accepted.
UTF32 decodeUTF8Char(const UTF8 *text, U32 *walked = nullptr);
// Decodes one character; walked receives the units used (1 or 2).
UTF32 decodeUTF16Char(const UTF16 *units, U32 *walked = nullptr);
// Writes 1 to 3 bytes (no terminator) and returns their number.
U32 encodeUTF8Char(UTF32 codePoint, UTF8 *out);

// Converts at most len characters; out must hold len + 1 units. Returns the
// number of units stored before the terminator.
U32 convertUTF8toUTF16(const UTF8 *text, UTF16 *out, U32 len);
// Writes whole characters while fewer than len - 3 bytes are written, then a
// terminator; never more than len bytes in all. Returns the bytes written
// before the terminator.
U32 convertUTF16toUTF8(const UTF16 *units, UTF8 *out, U32 len);

U32 dStrlen16(const UTF16 *units);
