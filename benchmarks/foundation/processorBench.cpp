// Processor detection as the engine runs it at start-up: the identification,
// the timed speed and the report lines.
#include <benchmark/benchmark.h>

#include "platform/platformProcessor.h"

static void processorInit(benchmark::State &state)
{
  for (auto _ : state)
    Processor::init();
}
BENCHMARK(processorInit)->Unit(benchmark::kMillisecond);
