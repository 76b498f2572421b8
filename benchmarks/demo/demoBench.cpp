// The bundled demo as a player meets it, on SDL's offscreen driver (Mesa's
// llvmpipe) at 800 x 600: the time from starting kvgame to its main menu,
// from the start of the demo to the mission's first frame, and the frames a
// second the mission then runs at (the engine's $fps::real after 3 s).
#include <benchmark/benchmark.h>

#include <string>

#include "support/kvgameProcess.h"

namespace {

using namespace kvbench;

void BM_StartToMenu(benchmark::State &state)
{
  prepareEnvironment();
  for (auto _ : state) {
    auto start = Clock::now();
    Game game({"-quit"});
    if (game.waitFor("Demo: main menu").empty()) {
      state.SkipWithError("no main menu");
      return;
    }
    state.SetIterationTime(seconds(start, Clock::now()));
  }
}
BENCHMARK(BM_StartToMenu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StartToFirstMissionFrame(benchmark::State &state)
{
  prepareEnvironment();
  double fps = 0;
  for (auto _ : state) {
    Game game({"-demo"});
    if (game.waitFor("Demo: starting").empty()) {
      state.SkipWithError("the demo did not start");
      return;
    }
    auto start = Clock::now();
    if (game.waitFor("Demo: mission loaded").empty()) {
      state.SkipWithError("the mission did not load");
      return;
    }
    state.SetIterationTime(seconds(start, Clock::now()));
    state.PauseTiming();
    game.type("schedule(3000, 0, eval, \"echo(\\\"B: fps \\\" @ $fps::real); quit();\");");
    std::string line = game.waitFor("B: fps ");
    fps = line.empty() ? 0 : std::atof(line.c_str() + 7);
    state.ResumeTiming();
  }
  state.counters["missionFps"] = fps;
}
BENCHMARK(BM_StartToFirstMissionFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
