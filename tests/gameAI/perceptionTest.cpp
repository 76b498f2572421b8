// What an AI component perceives on a small grid (allies, enemies, threats,
// the flee vector, fires at home) and the node updates built into it,
// walked by the exits they answer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aiTestSupport.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/AI/Combat/cCmpCombat.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvLinkObj.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "terrain/terGrid.h"
#include "xmlTestSupport.h"

using namespace KVG;

namespace {

// Each action runs a machine of one built-in node that leaves to "Rec",
// which logs the node it came from and ends.
const char *kSettings =
    "<ai_manager><states><Rec/><Work/><GatherWorkObject/><IdleTime/><Monitor_Threats/></states>"
    "<state_machines>"
    "<m_work><state node=\"Work\" exit=\"Rec\"/><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_work>"
    "<m_gather><state node=\"GatherWorkObject\" exit=\"Rec\" exit=\"Rec\"/>"
    "<state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_gather>"
    "<m_idle><state node=\"IdleTime\" exit=\"Rec\"/><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_idle>"
    "<m_rec><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_rec>"
    "</state_machines><pathing_grids><g>land</g></pathing_grids>"
    "<actions><work/><gather/><idle/><attack/><fightfire/><movebandit/><calm><reacts>0</reacts></calm></actions>"
    "<components><com_guard><actions><work>m_work</work><gather>m_gather</gather><idle>m_idle</idle>"
    "<attack>m_rec</attack><fightfire>m_rec</fightfire><movebandit>m_rec</movebandit><calm>m_rec</calm></actions>"
    "<pathing>land<speed>4</speed></pathing></com_guard></components></ai_manager>";

// The ranges set here are what the placements in the tests rely on: sight is 8 units and weapon
// range is 6. An enemy 4 units off is in both, one 7 units off is in sight but out of weapon
// range, and one 18 units off is in neither. The aicmp name has to match the component element in
// kSettings, or the AI has no actions to run.
const char *kScripts = "function AISMN_Rec::OnEnter(%this, %ai) { $rec = $rec @ \"rec;\"; }"
                       "function AISMN_Rec::Update(%this, %ai) { ReturnValue(%ai, -1); }"
                       "datablock CCmpAIData(GuardAI) { aicmp = \"com_guard\"; };"
                       "datablock CCmpCombatData(GuardCombat) { weaponRange = 6; };"
                       "datablock KVGameObjData(GuardObj) { sightRange = 8; };";

// Character records by object id, read through the gCharacterInfo hook. It is a global because the
// hook is a lambda without captures, which cannot reach a fixture member. An id with no entry
// stands for an object that has no character.
std::map<U32, AICharacterInfo> gCharacters;

// The router, the object manager and the script datablocks are made once for the suite, while the
// AI settings, the grid and the object database are set up again for every test. Objects made by a
// test belong in the made list, through which TearDown deletes them.
class PerceptionTest : public ::testing::Test {
protected:
  // The datablocks evaluated here are later looked up by name, in Place and Attach, so the names
  // in kScripts and in those calls have to agree.
  static void SetUpTestSuite()
  {
    router = new KVMsgRouter;
    objects = new ObjectMan;
    objects->Init();
    CCmpCombat::RegisterComponent(objects);
    Con::evaluate(kScripts);
  }
  // Torn down in the reverse order of creation, so the router outlives the object manager.
  static void TearDownTestSuite()
  {
    delete objects;
    objects = nullptr;
    delete router;
    router = nullptr;
  }

  void SetUp() override
  {
    RecordingSink sink;
    auto doc = ParseText(kSettings, sink);
    // The loader throws exceptions by pointer, so the handler has to delete what it catches.
    // ADD_FAILURE marks the test as failed without leaving SetUp.
    try {
      AIMan::GetSingleton()->LoadFromXML(doc->GetTopElement());
    } catch (Exception *e) {
      ADD_FAILURE() << e->GetInnermostMessage().CStr();
      delete e;
    }
    // The tests place objects at coordinates up to 30, so the far ones have to fit in these 32 by
    // 32 cells as well.
    AIMan::GetSingleton()->ResizePathingGrids(32, 32);
    land = AIMan::GetSingleton()->GetPathingGrid("land");
    ASSERT_NE(land, nullptr);
    combat = CombatMan::Find();
    ASSERT_NE(combat, nullptr);
    database = std::make_unique<KVObjectDatabase>();
    database->Build();
    gCharacters.clear();
    savedInfo = gCharacterInfo;
    // Without captures the lambda converts to the plain function pointer that the hook is. For an
    // unknown id it returns false and leaves the output untouched.
    gCharacterInfo = [](U32 id, AICharacterInfo &out) {
      auto it = gCharacters.find(id);
      if (it == gCharacters.end())
        return false;
      out = it->second;
      return true;
    };
    // The script of "Rec" appends to this variable, so text left by an earlier test would spoil a
    // comparison with "rec;".
    Con::setVariable("$rec", "");
  }
  // The objects go first, while the combat manager, the database and the AI manager are still set
  // up. Ids are looked up again instead of keeping pointers, because a test may already have
  // deleted an object, as the first one does with its animal.
  void TearDown() override
  {
    for (SimObjectId id : made)
      if (SimObject *o = Sim::findObjectById(id))
        o->deleteObject();
    made.clear();
    gCharacterInfo = savedInfo;
    combat->Destroy();
    database->Destroy();
    database.reset();
    AIMan::GetSingleton()->Destroy();
    AIMan::GetSingleton()->Clear();
  }

