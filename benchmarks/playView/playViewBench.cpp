// The play view's point pick and area pick over 10,000 boxes in the
// client's scene, seen from above as the god camera sees the town.
//   build/benchmarks/playView/bench_playView
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "collision/collision.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/UI/kvControl.h"
#include "sim/netStringTable.h"
#include "sim/sceneObject.h"

using KVG::KVControl;

namespace {

// Measures mouse picking through KVControl against a fixed, seeded town of boxes. Town is built
// once, on first use, and both rows share it along with its view. Each row first aims with
// UpdateMouseRay, which takes a pixel and the camera position, and then picks. The area row sets
// one corner, calls AreaSelectStart and sets the opposite corner before its loop, so only AreaPick
// is timed.
class BenchBox : public SceneObject {
public:
  BenchBox(const Point3F &position, const Point3F &half, U32 type)
  {
    mTypeMask = type;
    mObjBox = Box3F(-half, half);
    MatrixF mat(true);
    mat.setColumn(3, position);
    setTransform(mat);
  }
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    return castRayOnBox(start, end, info);
  }
  // The centre on the inner side of every plane (the side of the near
  // corners' middle).
  bool testSelectionVolume(const PlaneF planes[4], const Point3F corners[4]) override
  {
    // Comparing signs with the middle works whichever way the planes face. Only the box's centre
    // counts, so a box that merely overlaps the edge of the area is left out.
    const Point3F middle = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    const Point3F centre = getWorldBox().getCenter();
    for (U32 i = 0; i < 4; ++i)
      if ((planes[i].distToPlane(centre) >= 0.0f) != (planes[i].distToPlane(middle) >= 0.0f))
        return false;
    return true;
  }
};

enum : U32 { GroundType = 0x20, CharacterType = 0x10000 };

struct Town {
  std::vector<BenchBox *> objects;
  KVControl *view = nullptr;

  Town()
  {
    Con::init();
    NetStringTable::create();
    Sim::init();
    std::mt19937 random(5);
    std::uniform_real_distribution<F32> place(-1024.0f, 1024.0f);
    // The slab's top lies at height 0, where the 2-unit boxes stand.
    BenchBox *ground = new BenchBox(Point3F(0, 0, -1), Point3F(2048, 2048, 1), GroundType);
    gClientContainer.addObject(ground);
    objects.push_back(ground);
    for (int i = 0; i < 10000; i++) {
      BenchBox *box = new BenchBox(Point3F(place(random), place(random), 1.0f), Point3F(1, 1, 1), CharacterType);
      box->registerObject(); // the pick list keeps ids
      gClientContainer.addObject(box);
      objects.push_back(box);
    }
    // Straight down from 200 over the middle, 90 degrees on 800 x 600.
    view = new KVControl;
    // The column-major modelview moves the world 200 down the view axis, matching gCamera. A
    // vertical scale of 1 gives 90 degrees, so at ground level the view covers about 533 x 400
    // units, roughly 5% of the area the boxes are spread over.
    const F64 n = 1.0, f = 2000.0, aspect = 800.0 / 600.0;
    const F64 modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -200, 1};
    const F64 projection[16] = {1 / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
    // The negative height turns y over: pixel row 0 is the top of the view and row 600 the bottom.
    const S32 viewport[4] = {0, 600, 800, -600};
    view->setSavedState(modelview, projection, viewport);
  }
};

Town &town()
{
  // Never deleted, so the boxes and the view stay valid for each later row.
  static Town *instance = new Town;
  return *instance;
}

const Point3F gCamera(0.0f, 0.0f, 200.0f);

void BM_PointPick(benchmark::State &state)
{
  Town &t = town();
  std::mt19937 random(9);
  std::uniform_int_distribution<S32> x(0, 799), y(0, 599);
  for (auto _ : state) {
    t.view->UpdateMouseRay(Point2I(x(random), y(random)), &gCamera);
    benchmark::DoNotOptimize(KVControl::PickRollover(2000.0f, CharacterType, GroundType));
  }
}

void BM_AreaPick(benchmark::State &state)
{
  Town &t = town();
  const S32 size = S32(state.range(0));
  // The square is centred on the screen: size 200 runs from (300, 200) to (500, 400). At the
  // boxes' centres that is about 133 units a side, so some 42 of the 10,000 boxes are expected
  // inside.
  t.view->UpdateMouseRay(Point2I(400 - size / 2, 300 - size / 2), &gCamera);
  t.view->AreaSelectStart();
  t.view->UpdateMouseRay(Point2I(400 + size / 2, 300 + size / 2), &gCamera);
  for (auto _ : state)
    benchmark::DoNotOptimize(t.view->AreaPick(CharacterType));
  // Reads the list left by the last AreaPick, so the time can be set against the number of boxes
  // found.
  state.counters["picked"] = KVControl::AreaPickList().GetSize();
}

} // namespace

BENCHMARK(BM_PointPick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AreaPick)->Arg(20)->Arg(200)->Arg(600)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
