// Placement tests of 10,000 footprints (1 x 1 to 6 x 6, random values) at
// random cells of the detail grid of a 256 x 256 map (1024 x 1024 cells, a
// fifth of them closed or restricted), against a scan that only reads the
// cells' states. Each iteration is the whole batch; divide by 10,000 for
// the time of one test.
//   build/benchmarks/tiles/bench_tiles
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "terrain/footPrint.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"

namespace {

constexpr int kFootprints = 10000;

struct Batch {
  std::vector<bf2terr::footPrint> footprints;
  std::vector<Point2I> origins;

  Batch()
  {
    resizeTerrainGrids(256, 256);
    std::mt19937 random(7);
    detGrid *grid = getDetailGrid();
    for (bf2terr::detailTile &tile : grid->cells) {
      const unsigned roll = random() % 10;
      tile.state = roll == 0 ? 0 : (roll == 1 ? 1 : 3);
    }
    footprints.resize(kFootprints);
    for (bf2terr::footPrint &f : footprints) {
      f.resize(1 + S32(random() % 6), 1 + S32(random() % 6));
      for (bf2terr::footPrintCell &cell : f.cells)
        cell.value = S32(random() % 4);
      origins.emplace_back(S32(random() % 1024), S32(random() % 1024));
    }
  }
};

Batch &batch()
{
  static Batch b;
  return b;
}

void BM_PlacementTests(benchmark::State &state)
{
  Batch &b = batch();
  for (auto _ : state) {
    int placeable = 0;
    for (int k = 0; k < kFootprints; ++k)
      placeable += bf2terr::testFootprintOnDetailGrid(b.origins[k].x, b.origins[k].y, b.footprints[k], 2);
    benchmark::DoNotOptimize(placeable);
  }
  state.SetItemsProcessed(state.iterations() * kFootprints);
}
BENCHMARK(BM_PlacementTests);

// The reference: the same cells' states summed, with no test.
void BM_CellReadsOnly(benchmark::State &state)
{
  Batch &b = batch();
  detGrid *grid = getDetailGrid();
  for (auto _ : state) {
    long sum = 0;
    for (int k = 0; k < kFootprints; ++k) {
      const bf2terr::footPrint &f = b.footprints[k];
      for (S32 j = 0; j < f.height; ++j)
        for (S32 i = 0; i < f.width; ++i)
          if (grid->contains(b.origins[k].x + i, b.origins[k].y + j))
            sum += grid->getTile(b.origins[k].x + i, b.origins[k].y + j)->state;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFootprints);
}
BENCHMARK(BM_CellReadsOnly);

} // namespace

BENCHMARK_MAIN();
