#include <gtest/gtest.h>

#include <cmath>

#include "aiTestSupport.h"
#include "game/AI/aiFlocking.h"
#include "game/AI/aiMan.h"
#include "game/Utilities/Exception.h"
#include "math/mRect.h"

using KVG::AIMan;

namespace {

class PathFollowTest : public LandFixture {
protected:
  void SetUp() override
  {
    LandFixture::SetUp();
    MakeLand(30, 30);
  }
  TestAgent &Add(SimObjectId id, S32 column, S32 row)
  {
    agents.push_back(std::make_unique<TestAgent>(id, land->CellToWorld(column, row)));
    ListAgent(agents.back().get());
    return *agents.back();
  }
  // Walks until the agent stops, at most a bound of steps.
  void WalkToEnd(TestAgent &a)
  {
    for (int i = 0; i < 1000 && a.moving; i++)
      a.Walk(0.5f);
  }
  std::vector<std::unique_ptr<TestAgent>> agents;
};

} // namespace

TEST_F(PathFollowTest, DeferredRequestIsServedOnTheNextUpdate)
{
  // A wall between start and goal, open at its right end.
  for (S32 x = 0; x < 25; x++)
    land->SetCellBlocked(x, 10, true);
  land->BuildRegions();
  TestAgent &a = Add(501, 2, 2);
  const Point2F goal = land->CellToWorld(2, 20);
  ASSERT_TRUE(a.pathing.FindPath(goal));
  EXPECT_TRUE(a.pathing.IsSearchPending());
  EXPECT_EQ(land->GetPendingPathCount(), 1);
  EXPECT_TRUE(a.pathing.GetWaypoints().empty());
  // Meanwhile it heads straight for the goal, up to the wall.
  EXPECT_EQ(a.target.x, goal.x);
  EXPECT_EQ(land->WorldToCell(a.target).y, 9);
  EXPECT_EQ(a.pathing.GetDirection().y, 1.0f);

  AIMan::GetSingleton()->Update(0.03f);
  EXPECT_FALSE(a.pathing.IsSearchPending());
  EXPECT_EQ(land->GetPendingPathCount(), 0);
  ASSERT_GE(a.pathing.GetWaypoints().size(), 2u);
  EXPECT_EQ(a.target, a.pathing.GetWaypoints().front());

  WalkToEnd(a);
  EXPECT_FALSE(a.moving);
  EXPECT_EQ(a.position, goal);
  EXPECT_EQ(a.pathing.GetDirection().x, 0.0f);
  EXPECT_TRUE(land->IsOccupiedBy(2, 20, 501));
  EXPECT_FALSE(land->IsOccupiedBy(2, 2, 501));
}

TEST_F(PathFollowTest, OneLongStepBeforeTheSearchStaysOutOfBlockedCells)
{
  // A lake across the straight line; the character starts on open ground or
  // in a blocked doorway cell it may walk out of.
  for (S32 x = 0; x < 25; x++)
    for (S32 y = 10; y < 14; y++)
      land->SetCellBlocked(x, y, true);
  land->SetCellBlocked(2, 3, true);
  land->BuildRegions();
  struct Case {
    S32 row;
    SimObjectId id;
  };
  for (const Case &c : {Case{5, 530}, Case{3, 531}}) {
    SCOPED_TRACE(c.row);
    TestAgent &a = Add(c.id, 2, c.row);
    const Point2F goal = land->CellToWorld(2, 20);
    ASSERT_TRUE(a.pathing.FindPath(goal));
    // Long steps before the grid's turn: the straight walk ends at the lake,
    // where the search is served at once.
    a.Walk(1000.0f);
    EXPECT_EQ(land->GetPendingPathCount(), 0);
    EXPECT_FALSE(a.pathing.IsSearchPending());
    EXPECT_EQ(a.position, goal);
    a.position = land->CellToWorld(2, c.row);
    ASSERT_TRUE(a.pathing.FindPath(goal));
    for (int i = 0; i < 1000 && a.moving; i++) {
      a.Walk(3.0f);
      const Point2I cell = land->WorldToCell(a.position);
      if (!(cell.x == 2 && cell.y == 3)) {
        ASSERT_FALSE(land->IsCellBlocked(cell.x, cell.y)) << cell.x << " " << cell.y;
      }
    }
    EXPECT_EQ(a.position, goal);
    EXPECT_EQ(land->GetPendingPathCount(), 0);
  }
}

