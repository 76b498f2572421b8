// The building production step: every frame's production-state update of
// all producing buildings, one production cycle of each, and a woodcutter's
// target search among trees.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpProp.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/kvResourceStack.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerManager.h"
#include "sim/netStringTable.h"

namespace {

// One microsecond per read: every component sees a time step, and the walk's
// deadline lies well beyond 1,000 buildings.
U64 steppingClock()
{
  // Static, so time runs on across all the benchmarks and never steps back; the first read gives
  // 1.
  static U64 now = 0;
  return ++now;
}

// Each benchmark calls this before anything else. The console, string table and sim come up first
// because the router, managers and script text below build on them.
void setUp()
{
  // The lambda initialises a function-local static, so its body runs on the first call only. A
  // second run would create the router and managers again and redeclare the datablocks.
  static bool ready = [] {
    Con::init();
    NetStringTable::create();
    Sim::init();
    (new KVG::KVMsgRouter)->Init();
    (new KVG::ObjectMan)->Init();
    new KVG::KVTimerManager;
    (new KVG::KVObjectDatabase)->Build();
    // At 1,000,000 ticks per second, one step of steppingClock counts as one microsecond.
    KVG::KVGameObjDB::SetCounter(steppingClock, 1000000);
    KVG::CCmpProp::RegisterComponent(KVG::ObjectMan::GetSingleton());
    // These names are what owner, mills and BM_TargetSearch look up later, so they must match
    // exactly. The town's huge limits and stone stock keep long runs from ending in a full or
    // empty store: 10,000 mills with consumestone 1 need 100,000 passes to use up a billion.
    Con::evaluate("datablock KVGameObjData(BenchMill) { healthMax = 100; };"
                  "datablock KVGameObjData(BenchTree) { healthMax = 100; };"
                  "datablock CCmpPropData(BenchTreeProp) { collectTime = 8; collectCount = 4; };"
                  "datablock CCmpBuildingData(BenchMillData) { employeeMax = 0; producegold = \"3\";"
                  "  producewood = \"1\"; consumestone = \"1\"; produceTime = 5; };"
                  "datablock CCmpTargetBuildingData(BenchCutterData) { employeeMax = 2; producewood = \"0 1 2\";"
                  "  addTargetDatablock = \"BenchTree\"; targetRadius = 40; };"
                  "datablock KVResourceData(BenchTown) { goldMax = 1000000000; woodMax = 1000000000;"
                  "  stoneCount = 1000000000; stoneMax = 1000000000; happinessRates = \"1 1 1 1 1\"; };"
                  "new KVResourceStack(BenchStack) { dataBlock = BenchTown; }; BenchStack.initialize();",
                  false, nullptr);
    return true;
  }();
  (void)ready;
}

// Datablock, team and transform are all set before registerObject, so the object is complete when
// it enters the sim. The caller keeps the raw pointer and ends its life through release.
KVG::KVGameObj *owner(const char *data, const Point3F &at)
{
  auto *object = new KVG::KVGameObj;
  // The cast gives null when the name is unknown or belongs to another kind of object, so data
  // must name a KVGameObjData declared in setUp.
  object->setDataBlock(dynamic_cast<KVG::KVGameObjData *>(Sim::findObject(data)));
  object->SetUnsaved(true);
  object->SetTeam(KVG::OST_PLAYER);
  MatrixF mat(true);
  mat.setPosition(at);
  object->setTransform(mat);
  object->registerObject();
  return object;
}

// Each mill is built in a fixed order: the object, its component, the database entry, then the
// forced state. The result must go to release, or the mills stay in the walk of the next
// benchmark.
std::vector<KVG::KVGameObj *> mills(S64 count)
{
  KVG::ObjectMan *manager = KVG::ObjectMan::GetSingleton();
  auto *data = dynamic_cast<KVG::IDataComponentData *>(Sim::findObject("BenchMillData"));
  std::vector<KVG::KVGameObj *> out;
  for (S64 i = 0; i < count; ++i) {
    // Rows of 100, one unit apart: i = 250 lands at (50, 2).
    KVG::KVGameObj *object = owner("BenchMill", Point3F(F32(i % 100), F32(i / 100), 0.0f));
    KVG::IComponent *component = manager->CreateComponentFromData(data);
    manager->AddComponentToObject(object->getId(), component);
    KVG::KVObjectDatabase::Find()->RegisterObject(object->getId());
    // All mills get the same state here, so every building enters the timed loop on equal terms.
    dynamic_cast<KVG::ICmpBuilding *>(component)->ForceState(2);
    out.push_back(object);
  }
  return out;
}

// Clears the caller's vector as well, so no pointer to a deleted object is left behind.
void release(std::vector<KVG::KVGameObj *> &objects)
{
  for (KVG::KVGameObj *object : objects)
    object->deleteObject();
  objects.clear();
}

// Every frame: the object manager's walk runs each building's
// production-state update (timers already made).
void BM_ProductionStepPerFrame(benchmark::State &state)
{
  setUp();
  std::vector<KVG::KVGameObj *> objects = mills(state.range(0));
  KVG::ObjectMan *manager = KVG::ObjectMan::GetSingleton();
  // This untimed walk takes the one-off cost of making the timers, which leaves only the steady
  // per-frame work in the loop.
  manager->GetDatabase()->Update(0.016f);
  // The first mill stands for all of them in the "timer" counter. front() needs a non-empty list,
  // which the registered sizes of 100 and up give.
  KVG::ICmpBuilding *first = KVG::GetBuildingCmp(objects.front()->getId());
  for (auto _ : state)
    manager->GetDatabase()->Update(0.016f);
  // Each building has made its production timer in the first frame.
  state.counters["timer"] = first && first->mTimer ? 1 : 0;
  // Counted per building, not per frame: 50 iterations over 1,000 mills make 50,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  release(objects);
}

// One production cycle of every building: consumption, production through
// the remainder, the report to scripts.
void BM_ProductionCycle(benchmark::State &state)
{
  setUp();
  std::vector<KVG::KVGameObj *> objects = mills(state.range(0));
  // The lookups by id are done ahead, so the loop times ProduceResources alone. The pointers hold
  // until release.
  std::vector<KVG::ICmpBuilding *> buildings;
  for (KVG::KVGameObj *object : objects)
    buildings.push_back(KVG::GetBuildingCmp(object->getId()));
  for (auto _ : state)
    for (KVG::ICmpBuilding *building : buildings)
      building->ProduceResources(false);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  release(objects);
}

// A woodcutter looking for its trees among range(0) trees, of which about
// a quarter are in reach.
void BM_TargetSearch(benchmark::State &state)
{
  setUp();
  KVG::ObjectMan *manager = KVG::ObjectMan::GetSingleton();
  std::vector<KVG::KVGameObj *> objects;
  for (S64 i = 0; i < state.range(0); ++i) {
    KVG::KVGameObj *tree = owner("BenchTree", Point3F(F32(i % 100), F32(i / 100), 0.0f));
    KVG::IComponent *prop =
      manager->CreateComponentFromData(dynamic_cast<KVG::IDataComponentData *>(Sim::findObject("BenchTreeProp")));
    manager->AddComponentToObject(tree->getId(), prop);
    if (KVG::ICmpProp *pool = KVG::GetPropCmp(tree->getId()))
      pool->SetResourcePool(KVG::RESOURCE_WOOD, 100);
    KVG::KVObjectDatabase::Find()->RegisterObject(tree->getId());
    objects.push_back(tree);
  }
  // The hut shares the spot of tree 0 at the corner of the grid, so trees lie only towards rising
  // x and y from it. Its object datablock is the mill's; the component added below is what makes
  // it a cutter.
  KVG::KVGameObj *hut = owner("BenchMill", Point3F(0, 0, 0));
  auto *data = dynamic_cast<KVG::IDataComponentData *>(Sim::findObject("BenchCutterData"));
  KVG::IComponent *component = manager->CreateComponentFromData(data);
  manager->AddComponentToObject(hut->getId(), component);
  KVG::KVObjectDatabase::Find()->RegisterObject(hut->getId());
  // The loop uses this pointer unchecked, so BenchCutterData has to stay a CCmpTargetBuildingData.
  auto *cutter = dynamic_cast<KVG::CCmpTargetBuilding *>(component);
  for (auto _ : state)
    benchmark::DoNotOptimize(cutter->FindTargets());
  // Read after the loop, this is the result of the last search; the trees do not change between
  // searches.
  state.counters["targets"] = double(cutter->GetCandidates()->GetSize());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  objects.push_back(hut);
  for (KVG::KVGameObj *object : objects) {
    // The hut was given no prop component, so the query passes over it.
    if (KVG::IComponent *prop = manager->QueryInterface(object->getId(), KVG::CID_PROP)) {
      // Detached first and deleted second, so the manager is not left holding a deleted component.
      manager->RemoveComponentFromObject(prop);
      prop->GetSimObject()->deleteObject();
    }
  }
  release(objects);
}

} // namespace

// With sizes ten times apart, a linear cost shows as ten times the time and an even items rate.
BENCHMARK(BM_ProductionStepPerFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductionCycle)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TargetSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
