// The town as a player meets it, on SDL's offscreen driver (Mesa's llvmpipe)
// at 800 x 600: the time from "New town" on the main menu to the town's
// first frame; the frames a second with 12, 200 and 1,000 settlers at work
// (the engine's $fps::real after 3 s); and the game's tick cost per settler:
// with one 32 ms tick a frame and rendering left out, the real time a frame
// takes with the settlers less that with the town's own 12 (both measured in
// one process, over a few hundred frames), divided by the added ones.
#include <benchmark/benchmark.h>

#include <string>

#include "support/kvgameProcess.h"

namespace {

using namespace kvbench;

// Adds settlers round the town's middle, each with a home and a job, so
// that they work as the town's own do.
const char *kAddSettlers =
    "function B_add(%n) { for (%i = 0; %i < %n; %i++) { %a = %i * 0.7; %r = 10 + (%i % 50); "
    "%p = (-256 + %r * mCos(%a)) SPC (-256 + %r * mSin(%a)); "
    "%s = new KVGameObj() { dataBlock = SettlerData; teamNumber = 1; position = %p SPC getTerrainHeight(%p); }; "
    "TownObjects.add(%s); %s.job = \"wood\"; } echo(\"B: settlers \" @ townKindCount(SettlerData)); }";

// Starts the game, opens a new town from the menu; the time it took to the
// town's first frame, or a negative value.
double openTown(Game &game)
{
  if (game.waitFor("Demo: main menu").empty())
    return -1;
  auto start = Clock::now();
  game.type("MainMenuGui::onNewTown();");
  if (game.waitFor("Town: ready").empty())
    return -1;
  game.type("function B_frame(%from) { if ($TSControl::frameCount > %from) echo(\"B: frame\"); "
            "else schedule(1, 0, B_frame, %from); }");
  game.type("B_frame($TSControl::frameCount);");
  if (game.waitFor("B: frame").empty())
    return -1;
  return seconds(start, Clock::now());
}

// Brings the town to that many settlers; false when they were not added.
bool addSettlers(Game &game, int settlers)
{
  game.type(kAddSettlers);
  game.type("B_add(" + std::to_string(settlers - 12) + ");");
  return !game.waitFor("B: settlers").empty();
}

double settle(Game &game, int settlers)
{
  if (!addSettlers(game, settlers))
    return 0;
  game.type("schedule(3000, 0, eval, \"echo(\\\"B: fps \\\" @ $fps::real);\");");
  std::string line = game.waitFor("B: fps ");
  return line.empty() ? 0 : std::atof(line.c_str() + 7);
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

void BM_TownFramesPerSecond(benchmark::State &state)
{
  prepareEnvironment();
  double fps = 0;
  for (auto _ : state) {
    Game game({});
    if (openTown(game) < 0) {
      state.SkipWithError("the town did not open");
      return;
    }
    auto start = Clock::now();
    fps = settle(game, int(state.range(0)));
    state.SetIterationTime(seconds(start, Clock::now()));
    game.type("quit();");
  }
  state.counters["fps"] = fps;
}
BENCHMARK(BM_TownFramesPerSecond)->Arg(12)->Arg(200)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Real milliseconds a frame with one 32 ms tick a frame and no drawing,
// over 300 frames after 10 to settle (the game's own clock counts the
// frames: each advances it by the tick). $fps::real is not used here: it is
// published at most every 0.75 s of real time, so a short run of fast frames
// would still read the figure of the drawn frames before.
double msPerTick(Game &game)
{
  game.type("$timeAdvance = 32; $frameSkip = 100000;");
  game.type("function B_ticks(%n) { $B::start = getRealTime(); schedule(%n * 32, 0, B_ticked, %n); } "
            "function B_ticked(%n) { echo(\"B: ms a tick \" @ (getRealTime() - $B::start) / %n); }");
  game.type("schedule(320, 0, B_ticks, 300);");
  std::string line = game.waitFor("B: ms a tick ");
  return line.empty() ? 0 : std::atof(line.c_str() + 14);
}

void BM_TownTickCostPerSettler(benchmark::State &state)
{
  prepareEnvironment();
  double base = 0, loaded = 0;
  const int settlers = int(state.range(0));
  for (auto _ : state) {
    auto start = Clock::now();
    Game game({});
    if (openTown(game) < 0) {
      state.SkipWithError("the town did not open");
      return;
    }
    base = msPerTick(game);
    if (!addSettlers(game, settlers)) {
      state.SkipWithError("no settlers were added");
      return;
    }
    loaded = msPerTick(game);
    game.type("quit();");
    state.SetIterationTime(seconds(start, Clock::now()));
  }
  state.counters["baseMsPerTick"] = base;
  state.counters["msPerTick"] = loaded;
  if (base > 0 && loaded > 0)
    state.counters["usPerSettler"] = (loaded - base) / double(settlers - 12) * 1e3;
}
BENCHMARK(BM_TownTickCostPerSettler)->Arg(200)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
