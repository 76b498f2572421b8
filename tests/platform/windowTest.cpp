// The game window and its services.
#include <string>
#include <vector>

#include "console/core/console.h"
#include "platform/pixelFormat.h"
#include "platformTestUtil.h"
#include "support/consoleRecorder.h"

namespace {

std::vector<std::string> gCalls;

// A display layer in which only the devices named in gWorking can be set.
std::vector<std::string> gWorking;
// Probe results, indexed by device kind. The console lines expected below show the order: 0 is
// OpenGL, 1 is D3D and 2 is Voodoo 2. SetUp does not reset them, so a test that probes sets all
// three.
bool gFound[3];
void videoInit() { gCalls.push_back("init"); }
bool installDevice(Platform::DisplayDeviceKind kind)
{
  gCalls.push_back("probe " + std::to_string(kind));
  return gFound[kind];
}
void clearCurrentMode() { gCalls.push_back("clear"); }
// Logs the attempt before deciding, so failed devices appear in gCalls too and the log shows both
// the fallback order and where it stopped.
bool setDevice(const char *name, S32 width, S32 height, S32 bits, bool fullScreen)
{
  gCalls.push_back(std::string("set ") + name + " " + std::to_string(width) + "x" + std::to_string(height) + "x" +
                   std::to_string(bits) + (fullScreen ? " full" : " windowed"));
  for (const std::string &w : gWorking)
    if (w == name)
      return true;
  return false;
}

struct Window : PlatformFixture {
  void SetUp() override
  {
    PlatformFixture::SetUp();
    gCalls.clear();
    gWorking.clear();
    Platform::WindowHooks &hooks = Platform::windowHooks();
    hooks.videoInit = videoInit;
    hooks.installDevice = installDevice;
    hooks.clearCurrentMode = clearCurrentMode;
    hooks.setDevice = setDevice;
    // The video preferences are console variables, shared by all code that reads them. Blanking
    // them keeps values set by one test from steering the next.
    for (const char *name : {"$pref::Video::resolution", "$pref::Video::fullScreen", "$pref::Video::displayDevice"})
      Con::setVariable(name, "");
  }
};

// Stands in for a GuiControl. The platform may only hand the pointer on to the hook: code that
// used it as a real control would be reading a struct of one bool.
struct Control {
  bool scales;
};
bool controlScalesText(const GuiControl *control) { return reinterpret_cast<const Control *>(control)->scales; }

} // namespace

TEST_F(Window, TheGameWindowIsAnOpenGLWindowWithTheStoredTitle)
{
  // Nothing below can work without SDL's video part, so the test stops here and prints SDL's
  // reason.
  ASSERT_TRUE(gWindowState.sdlVideo) << SDL_GetError();
  EXPECT_STREQ(Platform::getWindowTitle(), "Nimbrel Window");
  SDL_Window *window = Platform::createGameWindow(320, 200, false);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  EXPECT_EQ(Platform::getWindow(), window);
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Nimbrel Window");
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);

  Platform::setWindowTitle("Brookfen \xc3\xa9");
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Brookfen \xc3\xa9");
  // Neither an empty nor a null title may replace the current one.
  Platform::setWindowTitle("");
  Platform::setWindowTitle(nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Brookfen \xc3\xa9") << "an empty title is ignored";
  // Titles are cut to 512 characters: of the 600 given here, the first 512 are kept.
  Platform::setWindowTitle(std::string(600, 't').c_str());
  EXPECT_EQ(std::string(Platform::getWindowTitle()), std::string(512, 't'));

  // Events of another window (a curtain) are not the game window's.
  SDL_Window *curtain = Platform::createCurtainWindow(64, 64);
  ASSERT_NE(curtain, nullptr) << SDL_GetError();
  // The last argument names the window an event belongs to. Both windows report a size change in
  // the same round, and the stored size has to be the game window's 300 x 150.
  push(sdlWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 10, 10, SDL_GetWindowID(curtain)));
  push(sdlWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 150, SDL_GetWindowID(window)));
  round();
  S32 width = 0, height = 0;
  Platform::getWindowSize(width, height);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 150);
  SDL_DestroyWindow(curtain);
}

