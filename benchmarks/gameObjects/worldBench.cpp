// The object database's per-frame step (half the objects on a straight move,
// each casting its ground ray) and placement checks per second for square
// footprints on a 256 x 256 detail grid.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "terrain/terGrid.h"

// Times two kinds of work on game objects: the database update over many of them, and the
// placement test of a single one. Both benchmarks go through database(), which calls benchSetUp
// once and then builds the object database, so no object is made before the sim is up. Data
// blocks, database and detail grid stay for the whole process, while each run creates and deletes
// its own objects.
void benchSetUp();

namespace {

// The library may call a benchmark several times, so a block already registered is found by name
// and reused. Its size is then ignored, which means each size needs its own name.
KVG::KVGameObjData *benchData(const char *name, S32 size)
{
  if (auto *data = dynamic_cast<KVG::KVGameObjData *>(Sim::findObject(name)))
    return data;
  auto *data = new KVG::KVGameObjData;
  data->assignId();
  data->registerObjectWithName(name);
  data->footprintXSize = data->footprintYSize = size;
  // Comes after both extents are set, since they are what it has to check.
  data->ValidateFootprint(0);
  data->slopePlacement = true;
  return data;
}

KVG::KVObjectDatabase *database()
{
  // Built on first use and kept, so benchSetUp always precedes Build and neither runs twice.
  static KVG::KVObjectDatabase *db = [] {
    benchSetUp();
    auto *created = new KVG::KVObjectDatabase;
    created->Build();
    return created;
  }();
  return db;
}

void BM_ObjectDatabaseStep(benchmark::State &state)
{
  KVG::KVObjectDatabase *db = database();
  KVG::KVGameObjData *data = benchData("BenchObjData", 0);
  std::vector<KVG::KVGameObj *> objects;
  for (S64 i = 0; i < state.range(0); ++i) {
    auto *object = new KVG::KVGameObj;
    object->setDataBlock(data);
    object->SetUnsaved(true);
    MatrixF mat(true);
    mat.setPosition(Point3F(F32(i % 100), F32(i / 100), 0.0f));
    object->setTransform(mat);
    object->registerObject();
    // Half of them walk far away, slowly: they move in every step.
    if (i % 2 == 0)
      object->MoveToDestination(Point2F(1.0e6f, F32(i / 100)), 0.001f, 0);
    objects.push_back(object);
  }
  for (auto _ : state)
    db->Update(0.016f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  for (KVG::KVGameObj *object : objects)
    object->deleteObject();
}
BENCHMARK(BM_ObjectDatabaseStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlacementCheck(benchmark::State &state)
{
  database();
  // Made only when there is none yet, so all footprint sizes share one grid.
  if (!getDetailGrid())
    createDetailGrid(256, 256);
  const S32 size = S32(state.range(0));
  char name[32];
  // The size goes into the name, as in "BenchPlace16"; with one common name benchData would return
  // the first size for all.
  snprintf(name, sizeof(name), "BenchPlace%d", size);
  KVG::KVGameObjData *data = benchData(name, size);
  auto *object = new KVG::KVGameObj;
  object->setDataBlock(data);
  object->SetUnsaved(true);
  MatrixF mat(true);
  mat.setPosition(Point3F(100.0f, 100.0f, 0.0f));
  object->setTransform(mat);
  object->registerObject();
  for (auto _ : state)
    benchmark::DoNotOptimize(object->CheckPlacement(nullptr, false));
  // One item is one check, whatever the footprint.
  state.SetItemsProcessed(state.iterations());
  object->deleteObject();
}
BENCHMARK(BM_PlacementCheck)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
