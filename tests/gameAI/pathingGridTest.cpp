#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "aiTestSupport.h"
#include "game/AI/Pathing/aiSmallList.h"

using KVG::AIPathingGrid;

TEST(PathingGridTest, WeightMapping)
{
  AIPathingGrid grid("land");
  grid.Init(4, 4);
  EXPECT_EQ(grid.GetCellWeight(1, 1), 62.0f);
  EXPECT_FALSE(grid.IsCellBlocked(1, 1));
  EXPECT_EQ(grid.GetRegionId(1, 1), -1);
  const struct {
    F32 walk;
    F32 stored;
  } cases[] = {{50.0f, 0.0f}, {1.0f, 62.0f}, {0.0f, 63.0f}, {25.0f, 32.0f},
               // Beyond the range the value is held to it (100 used to wrap to 2).
               {100.0f, 0.0f}, {-5.0f, 63.0f}};
  for (const auto &c : cases) {
    grid.SetCellWeight(2, 2, c.walk);
    EXPECT_EQ(grid.GetCellWeight(2, 2), c.stored) << "walk value " << c.walk;
  }
  grid.SetCellBlocked(2, 2, true);
  grid.SetCellWeight(2, 2, 50.0f);
  EXPECT_TRUE(grid.IsCellBlocked(2, 2)) << "the weight keeps the blocked bit";
  // Outside the grid: blocked, weight 0, writes ignored.
  EXPECT_TRUE(grid.IsCellBlocked(-1, 0));
  EXPECT_TRUE(grid.IsCellBlocked(4, 0));
  EXPECT_EQ(grid.GetCellWeight(9, 9), 0.0f);
  grid.SetCellBlocked(9, 9, true);
  EXPECT_FALSE(grid.IsSameRegion(0.5f, 0.5f, -3.0f, 0.5f));
}

TEST(PathingGridTest, RegionCases)
{
  AIPathingGrid grid("land");
  // A ring touching the border at the top-left, an island with a walled-in
  // pool in the middle.
  FillGrid(grid, {"##........",
                  "#.........",
                  "...#####..",
                  "...#...#..",
                  "...#...#..",
                  "...#####..",
                  "..........",
                  ".........."});
  grid.BuildRegions();
  EXPECT_TRUE(grid.RegionsValid());
  EXPECT_EQ(grid.GetRegionId(0, 0), 0) << "blocked land at the border";
  EXPECT_EQ(grid.GetRegionId(1, 0), 0);
  const S32 island = grid.GetRegionId(3, 2), outside = grid.GetRegionId(9, 7), inside = grid.GetRegionId(5, 3);
  EXPECT_GT(island, 0);
  EXPECT_NE(island, outside);
  EXPECT_NE(inside, outside);
  EXPECT_NE(inside, island);
  EXPECT_EQ(grid.GetRegionId(1, 1), outside);
  EXPECT_FALSE(grid.IsSameRegion(5.5f, 3.5f, 9.5f, 7.5f));
  EXPECT_TRUE(grid.IsSameRegion(1.5f, 1.5f, 9.5f, 7.5f));
  // A write of the stored value keeps the id; a change clears it.
  grid.SetCellBlocked(4, 3, false);
  EXPECT_EQ(grid.GetRegionId(4, 3), inside);
  grid.SetCellBlocked(5, 2, false);
  EXPECT_EQ(grid.GetRegionId(5, 2), -1);
  // A gap in the wall joins the pool to the outside.
  grid.RebuildRegions(5, 2, 1, 1);
  EXPECT_TRUE(grid.IsSameRegion(5.5f, 3.5f, 9.5f, 7.5f));
  EXPECT_EQ(grid.GetRegionId(5, 2), grid.GetRegionId(5, 1));
  grid.InvalidateRegions();
  EXPECT_FALSE(grid.RegionsValid());
  EXPECT_EQ(grid.GetRegionId(0, 0), -1);
}

