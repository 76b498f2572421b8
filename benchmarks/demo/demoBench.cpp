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
// second); BM_BigMissionInTurn runs the 12-shape demo and the 1,200-shape
// mission in turn and gives the median ratio of their frame rates.
// KVBENCH_GAME names another kvgame in the same folder to measure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// What one run of a mission shows once its ghosts have settled.
struct MissionFigures {
  double fps = 0, ghosts = 0, settleMs = 0, peakKilobytes = 0, cpuPerFrame = 0, mainPerFrame = 0;
};

// Runs the demo (on the mission of `prefs` when not empty) until the
// client's ghost count has stood still for a second, then counts its frames
// for 3 s; false, with the reason, when a step failed.
bool runBigMission(const std::string &prefs, MissionFigures &out, std::string &error)
{
  std::vector<std::string> args{"-demo"};
  if (!prefs.empty())
    args = {"-prefs", prefs, "-demo"};
  Game game(args);
  if (game.waitFor("Demo: mission loaded", 120).empty())
    return error = "the mission did not load", false;
  // The client's ghost count, until it has not changed for a second.
  game.type("function benchGhosts(%last, %since, %start) { %n = ServerConnection.getGhostsActive(); "
            "%now = getRealTime(); if (%n != %last) %since = %now; if (%now - %since >= 1000) "
            "echo(\"B: ghosts \" @ %n SPC %since - %start); else schedule(20, 0, benchGhosts, %n, %since, %start); }"
            "benchGhosts(-1, getRealTime(), getRealTime());");
  const std::string line = game.waitFor("B: ghosts ", 600);
  if (line.empty())
    return error = "the ghosts did not settle", false;
  int count = 0, ms = 0;
  std::sscanf(line.c_str(), "B: ghosts %d %d", &count, &ms);
  out.ghosts = count;
  out.settleMs = ms;
  game.type("echo(\"B: frames \" @ $KVControl::worldFrames);");
  const std::string before = game.waitFor("B: frames ");
  const double cpuBefore = game.cpuSeconds(), mainBefore = game.cpuSeconds(true);
  game.type("schedule(3000, 0, eval, \"echo(\\\"B: fps \\\" @ $fps::real SPC $KVControl::worldFrames); quit();\");");
  const std::string fpsLine = game.waitFor("B: fps ");
  const double cpuAfter = game.cpuSeconds(), mainAfter = game.cpuSeconds(true);
  double frames = 0;
  out.fps = fpsLine.empty() ? 0 : std::atof(fpsLine.c_str() + 7);
  if (!fpsLine.empty() && !before.empty())
    frames = std::atof(std::strrchr(fpsLine.c_str(), ' ') + 1) - std::atof(before.c_str() + 10);
  out.cpuPerFrame = frames > 0 ? (cpuAfter - cpuBefore) * 1000.0 / frames : 0;
  out.mainPerFrame = frames > 0 ? (mainAfter - mainBefore) * 1000.0 / frames : 0;
  out.peakKilobytes = double(game.peakKilobytes());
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
  MissionFigures f;
  for (auto _ : state) {
    std::string error;
    if (!runBigMission(prefs, f, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(f.settleMs / 1000.0);
  }
  state.counters["ghosts"] = f.ghosts;
  state.counters["missionFps"] = f.fps;
  state.counters["cpuMsPerFrame"] = f.cpuPerFrame;
  state.counters["mainMsPerFrame"] = f.mainPerFrame;
  state.counters["peakMB"] = f.peakKilobytes / 1024.0;
}
BENCHMARK(BM_BigMission)->Arg(12)->Arg(1200)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The 12-shape demo and the big mission in processes of their own in turn,
// five times: a shared machine's speed drifts over minutes, so the ratio of
// each pair's frame rates, and its median, says more than two runs apart.
void BM_BigMissionInTurn(benchmark::State &state)
{
  prepareEnvironment();
  const int shapes = int(state.range(0));
  std::string prefs;
  if (!writeBigMission(shapes, prefs)) {
    state.SkipWithError("demo.mis has no shape to copy");
    return;
  }
  constexpr int kPairs = 5;
  std::vector<double> fps12, fps, ratio, main12, main, cpu12, cpu;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kPairs; i++) {
      MissionFigures a, b;
      std::string error;
      if (!runBigMission("", a, error) || !runBigMission(prefs, b, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      fps12.push_back(a.fps);
      fps.push_back(b.fps);
      ratio.push_back(a.fps > 0 ? b.fps / a.fps : 0);
      main12.push_back(a.mainPerFrame);
      main.push_back(b.mainPerFrame);
      cpu12.push_back(a.cpuPerFrame);
      cpu.push_back(b.cpuPerFrame);
    }
    state.SetIterationTime(seconds(start, Clock::now()));
  }
  state.counters["fps12"] = median(fps12);
  state.counters["fps"] = median(fps);
  state.counters["fpsRatio"] = median(ratio);
  state.counters["fpsRatioLow"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["fpsRatioHigh"] = *std::max_element(ratio.begin(), ratio.end());
  state.counters["mainMs12"] = median(main12);
  state.counters["mainMs"] = median(main);
  state.counters["cpuMs12"] = median(cpu12);
  state.counters["cpuMs"] = median(cpu);
}
BENCHMARK(BM_BigMissionInTurn)->Arg(1200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
