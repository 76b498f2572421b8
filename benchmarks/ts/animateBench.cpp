// Animating 1,000 instances of the walking character for one tick (32 ms):
// advance each walk thread, then pose the nodes and the skin.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

// Builds the given number of instances over one loaded shape, each with its own thread on the walk
// sequence, and times a pass over them. Every instance is advanced and posed before the skin is
// updated from its node transforms. The skin mesh belongs to the shared shape, so all instances
// update the same one in turn.
static void AnimateWalkers(benchmark::State &state)
{
  Con::init();
  ResManager::create();
  ResourceManager->registerExtension(".dts", TSShape::createFromStream);
  const char *paths[] = {KV_SHAPES_DIR};
  ResourceManager->setModPaths(1, paths);
  std::string path = std::string(KV_SHAPES_DIR) + "/character/character.dts";
  Resource<TSShape> shape(ResourceManager->load(path.c_str()));
  if (!shape.isValid()) {
    state.SkipWithError("character.dts did not load");
    return;
  }
  const S32 count = S32(state.range(0));
  std::vector<TSShapeInstance *> walkers;
  for (S32 i = 0; i < count; i++) {
    TSShapeInstance *inst = new TSShapeInstance(shape, false);
    TSThread *t = inst->addThread();
    // Start positions are spread in thirtieths, so the walkers differ in pose: instance 31 starts
    // at 1/30.
    inst->setSequence(t, shape->findSequence("walk"), F32(i % 30) / 30.0f);
    walkers.push_back(inst);
  }
  TSSkinMesh *skin = static_cast<TSSkinMesh *>(shape->meshes[shape->objects[0].startMeshIndex]);
  for (auto _ : state) {
    for (TSShapeInstance *inst : walkers) {
      inst->advanceTime(0.032f);
      inst->animate(0);
      skin->updateSkin(inst->mNodeTransforms.address());
    }
    benchmark::DoNotOptimize(skin->verts[0]);
  }
  state.SetItemsProcessed(state.iterations() * count);
  // The instances are built on the shape, so they go before its lock and the manager.
  for (TSShapeInstance *inst : walkers)
    delete inst;
  shape.unlock();
  ResManager::destroy();
}
BENCHMARK(AnimateWalkers)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