namespace {

// True when both labellings put the same cells together.
::testing::AssertionResult SamePartition(const AIPathingGrid &a, const AIPathingGrid &b)
{
  std::map<S32, S32> ab, ba;
  for (S32 y = 0; y < a.GetCellsY(); y++)
    for (S32 x = 0; x < a.GetCellsX(); x++) {
      const S32 ia = a.GetRegionId(x, y), ib = b.GetRegionId(x, y);
      if (ia < 0 || ib < 0)
        return ::testing::AssertionFailure() << "unlabelled cell " << x << "," << y;
      if (ab.emplace(ia, ib).first->second != ib || ba.emplace(ib, ia).first->second != ia)
        return ::testing::AssertionFailure() << "cell " << x << "," << y << " is " << ia << " against " << ib;
    }
  return ::testing::AssertionSuccess();
}

} // namespace

TEST(PathingGridTest, RebuildAfterFootprintEditsMatchesAFreshBuild)
{
  std::mt19937 random(54);
  const S32 w = 40, h = 30;
  AIPathingGrid grid("land");
  grid.Init(w, h);
  for (S32 y = 0; y < h; y++)
    for (S32 x = 0; x < w; x++)
      grid.SetCellBlocked(x, y, random() % 4 == 0);
  grid.BuildRegions();
  for (int edit = 0; edit < 300; edit++) {
    // A footprint placed (blocked) or removed (free), sometimes on the edge.
    const S32 fw = S32(random() % 6) + 1, fh = S32(random() % 6) + 1;
    const S32 fx = S32(random() % U32(w + 2)) - 2, fy = S32(random() % U32(h + 2)) - 2;
    const bool blocked = random() % 2 == 0;
    for (S32 y = fy; y < fy + fh; y++)
      for (S32 x = fx; x < fx + fw; x++)
        grid.SetCellBlocked(x, y, blocked);
    grid.RebuildRegions(fx, fy, fw, fh);

    AIPathingGrid fresh("fresh");
    fresh.Init(w, h);
    for (S32 y = 0; y < h; y++)
      for (S32 x = 0; x < w; x++)
        fresh.SetCellBlocked(x, y, grid.IsCellBlocked(x, y));
    fresh.BuildRegions();
    ASSERT_TRUE(SamePartition(grid, fresh)) << "after edit " << edit;
  }
}

TEST(PathingGridTest, Occupants)
{
  AIPathingGrid grid("land");
  grid.Init(8, 8);
  EXPECT_TRUE(grid.AddOccupant(3, 3, 100));
  EXPECT_TRUE(grid.AddOccupant(6, 6, 100));
  EXPECT_FALSE(grid.AddOccupant(8, 0, 100));
  EXPECT_FALSE(grid.AddOccupant(1, 1, 0));
  // A neighbour's registration moves it; a far one stays.
  EXPECT_TRUE(grid.AddOccupant(4, 4, 100));
  EXPECT_FALSE(grid.IsOccupiedBy(3, 3, 100));
  EXPECT_TRUE(grid.IsOccupiedBy(6, 6, 100));
  EXPECT_TRUE(grid.AddOccupant(4, 4, 100));
  EXPECT_EQ(grid.GetOccupantsAround(4, 4).size(), 1u);
  EXPECT_TRUE(grid.AddOccupant(5, 4, 101));
  std::vector<SimObjectId> all;
  grid.GetOccupantsInRect(0, 0, 7, 7, all);
  EXPECT_EQ(all, (std::vector<SimObjectId>{100, 101, 100}));
  EXPECT_TRUE(grid.RemoveOccupant(4, 4, 100));
  EXPECT_FALSE(grid.HasOccupants(4, 4));
  EXPECT_TRUE(grid.GetOccupantsAround(-1, 0).empty());
}

