/*
 * Holds the platform layer's string functions to exact results, mostly where they are stricter
 * than the C library or where a buffer runs full. Most tests walk a table of inputs and expected
 * results. Two pieces of state outlive a call: the position dStrtok keeps between calls, and the
 * list of excluded directories, which its test empties again at the end.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

// Text that is neither "true" nor a number, such as "yes", counts as false. The value 1e-40 is
// below the smallest normal float but still not zero, so it must give true.
TEST(PlatformString, AtobReadsTrueAndNonZeroNumbers)
{
  struct Case {
    const char *text;
    bool expected;
  } cases[] = {{"TRUE", true},  {"true", true}, {"1", true},   {"0.5", true}, {"-2", true}, {"1e-40", true},
               {"false", false}, {"0", false}, {"yes", false}, {"", false},   {"0.0", false}};
  for (const Case &c : cases)
    EXPECT_EQ(dAtob(c.text), c.expected) << c.text;
}

// The results are exactly -1, 0 or 1, not merely a sign: "zzz" against "a" gives 1, not the
// distance between the letters.
TEST(PlatformString, ComparisonsReturnMinusOneZeroOrOne)
{
  struct Case {
    const char *a;
    const char *b;
    S32 expected;
  } cases[] = {{"abc", "abd", -1}, {"b", "a", 1}, {"same", "same", 0}, {"ab", "abc", -1}, {"zzz", "a", 1},
               {"\xe9", "a", 1}}; // bytes compare unsigned
  for (const Case &c : cases) {
    EXPECT_EQ(dStrcmp(c.a, c.b), c.expected) << c.a << " / " << c.b;
    // One more than the shorter length takes in its terminator. For "ab" and "abc" three bytes are
    // compared, and 0 against 'c' gives -1; two bytes would be equal.
    const dsize_t shorter = dStrlen(c.a) < dStrlen(c.b) ? dStrlen(c.a) : dStrlen(c.b);
    EXPECT_EQ(dMemcmp(c.a, c.b, shorter + 1), c.expected) << c.a << " / " << c.b;
  }
  EXPECT_EQ(dStricmp("ABC", "abc"), 0);
  EXPECT_LT(dStricmp("ABC", "abd"), 0);
  EXPECT_EQ(dStrnicmp("ABCx", "abcy", 3), 0);
}

TEST(PlatformString, StrcatlAppendsWithinSizeAndTerminates)
{
  char buf[16] = "";
  // The size counts the terminator: of the seven characters, five fit in 6. The null pointer ends
  // the argument list and must be there.
  dStrcatl(buf, 6, "abc", "defg", nullptr);
  EXPECT_STREQ(buf, "abcde");

  char joined[16] = "x:";
  dStrcatl(joined, sizeof(joined), "a", "/", "b", nullptr);
  EXPECT_STREQ(joined, "x:a/b");

  char full[4] = "abc";
  // Three characters and the terminator already fill the four bytes, so nothing is added.
  dStrcatl(full, sizeof(full), "d", nullptr);
  EXPECT_STREQ(full, "abc");
}

TEST(PlatformString, StrncpyAddsNoTerminatorToALongText)
{
  char buf[8];
  dMemset(buf, 'x', sizeof(buf));
  dStrncpy(buf, "abcdef", 3);
  // Built with a length because the buffer has no terminator here; the 'x' shows that the fourth
  // byte was left alone.
  EXPECT_EQ(std::string(buf, 4), "abcx");

  dMemset(buf, 'x', sizeof(buf));
  dStrncpy(buf, "ab", 4);
  EXPECT_STREQ(buf, "ab");
}

TEST(PlatformString, SprintfNeverExceedsTheSize)
{
  char buf[8];
  dMemset(buf, 'x', sizeof(buf));
  // Size 5 means four characters and a terminator at index 4; buf[5] is the first byte past the
  // limit.
  dSprintf(buf, 5, "%s", "abcdefgh");
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(buf[5], 'x');
}

TEST(PlatformString, SscanfRefusesMoreThanTwentyConversions)
{
  int v[21] = {};
  const char *fmt = "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d";
  EXPECT_EQ(dSscanf("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21", fmt, &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17],
                    &v[18], &v[19], &v[20]),
            0);
  // Still 0 although the input starts with 1: the refused call stores nothing.
  EXPECT_EQ(v[0], 0);

  int w[20] = {};
  const char *twenty = "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d";
  EXPECT_EQ(dSscanf("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", twenty, &w[0], &w[1], &w[2], &w[3], &w[4],
                    &w[5], &w[6], &w[7], &w[8], &w[9], &w[10], &w[11], &w[12], &w[13], &w[14], &w[15], &w[16], &w[17],
                    &w[18], &w[19]),
            20);
  EXPECT_EQ(w[19], 20);

  // The doubled percent sign matches a literal one and takes no argument, so only one conversion
  // is counted.
  EXPECT_EQ(dSscanf("7 100%", "%d 100%%", &v[0]), 1);
  EXPECT_EQ(v[0], 7);
  // Empty input gives 0, where the C library's sscanf returns EOF.
  EXPECT_EQ(dSscanf("", "%d", &v[0]), 0);
}

TEST(PlatformString, StrtokKeepsOneStateAcrossCalls)
{
  // A writable array, since the tokenizer cuts the text in place. The double space yields no empty
  // token.
  char text[] = "a b  c";
  EXPECT_STREQ(dStrtok(text, " "), "a");
  EXPECT_STREQ(dStrtok(nullptr, " "), "b");
  EXPECT_STREQ(dStrtok(nullptr, " "), "c");
  EXPECT_EQ(dStrtok(nullptr, " "), nullptr);
}

// The C functions promise only a non-zero result; these are held to exactly 1.
TEST(PlatformString, CharacterClassesAreZeroOrOne)
{
  EXPECT_EQ(dIsAlpha('a'), 1);
  EXPECT_EQ(dIsDigit('7'), 1);
  EXPECT_EQ(dIsSpace('\t'), 1);
  EXPECT_EQ(dIsAlnum('_'), 0);
  EXPECT_EQ(dIsAlpha(0xe9), 0);
}

TEST(PlatformString, CharSetNamesFollowTheFontNumbers)
{
  struct Case {
    S32 index;
    const char *name;
  } cases[] = {{0, "ansi"},   {1, "symbol"},  {2, "shiftjis"},     {3, "hangeul"},  {4, "hangul"},
               {5, "gb2312"}, {6, "chinesebig5"}, {7, "oem"},      {8, "johab"},    {9, "hebrew"},
               {10, "arabic"}, {11, "greek"}, {12, "turkish"},     {13, "vietnamese"}, {14, "thai"},
               {15, "easteurope"}, {16, "russian"}, {17, "mac"},   {18, "baltic"}};
  for (const Case &c : cases)
    EXPECT_STREQ(getCharSetName(c.index), c.name) << c.index;
}

TEST(PlatformDirectories, ExcludedNamesMatchWholeAndWithCase)
{
  // Matching is on the whole name, so neither the shorter "CV" nor the longer "CVS2" is excluded.
  Platform::addExcludedDirectory("CVS");
  Platform::addExcludedDirectory(".svn");
  struct Case {
    const char *name;
    bool excluded;
  } cases[] = {{"CVS", true}, {".svn", true}, {"cvs", false}, {"CVS2", false}, {"CV", false}, {"", false}};
  for (const Case &c : cases)
    EXPECT_EQ(Platform::isExcludedDirectory(c.name), c.excluded) << c.name;

  // Clearing must leave the list usable, hence the new name added after it.
  Platform::clearExcludedDirectories();
  EXPECT_FALSE(Platform::isExcludedDirectory("CVS"));
  Platform::addExcludedDirectory("art");
  EXPECT_TRUE(Platform::isExcludedDirectory("art"));
  Platform::clearExcludedDirectories();
}
