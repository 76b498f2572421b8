/*
 * Checks the narrow string, the wide string and the tokenizer through the values they give back,
 * mostly with tables of inputs and expected results. Operators and methods that return a string
 * must leave their operands as they were, while assignment, += and Clear change the string in
 * place. Each string keeps its own buffer, which is why copies are compared by address as well as
 * by text. The tokenizer carries state: Next moves it forward and HasMore tells when to stop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/kvg/KVString.h"
#include "src/kvg/KVStringTokenizer.h"
#include "src/kvg/KVWString.h"

using KVG::KVString;
using KVG::KVStringTokenizer;
using KVG::KVWString;

// CStr can be used without a null check: a default, null-built or cleared string still points at a
// terminated empty text.
TEST(KVString, EmptyStringHasATerminatedBuffer)
{
  KVString s;
  EXPECT_EQ(s.Length(), 0);
  ASSERT_NE(s.CStr(), nullptr);
  EXPECT_STREQ(s.CStr(), "");
  KVString fromNull(static_cast<const char *>(nullptr));
  EXPECT_EQ(fromNull.Length(), 0);
  s = "abc";
  s.Clear();
  EXPECT_STREQ(s.CStr(), "");
}

// The result is exactly -1, 0 or 1. Byte 0xE9 counts as 233 and sorts after 'z' (122); taken as a
// signed char it would be negative and sort first.
TEST(KVString, CompareOrdersUnsignedBytesAndPrefixesFirst)
{
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"Z", "a", -1},     {"a", "Z", 1},   {"ab", "abc", -1}, {"abc", "ab", 1},
      {"same", "same", 0}, {"", "", 0},     {"", "a", -1},     {"\xe9", "z", 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(KVString(c.a).Compare(KVString(c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST(KVString, EqualityIsByteWiseAndCaseSensitive)
{
  EXPECT_TRUE(KVString("abc") == "abc");
  EXPECT_TRUE(KVString("abc") == KVString("abc"));
  EXPECT_TRUE(KVString("abc") != "ABC");
  EXPECT_TRUE(KVString("abc") != KVString("abcd"));
  EXPECT_TRUE(KVString() == "");
}

// An empty part matches at both ends of any text, even an empty one, and a part longer than the
// text matches at neither.
TEST(KVString, StartsWithAndEndsWith)
{
  struct Case {
    const char *text, *part;
    bool starts, ends;
  } cases[] = {
      {"abcdef", "abc", true, false}, {"abcdef", "def", false, true}, {"abc", "abc", true, true},
      {"ab", "abc", false, false},    {"abc", "", true, true},        {"", "", true, true},
      {"", "a", false, false},
  };
  for (const Case &c : cases) {
    KVString text(c.text);
    EXPECT_EQ(text.StartsWith(c.part), c.starts) << c.text << " / " << c.part;
    EXPECT_EQ(text.StartsWith(KVString(c.part)), c.starts) << c.text << " / " << c.part;
    EXPECT_EQ(text.EndsWith(KVString(c.part)), c.ends) << c.text << " / " << c.part;
  }
}

TEST(KVString, FindByteAndPattern)
{
  EXPECT_EQ(KVString("abcbc").Find('c'), 2);
  EXPECT_EQ(KVString("abc").Find('x'), -1);
  // The terminator is not part of the text, so the answer is -1 and not 3.
  EXPECT_EQ(KVString("abc").Find('\0'), -1);

  struct Case {
    const char *text, *pattern;
    // An empty pattern is found at 0 in "abc" but not at all in "", so Find giving 0 is not the
    // same test as StartsWith.
    int expected;
  } cases[] = {
      {"abcbc", "bc", 1}, {"abcbc", "cb", 2}, {"abc", "abc", 0}, {"abc", "abcd", -1},
      {"abc", "x", -1},   {"abc", "", 0},     {"", "", -1},      {"", "a", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(KVString(c.text).Find(KVString(c.pattern)), c.expected) << c.text << " / " << c.pattern;
}

// The end is exclusive: 1 to 4 takes characters 1, 2 and 3, "bcd". A start at or past the end
// gives an empty string, and the length itself is a valid bound.
TEST(KVString, SubstringTakesHalfOpenRanges)
{
  struct Case {
    int start, end;
    const char *expected;
  } cases[] = {{0, 3, "abc"}, {1, 4, "bcd"}, {2, 2, ""}, {4, 1, ""}, {0, 6, "abcdef"}, {6, 6, ""}};
  KVString text("abcdef");
  for (const Case &c : cases)
    EXPECT_STREQ(text.Substring(c.start, c.end).CStr(), c.expected) << c.start << ".." << c.end;
  EXPECT_STREQ(text.Substring(4).CStr(), "ef");
  EXPECT_STREQ(text.Substring(6).CStr(), "");
}

TEST(KVString, ReplaceAndToLowerGiveCopies)
{
  KVString path("Game\\XML\\File.Xml");
  EXPECT_STREQ(path.Replace('\\', '/').CStr(), "Game/XML/File.Xml");
  EXPECT_STREQ(path.ToLower().CStr(), "game\\xml\\file.xml");
  EXPECT_STREQ(path.CStr(), "Game\\XML\\File.Xml");
  // Only A to Z are lower-cased.
  EXPECT_STREQ(KVString("\xC9Z[@").ToLower().CStr(), "\xC9z[@");
}

TEST(KVString, ConcatenationLeavesOperandsUnchanged)
{
  KVString a("ab");
  KVString b("cd");
  EXPECT_STREQ((a + b).CStr(), "abcd");
  EXPECT_STREQ((a + "x").CStr(), "abx");
  EXPECT_STREQ((a + 'z').CStr(), "abz");
  // Adding a zero character changes nothing, so the length keeps matching the terminated text.
  EXPECT_EQ((a + '\0').Length(), 2);
  EXPECT_STREQ((a + -12).CStr(), "ab-12");
  // A literal 0 must be taken as a number here, not as a null pointer or a zero character.
  EXPECT_STREQ((a + 0).CStr(), "ab0");
  EXPECT_STREQ(KVString("x", "y").CStr(), "xy");
  EXPECT_STREQ(a.CStr(), "ab");
  EXPECT_STREQ(b.CStr(), "cd");

  a += b;
  a += '!';
  a += '\0';
  EXPECT_STREQ(a.CStr(), "abcd!");
  EXPECT_EQ(a.Length(), 5);
}

TEST(KVString, AssignmentFromItself)
{
  KVString s("hello world");
  const KVString &same = s;
  s = same;
  EXPECT_STREQ(s.CStr(), "hello world");
  // A text inside the string's own buffer is copied before the buffer goes.
  s = s.CStr() + 6;
  EXPECT_STREQ(s.CStr(), "world");
  s = s.CStr();
  EXPECT_STREQ(s.CStr(), "world");
  // The source is the buffer being extended, so its text has to survive the growth.
  s += s;
  EXPECT_STREQ(s.CStr(), "worldworld");
}

TEST(KVString, CopiesDoNotShareBuffers)
{
  KVString a("text");
  KVString b(a);
  KVString c;
  c = a;
  EXPECT_NE(a.CStr(), b.CStr());
  EXPECT_NE(a.CStr(), c.CStr());
  a.Clear();
  EXPECT_STREQ(b.CStr(), "text");
  EXPECT_STREQ(c.CStr(), "text");
}

TEST(KVWString, WidensBytesAndNarrowsToLowBytes)
{
  // The literal is split because a hex escape takes in every hex digit that follows, and 'a' is
  // one.
  KVWString wide("\xe9" "a");
  ASSERT_EQ(wide.Length(), 2);
  // Bytes widen as unsigned; sign extension would give 0xFFE9.
  EXPECT_EQ(wide.CStr()[0], 0x00E9);
  EXPECT_EQ(wide.CStr()[1], u'a');
  EXPECT_EQ(KVWString(KVString("xyz")), KVWString(u"xyz"));

  struct Case {
    const char16_t *text;
    const char *narrow;
  } cases[] = {
      {u"\u0141", "\x41"},       // low byte only
      {u"a\u0100bc", "a"},       // ends at the first character whose low byte is 0
      {u"plain", "plain"},
      {u"", ""},
  };
  for (const Case &c : cases) {
    // Starts with text in it, to show that ToNarrow replaces the content and does not append.
    KVString out("old");
    KVWString(c.text).ToNarrow(out);
    EXPECT_STREQ(out.CStr(), c.narrow);
  }
}

TEST(KVWString, EqualityConcatenationAndAssignment)
{
  KVWString a(u"ab");
  EXPECT_TRUE(a == "ab");
  EXPECT_FALSE(a == "abc");
  EXPECT_TRUE(a == KVWString(u"ab"));
  EXPECT_TRUE(a != KVWString(u"aB"));
  EXPECT_TRUE(a + KVWString(u"cd") == "abcd");
  EXPECT_TRUE(a + u"cd" == "abcd");
  EXPECT_TRUE(a + 'c' == "abc");
  EXPECT_TRUE(a + u'\u0141' == KVWString(u"ab\u0141"));
  EXPECT_TRUE(a + -7 == "ab-7");
  EXPECT_TRUE(KVWString(u"x", u"y") == "xy");
  // None of the additions above may have touched the left operand.
  EXPECT_TRUE(a == "ab");

  a += u'!';
  EXPECT_TRUE(a == "ab!");
  const KVWString &same = a;
  a = same;
  EXPECT_TRUE(a == "ab!");
  a = u"new";
  EXPECT_TRUE(a == "new");
  KVWString copy(a);
  EXPECT_NE(copy.CStr(), a.CStr());
}

// Each character of the delimiter text separates on its own, and runs of them count as one cut:
// "a, b;c" with ", ;" gives a, b and c. With no delimiters the whole text is one token.
TEST(KVStringTokenizer, SplitsAtDelimitersWithoutEmptyTokens)
{
  struct Case {
    const char *text, *delimiters;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a//b/", "/", {"a", "b"}},
      {"/lead/trail/", "/", {"lead", "trail"}},
      {"///", "/", {}},
      {"", "/", {}},
      {"one", "/", {"one"}},
      {"a, b;c", ", ;", {"a", "b", "c"}},
      {"a/b", "", {"a/b"}},
  };
  for (const Case &c : cases) {
    KVStringTokenizer tokenizer(c.text, c.delimiters);
    // Asked before the first Next, so this is the total for the text.
    EXPECT_EQ(tokenizer.GetCount(), static_cast<S32>(c.tokens.size())) << c.text;
    std::vector<std::string> got;
    while (tokenizer.HasMore())
      got.push_back(tokenizer.Next().CStr());
    EXPECT_EQ(got, c.tokens) << c.text;
    // Past the last token Next gives an empty string. No real token is empty, so the two can't be
    // confused.
    EXPECT_STREQ(tokenizer.Next().CStr(), "");
  }
}
