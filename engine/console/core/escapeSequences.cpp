/*
 * Converts script text between raw bytes and printable escapes. Expansion writes to a separate
 * buffer because the text can grow fourfold, while collapsing works in place because no escape
 * yields more bytes than it occupies. Both directions share the colour code mapping, held as two
 * tables that must stay inverse: byte 11 gives digit 7, and entry 7 gives byte 11.
 */
#include "console/core/escapeSequences.h"

#include "platform/platform.h"

namespace {
// Colour code digit of the bytes 1-7, 11, 12 and 14, or -1.
int colourDigit(unsigned char c)
{
  static const signed char digits[15] = {-1, 0, 1, 2, 3, 4, 5, 6, -1, -1, -1, 7, 8, -1, 9};
  return c < 15 ? digits[c] : -1;
}

// The bytes of the colour codes \c0 to \c9.
const unsigned char kColourBytes[10] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 14};

int hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
} // namespace

void expandEscapeSequences(char *dest, const char *src)
{
  static const char hex[] = "0123456789ABCDEF";
  for (; *src; ++src) {
    // Unsigned, so bytes from 128 up are copied unchanged instead of comparing as negative and
    // below 32.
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
    // Colour codes are tested before the hexadecimal fallback, so byte 1 becomes \c0, not \x01.
    // Byte 27 has no digit and becomes \x1B.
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

// On failure the front of the text may already be overwritten, so the caller can't reuse it as the
// original.
bool collapseEscapeSequences(char *text)
{
  char *out = text;
  for (char *in = text; *in;) {
    if (*in != '\\') {
      *out++ = *in++;
      continue;
    }
    char e = in[1];
    switch (e) {
    case 'n': *out++ = '\n'; in += 2; break;
    case 'r': *out++ = '\r'; in += 2; break;
    case 't': *out++ = '\t'; in += 2; break;
    case 'x': {
      int hi = hexValue(in[2]);
      // The second digit is read only after a valid first one, which keeps the read from passing
      // the terminator.
      int lo = hi < 0 ? -1 : hexValue(in[3]);
      if (lo < 0)
        return false;
      *out++ = static_cast<char>(hi * 16 + lo);
      in += 4;
      break;
    }
    case 'c': {
      char k = in[2];
      if (k == 'r' || k == 'p' || k == 'o') {
        *out++ = static_cast<char>(k == 'r' ? 15 : k == 'p' ? 16 : 17);
      } else if (k >= '0' && k <= '9') {
        // Two bytes still fit, since the escape itself takes three.
        if (k == '0' && in == text)
          *out++ = 2;
        *out++ = static_cast<char>(kColourBytes[k - '0']);
      } else {
        return false;
      }
      in += 3;
      break;
    }
    // Advancing by one lands on the terminator and ends the loop; two would skip it.
    case 0:
      // A lone backslash at the very end is dropped.
      in += 1;
      break;
    default:
      *out++ = e;
      in += 2;
      break;
    }
  }
  *out = 0;
  return true;
}
