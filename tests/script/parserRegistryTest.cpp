/*
 * Checks how getParserForFile picks among parsers registered through addConsoleParser: by the last
 * extension whatever its case, then by a default. The registrations differ only in the callback
 * that returns the current file, so which can name the winner by its letter. The registered list
 * is shared state, so the fixture empties it around each test.
 */
#include <gtest/gtest.h>

#include "console/compiler/consoleParser.h"

namespace {
const char *fileA() { return "a"; }
const char *fileB() { return "b"; }
const char *fileC() { return "c"; }
S32 line() { return 0; }
S32 parse() { return 0; }
void restart(void *) {}
void setScanBuffer(const char *, const char *) {}

// The registered parser, told apart by its getCurrentFile.
const char *which(const char *fileName)
{
  ConsoleParser *p = getParserForFile(fileName);
  return p ? p->getCurrentFile() : "none";
}

struct ParserRegistry : ::testing::Test {
  // Con::init has registered the main syntax; these tests start empty.
  void SetUp() override { freeConsoleParserList(); }
  void TearDown() override { freeConsoleParserList(); }
};
} // namespace

TEST_F(ParserRegistry, PicksByExtensionIgnoringCaseElseTheDefault)
{
  ASSERT_TRUE(addConsoleParser("cs", fileA, line, parse, restart, setScanBuffer, true));
  ASSERT_TRUE(addConsoleParser("bas", fileB, line, parse, restart, setScanBuffer));
  // The cs parser is also the default, so "a" does not tell which route was taken; "x.cs.bas"
  // giving "b" shows that the last extension decides.
  struct {
    const char *file;
    const char *parser;
  } cases[] = {
    {nullptr, "a"},        {"main", "a"},         {"main.cs", "a"},        {"MAIN.CS", "a"},
    {"x.bas", "b"},        {"dir/x.BaS", "b"},    {"ui/main.gui", "a"},    {"m.mis", "a"},
    {"x.bas.cs", "a"},     {"x.cs.bas", "b"},     {"x.", "a"},             {"dir.bas/file", "a"},
    {"x.basic", "a"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(which(c.file), c.parser) << (c.file ? c.file : "(null)");
  EXPECT_STREQ(getParserForFile("a.cs")->ext, "cs");
}

TEST_F(ParserRegistry, NewestRegistrationWinsAndTheLastDefault)
{
  EXPECT_STREQ(which("x.cs"), "none");
  addConsoleParser("cs", fileA, line, parse, restart, setScanBuffer, true);
  // Not registered as a default, so it takes over "x.cs" while "x.zzz" still falls back to fileA.
  addConsoleParser("cs", fileB, line, parse, restart, setScanBuffer);
  EXPECT_STREQ(which("x.cs"), "b");
  EXPECT_STREQ(which("x.zzz"), "a");
  addConsoleParser("other", fileC, line, parse, restart, setScanBuffer, true);
  EXPECT_STREQ(which("x.zzz"), "c");
  freeConsoleParserList();
  EXPECT_STREQ(which("x.cs"), "none");
}
