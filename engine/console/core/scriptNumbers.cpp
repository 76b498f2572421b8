#include "console/core/scriptNumbers.h"

#include <cmath>

#include "platform/platform.h"

namespace ScriptNumbers {
namespace {
// A text of an optional "-" and 1 to 9 digits, nothing else: its value.
bool plainInteger(const char *text, S32 &value)
{
  const char *p = text;
  bool negative = *p == '-';
  if (negative)
    ++p;
  S32 v = 0;
  U32 digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == 9)
      return false;
    v = v * 10 + (*p - '0');
  }
  // "-0" reads as the float -0: left to the library.
  if (*p || !digits || (negative && !v))
    return false;
  value = negative ? -v : v;
  return true;
}
} // namespace

U32 formatInt(char *buffer, S32 value)
{
  // Digits are made two at a time from the end of a scratch buffer.
  static const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";
  char digits[12];
  char *end = digits + sizeof(digits);
  char *p = end;
  U32 magnitude = value < 0 ? 0u - static_cast<U32>(value) : static_cast<U32>(value);
  while (magnitude >= 100) {
    U32 pair = (magnitude % 100) * 2;
    magnitude /= 100;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  }
  if (magnitude >= 10) {
    *--p = kPairs[magnitude * 2 + 1];
    *--p = kPairs[magnitude * 2];
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (value < 0)
    *--p = '-';
  U32 len = static_cast<U32>(end - p);
  for (U32 i = 0; i < len; ++i)
    buffer[i] = p[i];
  buffer[len] = 0;
  return len;
}

U32 formatFloat(char *buffer, F64 value)
{
  // Integral values below a million are their digits under "%g".
  if (value > -1e6 && value < 1e6) {
    S32 whole = static_cast<S32>(value);
    if (static_cast<F64>(whole) == value && (whole || !std::signbit(value)))
      return formatInt(buffer, whole);
  }
  S32 len = dSprintf(buffer, 32, "%g", value);
  return len > 0 ? static_cast<U32>(len) : 0;
}

S32 textToInt(const char *text)
{
  S32 value;
  return plainInteger(text, value) ? value : dAtoi(text);
}

void textToNumbers(const char *text, S32 &intValue, F32 &floatValue)
{
  S32 value;
  if (plainInteger(text, value)) {
    intValue = value;
    floatValue = static_cast<F32>(static_cast<F64>(value));
    return;
  }
  // A text that starts with a letter reads as 0 both ways, except the float
  // words "inf", "infinity" and "nan".
  char c = text[0];
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  if (letter && c != 'i' && c != 'I' && c != 'n' && c != 'N') {
    intValue = 0;
    floatValue = 0.0f;
    return;
  }
  intValue = dAtoi(text);
  floatValue = dAtof(text);
}

F32 textToFloat(const char *text)
{
  S32 value;
  return plainInteger(text, value) ? static_cast<F32>(static_cast<F64>(value)) : dAtof(text);
}
} // namespace ScriptNumbers
