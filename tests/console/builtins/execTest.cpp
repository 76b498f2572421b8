// exec and compile: compiled files used while they are not older than their
// source, compiled again when they are (or of another version), editor
// scripts, failures, and the script texts that journaled execs record and
// play back.
#include <gtest/gtest.h>

#include <filesystem>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/gameInterface.h"

namespace {
struct Exec : ::testing::Test {
  ResourceScope resources;
  ConsoleStateGuard guard;
  LineCapture capture;

  void SetUp() override
  {
    removeAll("scripts");
    Con::setBoolVariable("$Scripts::ignoreDSOs", false);
  }
  void TearDown() override { removeAll("scripts"); }

  std::vector<std::string> run(const std::vector<std::string> &args)
  {
    capture.clear();
    std::vector<std::string> callArgs{"exec"};
    callArgs.insert(callArgs.end(), args.begin(), args.end());
    result = call(callArgs);
    std::vector<std::string> out;
    for (const std::string &l : capture.lines())
      out.push_back(l);
    return out;
  }
  std::vector<std::string> exec(const std::string &name) { return run({name}); }
  std::string result;
};

using Lines = std::vector<std::string>;
} // namespace

TEST_F(Exec, FreshSourceIsCompiledAndItsCompiledFileUsedAfterwards)
{
  writeFile("scripts/fresh.cs", "echo(\"first text\");");
  EXPECT_EQ(exec("scripts/fresh.cs"), (Lines{"Compiling scripts/fresh.cs...", "first text"}));
  EXPECT_EQ(result, "1");
  ASSERT_TRUE(fileExists("scripts/fresh.cs.dso"));

  // A compiled file not older than its source is loaded without a word, even
  // though the source now says something else.
  writeFile("scripts/fresh.cs", "echo(\"second text\");");
  setModifyTime("scripts/fresh.cs", 1000000);
  setModifyTime("scripts/fresh.cs.dso", 1000000);
  EXPECT_EQ(exec("scripts/fresh.cs"), (Lines{"first text"}));
  EXPECT_EQ(result, "1");
}

TEST_F(Exec, StaleCompiledFileIsCompiledAgain)
{
  writeFile("scripts/stale.cs", "echo(\"old\");");
  exec("scripts/stale.cs");
  writeFile("scripts/stale.cs", "echo(\"new\");");
  setModifyTime("scripts/stale.cs.dso", 1000000);
  setModifyTime("scripts/stale.cs", 1000001);
  EXPECT_EQ(exec("scripts/stale.cs"), (Lines{"Compiling scripts/stale.cs...", "new"}));
  // The new compiled file is the one used from now on.
  setModifyTime("scripts/stale.cs", 1000000);
  EXPECT_EQ(exec("scripts/stale.cs"), (Lines{"new"}));
}

TEST_F(Exec, CompiledFileOfAnotherVersionIsIgnored)
{
  writeFile("scripts/old.cs", "echo(\"from source\");");
  writeFile("scripts/old.cs.dso", std::string("\x23\0\0\0garbage", 11)); // version 35
  setModifyTime("scripts/old.cs", 1000000);
  EXPECT_EQ(exec("scripts/old.cs"), (Lines{"exec: Found an old DSO (scripts/old.cs.dso, ver 35 < 36), ignoring.",
                                           "Compiling scripts/old.cs...", "from source"}));
  EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Warning);
}

TEST_F(Exec, IgnoringCompiledFilesRunsTheSource)
{
  writeFile("scripts/plain.cs", "echo(\"plain\");");
  Con::setBoolVariable("$Scripts::ignoreDSOs", true);
  EXPECT_EQ(exec("scripts/plain.cs"), (Lines{"Executing scripts/plain.cs.", "plain"}));
  EXPECT_FALSE(fileExists("scripts/plain.cs.dso"));
}

TEST_F(Exec, EditorScriptsUseEdsoFiles)
{
  writeFile("scripts/tool.ed.cs", "echo(\"editor\");");
  EXPECT_EQ(exec("scripts/tool.ed.cs"), (Lines{"Compiling scripts/tool.ed.cs...", "editor"}));
  EXPECT_TRUE(fileExists("scripts/tool.ed.cs.edso"));
  EXPECT_FALSE(fileExists("scripts/tool.ed.cs.dso"));

  // An ".edso" name is a compiled file run as it is.
  writeFile("scripts/copy.edso", readFile("scripts/tool.ed.cs.edso"));
  EXPECT_EQ(exec("scripts/copy.edso"), (Lines{"editor"}));
  EXPECT_EQ(result, "1");
}

