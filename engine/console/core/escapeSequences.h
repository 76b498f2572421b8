// Escape sequences of script string literals.
#pragma once

// Writes src with escapes: \t \n \r, quotes and backslash escaped, colour
// codes as \c0-\c9 and \cr, other control bytes as \xHH. dest must hold four
// bytes per byte of src plus the terminator.
void expandEscapeSequences(char *dest, const char *src);

// Turns escapes back into bytes, in place: \n \r \t, \xHH, \cr \cp \co,
// \c0-\c9, and a backslash before any other byte gives that byte. \c0 at the
// very start becomes the two bytes 2, 1 (a leading byte 1 marks a tagged
// string). False for a malformed escape ("\c" without a valid letter, "\x"
// without two hexadecimal digits).
bool collapseEscapeSequences(char *text);