TEST_F(Window, InitWindowProbesTheDevicesAndFallsBackByName)
{
  ConsoleRecorder console;
  // Probing and setting are independent here. Only OpenGL is detected, but only D3D can be set,
  // and initWindow still tries it.
  gFound[0] = true;
  gFound[1] = gFound[2] = false;
  gWorking = {"D3D"};
  // The preferred device goes first, then OpenGL and D3D in fixed order, and the first success
  // ends the search. The resolution names no depth, so each attempt uses the default of 16 bits.
  Con::setVariable("$pref::Video::displayDevice", "Voodoo2");
  Con::setVariable("$pref::Video::resolution", "1024 768");
  Con::setVariable("$pref::Video::fullScreen", "0");
  EXPECT_TRUE(Platform::initWindow(800, 600, "Town"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"init", "probe 0", "probe 1", "probe 2", "clear",
                                              "set Voodoo2 1024x768x16 windowed", "set OpenGL 1024x768x16 windowed",
                                              "set D3D 1024x768x16 windowed"}));
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Video Init:", "   Accelerated OpenGL display device detected.",
                                              "   Accelerated D3D device not detected.",
                                              "   Voodoo 2 display device not detected.", ""}));
  EXPECT_STREQ(Platform::getWindowTitle(), "Town");
  S32 width, height;
  // The window takes its size from the arguments, 800 x 600. The 1024 x 768 preference goes to the
  // display device only.
  Platform::getWindowSize(width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_TRUE(gWindowState.backgroundSleep);

  // Full screen by default; no device works: false after all four.
  gCalls.clear();
  gWorking.clear();
  Con::setVariable("$pref::Video::fullScreen", "");
  Con::setVariable("$pref::Video::displayDevice", "");
  EXPECT_FALSE(Platform::initWindow(800, 600, "Town"));
  // Compares the last four calls, leaving out the probing before them. The blank preference is
  // still tried first, hence the two spaces after "set". The resolution preference is unchanged
  // from above.
  EXPECT_EQ(std::vector<std::string>(gCalls.end() - 4, gCalls.end()),
            (std::vector<std::string>{"set  1024x768x16 full", "set OpenGL 1024x768x16 full",
                                      "set D3D 1024x768x16 full", "set Voodoo2 1024x768x16 full"}));
}

// Spaces and x both separate tokens, and a run of them counts as one. Each missing number falls
// back on its own: "640" becomes 640 x 600 x 16. Text made of separators alone, and null, give all
// three defaults.
TEST(Resolution, MissingTokensTakeTheDefaults)
{
  struct Case {
    const char *text;
    S32 width, height, bits;
  } cases[] = {
      {"", 800, 600, 16},          {nullptr, 800, 600, 16},        {"1024 768", 1024, 768, 16},
      {"1024x768x32", 1024, 768, 32}, {"640", 640, 600, 16},       {"  1280 x 1024 x 24 ", 1280, 1024, 24},
      {"xx", 800, 600, 16},
  };
  for (const Case &c : cases) {
    S32 width, height, bits;
    Platform::parseResolution(c.text, width, height, bits);
    // A null char pointer must not be streamed, so the failure message prints a substitute.
    EXPECT_EQ(width, c.width) << (c.text ? c.text : "(null)");
    EXPECT_EQ(height, c.height) << (c.text ? c.text : "(null)");
    EXPECT_EQ(bits, c.bits) << (c.text ? c.text : "(null)");
  }
}

TEST_F(Window, TextScalesOnlyForControlsThatScaleTheirText)
{
  Platform::windowHooks().controlScalesText = controlScalesText;
  Control scaling{true}, fixed{false};
  const GuiControl *scalingControl = reinterpret_cast<const GuiControl *>(&scaling);
  const GuiControl *fixedControl = reinterpret_cast<const GuiControl *>(&fixed);

  // The text reference starts at 800 x 600, so both scales are 2. A fixed control and a null one
  // get 1 whatever the window size.
  Platform::setWindowSize(1600, 1200);
  EXPECT_FLOAT_EQ(Platform::getTextScaleX(scalingControl), 2.0f);
  EXPECT_FLOAT_EQ(Platform::getTextScaleY(scalingControl), 2.0f);
  EXPECT_FLOAT_EQ(Platform::getTextScaleX(fixedControl), 1.0f);
  EXPECT_FLOAT_EQ(Platform::getTextScaleX(nullptr), 1.0f);

  // New references take effect at the next size change.
  gWindowState.textReference[0] = 1024.0f;
  gWindowState.textReference[1] = 768.0f;
  // Still 2, because the scale is worked out when the size changes and not when it is asked for.
  EXPECT_FLOAT_EQ(Platform::getTextScaleX(scalingControl), 2.0f);
  Platform::setWindowSize(1024, 768);
  EXPECT_FLOAT_EQ(Platform::getTextScaleX(scalingControl), 1.0f);
  EXPECT_FLOAT_EQ(Platform::getTextScaleY(scalingControl), 1.0f);
  // The icon scale keeps its own 800 reference, giving 1.28 here, while the text scale has dropped
  // to 1.
  EXPECT_FLOAT_EQ(Platform::getIconScaleX(), 1024.0f / 800.0f);

  gWindowState.textScaling = false;
  // Without the switch this size would give 2048 / 1024 = 2. Like the references, the switch is
  // followed by a size change before the scale is read.
  Platform::setWindowSize(2048, 1536);
  EXPECT_FLOAT_EQ(Platform::getTextScaleX(scalingControl), 1.0f);
}

TEST_F(Window, TheDesktopResolutionComesFromTheDisplay)
{
  S32 width = 0, height = 0, bits = 0;
  Platform::getDesktopResolution(width, height, bits);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_EQ(bits, 32);
  // The query also leaves its answer in the window state, so the two must agree.
  EXPECT_EQ(gWindowState.desktop[0], width);
}

