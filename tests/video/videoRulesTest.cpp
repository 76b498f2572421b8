// The Video module's rules with fake devices, the mode choice, the gamma
// rule and the CD-audio functions without a drive.
#include <SDL2/SDL.h>

#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxWindow.h"
#include "videoTestUtil.h"

namespace {

// Shared log of the fakes: an activation appends one entry such as "D3D 1024x768x16 fs" or "OpenGL
// 800x600x16 w", so a test can compare device, mode and order at once. SetUp empties it.
std::vector<std::string> gActivations;

// Needs no window: activation succeeds for whatever mode is asked, even one absent from its list,
// and the gamma calls leave a count and a value for the tests to read.
struct FakeDevice : DisplayDevice {
  explicit FakeDevice(const char *name)
  {
    mDeviceName = name;
    initDevice();
  }
  void initDevice() override
  {
    // Two 16-bit modes, then one 32-bit mode: stepping within 16 bits ends at 1024 x 768, and the
    // 1280 entry is the one clipHigh takes out.
    mResolutionList.push_back(Resolution(800, 600, 16));
    mResolutionList.push_back(Resolution(1024, 768, 16));
    mResolutionList.push_back(Resolution(1280, 1024, 32));
  }
  bool activate(U32 w, U32 h, U32 bpp, bool fullScreen) override
  {
    gActivations.push_back(std::string(mDeviceName) + " " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                           std::to_string(bpp) + (fullScreen ? " fs" : " w"));
    // The device itself reports the mode back to Video; getRes and the stepping scripts read it
    // from there.
    Video::setCurrentResolution(Resolution(w, h, bpp));
    Video::setFullScreen(fullScreen);
    return true;
  }
  void shutdown() override {}
  bool setScreenMode(U32 w, U32 h, U32 bpp, bool fullScreen, bool, bool) override { return activate(w, h, bpp, fullScreen); }
  void swapBuffers() override {}
  const char *getDriverInfo() override { return ""; }
  bool getGammaCorrection(F32 &gamma) override
  {
    ++gammaReads;
    gamma = 1.0f;
    return true;
  }
  bool setGammaCorrection(F32 gamma) override
  {
    gammaSet = gamma;
    return true;
  }
  bool setVerticalSync(bool) override { return false; }
  int gammaReads = 0;
  // No gamma in the tests comes to -1, so finding it still here means setGammaCorrection was not
  // called.
  F32 gammaSet = -1.0f;
};

struct VideoRules : ::testing::Test {
  void SetUp() override
  {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Platform::windowHooks() = Platform::WindowHooks();
    Platform::init();
    Video::init();
    gActivations.clear();
    // An empty allowOpenGL means not allowed, so a test that wants OpenGL kept beside another
    // device must set it. An empty appliedPref means the preference has yet to be applied.
    clearVariables({"$pref::Video::allowOpenGL", "$pref::Video::allowD3D", "$pref::Video::preferOpenGL",
                    "$pref::Video::appliedPref", "$pref::Video::clipHigh", "$pref::Video::only16"});
    // Differs in size and screen mode from the windowed 800 x 600 requests below, so the log shows
    // whether the preference or the request was used.
    Con::setVariable("$pref::Video::resolution", "1024 768 16");
    Con::setVariable("$pref::Video::fullScreen", "1");
  }
  void TearDown() override
  {
    Video::init();
    Platform::shutdown();
  }
  static FakeDevice *install(const char *name)
  {
    FakeDevice *d = new FakeDevice(name);
    Video::installDevice(d);
    return d;
  }
};

} // namespace

TEST_F(VideoRules, OpenGLGoesToD3DOnlyWhenD3DIsThere)
{
  // Only OpenGL, not allowed: there is nothing to go to, so it stays.
  install("OpenGL");
  EXPECT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, false));
  EXPECT_EQ(gActivations, (std::vector<std::string>{"OpenGL 800x600x16 w"}));
  // The preference counts as applied although no switch took place, which is why the second half
  // empties the variable again.
  EXPECT_STREQ(Con::getVariable("$pref::Video::appliedPref"), "1");

  // With D3D too the request goes there with the preferred mode.
  Video::init();
  gActivations.clear();
  Con::setVariable("$pref::Video::appliedPref", "");
  install("OpenGL");
  install("D3D");
  // The request is replaced whole by the preferences: 1024 x 768 x 16 and full screen.
  EXPECT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, false));
  EXPECT_EQ(gActivations, (std::vector<std::string>{"D3D 1024x768x16 fs"}));
  EXPECT_EQ(Video::getDevice("OpenGL"), nullptr) << "the D3D selection dropped the device not allowed";
  EXPECT_TRUE(Video::isD3D());
}

