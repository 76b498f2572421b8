// The short paths of the number texts agree with the library routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "console/core/scriptNumbers.h"
#include "platform/platform.h"

TEST(ScriptNumbers, TextsMatchPrintf)
{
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
  const S32 ints[] = {0, 1, -1, 9, 10, -10, 42, -42, 99, 100, -101, 12345, 2147483647, -2147483647 - 1, 1000000000};
  for (S32 v : ints) {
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
    ScriptNumbers::textToNumbers(t, bothInt, bothFloat);
    EXPECT_EQ(bothInt, dAtoi(t)) << t;
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(actual)) << t;
      EXPECT_TRUE(std::isnan(bothFloat)) << t;
    } else {
      EXPECT_EQ(actual, expected) << t;
      EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << t;
      EXPECT_EQ(bothFloat, expected) << t;
      EXPECT_EQ(std::signbit(bothFloat), std::signbit(expected)) << t;
    }
  }
}
