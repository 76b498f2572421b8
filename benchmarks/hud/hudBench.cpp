// A frame's floating HUD over N visible units (half the player's, half an
// enemy's) on a 512-square map seen from above: every unit's health bar
// placed on the screen, and the minimap's icons with the sight test of the
// enemies against the player's units through a grid. The sight test done
// against every tracked unit (N x M) is measured beside it as the
// reference. Beside them: deleting 1,000 and 10,000 of the player's
// settlers with their notify links and minimap tracking.
//   build/benchmarks/hud/bench_hud
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/UI/kvControl.h"
#include "game/UI/kvGuiTarget.h"
#include "game/UI/kvMinimap.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netStringTable.h"

using namespace KVG;

namespace {

struct Units {
  std::vector<KVGameObj *> objects;
  std::vector<KVHealthBar *> bars;
  KVGameObjList *list = nullptr;
  KVMinimap *minimap = nullptr;
};

struct World {
  ObjectMan *objects = nullptr;
  std::map<S32, Units> sizes;

  World()
  {
    Con::init();
    NetStringTable::create();
    Sim::init();
    objects = new ObjectMan;
    objects->Init();
    Con::evaluate("datablock KVGameObjData(BenchSettler) { healthMax = 100; sightRange = 12; };", false, nullptr);
    SimObject *map = new SimObject;
    map->registerObjectWithName("Terrain");
    map->setDataField(StringTable->insert("mapSizeX"), nullptr, "512");
    map->setDataField(StringTable->insert("mapSizeY"), nullptr, "512");
    map->setDataField(StringTable->insert("squareSize"), nullptr, "1");
    KVControl *view = new KVControl;
    view->registerObjectWithName("PlayGui");
    const F64 n = 1.0, f = 2000.0, aspect = 800.0 / 600.0;
    const F64 modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -300, 1};
    const F64 projection[16] = {1 / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
    const S32 viewport[4] = {0, 600, 800, -600};
    view->setSavedState(modelview, projection, viewport);
  }

  Units &units(S32 count)
  {
    auto found = sizes.find(count);
    if (found != sizes.end())
      return found->second;
    Units &u = sizes[count];
    std::mt19937 random{U32(count)};
    // On the screen: within 300 units of the middle.
    std::uniform_real_distribution<F32> place(-250.0f, 250.0f);
    GameBaseData *data = dynamic_cast<GameBaseData *>(Sim::findObject("BenchSettler"));
    u.list = new KVGameObjList;
    u.list->registerObject();
    for (S32 i = 0; i < count; ++i) {
      KVGameObj *object = new KVGameObj;
      object->setDataBlock(data);
      object->SetTeam(i % 2 ? 2 : 1);
      object->registerObject();
      object->setPosition(Point3F(place(random), place(random), 0.0f));
      u.objects.push_back(object);
      u.list->AddObject(object->getId());
      KVHealthBar *bar = new KVHealthBar;
      bar->mTarget = S32(object->getId());
      bar->mForcedExtent.set(24, 4);
      bar->mHealthExtent.set(22, 2);
      bar->registerObject();
      u.bars.push_back(bar);
    }
    u.minimap = new KVMinimap;
    u.minimap->registerObject();
    u.minimap->SetRenderRect(RectI(600, 400, 180, 180));
    return u;
  }

  void track(const Units &u)
  {
    KVMinimap::ClearTrackedObjects();
    for (KVGameObj *object : u.objects)
      if (object->IsOnTeam(OST_PLAYER))
        KVMinimap::AddTrackedObject(object);
  }
};

World &world()
{
  static World *w = new World;
  return *w;
}

void HudFrame(benchmark::State &state)
{
  Units &u = world().units(S32(state.range(0)));
  world().track(u);
  Vector<KVMinimap::Icon> icons;
  for (auto _ : state) {
    S32 placed = 0;
    for (KVHealthBar *bar : u.bars)
      if (bar->UpdateTarget()) {
        bar->RestoreBounds();
        ++placed;
      }
    icons.clear();
    u.minimap->CollectIcons(u.list, CID_CHARACTER, icons);
    benchmark::DoNotOptimize(placed);
    benchmark::DoNotOptimize(icons.size());
  }
  state.counters["icons"] = F64(icons.size());
}
BENCHMARK(HudFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The minimap's sight test alone, through the grid.
void MinimapSightGrid(benchmark::State &state)
{
  Units &u = world().units(S32(state.range(0)));
  world().track(u);
  Vector<KVMinimap::Icon> icons;
  for (auto _ : state) {
    icons.clear();
    u.minimap->CollectIcons(u.list, CID_CHARACTER, icons);
    benchmark::DoNotOptimize(icons.size());
  }
}
BENCHMARK(MinimapSightGrid)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The reference: each enemy against every tracked unit.
void MinimapSightEveryPair(benchmark::State &state)
{
  Units &u = world().units(S32(state.range(0)));
  std::vector<KVGameObj *> own;
  for (KVGameObj *object : u.objects)
    if (object->IsOnTeam(OST_PLAYER))
      own.push_back(object);
  for (auto _ : state) {
    S32 seen = 0;
    for (KVGameObj *object : u.objects) {
      if (object->IsOnTeam(OST_PLAYER)) {
        ++seen;
        continue;
      }
      const Point3F p = object->getPosition();
      const F32 r = object->GetSightRange();
      for (KVGameObj *tracked : own) {
        const Point3F q = tracked->getPosition();
        if ((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) <= r * r) {
          ++seen;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(MinimapSightEveryPair)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Deleting N of the player's settlers, oldest first, as a town does: each
// in a set, tracked by the minimap and watching the one hall.
void SettlersDeleted(benchmark::State &state)
{
  world();
  GameBaseData *data = dynamic_cast<GameBaseData *>(Sim::findObject("BenchSettler"));
  SimSet *town = new SimSet;
  town->registerObject();
  SimObject *hall = new SimObject;
  hall->registerObject();
  std::vector<KVGameObj *> settlers;
  for (auto _ : state) {
    state.PauseTiming();
    KVMinimap::ClearTrackedObjects();
    settlers.clear();
    for (S64 i = 0; i < state.range(0); ++i) {
      KVGameObj *object = new KVGameObj;
      object->setDataBlock(data);
      object->SetTeam(1);
      object->registerObject();
      town->addObject(object);
      object->deleteNotify(hall);
      settlers.push_back(object);
    }
    state.ResumeTiming();
    for (KVGameObj *object : settlers)
      object->deleteObject();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  hall->deleteObject();
  town->deleteObject();
}
BENCHMARK(SettlersDeleted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
