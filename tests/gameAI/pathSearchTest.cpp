#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <queue>
#include <random>

#include "aiTestSupport.h"

using KVG::AIPathingGrid;

namespace {

struct Found {
  bool ok = false;
  bool reached = false;
  std::deque<Point2F> path;
};

// A search between cell centres of a grid at the origin.
Found Find(AIPathingGrid &grid, S32 sx, S32 sy, S32 gx, S32 gy, U32 flags)
{
  Found f;
  f.ok = grid.FindPath(F32(sx) + 0.5f, F32(sy) + 0.5f, F32(gx) + 0.5f, F32(gy) + 0.5f, f.path, flags, f.reached);
  return f;
}

// Every step of the cell path is to a free neighbour.
void ExpectWalkable(AIPathingGrid &grid, const std::vector<Point2I> &cells)
{
  for (size_t i = 0; i < cells.size(); i++) {
    EXPECT_FALSE(grid.IsCellBlocked(cells[i].x, cells[i].y)) << cells[i].x << "," << cells[i].y;
    if (i) {
      EXPECT_LE(std::max(std::abs(cells[i].x - cells[i - 1].x), std::abs(cells[i].y - cells[i - 1].y)), 1);
    }
  }
}

} // namespace

TEST(PathSearchTest, Cases)
{
  struct Case {
    const char *what;
    std::vector<std::string> rows;
    Point2I start, goal;
    U32 flags;
    bool ok, reached;
    S32 waypoints; // -1: not checked
    Point2F last;  // the final waypoint (cell centre), when there are waypoints
  };
  const std::vector<std::string> open = {".....", ".....", ".....", ".....", "....."};
  const Case cases[] = {
      {"same cell", open, {2, 2}, {2, 2}, 6, true, true, 0, {}},
      {"straight, merged", open, {0, 2}, {4, 2}, 2, true, true, 1, {4.5f, 2.5f}},
      {"blocked goal moves toward the start", {"......", "..###.", "..###.", "..###.", "......"}, {0, 2}, {3, 2}, 0,
       true, false, 1, {1.5f, 2.5f}},
      {"diagonal past a corner refused", {"..", "#."}, {0, 0}, {1, 1}, 0, true, true, 2, {1.5f, 1.5f}},
      {"diagonal past a corner, relaxed", {"..", "#."}, {0, 0}, {1, 1}, 1, true, true, 1, {1.5f, 1.5f}},
      {"diagonal between two blocked corners, relaxed", {".#", "#."}, {0, 0}, {1, 1}, 1, false, false, -1, {}},
      {"round a block", {"...", ".#.", "..."}, {1, 0}, {1, 2}, 2, true, true, 3, {1.5f, 2.5f}},
      {"ignore blocking walks through", {"...", ".#.", "..."}, {1, 0}, {1, 2}, 8 | 2, true, true, 1, {1.5f, 2.5f}},
      {"a goal in an unconnected pool", {"#####", "#...#", "#####", ".....", "....."}, {0, 4}, {2, 1}, 0, true,
       false, 1, {1.5f, 3.5f}},
      {"an unconnected goal with nothing free on the line", {"#####", "#...#", "#####", ".....", "....."}, {2, 3},
       {2, 1}, 6, false, false, -1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AIPathingGrid grid("land");
    FillGrid(grid, c.rows);
    grid.BuildRegions();
    const Found f = Find(grid, c.start.x, c.start.y, c.goal.x, c.goal.y, c.flags);
    EXPECT_EQ(f.ok, c.ok);
    if (!c.ok)
      continue;
    EXPECT_EQ(f.reached, c.reached);
    if (c.waypoints >= 0) {
      EXPECT_EQ(S32(f.path.size()), c.waypoints);
    }
    if (!f.path.empty()) {
      EXPECT_EQ(f.path.back().x, c.last.x);
      EXPECT_EQ(f.path.back().y, c.last.y);
    }
  }
}

TEST(PathSearchTest, DefaultFlagsKeepOnlyTurningPoints)
{
  AIPathingGrid grid("land");
  FillGrid(grid, {"..........",
                  "..........",
                  "#########.",
                  "..........",
                  ".........."});
  grid.BuildRegions();
  const Found f = Find(grid, 0, 0, 0, 4, KVG::kPathDefaultFlags);
  ASSERT_TRUE(f.ok);
  EXPECT_TRUE(f.reached);
  // Round the wall's end and back: a handful of corners, not every cell.
  EXPECT_LE(f.path.size(), 4u);
  EXPECT_GE(f.path.size(), 2u);
  EXPECT_EQ(f.path.back().x, 0.5f);
  EXPECT_EQ(f.path.back().y, 4.5f);
  // Smoothing never crosses the wall.
  Point2F from(0.5f, 0.5f);
  for (const Point2F &p : f.path) {
    for (int k = 1; k < 64; k++) {
      const F32 t = F32(k) / 64.0f;
      const S32 x = S32(std::floor(from.x + (p.x - from.x) * t)), y = S32(std::floor(from.y + (p.y - from.y) * t));
      EXPECT_FALSE(grid.IsCellBlocked(x, y)) << "segment through " << x << "," << y;
    }
    from = p;
  }
}

TEST(PathSearchTest, LongMazeKeepsTheWholePath)
{
  // A serpentine: 60 x 61 cells, walls on every other row with a gap at
  // alternating ends, so the path is far longer than 500 cells.
  std::vector<std::string> rows;
  for (int r = 0; r < 61; r++) {
    std::string row(60, '.');
    if (r % 2 == 1) {
      row.assign(60, '#');
      row[(r / 2) % 2 ? 0 : 59] = '.';
    }
    rows.push_back(row);
  }
  AIPathingGrid grid("land");
  FillGrid(grid, rows);
  grid.BuildRegions();
  const Found f = Find(grid, 0, 0, 0, 60, 0);
  ASSERT_TRUE(f.ok);
  EXPECT_TRUE(f.reached);
  std::vector<Point2I> cells;
  grid.GetCellGrid().ExtractPath(cells);
  EXPECT_GT(cells.size(), 1500u);
  EXPECT_EQ(cells.front(), Point2I(0, 0));
  EXPECT_EQ(cells.back(), Point2I(0, 60));
  ExpectWalkable(grid, cells);
  EXPECT_EQ(f.path.size() + 1, cells.size());
  // The merged and smoothed form is the serpentine's corners.
  const Found smooth = Find(grid, 0, 0, 0, 60, KVG::kPathDefaultFlags);
  ASSERT_TRUE(smooth.ok);
  EXPECT_EQ(smooth.path.back().y, 60.5f);
  EXPECT_LT(smooth.path.size(), 130u);
}

TEST(PathSearchTest, WeightsAndCosts)
{
  // A cheap detour (walk value 50, weight 0) round a dear strip (walk
  // value 0, weight 63): with weights the search goes round.
  AIPathingGrid grid("land");
  FillGrid(grid, {"aaaaaaa", "a00000a", "a.....a"});
  for (S32 x = 0; x < 7; x++) {
    grid.SetCellWeight(x, 0, 50.0f);
    grid.SetCellWeight(x, 2, 50.0f);
  }
  grid.SetCellWeight(0, 1, 50.0f);
  grid.SetCellWeight(6, 1, 50.0f);
  grid.BuildRegions();
  Found f = Find(grid, 0, 1, 6, 1, KVG::kPathUseWeights);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(grid.GetCellGrid().GetPathCost(), 14u * 2 + 10u * 4);
  f = Find(grid, 0, 1, 6, 1, 0);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(grid.GetCellGrid().GetPathCost(), 60u);
}

TEST(PathSearchTest, ReachablePointOnSquare)
{
  AIPathingGrid grid("land");
  FillGrid(grid, {".......", ".......", ".......", ".......", ".......", ".......", "......."});
  grid.BuildRegions();
  Point3F out;
  ASSERT_TRUE(grid.FindReachablePointOnSquare(Point3F(3.5f, 3.5f, 7.0f), 1.0f, out));
  EXPECT_EQ(out.z, 7.0f);
  EXPECT_TRUE(std::fabs(out.x - 3.5f) == 1.0f || std::fabs(out.y - 3.5f) == 1.0f ||
              std::fabs(out.x - 3.5f) == 2.0f || std::fabs(out.y - 3.5f) == 2.0f);
}

TEST(PathSearchTest, AFailedSearchIsNoArrival)
{
  // Regions never labelled: the region test passes, the search itself
  // finds nothing, and there is no free cell on the line to try instead.
  AIPathingGrid grid("land");
  FillGrid(grid, {"#####", "#...#", "#####", ".....", "....."});
  std::deque<Point2F> path{Point2F(9, 9)};
  bool reached = true;
  EXPECT_FALSE(grid.FindPath(2.5f, 3.5f, 2.5f, 1.5f, path, KVG::kPathDefaultFlags, reached));
  EXPECT_FALSE(reached);
}

TEST(PathSearchTest, CostsBeyondSixteenBits)
{
  // The serpentine at the dearest weight everywhere: 73 a step, some
  // 130,000 in all.
  std::vector<std::string> rows;
  for (int r = 0; r < 61; r++) {
    std::string row(60, '0');
    if (r % 2 == 1) {
      row.assign(60, '#');
      row[(r / 2) % 2 ? 0 : 59] = '0';
    }
    rows.push_back(row);
  }
  AIPathingGrid grid("land");
  FillGrid(grid, rows);
  grid.BuildRegions();
  ASSERT_TRUE(grid.GetCellGrid().Search(Point2I(0, 0), Point2I(0, 60), KVG::kPathUseWeights));
  std::vector<Point2I> cells;
  grid.GetCellGrid().ExtractPath(cells);
  EXPECT_GT((cells.size() - 1) * 73, 65535u);
  EXPECT_EQ(grid.GetCellGrid().GetPathCost(), U32((cells.size() - 1) * 73));
}

namespace {

// The plain search the grid's own must agree with: uniform-cost search
// over the same step rules with a binary heap. Returns the cost, or -1.
S64 PlainCost(const KVG::AIPathCellGrid &grid, Point2I start, Point2I goal, U32 flags)
{
  const S32 w = S32(grid.GetCellsX()), h = S32(grid.GetCellsY());
  auto free = [&](S32 x, S32 y) {
    return grid.Contains(x, y) && ((flags & KVG::kPathIgnoreBlocking) || !(grid.Cell(x, y) & 0x80));
  };
  std::vector<S64> best(size_t(w) * size_t(h), -1);
  typedef std::pair<S64, S32> Item;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  best[size_t(start.y * w + start.x)] = 0;
  open.emplace(0, start.y * w + start.x);
  while (!open.empty()) {
    const auto [g, at] = open.top();
    open.pop();
    if (g != best[size_t(at)])
      continue;
    const S32 x = at % w, y = at / w;
    if (x == goal.x && y == goal.y)
      return g;
    for (S32 dy = -1; dy <= 1; dy++)
      for (S32 dx = -1; dx <= 1; dx++) {
        const S32 nx = x + dx, ny = y + dy;
        if ((!dx && !dy) || !free(nx, ny))
          continue;
        if (dx && dy) {
          const bool a = free(nx, y), b = free(x, ny);
          if ((flags & KVG::kPathRelaxedCorners) ? !(a || b) : !(a && b))
            continue;
        }
        const S64 step = (dx && dy ? 14 : 10) + ((flags & KVG::kPathUseWeights) ? (grid.Cell(nx, ny) & 0x3F) : 0);
        S64 &b = best[size_t(ny * w + nx)];
        if (b < 0 || g + step < b) {
          b = g + step;
          open.emplace(b, ny * w + nx);
        }
      }
  }
  return -1;
}

} // namespace

TEST(PathSearchTest, AgreesWithAPlainSearchOnRandomGrids)
{
  // Random sizes, obstacle densities, weights and flag words; every found
  // path must be a walk of legal steps whose cost is the reported one, and
  // found, cost and the plain search's answer must agree. Without weights
  // every cell weighs 0, where the rule for known nodes is the plain one.
  std::mt19937 random(54);
  const U32 flagWords[] = {KVG::kPathUseWeights, KVG::kPathUseWeights | KVG::kPathRelaxedCorners,
                           KVG::kPathUseWeights | KVG::kPathIgnoreBlocking, 0, KVG::kPathRelaxedCorners,
                           KVG::kPathIgnoreBlocking};
  KVG::AIPathCellGrid grid;
  for (int round = 0; round < 400; round++) {
    const U32 flags = flagWords[round % 6];
    const U32 w = 1 + random() % 48, h = 1 + random() % 48, density = random() % 45;
    grid.Allocate(w, h);
    // One draw per statement, so that every compiler makes the same grids.
    for (U32 y = 0; y < h; y++)
      for (U32 x = 0; x < w; x++) {
        const U8 blocked = random() % 100 < density ? 0x80 : 0;
        const U8 weight = (flags & KVG::kPathUseWeights) ? U8(random() % 64) : 0;
        grid.Cell(S32(x), S32(y)) = U8(blocked | weight);
      }
    for (int pair = 0; pair < 8; pair++) {
      Point2I start, goal;
      start.x = S32(random() % w);
      start.y = S32(random() % h);
      goal.x = S32(random() % w);
      goal.y = S32(random() % h);
      SCOPED_TRACE(testing::Message() << "round " << round << " flags " << flags << " from " << start.x << ","
                                      << start.y << " to " << goal.x << "," << goal.y);
      const S64 expected = PlainCost(grid, start, goal, flags);
      const bool found = grid.Search(start, goal, flags);
      ASSERT_EQ(found, expected >= 0);
      if (!found)
        continue;
      ASSERT_EQ(S64(grid.GetPathCost()), expected);
      std::vector<Point2I> cells;
      grid.ExtractPath(cells);
      ASSERT_FALSE(cells.empty());
      EXPECT_EQ(cells.front(), start);
      EXPECT_EQ(cells.back(), goal);
      S64 walked = 0;
      for (size_t i = 1; i < cells.size(); i++) {
        const S32 dx = cells[i].x - cells[i - 1].x, dy = cells[i].y - cells[i - 1].y;
        ASSERT_TRUE(std::max(std::abs(dx), std::abs(dy)) == 1);
        ASSERT_TRUE(grid.Contains(cells[i].x, cells[i].y));
        const U8 cell = grid.Cell(cells[i].x, cells[i].y);
        if (!(flags & KVG::kPathIgnoreBlocking)) {
          ASSERT_FALSE(cell & 0x80);
        }
        walked += (dx && dy ? 14 : 10) + ((flags & KVG::kPathUseWeights) ? (cell & 0x3F) : 0);
      }
      EXPECT_EQ(walked, expected);
    }
  }
}

namespace {

// The search the grid's own must match step for step, written plainly: A*
// with the cell-step Manhattan estimate over a binary heap, ties popped
// newest first, the parent's direction kept per cell, and the grid's rule
// that a known cell is taken again only when the new way beats it by more
// than its cell weight (weighted search or not). Then the same two thinning
// passes. Returns the path start first; empty when none is found.
struct PlainResult {
  bool found = false;
  U32 cost = 0;
  std::vector<Point2I> path;
};

PlainResult PlainSearch(const KVG::AIPathCellGrid &grid, Point2I start, Point2I goal, U32 flags, F32 radius)
{
  static const S32 kDX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static const S32 kDY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  if (flags & KVG::kPathSmooth)
    flags |= KVG::kPathMergeCollinear;
  const bool ignore = flags & KVG::kPathIgnoreBlocking, weights = flags & KVG::kPathUseWeights;
  const S32 w = S32(grid.GetCellsX()), h = S32(grid.GetCellsY());
  const S32 side = S32(std::ceil(2.0f * radius - 1.0f)), half = S32(std::floor((2.0f * radius - 1.0f) / 2.0f));
  auto free = [&](S32 x, S32 y) { return grid.Contains(x, y) && (ignore || !(grid.Cell(x, y) & 0x80)); };
  struct Node {
    bool reached = false, closed = false;
    U32 g = 0;
    S32 dir = 8;
  };
  std::vector<Node> nodes(size_t(w) * size_t(h));
  auto node = [&](S32 x, S32 y) -> Node & { return nodes[size_t(y) * size_t(w) + size_t(x)]; };
  struct Item {
    U32 f, g;
    U64 order;
    S32 x, y;
    bool operator<(const Item &o) const { return f != o.f ? f > o.f : order < o.order; }
  };
  std::priority_queue<Item> open;
  U64 pushed = 0;
  auto estimate = [&](S32 x, S32 y) { return U32(std::abs(x - goal.x) + std::abs(y - goal.y)); };
  node(start.x, start.y) = Node{true, false, 0, 8};
  open.push(Item{estimate(start.x, start.y), 0, pushed++, start.x, start.y});
  PlainResult result;
  while (!open.empty() && !result.found) {
    const Item item = open.top();
    open.pop();
    Node &cur = node(item.x, item.y);
    if (cur.closed || cur.g != item.g)
      continue;
    cur.closed = true;
    if (item.x == goal.x && item.y == goal.y) {
      result.found = true;
      result.cost = item.g;
      break;
    }
    for (S32 d = 0; d < 8; d++) {
      const S32 nx = item.x + kDX[d], ny = item.y + kDY[d];
      if (!free(nx, ny))
        continue;
      if (d & 1) {
        const bool a = free(item.x + kDX[(d + 7) % 8], item.y + kDY[(d + 7) % 8]);
        const bool b = free(item.x + kDX[(d + 1) % 8], item.y + kDY[(d + 1) % 8]);
        if ((flags & KVG::kPathRelaxedCorners) ? !(a || b) : !(a && b))
          continue;
      }
      bool clear = true;
      for (S32 j = 0; j < side; j++)
        for (S32 i = 0; i < side; i++)
          if (grid.Contains(nx - half + i, ny - half + j) && !free(nx - half + i, ny - half + j))
            clear = false;
      if (!clear)
        continue;
      const U32 step = (d & 1) ? 14 : 10, weight = grid.Cell(nx, ny) & 0x3F;
      Node &n = node(nx, ny);
      if (n.reached && n.g <= item.g + step + weight)
        continue;
      n = Node{true, false, item.g + step + (weights ? weight : 0), d};
      open.push(Item{n.g + estimate(nx, ny), n.g, pushed++, nx, ny});
    }
  }
  if (!result.found)
    return result;
  // Goal first, as the passes run.
  std::vector<Point2I> path;
  for (Point2I p = goal;;) {
    path.push_back(p);
    const S32 d = node(p.x, p.y).dir;
    if (d == 8)
      break;
    p = Point2I(p.x - kDX[d], p.y - kDY[d]);
  }
  if ((flags & KVG::kPathMergeCollinear) && path.size() >= 3) {
    std::vector<Point2I> kept{path.front()};
    for (size_t i = 1; i + 1 < path.size(); i++)
      if (path[i] - path[i - 1] != path[i + 1] - path[i])
        kept.push_back(path[i]);
    kept.push_back(path.back());
    path.swap(kept);
  }
  if ((flags & KVG::kPathSmooth) && path.size() >= 3) {
    auto recorded = [&](S32 x, S32 y) {
      return S32(weights && node(x, y).reached ? grid.Cell(x, y) & 0x3F : 0);
    };
    std::function<bool(F32, F32, F32, F32, S32, S32, S32)> clear = [&](F32 ax, F32 ay, F32 bx, F32 by, S32 wa,
                                                                       S32 wb, S32 depth) {
      const F32 mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
      const S32 cx = S32(std::floor(mx)), cy = S32(std::floor(my));
      if (!grid.Contains(cx, cy) || (grid.Cell(cx, cy) & 0x80))
        return false;
      const S32 wm = recorded(cx, cy);
      if (std::abs(wm - wa) > 10 || std::abs(wm - wb) > 10)
        return false;
      if ((std::fabs(bx - ax) < 0.25f && std::fabs(by - ay) < 0.25f) || depth > 24)
        return true;
      return clear(ax, ay, mx, my, wa, wm, depth + 1) && clear(mx, my, bx, by, wm, wb, depth + 1);
    };
    std::vector<Point2I> kept{path.front()};
    Point2I a = path.front();
    for (size_t p = 1; p + 1 < path.size(); p++) {
      const Point2I q = path[p + 1];
      if (!clear(F32(a.x) + 0.5f, F32(a.y) + 0.5f, F32(q.x) + 0.5f, F32(q.y) + 0.5f, recorded(a.x, a.y),
                 recorded(q.x, q.y), 0)) {
        a = path[p];
        kept.push_back(a);
      }
    }
    kept.push_back(path.back());
    path.swap(kept);
  }
  result.path.assign(path.rbegin(), path.rend());
  return result;
}

// Found, cost and every kept cell of the grid's search are the plain one's.
void ExpectPlain(KVG::AIPathCellGrid &grid, const Point2I &start, const Point2I &goal, U32 flags, F32 radius = 0.5f)
{
  SCOPED_TRACE(testing::Message() << "flags " << flags << " radius " << radius << " from " << start.x << ","
                                  << start.y << " to " << goal.x << "," << goal.y);
  const PlainResult expected = PlainSearch(grid, start, goal, flags, radius);
  ASSERT_EQ(grid.Search(start, goal, flags, radius), expected.found);
  if (!expected.found)
    return;
  EXPECT_EQ(grid.GetPathCost(), expected.cost);
  std::vector<Point2I> cells;
  grid.ExtractPath(cells);
  ASSERT_EQ(cells, expected.path);
}

} // namespace

TEST(PathSearchTest, MatchesAPlainSearchCellForCell)
{
  // Random grids with weights in every cell (a search without weights still
  // reads them in its rule for known cells), every flag word and a few
  // radii, searched many times on one grid object: found, cost and every
  // kept cell must be the plain search's. Big grids give long searches whose
  // open list spans many costs.
  std::mt19937 random(77);
  const F32 radii[] = {0.5f, 0.5f, 1.0f, 1.5f, 2.0f};
  KVG::AIPathCellGrid grid;
  for (int round = 0; round < 120; round++) {
    const bool big = round % 10 == 9;
    const U32 w = big ? 200 + random() % 120 : 1 + random() % 64;
    const U32 h = big ? 200 + random() % 120 : 1 + random() % 64;
    const U32 density = random() % 40, weighted = random() % 2;
    grid.Allocate(w, h);
    for (U32 y = 0; y < h; y++)
      for (U32 x = 0; x < w; x++) {
        const U8 blocked = random() % 100 < density ? 0x80 : 0;
        const U8 weight = weighted ? U8(random() % 64) : 62;
        grid.Cell(S32(x), S32(y)) = U8(blocked | weight);
      }
    for (int pair = 0; pair < (big ? 6 : 24); pair++) {
      const U32 flags = random() % 32;
      const F32 radius = radii[random() % 5];
      Point2I start, goal;
      start.x = S32(random() % w);
      start.y = S32(random() % h);
      goal.x = S32(random() % w);
      goal.y = S32(random() % h);
      SCOPED_TRACE(testing::Message() << "round " << round);
      ExpectPlain(grid, start, goal, flags, radius);
    }
  }
}

TEST(PathSearchTest, ARegionRoundTheLineGivesTheWholeGridsAnswer)
{
  // Long searches without weights over open grids with buildings and walls
  // (a wall with one far gap sends the path outside any narrow region; a
  // building beside the start shades the cells behind it): found, cost and
  // every kept cell must be the plain search's, whether a region answered
  // or the whole grid did; a grid of town-like blocks lets regions answer.
  KVG::AIPathCellGrid grid;
  {
    // Two walls across the line, each open near one side of a narrow band
    // round it: the way that zigzags through both gaps stays near the line,
    // the cheaper one goes round the walls' ends far off it.
    grid.Allocate(200, 100);
    for (S32 y = 0; y < 100; y++)
      for (S32 x = 0; x < 200; x++)
        grid.Cell(x, y) = U8((x == 100 || x == 102) && y >= 20 && y <= 80 ? 0x80 | 62 : 62);
    grid.Cell(100, 31) = 62;
    grid.Cell(102, 69) = 62;
    for (const U32 flags : {0u, 6u, 1u, 9u})
      ExpectPlain(grid, Point2I(10, 50), Point2I(190, 50), flags);
  }
  // Small crowded grids, one for each seed, every cell of weight 62: there
  // a cell outside is often taken before its neighbour inside is found.
  for (U32 seed = 0; seed < 6000; seed++) {
    std::mt19937 random(seed);
    const U32 w = 30 + random() % 60, h = 20 + random() % 40;
    grid.Allocate(w, h);
    const U32 density = random() % 30;
    for (U32 y = 0; y < h; y++)
      for (U32 x = 0; x < w; x++)
        grid.Cell(S32(x), S32(y)) = U8((random() % 100 < density ? 0x80 : 0) | 62);
    Point2I start(S32(random() % w), S32(random() % h)), goal(S32(random() % w), S32(random() % h));
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ExpectPlain(grid, start, goal, random() % 8);
  }
  std::mt19937 random(141);
  for (int round = 0; round < 24; round++) {
    const U32 w = 120 + random() % 200, h = 120 + random() % 200;
    grid.Allocate(w, h);
    for (U32 y = 0; y < h; y++)
      for (U32 x = 0; x < w; x++)
        grid.Cell(S32(x), S32(y)) = U8(random() % 64);
    const U32 buildings = random() % 60;
    for (U32 b = 0; b < buildings; b++) {
      const S32 bx = S32(random() % w), by = S32(random() % h);
      const S32 bw = S32(1 + random() % 9), bh = S32(1 + random() % 9);
      for (S32 y = by; y < std::min(by + bh, S32(h)); y++)
        for (S32 x = bx; x < std::min(bx + bw, S32(w)); x++)
          grid.Cell(x, y) |= 0x80;
    }
    if (round % 3 == 0) {
      // A wall across the middle, open at one end.
      const S32 x = S32(w / 2), gap = S32(random() % 2 ? 1 : h - 2);
      for (S32 y = 0; y < S32(h); y++)
        grid.Cell(x, y) = U8(y == gap ? 0 : 0x80);
    }
    for (int pair = 0; pair < 8; pair++) {
      const U32 flags = random() % 16;
      Point2I start, goal;
      start.x = S32(random() % w);
      start.y = S32(random() % h);
      goal.x = S32(random() % w);
      goal.y = S32(random() % h);
      SCOPED_TRACE(testing::Message() << "round " << round);
      ExpectPlain(grid, start, goal, flags);
    }
  }
  EXPECT_GT(grid.GetBoundedAnswers(), 0u);
}

TEST(PathSearchTest, ARememberedAnswerIsANewSearchsAnswer)
{
  // The same questions asked again and again from a small pool, between
  // cell writes of every kind (a byte rewritten with its own value, a bit
  // set, a new size), with regions on and off: every answer, cost, path and
  // the count of region answers must be those of a grid that searches anew;
  // one slot for all answers, or a few, so that questions meet in a slot.
  std::mt19937 random(2024);
  KVG::AIPathCellGrid remembering, plain;
  plain.SetRememberAnswers(false);
  const F32 radii[] = {0.5f, 1.0f, 1.5f};
  for (int round = 0; round < 24; round++) {
    remembering.SetRememberAnswers(true, round % 3 == 0 ? 1u : round % 3 == 1 ? 4u : KVG::AIPathCellGrid::kAnswers);
    const U32 w = 20 + random() % 100, h = 20 + random() % 100;
    remembering.Allocate(w, h);
    plain.Allocate(w, h);
    auto write = [&](S32 x, S32 y, U8 value) {
      remembering.Cell(x, y) = value;
      plain.Cell(x, y) = value;
    };
    for (U32 y = 0; y < h; y++)
      for (U32 x = 0; x < w; x++)
        write(S32(x), S32(y), U8((random() % 100 < 20 ? 0x80 : 0) | (round % 2 ? random() % 64 : 62)));
    struct Question {
      Point2I start, goal;
      U32 flags;
      F32 radius;
    };
    std::vector<Question> pool;
    for (int i = 0; i < 6; i++)
      pool.push_back({Point2I(S32(random() % w), S32(random() % h)), Point2I(S32(random() % w), S32(random() % h)),
                      U32(random() % 32), radii[random() % 3]});
    // The same cells with another flag word or radius is another question.
    pool.push_back({pool[0].start, pool[0].goal, pool[0].flags ^ 1u, pool[0].radius});
    pool.push_back({pool[0].start, pool[0].goal, pool[0].flags, pool[0].radius + 0.5f});
    for (int ask = 0; ask < 60; ask++) {
      const U32 what = random() % 10;
      if (what == 0) {
        // A cell of a known path blocked, or freed again.
        std::vector<Point2I> cells;
        remembering.ExtractPath(cells);
        const Point2I c = cells.size() > 2 ? cells[cells.size() / 2] : Point2I(S32(random() % w), S32(random() % h));
        write(c.x, c.y, U8(remembering.Cell(c.x, c.y) ^ 0x80));
      } else if (what == 1) {
        const S32 x = S32(random() % w), y = S32(random() % h);
        write(x, y, U8((remembering.Cell(x, y) & 0x80) | random() % 64));
      } else if (what == 2) {
        const bool on = random() % 2;
        remembering.SetBoundedSearch(on);
        plain.SetBoundedSearch(on);
      }
      const Question &q = pool[random() % pool.size()];
      SCOPED_TRACE(testing::Message() << "round " << round << " ask " << ask << " flags " << q.flags << " radius "
                                      << q.radius);
      ASSERT_EQ(remembering.Search(q.start, q.goal, q.flags, q.radius), plain.Search(q.start, q.goal, q.flags, q.radius));
      EXPECT_EQ(remembering.GetPathCost(), plain.GetPathCost());
      std::vector<Point2I> a, b;
      remembering.ExtractPath(a);
      plain.ExtractPath(b);
      ASSERT_EQ(a, b);
      ASSERT_EQ(remembering.GetBoundedAnswers(), plain.GetBoundedAnswers());
    }
    // A grid made anew (every cell open) answers anew.
    remembering.Allocate(w, h);
    plain.Allocate(w, h);
    for (const Question &q : pool) {
      ASSERT_EQ(remembering.Search(q.start, q.goal, q.flags, q.radius), plain.Search(q.start, q.goal, q.flags, q.radius));
      std::vector<Point2I> a, b;
      remembering.ExtractPath(a);
      plain.ExtractPath(b);
      ASSERT_EQ(a, b);
    }
  }
  EXPECT_GT(remembering.GetRememberedAnswers(), 0u);
  EXPECT_EQ(plain.GetRememberedAnswers(), 0u);
}

TEST(PathSearchTest, ABlockedCellChangesTheNextAnswerToTheSameQuestion)
{
  // Through the named grid, as the game asks: a wall built across the path
  // between two searches for the same way sends the second one round it.
  AIPathingGrid grid("land");
  FillGrid(grid, {".........", ".........", ".........", ".........", "........."});
  grid.BuildRegions();
  const Found before = Find(grid, 0, 2, 8, 2, 2);
  ASSERT_TRUE(before.ok);
  EXPECT_EQ(before.path.size(), 1u);
  for (S32 y = 0; y < 4; y++)
    grid.SetCellBlocked(4, y, true);
  grid.BuildRegions();
  const Found after = Find(grid, 0, 2, 8, 2, 2);
  ASSERT_TRUE(after.ok);
  EXPECT_GT(after.path.size(), 1u);
  for (const Point2F &p : after.path)
    EXPECT_FALSE(grid.IsCellBlocked(S32(p.x), S32(p.y)));
}
