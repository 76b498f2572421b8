// The per-map and per-task logs: file format with its marker byte, task
// output and redirection, name cleaning, failures and the clearing of the
// log folder when the console log is kept open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"
#include "console/builtins/mapTaskLog.h"

namespace {
const std::string kHeader = "hh:mm:ss\tFile Messages\r\n" + std::string(69, '-') + "\r\n\r\n";

struct MapTaskLogs : ::testing::Test {
  ConsoleStateGuard guard;
  // Kept-open console logging clears the log folder and makes its map and
  // task folders.
  void SetUp() override
  {
    Con::setLogMode(0);
    Con::setLogMode(2);
    Con::setLogMode(0);
  }
  void TearDown() override { Con::closeAllTaskLogs(); }

  // The file with every time stamp written as "TT".
  static std::string logText(const std::string &rel)
  {
    std::string text = readFile(rel);
    return std::regex_replace(text, std::regex("(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d\t"), "TT\t");
  }
};
} // namespace

TEST_F(MapTaskLogs, EntriesFollowTheHeaderGroupedByKind)
{
  call({"KVGSetMapOutput", "formatMap"});
  call({"KVGLog", "0", "plain"});
  call({"KVGLog", "0", "second %d"}); // written literally
  call({"KVGLog", "2", "dash"});
  call({"KVGLog", "3", "quoted"});
  call({"KVGLog", "note"}); // kind 4
  call({"KVGLog", "4", "note2"});
  call({"KVGLog", "1", "one"});
  EXPECT_EQ(logText("log/map/formatMap.log"), kHeader +
                                                  "TT\tplain\r\n"
                                                  "TT\tsecond %d\r\n"
                                                  "\r\nTT\t- dash\r\n"
                                                  "\r\nTT\t\"quoted\"\r\n"
                                                  "\r\nTT\t  // note\r\n"
                                                  "\r\nTT\t  // note2\r\n"
                                                  "\r\nTT\tone\r\n\x01");
  // The header is 93 bytes before its blank line.
  EXPECT_EQ(kHeader.size(), 93u + 4u);
}

TEST_F(MapTaskLogs, AnEmptyLogHoldsOnlyNothingAndAReopenedOneContinues)
{
  call({"KVGSetMapOutput", "reopenMap"});
  EXPECT_EQ(readFile("log/map/reopenMap.log"), ""); // the header comes with the first entry
  call({"KVGLog", "2", "before"});
  Con::closeAllTaskLogs();
  call({"KVGLog", "2", "while closed"}); // nothing is current: lost, no crash
  call({"KVGSetMapOutput", "reopenMap"});
  call({"KVGLog", "2", "after"});
  EXPECT_EQ(logText("log/map/reopenMap.log"), kHeader + "\r\nTT\t- before\r\nTT\t- after\r\n\x02");
}

TEST_F(MapTaskLogs, ANewMapTakesOverTheLogOfThePreviousOne)
{
  call({"KVGSetMapOutput", "firstMap"});
  call({"KVGLog", "0", "on the first"});
  call({"KVGSetMapOutput", "secondMap"});
  call({"KVGLog", "0", "on the second"});
  EXPECT_EQ(logText("log/map/firstMap.log"), kHeader + "TT\ton the first\r\n" + '\0');
  EXPECT_EQ(logText("log/map/secondMap.log"), kHeader + "TT\ton the second\r\n" + '\0');
}

TEST_F(MapTaskLogs, TaskOutputGoesToItsOwnLogUntilItEnds)
{
  call({"KVGSetMapOutput", "taskMap"});
  Con::beginTaskOutput("buildHouse");
  Con::mapPrintf(2, "%s %d", "step", 1);
  Con::endTaskOutput();
  Con::mapPrintf(0, "map again");
  Con::taskPrintf("gatherWood", 3, "%s", "direct");
  EXPECT_EQ(logText("log/task/buildHouse.log"), kHeader + "\r\nTT\t- step 1\r\n\x02");
  EXPECT_EQ(logText("log/task/gatherWood.log"), kHeader + "\r\nTT\t\"direct\"\r\n\x03");
  EXPECT_EQ(logText("log/map/taskMap.log"), kHeader + "TT\tmap again\r\n" + '\0');

  // Closing the task that is the current output hands it back to the map.
  Con::beginTaskOutput("closedTask");
  Con::closeTaskLog("closedTask");
  Con::mapPrintf(0, "map after close");
  EXPECT_EQ(logText("log/map/taskMap.log"), kHeader + "TT\tmap again\r\nTT\tmap after close\r\n" + '\0');
  Con::endTaskOutput();
  Con::mapPrintf(0, "still the map");
  EXPECT_NE(logText("log/map/taskMap.log").find("still the map"), std::string::npos);
}

