/*
 * Starts the console, the sim and the managers once for the whole binary, and supplies the agents
 * and grids the path tests work on. Agents move only when a test calls Walk, which reports each
 * new position to the follower and lets it choose the next target.
 */
#include "aiTestSupport.h"

#include <cmath>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/AI/aiMan.h"
#include "game/AI/combatMan.h"
#include "game/Timer/kvTimerManager.h"
#include "game/Trains/trainMan.h"
#include "xmlTestSupport.h"

namespace {

// The console, the sim and the managers come up once for the binary.
class AIEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    Sim::init();
    mAI = std::make_unique<KVG::AIMan>();
    mCombat = std::make_unique<KVG::CombatMan>();
    mTrains = std::make_unique<KVG::TrainMan>();
    mTimers = std::make_unique<KVG::KVTimerManager>();
  }
  // The managers go before the sim and the console they were created on.
  void TearDown() override
  {
    mAI.reset();
    mTimers.reset();
    mTrains.reset();
    mCombat.reset();
    Sim::shutdown();
    Con::shutdown();
  }
  std::unique_ptr<KVG::AIMan> mAI;
  std::unique_ptr<KVG::CombatMan> mCombat;
  std::unique_ptr<KVG::TrainMan> mTrains;
  std::unique_ptr<KVG::KVTimerManager> mTimers;
};
// Registered during static initialisation, before the tests run; the test framework owns and
// deletes the object.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new AIEnvironment);

} // namespace

std::map<SimObjectId, TestAgent *> &Agents()
{
  static std::map<SimObjectId, TestAgent *> agents;
  return agents;
}

void TestAgent::Walk(F32 distance)
{
  // Distance left over at a waypoint is spent on the next leg: with 3 to walk and a target 2 away,
  // 1 remains. Below, length exceeds a positive distance, so the division never meets zero.
  while (moving && distance > 0.0f) {
    Point2F d = target - position;
    const F32 length = d.len();
    if (length <= distance) {
      position = target;
      distance -= length;
      pathing.OnPositionChanged(position);
      pathing.AdvanceWaypoint();
    } else {
      position = position + d * (distance / length);
      distance = 0.0f;
      pathing.OnPositionChanged(position);
    }
  }
}

void FillGrid(KVG::AIPathingGrid &grid, const std::vector<std::string> &rows)
{
  // Needs at least one row, as the first sets the width.
  grid.Init(S32(rows[0].size()), S32(rows.size()));
  for (S32 r = 0; r < S32(rows.size()); r++)
    for (S32 c = 0; c < S32(rows[size_t(r)].size()); c++) {
      const char ch = rows[size_t(r)][size_t(c)];
      if (ch == '#')
        grid.SetCellBlocked(c, r, true);
      else if (ch >= '0' && ch <= '9')
        grid.SetCellWeight(c, r, F32(ch - '0') * 5.0f);
    }
}

void ListAgent(TestAgent *agent)
{
  Agents()[agent->GetAgentId()] = agent;
  KVG::ListPathingAgent(agent);
}

void UnlistAgents()
{
  for (const auto &[id, agent] : Agents())
    KVG::UnlistPathingAgent(id);
  Agents().clear();
}

void LandFixture::SetUp() { UnlistAgents(); }

void LandFixture::TearDown()
{
  // Agents are unlisted while the manager still has its grids.
  UnlistAgents();
  KVG::AIMan::GetSingleton()->Destroy();
  KVG::AIMan::GetSingleton()->Clear();
}

KVG::AIPathingGrid *LandFixture::MakeLand(S32 w, S32 h)
{
  RecordingSink sink;
  auto doc = ParseText("<ai_manager><states/><state_machines/><pathing_grids><g>land</g></pathing_grids>"
                       "<actions><move/></actions><components/></ai_manager>",
                       sink);
  KVG::AIMan *ai = KVG::AIMan::GetSingleton();
  ai->LoadFromXML(doc->GetTopElement());
  ai->ResizePathingGrids(w, h);
  // Fetched after the resize, which replaces the grid.
  land = ai->GetPathingGrid("land");
  return land;
}
