// 10,000 boxes in the scene container: radius searches and ray casts
// through the bins against a scan of every object.
//   build/benchmarks/scene/bench_scene
#include <benchmark/benchmark.h>

#include "console/core/console.h"
#include "sim/sceneObject.h"

#include <random>
#include <vector>

namespace {

class BenchBox : public SceneObject {
public:
  BenchBox(const Point3F &position, F32 half)
  {
    // The same bit as the mask 1 that the container's searches and ray casts are given.
    mTypeMask = 1;
    mObjBox = Box3F(-half, -half, -half, half, half, half);
    MatrixF mat(true);
    mat.setColumn(3, position);
    setTransform(mat);
  }
  // The ray comes in object space, where the box is centred on the origin; the scan of every
  // object has to transform its rays before calling this.
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    return castRayOnBox(start, end, info);
  }
};

struct Scene {
  Container container;
  std::vector<BenchBox *> objects;
  std::vector<Point3F> queries;
  std::vector<std::pair<Point3F, Point3F>> rays;

  Scene()
  {
    std::mt19937 random(3);
    std::uniform_real_distribution<F32> place(0.0f, 4096.0f), size(0.5f, 4.0f), step(-60.0f, 60.0f);
    for (int i = 0; i < 10000; i++) {
      BenchBox *box = new BenchBox(Point3F(place(random), place(random), 0.0f), size(random));
      container.addObject(box);
      objects.push_back(box);
    }
    for (int i = 0; i < 256; i++) {
      // Rays start at z 1 and end at z -1, so they cross the plane of the box centres halfway
      // along.
      const Point3F start(place(random), place(random), 1.0f);
      queries.push_back(start);
      rays.push_back({start, start + Point3F(step(random), step(random), -2.0f)});
    }
  }
  ~Scene()
  {
    for (BenchBox *box : objects)
      delete box;
  }
};

Scene &scene()
{
  // Built on the first call, before the caller's timed loop, then shared, so the container and the
  // scans answer the same queries over the same boxes.
  static Scene *instance = new Scene;
  return *instance;
}

// With 10,000 boxes over 4096 x 4096 units, a search of this radius meets about one box.
const F32 Radius = 20.0f;

void BM_ContainerRadiusSearch(benchmark::State &state)
{
  Scene &s = scene();
  size_t q = 0, found = 0;
  for (auto _ : state) {
    // The container itself holds the state of the search, so one search is run to its end before
    // the next begins.
    s.container.initRadiusSearch(s.queries[q++ % s.queries.size()], Radius, 1);
    while (s.container.radiusSearchNext())
      found++;
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_ContainerRadiusSearch);

void BM_BruteForceRadiusSearch(benchmark::State &state)
{
  Scene &s = scene();
  size_t q = 0;
  std::vector<SceneObject *> found;
  for (auto _ : state) {
    const Point3F &p = s.queries[q++ % s.queries.size()];
    found.clear();
    for (BenchBox *box : s.objects) {
      const Box3F &b = box->getWorldBox();
      // Squared distance from the point to the nearest point of the box; an axis on which the
      // point lies within the box adds nothing. A point 5 outside on x and 12 on y gets 25 + 144 =
      // 169, below 400, and the box is found.
      F32 d2 = 0.0f;
      for (int a = 0; a < 3; a++) {
        if (p[a] < b.min[a])
          d2 += (b.min[a] - p[a]) * (b.min[a] - p[a]);
        else if (p[a] > b.max[a])
          d2 += (p[a] - b.max[a]) * (p[a] - b.max[a]);
      }
      if (d2 < Radius * Radius)
        found.push_back(box);
    }
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_BruteForceRadiusSearch);

void BM_ContainerRayCast(benchmark::State &state)
{
  Scene &s = scene();
  size_t q = 0;
  for (auto _ : state) {
    const auto &ray = s.rays[q++ % s.rays.size()];
    RayHit hit;
    benchmark::DoNotOptimize(s.container.castRay(ray.first, ray.second, 1, &hit));
  }
}
BENCHMARK(BM_ContainerRayCast);

void BM_BruteForceRayCast(benchmark::State &state)
{
  Scene &s = scene();
  size_t q = 0;
  for (auto _ : state) {
    const auto &ray = s.rays[q++ % s.rays.size()];
    // Starts above the t expected of a hit, so the first hit replaces it and 2 at the end means
    // that nothing was hit.
    F32 best = 2.0f;
    for (BenchBox *box : s.objects) {
      Point3F start, end;
      // Both ends are moved into the box's own space, as its castRay expects.
      box->getWorldTransform().mulP(ray.first, start);
      box->getWorldTransform().mulP(ray.second, end);
      RayHit hit;
      if (box->castRay(start, end, &hit) && hit.t < best)
        best = hit.t;
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_BruteForceRayCast);

} // namespace

BENCHMARK_MAIN();
