/*
 * Checks that alert boxes return their default answer at once when there is no display, and that
 * title and text go to stderr and the console instead. Both tests run the same helper, first
 * without video and then under SDL's offscreen driver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"
#include "platformTestUtil.h"
#include "support/consoleRecorder.h"

namespace {

// Each box with its default answer; the text reaches stderr and the console.
void expectDefaults()
{
  Con::init();
  ConsoleRecorder console;
  testing::internal::CaptureStderr();
  Platform::alertOk("Error", "Failed to open \"main.cs\".");
  EXPECT_FALSE(Platform::alertOKCancel("Quit", "Leave the town?"));
  EXPECT_FALSE(Platform::alertRetry("Assert", "Retry?"));
  EXPECT_FALSE(Platform::alertYesNo("Save", "Save first?"));
  const std::string err = testing::internal::GetCapturedStderr();
  Con::shutdown();
  EXPECT_EQ(err, "Error: Failed to open \"main.cs\".\nQuit: Leave the town?\nAssert: Retry?\nSave: Save first?\n");
  // Read after the console has shut down, so the recorder has to hold its own lines.
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Error: Failed to open \"main.cs\".", "Quit: Leave the town?",
                                                       "Assert: Retry?", "Save: Save first?"}));
}

} // namespace

TEST(Alert, WithoutVideoEveryBoxGivesItsDefaultAtOnce) { expectDefaults(); }

struct AlertOffscreen : PlatformFixture {};

TEST_F(AlertOffscreen, TheOffscreenDriverIsNoDisplayEither)
{
  // Makes sure video really runs; otherwise this would only repeat the test above.
  ASSERT_TRUE(gWindowState.sdlVideo);
  EXPECT_FALSE(LinuxWindow::hasDisplay());
  ASSERT_NE(Platform::createGameWindow(64, 64, false), nullptr);
  expectDefaults();
}