TEST_F(PathFollowTest, TwoRequestsAreServedOnePerUpdate)
{
  land->BuildRegions();
  TestAgent &a = Add(502, 1, 1);
  a.pathing.FindPath(land->CellToWorld(9, 9));
  a.pathing.FindPath(land->CellToWorld(9, 19));
  EXPECT_EQ(land->GetPendingPathCount(), 2);
  AIMan::GetSingleton()->Update(0.03f);
  EXPECT_EQ(land->GetPendingPathCount(), 1);
  AIMan::GetSingleton()->Update(0.03f);
  EXPECT_EQ(land->GetPendingPathCount(), 0);
  EXPECT_EQ(a.pathing.GetDestination(), land->CellToWorld(9, 19));
}

TEST_F(PathFollowTest, ArrivalSendsAnIdleSettlerAside)
{
  land->BuildRegions();
  TestAgent &idle = Add(510, 10, 10);
  idle.displaceable = true;
  idle.pathing.OnPositionChanged(idle.position);
  ASSERT_TRUE(land->IsOccupiedBy(10, 10, 510));
  TestAgent &a = Add(511, 10, 2);
  ASSERT_TRUE(a.pathing.FindPathNow(land->CellToWorld(10, 10)));
  WalkToEnd(a);
  ASSERT_EQ(idle.performed.size(), 1u);
  const Point2I spot = land->WorldToCell(idle.performed[0]);
  const S32 ring = std::max(std::abs(spot.x - 10), std::abs(spot.y - 10));
  EXPECT_GE(ring, 2);
  EXPECT_LE(ring, 9);
  EXPECT_EQ(idle.pathing.GetDestination(), idle.performed[0]);
  EXPECT_TRUE(a.performed.empty());
}

TEST_F(PathFollowTest, ArrivalStepsAsideFromAWorker)
{
  land->BuildRegions();
  TestAgent &busy = Add(520, 10, 10);
  busy.pathing.OnPositionChanged(busy.position);
  TestAgent &a = Add(521, 10, 2);
  a.stepsAside = true;
  ASSERT_TRUE(a.pathing.FindPathNow(land->CellToWorld(10, 10)));
  WalkToEnd(a);
  EXPECT_TRUE(busy.performed.empty());
  ASSERT_EQ(a.performed.size(), 1u);
  const Point2I spot = land->WorldToCell(a.performed[0]);
  EXPECT_GE(std::max(std::abs(spot.x - 10), std::abs(spot.y - 10)), 2);
  // It walks on to the spot, which nobody else holds.
  EXPECT_EQ(a.position, a.performed[0]);
  EXPECT_EQ(land->GetOccupantsAround(spot.x, spot.y), std::vector<SimObjectId>{521});
  EXPECT_TRUE(land->IsOccupiedBy(10, 10, 520));
}

TEST_F(PathFollowTest, StaleOccupantsLeaveEveryCell)
{
  land->BuildRegions();
  // An occupant whose character is gone, registered near the goal.
  land->AddOccupant(11, 10, 999);
  TestAgent &a = Add(530, 10, 2);
  ASSERT_TRUE(a.pathing.FindPathNow(land->CellToWorld(10, 10)));
  WalkToEnd(a);
  EXPECT_FALSE(land->IsOccupiedBy(11, 10, 999));
  EXPECT_TRUE(land->IsOccupiedBy(10, 10, 530));
  // A follower that goes takes its character off the grid with it.
  agents.back().reset();
  EXPECT_FALSE(land->HasOccupants(10, 10));
}

TEST_F(PathFollowTest, PathLengthIsTheLengthOfThePolyline)
{
  land->BuildRegions();
  TestAgent &a = Add(540, 0, 0);
  a.pathing.OnPositionChanged(a.position);
  EXPECT_FLOAT_EQ(a.pathing.PathLength(land->CellToWorld(3, 4), true), 5.0f);
  // A wall with a gap: the path bends once.
  for (S32 x = 0; x < 30; x++)
    if (x != 20)
      land->SetCellBlocked(x, 5, true);
  land->InvalidateRegions();
  land->BuildRegions();
  const F32 length = a.pathing.PathLength(land->CellToWorld(0, 10), true);
  EXPECT_GT(length, 2.0f * std::sqrt(20.0f * 20.0f + 5.0f * 5.0f) - 2.0f);
  EXPECT_LT(length, 60.0f);
  land->SetCellBlocked(20, 5, true);
  land->RebuildRegions(20, 5, 1, 1);
  EXPECT_EQ(a.pathing.PathLength(land->CellToWorld(0, 10), true), -1.0f);
}

