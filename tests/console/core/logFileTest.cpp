/*
 * Checks the text that each log mode writes to "console.log". The fixture moves the process into a
 * new folder and later back, because the log is opened by a relative name. Most tests set a mode,
 * print, and compare the whole file with a pattern; mode 0 ends logging.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "consoleTestUtil.h"

namespace {
// Runs the test inside a fresh temporary folder, where "console.log" lands.
struct ConsoleLogFile : ::testing::Test {
  ConsoleStateGuard guard;
  std::string oldDir;
  std::string dir;

  void SetUp() override
  {
    // Logging stops before the folder changes, and the buffer is emptied so that a dump holds this
    // test's lines alone.
    Con::setLogMode(0);
    Con::clearLogBuffer();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    oldDir = cwd;
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/kvconsolelogXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override
  {
    Con::setLogMode(0);
    unlink("console.log");
    // The name is a folder in the unopenable case and a file otherwise. One of the two removals
    // fails and is ignored; the temporary folder must be empty before its own rmdir.
    rmdir("console.log");
    EXPECT_EQ(chdir(oldDir.c_str()), 0);
    rmdir(dir.c_str());
  }
  static std::string readLog()
  {
    // Binary mode keeps the "\r\n" endings that the patterns check. A missing file reads as an
    // empty string.
    std::ifstream in("console.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

const char *const kHeader = "//-------------------------- \\d{1,2}/\\d{1,2}/\\d{4} -- \\d\\d:\\d\\d:\\d\\d -----\r\n";
} // namespace

TEST_F(ConsoleLogFile, AppendModeStartsWithHeaderAndWritesEachLine)
{
  Con::setLogMode(1);
  Con::printf("first");
  Con::printf("a\tb\n");
  std::string log = readLog();
  // The log writes a tab as "^", and the trailing newline of the second call produces an extra
  // empty line.
  EXPECT_TRUE(std::regex_match(log, std::regex(std::string(kHeader) + "first\r\na\\^b\r\n\r\n"))) << log;

  // Off and on again: a second header marks the new start.
  Con::setLogMode(0);
  Con::printf("not logged");
  Con::setLogMode(1);
  Con::printf("second");
  log = readLog();
  EXPECT_TRUE(std::regex_match(
      log, std::regex(std::string(kHeader) + "first\r\na\\^b\r\n\r\n" + kHeader + "second\r\n")))
      << log;
}

TEST_F(ConsoleLogFile, ChangingOnlyTheDumpBitDoesNothing)
{
  Con::setLogMode(1);
  // 5 is mode 1 plus the dump bit 4. As the mode proper is the same, the call is ignored and the
  // bit is not kept.
  Con::setLogMode(5);
  EXPECT_EQ(Con::getLogMode(), 1);
}

TEST_F(ConsoleLogFile, KeptOpenWithDumpTruncatesAndWritesBufferedLinesAfterHeader)
{
  {
    std::ofstream old("console.log", std::ios::binary);
    old << "stale contents\r\n";
  }
  Con::printf("buffered one");
  Con::printf("buffered two");
  Con::setLogMode(6);
  // Setting mode 6 has already dropped the stale text, but the header and the buffered lines wait
  // for the next print.
  EXPECT_EQ(readLog(), "");
  Con::printf("live");
  // The dump bit is used up.
  EXPECT_EQ(Con::getLogMode(), 2);
  Con::printf("more");
  Con::setLogMode(0); // closes the file
  std::string log = readLog();
  EXPECT_TRUE(
      std::regex_match(log, std::regex(std::string(kHeader) + "buffered one\r\nbuffered two\r\nlive\r\nmore\r\n")))
      << log;
}

TEST_F(ConsoleLogFile, SwitchingFromKeptOpenToAppendKeepsWriting)
{
  Con::setLogMode(2);
  Con::printf("open");
  Con::setLogMode(1);
  Con::printf("append");
  std::string log = readLog();
  // One header only: moving between two logging modes does not count as a new start.
  EXPECT_TRUE(std::regex_match(log, std::regex(std::string(kHeader) + "open\r\nappend\r\n"))) << log;
}

TEST_F(ConsoleLogFile, UnopenableLogSkipsLinesButBufferAndConsumersGetThem)
{
  // A folder of that name makes opening the log fail.
  ASSERT_EQ(mkdir("console.log", 0700), 0);
  LineCapture capture;
  Con::setLogMode(1);
  Con::printf("still seen");
  EXPECT_TRUE(capture.contains("still seen"));
  const LogBufferEntry *entries;
  U32 count;
  Con::getLogBuffer(&entries, &count);
  ASSERT_GE(count, 1u);
  EXPECT_STREQ(entries[count - 1].text, "still seen");
  Con::unlockLogBuffer();
}

// The log keeps a line longer than the console's line buffer whole.
TEST_F(ConsoleLogFile, LongLinesAreLoggedWhole)
{
  const std::string huge(20000, 'z');
  Con::setLogMode(2);
  Con::printf("%s", huge.c_str());
  Con::printf("after");
  Con::setLogMode(0);
  std::string log = readLog();
  // The header's leading dashes are followed by a space, so the first match is its end. The 7
  // skips five dashes and "\r\n".
  size_t headerEnd = log.find("-----\r\n");
  ASSERT_NE(headerEnd, std::string::npos);
  EXPECT_EQ(log.substr(headerEnd + 7), huge + "\r\nafter\r\n");
}
