/*
 * Writes numbers as text and reads text as numbers, including what the header's inline short paths
 * pass on. formatInt branches on magnitude: below a million it writes front to back at fixed
 * offsets, above that digitCount finds the end and the digits are filled in backwards. Whole
 * floats from formatFloat also end in formatInt, the rest in formatFloatText. Calls share nothing
 * but constant tables, and the caller owns the buffer.
 */
#include "console/core/scriptNumbers.h"

#include "platform/platform.h"

namespace ScriptNumbers {
namespace {
// "00" to "99": digits are made two at a time.
constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

// Decimal digits of v, from its highest set bit: log10(2) is about 1233 / 4096.
inline U32 digitCount(U32 v)
{
  static constexpr U32 kPowers[] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};
  // 999 and 1000 both have 10 bits, and 12330 >> 12 guesses 3; only 1000 reaches kPowers[3], so it
  // gets 4 digits and 999 gets 3. The "| 1" keeps zero away from __builtin_clz, which is undefined
  // for it.
  const U32 guess = ((32 - static_cast<U32>(__builtin_clz(v | 1))) * 1233) >> 12;
  return guess + (v >= kPowers[guess] ? 1 : 0);
}
} // namespace

U32 formatInt(char *buffer, S32 value)
{
  char *p = buffer;
  U32 magnitude = static_cast<U32>(value);
  if (value < 0) {
    *p++ = '-';
    // Negating as unsigned also works for the smallest S32, whose magnitude 2147483648 has no
    // signed form; with sign and terminator it fills all 12 bytes.
    magnitude = 0u - magnitude;
  }
  if (magnitude < 10) {
    p[0] = static_cast<char>('0' + magnitude);
    p[1] = 0;
    return static_cast<U32>(p + 1 - buffer);
  }
  if (magnitude < 100) {
    p[0] = kPairs[magnitude * 2];
    p[1] = kPairs[magnitude * 2 + 1];
    p[2] = 0;
    return static_cast<U32>(p + 2 - buffer);
  }
  // 705 splits into 7 and 5: the high part drops its leading zero, the low part keeps it as "05".
  if (magnitude < 10000) {
    const U32 high = magnitude / 100, low = magnitude % 100;
    if (high >= 10) {
      p[0] = kPairs[high * 2];
      p[1] = kPairs[high * 2 + 1];
      p += 2;
    } else {
      *p++ = static_cast<char>('0' + high);
    }
    p[0] = kPairs[low * 2];
    p[1] = kPairs[low * 2 + 1];
    p[2] = 0;
    return static_cast<U32>(p + 2 - buffer);
  }
  if (magnitude < 1000000) {
    // Object ids mostly: two digits or one, then two pairs.
    const U32 high = magnitude / 10000, low = magnitude % 10000;
    const U32 middle = low / 100, last = low % 100;
    if (high >= 10) {
      p[0] = kPairs[high * 2];
      p[1] = kPairs[high * 2 + 1];
      p += 2;
    } else {
      *p++ = static_cast<char>('0' + high);
    }
    p[0] = kPairs[middle * 2];
    p[1] = kPairs[middle * 2 + 1];
    p[2] = kPairs[last * 2];
    p[3] = kPairs[last * 2 + 1];
    p[4] = 0;
    return static_cast<U32>(p + 4 - buffer);
  }
  // Written from the last digit back.
  char *end = p + digitCount(magnitude);
  *end = 0;
  char *q = end;
  // 1234567 yields "67", "45" and "23", leaving 1 for the single digit below.
  while (magnitude >= 100) {
    U32 pair = (magnitude % 100) * 2;
    magnitude /= 100;
    *--q = kPairs[pair + 1];
    *--q = kPairs[pair];
  }
  if (magnitude >= 10) {
    *--q = kPairs[magnitude * 2 + 1];
    *--q = kPairs[magnitude * 2];
  } else {
    *--q = static_cast<char>('0' + magnitude);
  }
  return static_cast<U32>(end - buffer);
}

U32 formatFloatText(char *buffer, F64 value)
{
  S32 len = dSprintf(buffer, 32, "%g", value);
  return len > 0 ? static_cast<U32>(len) : 0;
}

S32 textToIntText(const char *text) { return dAtoi(text); }

F32 textToFloatText(const char *text) { return dAtof(text); }

void textToNumbersText(const char *text, S32 &intValue, F32 &floatValue)
{
  // A word such as "foo" skips both library calls, while "inf" still reaches dAtof.
  if (readsAsZero(text[0])) {
    intValue = 0;
    floatValue = 0.0f;
    return;
  }
  intValue = dAtoi(text);
  floatValue = dAtof(text);
}
} // namespace ScriptNumbers
