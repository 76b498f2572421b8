// The short paths of the number texts agree with the library routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "console/core/scriptNumbers.h"
#include "platform/platform.h"

TEST(ScriptNumbers, TextsMatchPrintf)
{
  // The values sit at the edges of %g: 999999 is written in full but 1e6 becomes "1e+06", and
  // negative zero keeps its sign. 16777217 has more than six digits and so is rounded to
  // "1.67772e+07".
  const F64 floats[] = {0.0, -0.0, 1.0, -1.0, 7.0, 999999.0, -999999.0, 1e6, -1e6, 123456.0, 0.5, -2.5, 1e-7,
                        3.14159265, 16777217.0, 2147483648.0, 1e300, std::numeric_limits<F64>::infinity(),
                        -std::numeric_limits<F64>::infinity(), std::nan("")};
  for (F64 v : floats) {
    char expected[64], actual[32];
    std::snprintf(expected, sizeof(expected), "%g", v);
    U32 len = ScriptNumbers::formatFloat(actual, v);
    EXPECT_STREQ(actual, expected) << v;
    EXPECT_EQ(len, dStrlen(expected)) << v;
  }
  // The smallest value is written as a subtraction because 2147483648 does not fit an int as a
  // literal.
  const S32 ints[] = {0, 1, -1, 9, 10, -10, 42, -42, 99, 100, -101, 12345, 2147483647, -2147483647 - 1, 1000000000};
  for (S32 v : ints) {
    // Twelve characters are exactly enough for "-2147483648" and its terminating zero.
    char expected[32], actual[12];
    std::snprintf(expected, sizeof(expected), "%d", v);
    U32 len = ScriptNumbers::formatInt(actual, v);
    EXPECT_STREQ(actual, expected) << v;
    EXPECT_EQ(len, dStrlen(expected)) << v;
  }
}

TEST(ScriptNumbers, ReadingsMatchAtoiAndAtof)
{
  const char *texts[] = {"0",   "-0",    "12",     "-12",       "123456789", "1234567890", "99999999999", "12abc",
                         "abc", " 7",    "+3",     "2.5",       "-2.5e3",    "",           "-",           "0x10",
                         "inf", "nan",   "Infinity", "name5",   "_x",        "1e",         "--1",         "007"};
  for (const char *t : texts) {
    EXPECT_EQ(ScriptNumbers::textToInt(t), dAtoi(t)) << t;
    F32 expected = dAtof(t), actual = ScriptNumbers::textToFloat(t);
    S32 bothInt;
    F32 bothFloat;
    // Reading both numbers in one call must give the same results as the two separate readings.
    ScriptNumbers::textToNumbers(t, bothInt, bothFloat);
    EXPECT_EQ(bothInt, dAtoi(t)) << t;
    // NaN compares unequal even to itself, so it needs its own check.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(actual)) << t;
      EXPECT_TRUE(std::isnan(bothFloat)) << t;
    } else {
      EXPECT_EQ(actual, expected) << t;
      // 0.0 and -0.0 compare equal; only the sign bit shows whether "-0" was read correctly.
      EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << t;
      EXPECT_EQ(bothFloat, expected) << t;
      EXPECT_EQ(std::signbit(bothFloat), std::signbit(expected)) << t;
    }
  }
}

// Generated sweeps over the short paths: every digit count, sign and
// boundary, against the library's own texts and readings.
TEST(ScriptNumbers, ShortPathsAgreeOverSweeps)
{
  std::vector<S32> ints;
  for (S32 v = -2000; v <= 2000; ++v)
    ints.push_back(v);
  // Covers both sides of each change in digit count, such as 98 to 102 and their negatives. The
  // counter is 64 bits wide because the last multiplication reaches 10000000000 before the loop
  // test ends it.
  for (S64 p = 10; p <= 1000000000; p *= 10)
    for (S64 d = -2; d <= 2; ++d)
      for (S64 sign : {1, -1})
        ints.push_back(static_cast<S32>(sign * (p + d)));
  ints.push_back(std::numeric_limits<S32>::max());
  ints.push_back(std::numeric_limits<S32>::min());
  U32 seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // Unsigned arithmetic wraps without undefined behaviour, and the fixed seed gives the same
    // values on each run.
    seed = seed * 1664525u + 1013904223u;
    // Shifting by 0 to 31 bits spreads the values over all magnitudes; unshifted, nearly all would
    // have nine or ten digits.
    ints.push_back(static_cast<S32>(seed) >> (seed & 31));
  }
  for (S32 v : ints) {
    char expected[32], actual[16];
    std::snprintf(expected, sizeof(expected), "%d", v);
    ASSERT_EQ(ScriptNumbers::formatInt(actual, v), dStrlen(expected)) << v;
    ASSERT_STREQ(actual, expected) << v;

    // The same value as a double, and next to it.
    for (F64 f : {static_cast<F64>(v), v + 0.5, v - 1e-9, static_cast<F64>(v) * 1024.0}) {
      // For v = 7 the doubles are 7, 7.5, 6.999999999 and 7168. The third is not whole but still
      // prints as "7", and the last factor takes large values beyond the S32 range.
      char fExpected[64], fActual[32];
      std::snprintf(fExpected, sizeof(fExpected), "%g", f);
      ASSERT_EQ(ScriptNumbers::formatFloat(fActual, f), dStrlen(fExpected)) << f;
      ASSERT_STREQ(fActual, fExpected) << f;
    }

    // Its text, alone and with something after it.
    for (const char *tail : {"", "0", "1", ".5", "e2", " ", "x"}) {
      // With 12 the texts are "12", "120", "121", "12.5", "12e2", "12 " and "12x". An added digit
      // also pushes ten-digit values past the S32 range.
      std::string text = expected + std::string(tail);
      const char *t = text.c_str();
      ASSERT_EQ(ScriptNumbers::textToInt(t), dAtoi(t)) << t;
      ASSERT_EQ(ScriptNumbers::textToFloat(t), dAtof(t)) << t;
      S32 i, plain;
      F32 f;
      U32 length;
      ScriptNumbers::textToNumbers(t, i, f);
      ASSERT_EQ(i, dAtoi(t)) << t;
      ASSERT_EQ(f, dAtof(t)) << t;
      // The outputs are read only on success. A refusal is accepted for any text, but a success
      // must cover the whole text, so stopping at the "x" of "12x" with length 2 would fail.
      if (ScriptNumbers::readPlainInteger(t, plain, length)) {
        ASSERT_EQ(length, dStrlen(t)) << t;
        ASSERT_EQ(plain, dAtoi(t)) << t;
      }
    }
  }
}