TEST_F(Exec, Failures)
{
  writeFile("scripts/empty.cs", "");
  const struct {
    std::string name;
    Lines lines;
    ConsoleLogEntry::Level level;
  } cases[] = {
      {"scripts/noext", {"exec: invalid script file name scripts/noext."}, ConsoleLogEntry::Error},
      {"scripts/none.cs", {"Missing file: scripts/none.cs!"}, ConsoleLogEntry::Warning},
      {"scripts/empty.cs", {"exec: invalid script file scripts/empty.cs."}, ConsoleLogEntry::Error},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(exec(c.name), c.lines) << c.name;
    EXPECT_EQ(result, "0") << c.name;
    EXPECT_EQ(capture.levels()[0], c.level) << c.name;
  }
  EXPECT_FALSE(fileExists("scripts/empty.cs.dso"));
}

// A compiled name that would not fit its buffer is never cut short: the
// source runs as it is.
TEST_F(Exec, SourceWhoseCompiledNameIsTooLongRunsFromSource)
{
  std::string name = "scripts/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                     std::string(100, 'f') + ".cs";
  writeFile(name, "echo(\"long name\");");
  EXPECT_EQ(exec(name), (Lines{"Executing " + name + ".", "long name"}));
  EXPECT_EQ(result, "1");
  EXPECT_FALSE(fileExists(name + ".dso"));
}

// A compiled file that cannot be written (a folder stands in its place) does
// not stop the script: it runs from source, and the console says why.
TEST_F(Exec, SourceWhoseCompiledFileCannotBeWrittenRunsFromSource)
{
  writeFile("scripts/ro.cs", "echo(\"from source anyway\");");
  std::filesystem::create_directories("scripts/ro.cs.dso");
  const Lines lines = exec("scripts/ro.cs");
  EXPECT_EQ(result, "1");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "from source anyway");
  bool said = false;
  for (const std::string &l : lines)
    said = said || l == "exec: scripts/ro.cs.dso was not written; running scripts/ro.cs from source.";
  EXPECT_TRUE(said) << ::testing::PrintToString(lines);
}

// A source that no longer compiles must not run its older compiled file.
TEST_F(Exec, SyntaxErrorDoesNotRunTheStaleCompiledFile)
{
  writeFile("scripts/broken.cs", "echo(\"good version\");");
  exec("scripts/broken.cs");
  writeFile("scripts/broken.cs", "echo(\"bad version\";");
  setModifyTime("scripts/broken.cs.dso", 1000000);
  setModifyTime("scripts/broken.cs", 1000001);
  Lines lines = exec("scripts/broken.cs");
  EXPECT_EQ(result, "0");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Compiling scripts/broken.cs...");
  for (const std::string &l : lines)
    EXPECT_NE(l, "good version");
}

TEST_F(Exec, NestedExecsFindFilesBesideTheRunningScript)
{
  writeFile("scripts/outer.cs", "echo(\"outer\"); exec(\"./inner.cs\"); echo(\"back\");");
  writeFile("scripts/inner.cs", "echo(\"inner\");");
  Con::setBoolVariable("$Scripts::ignoreDSOs", true);
  EXPECT_EQ(exec("scripts/outer.cs"), (Lines{"Executing scripts/outer.cs.", "outer", "Executing scripts/inner.cs.",
                                             "inner", "back"}));
}

TEST_F(Exec, RunsShareTheCallersFrameAndHonourNoCalls)
{
  writeFile("scripts/local.cs", "echo(\"seen \" @ %x);");
  writeFile("scripts/nocalls.cs", "function execDefined() { return 7; } echo(\"called\");");
  evalScript("function execFromFunction() { %x = 5; exec(\"scripts/local.cs\"); }");
  capture.clear();
  call({"execFromFunction"});
  EXPECT_TRUE(capture.contains("seen 5"));

  EXPECT_EQ(run({"scripts/nocalls.cs", "1"}), (Lines{"Compiling scripts/nocalls.cs..."}));
  // Neither calls nor function definitions run.
  EXPECT_EQ(call({"isFunction", "execDefined"}), "0");
}