TEST(PixelFormat, TheRequestAndTheChoiceOfTheBestFormat)
{
  const PixelFormatDescriptor request = setupPixelFormatDescriptor(32, 24, 8, false);
  EXPECT_EQ(request.flags, U32(PixelFormatDescriptor::DrawToWindow | PixelFormatDescriptor::SupportOpenGL |
                               PixelFormatDescriptor::DoubleBuffer));
  EXPECT_EQ(setupPixelFormatDescriptor(16, 16, 0, true).flags & PixelFormatDescriptor::Stereo,
            U32(PixelFormatDescriptor::Stereo));

  // Starts from the request, so a format has all the requested flags unless the request itself
  // differs. Extra flags are added to those and never replace them.
  auto format = [&](U8 color, U8 depth, U8 stencil, U32 extraFlags = 0, U8 type = PixelFormatDescriptor::RGBA) {
    PixelFormatDescriptor f = request;
    f.flags |= extraFlags;
    f.pixelType = type;
    f.colorBits = color;
    f.depthBits = depth;
    f.stencilBits = stencil;
    return f;
  };
  // The chosen value counts from 1, as pixel format numbers do on Windows, and 0 means that
  // nothing qualified. An exact match beats a larger value: with 24 depth bits requested, 24 wins
  // over both 16 and 32.
  struct Case {
    const char *what;
    std::vector<PixelFormatDescriptor> formats;
    PixelFormatDescriptor request;
    S32 chosen;
  } cases[] = {
      {"more colour bits win while none match", {format(16, 24, 8), format(24, 24, 8)}, request, 2},
      {"the requested colour bits win", {format(24, 24, 8), format(32, 16, 8)}, request, 2},
      {"with the colour matched depth decides", {format(32, 16, 8), format(32, 24, 8), format(32, 32, 8)}, request, 2},
      {"stencil decides last", {format(32, 24, 0), format(32, 24, 8)}, request, 2},
      {"software and colour-index formats are skipped",
       {format(32, 24, 8, PixelFormatDescriptor::Generic), format(32, 24, 8, 0, PixelFormatDescriptor::ColorIndex),
        format(16, 16, 0)},
       request, 3},
      {"a format lacking a requested flag is skipped",
       {format(32, 24, 8), format(32, 24, 8, PixelFormatDescriptor::Stereo)},
       setupPixelFormatDescriptor(32, 24, 8, true), 2},
      {"nothing qualifies", {format(32, 24, 8, PixelFormatDescriptor::Generic)}, request, 0},
  };
  for (Case &c : cases) {
    // Passed in as the request and overwritten with the chosen format, so each call works on a
    // copy.
    PixelFormatDescriptor chosen = c.request;
    EXPECT_EQ(chooseBestPixelFormat(c.formats.data(), S32(c.formats.size()), chosen), c.chosen) << c.what;
    if (c.chosen) {
      EXPECT_EQ(chosen.colorBits, c.formats[c.chosen - 1].colorBits) << c.what;
    }
  }

  // Only the first 256 formats count.
  std::vector<PixelFormatDescriptor> many(300, format(16, 16, 0, PixelFormatDescriptor::Generic));
  // A perfect match, but it is number 300 and so beyond the limit. The 256 formats that are looked
  // at are all software ones, which leaves 0.
  many[299] = format(32, 24, 8);
  PixelFormatDescriptor chosen = request;
  EXPECT_EQ(chooseBestPixelFormat(many.data(), S32(many.size()), chosen), 0);
}

// Quotes do not group words: "my script.cs" in quotes becomes two words that keep their quote
// characters. Tabs and newlines split like spaces, and a null line acts like an empty one.
TEST(CommandLine, WordsSplitAtWhiteSpaceOnly)
{
  struct Case {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
      {"a  b", {"a", "b"}},
      {"\"my script.cs\" -x", {"\"my", "script.cs\"", "-x"}},
      {"  main.cs\t-fullscreen\n", {"main.cs", "-fullscreen"}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case &c : cases) {
    char **argv = nullptr;
    const S32 argc = Platform::splitCommandLine("/opt/kvgame/kvgame", c.line, &argv);
    // The program path takes argv[0], so the count is one more than the words. A wrong count stops
    // the test before argv is indexed.
    ASSERT_EQ(argc, S32(c.words.size() + 1)) << (c.line ? c.line : "(null)");
    EXPECT_STREQ(argv[0], "/opt/kvgame/kvgame");
    for (size_t i = 0; i < c.words.size(); ++i)
      EXPECT_EQ(argv[i + 1], c.words[i]);
    // The list ends with a null pointer, as the argv of main does.
    EXPECT_EQ(argv[argc], nullptr);
    // The caller owns the list and hands it back together with its count.
    Platform::freeCommandLine(argc, argv);
  }
}
