/*
 * Checks three console services: expanding script file names, echoing evaluated text, and tab
 * completion. Expansion depends on the running code block, a global that RunningBlock swaps in and
 * restores. Completion edits the line in place and returns the new cursor, and it remembers its
 * last match between calls, so the tests hand each returned cursor to the next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/interpreter/codeBlock.h"
#include "console/core/consoleRegistration.h"
#include "consoleTestUtil.h"
#include "core/stringTable.h"

// Ignoring case, the three sort as One, Three, Two, since "th" comes before "tw". The capitals of
// ECTabTwo would put it first in an order by bytes.
ConsoleFunction(ecTabOne, void, 1, 1, "") {}
ConsoleFunction(ECTabTwo, void, 1, 1, "") {}
ConsoleFunction(ecTabThree, void, 1, 1, "") {}

namespace {
struct ConsoleEvaluate : ::testing::Test {
  ConsoleStateGuard guard;
};

// Makes a named code block the running one for the test's lifetime.
struct RunningBlock {
  CodeBlock block;
  // Remembered before the constructor replaces the global and put back by the destructor, so the
  // effect ends with the scope, even after a failed ASSERT.
  CodeBlock *saved;
  explicit RunningBlock(const char *fileName) : saved(CodeBlock::smCurrentCodeBlock)
  {
    block.name = StringTable->insert(fileName);
    CodeBlock::smCurrentCodeBlock = &block;
  }
  ~RunningBlock() { CodeBlock::smCurrentCodeBlock = saved; }
};

// Returns the expanded name, or "<fail:...>" around whatever the buffer holds, so one comparison
// checks both the result and that a failure empties the buffer. The size may be lowered to test
// limits but must not exceed the 1024 bytes of the array.
std::string expand(const char *name, U32 size = 1024)
{
  char buffer[1024];
  // Filled with a visible letter so that a call which leaves the buffer untouched cannot pass for
  // one that wrote an empty string.
  std::memset(buffer, 'Z', sizeof(buffer));
  bool ok = Con::expandScriptFilename(buffer, size, name);
  return ok ? std::string(buffer) : "<fail:" + std::string(buffer) + ">";
}
} // namespace

TEST_F(ConsoleEvaluate, FileNamesExpandRelativeToTheRunningScript)
{
  EXPECT_EQ(expand("~/x.cs"), "~/x.cs") << "nothing runs: unchanged";
  RunningBlock running("game/scripts/main.cs");
  struct Case {
    const char *in;
    const char *out;
  };
  // With "game/scripts/main.cs" running, "~/" stands for the first folder, game, and "./" for the
  // script's own folder. A "~" without a slash is an ordinary character.
  const Case cases[] = {
      {"~/x.cs", "game/x.cs"},
      {"./x.cs", "game/scripts/x.cs"},
      {"other/x.cs", "other/x.cs"},
      {"~x.cs", "~x.cs"},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(expand(c.in), c.out) << c.in;
}

TEST_F(ConsoleEvaluate, IllegalOrOverlongExpansionsFailWithEmptyBuffer)
{
  {
    RunningBlock running("main.cs");
    LineCapture capture;
    EXPECT_EQ(expand("./x.cs"), "<fail:>");
    EXPECT_TRUE(capture.contains("Illegal CodeBlock path detected (no mod directory): main.cs"));
    // A name without a prefix never needs the script's folder, so the bad path does not matter.
    EXPECT_EQ(expand("plain.cs"), "plain.cs");
  }
  RunningBlock running("game/scripts/main.cs");
  LineCapture capture;
  // "game/scripts/x.cs" needs 18 bytes with its terminator.
  EXPECT_EQ(expand("./x.cs", 18), "game/scripts/x.cs");
  EXPECT_EQ(expand("./x.cs", 17), "<fail:>");
  EXPECT_TRUE(capture.contains("Buffer overflow attempting to expand filename: ./x.cs"));
  // Six letters and a terminator need 7 bytes: the limit also holds for names that are copied
  // unchanged.
  EXPECT_EQ(expand("abcdef", 6), "<fail:>");
}

TEST_F(ConsoleEvaluate, EvaluateEchoesWithThePrompt)
{
  LineCapture capture;
  Con::evaluate("echo(1);", true);
  ASSERT_FALSE(capture.lines().empty());
  EXPECT_EQ(capture.lines()[0], "% echo(1);");
  capture.clear();
  Con::evaluate("quiet();", false);
  // Evaluating the text may print other lines, so just the prompt line is ruled out, not output as
  // such.
  for (const std::string &l : capture.lines())
    EXPECT_NE(l, "% quiet();");
}

TEST_F(ConsoleEvaluate, TabCompletesGlobalFunctionsInOrderBothWays)
{
  char line[64] = "ecT"; // "ec" alone also finds echoInputState
  S32 cursor = Con::tabComplete(line, 3, sizeof(line), true);
  EXPECT_STREQ(line, "ecTabOne");
  EXPECT_EQ(cursor, 8);
  // Continues from the last match for the typed "ecT". Taking "ecTabOne" as a new prefix would not
  // lead to ecTabThree.
  cursor = Con::tabComplete(line, cursor, sizeof(line), true);
  EXPECT_STREQ(line, "ecTabThree");
  cursor = Con::tabComplete(line, cursor, sizeof(line), true);
  EXPECT_STREQ(line, "ECTabTwo");
  cursor = Con::tabComplete(line, cursor, sizeof(line), false);
  EXPECT_STREQ(line, "ecTabThree");

  // Just the word after the bracket is completed. Going backwards starts at the last match, and
  // the cursor becomes 5 + 8 = 13.
  char back[64] = "call(ecTab";
  cursor = Con::tabComplete(back, 10, sizeof(back), false);
  EXPECT_STREQ(back, "call(ECTabTwo");
  EXPECT_EQ(cursor, 13);

  char empty[8] = "";
  EXPECT_EQ(Con::tabComplete(empty, 0, sizeof(empty), true), 0);
}

TEST_F(ConsoleEvaluate, TabCompletesVariablesAndObjectMethods)
{
  Con::setVariable("$TabVar::first", "1");
  Con::setVariable("$TabVar::second", "2");
  char line[64] = "$tabvar::s";
  S32 cursor = Con::tabComplete(line, 10, sizeof(line), true);
  // The variable's own spelling replaces the typed lower case.
  EXPECT_STREQ(line, "$TabVar::second");
  EXPECT_EQ(cursor, 15);

  FakeSim sim;
  sim.add(4700, "tabObj", "TabClass");
  // The object was added with this class name, so its methods are found through this namespace.
  Namespace *ns = Con::lookupNamespace("TabClass");
  ns->addCommand(StringTable->insert("setAlpha"), [](SimObject *, S32, const char **) {}, "", 0, 0);
  ns->addCommand(StringTable->insert("setBeta"), [](SimObject *, S32, const char **) {}, "", 0, 0);
  char method[64] = "tabObj.set";
  cursor = Con::tabComplete(method, 10, sizeof(method), true);
  EXPECT_STREQ(method, "tabObj.setAlpha");
  cursor = Con::tabComplete(method, cursor, sizeof(method), true);
  EXPECT_STREQ(method, "tabObj.setBeta");

  char noObj[64] = "nobody.set";
  EXPECT_EQ(Con::tabComplete(noObj, 10, sizeof(noObj), true), 10);
  EXPECT_STREQ(noObj, "nobody.set");
  char dotStart[64] = ".ec";
  // There is no object name before the dot, and the text must not fall back to global functions
  // such as ecTabOne.
  EXPECT_EQ(Con::tabComplete(dotStart, 3, sizeof(dotStart), true), 3);
  EXPECT_STREQ(dotStart, ".ec");
  EXPECT_EQ(Con::tabComplete(dotStart, 3, sizeof(dotStart), true), 3) << "asking again completes nothing either";
  EXPECT_STREQ(dotStart, ".ec");
}

// Elements made by index complete by their names, as any variable does.
TEST_F(ConsoleEvaluate, TabCompletesArrayElementsMadeByIndex)
{
  Con::evaluate("for ($tabDenseI = 0; $tabDenseI < 30; $tabDenseI++) $TabDense[$tabDenseI] = $tabDenseI;");
  char line[64] = "$tabdense1";
  // "$tabdense1" already names element 1 in full, so the first completion is the next longer name,
  // element 10.
  S32 cursor = Con::tabComplete(line, 10, sizeof(line), true);
  EXPECT_STREQ(line, "$TabDense10");
  cursor = Con::tabComplete(line, cursor, sizeof(line), true);
  EXPECT_STREQ(line, "$TabDense11");
  cursor = Con::tabComplete(line, cursor, sizeof(line), false);
  EXPECT_STREQ(line, "$TabDense10");
  EXPECT_EQ(cursor, 11);
}

TEST_F(ConsoleEvaluate, TabCompletionStaysWithinTheResultLength)
{
  char line[64] = "x ecTabTh";
  // A length of 8 leaves 7 characters and the terminator, so "x ecTabThree" is cut to "x ecTab",
  // shorter than what was typed.
  S32 cursor = Con::tabComplete(line, 9, 8, true);
  EXPECT_STREQ(line, "x ecTab");
  EXPECT_EQ(cursor, 7);
}
