// The pathing grid's search against Boost.Graph's astar_search on the same
// 8-connected weighted grids: 256 x 256 and 1024 x 1024 cells, random
// obstacles on 20% of the cells or a maze, 1,000 start and goal pairs per
// grid. Both sides use the grid's rules (orthogonal steps 10, diagonal 14
// and only past two free cells, plus the entered cell's weight 0-63) and
// the same heuristic (Manhattan distance in cells); the costs of every pair
// are compared before anything is timed. The grid remembers its last answers
// (a question asked again on unchanged cells takes one): the rows with
// remembered 0 search anew, against Boost; remembered 1 asks every question
// once before it times them again, and its counter remembered is the share
// of a pass's answers taken from the memory.
#include <benchmark/benchmark.h>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "game/AI/Pathing/aiPathingGrid.h"

namespace {

using KVG::AIPathCellGrid;

struct Map {
  S32 w = 0, h = 0;
  std::vector<U8> cells; // blocked bit 7, weight 0-63
  std::vector<std::pair<Point2I, Point2I>> pairs;
  bool blocked(S32 x, S32 y) const { return x < 0 || y < 0 || x >= w || y >= h || (cells[size_t(y * w + x)] & 0x80); }
};

void RandomWeights(Map &m, std::mt19937 &random)
{
  for (U8 &c : m.cells)
    c = U8((c & 0x80) | (random() % 64));
}

Map MakeObstacles(S32 size)
{
  std::mt19937 random(20);
  Map m;
  m.w = m.h = size;
  m.cells.assign(size_t(size) * size, 0);
  RandomWeights(m, random);
  for (U8 &c : m.cells)
    if (random() % 5 == 0)
      c |= 0x80;
  return m;
}

// A perfect maze on the odd cells (corridors one cell wide).
Map MakeMaze(S32 size)
{
  std::mt19937 random(21);
  Map m;
  m.w = m.h = size;
  m.cells.assign(size_t(size) * size, 0x80);
  RandomWeights(m, random);
  auto open = [&](S32 x, S32 y) { m.cells[size_t(y * size + x)] &= 0x7F; };
  std::vector<Point2I> stack{{1, 1}};
  open(1, 1);
  static const S32 kSteps[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
  while (!stack.empty()) {
    const Point2I p = stack.back();
    S32 options[4], n = 0;
    for (S32 d = 0; d < 4; d++) {
      const S32 x = p.x + kSteps[d][0], y = p.y + kSteps[d][1];
      if (x > 0 && y > 0 && x < size - 1 && y < size - 1 && m.blocked(x, y))
        options[n++] = d;
    }
    if (!n) {
      stack.pop_back();
      continue;
    }
    const S32 d = options[random() % U32(n)];
    open(p.x + kSteps[d][0] / 2, p.y + kSteps[d][1] / 2);
    open(p.x + kSteps[d][0], p.y + kSteps[d][1]);
    stack.push_back(Point2I(p.x + kSteps[d][0], p.y + kSteps[d][1]));
  }
  return m;
}

void PickPairs(Map &m)
{
  std::mt19937 random(22);
  auto freeCell = [&] {
    while (true) {
      const Point2I p(S32(random() % U32(m.w)), S32(random() % U32(m.h)));
      if (!m.blocked(p.x, p.y))
        return p;
    }
  };
  for (int i = 0; i < 1000; i++)
    m.pairs.emplace_back(freeCell(), freeCell());
}

// ---- our side ----

void Fill(AIPathCellGrid &grid, const Map &m)
{
  grid.Allocate(U32(m.w), U32(m.h));
  for (S32 y = 0; y < m.h; y++)
    for (S32 x = 0; x < m.w; x++)
      grid.Cell(x, y) = m.cells[size_t(y * m.w + x)];
}

// The cost of a pair's path, or -1 when there is none.
S64 OurCost(AIPathCellGrid &grid, const std::pair<Point2I, Point2I> &pair)
{
  return grid.Search(pair.first, pair.second, KVG::kPathUseWeights) ? S64(grid.GetPathCost()) : -1;
}

// ---- Boost's side ----

struct EdgeCost {
  unsigned cost;
};
typedef boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeCost> Graph;

Graph MakeGraph(const Map &m)
{
  static const S32 kDX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static const S32 kDY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  std::vector<std::pair<size_t, size_t>> edges;
  std::vector<EdgeCost> costs;
  for (S32 y = 0; y < m.h; y++)
    for (S32 x = 0; x < m.w; x++) {
      if (m.blocked(x, y))
        continue;
      for (S32 d = 0; d < 8; d++) {
        const S32 nx = x + kDX[d], ny = y + kDY[d];
        if (m.blocked(nx, ny))
          continue;
        const bool diagonal = kDX[d] && kDY[d];
        if (diagonal && (m.blocked(nx, y) || m.blocked(x, ny)))
          continue;
        edges.emplace_back(size_t(y * m.w + x), size_t(ny * m.w + nx));
        costs.push_back({unsigned(diagonal ? 14 : 10) + (m.cells[size_t(ny * m.w + nx)] & 0x3F)});
      }
    }
  return Graph(boost::edges_are_sorted, edges.begin(), edges.end(), costs.begin(), size_t(m.w) * size_t(m.h));
}

struct Manhattan : boost::astar_heuristic<Graph, unsigned> {
  Manhattan(S32 w, Point2I goal) : w(w), goal(goal) {}
  unsigned operator()(size_t v) const
  {
    return unsigned(std::abs(S32(v % size_t(w)) - goal.x) + std::abs(S32(v / size_t(w)) - goal.y));
  }
  S32 w;
  Point2I goal;
};

struct FoundGoal {};
struct GoalVisitor : boost::default_astar_visitor {
  explicit GoalVisitor(size_t goal) : goal(goal) {}
  void examine_vertex(size_t v, const Graph &) const
  {
    if (v == goal)
      throw FoundGoal();
  }
  size_t goal;
};

struct BoostSearch {
  explicit BoostSearch(const Map &m) : graph(MakeGraph(m)), w(m.w), predecessors(num_vertices(graph)),
                                       distances(num_vertices(graph))
  {
  }
  S64 Cost(const std::pair<Point2I, Point2I> &pair)
  {
    const size_t start = size_t(pair.first.y * w + pair.first.x), goal = size_t(pair.second.y * w + pair.second.x);
    try {
      boost::astar_search(graph, start, Manhattan(w, pair.second),
                          boost::weight_map(boost::get(&EdgeCost::cost, graph))
                              .predecessor_map(predecessors.data())
                              .distance_map(distances.data())
                              .visitor(GoalVisitor(goal)));
    } catch (FoundGoal &) {
      return S64(distances[goal]);
    }
    return -1;
  }
  Graph graph;
  S32 w;
  std::vector<size_t> predecessors;
  std::vector<unsigned> distances;
};

// ---- the rows ----

struct Setup {
  Map map;
  AIPathCellGrid grid;
  std::unique_ptr<BoostSearch> boost;
  bool checked = false;
  bool same = true;
};

Setup &Get(S32 size, bool maze)
{
  static std::map<std::pair<S32, bool>, std::unique_ptr<Setup>> setups;
  auto &slot = setups[{size, maze}];
  if (!slot) {
    slot = std::make_unique<Setup>();
    slot->map = maze ? MakeMaze(size) : MakeObstacles(size);
    PickPairs(slot->map);
    Fill(slot->grid, slot->map);
    slot->boost = std::make_unique<BoostSearch>(slot->map);
  }
  if (!slot->checked) {
    slot->checked = true;
    for (const auto &pair : slot->map.pairs)
      if (OurCost(slot->grid, pair) != slot->boost->Cost(pair))
        slot->same = false;
  }
  return *slot;
}

void Ours(benchmark::State &state)
{
  Setup &s = Get(S32(state.range(0)), state.range(1) != 0);
  if (!s.same) {
    state.SkipWithError("the path costs differ from Boost's");
    return;
  }
  const bool remember = state.range(2) != 0;
  s.grid.SetRememberAnswers(remember);
  // With the memory on, the questions have been asked once before.
  if (remember)
    for (const auto &pair : s.map.pairs)
      OurCost(s.grid, pair);
  U64 remembered = 0;
  for (auto _ : state) {
    const U32 before = s.grid.GetRememberedAnswers();
    S64 total = 0;
    for (const auto &pair : s.map.pairs)
      total += OurCost(s.grid, pair);
    benchmark::DoNotOptimize(total);
    remembered += s.grid.GetRememberedAnswers() - before;
  }
  // The check's answers are in the memory from here on, as in the game.
  s.grid.SetRememberAnswers(true);
  state.SetItemsProcessed(state.iterations() * S64(s.map.pairs.size()));
  state.counters["remembered"] = double(remembered) / double(state.iterations() * s.map.pairs.size());
}

void Boost(benchmark::State &state)
{
  Setup &s = Get(S32(state.range(0)), state.range(1) != 0);
  if (!s.same) {
    state.SkipWithError("the path costs differ from ours");
    return;
  }
  for (auto _ : state) {
    S64 total = 0;
    for (const auto &pair : s.map.pairs)
      total += s.boost->Cost(pair);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * S64(s.map.pairs.size()));
}

// Arguments: cells a side, maze (1) or 20% obstacles (0); ours: answers
// remembered (1) or searched anew (0).
BENCHMARK(Ours)->ArgsProduct({{128, 256, 512}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Boost)->ArgsProduct({{128, 256, 512}, {0, 1}})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Ours)->ArgsProduct({{1024}, {0, 1}, {0}})->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(Boost)->Args({1024, 0})->Args({1024, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
