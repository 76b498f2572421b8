// Interning with the engine's StringTable against std::unordered_set of
// std::string on one workload: script-like names, each interned many times
// (a fresh table per run, so growth is included). Compare rows, not times.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/stringTable.h"

namespace {

constexpr U32 DistinctNames = 20000;
constexpr U32 Inserts = 200000;

// Names in the shapes the engine interns: paths, fields, object names.
const std::vector<std::string> &workload()
{
  static const std::vector<std::string> stream = [] {
    static const char *const stems[] = {"game/data/shapes/", "ui/", "mPosition", "onAdd", "Building", "$pref::"};
    std::mt19937 rng(7);
    std::vector<std::string> names;
    for (U32 i = 0; i < DistinctNames; ++i)
      names.push_back(stems[rng() % 6] + std::string("item") + std::to_string(i) + (i % 3 ? ".dts" : ""));
    std::vector<std::string> out;
    // Skewed reuse: a few names are interned far more often than the rest.
    std::geometric_distribution<U32> pick(1.0 / 2000);
    for (U32 i = 0; i < Inserts; ++i)
      out.push_back(names[pick(rng) % DistinctNames]);
    return out;
  }();
  return stream;
}

void StringTableInsert(benchmark::State &state)
{
  const std::vector<std::string> &names = workload();
  const bool caseSensitive = state.range(0) != 0;
  for (auto _ : state) {
    _StringTable table;
    for (const std::string &n : names)
      benchmark::DoNotOptimize(table.insert(n.c_str(), caseSensitive));
  }
  state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(StringTableInsert)->Arg(0)->Arg(1)->ArgNames({"caseSensitive"});

void UnorderedSetInsert(benchmark::State &state)
{
  const std::vector<std::string> &names = workload();
  for (auto _ : state) {
    std::unordered_set<std::string> table;
    for (const std::string &n : names)
      benchmark::DoNotOptimize(table.insert(n).first->c_str());
  }
  state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(UnorderedSetInsert);

} // namespace