  // A game object at (x, y) of the team, standing on the grid, with the
  // components asked for.
  KVGameObj *Place(F32 x, F32 y, S32 team, bool ai, bool armed)
  {
    // Team, position and datablock are set before registration. The id exists only after
    // registerObject, and the made list, the grid and the components are all keyed by it, so those
    // steps come last.
    auto *o = new KVGameObj;
    o->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject("GuardObj")));
    o->setPosition(Point3F(x, y, 0));
    o->SetTeam(team);
    EXPECT_TRUE(o->registerObject());
    made.push_back(o->getId());
    const Point2I cell = worldToDetailCell(x, y);
    // The grid entry is written once, from the starting position. A test that moved an object
    // would have to update the grid itself.
    land->AddOccupant(cell.x, cell.y, o->getId());
    if (ai)
      Attach(o, "GuardAI");
    if (armed)
      Attach(o, "GuardCombat");
    return o;
  }
  // Returns void because ASSERT_NE needs a void function. A component that cannot be created,
  // whether by an exception or a null result, ends at that assertion, which names the datablock.
  static void Attach(KVGameObj *to, const char *data)
  {
    // A cast across to the component interface of the datablock; it gives null when the object
    // found does not implement it.
    auto *block = dynamic_cast<IDataComponentData *>(Sim::findObject(data));
    IComponent *component = nullptr;
    try {
      component = objects->CreateComponentFromData(block);
    } catch (Exception *e) {
      delete e;
    }
    ASSERT_NE(component, nullptr) << data;
    objects->AddComponentToObject(to->getId(), component);
  }
  // Gives null for an object without an AI component, so the tests assert the result before using
  // it.
  static CCmpAI *AIOf(KVGameObj *o) { return dynamic_cast<CCmpAI *>(objects->QueryInterface(o->getId(), CID_AI)); }
  // Place does not do this: an object stands on the grid without being in the character list until
  // a test adds it here.
  void AddCharacter(KVGameObj *o) { database->GetList(KVObjectDatabase::ServerCharacters)->AddObject(o->getId()); }

  static inline KVMsgRouter *router = nullptr;
  static inline ObjectMan *objects = nullptr;
  AIPathingGrid *land = nullptr;
  CombatMan *combat = nullptr;
  std::unique_ptr<KVObjectDatabase> database;
  bool (*savedInfo)(U32, AICharacterInfo &) = nullptr;
  std::vector<SimObjectId> made;
};

} // namespace

