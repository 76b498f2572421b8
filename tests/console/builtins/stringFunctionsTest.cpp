// The text functions as scripts call them: results as texts.
#include <gtest/gtest.h>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"

namespace {
// The first element of call is the function name and the rest are its arguments.
struct TextCase {
  std::vector<std::string> call;
  std::string expected;
};

// Gives failure messages the form of a script call, such as strpos("abc", "", "3"). The list must
// hold at least the function name, as args[0] is read unchecked.
std::string describe(const std::vector<std::string> &args)
{
  std::string out = args[0] + "(";
  for (size_t i = 1; i < args.size(); ++i)
    out += (i > 1 ? ", \"" : "\"") + args[i] + "\"";
  return out + ")";
}

void runCases(const std::vector<TextCase> &cases)
{
  for (const TextCase &c : cases)
    EXPECT_EQ(call(c.call), c.expected) << describe(c.call);
}
} // namespace

TEST(StringFunctions, ComparisonAndSearch)
{
  // The strpos offset moves only the start of the search; the result still counts from the start
  // of the text, so "c" from 3 in "abcabc" is 5. Offsets of -1 and 6 give -1, yet an empty search
  // text is found at offset 3 of "abc", right at its end.
  runCases({
      {{"strcmp", "abc", "abd"}, "-1"},
      {{"strcmp", "b", "a"}, "1"},
      {{"strcmp", "same", "same"}, "0"},
      {{"strcmp", "A", "a"}, "-1"}, // case counts
      {{"stricmp", "ABC", "abc"}, "0"},
      {{"strlen", ""}, "0"},
      {{"strlen", "h\xC3\xA9"}, "3"}, // bytes, not characters
      {{"strstr", "hello", "ll"}, "2"},
      {{"strstr", "hello", "x"}, "-1"},
      {{"strstr", "hello", ""}, "0"},
      {{"strpos", "abcabc", "c"}, "2"},
      {{"strpos", "abcabc", "c", "3"}, "5"},
      {{"strpos", "abcabc", "c", "-1"}, "-1"},
      {{"strpos", "abcabc", "c", "6"}, "-1"},
      {{"strpos", "abc", "abcd"}, "-1"},
      {{"strpos", "abc", "", "3"}, "3"},
      {{"strchr", "a.b.c", "."}, ".b.c"},
      {{"strchr", "abc", "x"}, ""},
      {{"strchr", "abc", "cz"}, "c"}, // the first character of the second text
  });
  // stricmp gives only a sign.
  EXPECT_LT(std::stoi(call({"stricmp", "abc", "ABD"})), 0);
  EXPECT_GT(std::stoi(call({"stricmp", "b", "A"})), 0);
}

TEST(StringFunctions, TrimmingAndStripping)
{
  // Trimming takes spaces, tabs and newlines. stripColorCodes drops the control bytes 0x01, 0x02,
  // 0x0b and 0x11 here but keeps tab, carriage return and newline. stripTrailingSpaces counts
  // underscores as blanks too, so "name _ __" shrinks to "name".
  runCases({
      {{"ltrim", " \t\nx y "}, "x y "},
      {{"rtrim", " x y \t\n"}, " x y"},
      {{"trim", " \tx y\n "}, "x y"},
      {{"trim", "\rx\r"}, "\rx\r"}, // carriage returns stay
      {{"trim", "   "}, ""},
      {{"stripChars", "a-b_c-d", "-_"}, "abcd"},
      {{"stripChars", "abc", ""}, "abc"},
      {{"stripColorCodes", "\x01red\x02 \x0b\x11x\ty\r\n"}, "red x\ty\r\n"},
      {{"stripTrailingSpaces", "name _ __"}, "name"},
      {{"stripTrailingSpaces", " _ "}, ""},
      {{"stripTrailingSpaces", "a b"}, "a b"},
      {{"strlwr", "MiXeD 1"}, "mixed 1"},
      {{"strupr", "MiXeD 1"}, "MIXED 1"},
  });
}

