// Shared pieces of the AI tests: the console and sim for the whole binary,
// the managers the AI calls, test characters that walk when told to, and
// grids from text pictures.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiObjectLinks.h"

// A character: a position that moves toward its destination in Walk.
class TestAgent : public KVG::AIPathingAgent {
public:
  explicit TestAgent(SimObjectId id, const Point2F &at = Point2F(0.5f, 0.5f)) : mId(id), position(at)
  {
    pathing.SetOwner(id);
    pathing.SetGridName("land");
  }
  SimObjectId GetAgentId() const override { return mId; }
  Point2F GetPosition() const override { return position; }
  void MoveToDestination(const Point2F &point, F32 speed) override
  {
    target = point;
    moving = true;
    moves++;
  }
  void ClearMove() override { moving = false; }
  void HoldPosition() override
  {
    target = position;
    moving = false;
  }
  KVG::AIPathing *GetPathing() override { return &pathing; }
  void PerformMove(const Point2F &point, S32 targetObject) override { performed.push_back(point); }
  bool MayBeDisplaced() const override { return displaceable; }
  bool MayStepAside() const override { return stepsAside; }

  // Walks up to `distance` toward the target, telling the follower; on
  // reaching a waypoint it advances to the next.
  void Walk(F32 distance);

  SimObjectId mId;
  Point2F position;
  Point2F target{0, 0};
  bool moving = false;
  int moves = 0;
  std::vector<Point2F> performed;
  bool displaceable = false;
  bool stepsAside = false;
  KVG::AIPathing pathing;
};

// The test's agents by id, listed for the AI's agent look-up; unlisted per
// test.
std::map<SimObjectId, TestAgent *> &Agents();
void ListAgent(TestAgent *agent);

// A grid from rows of text: '#' blocked, '.' free, a digit 0-9 a walk value
// of digit * 5. Row 0 is the first string.
void FillGrid(KVG::AIPathingGrid &grid, const std::vector<std::string> &rows);

// The AI manager with a grid "land" of the given size for one test.
class LandFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  KVG::AIPathingGrid *MakeLand(S32 w, S32 h);
  KVG::AIPathingGrid *land = nullptr;
};