TEST_F(VideoRules, PreferringD3DAppliesOnce)
{
  Con::setBoolVariable("$pref::Video::allowOpenGL", true);
  Con::setBoolVariable("$pref::Video::allowD3D", true);
  install("OpenGL");
  install("D3D");
  // preferOpenGL is empty, so the first request is sent to D3D in the preferred mode. That marks
  // the preference as applied, and the identical second request is taken as it stands.
  EXPECT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, false));
  EXPECT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, false));
  EXPECT_EQ(gActivations, (std::vector<std::string>{"D3D 1024x768x16 fs", "OpenGL 800x600x16 w"}));
}

TEST_F(VideoRules, AnotherDeviceDropsTheOneNotAllowed)
{
  install("OpenGL");
  install("Voodoo2");
  EXPECT_TRUE(Video::setDevice("Voodoo2", 800, 600, 16, true));
  EXPECT_EQ(call({"getDisplayDeviceList"}), "Voodoo2");
  EXPECT_EQ(gActivations, (std::vector<std::string>{"Voodoo2 800x600x16 fs"}));

  ConsoleRecorder lines;
  EXPECT_FALSE(Video::setDevice("Glide", 800, 600, 16, true));
  EXPECT_TRUE(lines.has("\"Glide\" display device not found!"));
  EXPECT_EQ(call({"getResolutionList", "Glide"}), "");
  EXPECT_EQ(call({"isDeviceFullScreenOnly", "Glide"}), "0");
}

TEST_F(VideoRules, AWindowOfTheDesktopSizeBecomesFullScreen)
{
  Con::setBoolVariable("$pref::Video::allowOpenGL", true);
  install("OpenGL");
  S32 w, h, b;
  Platform::getDesktopResolution(w, h, b);
  // On the 1024 x 768 offscreen desktop this asks for a 1024 x 600 window; matching the width
  // alone is enough to turn it full screen.
  EXPECT_TRUE(Video::setDevice("OpenGL", U32(w), 600, 16, false));
  EXPECT_EQ(gActivations.back(), "OpenGL " + std::to_string(w) + "x600x16 fs");
  EXPECT_EQ(std::string(Con::getVariable("$FirstDesktopDim")),
            std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(b));
}

TEST_F(VideoRules, ResolutionScriptsStepAndClipTheList)
{
  Con::setBoolVariable("$pref::Video::allowOpenGL", true);
  install("OpenGL");
  ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, true));
  EXPECT_EQ(call({"nextResolution"}), "1");
  EXPECT_EQ(call({"getRes"}), "1024 768 16");
  // The largest of this depth: the last entry is 32-bit, so nothing.
  EXPECT_EQ(call({"nextResolution"}), "0");
  EXPECT_EQ(call({"prevResolution"}), "1");
  EXPECT_EQ(call({"getRes"}), "800 600 16");
  EXPECT_EQ(call({"setRes", "1024", "768", "24"}), "1");
  EXPECT_EQ(call({"getRes"}), "1024 768 16") << "24 keeps the current depth";
  // The size is kept and the depth goes from 16 to 32, a mode that is not in the fake's list but
  // that it accepts.
  EXPECT_EQ(call({"switchBitDepth"}), "1");
  EXPECT_EQ(call({"getRes"}), "1024 768 32");

  Con::setBoolVariable("$pref::Video::clipHigh", true);
  EXPECT_EQ(call({"getResolutionList", "OpenGL"}), "800 600 16\t1024 768 16");
  Con::setBoolVariable("$pref::Video::clipHigh", false);
  EXPECT_EQ(call({"getResolutionList", "OpenGL"}), "800 600 16\t1024 768 16") << "removed for good";
}

TEST_F(VideoRules, GammaOffsetsTheDevicesOwnGamma)
{
  Con::setBoolVariable("$pref::Video::allowOpenGL", true);
  FakeDevice *device = install("OpenGL");
  ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, true));
  device->gammaReads = 0;
  // Starting Video over makes the next activation a first one again, and the new fake begins with
  // a zero count.
  Video::init();
  device = install("OpenGL");
  ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, true));
  ASSERT_EQ(device->gammaReads, 1) << "the first activation reads the base gamma";
  call({"videoSetGammaCorrection", "0.5"});
  EXPECT_EQ(device->gammaSet, -1.0f) << "0.5 keeps the device's own gamma";
  call({"videoSetGammaCorrection", "0"});
  // The base gamma is 1.0 and the script value moves it by its distance from 0.5: 0 gives 1.0 +
  // 0.5, while 7 is held to 1 and gives 1.0 - 0.5.
  EXPECT_FLOAT_EQ(device->gammaSet, 1.5f);
  call({"videoSetGammaCorrection", "7"});
  EXPECT_FLOAT_EQ(device->gammaSet, 0.5f);
}

