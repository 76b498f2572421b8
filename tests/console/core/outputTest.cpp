/*
 * Checks the paths a printed line takes: to the registered consumers, unchanged, and to the log
 * buffer, split and cleaned. LineCapture shows the consumer side and logBufferTexts the buffer
 * side. The buffer is locked between getLogBuffer and unlockLogBuffer and refuses changes
 * meanwhile, so each read has to be paired with an unlock. The colour code test needs none of this
 * and works on plain strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoleTestUtil.h"

namespace {
// Copies the texts into strings before unlocking, because the entries may change once the buffer
// accepts lines again.
std::vector<std::string> logBufferTexts()
{
  const LogBufferEntry *entries;
  U32 count;
  Con::getLogBuffer(&entries, &count);
  std::vector<std::string> out;
  for (U32 i = 0; i < count; ++i)
    out.push_back(entries[i].text);
  Con::unlockLogBuffer();
  return out;
}

// Consumers are plain functions without a context argument, so they record into this global. The
// levels are mere marks here: Normal for firstConsumer, Warning for secondConsumer.
std::vector<ConsoleLogEntry::Level> gOrder;
void firstConsumer(ConsoleLogEntry::Level, const char *) { gOrder.push_back(ConsoleLogEntry::Normal); }
void secondConsumer(ConsoleLogEntry::Level, const char *) { gOrder.push_back(ConsoleLogEntry::Warning); }

struct ConsoleOutput : ::testing::Test {
  ConsoleStateGuard guard;
  // Starts each test with an empty buffer, so exact counts and contents can be compared.
  void SetUp() override { Con::clearLogBuffer(); }
};
} // namespace

TEST_F(ConsoleOutput, EachCallReachesConsumersAtItsLevelAndType)
{
  LineCapture capture;
  Con::printf("plain %d", 1);
  Con::warnf("warn %s", "x");
  Con::errorf("error");
  Con::warnfWithType(ConsoleLogEntry::Script, "script warning");
  Con::errorfWithType(ConsoleLogEntry::Assert, "assert error");

  struct Expect {
    ConsoleLogEntry::Level level;
    S32 type;
    const char *text;
  };
  const Expect expected[] = {
      {ConsoleLogEntry::Normal, ConsoleLogEntry::General, "plain 1"},
      {ConsoleLogEntry::Warning, ConsoleLogEntry::General, "warn x"},
      {ConsoleLogEntry::Error, ConsoleLogEntry::General, "error"},
      {ConsoleLogEntry::Warning, ConsoleLogEntry::Script, "script warning"},
      {ConsoleLogEntry::Error, ConsoleLogEntry::Assert, "assert error"},
  };
  ASSERT_EQ(capture.lines().size(), KV_ARRAY_COUNT(expected));
  const LogBufferEntry *entries;
  U32 count;
  Con::getLogBuffer(&entries, &count);
  ASSERT_EQ(count, KV_ARRAY_COUNT(expected));
  // No text here has a line break, so each call makes one captured line and one buffer entry, and
  // a single index serves both.
  for (U32 i = 0; i < count; ++i) {
    EXPECT_EQ(capture.levels()[i], expected[i].level);
    EXPECT_EQ(capture.lines()[i], expected[i].text);
    EXPECT_EQ(entries[i].level, expected[i].level);
    EXPECT_EQ(entries[i].type, expected[i].type);
    EXPECT_STREQ(entries[i].text, expected[i].text);
  }
  Con::unlockLogBuffer();
}

TEST_F(ConsoleOutput, ConsumersSeeTextUnchangedWhileTheLogSplitsLines)
{
  LineCapture capture;
  Con::printf("a\tb\n");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "a\tb\n");
  // The buffer turns the tab into "^" and splits at the newline, which leaves an empty last entry.
  // The capture above kept both characters.
  EXPECT_EQ(logBufferTexts(), (std::vector<std::string>{"a^b", ""}));

  Con::clearLogBuffer();
  Con::printf("one\ntwo\nthree");
  EXPECT_EQ(logBufferTexts(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(ConsoleOutput, ConsumersStillReceiveLinesWithLogBufferDisabledAndNoLog)
{
  Con::setVariable("$Con::logBufferEnabled", "0");
  LineCapture capture;
  Con::printf("unlogged");
  // Switched on again before the checks, so that a failure does not leave it off for later tests.
  Con::setVariable("$Con::logBufferEnabled", "1");
  EXPECT_TRUE(capture.contains("unlogged"));
  EXPECT_TRUE(logBufferTexts().empty());
}

TEST_F(ConsoleOutput, LockedBufferRefusesAppendsAndClearing)
{
  Con::printf("kept");
  const LogBufferEntry *entries;
  U32 count;
  Con::getLogBuffer(&entries, &count);
  ASSERT_EQ(count, 1u);
  // Neither this line nor the clearing is saved up for later: after the unlock the buffer still
  // holds just "kept".
  Con::printf("dropped while locked");
  Con::clearLogBuffer();
  Con::unlockLogBuffer();
  EXPECT_EQ(logBufferTexts(), (std::vector<std::string>{"kept"}));

  Con::clearLogBuffer();
  EXPECT_TRUE(logBufferTexts().empty());
  Con::printf("after clear");
  EXPECT_EQ(logBufferTexts(), (std::vector<std::string>{"after clear"}));
}

TEST_F(ConsoleOutput, ConsumersRunInOrderAndRemovalKeepsTheRest)
{
  gOrder.clear();
  Con::addConsumer(firstConsumer);
  Con::addConsumer(secondConsumer);
  // The same function may be registered twice and is then called twice per line.
  Con::addConsumer(firstConsumer);
  Con::printf("x");
  EXPECT_EQ(gOrder, (std::vector<ConsoleLogEntry::Level>{ConsoleLogEntry::Normal, ConsoleLogEntry::Warning,
                                                         ConsoleLogEntry::Normal}));
  gOrder.clear();
  Con::removeConsumer(firstConsumer); // the first occurrence only
  Con::printf("y");
  EXPECT_EQ(gOrder, (std::vector<ConsoleLogEntry::Level>{ConsoleLogEntry::Warning, ConsoleLogEntry::Normal}));
  // Both are removed, or they would go on recording output from later tests.
  Con::removeConsumer(firstConsumer);
  Con::removeConsumer(secondConsumer);
  gOrder.clear();
  Con::printf("z");
  EXPECT_TRUE(gOrder.empty());
}

TEST_F(ConsoleOutput, TraceIndentsByThreeSpacesPerFrame)
{
  gEvalState.setTrace(true);
  gEvalState.pushFrame(nullptr, nullptr);
  gEvalState.pushFrame(nullptr, nullptr);
  LineCapture capture;
  Con::printf("deep");
  ASSERT_EQ(capture.lines().size(), 1u);
  // Two frames at three spaces each give six.
  EXPECT_EQ(capture.lines()[0], "      deep");
}

TEST_F(ConsoleOutput, OverlongLinesReachTheConsumersWhole)
{
  std::string longText(5000, 'x');
  // The distinct ending shows that the end of the line arrives, not just enough of the repeated
  // letter.
  longText += "tail";
  LineCapture capture;
  Con::printf("%s", longText.c_str());
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], longText);
}

TEST(ConsoleStripColorCodes, RemovesOnlyColourControlCodes)
{
  struct Case {
    const char *in;
    const char *out;
  };
  // Bytes 1 to 7, 0x0b, 0x0c and 0x0e to 0x11 go; backspace, tab, the line break characters and
  // 0x12 stay. UTF-8 bytes of 0x80 and above must stay too, which a signed char comparison could
  // get wrong. The "e" after \x9f is written \x65 because a hex escape would swallow a plain e as
  // another digit.
  const Case cases[] = {
      {"\x01red\x02green\x11", "redgreen"},
      {"keep\b\t\n\r", "keep\b\t\n\r"},
      {"\x03\x04\x05\x06\x07\x0b\x0c\x0e\x0f\x10", ""},
      {"\x12 stays", "\x12 stays"},
      {"Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac", "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac"},
      {"\x01\xc3\xa9t\xc3\xa9\x02", "\xc3\xa9t\xc3\xa9"},
      {"", ""},
  };
  for (const Case &c : cases) {
    std::string text = c.in;
    // Works in place and does not know the std::string, whose size stays the old one. The result
    // is therefore compared as a C string, up to its terminator.
    Con::stripColorCodes(text.data());
    EXPECT_STREQ(text.c_str(), c.out) << c.in;
  }
}
