#include "console/escapeSequences.h"

namespace {
// Colour escapes \c0..\c9 stand for these bytes (8, 9, 10 and 13 are taken by
// backspace, tab, newline and carriage return).
const U8 kColourBytes[10] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 14};

S32 hexValue(char c)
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

void expandEscapeSequences(char *dst, const char *src)
{
  static const char kHex[] = "0123456789ABCDEF";
  for (const U8 *p = reinterpret_cast<const U8 *>(src); *p; ++p) {
    U8 c = *p;
    switch (c) {
    case '\t': *dst++ = '\\'; *dst++ = 't'; continue;
    case '\n': *dst++ = '\\'; *dst++ = 'n'; continue;
    case '\r': *dst++ = '\\'; *dst++ = 'r'; continue;
    case '"':
    case '\'':
    case '\\': *dst++ = '\\'; *dst++ = static_cast<char>(c); continue;
    case 15: *dst++ = '\\'; *dst++ = 'c'; *dst++ = 'r'; continue;
    default: break;
    }
    S32 colour = -1;
    for (S32 i = 0; i < 10; ++i)
      if (kColourBytes[i] == c)
        colour = i;
    if (colour >= 0) {
      *dst++ = '\\';
      *dst++ = 'c';
      *dst++ = static_cast<char>('0' + colour);
    } else if (c < 32) {
      *dst++ = '\\';
      *dst++ = 'x';
      *dst++ = kHex[c >> 4];
      *dst++ = kHex[c & 15];
    } else {
      *dst++ = static_cast<char>(c);
    }
  }
  *dst = 0;
}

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
      S32 hi = hexValue(in[2]);
      S32 lo = hi < 0 ? -1 : hexValue(in[3]);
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
        // A text may not start with byte 1: that marks a tagged string.
        if (k == '0' && in == text)
          *out++ = 2;
        *out++ = static_cast<char>(kColourBytes[k - '0']);
      } else {
        return false;
      }
      in += 3;
      break;
    }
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
