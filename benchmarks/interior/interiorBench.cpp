// Ray casts into a compiled interior of about 2,000 brushes: through the
// BSP, against testing every brush's planes for the same rays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "collision/collision.h"
#include "console/core/console.h"
#include "core/stringTable.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRes.h"
#include "kvinterior/interiorCompiler.h"
#include "math/mRandom.h"

namespace {

// Writes one brush as map text, six faces of three points each. Expects x0 < x1, y0 < y1 and z0 <
// z1.
std::string box(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1)
{
  std::string out = "{\n";
  // A face is a corner a and two directions u and v, written as a + 64u, a, a + 64v. The 64 only
  // spreads the points; they fix a plane, so they may lie beyond a box 16 wide.
  auto face = [&](F32 ax, F32 ay, F32 az, F32 ux, F32 uy, F32 uz, F32 vx, F32 vy, F32 vz) {
    char line[256];
    std::snprintf(line, sizeof(line), "( %g %g %g ) ( %g %g %g ) ( %g %g %g ) stone 0 0 0 1 1\n", ax + ux * 64,
                  ay + uy * 64, az + uz * 64, ax, ay, az, ax + vx * 64, ay + vy * 64, az + vz * 64);
    out += line;
  };
  // On all six faces u cross v points out of the box: here y cross z gives +x. Swapping the two
  // would turn the plane round.
  face(x1, y0, z0, 0, 1, 0, 0, 0, 1);
  face(x0, y0, z0, 0, 0, 1, 0, 1, 0);
  face(x0, y1, z0, 0, 0, 1, 1, 0, 0);
  face(x0, y0, z0, 1, 0, 0, 0, 0, 1);
  face(x0, y0, z1, 1, 0, 0, 0, 1, 0);
  face(x0, y0, z0, 0, 1, 0, 1, 0, 0);
  return out + "}\n";
}

// Built once and shared by both benchmarks, so they cast the same rays at the same brushes,
// compiled in res and as plain planes in brushPlanes.
struct Scene {
  std::unique_ptr<InteriorMapResource> map;
  std::unique_ptr<InteriorResource> res;
  std::vector<std::pair<Point3F, Point3F>> rays;
  std::vector<std::vector<PlaneF>> brushPlanes;
};

static void quiet(ConsoleLogEntry::Level, const char *) {}

// 45 x 45 pillars of varying height on a floor slab: 2,026 brushes.
Scene &scene()
{
  static Scene s = [] {
    _StringTable::create();
    Con::addConsumer(quiet);
    Scene sc;
    std::string text = "{\n\"classname\" \"worldspawn\"\n" + box(-16, -16, -16, 45 * 32 + 16, 45 * 32 + 16, 0);
    // Pillars are 16 wide, 32 apart and 16 to 79 high. For i = 2, j = 5 the height is 16 + 79 % 64
    // = 31.
    for (int i = 0; i < 45; i++)
      for (int j = 0; j < 45; j++)
        text += box(i * 32.0f, j * 32.0f, 0, i * 32.0f + 16, j * 32.0f + 16, 16.0f + F32((i * 7 + j * 13) % 64));
    text += "}\n";
    sc.map = std::make_unique<InteriorMapResource>();
    sc.map->readText(text.data(), U32(text.size()));
    for (const auto &b : sc.map->brushes) {
      std::vector<PlaneF> planes(b->mFaces.mPlaneList.begin(), b->mFaces.mPlaneList.end());
      sc.brushPlanes.push_back(planes);
    }
    std::string error;
    sc.res = compileInterior(*sc.map, {}, error);
    // The fixed seed repeats the same rays in every run, which keeps timings and hit counts
    // comparable.
    MRandomLCG rand(7);
    for (int r = 0; r < 100000; r++) {
      Point3F a(rand.randF() * 1440, rand.randF() * 1440, rand.randF() * 100);
      // Ends lie 20 lower than starts, from -20 to 80, so some rays pass through the floor's top
      // at z = 0.
      Point3F b(rand.randF() * 1440, rand.randF() * 1440, rand.randF() * 100 - 20);
      sc.rays.push_back({a, b});
    }
    return sc;
  }();
  return s;
}

// The segment against one convex brush: the entry fraction, or -1.
F32 clipToBrush(const std::vector<PlaneF> &planes, const Point3F &a, const Point3F &b)
{
  // The part of the segment inside all planes seen so far, as fractions from a to b. Each plane
  // can only narrow it.
  F32 enter = 0, leave = 1;
  for (const PlaneF &p : planes) {
    F32 da = p.distToPlane(a), db = p.distToPlane(b);
    if (da > 0 && db > 0)
      return -1;
    // Wholly behind this plane, so it cuts nothing off. Past this test the two distances differ in
    // sign or one is zero, and da - db cannot be 0.
    if (da <= 0 && db <= 0)
      continue;
    // With da = 3 and db = -1 the crossing is at 3/4; as a is in front, that raises enter.
    F32 t = da / (da - db);
    if (da > 0)
      enter = std::fmax(enter, t);
    else
      leave = std::fmin(leave, t);
    if (enter > leave)
      return -1;
  }
  // Stays 0 when the segment starts inside the brush.
  return enter;
}

void BM_RaysThroughTheTree(benchmark::State &state)
{
  Scene &s = scene();
  Interior &in = *s.res->detailLevels[0];
  U32 hits = 0;
  for (auto _ : state) {
    // Reset per pass, so the counter shows the hits of one pass and not their sum.
    hits = 0;
    RayHit hit;
    for (const auto &r : s.rays)
      hits += in.castRay(r.first, r.second, &hit);
  }
  state.counters["hits"] = hits;
  state.counters["brushes"] = F64(s.brushPlanes.size());
}
BENCHMARK(BM_RaysThroughTheTree)->Unit(benchmark::kMillisecond);

void BM_RaysAgainstEveryBrush(benchmark::State &state)
{
  Scene &s = scene();
  U32 hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const auto &r : s.rays) {
      // 2 is beyond any fraction on the segment and so marks a miss.
      F32 best = 2;
      for (const auto &planes : s.brushPlanes) {
        F32 t = clipToBrush(planes, r.first, r.second);
        if (t >= 0 && t < best)
          best = t;
      }
      hits += best <= 1;
    }
  }
  state.counters["hits"] = hits;
}
// One pass is already about 203 million brush tests (100,000 rays by 2,026 brushes), hence the
// single iteration.
BENCHMARK(BM_RaysAgainstEveryBrush)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
BENCHMARK_MAIN();
