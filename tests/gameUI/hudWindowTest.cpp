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
// A third run plays the town itself from kvgame's main menu (TownHudWindow:
// below).
//
// To make the stored images again, from the build folder:
//   KV_HUD_WRITE_REFERENCE=1 ../tests/support/withXvfb.sh tests/gameUI/test_gameUI --gtest_filter='HudWindow.*'
// which writes data/hud_before.png, data/hud_hover.png, data/hud_wood.png,
// data/town_hud_before.png and data/town_hud_after.png (with
// --gtest_filter='TownHudWindow.*': data/town_play_hover.png,
// data/town_play_selected.png and data/town_play_wood.png);
// check them by eye before committing them.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dgl/gBitmap.h"
#include "support/childProcess.h"
#include "support/glFrame.h"

namespace fs = std::filesystem;

namespace {

int count(const std::string &text, const std::string &what)
{
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Reads the child's output until it holds the text more than the given
// number of times, for at most the seconds.
bool waitFor(ChildProcess &child, std::string &output, const std::string &text, int seconds, int already = 0)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (count(output, text) <= already) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd p{child.outputFd(), POLLIN, 0};
    ::poll(&p, 1, int(left.count()));
    if (!child.readAvailable(output))
      return count(output, text) > already;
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

// A rectangle of a screenshot; the whole shot when the width is 0.
struct Area {
  U32 x = 0, y = 0, width = 0, height = 0;
};

void compareWithStored(const std::string &shot, const std::string &stored, Area area = {}, F64 maxDiffering = 0.002)
{
  GBitmap *got = GBitmap::loadFile(shot.c_str());
  ASSERT_NE(got, nullptr) << shot;
  if (area.width) {
    ASSERT_LE(area.x + area.width, got->getWidth());
    ASSERT_LE(area.y + area.height, got->getHeight());
    GBitmap *part = new GBitmap(area.width, area.height, false, got->getFormat());
    const U32 bpp = got->getBytesPerPixel();
    for (U32 y = 0; y < area.height; ++y)
      std::memcpy(part->getAddress(0, y), got->getAddress(area.x, area.y + y), area.width * bpp);
    delete got;
    got = part;
  }
  bool wrote = false;
  EXPECT_TRUE(
      glFrame::matchesReference(*got, stored, shot + ".seen.png", 24, maxDiffering, "KV_HUD_WRITE_REFERENCE", &wrote));
  delete got;
}

// Whether some pixel of the area differs between the two shots.
bool differs(const std::string &a, const std::string &b, Area area)
{
  GBitmap *first = GBitmap::loadFile(a.c_str()), *second = GBitmap::loadFile(b.c_str());
  bool changed = !first || !second;
  for (U32 y = area.y; y < area.y + area.height && !changed; ++y)
    for (U32 x = area.x; x < area.x + area.width && !changed; ++x) {
      ColorI p(0, 0, 0, 0), q(0, 0, 0, 0);
      first->getColor(x, y, p);
      second->getColor(x, y, q);
      changed = !(p == q);
    }
  delete first;
  delete second;
  return changed;
}

// How many pixels of the area are gold (the build buttons' hover edge).
int goldPixels(const std::string &shot, Area area)
{
  GBitmap *bitmap = GBitmap::loadFile(shot.c_str());
  int n = 0;
  for (U32 y = area.y; bitmap && y < area.y + area.height; ++y)
    for (U32 x = area.x; x < area.x + area.width; ++x) {
      ColorI p(0, 0, 0, 0);
      bitmap->getColor(x, y, p);
      n += p.red > 200 && p.green > 160 && p.green < 230 && p.blue < 110;
    }
  delete bitmap;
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
  EXPECT_TRUE(differs((work / "before.png").string(), (work / "wood.png").string(), {310, 130, 60, 60}));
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
  EXPECT_TRUE(differs(before, after, {52, 12, 60, 32}));
  EXPECT_FALSE(differs(before, after, {156, 12, 60, 32}));
  fs::remove_all(work.parent_path());
}

// The town as a player meets it: kvgame from its main menu, New town, and the
// town's own HUD over the play view. Hovering a build button shows its
// tooltip; pressing and releasing it runs its command once; a click on the
// build menu's empty part reaches the play view (the selection it clears);
// a selected settler's panel shows its portrait; the wood count rises as the
// woodcutter's workers bring wood. The test types its probes into the game's
// console (they report with "T: " lines, made up in the script since the
// console echoes each typed line) and waits on the game's own lines.
TEST(TownHudWindow, HoverClickClickThroughAndTheWoodCountOnTheTown)
{
  // The panels let the town show through a little: settlers walk by behind.
  constexpr F64 c_townShare = 0.03;
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ChildOptions options;
  options.pipeInput = true;
  const fs::path work = userDataFolder("kv_town_hud_play_", options);
  const fs::path base = work.parent_path();
  // The sound system writes into a file and the GL library is preloaded, as
  // in the town's own window case.
  const fs::path mixer = base / "alsoft.conf";
  {
    std::FILE *conf = std::fopen(mixer.c_str(), "w");
    ASSERT_NE(conf, nullptr);
    std::fprintf(conf, "[general]\ndrivers = wave\n[wave]\nfile = %s\n", (base / "mixer.wav").c_str());
    std::fclose(conf);
  }
  options.env.push_back({"ALSOFT_CONF", mixer.string()});
  options.env.push_back({"ALSOFT_DRIVERS", "wave"});
  const char *preload = std::getenv("LD_PRELOAD");
  options.env.push_back({"LD_PRELOAD", std::string("libGL.so.1") + (preload && *preload ? std::string(" ") + preload : "")});
  const std::string data = KV_TEST_DATA_DIR;
  ChildProcess game({KV_GAME_EXE, "-prefs", (work / "prefs.cs").string()}, options);
  std::string out;
  auto type = [&](const std::string &line) { game.write(line + "\n"); };
  auto xdotool = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^kvgame demo$"});
    return run(words);
  };
  auto shoot = [&](const std::string &name) {
    type("T_shot($KVControl::worldFrames, \"" + (work / (name + ".png")).string() + "\", \"" + name + "\");");
    EXPECT_TRUE(waitFor(game, out, "T: shot " + name, 60)) << out;
    return (work / (name + ".png")).string();
  };
  ASSERT_TRUE(waitFor(game, out, "Demo: main menu", 90)) << out;
  // New town: the menu's button at 300,300 (200 x 40).
  ASSERT_EQ(xdotool({"mousemove", "--window", "%1", "400", "320", "click", "1"}), 0);
  ASSERT_TRUE(waitFor(game, out, "Town: ready", 120)) << out;
  // A shot once two more frames of the world were drawn.
  type("function T_shot(%from, %file, %tag) { if ($KVControl::worldFrames > %from + 2) { screenShot(%file, \"PNG\"); "
       "echo(\"T: shot \" @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }");

  // The woodcutter's button (64 x 64 at 512,456 in the build menu): its
  // tooltip, reported by the panel's tooltip callback.
  type("TownBuildWoodcutter.tippanel = true;"
       "function TownBuildWoodcutter::onToolTipBegin(%this) { echo(\"T:\" SPC \"tooltip\"); }");
  const std::string idle = shoot("idle");
  ASSERT_EQ(xdotool({"mousemove", "--window", "%1", "544", "488"}), 0);
  ASSERT_TRUE(waitFor(game, out, "T: tooltip", 60)) << out;
  const std::string hover = shoot("hover");
  // The build menu and the tooltip below the pointer, as stored.
  const Area menu{420, 440, 380, 160};
  compareWithStored(hover, data + "/town_play_hover.png", menu, c_townShare);
  EXPECT_TRUE(differs(idle, hover, menu));
  // The highlight: the hovered button's top edge turns gold, its
  // neighbour's does not.
  const Area woodcutterEdge{514, 457, 60, 1}, houseEdge{444, 457, 60, 1};
  EXPECT_EQ(goldPixels(idle, woodcutterEdge), 0);
  EXPECT_GE(goldPixels(hover, woodcutterEdge), 54);
  EXPECT_EQ(goldPixels(hover, houseEdge), 0);
  EXPECT_EQ(count(out, "T: tooltip"), 1) << out;

  // Press and release: one command, the woodcutter follows the pointer.
  ASSERT_EQ(xdotool({"click", "1"}), 0);
  ASSERT_TRUE(waitFor(game, out, "Town: placing WoodcutterData", 60)) << out;
  // Placed where the woodcutters' trees are, and a house for its workers.
  type("townCancelPlacing(); townPlace(HouseData, \"-226 -216\", true);"
       "townPlace(WoodcutterData, \"-250 -310\", true);");
  ASSERT_TRUE(waitFor(game, out, "Town: placed WoodcutterData", 60)) << out;
  EXPECT_EQ(count(out, "Town: placing"), 1) << out;

  // A settler selected shows the selection panel; a click on the build
  // menu's empty lower right (no item there) goes on to the play view, whose
  // click on the ground clears the selection and hides the panel.
  type("$Town::selection = townGhostOf(Settler1); townSelectionChanged(); function T_cleared(%was) { if ($Town::selection "
       "!$= %was) echo(\"T:\" SPC \"selection now \" @ TownSelectionPanel.isVisible() SPC $Town::selection); else "
       "schedule(20, 0, T_cleared, %was); } echo(\"T:\" SPC \"selected \" @ TownSelectionPanel.isVisible() SPC "
       "strreplace(TownSelectionProduction.stateUp, \"\\n\", \"|\"));");
  ASSERT_TRUE(waitFor(game, out, "T: selected 1", 60)) << out;
  // Settler1 took the stonecutter's first job; its home is the first house.
  EXPECT_NE(out.find("T: selected 1 Works: Stonecutter|Home: House 1"), std::string::npos) << out;
  // The selection panel: the settler's portrait, health bar, name, work and home.
  compareWithStored(shoot("selected"), data + "/town_play_selected.png", {8, 452, 300, 140}, c_townShare);
  // A settler walking under the pointer is picked instead (the click reached
  // the play view all the same): the next empty spot of the menu is tried.
  const char *const spots[][2] = {{"740", "560"}, {"600", "580"}, {"780", "540"}, {"660", "545"}};
  auto picks = [&out] { return count(out, "Town: selected ") - count(out, "Town: selected nothing"); };
  bool cleared = false;
  for (const auto &spot : spots) {
    const int watching = count(out, "T: watching"), picked = picks(), changed = count(out, "T: selection now"),
              emptied = count(out, "T: selection now 0 ");
    type("T_cleared($Town::selection); echo(\"T:\" SPC \"watching\");");
    ASSERT_TRUE(waitFor(game, out, "T: watching", 60, watching)) << out;
    ASSERT_EQ(xdotool({"mousemove", "--window", "%1", spot[0], spot[1], "click", "1"}), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count(out, "T: selection now") == changed && picks() == picked && std::chrono::steady_clock::now() < end)
      waitFor(game, out, "\n", 1, count(out, "\n"));
    ASSERT_TRUE(picks() > picked || count(out, "T: selection now") > changed) << out;
    if (count(out, "T: selection now 0 ") > emptied) {
      cleared = true;
      break;
    }
  }
  EXPECT_TRUE(cleared) << out;
  EXPECT_EQ(count(out, "Town: placing"), 1) << out;

  // The wood count: before the workers' first load, and after it.
  ASSERT_TRUE(waitFor(game, out, "works at", 120)) << out;
  type("echo(\"T:\" SPC \"wood before \" @ townCount(\"wood\"));");
  ASSERT_TRUE(waitFor(game, out, "T: wood before", 60)) << out;
  const std::string before = shoot("wood_before");
  const int loads = count(out, "Town: wood ");
  type("$timeScale = 8;");
  ASSERT_TRUE(waitFor(game, out, "Town: wood ", 240, loads)) << out;
  type("$timeScale = 1;");
  const std::string after = shoot("wood_after");
  // The wood count (its item spans 52..112 x 12..44) shows the new value.
  EXPECT_TRUE(differs(before, after, {52, 12, 60, 32}));
  compareWithStored(after, data + "/town_play_wood.png", {8, 8, 520, 40}, c_townShare);
  type("quit();");
  while (game.readAvailable(out) && !game.exited()) {
    pollfd p{game.outputFd(), POLLIN, 0};
    ::poll(&p, 1, 100);
  }
  fs::remove_all(base);
}
