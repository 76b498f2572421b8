// Script work that grows with its size, from 10,000 to 400,000 items: each
// row should cost about its item count times the same time per item.
// compile: a script of N assignments of distinct strings and numbers;
// objects: N named objects made, then deleted (in the order of their making,
// and newest first with the rest scattered); fields: N dynamic fields on
// one object; events: N scheduled calls posted (then cancelled, untimed);
// append: a string grown by N appends of 100 bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"

namespace {

void run(const std::string &script) { Con::evaluate(script.c_str(), false, nullptr); }

void Compile(benchmark::State &state)
{
  const S64 n = state.range(0);
  std::string script = "if (0) {\n";
  for (S64 i = 0; i < n; ++i)
    script += "$c = \"text" + std::to_string(i) + "\" @ " + std::to_string(i) + ".5;\n";
  script += "}\n";
  for (auto _ : state)
    run(script);
  state.SetItemsProcessed(state.iterations() * n);
}

const std::string kMakeObjects = "for (%i = 0; %i < N; %i++) new ScriptObject(\"growthObj\" @ %i);";
const std::string kDeleteObjects = "for (%i = 0; %i < N; %i++) (\"growthObj\" @ %i).delete();";

std::string withCount(std::string script, S64 n)
{
  script.replace(script.find('N'), 1, std::to_string(n));
  return script;
}

// Made and deleted in the order of their making; each half timed alone.
void NamedObjects(benchmark::State &state)
{
  const std::string make = withCount(kMakeObjects, state.range(0));
  const std::string remove = withCount(kDeleteObjects, state.range(0));
  for (auto _ : state) {
    run(make);
    state.PauseTiming();
    run(remove);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ObjectDeletion(benchmark::State &state)
{
  const std::string make = withCount(kMakeObjects, state.range(0));
  const std::string remove = withCount(kDeleteObjects, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    run(make);
    state.ResumeTiming();
    run(remove);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Deleted newest first, then every other one from the middle out.
void ObjectDeletionOtherOrders(benchmark::State &state)
{
  const std::string n = std::to_string(state.range(0));
  const std::string make = withCount(kMakeObjects, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    run(make);
    state.ResumeTiming();
    run("for (%i = " + n + " - 1; %i >= 0; %i -= 2) (\"growthObj\" @ %i).delete();");
    run("for (%i = 0; %i < " + n + "; %i += 2) (\"growthObj\" @ ((%i * 7919) % " + n + ")).delete();");
    state.PauseTiming();
    run(withCount(kDeleteObjects, state.range(0)));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DynamicFields(benchmark::State &state)
{
  const std::string n = std::to_string(state.range(0));
  for (auto _ : state) {
    run("%o = new ScriptObject(); for (%i = 0; %i < " + n + "; %i++) %o.f[%i] = %i; %o.delete();");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ScheduledEvents(benchmark::State &state)
{
  const std::string n = std::to_string(state.range(0));
  for (auto _ : state) {
    run("for (%i = 0; %i < " + n + "; %i++) $growthEvent[%i] = schedule(1000000 - %i % 1000, 0, \"echo\", %i);");
    state.PauseTiming();
    run("for (%i = 0; %i < " + n + "; %i++) cancel($growthEvent[%i]);");
    run("deleteVariables(\"$growthEvent*\");");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StringAppends(benchmark::State &state)
{
  const std::string n = std::to_string(state.range(0));
  for (auto _ : state)
    run("%s = \"\"; %p = \"" + std::string(100, 'x') + "\"; for (%i = 0; %i < " + n + "; %i++) %s = %s @ %p;");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define KV_GROWTH_RANGE ->RangeMultiplier(2)->Range(10000, 400000)->Unit(benchmark::kMillisecond)
BENCHMARK(Compile) KV_GROWTH_RANGE;
BENCHMARK(NamedObjects) KV_GROWTH_RANGE;
BENCHMARK(ObjectDeletion) KV_GROWTH_RANGE;
BENCHMARK(ObjectDeletionOtherOrders) KV_GROWTH_RANGE;
BENCHMARK(DynamicFields) KV_GROWTH_RANGE;
BENCHMARK(ScheduledEvents) KV_GROWTH_RANGE;
// Quadratic by nature (each append copies the string): kept small.
BENCHMARK(StringAppends)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
  _StringTable::create();
  Con::init();
  ResManager::create();
  Sim::init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Sim::shutdown();
  ResManager::destroy();
  Con::shutdown();
  return 0;
}
