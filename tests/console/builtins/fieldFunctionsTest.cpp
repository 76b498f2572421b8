// Words, fields and records: one table per operation, each case run through
// the word, field and record forms with their own separators.
#include <gtest/gtest.h>

#include <string>

#include "builtinTestUtil.h"
#include "console/core/consoleInternal.h"
#include "core/stringTable.h"

namespace {
struct UnitForm {
  const char *unit;  // Word, Field, Record
  const char *units; // Words, Fields, Records
  char separator;    // the first separator of the set
};
const UnitForm kForms[] = {{"Word", "Words", ' '}, {"Field", "Fields", '\t'}, {"Record", "Records", '\n'}};

// A case written with "|" for the form's first separator.
std::string with(const std::string &text, char separator)
{
  std::string out = text;
  for (char &c : out)
    if (c == '|')
      c = separator;
  return out;
}

struct UnitCase {
  std::string text;
  std::vector<std::string> args;
  std::string expected;
};

void runForms(const char *prefix, bool plural, const std::vector<UnitCase> &cases, const char *suffix = "")
{
  for (const UnitForm &form : kForms) {
    std::string name = std::string(prefix) + (plural ? form.units : form.unit) + suffix;
    for (const UnitCase &c : cases) {
      std::vector<std::string> args{name, with(c.text, form.separator)};
      for (const std::string &a : c.args)
        args.push_back(with(a, form.separator));
      EXPECT_EQ(call(args), with(c.expected, form.separator)) << name << " of \"" << c.text << "\"";
    }
  }
}
} // namespace

TEST(UnitFunctions, GetUnit)
{
  runForms("get", false,
           {
               {"a||b", {"0"}, "a"},
               {"a||b", {"1"}, ""}, // two separators enclose an empty unit
               {"a||b", {"2"}, "b"},
               {"a||b", {"3"}, ""},
               {"a|b|", {"2"}, ""},
               {"a|b", {"-1"}, "a"}, // a negative index skips nothing
               {"", {"0"}, ""},
               {"", {"4"}, ""},
               {"only", {"0"}, "only"},
           });
}

TEST(UnitFunctions, GetUnits)
{
  runForms("get", true,
           {
               {"a|b|c|d", {"1", "2"}, "b|c"},
               {"a|b|c", {"1"}, "b|c"},
               {"a|b|c", {"0", "0"}, "a"},
               {"a|b|c", {"2", "1"}, ""},
               {"a|b|c", {"1", "9"}, "b|c"},
               {"a|b|c", {"5"}, ""},
               {"a|b|c", {"0", "-1"}, ""},
               {"a||c", {"1", "1"}, ""},
               {"", {"0", "3"}, ""},
           });
}

TEST(UnitFunctions, SetUnit)
{
  runForms("set", false,
           {
               {"a|b|c", {"1", "x"}, "a|x|c"},
               {"a|b|c", {"0", ""}, "|b|c"},
               {"a|b|c", {"2", "x"}, "a|b|x"},
               {"a", {"2", "x"}, "a||x"}, // padded with empty units
               {"", {"0", "x"}, "x"},
               {"", {"1", "x"}, "|x"},
               {"a|", {"1", "x"}, "a|x"},
               {"a||c", {"1", "x"}, "a|x|c"},
           });
}

TEST(UnitFunctions, RemoveUnit)
{
  runForms("remove", false,
           {
               {"a|b|c", {"2"}, "a|b"}, // the last unit takes the separator before it
               {"a|b|c", {"0"}, "b|c"},
               {"a|b|c", {"1"}, "a|c"},
               {"a|b", {"5"}, "a|b"}, // no such unit: unchanged
               {"a", {"0"}, ""},
               {"", {"0"}, ""},
               {"a||c", {"1"}, "a|c"},
           });
}

TEST(UnitFunctions, CountUnits)
{
  runForms("get", false,
           {
               {"a||b", {}, "3"},
               {"a|b|", {}, "2"},
               {"", {}, "0"},
               {"|", {}, "1"},
               {"x", {}, "1"},
           },
           "Count");
}

TEST(UnitFunctions, SeparatorSetsDiffer)
{
  // A tab ends a word and a field but not a record; a space only a word.
  const std::string text = "a b\tc\nd";
  EXPECT_EQ(call({"getWordCount", text}), "4");
  EXPECT_EQ(call({"getFieldCount", text}), "3");
  EXPECT_EQ(call({"getRecordCount", text}), "2");
  EXPECT_EQ(call({"getField", text, "0"}), "a b");
  EXPECT_EQ(call({"getRecord", text, "0"}), "a b\tc");
  EXPECT_EQ(call({"getWord", text, "2"}), "c");
}

TEST(UnitFunctions, FirstAndRestWords)
{
  EXPECT_EQ(call({"firstWord", "one two three"}), "one");
  EXPECT_EQ(call({"restWords", "one two three"}), "two three");
  // Only the space character counts.
  EXPECT_EQ(call({"firstWord", "one\ttwo"}), "one\ttwo");
  EXPECT_EQ(call({"restWords", "one\ttwo"}), "");
  EXPECT_EQ(call({"firstWord", ""}), "");
  EXPECT_EQ(call({"restWords", "one "}), "");
}

TEST(UnitFunctions, NextTokenSetsAGlobalOutsideFunctions)
{
  EXPECT_EQ(call({"NextToken", ",a,b", "tok", ","}), "b");
  EXPECT_STREQ(Con::getVariable("$tok"), "a");
  EXPECT_EQ(call({"NextToken", "  word  rest of it", "tok", " "}), "rest of it");
  EXPECT_STREQ(Con::getVariable("$tok"), "word");
  EXPECT_EQ(call({"NextToken", ",,,", "tok", ","}), "");
  EXPECT_STREQ(Con::getVariable("$tok"), "");
}

TEST(UnitFunctions, NextTokenSetsALocalInsideAFunction)
{
  gEvalState.pushFrame(StringTable->insert("someFunction"), nullptr);
  Con::setVariable("$tokLocal", "untouched");
  EXPECT_EQ(call({"NextToken", "x;y;z", "tokLocal", ";"}), "y;z");
  EXPECT_STREQ(gEvalState.getCurrentFrame()->getVariable(StringTable->insert("%tokLocal")), "x");
  gEvalState.popFrame();
  EXPECT_STREQ(Con::getVariable("$tokLocal"), "untouched");
}