// Checks the queries in stages: nothing that qualifies, an animal alone, a full scene, a dead
// enemy, and finally a neutral owner. Later stages build on the objects placed earlier, so their
// order matters.
TEST_F(PerceptionTest, GridQueriesAnswerTheFirstNeighbourThatPasses)
{
  KVGameObj *owner = Place(10, 10, OST_PLAYER, true, true);
  CCmpAI *ai = AIOf(owner);
  ASSERT_NE(ai, nullptr);
  ASSERT_NE(ai->GetPathing(), nullptr);
  // Out of reach (sight 8): an ally in a battle and an enemy.
  KVGameObj *farAlly = Place(30, 30, OST_PLAYER, false, true);
  KVGameObj *farEnemy = Place(30, 2, OST_BANDIT, false, true);
  // The first argument is the attacker, the second the one attacked. The pair stands more than 20
  // units from the owner, so the battle must not show up in the ally queries below.
  combat->HandleStartCombat(farEnemy->getId(), farAlly->getId());
  // Neighbours that never pass as enemies: neutral, unarmed bandit.
  Place(11, 10, OST_NEUTRAL, false, true);
  Place(9, 10, OST_BANDIT, false, false);
  EXPECT_FALSE(ai->AllyIsUnderAttack());
  EXPECT_FALSE(ai->AllyIsAttacking());
  EXPECT_FALSE(ai->CanSeeEnemy());
  EXPECT_EQ(ai->GetSeenEnemy(), 0);
  // An armed animal is seen, but is no threat.
  KVGameObj *animal = Place(10, 11, OST_ANIMAL, false, true);
  // The queries answer with an object id as S32, and 0 means that nothing was found.
  EXPECT_EQ(ai->GetSeenEnemy(), S32(animal->getId()));
  EXPECT_TRUE(ai->CanSeeEnemy());
  EXPECT_FALSE(ai->EnemyIsThreat());
  EXPECT_EQ(ai->GetThreatEnemy(), 0);
  // Removed so that the animal cannot be the answer to GetSeenEnemy further down.
  animal->deleteObject();

  // This ally needs an AI component because it counts as attacking through its running "attack"
  // action. The one called hurt has none and is found through the battle started below. Both stand
  // about 2.8 units from the owner.
  KVGameObj *ally = Place(12, 12, OST_PLAYER, true, true);
  KVGameObj *hurt = Place(8, 12, OST_PLAYER, false, true);
  KVGameObj *enemy = Place(14, 10, OST_BANDIT, false, true);   // 4 away: within attack range
  KVGameObj *lurker = Place(10, 17, OST_BANDIT, false, true);  // 7 away: seen, out of attack range
  combat->HandleStartCombat(enemy->getId(), hurt->getId());
  ASSERT_TRUE(AIOf(ally)->PerformAction("attack", nullptr));

  struct Row {
    const char *query;
    S32 answer;
  };
  // The answer 0 in the GetSeenEnemy row is not compared: enemy and lurker are both in sight, and
  // the loop accepts either id.
  const Row rows[] = {{"GetAllyUnderAttack", S32(hurt->getId())}, {"GetAttackingAlly", S32(ally->getId())},
                      {"GetThreatEnemy", S32(enemy->getId())},    {"GetSeenEnemy", 0}};
  for (const Row &row : rows) {
    const std::string q = row.query;
    const S32 got = q == "GetAllyUnderAttack" ? ai->GetAllyUnderAttack()
                    : q == "GetAttackingAlly" ? ai->GetAttackingAlly()
                    : q == "GetThreatEnemy"   ? ai->GetThreatEnemy()
                                              : ai->GetSeenEnemy();
    if (q == "GetSeenEnemy")
      EXPECT_TRUE(got == S32(enemy->getId()) || got == S32(lurker->getId())) << q;
    else
      EXPECT_EQ(got, row.answer) << q;
  }
  EXPECT_TRUE(ai->EnemyIsThreat());
  EXPECT_TRUE(ai->CanSeeEnemy());

  // The enemy dies: the lurker is seen but lies beyond the attack range, so
  // it is no threat; the dead one is still "seen".
  enemy->SetHealth(0);
  // The lurker is the one living enemy left in sight, and its 7 units exceed the weapon range of
  // 6.
  EXPECT_FALSE(ai->EnemyIsThreat());
  EXPECT_EQ(ai->GetThreatEnemy(), 0);
  EXPECT_TRUE(ai->CanSeeEnemy());
  EXPECT_NE(ai->GetSeenEnemy(), 0);

  // A neutral owner sees no enemies at all.
  owner->SetTeam(OST_NEUTRAL);
  EXPECT_FALSE(ai->CanSeeEnemy());
  EXPECT_EQ(ai->GetSeenEnemy(), 0);
}

