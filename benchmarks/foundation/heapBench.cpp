// The engine heap against the C library's malloc on one allocation mix:
// mostly small blocks, some medium and a few large, freed last-in-first-out
// or in random order. Compare the two rows of a pattern, not absolute times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "platform/platformHeap.h"

namespace {

constexpr U32 LiveBlocks = 4096;

std::vector<U32> makeSizes(U32 count, U32 seed)
{
  std::mt19937 rng(seed);
  std::vector<U32> sizes(count);
  for (U32 &s : sizes) {
    U32 roll = rng() % 100;
    if (roll < 70)
      s = 8 + rng() % 120; // small objects and strings
    else if (roll < 97)
      s = 128 + rng() % 1920;
    else
      s = 2048 + rng() % 63488;
  }
  return sizes;
}

struct EngineHeap {
  Memory::Heap heap;
  void *alloc(dsize_t size) { return heap.allocBlock(size, false); }
  void release(void *p) { heap.freeBlock(p); }
};

struct SystemMalloc {
  void *alloc(dsize_t size) { return std::malloc(size); }
  void release(void *p) { std::free(p); }
};

// Fills the live set, then frees it newest first.
template <class Allocator> void lifo(benchmark::State &state)
{
  Allocator allocator;
  const std::vector<U32> sizes = makeSizes(LiveBlocks, 1);
  std::vector<void *> live(LiveBlocks);
  for (auto _ : state) {
    for (U32 i = 0; i < LiveBlocks; ++i) {
      live[i] = allocator.alloc(sizes[i]);
      *static_cast<U8 *>(live[i]) = U8(i);
    }
    for (U32 i = LiveBlocks; i-- > 0;)
      allocator.release(live[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * LiveBlocks);
}

// Keeps the live set full; each step frees a random block and allocates anew.
template <class Allocator> void randomFree(benchmark::State &state)
{
  Allocator allocator;
  constexpr U32 Steps = 16384;
  const std::vector<U32> sizes = makeSizes(LiveBlocks + Steps, 2);
  std::vector<U32> victims(Steps);
  std::mt19937 rng(3);
  for (U32 &v : victims)
    v = rng() % LiveBlocks;
  std::vector<void *> live(LiveBlocks);
  for (auto _ : state) {
    for (U32 i = 0; i < LiveBlocks; ++i)
      live[i] = allocator.alloc(sizes[i]);
    for (U32 s = 0; s < Steps; ++s) {
      void *&slot = live[victims[s]];
      allocator.release(slot);
      slot = allocator.alloc(sizes[LiveBlocks + s]);
      *static_cast<U8 *>(slot) = U8(s);
    }
    for (void *p : live)
      allocator.release(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (LiveBlocks + Steps));
}

BENCHMARK(lifo<EngineHeap>);
BENCHMARK(lifo<SystemMalloc>);
BENCHMARK(randomFree<EngineHeap>);
BENCHMARK(randomFree<SystemMalloc>);

} // namespace