TEST_F(MapTaskLogs, RedirectedTasksWriteIntoTheMapLog)
{
  call({"KVGSetMapOutput", "redirectMap"});
  call({"KVGRedirectTaskToMap", "redirectedTask"});
  EXPECT_TRUE(Con::isTaskRedirectedToMap("redirectedTask"));
  EXPECT_FALSE(Con::isTaskRedirectedToMap("RedirectedTask")); // case counts
  Con::taskPrintf("redirectedTask", 2, "%s", "50%d literal");
  Con::beginTaskOutput("redirectedTask");
  Con::mapPrintf(4, "inside");
  Con::endTaskOutput();
  EXPECT_EQ(logText("log/map/redirectMap.log"), kHeader + "\r\nTT\t- 50%d literal\r\n\r\nTT\t  // inside\r\n\x04");
  EXPECT_FALSE(fileExists("log/task/redirectedTask.log"));
}

TEST_F(MapTaskLogs, NamesBecomeFileNamesInsideTheLogFolder)
{
  const struct {
    const char *task, *file;
  } cases[] = {
      {"../../escaped", "log/task/.._.._escaped.log"},
      {"..", "log/task/__.log"},
      {"a/b\\c:d", "log/task/a_b_c_d.log"},
      {"tab\tname", "log/task/tab_name.log"},
      {"", "log/task/_.log"},
  };
  for (const auto &c : cases) {
    Con::taskPrintf(c.task, 0, "entry");
    EXPECT_TRUE(fileExists(c.file)) << c.task;
  }
  EXPECT_FALSE(fileExists("escaped.log"));
  EXPECT_FALSE(fileExists("../escaped.log"));
  call({"KVGSetMapOutput", "../mapEscape"});
  call({"KVGLog", "x"});
  EXPECT_TRUE(fileExists("log/map/.._mapEscape.log"));
  EXPECT_FALSE(fileExists("log/mapEscape.log"));
}

TEST_F(MapTaskLogs, ATaskLogThatCannotOpenIsReported)
{
  call({"KVGSetMapOutput", "reportMap"});
  removeAll("log/task");
  LineCapture capture;
  Con::taskPrintf("unopenable", 0, "lost");
  EXPECT_TRUE(capture.contains("Failed to send map output: could not open file for map reportMap."));
  EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Error);
}

TEST_F(MapTaskLogs, KeptOpenLoggingClearsTheLogFolder)
{
  writeFile("log/map/old.log", "old");
  writeFile("log/task/deep/older.log", "older");
  writeFile("log/other/nested/file.txt", "x");
  Con::setLogMode(2);
  Con::setLogMode(0);
  EXPECT_FALSE(fileExists("log/map/old.log"));
  EXPECT_FALSE(fileExists("log/task/deep/older.log"));
  EXPECT_FALSE(fileExists("log/other/nested/file.txt"));
  // Only folders left empty go; the map and task folders come back.
  EXPECT_TRUE(fileExists("log/other/nested"));
  EXPECT_TRUE(fileExists("log/task/deep"));
  EXPECT_TRUE(fileExists("log/map"));
  EXPECT_FALSE(fileExists("log/map/test.log"));
  removeAll("log/other");
  removeAll("log/task/deep");
}

// Clearing never follows a link: neither a linked folder inside the log
// folder nor a log folder that is itself a link to somewhere else.
TEST_F(MapTaskLogs, ClearingNeverFollowsLinksOut)
{
  char pattern[] = "/tmp/kvlogoutsideXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string outside = pattern;
  writeFile(outside + "/keep.txt", "keep");
  writeFile(outside + "/sub/deep.txt", "deep");
  ASSERT_EQ(symlink(outside.c_str(), "log/ext"), 0);
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), "log/file-link"), 0);
  writeFile("log/own.txt", "own");
  Con::setLogMode(2);
  Con::setLogMode(0);
  EXPECT_FALSE(fileExists("log/own.txt"));
  EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
  EXPECT_EQ(readFile(outside + "/sub/deep.txt"), "deep");
  removeAll("log/ext");
  removeAll("log/file-link");

  removeAll("log");
  ASSERT_EQ(symlink(outside.c_str(), "log"), 0);
  LineCapture capture;
  Con::setLogMode(2);
  Con::setLogMode(0);
  EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
  EXPECT_EQ(readFile(outside + "/sub/deep.txt"), "deep");
  EXPECT_FALSE(fileExists(outside + "/map"));
  EXPECT_TRUE(capture.contains("Log folder " + workDir() + "/log is a link; not cleared."));
  ASSERT_EQ(unlink("log"), 0);
  removeAll(outside);
  Con::setLogMode(2); // the log folder back as the other cases expect it
  Con::setLogMode(0);
}

// Turning map output off lasts for the rest of the run: checked in a child
// process of its own.
TEST_F(MapTaskLogs, TurnedOffOutputStaysOff)
{
  EXPECT_EXIT(
      {
        call({"KVGSetMapOutput", "offMap"});
        call({"KVGTurnOffOutput"});
        call({"KVGLog", "lost"});
        call({"KVGSetMapOutput", "offMap2"});
        call({"KVGLog", "lost too"});
        Con::taskPrintf("offTask", 0, "lost as well");
        Con::beginTaskOutput("offTask2");
        bool quiet = readFile("log/map/offMap.log").empty() && !fileExists("log/map/offMap2.log") &&
                     !fileExists("log/task/offTask.log") && !fileExists("log/task/offTask2.log");
        std::_Exit(quiet ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