// Follows FindThreats and the flight vector through one scene in which each extra object is ruled
// out for a different reason.
TEST_F(PerceptionTest, OnlyASettlerSeesThreatsAndRunsFromThem)
{
  KVGameObj *settler = Place(10, 10, OST_PLAYER, true, false);
  CCmpAI *ai = AIOf(settler);
  ASSERT_NE(ai, nullptr);
  // The id as text lets the script call methods on the component, so the C++ result and the script
  // result can be compared.
  const std::string name = ai->getIdString();
  std::vector<KVGameObj *> threats;
  ai->FindThreats(threats);
  EXPECT_TRUE(threats.empty());
  // With no threat about, the script call answers an empty string and not a zero vector.
  EXPECT_EQ(std::string(Con::evaluate(("return " + name + ".GetRunFromThreatVector(\"0 0 0\", 5);").c_str())), "");

  // The bandit carries no combat component and is still expected as a threat, whereas the grid
  // queries in the test above pass over an unarmed bandit.
  KVGameObj *bandit = Place(14, 10, OST_BANDIT, true, false);
  // This one is 18 units away, beyond the sight of 8. The dead bandit and the animal are 2 units
  // away, nearer than the real threat, so distance alone cannot rule them out.
  KVGameObj *far = Place(28, 10, OST_BANDIT, false, false);
  KVGameObj *dead = Place(12, 10, OST_BANDIT, false, false);
  dead->SetHealth(0);
  KVGameObj *animal = Place(10, 12, OST_ANIMAL, false, false);
  for (KVGameObj *o : {bandit, far, dead, animal, settler})
    AddCharacter(o);
  ai->FindThreats(threats);
  ASSERT_EQ(threats.size(), 1u);
  EXPECT_EQ(threats[0], bandit);
  EXPECT_EQ(std::string(Con::evaluate(("return ThreatIsVisible(" + name + ");").c_str())), "1");

  // Away from the bandit along -x: sight 8 - distance 4 + 5 = 9 units.
  Point3F out;
  // The zero vector means that no direction is wanted, so the result is the pure flight.
  ASSERT_TRUE(ai->ComputeRunFromThreatVector(Point3F(0, 0, 0), 5, out));
  EXPECT_NEAR(out.x, -9.0f, 1e-4f);
  EXPECT_NEAR(out.y, 0.0f, 1e-4f);
  // A wanted direction against the flight turns it to the perpendicular
  // nearest the flight: (-D.y, D.x) = (0, 1) is at right angles, so kept.
  ASSERT_TRUE(ai->ComputeRunFromThreatVector(Point3F(1, 0, 0), 5, out));
  EXPECT_NEAR(out.x, 0.0f, 1e-4f);
  // Both (0, 1) and (0, -1) are at right angles to the flight, so the sign is left open and just
  // the length of 9 is checked.
  EXPECT_NEAR(std::fabs(out.y), 9.0f, 1e-4f);
  EXPECT_EQ(std::string(Con::evaluate(("return " + name + ".GetRunFromThreatVector(\"0 0 0\", 5);").c_str())),
            "-9.000000 0.000000 0.000000");

  // A bandit's own AI and a neutral owner's see no threats.
  AIOf(bandit)->FindThreats(threats);
  // The vector still held the bandit from the earlier call, so this also shows that FindThreats
  // empties its output before filling it.
  EXPECT_TRUE(threats.empty());
  settler->SetTeam(OST_NEUTRAL);
  ai->FindThreats(threats);
  EXPECT_TRUE(threats.empty());
}

// A monitor answers 0 to leave by its first exit and -1 to stay. Each row sets the character
// record and the three switches together, then asks the three monitors.
TEST_F(PerceptionTest, MonitorsAnswerFromTheCharacterAndTheSwitches)
{
  KVGameObj *owner = Place(10, 10, OST_PLAYER, true, false);
  CCmpAI *ai = AIOf(owner);
  ASSERT_NE(ai, nullptr);
  struct Row {
    bool character;
    F32 hunger;
    S32 work, home;
    const char *hungerSwitch, *homeSwitch, *jobSwitch;
    S32 hungerExit, homeExit, jobExit;
  };
  const Row rows[] = {
      {false, 0, 0, 0, "1", "1", "1", 0, 0, 0},      // no character: every monitor leaves
      {true, 5, 0, 0, "", "", "", -1, -1, -1},       // switches unset: none fires
      {true, 5, 0, 0, "1", "1", "1", 0, 0, 0},       // hungry, homeless, jobless
      {true, 0, 7, 8, "1", "1", "1", -1, -1, -1},    // fed, housed, employed
      {true, 5, 7, 0, "0", "1", "0", -1, 0, -1},     // switched off but homeless
  };
  for (const Row &r : rows) {
    // Cleared for each row so that a row without a character finds no entry left by the one
    // before. The record is filled in the order work, home, hunger, which differs from the order
    // in Row.
    gCharacters.clear();
    if (r.character)
      gCharacters[owner->getId()] = AICharacterInfo{r.work, r.home, r.hunger};
    Con::setVariable("$AI_MONITORHUNGER", r.hungerSwitch);
    Con::setVariable("$AI_MONITORHOME", r.homeSwitch);
    Con::setVariable("$AI_MONITORJOB", r.jobSwitch);
    EXPECT_EQ(ai->NodeMonitorHungerNormal(), r.hungerExit) << r.hunger << r.hungerSwitch;
    EXPECT_EQ(ai->NodeMonitorHomeNormal(), r.homeExit) << r.home << r.homeSwitch;
    EXPECT_EQ(ai->NodeMonitorJobNormal(), r.jobExit) << r.work << r.jobSwitch;
  }
  EXPECT_EQ(ai->NodeMonitorHealth(), -1);
  owner->SetHealth(0);
  EXPECT_EQ(ai->NodeMonitorHealth(), 0);
  // Console variables outlive the test and TearDown does not reset these, so they are emptied
  // here.
  for (const char *v : {"$AI_MONITORHUNGER", "$AI_MONITORHOME", "$AI_MONITORJOB"})
    Con::setVariable(v, "");
}

