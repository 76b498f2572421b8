// The foliage replicator's frame: 50,000 billboards over a ring of 500
// units round a camera 5 units above flat ground, looking along +y. The
// list alone (the quad tree's visible leaves against every item tested
// against the view, and against a plain copy of the list) and whole
// frames drawn through SceneGraph::renderScene at 800 x 600 with culling on
// and off. Headless:
//   SDL_VIDEODRIVER=offscreen build/benchmarks/foliage/bench_foliage
#include <benchmark/benchmark.h>

#include "collision/collision.h"
#include "core/stringTable.h"
#include "game/fx/fxFoliageReplicator.h"
#include "support/glFrameScene.h"

namespace {

// Flat ground 5 units below the camera, as terrain.
class BenchGround : public SceneObject {
  typedef SceneObject Parent;

public:
  BenchGround()
  {
    mTypeMask = 0x20;
    mObjBox = Box3F(Point3F(-5000, -5000, -1), Point3F(5000, 5000, 1));
  }
  bool onAdd() override
  {
    if (!Parent::onAdd())
      return false;
    resetWorldBox();
    addToScene();
    return true;
  }
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    if (start.z <= 0.0f || end.z > 0.0f)
      return false;
    info->t = start.z / (start.z - end.z);
    info->object = this;
    info->normal.set(0, 0, 1);
    return true;
  }
};

fxFoliageReplicator *replicator()
{
  static fxFoliageReplicator *made = [] {
    benchFrame::openScene("foliage benchmark");
    BenchGround *ground = new BenchGround;
    ground->addNetFlags(NetObject::IsGhost);
    ground->setPosition(Point3F(0, 0, -5));
    ground->registerObject();
    fxFoliageReplicator *f = new fxFoliageReplicator;
    f->addNetFlags(NetObject::IsGhost);
    f->seed = 1;
    f->foliageCount = 50000;
    f->foliageFile = StringTable->insert("");
    f->area.outerRadiusX = f->area.outerRadiusY = 500;
    f->cullResolution = 16;
    f->registerObject();
    f->foliageFile = StringTable->insert("grass");
    f->createFoliage();
    return f;
  }();
  return made;
}

// The culler of the frame's view: the origin along +y, the far plane at
// the end of the fade.
fxFoliageCuller viewCuller(const fxFoliageReplicator *f)
{
  const F32 far = f->viewDistance + f->fadeInRegion;
  const F32 k = far / 0.5f;
  const Point3F corners[4] = {Point3F(-0.5f * k, far, 0.375f * k), Point3F(-0.5f * k, far, -0.375f * k),
                              Point3F(0.5f * k, far, 0.375f * k), Point3F(0.5f * k, far, -0.375f * k)};
  fxFoliageCuller culler;
  culler.setup(Point3F(0, 0, 0), corners);
  return culler;
}

void List(benchmark::State &state)
{
  fxFoliageReplicator *f = replicator();
  f->useCulling = state.range(0) != 0;
  const fxFoliageCuller culler = viewCuller(f);
  Vector<fxFoliageItem *> list;
  for (auto _ : state) {
    f->buildRenderList(&culler, list);
    benchmark::DoNotOptimize(list.address());
  }
  state.counters["listed"] = F64(list.size());
  state.counters["items"] = F64(f->getItems().size());
}
BENCHMARK(List)->Arg(1)->Arg(0)->ArgName("culling")->Unit(benchmark::kMicrosecond);

// The anchor of the culled list: every item's box tested against the view.
void ListEveryItemTested(benchmark::State &state)
{
  fxFoliageReplicator *f = replicator();
  const fxFoliageCuller culler = viewCuller(f);
  const MatrixF &transform = f->getRenderTransform();
  Vector<fxFoliageItem *> list;
  for (auto _ : state) {
    list.clear();
    for (fxFoliageItem *item : f->getItems())
      if (culler.isBoxVisible(item->cullBox, transform))
        list.push_back(item);
    benchmark::DoNotOptimize(list.address());
  }
  state.counters["listed"] = F64(list.size());
  state.counters["items"] = F64(f->getItems().size());
}
BENCHMARK(ListEveryItemTested)->Unit(benchmark::kMicrosecond);

void Frame(benchmark::State &state)
{
  fxFoliageReplicator *f = replicator();
  if (!benchFrame::openScene("foliage benchmark")) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  f->useCulling = state.range(0) != 0;
  benchFrame::renderFrame();
  for (auto _ : state)
    benchFrame::renderFrame();
  state.counters["fps"] = benchmark::Counter(F64(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["drawn"] = F64(f->getLastDrawnCount());
}
BENCHMARK(Frame)->Arg(1)->Arg(0)->ArgName("culling")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
