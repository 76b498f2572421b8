// The number texts the interpreter makes and reads all the time: "%d" and
// "%g" texts and the atoi / atof readings. Plain integers and integral
// values take a short path, inline here; every other text or value goes
// through the library routines, so results are the same as theirs.
#pragma once

#include <cmath>

#include "platform/types.h"

namespace ScriptNumbers {
// "%d" into at least 12 bytes; returns the length.
U32 formatInt(char *buffer, S32 value);
// "%g" into at least 32 bytes; returns the length.
inline U32 formatFloat(char *buffer, F64 value);
// dAtoi and dAtof.
inline S32 textToInt(const char *text);
inline F32 textToFloat(const char *text);
// Both readings of one text.
inline void textToNumbers(const char *text, S32 &intValue, F32 &floatValue);

// A text of an optional "-" and 1 to 9 digits, nothing else: its value and
// length. "-0" is left out: it reads as the float -0.
inline bool readPlainInteger(const char *text, S32 &value, U32 &length)
{
  const bool negative = text[0] == '-';
  const char *p = text + (negative ? 1 : 0);
  U32 v = static_cast<U32>(static_cast<U8>(p[0])) - '0';
  if (v > 9)
    return false;
  // Stops at the first non-digit; a tenth digit (i reaching 10) is too many.
  U32 i = 1;
  for (; i < 10; ++i) {
    const U32 d = static_cast<U32>(static_cast<U8>(p[i])) - '0';
    if (d > 9)
      break;
    v = v * 10 + d;
  }
  if (i == 10 || p[i] || (negative && !v))
    return false;
  value = negative ? -static_cast<S32>(v) : static_cast<S32>(v);
  length = static_cast<U32>(p + i - text);
  return true;
}

// Whether a text that starts with c reads as 0 both ways: a letter or "_",
// but not the first letter of the float words "inf", "infinity" and "nan".
inline bool readsAsZero(char c)
{
  const U32 lower = static_cast<U32>(static_cast<U8>(c) | 0x20) - 'a';
  if (lower < 26)
    return lower != 'i' - 'a' && lower != 'n' - 'a';
  return c == '_';
}

// The library paths behind the inline ones.
U32 formatFloatText(char *buffer, F64 value);
S32 textToIntText(const char *text);
F32 textToFloatText(const char *text);
void textToNumbersText(const char *text, S32 &intValue, F32 &floatValue);

inline U32 formatFloat(char *buffer, F64 value)
{
  // Integral values below a million are their digits under "%g".
  if (value > -1e6 && value < 1e6) {
    S32 whole = static_cast<S32>(value);
    if (static_cast<F64>(whole) == value && (whole || !std::signbit(value)))
      return formatInt(buffer, whole);
  }
  return formatFloatText(buffer, value);
}

inline S32 textToInt(const char *text)
{
  S32 value;
  U32 length;
  return readPlainInteger(text, value, length) ? value : textToIntText(text);
}

inline F32 textToFloat(const char *text)
{
  S32 value;
  U32 length;
  return readPlainInteger(text, value, length) ? static_cast<F32>(value) : textToFloatText(text);
}

inline void textToNumbers(const char *text, S32 &intValue, F32 &floatValue)
{
  S32 value;
  U32 length;
  if (readPlainInteger(text, value, length)) {
    intValue = value;
    floatValue = static_cast<F32>(value);
    return;
  }
  textToNumbersText(text, intValue, floatValue);
}
} // namespace ScriptNumbers
