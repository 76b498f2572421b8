// echo, warn and error, the log buffer, tracing and variable functions.
#include <gtest/gtest.h>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"
#include "console/core/consoleInternal.h"

TEST(OutputFunctions, EchoWarnAndErrorJoinTheirArgumentsAtTheirLevels)
{
  const struct {
    const char *function;
    ConsoleLogEntry::Level level;
  } cases[] = {
      {"echo", ConsoleLogEntry::Normal}, {"warn", ConsoleLogEntry::Warning}, {"error", ConsoleLogEntry::Error}};
  for (const auto &c : cases) {
    LineCapture capture;
    // The pieces are joined with no separator: "a", " b", "" and "%d%s" give "a b%d%s", so the one
    // space in the result comes from inside " b" and the empty argument leaves no trace.
    call({c.function, "a", " b", "", "%d%s"});
    ASSERT_EQ(capture.lines().size(), 1u) << c.function;
    EXPECT_EQ(capture.lines()[0], "a b%d%s") << c.function; // no second formatting
    EXPECT_EQ(capture.levels()[0], c.level) << c.function;
  }
}

TEST(OutputFunctions, ClsEmptiesTheLogBuffer)
{
  Con::printf("a line");
  const LogBufferEntry *entries;
  U32 count;
  Con::getLogBuffer(&entries, &count);
  // The lock is given back before anything is checked. Only the local count is read afterwards,
  // never the entries, which belong to the buffer.
  Con::unlockLogBuffer();
  EXPECT_GT(count, 0u);
  call({"cls"});
  Con::getLogBuffer(&entries, &count);
  Con::unlockLogBuffer();
  EXPECT_EQ(count, 0u);
}

TEST(OutputFunctions, TraceSwitchesAndSays)
{
  // If an assertion leaves the test early, the guard's destructor still switches tracing off for
  // the tests that follow.
  ConsoleStateGuard guard;
  LineCapture capture;
  call({"trace", "true"});
  EXPECT_TRUE(gEvalState.tracing());
  call({"trace", "0"});
  EXPECT_FALSE(gEvalState.tracing());
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0], "Console trace is on.");
  EXPECT_EQ(capture.lines()[1], "Console trace is off.");
}

TEST(VariableFunctions, EvalCallAndVariables)
{
  evalScript("function builtinsAdd(%a, %b) { return %a + %b; }");
  EXPECT_EQ(call({"eval", "return 6 * 7;"}), "42");
  EXPECT_EQ(call({"call", "builtinsAdd", "2", "3"}), "5");
  // The same route reaches functions of the engine as well as the script function defined above.
  EXPECT_EQ(call({"call", "strlen", "four"}), "4");
  EXPECT_EQ(call({"isFunction", "builtinsAdd"}), "1");
  EXPECT_EQ(call({"isFunction", "noSuchBuiltin"}), "0");
  Con::setVariable("$builtins::x", "ex");
  EXPECT_EQ(call({"getVariable", "$builtins::x"}), "ex");
  call({"deleteVariables", "$builtins::*"});
  EXPECT_EQ(call({"getVariable", "$builtins::x"}), "");
}

TEST(VariableFunctions, ExportWritesInsideTheGameFolderOnly)
{
  ConsoleStateGuard guard;
  Con::setVariable("$exported::a", "1");
  Con::setVariable("$exported::b", "two");
  call({"export", "$exported::*", "exported.cs"});
  EXPECT_EQ(readFile("exported.cs"), "$exported::a = \"1\";\r\n$exported::b = \"two\";\r\n");
  // The fourth argument asks for appending, so the line of $exported::a is added after the two
  // already there instead of replacing them.
  call({"export", "$exported::a", "exported.cs", "true"});
  EXPECT_EQ(readFile("exported.cs"),
            "$exported::a = \"1\";\r\n$exported::b = \"two\";\r\n$exported::a = \"1\";\r\n");

  LineCapture capture;
  // The third path starts inside the game folder but climbs out: prefs/.. is the game folder
  // itself, and the second .. goes one above it.
  for (const char *outside : {"../exported.cs", "/tmp/kvbuiltins-exported.cs", "prefs/../../exported.cs"}) {
    capture.clear();
    call({"export", "$exported::*", outside});
    EXPECT_TRUE(capture.contains(std::string("export: '") + outside +
                                 "' is outside the game and user data folders."))
        << outside;
    EXPECT_FALSE(fileExists(outside)) << outside;
  }
  // Console variables outlive the test because the console is shared by the whole binary.
  call({"deleteVariables", "$exported::*"});
}
