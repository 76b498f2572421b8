// The HUD as a player sees it: kvgame runs data/hud.cs in a real window on an
// X server of its own (CMakeLists.txt runs this suite through
// tests/support/withXvfb.sh); xdotool hovers the build button (its focus
// look and its tooltip), clicks it (its command runs once) and clicks the
// transparent corner of the icon panel (the click reaches the view below,
// and the town gains wood, which the HUD's wood count shows). Each step's
// screenshot is compared with a stored image. Without a display the suite
// is skipped.
//
// A second run shows the town's HUD file (content/client/ui/townHud.gui)
// over the play view with a town's resources: counts, happiness, the minimap, the
// selected object's panel and the build menu; the wood count shown rises
// with the resource.
//
// To make the stored images again, from the build folder:
//   KV_HUD_WRITE_REFERENCE=1 ../tests/support/withXvfb.sh tests/gameUI/test_gameUI --gtest_filter='HudWindow.*'
// which writes data/hud_before.png, data/hud_hover.png, data/hud_wood.png,
// data/town_hud_before.png and data/town_hud_after.png;
// check them by eye before committing them.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dgl/gBitmap.h"
#include "support/childProcess.h"
#include "support/glFrame.h"

namespace fs = std::filesystem;

namespace {

// Reads the child's output until it holds the text, for at most the seconds.
bool waitFor(ChildProcess &child, std::string &output, const std::string &text, int seconds)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (output.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd p{child.outputFd(), POLLIN, 0};
    ::poll(&p, 1, int(left.count()));
    if (!child.readAvailable(output))
      return output.find(text) != std::string::npos;
  }
  return true;
}

int run(const std::vector<std::string> &args)
{
  ChildProcess child(args);
  std::string output;
  while (child.readAvailable(output) && !child.exited()) {
    pollfd p{child.outputFd(), POLLIN, 0};
    ::poll(&p, 1, 100);
  }
  while (!child.exited())
    ::poll(nullptr, 0, 10);
  return child.exitCode();
}

void compareWithStored(const std::string &shot, const std::string &stored)
{
  GBitmap *got = GBitmap::loadFile(shot.c_str());
  ASSERT_NE(got, nullptr) << shot;
  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*got, stored, shot + ".seen.png", 24, 0.002, "KV_HUD_WRITE_REFERENCE", &wrote));
  delete got;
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

int count(const std::string &text, const std::string &what)
{
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

} // namespace

// The game's user data folder for one run, where its scripts may write the
// shots, and the environment that puts it there.
fs::path userDataFolder(const std::string &prefix, ChildOptions &options)
{
  const fs::path base = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
  const fs::path work = base / fs::path(KV_GAME_EXE).filename();
  fs::create_directories(work);
  fs::create_directories(base / "runtime");
  // Under X11 a system library is unloaded before the leak checker runs:
  // the sanitizer build checks these runs for errors, not leaks.
  options.env = {{"XDG_RUNTIME_DIR", (base / "runtime").string()}, {"XDG_DATA_HOME", base.string()},
                 {"SDL_VIDEODRIVER", "x11"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  return work;
}

TEST(HudWindow, HoverClickAndAClickThroughATransparentPixel)
{
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ChildOptions options;
  const fs::path work = userDataFolder("kv_hud_window_", options);
  const fs::path base = work.parent_path();
  const std::string data = KV_TEST_DATA_DIR;
  ChildProcess game({KV_GAME_EXE, data + "/hud.cs", work.string()}, options);
  std::string out;
  ASSERT_TRUE(waitFor(game, out, "H: ready", 60)) << out;
  compareWithStored((work / "before.png").string(), data + "/hud_before.png");

  // Hover: the focus look and the tooltip.
  ASSERT_EQ(run({"xdotool", "search", "--sync", "--name", "kvgame hud window", "mousemove", "--window", "%1", "200",
                 "140"}),
            0);
  ASSERT_TRUE(waitFor(game, out, "H: hovered", 60)) << out;
  compareWithStored((work / "hover.png").string(), data + "/hud_hover.png");
  EXPECT_EQ(count(out, "H: tooltip"), 1) << out;

  // Press and release on the button: the command runs once.
  ASSERT_EQ(run({"xdotool", "search", "--sync", "--name", "kvgame hud window", "click", "1"}), 0);
  ASSERT_TRUE(waitFor(game, out, "H: command 1", 60)) << out;

  // A click on the icon panel's transparent top-right corner goes to the
  // panel below it.
  ASSERT_EQ(run({"xdotool", "search", "--sync", "--name", "kvgame hud window", "mousemove", "--window", "%1", "624",
                 "103", "click", "1"}),
            0);
  ASSERT_TRUE(waitFor(game, out, "H: back panel 624 103", 60)) << out;
  EXPECT_EQ(out.find("H: view"), std::string::npos) << out;

  // A click on its transparent top-left corner, with no panel below, reaches
  // the view.
  ASSERT_EQ(run({"xdotool", "search", "--sync", "--name", "kvgame hud window", "mousemove", "--window", "%1", "503",
                 "103", "click", "1"}),
            0);
  ASSERT_TRUE(waitFor(game, out, "H: wood shot 37", 60)) << out;
  EXPECT_NE(out.find("H: view 503 103"), std::string::npos) << out;
  EXPECT_EQ(count(out, "H: command"), 1) << out;
  compareWithStored((work / "wood.png").string(), data + "/hud_wood.png");
  // The count changed on screen: the wood item differs between the shots.
  const std::string before = (work / "before.png").string(), after = (work / "wood.png").string();
  bool changed = false;
  for (U32 y = 130; y < 190 && !changed; ++y)
    for (U32 x = 310; x < 370 && !changed; ++x)
      changed = !(pixel(before, x, y) == pixel(after, x, y));
  EXPECT_TRUE(changed);
  fs::remove_all(base);
}

TEST(HudWindow, TheTownHudShowsCountsHappinessSelectionAndBuildMenu)
{
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ChildOptions options;
  const fs::path work = userDataFolder("kv_town_hud_", options);
  const std::string data = KV_TEST_DATA_DIR;
  ChildProcess game({KV_GAME_EXE, data + "/townHud.cs", work.string()}, options);
  std::string out;
  ASSERT_TRUE(waitFor(game, out, "T: ready 40", 60)) << out;
  ASSERT_TRUE(waitFor(game, out, "T: after 48", 60)) << out;
  EXPECT_EQ(out.find("townHud.gui ("), std::string::npos) << out; // no script error in the file
  const std::string before = (work / "town_before.png").string(), after = (work / "town_after.png").string();
  compareWithStored(before, data + "/town_hud_before.png");
  compareWithStored(after, data + "/town_hud_after.png");
  // The wood count (its item spans 52..112 x 12..44) is redrawn with the new
  // value; the stone count beside it is not.
  auto differs = [&](U32 x0, U32 x1) {
    for (U32 y = 12; y < 44; ++y)
      for (U32 x = x0; x < x1; ++x)
        if (!(pixel(before, x, y) == pixel(after, x, y)))
          return true;
    return false;
  };
  EXPECT_TRUE(differs(52, 112));
  EXPECT_FALSE(differs(156, 216));
  fs::remove_all(work.parent_path());
}
