/*
 * Turns raw bytes back into script escapes in one pass, without checking the room in dest. Quotes
 * and common whitespace are settled first by the switch, then colour codes, then the remaining
 * control bytes.
 */
#include "console/escapeSequences.h"

#include "platform/platform.h"

namespace {
// Colour code digit of the bytes 1-7, 11, 12 and 14, or -1.
int colourDigit(unsigned char c)
{
  // Indexed by the byte itself: byte 11 gives 7 and is written as \c7, while byte 8 gives -1 and
  // becomes \x08.
  static const signed char digits[15] = {-1, 0, 1, 2, 3, 4, 5, 6, -1, -1, -1, 7, 8, -1, 9};
  return c < 15 ? digits[c] : -1;
}
} // namespace

void expandEscapeSequences(char *dest, const char *src)
{
  static const char hex[] = "0123456789ABCDEF";
  for (; *src; ++src) {
    // Unsigned, so that bytes from 0x80 up are copied as they are and do not count as below 32.
    unsigned char c = static_cast<unsigned char>(*src);
    switch (c) {
    case '\t': *dest++ = '\\'; *dest++ = 't'; continue;
    case '\n': *dest++ = '\\'; *dest++ = 'n'; continue;
    case '\r': *dest++ = '\\'; *dest++ = 'r'; continue;
    case '"':
    case '\'':
    case '\\': *dest++ = '\\'; *dest++ = static_cast<char>(c); continue;
    default: break;
    }
    int digit = colourDigit(c);
    if (digit >= 0) {
      *dest++ = '\\';
      *dest++ = 'c';
      *dest++ = static_cast<char>('0' + digit);
    } else if (c == 15) {
      *dest++ = '\\';
      *dest++ = 'c';
      *dest++ = 'r';
    } else if (c < 32) {
      *dest++ = '\\';
      *dest++ = 'x';
      *dest++ = hex[c >> 4];
      *dest++ = hex[c & 0xF];
    } else {
      *dest++ = static_cast<char>(c);
    }
  }
  *dest = 0;
}
