// Light selection for a frame: 1,000 lit objects among 200 registered lights
// (collect, score, sort, cut), against a plain loop that scores every light
// for every object and keeps the best by a full sort of copies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "lightingSystem/lightInfo.h"

namespace {

// Times choosing at most 10 lights per box in two ways on identical data. makeScene draws lights
// and boxes from a fixed seed, so both rows get the same scene, built before their timed loops.
// One row registers the lights with a LightManager and reads back its best list for each box. The
// other uses a manager only for scoreLight and does the sorting and cutting itself.
struct Scene {
  std::vector<LightInfo> lights;
  std::vector<Box3F> boxes;
};

Scene makeScene(U32 lightCount, U32 objectCount)
{
  std::mt19937 rng(78);
  std::uniform_real_distribution<F32> place(0.0f, 512.0f), radius(4.0f, 30.0f), grey(0.2f, 1.0f);
  Scene scene;
  LightInfo sun;
  sun.mType = LightInfo::Vector;
  sun.mColor.set(0.8f, 0.8f, 0.7f, 1);
  sun.mAmbient.set(0.3f, 0.3f, 0.3f, 1);
  scene.lights.push_back(sun);
  while (scene.lights.size() < lightCount) {
    LightInfo light;
    // The size before the push is the new light's index, so 5, 10 and on to 195 become spots: 200
    // lights are 1 sun, 39 spots and 160 points.
    light.mType = scene.lights.size() % 5 == 0 ? LightInfo::Spot : LightInfo::Point;
    light.mPos.set(place(rng), place(rng), 10.0f);
    light.mRadius = radius(rng);
    const F32 g = grey(rng);
    light.mColor.set(g, g * 0.9f, g * 0.7f, 1);
    light.mSpotPlane.set(0, 0, -1, 10.0f);
    scene.lights.push_back(light);
  }
  for (U32 i = 0; i < objectCount; ++i) {
    const Point3F c(place(rng), place(rng), 1.0f);
    scene.boxes.emplace_back(c - Point3F(1, 1, 1), c + Point3F(1, 1, 2));
  }
  return scene;
}

void BM_ManagerSelection(benchmark::State &state)
{
  Scene scene = makeScene(200, 1000);
  LightManager manager;
  // The manager is handed addresses of vector elements, so scene.lights must not grow while the
  // manager is in use.
  for (LightInfo &light : scene.lights)
    manager.addLight(&light);
  size_t kept = 0;
  for (auto _ : state) {
    for (const Box3F &box : scene.boxes) {
      manager.getBestLights(box, 10, false);
      kept += manager.getBestLightList().size();
    }
  }
  benchmark::DoNotOptimize(kept);
  state.counters["objects/s"] = benchmark::Counter(F64(state.iterations()) * 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ManagerSelection)->Unit(benchmark::kMillisecond);

// Every light scored for every object, copies sorted in full.
void BM_PlainLoop(benchmark::State &state)
{
  Scene scene = makeScene(200, 1000);
  LightManager scorer;
  std::vector<std::pair<S32, const LightInfo *>> scored;
  size_t kept = 0;
  for (auto _ : state) {
    for (const Box3F &box : scene.boxes) {
      scored.clear();
      for (LightInfo &light : scene.lights)
        scored.emplace_back(scorer.scoreLight(light, box, false), &light);
      std::sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
      size_t n = 0;
      // The descending order lets the count stop at the first score that is not positive: 40, 12,
      // 0 keeps 2, while 15 positive scores keep 10.
      while (n < scored.size() && n < 10 && scored[n].first > 0)
        ++n;
      kept += n;
    }
  }
  benchmark::DoNotOptimize(kept);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
