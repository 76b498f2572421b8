// The town as a player meets it, on SDL's offscreen driver (Mesa's llvmpipe)
// at 800 x 600: the time from "New town" on the main menu to the town's
// first frame; the town drawn with 200, 600, 1,000 and 5,000 working
// settlers (frames a second and the main thread's processor ms a frame,
// counted over 5 s; a row whose client got no control object, so drew no
// world, fails); and the game's ticks with 1,000 and 10,000 (one 32 ms tick a frame,
// rendering left out: real and main-thread ms a tick over 300 ticks, and
// leftOver, the mean number of components a tick's walk left for a later
// tick when its time budget cut it short: a cut tick is not a cheaper one). Every
// row runs the bundled town's 12 settlers and the bigger town in turn, each
// in a process of its own, twice, and gives the medians side by side: the
// machine's load falls on both alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/kvgameProcess.h"
#include "town/townMission.h"

namespace {

using namespace kvbench;

// Starts the game, opens a new town (the bundled one unless a mission is
// given: the game keeps the last one in its prefs) from the menu; the time
// it took to the town's first frame, or a negative value.
double openTown(Game &game, const std::string &mission = std::string())
{
  if (game.waitFor("Demo: main menu").empty())
    return -1;
  game.type("$pref::Town::mission = \"" + (mission.empty() ? std::string(kBundledTown) : mission) + "\";");
  auto start = Clock::now();
  game.type("MainMenuGui::onNewTown();");
  if (game.waitFor("Town: ready", 300).empty())
    return -1;
  game.type("function B_frame(%from) { if ($TSControl::frameCount > %from) echo(\"B: frame\"); "
            "else schedule(1, 0, B_frame, %from); }");
  game.type("B_frame($TSControl::frameCount);");
  if (game.waitFor("B: frame", 120).empty())
    return -1;
  return seconds(start, Clock::now());
}

struct Figures {
  double fps = 0, mainMsFrame = 0, msTick = 0, mainMsTick = 0, leftOver = 0;
  int settlers = 0, working = 0, carrying = 0;
};

// Frames drawn over 5 s after 3 s to settle: frames a second and the main
// thread's ms a frame.
bool measureFrames(Game &game, Figures &out)
{
  game.type("schedule(3000, 0, eval, \"echo(\\\"B: frames \\\" @ $TSControl::frameCount);\");");
  const std::string before = game.waitFor("B: frames ");
  const auto start = Clock::now();
  const double mainBefore = game.cpuSeconds(true);
  game.type("schedule(5000, 0, eval, \"echo(\\\"B: frames \\\" @ $TSControl::frameCount);\");");
  const std::string after = game.waitFor("B: frames ");
  const double real = seconds(start, Clock::now());
  const double mainAfter = game.cpuSeconds(true);
  const size_t at = std::string("B: frames ").size();
  const double frames = before.empty() || after.empty() ? 0 : std::atof(after.c_str() + at) - std::atof(before.c_str() + at);
  if (frames <= 0)
    return false;
  out.fps = frames / real;
  out.mainMsFrame = (mainAfter - mainBefore) * 1000.0 / frames;
  return true;
}

// Real and main-thread ms a tick with one 32 ms tick a frame and no
// drawing, over 300 ticks after 10 to settle (the game's own clock counts
// them: each frame advances it by the tick). $fps::real is not used: it is
// published at most every 0.75 s of real time.
bool measureTicks(Game &game, Figures &out)
{
  game.type("$timeAdvance = 32; $frameSkip = 100000;");
  game.type("function B_ticks(%n) { echo(\"B: ticking\"); $B::start = getRealTime(); "
            "$B::walk = getComponentWalkLeftOver(); schedule(%n * 32, 0, B_ticked, %n); } "
            "function B_ticked(%n) { %w = getComponentWalkLeftOver(); "
            "echo(\"B: ms a tick \" @ (getRealTime() - $B::start) / %n); echo(\"B: left over \" @ "
            "(getWord(%w, 1) - getWord($B::walk, 1)) / (getWord(%w, 0) - getWord($B::walk, 0))); }");
  game.type("schedule(320, 0, B_ticks, 300);");
  if (game.waitFor("B: ticking", 60).empty())
    return false;
  const double mainBefore = game.cpuSeconds(true);
  const std::string prefix = "B: ms a tick ";
  const std::string line = game.waitFor(prefix, 120);
  const double mainAfter = game.cpuSeconds(true);
  if (line.empty())
    return false;
  out.msTick = std::atof(line.c_str() + prefix.size());
  const std::string leftPrefix = "B: left over ";
  const std::string left = game.waitFor(leftPrefix, 10);
  out.leftOver = left.empty() ? -1 : std::atof(left.c_str() + leftPrefix.size());
  out.mainMsTick = (mainAfter - mainBefore) * 1000.0 / 300.0;
  return true;
}

// One town in a process of its own (mission: empty for the bundled town);
// false, with the reason, when a step failed.
bool measure(const std::string &mission, bool ticks, Figures &out, std::string &error)
{
  Game game({});
  if (openTown(game, mission) < 0)
    return error = "the town did not open", false;
  if (!(ticks ? measureTicks(game, out) : measureFrames(game, out)))
    return error = ticks ? "no ticks measured" : "no frames counted", false;
  if (!ticks && !clientHasControlObject(game))
    return error = kNoWorldDrawn, false;
  for (const char *line : kCountSettlers)
    game.type(line);
  const std::string count = game.waitFor("B: settlers ");
  game.type("quit();");
  if (count.empty())
    return error = "no settler count", false;
  std::sscanf(count.c_str(), "B: settlers %d %d %d", &out.settlers, &out.working, &out.carrying);
  return true;
}

// The 12-settler town and the bigger one in turn, kPairs times.
constexpr int kPairs = 2;

void runRow(benchmark::State &state, bool ticks)
{
  prepareEnvironment();
  const int settlers = int(state.range(0));
  std::string mission;
  if (!writeTownMission(settlers, mission)) {
    state.SkipWithError("town.mis has no TownObjects group");
    return;
  }
  std::vector<Figures> small, big;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kPairs; i++) {
      Figures a, b;
      std::string error;
      if (!measure("", ticks, a, error) || !measure(mission, ticks, b, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      small.push_back(a);
      big.push_back(b);
    }
    state.SetIterationTime(seconds(start, Clock::now()));
  }
  auto mid = [](const std::vector<Figures> &runs, double Figures::*field) {
    std::vector<double> values;
    for (const Figures &f : runs)
      values.push_back(f.*field);
    return median(values);
  };
  if (ticks) {
    const double base = mid(small, &Figures::mainMsTick), loaded = mid(big, &Figures::mainMsTick);
    state.counters["msTick12"] = mid(small, &Figures::msTick);
    state.counters["msTick"] = mid(big, &Figures::msTick);
    state.counters["mainMsTick12"] = base;
    state.counters["mainMsTick"] = loaded;
    state.counters["leftOver12"] = mid(small, &Figures::leftOver);
    state.counters["leftOver"] = mid(big, &Figures::leftOver);
    state.counters["usPerSettler"] = (loaded - base) / double(settlers - 12) * 1e3;
  } else {
    state.counters["fps12"] = mid(small, &Figures::fps);
    state.counters["fps"] = mid(big, &Figures::fps);
    state.counters["mainMs12"] = mid(small, &Figures::mainMsFrame);
    state.counters["mainMs"] = mid(big, &Figures::mainMsFrame);
  }
  state.counters["settlers"] = big.back().settlers;
  state.counters["working"] = big.back().working;
  state.counters["carrying"] = big.back().carrying;
}

void BM_MenuToFirstTownFrame(benchmark::State &state)
{
  prepareEnvironment();
  for (auto _ : state) {
    Game game({});
    double t = openTown(game);
    if (t < 0) {
      state.SkipWithError("the town did not open");
      return;
    }
    state.SetIterationTime(t);
    game.type("quit();");
  }
}
BENCHMARK(BM_MenuToFirstTownFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TownFrames(benchmark::State &state) { runRow(state, false); }
BENCHMARK(BM_TownFrames)->Arg(200)->Arg(600)->Arg(1000)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TownTicks(benchmark::State &state) { runRow(state, true); }
BENCHMARK(BM_TownTicks)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
