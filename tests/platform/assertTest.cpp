/*
 * Checks what the assertion handler does with a failed check: print a line, show a box, break into
 * the debugger, or end the process. The fixture installs a recording handler, break routine and
 * console consumer, so that gEvents shows lines and breaks in the order they happened. These hooks
 * are process-wide and must be undone after a test, as the test without a handler object relies on
 * none being left. Outcomes that end the process run as death tests, judged by exit code and
 * stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"
#include "support/consoleRecorder.h"

namespace {

// What the handler did, in order: console lines and debugger breaks.
std::vector<std::string> gEvents;

void recordLine(ConsoleLogEntry::Level level, const char *line)
{
  // Indexed by the level, so the names must keep the order of the enum and cover its values.
  static const char *const names[] = {"normal:", "warning:", "error:"};
  gEvents.push_back(std::string(names[level]) + line);
}

void recordBreak() { gEvents.push_back("break"); }

// Console lines on stderr, for the death tests.
void lineToStderr(ConsoleLogEntry::Level, const char *line) { std::fprintf(stderr, "%s\n", line); }

struct RecordingAssert : PlatformAssert {
  // The answer the box gives. Tests that raise a fatal kind set it to true so that the process
  // goes on.
  bool retry = false;
  // Runs while the box counts as open, which lets a test raise a second assertion inside the
  // first.
  std::function<void()> inBox;
  int boxes = 0;
  std::string title;
  std::string message;
  bool offeredRetry = false;

  bool displayMessageBox(const char *t, const char *m, bool r) override
  {
    ++boxes;
    title = t;
    message = m;
    offeredRetry = r;
    if (inBox)
      inBox();
    return retry;
  }
};

class AssertHandler : public ::testing::Test {
protected:
  void SetUp() override
  {
    gEvents.clear();
    Con::init();
    // Added after init, so lines printed during console start-up stay out of gEvents.
    Con::addConsumer(recordLine);
    // Keeps the old routine for TearDown. With the recorder in place a break becomes an entry in
    // gEvents instead of stopping the tests.
    previousBreak = Platform::setDebugBreakRoutine(recordBreak);
    handler = new RecordingAssert;
    PlatformAssert::create(handler);
  }
  void TearDown() override
  {
    PlatformAssert::destroy();
    Platform::setDebugBreakRoutine(previousBreak);
    Con::removeConsumer(recordLine);
    // Has to come before the shutdown, while console variables can still be set.
    Con::setVariable("$FP::DisableAsserts", "");
    Con::shutdown();
  }

  RecordingAssert *handler = nullptr;
  Platform::DebugBreakRoutine previousBreak = nullptr;
};

} // namespace

TEST_F(AssertHandler, WarningWhileConsoleRunsPrintsOneLineAndNoBox)
{
  // A direct call returns true but records no break: for a warning, breaking is left to the
  // caller.
  EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Warning, "a.cpp", 12, "careful"));
  EXPECT_EQ(gEvents, std::vector<std::string>{"warning:Warning: (a.cpp @ 12) careful"});
  EXPECT_EQ(handler->boxes, 0);
  EXPECT_FALSE(PlatformAssert::processingAssert());
}

TEST_F(AssertHandler, CheckMacrosReportOnlyFailedConditions)
{
  AssertWarn(true, "fine");
  EXPECT_TRUE(gEvents.empty());
  // Two events: the handler's line, then the break that the macro makes on the true answer.
  AssertWarn(1 + 1 == 3, "arithmetic");
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_NE(gEvents[0].find("warning:Warning: ("), std::string::npos);
  EXPECT_NE(gEvents[0].find(") arithmetic"), std::string::npos);
  // A true answer from the handler asks the caller to break.
  EXPECT_EQ(gEvents[1], "break");
}

TEST_F(AssertHandler, FatalOffersRetryWhichBreaksAndContinues)
{
  handler->retry = true;
  // No macro is involved here, so the recorded break comes from the handler itself, after the box
  // answered with retry.
  EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Fatal, "b.cpp", 3, "boom"));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"error:Fatal: (b.cpp @ 3) boom", "break"}));
  EXPECT_EQ(handler->boxes, 1);
  // The box splits what the console line joins: kind and place form the title, the text alone is
  // the message.
  EXPECT_EQ(handler->title, "Fatal: (b.cpp @ 3)");
  EXPECT_EQ(handler->message, "boom");
  EXPECT_TRUE(handler->offeredRetry);
  EXPECT_FALSE(PlatformAssert::processingAssert());
}

TEST_F(AssertHandler, NestedAssertionBreaksBeforeItIsHandled)
{
  handler->retry = true;
  handler->inBox = [] {
    gEvents.push_back(PlatformAssert::processingAssert() ? "processing" : "idle");
    PlatformAssert::processAssert(PlatformAssert::Warning, "n.cpp", 1, "inner");
  };
  PlatformAssert::processAssert(PlatformAssert::Fatal, "o.cpp", 2, "outer");
  // The first break belongs to the inner warning and comes before its line, because the outer
  // assertion is still being processed. The last one is the outer retry, made once its box has
  // returned.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"error:Fatal: (o.cpp @ 2) outer", "processing", "break",
                                               "warning:Warning: (n.cpp @ 1) inner", "break"}));
}

TEST_F(AssertHandler, UnknownCharSetRaisesTheFatalCheck)
{
  handler->retry = true;
  // One value above the known range and one below it. Each raises the check, and as the box
  // answers true the function goes on to return an empty name.
  EXPECT_STREQ(getCharSetName(19), "");
  EXPECT_STREQ(getCharSetName(-1), "");
  ASSERT_EQ(handler->boxes, 2);
  // rfind with position 0 tests for a prefix; the rest of the title holds a path and line that may
  // change.
  EXPECT_EQ(handler->title.rfind("Fatal-ISV: (", 0), 0u);
  EXPECT_EQ(handler->message, "getCharSetName - unknown charset! Update table in platformString!");
  EXPECT_FALSE(handler->offeredRetry);
}

TEST(AssertHandlerDeath, FatalCheckShowsAnOkBoxAndEnds)
{
  // The threadsafe style starts the test binary anew for the child, which therefore does not
  // inherit this process's state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reaches _Exit(0) only if the check returns, and code 0 fails the expected 1. The
  // colon before "boom" marks the alert's form on stderr, "title: message".
  EXPECT_EXIT(
      {
        PlatformAssert::create();
        AssertFatal(false, "boom");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "Fatal-ISV: \\(.*assertTest.cpp @ [0-9]+\\): boom");
}

TEST(AssertHandlerDeath, DisableAssertsEndsWithoutABox)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct ExitingBox : PlatformAssert {
    // Leaves with 3, so a box shown against the setting cannot be mistaken for the expected exit
    // with 1.
    bool displayMessageBox(const char *, const char *, bool) override { std::_Exit(3); }
  };
  // Death tests match stderr only, hence the consumer that copies console lines there. The pattern
  // has no colon before "stop", which is the form of the console line and not of a box.
  EXPECT_EXIT(
      {
        Con::init();
        Con::addConsumer(lineToStderr);
        Con::setBoolVariable("$FP::DisableAsserts", true);
        PlatformAssert::create(new ExitingBox);
        PlatformAssert::processAssert(PlatformAssert::FatalISV, "d.cpp", 9, "stop");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "Fatal-ISV: \\(d.cpp @ 9\\) stop");
}

TEST(AssertHandlerDeath, WarningBeforeTheConsoleRunsEndsAfterItsBox)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Con::init is left out on purpose: with the console running, the same kind of warning prints a
  // line and returns.
  EXPECT_EXIT(
      {
        PlatformAssert::create();
        PlatformAssert::processAssert(PlatformAssert::Warning, "w.cpp", 1, "early");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "Warning: \\(w.cpp @ 1\\): early");
}

TEST(AssertHandlerBare, WithoutAnObjectPrintsAndAsksForABreak)
{
  EXPECT_FALSE(PlatformAssert::processingAssert());
  ::testing::internal::CaptureStdout();
  bool breakAsked = PlatformAssert::processAssert(PlatformAssert::Warning, "e.cpp", 4, "note");
  // Pushes buffered output into the capture before it is read.
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nWarning: (e.cpp @ 4) note\n");
  EXPECT_TRUE(breakAsked);
}

TEST(Alerts, GiveTheirDefaultAnswersWithoutBlocking)
{
  Con::init();
  ConsoleRecorder console;
  ::testing::internal::CaptureStderr();
  Platform::alertOk("Error", "one");
  EXPECT_FALSE(Platform::alertOKCancel("Ask", "two"));
  EXPECT_FALSE(Platform::alertRetry("Retry", "three"));
  EXPECT_FALSE(Platform::alertYesNo("Choose", "four"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: one\nAsk: two\nRetry: three\nChoose: four\n");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Error: one", "Ask: two", "Retry: three", "Choose: four"}));
  // The alerts are logged below warning level, so a filter for warnings and errors finds none of
  // them.
  EXPECT_TRUE(console.atLeast(ConsoleLogEntry::Warning).empty()) << "plain lines";
  Con::shutdown();
}