TEST_F(PathFollowTest, MissingGridIsCode17)
{
  TestAgent &a = Add(550, 0, 0);
  a.pathing.SetGridName("water");
  try {
    a.pathing.FindPathNow(Point2F(3, 3));
    FAIL();
  } catch (KVG::Exception *e) {
    EXPECT_EQ(e->GetCode(), 17);
    EXPECT_EQ(std::string(e->GetInnermostMessage().CStr()), "water is an invalid pathing grid! Cannot find path.");
    EXPECT_EQ(std::string(e->GetFunction().CStr()), "KVG::AIPathing::FindPathNow");
    delete e;
  }
}

TEST_F(PathFollowTest, AWalkGoesOnOnTheGridsAsTheManagerRemakesThem)
{
  land->BuildRegions();
  TestAgent &a = Add(560, 2, 2);
  ASSERT_TRUE(a.pathing.FollowPath(land->CellToWorld(3, 2)));
  EXPECT_TRUE(land->IsOccupiedBy(3, 2, 560));
  // Resized: the old grid is deleted and the walk registers on the new one.
  AIMan::GetSingleton()->ResizePathingGrids(40, 40);
  land = AIMan::GetSingleton()->GetPathingGrid("land");
  ASSERT_TRUE(a.pathing.FollowPath(land->CellToWorld(35, 2)));
  EXPECT_TRUE(land->IsOccupiedBy(35, 2, 560));
  // Another grid's name, then no grids at all.
  a.pathing.SetGridName("water");
  EXPECT_FALSE(a.pathing.FollowPath(land->CellToWorld(36, 2)));
  a.pathing.SetGridName("land");
  AIMan::GetSingleton()->ClearPathingGrids();
  EXPECT_FALSE(a.pathing.FollowPath(Point2F(5, 5)));
  land = nullptr;
}

TEST_F(PathFollowTest, GroupMoveOffsets)
{
  const Point3F target(100, 100, 0);
  {
    // Two on one spot: the first keeps the target, the second is pushed
    // once along a positive random bearing to 1 + sqrt(3).
    TestAgent &a = Add(601, 5, 5), &b = Add(602, 5, 5);
    const auto offsets = KVG::AI_Flock::MoveGroup({601, 602}, target, 0);
    ASSERT_EQ(a.performed.size(), 1u);
    EXPECT_EQ(a.performed[0], Point2F(100, 100));
    ASSERT_EQ(b.performed.size(), 1u);
    EXPECT_GT(offsets[1].x, 0.0f);
    EXPECT_GT(offsets[1].y, 0.0f);
    EXPECT_NEAR(offsets[1].len(), 1.0f + std::sqrt(3.0f), 1e-4);
  }
  {
    // Three in a row keep their order round the target, 2 units apart.
    TestAgent &l = Add(611, 2, 5), &m = Add(612, 3, 5), &r = Add(613, 4, 5);
    KVG::AI_Flock::MoveGroup({613, 611, 612}, target, 0);
    ASSERT_EQ(l.performed.size(), 1u);
    EXPECT_EQ(m.performed[0], Point2F(100, 100));
    EXPECT_LT(l.performed[0].x, m.performed[0].x);
    EXPECT_GT(r.performed[0].x, m.performed[0].x);
    EXPECT_GE(m.performed[0].x - l.performed[0].x, 2.0f - 1e-4f);
    EXPECT_GE(r.performed[0].x - m.performed[0].x, 2.0f - 1e-4f);
  }
  {
    TestAgent &one = Add(621, 1, 1);
    KVG::AI_Flock::MoveGroup({621}, target, 77);
    EXPECT_EQ(one.performed.at(0), Point2F(100, 100));
  }
}