// The exits have an order of precedence, which the test shows by adding a stronger reason while
// the weaker one is still present.
TEST_F(PerceptionTest, MonitorThreatsWalksItsLadder)
{
  KVGameObj *owner = Place(10, 10, OST_PLAYER, true, true);
  CCmpAI *ai = AIOf(owner);
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->NodeMonitorThreats(), -1);  // nothing round it

  KVGameObj *bandit = Place(13, 10, OST_BANDIT, false, true);
  EXPECT_EQ(ai->NodeMonitorThreats(), 3);   // an enemy without a character component
  KVGameObj *ally = Place(9, 9, OST_PLAYER, false, true);
  // The raider is far out of sight, so the next answer has to come from the ally's battle and not
  // from seeing its attacker.
  KVGameObj *raider = Place(30, 30, OST_BANDIT, false, true);
  combat->HandleStartCombat(raider->getId(), ally->getId());
  // The bandit that gave exit 3 is still 3 units away, so exit 1 for the ally takes precedence
  // over it.
  EXPECT_EQ(ai->NodeMonitorThreats(), 1);   // an ally under attack by a bandit

  // Any action but "movebandit" keeps it in the node.
  ASSERT_TRUE(ai->PerformAction("work", nullptr));
  // The ally's battle is still going on, so it is the running "work" action that turns the answer
  // to -1.
  EXPECT_EQ(ai->NodeMonitorThreats(), -1);
  ai->PopAllActions();
  ASSERT_TRUE(ai->PerformAction("movebandit", nullptr));
  EXPECT_EQ(ai->NodeMonitorThreats(), 1);
  ai->PopAllActions();

  // Under attack itself: exit 0, for an animal too; otherwise animals stay.
  owner->SetTeam(OST_ANIMAL);
  // Neither the bandit nearby nor the ally's battle moves an animal; the battle started next,
  // against the owner itself, does.
  EXPECT_EQ(ai->NodeMonitorThreats(), -1);
  combat->HandleStartCombat(bandit->getId(), owner->getId());
  EXPECT_EQ(ai->NodeMonitorThreats(), 0);
  owner->SetHealth(0);
  // The battle against the owner has not been ended, so being dead outweighs being under attack.
  EXPECT_EQ(ai->NodeMonitorThreats(), -1);  // the dead stay
}

TEST_F(PerceptionTest, BuiltInNodesLeaveAsTheirUpdatesSay)
{
  KVGameObj *owner = Place(10, 10, OST_PLAYER, true, false);
  CCmpAI *ai = AIOf(owner);
  ASSERT_NE(ai, nullptr);
  // The record starts with work 7, without which the "Work" node would leave on its first tick.
  gCharacters[owner->getId()] = AICharacterInfo{7, 8, 0};
  // Ticks of one second; the tick on which the machine reaches "Rec".
  auto leaves = [&](const char *action, S32 limit, const std::function<void(S32)> &each) {
    // The comparison below wants exactly one "rec;", so the trace of the previous run has to go.
    Con::setVariable("$rec", "");
    ai->PopAllActions();
    EXPECT_TRUE(ai->PerformAction(action, nullptr)) << action;
    for (S32 tick = 1; tick <= limit; tick++) {
      each(tick);
      ai->Tick(1.0f);
      if (std::string(Con::getVariable("$rec")) == "rec;")
        return tick;
    }
    return -1;
  };
  const auto none = [](S32) {};
  // "Work" stays through ten seconds in the node and then clears the
  // owner's "stopAnimation".
  owner->setDataField(StringTable->insert("stopAnimation"), nullptr, "true");
  const S32 work = leaves("work", 30, none);
  // Ticks are whole seconds and the tenth still stays, so tick 11 is the earliest way out; one
  // more is allowed.
  EXPECT_GE(work, 11);
  EXPECT_LE(work, 12);
  EXPECT_STREQ(owner->getDataField(StringTable->insert("stopAnimation"), nullptr), "false");
  // Without work it leaves at once.
  gCharacters[owner->getId()].work = 0;
  // The first tick both runs the node and enters "Rec", so leaving at once is counted as tick 1.
  EXPECT_EQ(leaves("work", 5, none), 1);
  EXPECT_EQ(leaves("gather", 5, none), 1);
  // "GatherWorkObject" waits for twenty seconds, or until variable 0 is set.
  gCharacters[owner->getId()].work = 7;
  const S32 gather = leaves("gather", 40, none);
  EXPECT_GE(gather, 20);
  EXPECT_LE(gather, 22);
  // Variable 0 is set just before tick 4, and the node leaves on that tick, long before its twenty
  // seconds are up.
  EXPECT_EQ(leaves("gather", 40, [&](S32 tick) {
              if (tick == 4)
                ai->GetActiveState()->SetStateVariable(0, 1.0f);
            }),
            4);
  // "IdleTime" stays while the owner's animationTime is not below the time.
  owner->setDataField(StringTable->insert("animationTime"), nullptr, "3.5");
  // With 3.5 as the animation time, second 3 is still covered and second 4 is the first beyond it.
  // Tick 5 is accepted as well.
  const S32 idle = leaves("idle", 10, none);
  EXPECT_GE(idle, 4);
  EXPECT_LE(idle, 5);
}

