// Escape sequences of script string literals.
#pragma once

// Writes src with escapes: \t \n \r, quotes and backslash escaped, colour
// codes as \c0-\c9 and \cr, other control bytes as \xHH. dest must hold four
// bytes per byte of src plus the terminator.
void expandEscapeSequences(char *dest, const char *src);
