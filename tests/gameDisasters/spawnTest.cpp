/*
 * Spawn points fill up with hidden objects, and an attack disaster takes some of them, shows them
 * and sends them against the town. The fixtures build on each other: the first adds a detail grid
 * and points, the next a bandit attack with a fake gold store, the last fake buildings and an AI
 * manager loaded from a small XML text. The town is reached through replaceable functions, so the
 * tests set its answers by hand. Saving and loading is checked at each level by changing the live
 * state in between and looking for the old one afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "../gameAI/xmlTestSupport.h"
#include "../support/consoleRecorder.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/State/aiStructures.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/Message/kvMsgRouter.h"
#include "disasterTestEnv.h"
#include "game/Disasters/kvAttackDisaster.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Spawn/kvSpawnPt.h"
#include "game/Spawn/spawnLinks.h"
#include "game/Timer/kvTimerKinds.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"
#include "terrain/terGrid.h"

using namespace KVG;

namespace {

// What the spawn points did to an object, read off its shape.
struct ObjectLook {
  bool hidden = false;
  F32 fadeTime = -1.0f;
  bool fadedOut = false;
  std::string skin;
};
// A missing shape fails the test but still answers a default look, so the caller can go on without
// a null check.
ObjectLook LookOf(S32 id)
{
  ShapeBase *shape = dynamic_cast<ShapeBase *>(Sim::findObjectById(SimObjectId(id)));
  if (!shape) {
    ADD_FAILURE() << "no shape " << id;
    return {};
  }
  return {!shape->isMeshShown(), shape->getFadeTime(), shape->isFadingOut(),
          shape->getDataField(StringTable->insert("skin"), nullptr)};
}

class SpawnTest : public DisasterTest {
protected:
  void SetUp() override
  {
    DisasterTest::SetUp();
    // The datablocks are made only when they are not there yet, so a later test can find those of
    // an earlier one.
    if (!Sim::findObject("PtData"))
      Eval("datablock StaticShapeData(PtData) { category = \"test\"; };"
           "datablock KVGameObjData(ObjBandit) { category = \"test\"; };"
           "datablock KVGameObjData(ObjWolf) { category = \"test\"; };"
           "datablock KVGameObjData(SpawnedObj) { category = \"test\"; };");
    // The spawn points create their objects through this script function. It counts the calls and
    // ignores the team it is given, which is why spawned objects stay on team 0.
    Eval("function CreateSaveObject(%data, %name, %team) { $created++; return new KVGameObj() { dataBlock = SpawnedObj; }; }");
    createDetailGrid(64, 64);
  }
  void TearDown() override
  {
    // The grid goes last, so it is still there while the base fixture clears up.
    DisasterTest::TearDown();
    destroyDetailGrid();
  }
  // Blocks the cells with x >= column.
  void BlockFrom(S32 column)
  {
    // State 0 clears bit 0, which the tests read as passable. On the grid 64 cells wide, column 64
    // blocks nothing and column 0 blocks everything.
    detGrid *grid = getDetailGrid();
    for (S32 y = 0; y < grid->height; y++)
      for (S32 x = column; x < grid->width; x++)
        grid->getTile(x, y)->state = 0;
  }
  KVSpawnPt *MakePoint(const char *cls, const char *name, const char *fields)
  {
    // The extra fields come after the common ones. The answer is null when the name leads to no
    // spawn point.
    Eval(std::string("new ") + cls + "(" + name + ") { dataBlock = PtData; position = \"20 20 0\"; " + fields + " };");
    return dynamic_cast<KVSpawnPt *>(Sim::findObject(name));
  }
};

} // namespace

TEST_F(SpawnTest, AttackPointFillsUpWithHiddenObjectsOutsideBlockedCells)
{
  // Every cell east of the point is blocked: candidates there fall back to
  // the point's own place.
  BlockFrom(21);
  // A fixed seed makes the random places and skins the same in each run.
  mSeedGlobalRandom(5);
  KVSpawnPt *point = MakePoint("KVBanditPt", "Bp", "spawnData = \"ObjBandit NoSuchData\"; spawnTime = 2; spawnMax = 3;"
                                                   "spawnRadius = 6; spawnSkin = \"red blue\";");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetDatablockCount(), 1) << "a name that is no game object datablock is dropped";
  EXPECT_EQ(Eval("return kvgGetSpawnCount(4);"), "1");
  EXPECT_EQ(Eval("return kvgGetSpawnPt(4, 0);"), std::to_string(point->getId()));
  EXPECT_EQ(Eval("return kvgGetSpawnPt(4, -1);"), "0");
  Eval("$created = 0;");
  // Three objects at one every 2 seconds need about 6 seconds, so the rest of the 10 shows that
  // the point stops at spawnMax.
  for (int i = 0; i < 10; i++)
    Frame(1.0f);
  EXPECT_EQ(point->GetSpawnedCount(), 3) << "full at spawnMax";
  EXPECT_EQ(Eval("return $created;"), "3");
  // More points of spawn candidates: many draws of the ring.
  for (int round = 0; round < 20; round++) {
    // Deleting an object frees its slot, so the full point can spawn again and draws another place
    // and skin.
    KVGameObj *taken = point->GetSpawnedObject(0);
    taken->deleteObject();
    ASSERT_TRUE(point->Spawn());
  }
  detGrid *grid = getDetailGrid();
  bool sawFallback = false, sawRing = false;
  for (S32 i = 0; i < point->GetSpawnedCount(); i++) {
    KVGameObj *object = point->GetSpawnedObject(i);
    const Point3F at = object->getPosition();
    const Point2I cell = worldToDetailCell(at.x, at.y);
    EXPECT_NE(grid->getTile(cell.x, cell.y)->state & 1, 0) << "object in a blocked cell at " << at.x;
    const ObjectLook look = LookOf(object->getId());
    EXPECT_TRUE(look.hidden);
    EXPECT_TRUE(look.fadedOut);
    EXPECT_TRUE(look.skin == "red" || look.skin == "blue");
    EXPECT_EQ(object->GetTeam(), 0) << "the script gives the team; the point passes 2";
    (at.x == 20.0f && at.y == 20.0f ? sawFallback : sawRing) = true;
  }
  (void)sawFallback;
  (void)sawRing;
  // Taking one shows it again and fades it in over the given time.
  const S32 taken = static_cast<KVAttackPt *>(point)->TakeObject(0, 2.5f);
  ASSERT_NE(taken, 0);
  EXPECT_FALSE(LookOf(taken).hidden);
  EXPECT_FALSE(LookOf(taken).fadedOut);
  EXPECT_EQ(LookOf(taken).fadeTime, 2.5f);
  EXPECT_EQ(point->GetSpawnedCount(), 2);
  // Two objects are left, so index 5 is past the end and answers 0.
  EXPECT_EQ(static_cast<KVAttackPt *>(point)->TakeObject(5, 1.0f), 0);
  // An object that was taken belongs to no point any more, while one still waiting leads back to
  // its point.
  EXPECT_EQ(Eval("return kvgGetSpawnPtContaining(" + std::to_string(taken) + ");"), "0");
  EXPECT_EQ(Eval("return kvgGetSpawnPtContaining(" + std::to_string(point->GetSpawnedObject(0)->getId()) + ");"),
            std::to_string(point->getId()));
}

TEST_F(SpawnTest, SpawnedObjectsStandOnlyInPassableCells)
{
  // A table of blocked layouts: the candidate's cell is what counts.
  struct Case {
    S32 blockFrom;
    const char *what;
  } cases[] = {{64, "nothing blocked"}, {21, "east blocked"}, {0, "everything blocked"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh grid for each case, as blocked cells would otherwise carry over to the next. The
    // last one is left for TearDown to destroy.
    destroyDetailGrid();
    createDetailGrid(64, 64);
    BlockFrom(c.blockFrom);
    // spawnMax equals the 40 spawns below, so all of them have to succeed and the next one has to
    // fail.
    KVSpawnPt *point = MakePoint("KVSpawnPt", "Sp", "spawnData = ObjWolf; spawnMax = 40; spawnRadius = 6;");
    ASSERT_NE(point, nullptr);
    for (int i = 0; i < 40; i++)
      ASSERT_TRUE(point->Spawn());
    EXPECT_FALSE(point->Spawn()) << "full";
    detGrid *grid = getDetailGrid();
    for (S32 i = 0; i < point->GetSpawnedCount(); i++) {
      const Point3F at = point->GetSpawnedObject(i)->getPosition();
      const Point2I cell = worldToDetailCell(at.x, at.y);
      // The point's own place is the fallback when a candidate is blocked. It is exempt from the
      // passable check because its own cell is blocked too when the whole grid is.
      const bool home = at.x == 20.0f && at.y == 20.0f;
      if (c.blockFrom == 64) {
        // Candidates lie on the circle itself, not inside it: with nothing blocked each object
        // stands 6 away from the point.
        EXPECT_NEAR(std::hypot(at.x - 20.0f, at.y - 20.0f), 6.0f, 0.01f);
      } else if (!home) {
        EXPECT_NE(grid->getTile(cell.x, cell.y)->state & 1, 0) << at.x << " " << at.y;
      }
      if (c.blockFrom == 0) {
        EXPECT_TRUE(home);
      }
    }
    // The next case uses the name Sp again, so this point must be gone before that one is looked
    // up.
    point->deleteObject();
  }
}

TEST_F(SpawnTest, SectionRoundTripsAndChecksPlacedPoints)
{
  KVSpawnPt *animal = MakePoint("KVAnimalPt", "Ap", "spawnData = ObjWolf; spawnMax = 2; spawnTime = 10;");
  MakePoint("KVHeroPt", "Hp", "");
  ASSERT_NE(animal, nullptr);
  ASSERT_TRUE(animal->Spawn());
  ASSERT_TRUE(animal->Spawn());
  // 4 seconds is short of the spawnTime of 10, so the timer is saved partway through its run.
  Frame(4.0f);
  const SimObjectId first = animal->GetSpawnedObject(0)->getId();
  const std::string path = TempPath("points.sav");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(KVPointManager::SaveAll(out));
  }
  // The point forgets one object and its timer runs on; the load restores both.
  static_cast<KVAttackPt *>(animal)->TakeObject(0, 0.0f);
  // The timer now stands at 7 seconds and one object is let go but not deleted. The load has to
  // bring back 4 seconds and both objects.
  Frame(3.0f);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(KVPointManager::LoadAll(in));
  }
  EXPECT_EQ(animal->GetSpawnedCount(), 2);
  EXPECT_TRUE(animal->HoldsObject(first));
  EXPECT_FLOAT_EQ(animal->GetTimer()->GetElapsedTime(), 4.0f);
  // A map with another number of animal points does not load the section.
  MakePoint("KVAnimalPt", "Ap2", "spawnData = ObjWolf;");
  KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
  // The file holds one animal point and the map now has two, so the load must fail and name the
  // kind in its message.
  ConsoleRecorder recorder;
  EXPECT_FALSE(KVPointManager::LoadAll(in));
  EXPECT_TRUE(recorder.mentions("points of kind 3 saved"));
}

namespace {

// The town's whole stock of resource 1. The functions set in SetUp read and reduce it, and the
// tests set it directly.
S64 gStoredGold = 0;

class AttackTest : public SpawnTest {
protected:
  void SetUp() override
  {
    SpawnTest::SetUp();
    gStoredGold = 100;
    DisasterWorld().hasAttackableBuilding = [] { return true; };
    // The count is written for any type, but the answer is true for type 1 alone.
    DisasterWorld().resourceCount = [](S32 type, S64 *count) {
      *count = gStoredGold;
      return type == 1;
    };
    DisasterWorld().removeResource = [](S32 type, S64 amount) {
      if (type == 1)
        gStoredGold = std::max<S64>(0, gStoredGold - amount);
    };
    // Equal low and high values take the chance out: there are exactly 3 attackers with a share of
    // 50 each. The repeated and the empty addTarget, and the tab in stealTarget, are there to test
    // the parsing.
    if (!Sim::findObject("Bandits"))
      Eval("datablock KVBanditAttackData(Bandits) { duration = 20; fadeTime = 2; lowCount = 3; highCount = 3;"
           "  goldLow = 50; goldHigh = 50; goldMin = 10; goldMax = 1000;"
           "  addTarget = \"Farm Bp\"; addTarget = \"Mill Bp\"; addTarget = \"Farm Bp\"; addTarget = \"\";"
           "  stealTarget = \"Farm\tMill Barn\"; };");
    // The datablock is kept between tests and one of them sets its duration to -1, so 20 is put
    // back each time.
    Eval("Bandits.duration = 20;");
    mPoint = static_cast<KVAttackPt *>(MakePoint("KVBanditPt", "Bp", "spawnData = ObjBandit; spawnMax = 4;"));
    // Four wait at the point and an attack takes three, so one must be left over.
    for (int i = 0; i < 4; i++)
      mPoint->Spawn();
    Eval("new KVDisasterManager(BM) { banditData = Bandits; };");
    mManager = dynamic_cast<KVDisasterManager *>(Sim::findObject("BM"));
    // These stand in for global functions with the names the attack's timers call. A counter above
    // 0 would mean that a timer missed its attack and ran the global function.
    Eval("function FadeAttackers() { $globalFade++; } function OnDestroyDisaster() { $globalDestroy++; }"
         "$globalFade = 0; $globalDestroy = 0;");
  }
  KVBanditAttack *StartAttack()
  {
    // CreateDisaster answers an id, which is looked up here; the result is null when that id leads
    // to no bandit attack.
    return dynamic_cast<KVBanditAttack *>(Sim::findObjectById(SimObjectId(mManager->CreateDisaster(DT_BANDIT, nullptr))));
  }
  KVAttackPt *mPoint = nullptr;
  KVDisasterManager *mManager = nullptr;
};

} // namespace

TEST_F(AttackTest, BanditAttackRunsThroughTheTown)
{
  KVBanditAttackData *data = dynamic_cast<KVBanditAttackData *>(Sim::findObject("Bandits"));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->mBlock.mTargets.size(), 1u) << "one entry per point";
  // Farm, Mill and Farm again all name the point Bp, so they merge into one entry with two
  // buildings, and the empty text adds nothing.
  EXPECT_EQ(data->mBlock.mTargets[0].buildings.size(), 2u) << "the same building once";
  // Farm, Mill and Barn: both the tab and the space separate names.
  EXPECT_EQ(data->mBlock.mStealTargets.size(), 3u);
  KVBanditAttack *attack = StartAttack();
  ASSERT_NE(attack, nullptr);
  ASSERT_EQ(attack->GetAttackerCount(), 3);
  EXPECT_EQ(mPoint->GetSpawnedCount(), 1) << "three taken, one still waits";
  for (S32 i = 0; i < 3; i++) {
    const S32 id = attack->GetAttacker(i);
    EXPECT_FALSE(LookOf(id).hidden);
    EXPECT_FALSE(LookOf(id).fadedOut);
    EXPECT_EQ(LookOf(id).fadeTime, 2.0f);
    const std::string target = Eval("return " + std::to_string(attack->getId()) + ".GetTarget(" + std::to_string(id) + ");");
    EXPECT_TRUE(target == "Farm" || target == "Mill") << target;
    // Names match without regard to case. Barn is in the steal list but not among the targets of
    // this point, so it is not valid.
    EXPECT_EQ(Eval("return " + std::to_string(attack->getId()) + ".ValidTarget(" + std::to_string(id) + ", \"mill\");"), "1");
    EXPECT_EQ(Eval("return " + std::to_string(attack->getId()) + ".ValidTarget(" + std::to_string(id) + ", \"Barn\");"), "0");
  }
  EXPECT_EQ(Eval("return " + std::to_string(attack->getId()) + ".GetTarget(NoSuchObject);"), "");
  // An unknown attacker has no target of its own, yet the building still counts as valid for it.
  EXPECT_EQ(Eval("return " + std::to_string(attack->getId()) + ".ValidTarget(NoSuchObject, Farm);"), "1");
  EXPECT_EQ(Eval("return BM.getAttackDisaster(" + std::to_string(attack->GetAttacker(1)) + ");"),
            std::to_string(attack->getId()));

  // Steal: 3 shares of 50 gold, capped at the 100 stored; once only.
  EXPECT_EQ(attack->Steal(), 0) << "no steal flag";
  // Three shares of 50 make 150, but only 100 is stored. The store is then empty and the attack
  // has stolen, so the next call gives 0.
  attack->SetSteal(true);
  EXPECT_EQ(attack->Steal(), 100);
  EXPECT_EQ(gStoredGold, 0);
  EXPECT_EQ(attack->Steal(), 0);
  // A single attacker's share does not depend on the attack having stolen already. With 5 in store
  // the answer is still the goldMin of 10.
  gStoredGold = 5;
  EXPECT_EQ(attack->StealAttacker(), 10) << "a share below goldMin gives goldMin";

  // The fade comes at duration minus fadeTime, through the attack's own method.
  ASSERT_NE(attack->GetFadeTimer(), nullptr);
  EXPECT_EQ(attack->GetFadeTimer()->GetTotalTime(), 18.0f);
  // 17 seconds is just before the fade at 18. The next step reaches 18.5, past the fade but before
  // the end at 20, so the attack can still be asked for its attackers.
  Frame(17.0f);
  EXPECT_FALSE(LookOf(attack->GetAttacker(0)).fadedOut);
  Frame(1.5f);
  for (S32 i = 0; i < 3; i++)
    EXPECT_TRUE(LookOf(attack->GetAttacker(i)).fadedOut);
  EXPECT_EQ(Eval("return $globalFade;"), "0");

  // Removal deletes the attackers and the timers.
  const S32 attackers[3] = {attack->GetAttacker(0), attack->GetAttacker(1), attack->GetAttacker(2)};
  // Ids are kept because the objects themselves are gone after DestroyDisaster and pointers to
  // them could not be used.
  const SimObjectId duration = attack->GetDurationTimer()->getId();
  EXPECT_EQ(mManager->DestroyDisaster(attack), DT_BANDIT);
  for (S32 id : attackers)
    EXPECT_EQ(Sim::findObjectById(SimObjectId(id)), nullptr);
  EXPECT_EQ(Sim::findObjectById(duration), nullptr);
  EXPECT_TRUE(data->mBlock.mGroups.empty()) << "the groups forget the attackers";
}

TEST_F(AttackTest, AttackRemovedMidwayLeavesNoTimer)
{
  KVBanditAttack *attack = StartAttack();
  ASSERT_NE(attack, nullptr);
  const SimObjectId duration = attack->GetDurationTimer()->getId();
  const SimObjectId fade = attack->GetFadeTimer()->getId();
  const S32 timersBefore = mTimers->GetTimerCount();
  Frame(3.0f);
  // Deleted directly and not through the manager, so the attack itself has to take its two timers
  // with it.
  attack->deleteObject();
  EXPECT_EQ(Sim::findObjectById(duration), nullptr);
  EXPECT_EQ(Sim::findObjectById(fade), nullptr);
  // Well past both 18 and 20 seconds, so a timer left behind would have fired and raised one of
  // the global counters.
  Frame(30.0f);
  EXPECT_EQ(mTimers->GetTimerCount(), timersBefore - 2) << "only the point's timer is left";
  EXPECT_EQ(Eval("return $globalFade;"), "0") << "no timer falls back to a global function";
  EXPECT_EQ(Eval("return $globalDestroy;"), "0");
  // An attack without an end has no fade timer.
  Eval("Bandits.duration = -1;");
  // The first attack took three objects from the point, so it is filled up again for the second
  // one.
  for (int i = 0; i < 3; i++)
    mPoint->Spawn();
  KVBanditAttack *endless = StartAttack();
  ASSERT_NE(endless, nullptr);
  EXPECT_EQ(endless->GetFadeTimer(), nullptr);
  Frame(1.0f);
  EXPECT_FALSE(LookOf(endless->GetAttacker(0)).fadedOut);
}

// An attack its start callback deletes is not kept by the manager: the
// creation answers 0 and the manager's checks run on without it.
TEST_F(AttackTest, AnAttackItsStartCallbackDeletesIsNotKept)
{
  Eval("function KVBanditAttack::onBanditAttack(%this) { $started++; %this.delete(); } $started = 0;");
  // The callback runs inside CreateDisaster, so the attack is already gone when the creation has
  // to answer.
  EXPECT_EQ(mManager->CreateDisaster(DT_BANDIT, nullptr), 0);
  EXPECT_EQ(Eval("return $started;"), "1");
  EXPECT_EQ(mManager->GetDisasterCount(), 0);
  Frame(1.0f);
  Frame(1.0f);
  EXPECT_EQ(mManager->GetDisasterCount(), 0);
  // Script functions stay defined after the test, so an empty callback replaces the deleting one
  // for the attacks of later tests.
  Eval("function KVBanditAttack::onBanditAttack(%this) { }");
}

TEST_F(AttackTest, AttackAndBlockRoundTrip)
{
  KVBanditAttack *attack = StartAttack();
  ASSERT_NE(attack, nullptr);
  Frame(5.0f);
  attack->SetSteal(true);
  // Kept in order, as the loaded attack must hold the same attackers at the same places.
  std::vector<S32> attackers;
  for (S32 i = 0; i < attack->GetAttackerCount(); i++)
    attackers.push_back(attack->GetAttacker(i));
  const std::string path = TempPath("attack.sav");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(mManager->SaveToFile(out));
  }
  // Letting every attacker go ends the attack but keeps the objects.
  const SimObjectId attackId = attack->getId();
  // Removing the last attacker deletes the attack, so each command first checks that it still
  // exists.
  for (S32 id : attackers)
    Eval("%a = " + std::to_string(attackId) + "; if (isObject(%a)) %a.RemoveAttacker(" + std::to_string(id) + ");");
  EXPECT_EQ(Sim::findObjectById(attackId), nullptr);
  EXPECT_EQ(mManager->GetDisasterCount(), 0);
  for (S32 id : attackers)
    ASSERT_NE(Sim::findObjectById(SimObjectId(id)), nullptr);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    // The attackers still exist, so the saved ids lead back to them and the load builds a new
    // attack around the same objects.
    ASSERT_TRUE(mManager->LoadFromFile(in));
  }
  ASSERT_EQ(mManager->GetDisasterCount(), 1);
  KVBanditAttack *loaded = dynamic_cast<KVBanditAttack *>(mManager->GetDisaster(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->IsFresh());
  ASSERT_EQ(loaded->GetAttackerCount(), 3);
  for (S32 i = 0; i < 3; i++)
    EXPECT_EQ(loaded->GetAttacker(i), attackers[i]);
  EXPECT_TRUE(loaded->CanSteal());
  EXPECT_FLOAT_EQ(loaded->GetDurationTimer()->GetElapsedTime(), 5.0f);
  EXPECT_FLOAT_EQ(loaded->GetFadeTimer()->GetElapsedTime(), 5.0f) << "the fade keeps its place";
  EXPECT_EQ(mPoint->GetSpawnedCount(), 1) << "a loaded attack takes no one";

  // A block without a chosen point reads back without one.
  KVBanditAttackBase block;
  // A value other than the point, to show that the rest of the block is read as well.
  block.mFadeTime = 4.0f;
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(block.SaveToFile(out));
  }
  KVBanditAttackBase back;
  // A point is set before the load, so the block must really clear it; a load that skipped the
  // field would leave it chosen.
  back.SetSpawnPoint(mPoint);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(back.LoadFromFile(in));
  }
  EXPECT_FALSE(back.HasSpawnPoint());
  EXPECT_EQ(back.mFadeTime, 4.0f);
  // A chosen point that goes is no longer chosen.
  back.SetSpawnPoint(mPoint);
  mPoint->deleteObject();
  EXPECT_FALSE(back.HasSpawnPoint());
}

// The AI manager's side of an attack: the target choice over the town's
// buildings, the attackers sent off, the gold taken through an attacker and
// the attack's place in the manager's saved section.
namespace {

// The defaults describe a building that can be attacked, and a test spoils one value at a time,
// for example state 1 for one that does not stand yet.
struct FakeBuilding {
  S32 state = 2;
  bool vulnerable = true;
};
// The map answers questions about a single building by its id, while the list is what the town
// offers as a whole. A building has to be in both.
std::map<SimObjectId, FakeBuilding> gBuildings;
std::vector<KVGameObj *> gBuildingList;

class AttackTargetTest : public AttackTest {
protected:
  void SetUp() override
  {
    AttackTest::SetUp();
    mManagers.emplace();
    RecordingSink sink;
    // The least an attacker needs: a grid named land, the action attackdisaster, a machine
    // m_attack with one state, and a component com_bandit that ties the action to the machine. The
    // helpers below use these names.
    auto doc = ParseText("<ai_manager><states><Go/></states><state_machines><m_attack>"
                         "<state node=\"Go\" exit=\"STATE COMPLETE\"/></m_attack></state_machines>"
                         "<pathing_grids><g>land</g></pathing_grids><actions><attackdisaster><priority>1</priority>"
                         "</attackdisaster></actions><components><com_bandit><actions>"
                         "<attackdisaster>m_attack</attackdisaster></actions></com_bandit></components></ai_manager>",
                         sink);
    AIMan::GetSingleton()->LoadFromXML(doc->GetTopElement());
    gBuildings.clear();
    gBuildingList.clear();
    DisasterWorld().serverBuildings = [](std::vector<KVGameObj *> &out) { out = gBuildingList; };
    DisasterWorld().isBuilding = [](KVGameObj *o) { return gBuildings.count(o->getId()) != 0; };
    DisasterWorld().buildingState = [](KVGameObj *o) { return gBuildings[o->getId()].state; };
    DisasterWorld().isVulnerable = [](KVGameObj *o) { return gBuildings[o->getId()].vulnerable; };
    // This is a plain global function pointer, so the old one is kept and put back in TearDown.
    mSavedDoor = gBuildingDoorPosition;
    // The door is the building's own position, so a test decides by the coordinates alone whether
    // an attacker can reach it.
    gBuildingDoorPosition = [](SimObject *o, Point3F *door) {
      *door = static_cast<SceneObject *>(o)->getPosition();
      return true;
    };
    // The script method DeleteObject only counts here, so attackers that are sent away stay in
    // place and can still be looked at.
    Eval("datablock KVGameObjData(Farm) { category = \"test\"; }; datablock KVGameObjData(Mill) { category = \"test\"; };"
         "datablock KVGameObjData(Shed) { category = \"test\"; };"
         "datablock CCmpAIData(BanditBrain) { aicmp = \"com_bandit\"; };"
         "function KVGameObj::DeleteObject(%this) { $sentAway++; } $sentAway = 0;");
  }
  void TearDown() override
  {
    gBuildingDoorPosition = mSavedDoor;
    // The thinking objects go before the machines they run, the nodes
    // with the manager's tables, the rest with the sweep of the fixture.
    std::vector<SimObjectPtr<SimObject>> thinking;
    SimGroup *root = Sim::getRootGroup();
    // Collected first and deleted afterwards, because deleting changes the group being walked. The
    // pointers turn null when an object goes along with another one, hence the check before each
    // delete.
    for (U32 i = 0; i < root->size(); i++)
      if (dynamic_cast<CCmpAI *>(root->at(i)) || dynamic_cast<KVGameObj *>(root->at(i)))
        thinking.emplace_back(root->at(i));
    for (SimObjectPtr<SimObject> &object : thinking)
      if (object)
        object->deleteObject();
    AIMan::GetSingleton()->Destroy();
    AIMan::GetSingleton()->Clear();
    AttackTest::TearDown();
    mManagers.reset();
  }
  KVGameObj *Building(const char *data, F32 x, F32 y, S32 team = OST_PLAYER, const char *name = nullptr)
  {
    auto *b = new KVGameObj;
    b->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject(data)));
    b->setPosition(Point3F(x, y, 0));
    b->SetTeam(team);
    // The id is given by the registration, so the entries in the map and the list have to come
    // after it.
    EXPECT_TRUE(b->registerObject());
    if (name)
      b->assignName(name);
    gBuildings[b->getId()] = FakeBuilding();
    gBuildingList.push_back(b);
    return b;
  }
  // An attack whose attackers think: each has the bandits' AI.
  KVBanditAttack *ThinkingAttack(F32 stealChance)
  {
    auto *data = dynamic_cast<KVBanditAttackData *>(Sim::findObject("Bandits"));
    // Written straight into the shared datablock, before the attack starts. It stays there for
    // later attacks until the next call sets it.
    data->mBlock.mStealChance = stealChance;
    KVBanditAttack *attack = StartAttack();
    EXPECT_NE(attack, nullptr);
    if (!attack)
      return nullptr;
    for (S32 i = 0; i < attack->GetAttackerCount(); i++) {
      IComponent *ai = ObjectMan::Find()->CreateComponentFromData(
          dynamic_cast<IDataComponentData *>(Sim::findObject("BanditBrain")));
      EXPECT_NE(ai, nullptr);
      if (ai)
        ObjectMan::Find()->AddComponentToObject(U32(attack->GetAttacker(i)), ai);
    }
    return attack;
  }
  // One entry per attacker, in attacker order: the target's id, or 0 when it has no AI, no action
  // parameters, or is doing something other than attacking.
  std::vector<S32> Targets(KVAttackDisaster *attack)
  {
    std::vector<S32> out;
    for (S32 i = 0; i < attack->GetAttackerCount(); i++) {
      auto *ai = dynamic_cast<CCmpAI *>(ObjectMan::Find()->GetInterface(U32(attack->GetAttacker(i)), IID_AI));
      const AIParams *params = ai ? ai->GetActionParams() : nullptr;
      out.push_back(params && !std::strcmp(ai->GetCurrentActionName(), "attackdisaster") ? params->target : 0);
    }
    return out;
  }
  std::optional<TestManagers> mManagers;
  bool (*mSavedDoor)(SimObject *, Point3F *) = nullptr;
};

} // namespace

TEST_F(AttackTargetTest, AttackersGoForWhatTheTownOffers)
{
  AIMan *manager = AIMan::GetSingleton();
  AIPathingGrid *land = manager->GetPathingGrid("land");
  ASSERT_NE(land, nullptr);
  // Buildings that fail one test each: another team, not standing, not
  // vulnerable, at the origin, walled off from the spawn point, and a
  // building no attacker of this point goes for.
  KVGameObj *theirs = Building("Farm", 30, 20, OST_BANDIT);
  KVGameObj *rising = Building("Farm", 31, 20);
  gBuildings[rising->getId()].state = 1;
  KVGameObj *strong = Building("Farm", 32, 20);
  gBuildings[strong->getId()].vulnerable = false;
  Building("Farm", 0, 0);
  KVGameObj *walled = Building("Farm", 40.5f, 40.5f);
  const Point2I cell = land->WorldToCell(Point2F(40.5f, 40.5f));
  // The eight cells around the building are blocked but not its own. It stands on open ground and
  // fails only because no path leads there.
  for (S32 dy = -1; dy <= 1; dy++)
    for (S32 dx = -1; dx <= 1; dx++)
      if (dx || dy)
        land->SetCellBlocked(cell.x + dx, cell.y + dy, true);
  // Has to follow the blocking, as the regions are built from the cells as they are now.
  land->BuildRegions();
  Building("Shed", 33, 20);
  struct Case {
    const char *what;
    F32 stealChance;
    std::vector<const char *> open; // the buildings that pass, by data and name
    bool result, steal;
    const char *target; // every attacker's target; null: any of the open ones
  };
  // The two shed cases belong together. With a sure steal the shed is refused although its name,
  // Mill, is in the steal list; without a steal the same shed is open to attack. A refused attack
  // ends without its steal flag.
  const Case cases[] = {
      {"nothing passes", 50, {}, false, false, nullptr},
      {"a mill named in the list, stealing", 100, {"Shed:Mill"}, false, false, nullptr},
      {"a farm to steal from", 100, {"Farm:"}, true, true, "Farm:"},
      {"no steal roll: any open building", 0, {"Farm:", "Shed:Mill"}, true, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KVGameObj *> open;
    for (const char *entry : c.open) {
      const std::string text = entry;
      // The text before the colon is the datablock, the rest the object's name. "Shed:Mill" is a
      // shed named Mill, and "Farm:" a farm without a name.
      const std::string data = text.substr(0, text.find(':')), name = text.substr(text.find(':') + 1);
      open.push_back(Building(data.c_str(), 25 + F32(open.size()), 25, OST_PLAYER, name.empty() ? nullptr : name.c_str()));
    }
    // The attack of the case before took three objects, so the point is filled up again.
    for (int i = 0; i < 3; i++)
      mPoint->Spawn();
    KVBanditAttack *attack = ThinkingAttack(c.stealChance);
    ASSERT_NE(attack, nullptr);
    Eval("$sentAway = 0;");
    EXPECT_EQ(manager->AddDisaster(S32(attack->getId())), c.result);
    EXPECT_EQ(attack->CanSteal(), c.steal);
    // When no building passes, all three attackers are sent away; otherwise none is.
    EXPECT_EQ(Eval("return $sentAway;"), c.result ? "0" : "3");
    for (S32 target : Targets(attack)) {
      if (!c.result) {
        EXPECT_EQ(target, 0);
        continue;
      }
      bool known = false;
      for (KVGameObj *b : open)
        known = known || target == S32(b->getId());
      EXPECT_TRUE(known) << target;
      // With a sure steal the farm is the one building allowed, so all three attackers must go for
      // it.
      if (c.target) {
        EXPECT_EQ(target, S32(open[0]->getId()));
      }
    }
    // Taken out of the map and the list before the delete, while the id can still be read, so the
    // next case starts with the failing buildings alone.
    for (KVGameObj *b : open) {
      gBuildings.erase(b->getId());
      gBuildingList.erase(std::find(gBuildingList.begin(), gBuildingList.end(), b));
      b->deleteObject();
    }
    mManager->DestroyDisaster(attack);
  }
  (void)theirs, (void)strong, (void)walled;
}

TEST_F(AttackTargetTest, AnAttackerStealsForItsAttackAndTheAttackIsSavedByItsPlace)
{
  AIMan *manager = AIMan::GetSingleton();
  Building("Farm", 25, 25);
  KVBanditAttack *attack = ThinkingAttack(100);
  ASSERT_NE(attack, nullptr);
  ASSERT_TRUE(manager->AddDisaster(S32(attack->getId())));
  // Not the first attacker, to show that any place in the attack leads back to it.
  const std::string attacker = std::to_string(attack->GetAttacker(1));
  EXPECT_EQ(manager->FindBanditAttackOf(attack->GetAttacker(1)), S32(attack->getId()));
  // The attack's own id is not that of an attacker, so nothing is found.
  EXPECT_EQ(manager->FindBanditAttackOf(S32(attack->getId())), 0);
  // The script function receives the attack's datablock, whose name is noted for the check.
  Eval("function startHappinessAttack(%data) { $happinessFrom = %data.getName(); }");
  Eval("kvgAIManDisasterStealHappiness(" + attacker + ");");
  EXPECT_EQ(Eval("return $happinessFrom;"), "Bandits");
  gStoredGold = 100;
  Eval("kvgAIManDisasterStealGold(" + attacker + ");");
  EXPECT_EQ(gStoredGold, 0) << "three shares of 50, capped at the 100 stored";
  // Filled up again, as an empty store would hide a second theft.
  gStoredGold = 100;
  Eval("kvgAIManDisasterStealGold(" + attacker + ");");
  EXPECT_EQ(gStoredGold, 100) << "once for the whole attack";

  // The section names the attack by its manager and place, and finds it again.
  const std::string path = TempPath("aiSection.sav");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(manager->Save(out));
  }
  const std::string bytes = ReadFileBytes(path);
  // The AI manager forgets the attack here, but the disaster manager still holds it, so the load
  // can find it again by its place.
  manager->Destroy();
  EXPECT_EQ(manager->FindBanditAttackOf(attack->GetAttacker(1)), 0);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(manager->Load(in));
  }
  ASSERT_EQ(manager->GetDisasterCount(), 1);
  EXPECT_EQ(manager->FindBanditAttackOf(attack->GetAttacker(1)), S32(attack->getId()));
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(manager->Save(out));
  }
  // The second save has to match the first byte for byte, which shows that the load lost and
  // changed nothing the section holds.
  EXPECT_EQ(ReadFileBytes(path), bytes);
}