// The checks run from the cases that must do nothing to the one that acts, since a started action
// would make the owner busy for those after it.
TEST_F(PerceptionTest, FireAtHomeSendsAnIdleSettlerToFightIt)
{
  KVGameObj *owner = Place(10, 10, OST_PLAYER, true, false);
  KVGameObj *home = Place(20, 20, OST_PLAYER, false, false);
  CCmpAI *ai = AIOf(owner);
  ASSERT_NE(ai, nullptr);
  gCharacters[owner->getId()] = AICharacterInfo{0, S32(home->getId()), 0};
  // Static so that the lambda below can read them without captures. They are assigned separately
  // because the initialiser of a static runs once, not on every run of the test.
  static bool burning;
  static S32 homeId;
  burning = false;
  homeId = S32(home->getId());
  auto savedBuildings = gServerBuildings;
  // Reports the home as the single building, whatever the first argument asks for; the burning
  // flag is read at each call, so the test can light the fire later.
  gServerBuildings = [](S32, std::vector<AIBuildingInfo> &out) {
    AIBuildingInfo b;
    b.id = homeId;
    b.state = 2;
    b.onFire = burning;
    out.push_back(b);
  };
  auto fightsFire = [&] { return std::string(ai->GetCurrentActionName()) == "fightfire"; };
  ai->CheckBuildingFire(CCmpAI::kHomeBuilding);
  EXPECT_FALSE(fightsFire());
  burning = true;
  // The home is burning by now, but the owner's work id is 0, so the check for the workplace finds
  // no building to act on.
  ai->CheckBuildingFire(CCmpAI::kWorkBuilding);  // no work: nothing
  EXPECT_FALSE(fightsFire());
  // Busy settlers and selected ones leave it burning.
  ASSERT_TRUE(ai->PerformAction("work", nullptr));
  ai->CheckBuildingFire(CCmpAI::kHomeBuilding);
  EXPECT_EQ(std::string(ai->GetCurrentActionName()), "work");
  ai->PopAllActions();
  {
    // Selected in the object database's selected group.
    KVObjectDatabase database;
    // The selection is registered first because the database is given its id, and it is that group
    // which then has to contain the owner.
    KVGameObjList *selection = new KVGameObjList;
    ASSERT_TRUE(selection->registerObject());
    Sim::getRootGroup()->addObject(selection);
    database.SetSelectedGroup(selection->getId());
    selection->AddObject(ai->GetOwnerId());
    ai->CheckBuildingFire(CCmpAI::kHomeBuilding);
    EXPECT_FALSE(fightsFire());
    // Deleting the group ends the selection, so the next check meets the same fire with an owner
    // that is idle and unselected.
    selection->deleteObject();
  }
  // Idle and unselected: it goes to fight the fire at the house.
  ai->CheckBuildingFire(CCmpAI::kHomeBuilding);
  ASSERT_TRUE(fightsFire());
  ASSERT_NE(ai->GetActionParams(), nullptr);
  // The action receives the building's id as target and its position, here the x of 20 at which
  // the home was placed.
  EXPECT_EQ(ai->GetActionParams()->target, homeId);
  EXPECT_FLOAT_EQ(ai->GetActionParams()->x, 20.0f);
  // TearDown restores the character hook but not this one, so the test puts it back itself.
  gServerBuildings = savedBuildings;
}

