// Program control: the build check and the fatal exits (in child
// processes), the web browser, the clipboard and the input devices.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"
#include "console/builtins/builtinPlatform.h"
#include "platform/platformAssert.h"
#include "platformLinux/linuxBrowser.h"

TEST(ProgramFunctions, ValidateBuildAcceptsItsIdentityInAnyCase)
{
  // Acceptance is silent and a refusal would end the process, so getting as far as the empty
  // capture is itself part of the check.
  LineCapture capture;
  call({"validateBuild", "kv-town-scripts-00001"});
  call({"validateBuild", "KV-TOWN-SCRIPTS-00001"});
  EXPECT_TRUE(capture.lines().empty());
}

TEST(ProgramFunctionsDeathTest, ValidateBuildEndsTheProcessOnAnotherIdentity)
{
  EXPECT_EXIT(call({"validateBuild", "KV-TOWN-SCRIPTS-00002"}), ::testing::ExitedWithCode(1),
              "A Brookfen: Tarrowin Error: This executable cannot identify the task scripts");
}

TEST(ProgramFunctionsDeathTest, ErrorMessagesEndTheProcess)
{
  EXPECT_EXIT(call({"quitWithErrorMessageSimple", "simple failure"}), ::testing::ExitedWithCode(1),
              "A Brookfen: Tarrowin Error: simple failure");
  // The assert object is created inside the statement, so it exists only in the child process and
  // the test binary's own state stays as it was.
  EXPECT_EXIT(
      {
        PlatformAssert::create();
        call({"quitWithErrorMessage", "asserted failure"});
      },
      ::testing::ExitedWithCode(1), "asserted failure");
}

namespace {
// An opener that reports its argument count and first argument through a
// FIFO, so that the test waits for the detached program (bounded).
struct WebPage : ::testing::Test {
  std::string fifo = workDir() + "/browser.fifo";
  // The browser layer keeps the pointer it is given.
  std::string opener = workDir() + "/opener.sh";
  // Never created on disk. It is a member rather than a local because the browser layer holds the
  // pointer until TearDown resets the opener.
  std::string missingOpener = workDir() + "/no-such-opener";
  int report = -1;

