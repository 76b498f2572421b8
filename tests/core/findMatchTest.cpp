/*
 * Checks FindMatch by tables of patterns and texts, first for a single pattern and then for a list
 * of them, and finally the instances that collect matching names up to a limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/findMatch.h"

TEST(FindMatch, PatternTable)
{
  // In the row "a*cd" against "acbcd", the "c" at index 1 is followed by "b" and fails, so the
  // search goes on to the "c" at index 3, which "d" follows.
  struct Case {
    const char *pattern, *text;
    bool caseSensitive, expected;
  } cases[] = {
      {"*.dts", "tree.DTS", false, true},
      {"*.dts", "tree.DTS", true, false},
      {"*.DTS", "tree.dts", false, true},
      {"*T", "cat", false, true}, // the character after "*" is found without case too
      {"*T", "cat", true, false},
      {"*A*", "bab", false, true},
      {"a?c", "abc", true, true},
      {"A?C", "abc", false, true},
      {"a?c", "ac", true, false},
      {"a*", "ab", true, true},
      {"a*", "a", true, false}, // a trailing "*" needs a character
      {"*", "x", true, true},
      {"*", "", true, false},
      {"*?", "ab", true, false}, // "?" after "*" is searched literally
      {"*?", "a?", true, true},
      {"a*c", "ac", true, true}, // inside a pattern the run may be empty
      {"a*cd", "acbcd", true, true}, // a later occurrence is tried when the first fails
      {"*b*", "abc", true, true},
      {"*b*", "ab", true, false},
      {"", "", true, true},
      {"", "a", true, false},
      {"abc", "", true, false},
      {"abc", "ABC", false, true},
      {"abc", "ABC", true, false},
      {"abc", "abcd", true, false},
      {"ui/*/*.png", "ui/icons/home.png", false, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FindMatch::isMatch(c.pattern, c.text, c.caseSensitive), c.expected)
        << c.pattern << " vs " << c.text << (c.caseSensitive ? " (case)" : " (no case)");
}

TEST(FindMatch, AnyOfBlankOrTabSeparatedPatterns)
{
  // A run of blanks and tabs counts as one separator and yields no empty pattern. That matters
  // because an empty pattern does match an empty text in isMatch, yet "a  b" must not.
  struct Case {
    const char *patterns, *text;
    bool caseSensitive, expected;
  } cases[] = {
      {"*.png *.jpg", "a.jpg", true, true},
      {"*.png\t*.jpg", "a.png", true, true},
      {"  *.png \t\t *.jpg  ", "a.JPG", false, true},
      {"*.png *.jpg", "a.JPG", true, false},
      {"*.png", "a.jpg", false, false},
      {"", "", false, false}, // no pattern at all
      {"a  b", "", false, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FindMatch::isMatchAny(c.patterns, c.text, c.caseSensitive), c.expected)
        << "[" << c.patterns << "] vs " << c.text;
}

TEST(FindMatch, CollectsCallerNamesUpToTheLimit)
{
  FindMatch fm("*.dts", 2);
  const char *names[] = {"a.DTS", "b.txt", "c.dts", "d.dts"};
  EXPECT_TRUE(fm.findMatch(names[0], true)); // both sides upper-cased: case never matters
  EXPECT_FALSE(fm.findMatch(names[1]));
  EXPECT_TRUE(fm.findMatch(names[2]));
  // The name fits the pattern, but a full list makes the result false, so false does not always
  // mean a mismatch.
  EXPECT_FALSE(fm.findMatch(names[3])); // full
  ASSERT_EQ(fm.numMatches(), 2u);
  // Compares addresses: the list keeps the caller's pointers, so the names must live as long as
  // the list is used.
  EXPECT_EQ(fm.matchList()[0], names[0]);
  EXPECT_EQ(fm.matchList()[1], names[2]);

  FindMatch longNames("*x", 4);
  // 701 characters in all, with the only match for "*x" at the very end, so a name cut short would
  // fail.
  std::string name(700, 'a');
  name += 'X';
  EXPECT_TRUE(longNames.findMatch(name.c_str()));
  // Replaces "*x" for the calls that follow, so the name that has just matched is now refused.
  longNames.setExpression("b*");
  EXPECT_FALSE(longNames.findMatch(name.c_str()));
  EXPECT_TRUE(longNames.findMatch("Bob"));
}