// A focus change calls the menu's and the sound's scripts only where the
// content defines them: without them the console stays clean.
TEST_F(VideoRules, AFocusChangeCallsOnlyTheScriptsTheContentDefines)
{
  Con::setBoolVariable("$pref::Video::allowOpenGL", true);
  install("OpenGL");
  ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, false));
  {
    ConsoleRecorder lines;
    Video::deactivate();
    Video::reactivate();
    EXPECT_TRUE(lines.containing("Unknown command").empty()) << lines.containing("Unknown command").front();
  }
  // Defined after the silent round above; each echoes its argument so that the recorder shows the
  // calls.
  Con::evaluate("function startGameMenu(%a) { echo(\"menu \" @ %a); } function MuteSound(%a) { echo(\"mute \" @ %a); }",
                false, nullptr);
  ConsoleRecorder lines;
  Video::deactivate();
  Video::reactivate();
  EXPECT_TRUE(lines.has("menu 1"));
  EXPECT_TRUE(lines.has("mute 1"));
  EXPECT_TRUE(lines.has("mute 0"));
  EXPECT_TRUE(lines.containing("Unknown command").empty());
}

TEST(DisplayModes, TheClosestEntryCountsSizeAndDepth)
{
  Vector<Resolution> list;
  list.push_back(Resolution(800, 600, 32));
  list.push_back(Resolution(1024, 768, 16));
  // 24 + 68 is 92 and a different depth adds 1; the other entry is 200 + 100 away. For 912 x 684
  // at 24 bits both entries come to 112 + 84 + 1 = 197.
  EXPECT_EQ(DisplayModes::closestEntry(list, Resolution(1000, 700, 32), true), 1) << "93 against 300";
  EXPECT_EQ(DisplayModes::closestEntry(list, Resolution(800, 600, 32), true), 0);
  EXPECT_EQ(DisplayModes::closestEntry(list, Resolution(912, 684, 24), true), 0) << "a tie goes to the earlier";
  EXPECT_EQ(DisplayModes::closestEntry(Vector<Resolution>(), Resolution(800, 600, 16), true), -1);

  Vector<Resolution> modes;
  modes.push_back(Resolution(800, 600, 32));
  modes.push_back(Resolution(1024, 768, 32));
  // The window has to be smaller than the desktop: 1024 x 768 passes below 1280 x 1024, but on a
  // desktop of its own size the choice falls back to 800 x 600.
  EXPECT_EQ(DisplayModes::windowedEntry(modes, 1024, 768, 1280, 1024), 1);
  EXPECT_EQ(DisplayModes::windowedEntry(modes, 1024, 768, 1024, 768), 0);
}

namespace {
// Shared by the callbacks below; the test zeroes them halfway because thirdTimeRestore succeeds on
// the count itself.
int gTries = 0, gWaits = 0;
bool failingRestore()
{
  ++gTries;
  return false;
}
bool thirdTimeRestore() { return ++gTries == 3; }
void countWait(U32 ms)
{
  EXPECT_EQ(ms, 100u);
  ++gWaits;
}
} // namespace

TEST(DisplayModes, TheDesktopRestoreGivesUpAfterItsAttempts)
{
  EXPECT_FALSE(DisplayModes::retryRestore(failingRestore, countWait, 10, 100));
  EXPECT_EQ(gTries, 10);
  // Waits fall between attempts and none follows the last: 10 tries make 9 waits, and success on
  // try 3 makes 2.
  EXPECT_EQ(gWaits, 9);
  gTries = gWaits = 0;
  EXPECT_TRUE(DisplayModes::retryRestore(thirdTimeRestore, countWait, 10, 100));
  EXPECT_EQ(gTries, 3);
  EXPECT_EQ(gWaits, 2);
}

TEST(RedBook, WithoutADriveEveryCallSaysSo)
{
  EXPECT_EQ(call({"redbookGetDeviceCount"}), "0");
  EXPECT_EQ(call({"redbookOpen"}), "0");
  EXPECT_EQ(call({"redbookGetLastError"}), "Failed to find device");
  // A failing call replaces the last error, so the text is read right after the call it belongs
  // to.
  EXPECT_EQ(call({"redbookStop"}), "0");
  EXPECT_EQ(call({"redbookGetLastError"}), "No device is currently open");
  EXPECT_EQ(call({"redbookGetDeviceName", "-1"}), "");
  EXPECT_EQ(call({"redbookGetLastError"}), "Invalid device index");
  EXPECT_EQ(call({"redbookGetTrackCount"}), "0");
}
