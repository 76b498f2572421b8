// The bundled demo as a player meets it, on SDL's offscreen driver (Mesa's
// llvmpipe) at 800 x 600: the time from starting kvgame to its main menu,
// from the start of the demo to the mission's first frame, and the frames a
// second the mission then runs at (the engine's $fps::real after 3 s). The
// big missions: the demo mission with its houses copied to 1,200 and 10,000
// shapes (written next to kvgame from its own demo.mis), timed from "mission
// loaded" until the client's ghost count has stood still for a second, with
// the frames a second and the peak memory then, and the processor time of
// all the program's threads and of its main thread alone per drawn frame
// over those 3 s (less at the mercy of a loaded machine than the frames a
// second). KVBENCH_GAME names another kvgame in the same folder to measure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// missions/bench<shapes>.mis and a prefs file that starts it; false when
// demo.mis has no StaticShape to copy before.
bool writeBigMission(int shapes, std::string &prefs)
{
  const std::filesystem::path dir = std::filesystem::path(KV_GAME_EXE).parent_path();
  std::ifstream in(dir / "missions" / "demo.mis");
  std::stringstream text;
  text << in.rdbuf();
  std::string mission = text.str();
  const size_t at = mission.find("      new StaticShape(");
  if (at == std::string::npos)
    return false;
  // The demo has 12 shapes; the copies stand on a square grid 4 m apart.
  std::string copies;
  const int side = 1 + int(std::sqrt(double(shapes)));
  for (int i = 12; i < shapes; ++i) {
    copies += "      new StaticShape() {\n         dataBlock = \"HouseData\";\n         position = \"" +
              std::to_string(60 + (i % side) * 4) + " " + std::to_string(40 + (i / side) * 4) +
              " 0\";\n         rotation = \"0 0 1 " + std::to_string(i * 37 % 360) +
              "\";\n         scale = \"1 1 1\";\n      };\n";
  }
  mission.insert(at, copies);
  const std::string name = "bench" + std::to_string(shapes);
  std::ofstream(dir / "missions" / (name + ".mis")) << mission;
  prefs = "client/" + name + "Prefs.cs";
  std::ofstream(dir / prefs) << "$pref::Demo::mission = \"missions/" << name << ".mis\";\n";
  return true;
}

void BM_BigMission(benchmark::State &state)
{
  prepareEnvironment();
  const int shapes = int(state.range(0));
  std::string prefs;
  if (shapes > 12 && !writeBigMission(shapes, prefs)) {
    state.SkipWithError("demo.mis has no shape to copy");
    return;
  }
  double fps = 0, ghosts = 0, peak = 0, cpuPerFrame = 0, mainPerFrame = 0;
  for (auto _ : state) {
    std::vector<std::string> args{"-demo"};
    if (!prefs.empty())
      args = {"-prefs", prefs, "-demo"};
    Game game(args);
    if (game.waitFor("Demo: mission loaded", 120).empty()) {
      state.SkipWithError("the mission did not load");
      return;
    }
    // The client's ghost count, until it has not changed for a second.
    game.type("function benchGhosts(%last, %since, %start) { %n = ServerConnection.getGhostsActive(); "
              "%now = getRealTime(); if (%n != %last) %since = %now; if (%now - %since >= 1000) "
              "echo(\"B: ghosts \" @ %n SPC %since - %start); else schedule(20, 0, benchGhosts, %n, %since, %start); }"
              "benchGhosts(-1, getRealTime(), getRealTime());");
    const std::string line = game.waitFor("B: ghosts ", 600);
    if (line.empty()) {
      state.SkipWithError("the ghosts did not settle");
      return;
    }
    int count = 0, ms = 0;
    std::sscanf(line.c_str(), "B: ghosts %d %d", &count, &ms);
    state.SetIterationTime(ms / 1000.0);
    state.PauseTiming();
    ghosts = count;
    game.type("echo(\"B: frames \" @ $KVControl::worldFrames);");
    const std::string before = game.waitFor("B: frames ");
    const double cpuBefore = game.cpuSeconds(), mainBefore = game.cpuSeconds(true);
    game.type("schedule(3000, 0, eval, \"echo(\\\"B: fps \\\" @ $fps::real SPC $KVControl::worldFrames); quit();\");");
    const std::string fpsLine = game.waitFor("B: fps ");
    const double cpuAfter = game.cpuSeconds(), mainAfter = game.cpuSeconds(true);
    double frames = 0;
    fps = fpsLine.empty() ? 0 : std::atof(fpsLine.c_str() + 7);
    if (!fpsLine.empty() && !before.empty())
      frames = std::atof(std::strrchr(fpsLine.c_str(), ' ') + 1) - std::atof(before.c_str() + 10);
    cpuPerFrame = frames > 0 ? (cpuAfter - cpuBefore) * 1000.0 / frames : 0;
    mainPerFrame = frames > 0 ? (mainAfter - mainBefore) * 1000.0 / frames : 0;
    peak = double(game.peakKilobytes());
    state.ResumeTiming();
  }
  state.counters["ghosts"] = ghosts;
  state.counters["missionFps"] = fps;
  state.counters["cpuMsPerFrame"] = cpuPerFrame;
  state.counters["mainMsPerFrame"] = mainPerFrame;
  state.counters["peakMB"] = peak / 1024.0;
}
BENCHMARK(BM_BigMission)->Arg(12)->Arg(1200)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
