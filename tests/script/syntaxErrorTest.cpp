/*
 * Feeds broken script text to the parser and checks the parse result, the recorded console lines
 * and the script variables that come of it. The excerpt tests skip the parser and call the excerpt
 * builder with a chosen position. The last two tests go just over and just under the nesting
 * limit. $ScriptError is emptied before each test while $ScriptErrorHash runs on, so the hash is
 * compared with a first reading.
 */
#include "console/core/console.h"
#include "console/compiler/parser.h"
#include "console/compiler/parserBase.h"
#include "console/compiler/syntaxError.h"
#include "scriptTestSupport.h"

namespace {
class SyntaxErrorTest : public ScriptTest {
protected:
  SyntaxErrorTest() : ScriptTest(false) {}
  void SetUp() override
  {
    ScriptTest::SetUp();
    // Errors append to this variable, so text left by an earlier test would break the exact
    // comparisons.
    Con::setVariable("$ScriptError", "");
  }

  std::string excerpt(const std::string &text, U32 pos)
  {
    // The builder is given no buffer size, so the array has to have this length.
    char out[kSyntaxExcerptSize];
    buildSyntaxErrorExcerpt(text.c_str(), pos, out);
    return out;
  }
};
} // namespace

TEST_F(SyntaxErrorTest, WithoutAFileNameOnlyTheMessageIsPrinted)
{
  EXPECT_EQ(parse("foo(;"), 1);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(levels()[0], ConsoleLogEntry::Error);
  EXPECT_EQ(lines()[0], "parse error");
  EXPECT_STREQ(Con::getVariable("$ScriptError"), "");
}

TEST_F(SyntaxErrorTest, ReportQuotesTheTextAroundTheReadPosition)
{
  EXPECT_EQ(parse("function f()\n{\n   %a = 1 +;\n}\n", "scripts/t.cs"), 1);
  ASSERT_EQ(lines().size(), 5u);
  const struct {
    ConsoleLogEntry::Level level;
    std::string text;
  } expected[] = {
    {ConsoleLogEntry::Error, "scripts/t.cs Line: 3 - parse error"},
    {ConsoleLogEntry::Warning, ">>> Advanced script error report.  Line 3."},
    {ConsoleLogEntry::Warning, ">>> Some error context, with ## on sides of error halt:"},
    {ConsoleLogEntry::Error, "function f()\n{\n   %a = 1 +;\n##}##\n"},
    {ConsoleLogEntry::Warning, ">>> Error report complete.\n"},
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(levels()[i], expected[i].level) << i;
    EXPECT_EQ(lines()[i], expected[i].text) << i;
  }
  EXPECT_STREQ(Con::getVariable("$ScriptError"), "scripts/t.cs Line: 3 - Syntax error.");
}

TEST_F(SyntaxErrorTest, ErrorsAccumulateInScriptErrorAndCountTheHash)
{
  parse("foo(", "a.cs");
  S32 first = Con::getIntVariable("$ScriptErrorHash");
  EXPECT_GE(first, 1000);
  clearLines();
  // The second error joins the first in $ScriptError after a newline, and the hash rises by one.
  parse("\n\n)", "b.cs");
  EXPECT_EQ(lines()[0], "b.cs Line: 3 - parse error");
  EXPECT_EQ(lines()[3], "\n\n)####");
  EXPECT_STREQ(Con::getVariable("$ScriptError"), "a.cs Line: 1 - Syntax error.\nb.cs Line: 3 - Syntax error.");
  EXPECT_EQ(Con::getIntVariable("$ScriptErrorHash"), first + 1);
}

TEST_F(SyntaxErrorTest, ErrorAtTheEndOfTheText)
{
  EXPECT_EQ(parse("x();\nfoo(", "e.cs"), 1);
  EXPECT_EQ(lines()[0], "e.cs Line: 2 - parse error");
  EXPECT_EQ(lines()[3], "x();\nfoo(####");
}

TEST_F(SyntaxErrorTest, UnterminatedCommentUsesTheSameReport)
{
  // The parse returns 0 here and only gSyntaxError tells of the error, so a caller has to look at
  // both.
  EXPECT_EQ(parse("/* never closed\n", "c.cs"), 0);
  EXPECT_TRUE(Compiler::gSyntaxError);
  ASSERT_EQ(lines().size(), 5u);
  EXPECT_EQ(lines()[0], "c.cs Line: 2 - unexpected end of file found in comment");
  EXPECT_EQ(lines()[3], "/* never closed\n####");
  EXPECT_STREQ(Con::getVariable("$ScriptError"), "c.cs Line: 2 - Syntax error.");
}

TEST_F(SyntaxErrorTest, ExcerptStopsAtLineBreaksOnlyAfterEnoughContext)
{
  // Going back from Z, the break 51 characters away is passed over and the one 352 away ends the
  // excerpt, which leaves out `first`.
  std::string a(300, 'a'), b(50, 'b'), c(300, 'c');
  std::string text = "first\n" + a + "\n" + b + "Z" + c + "\ntail";
  U32 pos = static_cast<U32>(text.find('Z'));
  EXPECT_EQ(excerpt(text, pos), a + "\n" + b + "##Z##" + c);
}

TEST_F(SyntaxErrorTest, ExcerptLengthLimits)
{
  // Without line breaks, only the length limits can end the excerpt.
  std::string line(2000, 'x');
  // 1015 before; after only while the two stay under 1016.
  EXPECT_EQ(excerpt(line, 1500), std::string(1015, 'x') + "##x##x");
  // 511 after at most.
  EXPECT_EQ(excerpt(line, 10), std::string(10, 'x') + "##x##" + std::string(511, 'x'));
}

TEST_F(SyntaxErrorTest, ExcerptEdges)
{
  // A position equal to the length is allowed: nothing is left to mark, so the two ## pairs meet.
  EXPECT_EQ(excerpt("abc", 3), "abc####");
  EXPECT_EQ(excerpt("xyz", 0), "##x##yz");
  // A carriage return alone becomes a line break.
  EXPECT_EQ(excerpt("a\rb\r\nc", 2), "a\n##b##\r\nc");
}

TEST_F(SyntaxErrorTest, TooDeepNestingIsAStackOverflow)
{
  // Brackets, a flat run of additions, prefix operators and nested ifs each go ten over the limit,
  // and each gives result 2, not the 1 of a syntax error.
  const U32 deep = kMaxParseDepth + 10;
  std::string parens = "%a = " + std::string(deep, '(') + "1" + std::string(deep, ')') + ";";
  std::string chain = "%a = 1";
  for (U32 i = 0; i < deep; ++i)
    chain += " + 1";
  chain += ";";
  std::string prefix = "%a = " + std::string(deep, '!') + "1;";
  std::string blocks;
  for (U32 i = 0; i < deep; ++i)
    blocks += "if (1) ";
  blocks += "f();";
  for (const std::string &text : {parens, chain, prefix, blocks}) {
    clearLines();
    EXPECT_EQ(parse(text.c_str()), 2) << text.substr(0, 20);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines()[0], "parser stack overflow");
  }
}

TEST_F(SyntaxErrorTest, NestingWithinTheLimitCompiles)
{
  // Both statements come near the limit in one text, so the depth used by the first must be given
  // back before the second.
  const U32 depth = kMaxParseDepth - 10;
  std::string text = "%a = " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";";
  for (U32 i = 0; i < depth; ++i)
    text += "if (1) ";
  text += "f();";
  EXPECT_NE(listing(text.c_str()), "");
}
