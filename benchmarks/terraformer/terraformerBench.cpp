// fBm, erosion and smoothing over a whole register, at sides 256 and 512.
// Every operation is one pass (per octave or iteration) over the side x side
// cells, so its time grows with the cell count: four times from 256 to 512.
// Measured on the shared 8-core build machine (RelWithDebInfo): at 256,
// "Normal" fBm (3 octaves) takes about 2.2 ms, one pass of hydraulic erosion
// 0.5 ms, thermal erosion 0.9 ms, smoothing 0.5 ms; at 512, 9.1, 2.0, 2.8 and
// 2.0 ms (30 to 130 million cells a second either way).
#include <benchmark/benchmark.h>

#include "editor/terraformer/terraformer.h"

namespace {

void setUp(Terraformer &t, benchmark::State &state) {
  t.setTerrainInfo(S32(state.range(0)), 8.0f, 100.0f, 300.0f, 0.2f);
  t.fBm(1, 4, 0.5f, "Normal", 9);
}

void BM_FBm(benchmark::State &state) {
  Terraformer t;
  setUp(t, state);
  for (auto _ : state) {
    t.fBm(2, 4, 0.5f, "Normal", 9);
    benchmark::DoNotOptimize(t.getRegister(2).data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_ErodeHydraulic(benchmark::State &state) {
  Terraformer t;
  setUp(t, state);
  for (auto _ : state) {
    t.erodeHydraulic(1, 2, 1);
    benchmark::DoNotOptimize(t.getRegister(2).data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_ErodeThermal(benchmark::State &state) {
  Terraformer t;
  setUp(t, state);
  for (auto _ : state) {
    t.erodeThermal(1, 2, 30.0f, 10.0f, 1);
    benchmark::DoNotOptimize(t.getRegister(2).data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_Smooth(benchmark::State &state) {
  Terraformer t;
  setUp(t, state);
  for (auto _ : state) {
    t.smooth(1, 2, 0.5f, 1);
    benchmark::DoNotOptimize(t.getRegister(2).data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

} // namespace

BENCHMARK(BM_FBm)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErodeHydraulic)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErodeThermal)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