  void SetUp() override
  {
    // A FIFO left behind by an aborted run would make mkfifo fail.
    removeAll("browser.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The script prints its argument count, a bar and the first argument. A report starting with
    // "1|" therefore shows that the address arrived as one argument, even with spaces in it.
    writeFile("opener.sh", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + fifo + "'\n");
    chmod("opener.sh", 0755);
    // A blocking open for reading would wait here for a writer that has not been started yet. With
    // the reader already open, the script's own redirection into the FIFO does not have to wait
    // either.
    report = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(report, 0);
    LinuxBrowser::setOpener(opener.c_str());
  }
  void TearDown() override
  {
    // The opener is reset while the strings of the fixture still exist; otherwise the browser
    // layer would be left with a dangling pointer.
    LinuxBrowser::setOpener(nullptr);
    close(report);
    removeAll("browser.fifo");
    removeAll("opener.sh");
  }

  std::string nextReport()
  {
    std::string got;
    // Reading one byte at a time stops exactly at the line end and leaves later bytes in the FIFO
    // for the next call.
    while (got.find('\n') == std::string::npos) {
      pollfd p{report, POLLIN, 0};
      // Each wait lasts at most ten seconds. A timeout and a poll error both return a text that
      // cannot equal an expected report, so the comparison fails and shows what had arrived.
      if (poll(&p, 1, 10000) <= 0)
        return "no report: " + got;
      char c;
      ssize_t n = read(report, &c, 1);
      // No data yet (EAGAIN) and end of file (zero bytes, no writer connected) both go round
      // again, since the script may still be starting or writing.
      if (n == 1)
        got += c;
      else if (!(n < 0 && errno == EAGAIN) && n != 0)
        return "read failed: " + got;
    }
    return got;
  }
};
} // namespace

TEST_F(WebPage, AddressesBecomeWebOrFileAddresses)
{
  writeFile("pages/help.html", "<html/>");
  const struct {
    const char *given;
    std::string opened;
  } cases[] = {
      {"https://example.com/a b", "https://example.com/a b"},
      {"pages/help.html", "file://" + workDir() + "/pages/help.html"},
      {"pages", "file://" + workDir() + "/pages"},
      {"example.com/$(touch x)", "http://example.com/$(touch x)"},
  };
  for (const auto &c : cases) {
    LineCapture capture;
    call({"gotoWebPage", c.given});
    EXPECT_TRUE(capture.lines().empty()) << c.given;
    // Waiting for the report before the next round keeps the reports of the detached programs from
    // mixing.
    EXPECT_EQ(nextReport(), "1|" + c.opened + "\n") << c.given;
  }
  // A shell that expanded the address would have run touch and left this file.
  EXPECT_FALSE(fileExists("x"));
  removeAll("pages");
}

TEST_F(WebPage, FailuresAreReported)
{
  LineCapture capture;
  // The working opener is still set here, so the refusal is due to the address. The second half
  // turns this round: a good address with an opener that does not exist.
  call({"gotoWebPage", "ftp://example.com"});
  EXPECT_TRUE(capture.contains("gotoWebPage: could not open ftp://example.com in the web browser."));
  LinuxBrowser::setOpener(missingOpener.c_str());
  capture.clear();
  call({"gotoWebPage", "example.com"});
  EXPECT_TRUE(capture.contains("gotoWebPage: could not open http://example.com in the web browser."));
}

namespace {
// The slot lambdas capture nothing, so what they read and change lives in these globals, and SetUp
// resets them for each case.
std::string gClipboard;
std::vector<std::string> gInputCalls;
bool gInputActive = false;

struct PlatformSlots : ::testing::Test {
  void SetUp() override
  {
    gClipboard.clear();
    gInputCalls.clear();
    gInputActive = false;
  }
  // A default BuiltinPlatform has no slots filled, which is the state the empty-slot case starts
  // from.
  void TearDown() override { Con::setBuiltinPlatform(Con::BuiltinPlatform()); }
  static void fill()
  {
    Con::BuiltinPlatform calls;
    calls.getClipboard = [] { return gClipboard.c_str(); };
    calls.setClipboard = [](const char *text) {
      gClipboard = text;
      return true;
    };
    calls.isInputActive = [] { return gInputActive; };
    calls.activateInput = [] {
      gInputCalls.push_back("activate");
      gInputActive = true;
    };
    calls.deactivateInput = [] {
      gInputCalls.push_back("deactivate");
      gInputActive = false;
    };
    Con::setBuiltinPlatform(calls);
  }
};
} // namespace

TEST_F(PlatformSlots, ClipboardAndInputGoThroughTheirSlots)
{
  fill();
  EXPECT_EQ(call({"setClipboard", "copied text"}), "1");
  EXPECT_EQ(call({"getClipboard"}), "copied text");
  // The second call finds input already active and must not reach the slot again; the same holds
  // for the repeated deactivation. Four calls thus record two entries.
  call({"activateDirectInput"});
  call({"activateDirectInput"});
  call({"deactivateDirectInput"});
  call({"deactivateDirectInput"});
  EXPECT_EQ(gInputCalls, (std::vector<std::string>{"activate", "deactivate"}));
}

TEST_F(PlatformSlots, EmptySlotsSayTheServiceIsMissing)
{
  LineCapture capture;
  EXPECT_EQ(call({"getClipboard"}), "");
  EXPECT_EQ(call({"setClipboard", "x"}), "0");
  call({"deactivateDirectInput"}); // input reads as inactive: nothing to do
  call({"activateDirectInput"});
  EXPECT_TRUE(capture.contains("No platform layer available for the clipboard."));
  EXPECT_TRUE(capture.contains("No platform layer available for input devices."));
  // One line each comes from getClipboard, setClipboard and activateDirectInput; the deactivation
  // adds none.
  EXPECT_EQ(capture.lines().size(), 3u);
}