TEST_F(Exec, CompileWritesTheCompiledFileAndReportsTheCompilersResult)
{
  writeFile("scripts/c.cs", "echo(\"compiled only\");");
  capture.clear();
  EXPECT_EQ(call({"compile", "scripts/c.cs"}), "1");
  EXPECT_TRUE(capture.contains("Compiling scripts/c.cs..."));
  EXPECT_FALSE(capture.contains("compiled only"));
  EXPECT_TRUE(fileExists("scripts/c.cs.dso"));

  writeFile("scripts/e.ed.gui", "echo(1);");
  EXPECT_EQ(call({"compile", "scripts/e.ed.gui"}), "1");
  EXPECT_TRUE(fileExists("scripts/e.ed.gui.edso"));

  writeFile("scripts/bad.cs", "function {");
  EXPECT_EQ(call({"compile", "scripts/bad.cs"}), "0");
  EXPECT_FALSE(fileExists("scripts/bad.cs.dso"));

  capture.clear();
  EXPECT_EQ(call({"compile", "scripts/missing.cs"}), "0");
  EXPECT_TRUE(capture.contains("compile: invalid script file scripts/missing.cs."));
}

// A journaled exec records the source it read; playing the journal back runs
// that text, whatever the file now holds.
TEST_F(Exec, JournaledExecRecordsAndPlaysBackTheSource)
{
  const std::string text = "echo(\"journaled \" @ 1 + 1);";
  writeFile("scripts/j.cs", text);
  {
    GameInterface game;
    ASSERT_TRUE(game.saveJournal("exec.jrn"));
    EXPECT_EQ(run({"scripts/j.cs", "0", "1"}), (Lines{"Executing scripts/j.cs.", "journaled 2"}));
    // A journaled exec never writes compiled files.
    EXPECT_FALSE(fileExists("scripts/j.cs.dso"));
    GameInterface::getJournalStream().close();
  }
  std::string expected = std::string(1, char(12)) + "scripts/j.cs" + '\x01' +
                         std::string(1, char(text.size())) + std::string(3, '\0') + text;
  EXPECT_EQ(readFile("exec.jrn"), expected);

  writeFile("scripts/j.cs", "echo(\"changed since\");");
  {
    GameInterface game;
    ASSERT_TRUE(game.playJournal("exec.jrn"));
    EXPECT_EQ(run({"scripts/j.cs", "0", "1"}), (Lines{"Executing (journal-read) scripts/j.cs.", "journaled 2"}));
    EXPECT_EQ(result, "1");
    // The journal is used up: a further read fails.
    EXPECT_EQ(run({"scripts/j.cs", "0", "1"}), (Lines{"Journal script read (failed) for "}));
    EXPECT_EQ(result, "0");
    GameInterface::getJournalStream().close();
  }
  removeAll("exec.jrn");
}

// A journal keeps every real-time reading a script takes; its playback gives
// the script the recorded readings, then the live clock.
TEST_F(Exec, JournaledRealTimePlaysBackTheRecordedReading)
{
  {
    GameInterface game;
    ASSERT_TRUE(game.saveJournal("time.jrn"));
    const std::string recorded = call({"getRealTime"});
    GameInterface::getJournalStream().close();
    const std::string journal = readFile("time.jrn");
    ASSERT_EQ(journal.size(), 4u);
    U32 value = 0;
    for (S32 i = 3; i >= 0; --i)
      value = (value << 8) | U8(journal[size_t(i)]);
    EXPECT_EQ(std::to_string(value), recorded);
  }
  // A reading no clock would give now.
  writeFile("time.jrn", std::string("\x39\x30\x00\x00", 4));
  {
    GameInterface game;
    ASSERT_TRUE(game.playJournal("time.jrn"));
    EXPECT_EQ(call({"getRealTime"}), "12345");
    EXPECT_NE(call({"getRealTime"}), "12345") << "the journal is used up: the live clock";
    GameInterface::getJournalStream().close();
  }
  removeAll("time.jrn");
}

TEST_F(Exec, JournalRecordsAMissingSourceAsNotOpened)
{
  {
    GameInterface game;
    ASSERT_TRUE(game.saveJournal("missing.jrn"));
    EXPECT_EQ(run({"scripts/gone.cs", "0", "1"}), (Lines{"Missing file: scripts/gone.cs!"}));
    GameInterface::getJournalStream().close();
  }
  EXPECT_EQ(readFile("missing.jrn"), std::string(1, char(15)) + "scripts/gone.cs" + '\0');
  {
    GameInterface game;
    ASSERT_TRUE(game.playJournal("missing.jrn"));
    EXPECT_EQ(run({"scripts/gone.cs", "0", "1"}), (Lines{"Journal script read (failed) for scripts/gone.cs"}));
    EXPECT_EQ(result, "0");
    GameInterface::getJournalStream().close();
  }
  removeAll("missing.jrn");
}