TEST(StringFunctions, ReplacementAndSubStrings)
{
  // Replacement scans from the left and goes on after each match: in "aaa" the first two letters
  // become "b" and the third stays, giving "ba". getSubStr cuts a length that runs too far, so 10
  // from position 3 of "hello" gives "lo", and a start at or past the end gives an empty text.
  runCases({
      {{"strreplace", "aaa", "aa", "b"}, "ba"}, // no overlapping matches
      {{"strreplace", "a.b.c", ".", "::"}, "a::b::c"},
      {{"strreplace", "abc", "", "x"}, "abc"},
      {{"strreplace", "abcabc", "abc", ""}, ""},
      {{"strreplace", "Abc", "a", "x"}, "Abc"}, // case counts
      {{"getSubStr", "hello", "3", "10"}, "lo"},
      {{"getSubStr", "hello", "1", "3"}, "ell"},
      {{"getSubStr", "hello", "5", "1"}, ""},
      {{"getSubStr", "hello", "9", "1"}, ""},
      {{"getSubStr", "hello", "0", "0"}, ""},
  });
}

TEST(StringFunctions, NegativeSubStringBoundsAreAScriptError)
{
  LineCapture capture;
  EXPECT_EQ(call({"getSubStr", "hello", "-1", "2"}), "");
  EXPECT_EQ(call({"getSubStr", "hello", "1", "-2"}), "");
  // Each refused call writes exactly one line, which names both numbers even though only one is
  // negative.
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Error);
  EXPECT_EQ(capture.lines()[0],
            "getSubStr(...): error, starting position and desired length must be >= 0: (-1, 2)");
  EXPECT_EQ(capture.lines()[1],
            "getSubStr(...): error, starting position and desired length must be >= 0: (1, -2)");
}

TEST(StringFunctions, EscapesAndTags)
{
  // The literals are split after "\x01" because a hex escape swallows every hex digit that
  // follows, so the 12 would become part of it. A tag runs from that byte to the first space:
  // detag returns what follows, getTag what lies between. Text without the leading byte comes back
  // whole from both.
  runCases({
      {{"expandEscape", "a\tb\n\"q\"\\"}, "a\\tb\\n\\\"q\\\"\\\\"},
      {{"collapseEscape", "a\\tb\\n\\\"q\\\""}, "a\tb\n\"q\""},
      {{"detag", "\x01" "12 hello world"}, "hello world"},
      {{"detag", "\x01" "12"}, ""},
      {{"detag", "plain text"}, "plain text"},
      {{"getTag", "\x01" "12 hello"}, "12"},
      {{"getTag", "\x01" "34"}, "34"},
      {{"getTag", "plain text"}, "plain text"},
  });
}

// strtok(delimiters, text) starts; strtok(delimiters) goes on until the
// empty string, after which nothing is left.
TEST(StringFunctions, StrtokWalksItsOwnCopy)
{
  // Delimiters in front of a token are skipped, so the two leading commas give no empty tokens.
  EXPECT_EQ(call({"strtok", ",;", ",,one;two,,three;"}), "one");
  EXPECT_EQ(call({"strtok", ",;"}), "two");
  // The comma that ended "two" is used up, which leaves ",three;". With only ";" as delimiter, the
  // second comma belongs to the token.
  EXPECT_EQ(call({"strtok", ";"}), ",three"); // the delimiters may change
  EXPECT_EQ(call({"strtok", ",;"}), "");
  EXPECT_EQ(call({"strtok", ",;"}), "");
  // A new text restarts.
  EXPECT_EQ(call({"strtok", " ", "a b"}), "a");
  // Passing a text drops what was left of the previous one: "b" is never returned.
  EXPECT_EQ(call({"strtok", " ", "c d"}), "c");
  EXPECT_EQ(call({"strtok", " "}), "d");
  EXPECT_EQ(call({"strtok", " ", ""}), "");
}

// Results of one function handed straight to the next: the second result
// is written where the first one lies.
TEST(StringFunctions, ResultsFeedTheNextCall)
{
  // Held as a string of its own, so the calls below cannot change it even when they reuse the
  // result buffer; the last line checks that.
  std::string inner = call({"strupr", "abc def"});
  const char *argv[] = {"strreplace", nullptr, "C D", "-"};
  // The result is kept as the raw pointer, not copied, so strreplace reads its input from the
  // place where it may be writing. "ABC DEF" with "C D" replaced by "-" gives "AB-EF".
  const char *first = Con::executeFunction(2, std::vector<const char *>{"strupr", "abc def"}.data());
  argv[1] = first;
  EXPECT_STREQ(Con::executeFunction(4, argv), "AB-EF");
  const char *lower[] = {"strlwr", Con::executeFunction(2, std::vector<const char *>{"trim", "  XY  "}.data())};
  EXPECT_STREQ(Con::executeFunction(2, lower), "xy");
  EXPECT_EQ(inner, "ABC DEF");
}