// The grid's occupant lists against plain lists with a linear search and
// erase on every call: the same lists in the same order after random adds,
// removals (near, far, absent, off the grid), moves and Resets, with objects
// standing still, stepping and jumping, forgotten and listed again. The ids
// span the small, the dynamic objects' and the largest ones.
TEST(PathingGridTest, OccupantsMatchPlainLists)
{
  constexpr S32 kSize = 12;
  constexpr SimObjectId kIds[] = {0,       1,       2,       3,       4,          5,          6,          7,
                                  4099,    4100,    4101,    4102,    4103,       4104,       262143,     262144,
                                  1048575, 1048576, 1048577, 2000000, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
  struct Plain {
    std::vector<std::vector<SimObjectId>> cells = std::vector<std::vector<SimObjectId>>(kSize * kSize);
    static bool In(S32 c, S32 r) { return c >= 0 && r >= 0 && c < kSize && r < kSize; }
    bool Remove(S32 c, S32 r, SimObjectId id)
    {
      if (!In(c, r) || !id)
        return false;
      auto &ids = cells[size_t(r * kSize + c)];
      ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
      return true;
    }
    bool Add(S32 c, S32 r, SimObjectId id)
    {
      if (!In(c, r) || !id)
        return false;
      for (S32 dy = -1; dy <= 1; dy++)
        for (S32 dx = -1; dx <= 1; dx++)
          if (dx || dy)
            Remove(c + dx, r + dy, id);
      auto &ids = cells[size_t(r * kSize + c)];
      if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
      return true;
    }
  };
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    AIPathingGrid grid("land");
    grid.Init(kSize, kSize);
    Plain plain;
    std::map<SimObjectId, Point2I> at;
    for (int step = 0; step < 4000; step++) {
      const SimObjectId id = kIds[random() % std::size(kIds)];
      Point2I &cell = at[id];
      const int kind = int(random() % 10);
      if (kind < 4) {
        // A step to a neighbour or a stand in place, or a jump anywhere (also off the grid).
        if (kind < 3)
          cell.set(cell.x + S32(random() % 3) - 1, cell.y + S32(random() % 3) - 1);
        else
          cell.set(S32(random() % (kSize + 2)) - 1, S32(random() % (kSize + 2)) - 1);
        ASSERT_EQ(grid.AddOccupant(cell.x, cell.y, id), plain.Add(cell.x, cell.y, id));
      } else if (kind < 9) {
        // The follower's move: off the old cell, onto the new one (in two calls or one).
        const Point2I before = cell;
        cell.set(cell.x + S32(random() % 3) - 1, cell.y + S32(random() % 3) - 1);
        const Point2I off = kind == 8 ? Point2I(S32(random() % kSize), S32(random() % kSize)) : before;
        if (kind == 7) {
          ASSERT_EQ(grid.RemoveOccupant(off.x, off.y, id), plain.Remove(off.x, off.y, id));
          ASSERT_EQ(grid.AddOccupant(cell.x, cell.y, id), plain.Add(cell.x, cell.y, id));
        } else {
          plain.Remove(off.x, off.y, id);
          ASSERT_EQ(grid.MoveOccupant(off.x, off.y, cell.x, cell.y, id), plain.Add(cell.x, cell.y, id));
        }
      } else if (random() % 200 == 0) {
        grid.Reset();
        plain = Plain();
      } else {
        for (S32 dy = -1; dy <= 1; dy++)
          for (S32 dx = -1; dx <= 1; dx++)
            grid.RemoveOccupant(cell.x + dx, cell.y + dy, id), plain.Remove(cell.x + dx, cell.y + dy, id);
        grid.ForgetOccupant(id);
      }
      if (step % 50 != 0)
        continue;
      for (S32 r = -1; r <= kSize; r++)
        for (S32 c = -1; c <= kSize; c++) {
          std::vector<SimObjectId> ids;
          grid.GetOccupantsInRect(c, r, c, r, ids);
          const bool in = Plain::In(c, r);
          ASSERT_EQ(ids, in ? plain.cells[size_t(r * kSize + c)] : std::vector<SimObjectId>()) << c << " " << r;
          ASSERT_EQ(grid.HasOccupants(c, r), !ids.empty());
          bool around = false;
          for (S32 dy = -1; dy <= 1; dy++)
            for (S32 dx = -1; dx <= 1; dx++)
              around = around || (Plain::In(c + dx, r + dy) && !plain.cells[size_t((r + dy) * kSize + c + dx)].empty());
          ASSERT_EQ(grid.HasOccupantsAround(c, r), around) << c << " " << r;
          for (SimObjectId probe : kIds)
            ASSERT_EQ(grid.IsOccupiedBy(c, r, probe), std::find(ids.begin(), ids.end(), probe) != ids.end());
        }
    }
  }
}

