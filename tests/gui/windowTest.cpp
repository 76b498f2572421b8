// The GUI in a real window: kvgame runs data/window.cs on data/menu.gui
// under an X server of its own (CMakeLists.txt runs this suite through
// tests/support/withXvfb.sh on Mesa's software renderer), writes a
// screenshot, takes a click from xdotool on the second button and a drag of
// its slider, reports both and writes a second screenshot. Both are compared with
// stored images within a small tolerance. Without a display the suite is
// skipped.
//
// A second run shows data/richtext.cs: the console view over live console
// lines beside a rich-text page, compared with data/richtext.png.
//
// To make the stored images again (after a deliberate change to what the
// screens draw), run from the build folder:
//   KV_GUI_WRITE_REFERENCE=1 ../tests/support/withXvfb.sh tests/gui/test_gui --gtest_filter='GuiWindow.*'
// which writes data/menu_before.png, data/menu_after.png and
// data/richtext.png (and the dialog's data/dialog_before.png and
// data/dialog_after.png); check them by eye before committing them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fileStream.h"
#include "dgl/gBitmap.h"

namespace fs = std::filesystem;

namespace {

// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of all pixels may differ (glyph edges rounded otherwise
// by another rasteriser version).
constexpr int c_channelTolerance = 24;
constexpr double c_maxDiffering = 0.002;

// A child process with its standard output (and error) on a pipe.
class Child {
public:
  explicit Child(const std::vector<std::string> &args)
  {
    int out[2];
    if (::pipe(out) != 0)
      return;
    mPid = ::fork();
    if (mPid == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char *> argv;
      for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    mFd = out[0];
  }
  ~Child()
  {
    if (mPid > 0 && !mExited) {
      ::kill(mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
    }
    if (mFd >= 0)
      ::close(mFd);
  }

  // Reads until the output holds text, for at most the given seconds.
  bool waitFor(const std::string &text, int seconds)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (mOutput.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || mFd < 0)
        return false;
      pollfd p{mFd, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0)
        continue;
      char buffer[4096];
      const ssize_t n = ::read(mFd, buffer, sizeof(buffer));
      if (n <= 0)
        return mOutput.find(text) != std::string::npos;
      mOutput.append(buffer, size_t(n));
    }
    return true;
  }
  // The exit status, waiting at most the given seconds; -1 on time-out.
  int wait(int seconds)
  {
    for (int i = 0; i < seconds * 100; i++) {
      int status = 0;
      if (::waitpid(mPid, &status, WNOHANG) == mPid) {
        mExited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      waitFor("\x01never", 0);
      ::usleep(10000);
    }
    return -1;
  }
  const std::string &output() const { return mOutput; }

private:
  pid_t mPid = -1;
  int mFd = -1;
  bool mExited = false;
  std::string mOutput;
};

int run(const std::vector<std::string> &args)
{
  Child child(args);
  return child.wait(30);
}

// Compares a screenshot with its stored image; writes the stored image
// instead when asked to.
void compareWithStored(const std::string &shot, const std::string &stored)
{
  if (std::getenv("KV_GUI_WRITE_REFERENCE")) {
    fs::copy_file(shot, stored, fs::copy_options::overwrite_existing);
    return;
  }
  GBitmap *got = GBitmap::loadFile(shot.c_str());
  GBitmap *want = GBitmap::loadFile(stored.c_str());
  ASSERT_NE(got, nullptr) << shot;
  ASSERT_NE(want, nullptr) << stored;
  ASSERT_EQ(got->getWidth(), want->getWidth());
  ASSERT_EQ(got->getHeight(), want->getHeight());
  U64 differing = 0;
  for (U32 y = 0; y < got->getHeight(); y++)
    for (U32 x = 0; x < got->getWidth(); x++) {
      ColorI a, b;
      got->getColor(x, y, a);
      want->getColor(x, y, b);
      if (std::abs(a.red - b.red) > c_channelTolerance || std::abs(a.green - b.green) > c_channelTolerance ||
          std::abs(a.blue - b.blue) > c_channelTolerance)
        differing++;
    }
  EXPECT_LE(double(differing) / (double(got->getWidth()) * got->getHeight()), c_maxDiffering)
      << differing << " pixels differ; the screenshot is " << shot;
  delete got;
  delete want;
}

ColorI pixel(const std::string &file, U32 x, U32 y)
{
  ColorI color(0, 0, 0, 0);
  if (GBitmap *bitmap = GBitmap::loadFile(file.c_str())) {
    bitmap->getColor(x, y, color);
    delete bitmap;
  }
  return color;
}

// The game's user data folder for one run, where its scripts may write the
// shots: <tmp>/<prefix><pid>/kvgame, with the lock folder beside it.
fs::path userDataFolder(const std::string &prefix)
{
  const fs::path base = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
  const fs::path work = base / fs::path(KV_GAME_EXE).filename();
  fs::create_directories(work);
  fs::create_directories(base / "runtime");
  ::setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  ::setenv("XDG_DATA_HOME", base.c_str(), 1);
  return work;
}

TEST(GuiWindow, AMenuRendersAndAClickReachesItsButton)
{
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  const fs::path work = userDataFolder("kv_gui_window_");
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  // Under X11 a system library the window layer loads is unloaded before the
  // leak checker runs, and its blocks can no longer be told from ours: the
  // sanitizer build checks this game run for errors, not leaks.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  const std::string data = KV_TEST_DATA_DIR;

  Child game({KV_GAME_EXE, data + "/window.cs", data + "/menu.gui", work.string()});
  ASSERT_TRUE(game.waitFor("W: ready", 60)) << game.output();

  const std::string before = (work / "before.png").string();
  compareWithStored(before, data + "/menu_before.png");
  // What the screen shows, whatever the stored image holds: the backdrop,
  // the panel, the title bar and the buttons' fill (the panel is centred).
  struct Probe {
    U32 x, y;
    ColorI color;
  } const probes[] = {
      {20, 20, ColorI(30, 40, 60)},     {210, 300, ColorI(200, 200, 190)},
      {400, 145, ColorI(90, 20, 20)},   {305, 230, ColorI(120, 160, 220)},
      {305, 330, ColorI(120, 160, 220)},
  };
  for (const Probe &p : probes) {
    const ColorI got = pixel(before, p.x, p.y);
    EXPECT_NEAR(got.red, p.color.red, c_channelTolerance) << p.x << ", " << p.y;
    EXPECT_NEAR(got.green, p.color.green, c_channelTolerance) << p.x << ", " << p.y;
    EXPECT_NEAR(got.blue, p.color.blue, c_channelTolerance) << p.x << ", " << p.y;
  }

  // The second button lies at 300..500 x 320..370 of the window.
  ASSERT_EQ(run({"xdotool", "search", "--sync", "--name", "kvgame gui window", "mousemove",
                 "--window", "%1", "400", "345", "click", "1"}),
            0);
  ASSERT_TRUE(game.waitFor("W: clicked MenuButtonB", 60)) << game.output();
  EXPECT_EQ(game.output().find("W: clicked MenuButtonA"), std::string::npos) << game.output();

  // Drag the slider (300..500 x 405..425) from its left end to its middle:
  // (400 - 300 - 5) / 190 of the range.
  ASSERT_EQ(run({"xdotool", "search", "--sync", "--name", "kvgame gui window", "mousemove", "--window", "%1", "310",
                 "415", "mousedown", "1", "mousemove", "--window", "%1", "350", "415", "mousemove", "--window", "%1",
                 "400", "415", "mouseup", "1"}),
            0);
  ASSERT_TRUE(game.waitFor("W: shot after", 60)) << game.output();
  const size_t slider = game.output().find("W: slider ");
  ASSERT_NE(slider, std::string::npos) << game.output();
  EXPECT_NEAR(std::atof(game.output().c_str() + slider + 10), 0.5, 0.01) << game.output();
  EXPECT_EQ(game.wait(30), 0) << game.output();

  const std::string after = (work / "after.png").string();
  compareWithStored(after, data + "/menu_after.png");
  // The first button keeps its look; the progress bar (300..500 x 435..451)
  // follows the slider to its middle.
  const ColorI first = pixel(after, 305, 230);
  EXPECT_NEAR(first.blue, 220, c_channelTolerance);
  EXPECT_NEAR(pixel(after, 350, 443).green, 160, c_channelTolerance);
  EXPECT_NEAR(pixel(after, 450, 443).green, 200, c_channelTolerance) << "the panel shows beyond the bar";
  fs::remove_all(work.parent_path());
}

TEST(GuiWindow, ConsoleViewAndRichTextPageRender)
{
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  const fs::path work = userDataFolder("kv_gui_richtext_");
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  const std::string data = KV_TEST_DATA_DIR;

  Child game({KV_GAME_EXE, data + "/richtext.cs", work.string()});
  ASSERT_TRUE(game.waitFor("W: ready", 60)) << game.output();
  EXPECT_EQ(game.wait(30), 0) << game.output();
  const std::string shot = (work / "richtext.png").string();
  compareWithStored(shot, data + "/richtext.png");
  // The log's dark panel, the backdrop below the page (which took its
  // text's height), the page's white fill and its highlighted line.
  struct Probe {
    U32 x, y;
    ColorI color;
  } const probes[] = {{370, 570, ColorI(20, 20, 30)},
                      {790, 500, ColorI(230, 230, 220)},
                      {770, 160, ColorI(255, 255, 255)},
                      {770, 91, ColorI(200, 220, 255)}};
  for (const Probe &p : probes) {
    const ColorI got = pixel(shot, p.x, p.y);
    EXPECT_NEAR(got.red, p.color.red, c_channelTolerance) << p.x << ", " << p.y;
    EXPECT_NEAR(got.green, p.color.green, c_channelTolerance) << p.x << ", " << p.y;
    EXPECT_NEAR(got.blue, p.color.blue, c_channelTolerance) << p.x << ", " << p.y;
  }
  fs::remove_all(work.parent_path());
}

// The window frame pieces of the dialog: 23 pieces of 16 x 16 in a row
// from column 0, a separator line above and one after each piece, of the
// colour of pixel (0, 0).
void writeWindowPieces(const std::string &file)
{
  const U32 pieces = 23, size = 16;
  GBitmap bitmap(pieces * (size + 1), size + 2, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < bitmap.getHeight(); y++)
    for (U32 x = 0; x < bitmap.getWidth(); x++) {
      U8 *p = bitmap.getAddress(x, y);
      ColorI c(255, 0, 255); // separator
      const U32 piece = x / (size + 1);
      if (y > 0 && y <= size && x % (size + 1) < size) {
        if (piece < 12) // buttons: red, pressed darker
          c = piece % 3 == 1 ? ColorI(120, 20, 20) : ColorI(200, 60, 50);
        else if (piece < 15)
          c = ColorI(40, 70, 140); // title with the focus
        else if (piece < 18)
          c = ColorI(90, 90, 110); // title without
        else
          c = ColorI(60, 60, 70); // edges
      }
      p[0] = c.red;
      p[1] = c.green;
      p[2] = c.blue;
    }
  FileStream out;
  ASSERT_TRUE(out.open(file.c_str(), File::Write));
  ASSERT_TRUE(bitmap.writePNG(out));
}

TEST(GuiWindow, ADialogTakesTypedTextAndPicksFromItsHueBars)
{
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  const fs::path work = userDataFolder("kv_gui_dialog_");
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  const std::string data = KV_TEST_DATA_DIR;
  // Bitmaps load from inside the game's folder: the pieces go to a folder
  // of this process there.
  const std::string pieces = "kv_gui_dialog_" + std::to_string(getpid());
  const fs::path piecesDir = fs::path(KV_GAME_EXE).parent_path() / pieces;
  fs::create_directories(piecesDir);
  writeWindowPieces((piecesDir / "window.png").string());

  Child game({KV_GAME_EXE, data + "/dialog.cs", work.string(), pieces + "/window"});
  ASSERT_TRUE(game.waitFor("D: ready", 60)) << game.output();

  // The pickers read the hue bar's second and fourth colours: blue, green.
  auto picked = [&](const char *which) {
    const size_t at = game.output().find(std::string("D: picked ") + which + " ");
    EXPECT_NE(at, std::string::npos) << game.output();
    float r = -1, g = -1, b = -1, a = -1;
    if (at != std::string::npos)
      std::sscanf(game.output().c_str() + at + 12, "%f %f %f %f", &r, &g, &b, &a);
    return std::vector<float>{r, g, b};
  };
  const std::vector<float> a = picked("A"), b = picked("B");
  const float tolerance = 0.06f;
  EXPECT_NEAR(a[0], 0.0f, tolerance);
  EXPECT_NEAR(a[1], 0.0f, tolerance);
  EXPECT_NEAR(a[2], 1.0f, tolerance);
  EXPECT_NEAR(b[0], 0.0f, tolerance);
  EXPECT_NEAR(b[1], 1.0f, tolerance);
  EXPECT_NEAR(b[2], 0.0f, tolerance);

  const std::string before = (work / "before.png").string();
  compareWithStored(before, data + "/dialog_before.png");
  // The backdrop, the window's left edge, title bar and close button (its
  // frame pieces), the page and the edit field.
  struct Probe {
    U32 x, y;
    ColorI color;
  } const probes[] = {
      {20, 20, ColorI(40, 60, 50)},
      {152, 300, ColorI(60, 60, 70)},
      {400, 104, ColorI(40, 70, 140)},
      {636, 110, ColorI(200, 60, 50)},
      {400, 300, ColorI(230, 230, 240)},
      {400, 212, ColorI(255, 255, 255)},
  };
  for (const Probe &p : probes) {
    const ColorI got = pixel(before, p.x, p.y);
    EXPECT_NEAR(got.red, p.color.red, c_channelTolerance) << p.x << ", " << p.y;
    EXPECT_NEAR(got.green, p.color.green, c_channelTolerance) << p.x << ", " << p.y;
    EXPECT_NEAR(got.blue, p.color.blue, c_channelTolerance) << p.x << ", " << p.y;
  }

  // A click into the edit field (it keeps the focus), then the keys.
  ASSERT_EQ(run({"xdotool", "search", "--sync", "--name", "kvgame gui dialog", "mousemove", "--window", "%1", "400",
                 "212", "click", "1"}),
            0);
  ASSERT_EQ(run({"xdotool", "type", "--delay", "30", "Brookfen Mill"}), 0);
  ASSERT_EQ(run({"xdotool", "key", "Return"}), 0);
  ASSERT_TRUE(game.waitFor("D: shot after", 60)) << game.output();
  EXPECT_NE(game.output().find("D: typed [Brookfen Mill]"), std::string::npos) << game.output();
  EXPECT_EQ(game.wait(30), 0) << game.output();
  compareWithStored((work / "after.png").string(), data + "/dialog_after.png");
  fs::remove_all(work.parent_path());
  fs::remove_all(piecesDir);
}


} // namespace