TEST_F(PathFollowTest, FlocksFinishAndRetire)
{
  land->BuildRegions();
  KVG::AI_Flock idle(7);
  EXPECT_FALSE(idle.IsFinished()) << "never active";
  AIMan *ai = AIMan::GetSingleton();
  TestAgent &a = Add(701, 1, 1);
  Add(702, 3, 3);
  // Flocks that moved are retired once all stopped, however many are made.
  for (int i = 0; i < 3; i++) {
    KVG::AI_Flock *flock = ai->CreateFlock();
    flock->AddMember(701);
    flock->AddMember(702);
    EXPECT_EQ(a.pathing.GetFlockId(), flock->GetId());
    a.pathing.FindPathNow(land->CellToWorld(8, 8));
    ai->Update(0.03f);
    EXPECT_EQ(ai->GetFlockCount(), 1) << "still walking";
    WalkToEnd(a);
    ai->Update(0.03f);
    EXPECT_EQ(ai->GetFlockCount(), 0);
    EXPECT_EQ(a.pathing.GetFlockId(), -1);
  }
  KVG::AI_Flock flock(9);
  flock.AddMember(702);
  Agents().erase(702);
  KVG::UnlistPathingAgent(702);
  flock.RemoveMember(702);
  EXPECT_EQ(flock.GetMembers().size(), 1u) << "without its follower the id stays";
  flock.Clear();
  EXPECT_TRUE(flock.GetMembers().empty());
}

// Cells blocked across a walker's path (a wall or a road placed there) send
// it round them to the same goal, whichever leg of the path they cross.
class WallAcrossThePathTest : public PathFollowTest {
protected:
  // Blocks the cells and has the walker plan again, as the grid has every
  // AI component's walker do.
  void PlaceWall(KVG::AIPathing &walker, const RectI &cells)
  {
    for (S32 y = cells.point.y; y < cells.point.y + cells.extent.y; y++)
      for (S32 x = cells.point.x; x < cells.point.x + cells.extent.x; x++)
        land->SetCellBlocked(x, y, true);
    land->RebuildRegions(cells.point.x, cells.point.y, cells.extent.x, cells.extent.y);
    walker.RepathAroundRect(cells.point.x, cells.point.y, cells.extent.x, cells.extent.y);
  }
  bool AnyWaypoint(KVG::AIPathing &walker, bool (*where)(const Point2I &cell)) const
  {
    for (const Point2F &p : walker.GetWaypoints())
      if (where(land->WorldToCell(p)))
        return true;
    return false;
  }
};

TEST_F(WallAcrossThePathTest, AcrossItsOneLeg)
{
  TestAgent &a = Add(530, 2, 2);
  const Point2F goal = land->CellToWorld(2, 20);
  ASSERT_TRUE(a.pathing.FindPathNow(goal));
  auto farEast = [](const Point2I &cell) { return cell.x >= 25; };
  ASSERT_FALSE(AnyWaypoint(a.pathing, farEast)) << "no detour before the wall";
  PlaceWall(a.pathing, RectI(0, 10, 25, 1));
  EXPECT_TRUE(AnyWaypoint(a.pathing, farEast)) << "the new path goes round the wall's open end";
  WalkToEnd(a);
  EXPECT_EQ(a.position, goal);
}

TEST_F(WallAcrossThePathTest, AcrossTheFirstOfTwoLegsTheGoalStays)
{
  // A wall in column 12 from row 4 up: the path turns at the gap below it.
  for (S32 y = 4; y < 30; y++)
    land->SetCellBlocked(12, y, true);
  land->BuildRegions();
  TestAgent &a = Add(531, 2, 2);
  const Point2F goal = land->CellToWorld(20, 20);
  ASSERT_TRUE(a.pathing.FindPathNow(goal));
  ASSERT_GE(a.pathing.GetWaypoints().size(), 2u) << "two legs";
  auto farNorth = [](const Point2I &cell) { return cell.y >= 25; };
  ASSERT_FALSE(AnyWaypoint(a.pathing, farNorth));
  // Column 7 up to row 24 cuts the first leg: round its top, back to the gap.
  PlaceWall(a.pathing, RectI(7, 0, 1, 25));
  EXPECT_TRUE(AnyWaypoint(a.pathing, farNorth)) << "round the new wall's open end";
  WalkToEnd(a);
  EXPECT_EQ(a.position, goal);
}
