#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(PlatformString, AtobReadsTrueAndNonZeroNumbers)
{
  struct Case {
    const char *text;
    bool expected;
  } cases[] = {{"TRUE", true}, {"1", true}, {"0.5", true}, {"false", false}, {"0", false}, {"yes", false}};
  for (const Case &c : cases)
    EXPECT_EQ(dAtob(c.text), c.expected) << c.text;
}

TEST(PlatformString, StrcmpComparesUnsignedBytes)
{
  EXPECT_EQ(dStrcmp("abc", "abd"), -1);
  EXPECT_EQ(dStrcmp("b", "a"), 1);
  EXPECT_EQ(dStrcmp("same", "same"), 0);
  EXPECT_EQ(dStrcmp("\xe9", "a"), 1);
}

TEST(PlatformString, StrcatlStopsAtSizeAndTerminates)
{
  char buf[6];
  dStrcatl(buf, sizeof(buf), "abc", "defg", nullptr);
  EXPECT_STREQ(buf, "abcde");
}

TEST(PlatformString, SscanfRefusesMoreThanTwentyConversions)
{
  int v[21] = {};
  const char *fmt = "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d";
  EXPECT_EQ(dSscanf("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21", fmt, &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17],
                    &v[18], &v[19], &v[20]),
            0);
  EXPECT_EQ(dSscanf("7 100%", "%d %%", &v[0]), 1);
  EXPECT_EQ(v[0], 7);
}
