// Backslash escapes of script text: the scanner collapses them inside string
// literals, and the console writes texts back out with them (object dumps,
// the expandEscape script function).
#pragma once

#include "platform/types.h"

// Writes src with escapes: \t \n \r, \" \' and \\, the colour bytes 1-7, 11,
// 12 and 14 as \c0 to \c9, byte 15 as \cr, every other byte below 32 as \xHH.
// dst must hold 4 * strlen(src) + 1 bytes.
void expandEscapeSequences(char *dst, const char *src);

// Turns escapes back into bytes, in place. \c0 at the very start becomes the
// two bytes 2, 1 (a leading byte 1 marks a tagged string). Returns false for
// a malformed escape ("\c" with no valid letter, "\x" without two hex digits).
bool collapseEscapeSequences(char *text);