// The grid's small lists against plain vectors: random pushes, erases
// (anywhere, the end too), clears, copies and moves, in place and on the
// heap and across between them.
TEST(PathingGridTest, SmallListsMatchPlainVectors)
{
  using List = KVG::AISmallList<U32>;
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    List lists[3];
    std::vector<U32> plain[3];
    for (int step = 0; step < 3000; step++) {
      const size_t a = random() % 3, b = random() % 3;
      const int kind = int(random() % 12);
      if (kind < 5) {
        const U32 value = U32(random());
        lists[a].push_back(value);
        plain[a].push_back(value);
      } else if (kind < 8) {
        const size_t at = random() % (plain[a].size() + 1);
        lists[a].erase(lists[a].begin() + at);
        if (at < plain[a].size())
          plain[a].erase(plain[a].begin() + std::ptrdiff_t(at));
      } else if (kind == 8) {
        if (random() % 4 == 0) {
          lists[a].clear();
          plain[a].clear();
        }
      } else if (kind == 9) {
        lists[a] = lists[b];
        plain[a] = plain[b];
      } else if (kind == 10) {
        List moved(std::move(lists[b]));
        EXPECT_TRUE(lists[b].empty());
        lists[b] = moved;
        lists[a] = std::move(moved);
        plain[a] = plain[b];
      } else {
        List copy(lists[a]);
        lists[a] = std::move(lists[b]);
        lists[b] = std::move(copy);
        std::swap(plain[a], plain[b]);
      }
      for (size_t i = 0; i < 3; i++) {
        ASSERT_EQ(std::vector<U32>(lists[i].begin(), lists[i].end()), plain[i]) << "list " << i << " step " << step;
        ASSERT_EQ(lists[i].size(), plain[i].size());
      }
    }
  }
}

// Points from saved games may lie anywhere, or be no number: they map to
// cells outside the grid, never past what a cell index can hold.
TEST(PathingGridTest, FarPointsMapOutsideTheGrid)
{
  AIPathingGrid grid("land");
  grid.Init(8, 8);
  const F32 nan = std::numeric_limits<F32>::quiet_NaN();
  for (const Point2F &p : {Point2F(-1.6e29f, 3.5f), Point2F(3.5f, 3e38f), Point2F(nan, 2.5f), Point2F(1e12f, -1e12f)}) {
    const Point2I cell = grid.WorldToCell(p);
    EXPECT_TRUE(grid.IsCellBlocked(cell.x, cell.y)) << p.x << " " << p.y;
    EXPECT_FALSE(grid.RemoveOccupant(cell.x, cell.y, 100)) << p.x << " " << p.y;
  }
}

TEST(PathingGridTest, CellsForMap)
{
  // One cell per detail cell (a quarter square, at least a unit) over the
  // whole map; no map gives the plain 500 x 500 of 1 unit.
  struct Case {
    F32 width, height;
    S32 squareSize;
    Point2I cells;
    F32 cellSize;
  } const cases[] = {
      {256.0f, 256.0f, 4, {256, 256}, 1.0f},   {512.0f, 512.0f, 8, {256, 256}, 2.0f},
      {1024.0f, 512.0f, 16, {256, 128}, 4.0f}, {512.0f, 512.0f, 2, {512, 512}, 1.0f},
      {2048.0f, 2048.0f, 8, {1024, 1024}, 2.0f}, {10.0f, 6.0f, 4, {10, 6}, 1.0f},
      {0.0f, 0.0f, 4, {500, 500}, 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.squareSize);
    F32 size = 0.0f;
    EXPECT_EQ(AIPathingGrid::CellsForMap(c.width, c.height, c.squareSize, size), c.cells);
    EXPECT_EQ(size, c.cellSize);
  }
}