// A home that is a part of linked buildings: the fire of its root is fought.
TEST_F(PerceptionTest, FireAtTheRootOfALinkedHomeIsFoughtToo)
{
  KVGameObj *owner = Place(10, 10, OST_PLAYER, true, false);
  CCmpAI *ai = AIOf(owner);
  ASSERT_NE(ai, nullptr);
  Con::evaluate("datablock KVLinkObjData(GuardLink) { sightRange = 8; };");
  // Unlike Place, this sets no team and writes nothing to the grid. The id still goes into the
  // made list so that TearDown deletes the object.
  auto link = [&](F32 x) {
    auto *o = new KVLinkObj;
    o->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject("GuardLink")));
    o->setPosition(Point3F(x, 20, 0));
    EXPECT_TRUE(o->registerObject());
    made.push_back(o->getId());
    return o;
  };
  KVLinkObj *part = link(24);
  KVLinkObj *root = link(30);
  // The link is recorded on both sides, in the root's links and as the part's parent. The
  // assertion that follows makes sure the root can be found from the part before the fire is
  // tested.
  root->AddLink(part);
  part->SetParentLink(root);
  ASSERT_EQ(part->FindRootLinkObj(), root);
  // The home is the part, while the hook reports a fire at the root alone, so the action can start
  // only if the home is traced to its root.
  gCharacters[owner->getId()] = AICharacterInfo{0, S32(part->getId()), 0};
  static S32 rootId;
  rootId = S32(root->getId());
  auto savedBuildings = gServerBuildings;
  gServerBuildings = [](S32, std::vector<AIBuildingInfo> &out) {
    AIBuildingInfo b;
    b.id = rootId;
    b.state = 2;
    b.onFire = true;
    out.push_back(b);
  };
  ai->CheckBuildingFire(CCmpAI::kHomeBuilding);
  EXPECT_EQ(std::string(ai->GetCurrentActionName()), "fightfire");
  ASSERT_NE(ai->GetActionParams(), nullptr);
  EXPECT_EQ(ai->GetActionParams()->target, rootId);
  // The x of 30 belongs to the root; the part stands at 24, so this tells the two positions apart.
  EXPECT_FLOAT_EQ(ai->GetActionParams()->x, 30.0f);
  gServerBuildings = savedBuildings;
}

TEST_F(PerceptionTest, NodeFunctionsAnswerForGoodAndBadNames)
{
  KVGameObj *owner = Place(10, 10, OST_PLAYER, true, true);
  KVGameObj *bandit = Place(13, 10, OST_BANDIT, false, true);
  KVGameObj *far = Place(30, 30, OST_BANDIT, false, true);
  CCmpAI *ai = AIOf(owner);
  ASSERT_NE(ai, nullptr);
  ai->UpdatePathPosition(Point2F(10, 10));
  ASSERT_TRUE(ai->PerformAction("work", nullptr));
  // The router and the combat manager's registration are needed further down, where a battle is
  // started by a script call and not by HandleStartCombat.
  router->Init();
  combat->RegisterForMsgs();
  const std::string a = ai->getIdString(), o = owner->getIdString(), b = bandit->getIdString(),
                    f = far->getIdString();
  // The added return makes the value of the expression come back from evaluate; a function that
  // answers nothing gives an empty string.
  auto eval = [](const std::string &expression) {
    return std::string(Con::evaluate(("return " + expression + ";").c_str()));
  };
  struct Row {
    std::string expression, answer;
  };
  // The rows run in order and some depend on it: IsFollowingPath comes right after
  // SetPathForNearObject to show that the call started no path. The bandit is 3 units away, within
  // sight and weapon range, and the far one about 28, beyond both.
  const Row before[] = {
      {"IsAlive(nosuch)", "0"}, {"IsAlive(" + o + ")", "1"},
      {"TargetIsVisible(nosuch, " + b + ")", "0"}, {"TargetIsVisible(" + a + ", " + b + ")", "1"},
      {"TargetIsVisible(" + a + ", " + f + ")", "0"},
      {"IsWithinAttackRange(nosuch, " + b + ")", "0"}, {"IsWithinAttackRange(" + a + ", " + b + ")", "1"},
      {"IsWithinAttackRange(" + a + ", " + f + ")", "0"},
      {"IsUnderAttack(nosuch)", "0"}, {"IsUnderAttack(" + o + ")", "0"},
      {"IsAttackable(nosuch)", "0"}, {"ThreatIsVisible(nosuch)", "0"},
      {"GetTeamBuildingWithinSight(nosuch)", "0"}, {"GetPathDistanceToObject(nosuch, " + b + ")", "-1"},
      // Already within the target's sight: true, and the owner stays.
      {"SetPathForNearObject(" + a + ", " + b + ")", "1"}, {"IsFollowingPath(" + a + ")", "0"},
      {"GetParameterX(" + a + ")", "10"}, {"GetPathDistanceToObject(" + a + ", " + b + ")", "0"},
      {"SetPathForNearObject(nosuch, " + b + ")", "0"}, {"SetPathForBuilding(nosuch, " + b + ", 1)", "0"},
      {"SetPathForBuilding(" + a + ", nosuch, 1)", "0"},
  };
  for (const Row &row : before)
    EXPECT_EQ(eval(row.expression), row.answer) << row.expression;
  // The functions that answer nothing take bad names quietly.
  for (const char *call : {"VocalizeThreat(nosuch)", "Monitor_Threats_Update(nosuch)", "AICheckHomeForFire(nosuch)",
                           "AICheckWorkForFire(nosuch)", "SetPathForNearbySpot(nosuch, 1)", "EndAttackLoop(0, 1)"})
    EXPECT_EQ(eval(call), "") << call;

  // A battle started through the message router, ended at once.
  eval("StartAttackLoop(" + b + ", " + o + ")");
  combat->Update(0.1f);
  // A battle has a direction: the bandit attacks the owner, so asking the other way round answers
  // 0.
  const Row during[] = {{"IsUnderAttack(" + o + ")", "1"},
                        {"IsAttacking(" + b + ", " + o + ")", "1"},
                        {"IsAttacking(" + o + ", " + b + ")", "0"},
                        {"IsAttacking(nosuch, " + o + ")", "0"}};
  for (const Row &row : during)
    EXPECT_EQ(eval(row.expression), row.answer) << row.expression;
  eval("EndAttackLoop(" + b + ", 0)");
  EXPECT_EQ(eval("IsAttacking(" + b + ", " + o + ")"), "0");
}

