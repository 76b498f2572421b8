// The town with 600 and 1,000 working settlers (a mission written from the
// bundled one) at 800 x 600 on llvmpipe, drawn as a player sees it (lit by the
// mission lighting pass, chimney smoke, a shower with lightning, the
// replicated foliage and stones, the hall's interior) against the same town
// with those subsystems off: unlit terrain (the lighting pass skipped), no
// smoke or fire effects and no disasters' effects, no weather, no
// replicators, no interior. Each town runs in a process of its own; the
// figures are the frames a second (frames counted over 6 s of real time) and
// the main thread's processor ms a frame, with the ratio of the two towns'
// frame rates, and the lit town's own 12 settlers for reference. A town
// whose client got no control object drew no world: the row fails (a
// connection ghosts at most 4,096 objects, and each settler brings about six
// always-sent ones, so about 640 settlers are the most a drawn town holds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/kvgameProcess.h"
#include "town/townMission.h"

namespace {

using namespace kvbench;

// Before "New town": the mission is not lit (the terrain keeps its unlit
// light map).
const char *kUnlit =
    "function clientLightMission() { setLoadingProgress(0.9, \"Lighting the mission\"); "
    "echo(\"B: unlit\"); $Client::lightingDone = false; onMissionLightingDone(); }";

// Once the town runs: its effects, weather, replicators and interior go.
// (A console line holds at most a few hundred characters: one statement a
// line.)
const char *kOff[] = {
    "function townFxTick() {} function townLateDisasters() {} function townShower() {}",
    "function BS_nodes() { %n = 0; for (%i = 0; %i < ServerGroup.getCount(); %i++) "
    "if (ServerGroup.getObject(%i).getClassName() $= \"ParticleEmitterNode\") %n++; return %n; }",
    "function BS_noFx(%o) { townFxSet(%o, \"chimney\", \"\"); townFxSet(%o, \"flame\", \"\"); "
    "townFxSet(%o, \"smoke\", \"\"); }",
    "function BS_gone(%names) { for (%i = 0; %i < getWordCount(%names); %i++) "
    "if (isObject(getWord(%names, %i))) getWord(%names, %i).delete(); }",
    "function BS_off() { cancel($TownFx::tickEvent); townStopWeather(); "
    "for (%i = 0; %i < TownObjects.getCount(); %i++) BS_noFx(TownObjects.getObject(%i)); "
    "BS_gone(\"TownShower TownStorm TownInterior TownGrass TownBushes TownStones\"); "
    "echo(\"B: off nodes \" @ BS_nodes()); }",
    "BS_off();",
};

// The town as played, with a shower and its lightning started at once (the
// first is due only after four minutes); the smoke nodes counted.
const char *kOn[] = {
    "function BS_nodes() { %n = 0; for (%i = 0; %i < ServerGroup.getCount(); %i++) "
    "if (ServerGroup.getObject(%i).getClassName() $= \"ParticleEmitterNode\") %n++; return %n; }",
    "townShower(); echo(\"B: on nodes \" @ BS_nodes() SPC isObject(TownInterior) SPC isObject(TownGrass));",
};

struct Figures {
  double fps = 0, mainMs = 0;
  int nodes = 0, settlers = 0, working = 0;
};

// One town in its own process; false (with the reason) when a step failed.
bool measure(bool subsystems, const std::string &mission, Figures &out, std::string &error)
{
  Game game({});
  if (game.waitFor("Demo: main menu").empty())
    return error = "no main menu", false;
  if (!subsystems)
    game.type(kUnlit);
  game.type("$pref::Town::mission = \"" + (mission.empty() ? std::string(kBundledTown) : mission) + "\";");
  game.type("MainMenuGui::onNewTown();");
  if (!subsystems && game.waitFor("B: unlit", 60).empty())
    return error = "the lighting pass was not skipped", false;
  if (game.waitFor("Town: ready", 120).empty())
    return error = "the town did not open", false;
  if (subsystems)
    for (const char *line : kOn)
      game.type(line);
  else
    for (const char *line : kOff)
      game.type(line);
  const std::string state = game.waitFor(subsystems ? "B: on nodes " : "B: off nodes ");
  if (state.empty())
    return error = "the subsystems were not set", false;
  out.nodes = std::atoi(state.c_str() + (subsystems ? 12 : 13));
  // Two seconds for the shower to swell and the deletions to reach the client.
  game.type("schedule(2000, 0, eval, \"echo(\\\"B: frames \\\" @ $TSControl::frameCount);\");");
  const std::string before = game.waitFor("B: frames ");
  const auto start = Clock::now();
  const double mainBefore = game.cpuSeconds(true);
  game.type("schedule(6000, 0, eval, \"echo(\\\"B: frames \\\" @ $TSControl::frameCount);\");");
  const std::string after = game.waitFor("B: frames ");
  const double real = seconds(start, Clock::now());
  const double mainAfter = game.cpuSeconds(true);
  if (!clientHasControlObject(game))
    return error = kNoWorldDrawn, false;
  // Counted after the frames, not to be timed with them.
  for (const char *line : kCountSettlers)
    game.type(line);
  const std::string count = game.waitFor("B: settlers ");
  std::sscanf(count.c_str(), "B: settlers %d %d", &out.settlers, &out.working);
  game.type("quit();");
  if (count.empty())
    return error = "no settler count", false;
  if (before.empty() || after.empty())
    return error = "no frame count", false;
  const double frames = std::atof(after.c_str() + 10) - std::atof(before.c_str() + 10);
  if (frames <= 0)
    return error = "no frames drawn", false;
  out.fps = frames / real;
  out.mainMs = (mainAfter - mainBefore) * 1000.0 / frames;
  return true;
}

// The towns off and on in turn, three times, so that the machine's load
// falls on both alike; the medians.
constexpr int kPairs = 3;

void BM_TownSubsystems(benchmark::State &state)
{
  prepareEnvironment();
  const int settlers = int(state.range(0));
  Figures small, on, off;
  std::vector<double> onFps, offFps, onMain, offMain;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string error;
    // The town's own 12 settlers, lit afresh (the cache written for the
    // towns after it).
    std::string mission;
    if (!writeTownMission(settlers, mission)) {
      state.SkipWithError("town.mis has no TownObjects group");
      return;
    }
    bool ok = measure(true, "", small, error);
    for (int i = 0; ok && i < kPairs; i++) {
      ok = measure(false, mission, off, error) && measure(true, mission, on, error);
      offFps.push_back(off.fps);
      offMain.push_back(off.mainMs);
      onFps.push_back(on.fps);
      onMain.push_back(on.mainMs);
    }
    if (!ok) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(seconds(start, Clock::now()));
  }
  state.counters["fps12"] = small.fps;
  state.counters["mainMs12"] = small.mainMs;
  state.counters["onFps"] = median(onFps);
  state.counters["offFps"] = median(offFps);
  state.counters["fpsRatio"] = median(offFps) > 0 ? median(onFps) / median(offFps) : 0;
  state.counters["onMainMs"] = median(onMain);
  state.counters["offMainMs"] = median(offMain);
  state.counters["settlers"] = on.settlers;
  state.counters["working"] = on.working;
  state.counters["onNodes"] = on.nodes;
  state.counters["offNodes"] = off.nodes;
}
BENCHMARK(BM_TownSubsystems)->Arg(600)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