TEST_F(PerceptionTest, ReactingToAThreatAsksTheSettlerStateAndTheRunningNode)
{
  KVGameObj *owner = Place(10, 10, OST_PLAYER, true, false);
  CCmpAI *ai = AIOf(owner);
  ASSERT_NE(ai, nullptr);
  // The script records what it was asked in $asked and answers with $nodeReacts, so the test can
  // check the arguments and choose the reply.
  Con::evaluate("function AINodeCanReact(%action, %node) { $asked = %action @ \"/\" @ %node; return $nodeReacts; }");
  static S32 states;
  states = 0;
  // The hook is a static member shared by every AI component, so the old one is kept and put back
  // at the end.
  auto savedStates = CCmpAI::sCharacterStateOf;
  CCmpAI::sCharacterStateOf = [](U32) { return states; };
  // No record has been added for the owner yet. Adding an empty one is enough to turn the answer
  // to true.
  EXPECT_FALSE(ai->CanReactToThreat());  // no character
  gCharacters[owner->getId()] = AICharacterInfo{};
  EXPECT_TRUE(ai->CanReactToThreat());   // idle settler
  for (S32 bad : {2, 16}) {
    states = bad;
    EXPECT_FALSE(ai->CanReactToThreat()) << bad;  // drunk, possessed
  }
  // Back to 0, so that the next refusal comes from the team and not from the settler's state.
  states = 0;
  owner->SetTeam(OST_BANDIT);
  EXPECT_FALSE(ai->CanReactToThreat());
  owner->SetTeam(OST_PLAYER);
  // An action that does not react; one whose running node the script asks.
  ASSERT_TRUE(ai->PerformAction("calm", nullptr));
  // The settings give "calm" a reacts value of 0, which refuses before any node comes into
  // question.
  EXPECT_FALSE(ai->CanReactToThreat());
  ai->PopAllActions();
  gCharacters[owner->getId()].work = 7;  // so "Work" holds it
  ASSERT_TRUE(ai->PerformAction("work", nullptr));
  // The tick is run with "Work" as the node; its name is what the script is expected to receive,
  // after the action's name.
  ai->Tick(1.0f);
  for (const char *answer : {"1", "0"}) {
    Con::setVariable("$nodeReacts", answer);
    EXPECT_EQ(ai->CanReactToThreat(), answer[0] == '1');
    EXPECT_STREQ(Con::getVariable("$asked"), "work/Work");
  }
  CCmpAI::sCharacterStateOf = savedStates;
}
