// Combat over real game objects and components: the combat component's
// attributes, sounds, update and saved record; battles under a seeded
// generator; the combat manager's battles, sounds and saved section.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <memory>

#include "core/bitStream.h"
#include "game/AI/Combat/cCmpCombat.h"
#include "game/AI/Combat/combatBattle.h"
#include "game/AI/Combat/combatLinks.h"
#include "game/AI/Commands/aiCommands.h"
#include "game/AI/aiLinkFill.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiStimulusList.h"
#include "game/AI/cCmpAI.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "game/Command/cmdManager.h"
#include "game/AI/combatMan.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Utilities/Exception.h"
#include "math/mRandom.h"
#include "objTestEnv.h"
#include "src/kvg/FileStream.h"
#include "support/consoleRecorder.h"
#include "xmlTestSupport.h"

using namespace KVG;

namespace {
// Hits counted by attacker id, and killed defenders in the order of their deaths. They are globals
// because the hooks set in SetUp are lambdas without captures.
std::map<U32, S32> gHits;
std::vector<U32> gKilled;

// Wraps an expression in a return statement, so its value comes back as text: a true result reads
// as "1".
std::string ret(const std::string &expression) { return evalScript("return " + expression + ";"); }
} // namespace

class CombatTest : public ObjTest {
protected:
  void SetUp() override
  {
    ObjTest::SetUp();
    // The router and the component type are set up before the combat manager is made and registers
    // for messages, and before fighter() asks for a component.
    mRouter->Init();
    CCmpCombat::RegisterComponent(mObjects);
    gHits.clear();
    gKilled.clear();
    // Every hit earns the attacker one unit of the defender's experience,
    // counted here; the kills are recorded.
    mUpgrades = gUpgradeHooks;
    // The reward sits in a data block shared by the test objects, so the old value is kept for
    // TearDown. It must not be 0 here, as a reward of 0 awards nothing and the hits would go
    // uncounted.
    mReward = testObjData()->perCycleXpReward;
    testObjData()->perCycleXpReward = 1.0f;
    gUpgradeHooks.experienceGainer = [](KVGameObj *, bool *, F32 *) { return true; };
    gUpgradeHooks.increaseExperience = [](KVGameObj *object, F32) { ++gHits[object->getId()]; };
    GetCombatLinks().awardKillExperience = [](U32 defender, const U32 *, S32) { gKilled.push_back(defender); };
    // Played clips are collected with a space after each, so expected strings end in a space.
    evalScript("$sfx = \"\"; function AudioPlaySFX(%clip) { $sfx = $sfx @ %clip @ \" \"; }");
    mCombat = std::make_unique<CombatMan>();
    mCombat->RegisterForMsgs();
  }

  void TearDown() override
  {
    // The manager is taken down first, while the links and hooks set for it still stand; the base
    // fixture goes last.
    mCombat->Destroy();
    mCombat.reset();
    GetCombatLinks() = CombatLinks();
    gUpgradeHooks = mUpgrades;
    testObjData()->perCycleXpReward = mReward;
    ObjTest::TearDown();
  }

  // A saved game object at (x, y) of health 100 (of at most 1000) with a
  // combat component of that data block.
  TestObj *fighter(F32 x, F32 y, S32 team, const char *data = "Soldier")
  {
    TestObj *object = new TestObj;
    // A name that is unset or finds no such data block falls back to the shared test block.
    KVGameObjData *kind = mObjectData ? dynamic_cast<KVGameObjData *>(Sim::findObject(mObjectData)) : nullptr;
    object->setDataBlock(kind ? kind : testObjData());
    object->SetUnsaved(false);
    object->SetTeam(team);
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    MatrixF at(true);
    at.setPosition(Point3F(x, y, 0.0f));
    object->setTransform(at);
    // The modifier is added to the data block's maximum, so the sum is 1000 for any block: a
    // maximum of 100 gets 900 on top.
    object->SetHealthMaxMod(1000.0f - object->GetData()->healthMax);
    object->SetHealth(100.0f);
    // Null makes an object without a combat component. Otherwise the named data block must exist
    // by now, so tests call soldier() before the first default fighter.
    if (data) {
      IDataComponentData *block = dynamic_cast<IDataComponentData *>(Sim::findObject(data));
      IComponent *component = block ? mObjects->CreateComponentFromData(block) : nullptr;
      EXPECT_TRUE(component && mObjects->AddComponentToObject(object->getId(), component));
    }
    return object;
  }

  ICmpCombat *combatOf(SimObject *object) { return GetCombatCmp(object->getId()); }

  void soldier(const std::string &fields)
  {
    evalScript("datablock CCmpCombatData(Soldier) { " + fields + " };");
  }

  std::unique_ptr<CombatMan> mCombat;
  UpgradeHooks mUpgrades;
  F32 mReward = 0.0f;
  // The game-object data block of new fighters (null: the test objects').
  const char *mObjectData = nullptr;
};

TEST_F(CombatTest, AttributesAreBaseTimesBothModifiers)
{
  CCmpCombat fresh;
  // Listed in index order, from weapon range at 0 to rate of fire at 4.
  const F32 defaults[] = {10, 20, 100, 0, 5};
  for (S32 i = 0; i < CA_COUNT; ++i)
    EXPECT_FLOAT_EQ(fresh.GetAttribute(i), defaults[i]) << ICmpCombat::GetAttributeName(i);
  // An index just past the last attribute reads as 0.
  EXPECT_FLOAT_EQ(fresh.GetAttribute(5), 0.0f);
  EXPECT_EQ(ret("$CA_RateOfFire"), "4");
  EXPECT_EQ(ret("$CA_COUNT"), "5");

  soldier("weaponRange = 12; weaponRangeMod = 1.5; armorRating = 3; threatRadius = 16;");
  TestObj *object = fighter(0, 0, OST_PLAYER);
  ICmpCombat *combat = combatOf(object);
  ASSERT_TRUE(combat);
  // The second modifier is set through the script method, the first came from the data block: 12 *
  // 1.5 * 2 = 36.
  evalScript(std::string("") + combat->GetSimObject()->getIdString() + ".SetAttributeMod2(0, 2);");
  EXPECT_FLOAT_EQ(combat->GetAttribute(CA_WeaponRange), 36.0f);
  combat->SetAttributeMod(9, 4.0f);
  // The bonus is added and does not multiply: an armour of 3 with a bonus of 2 gives 5. The
  // out-of-range modifier set above changes nothing.
  GetCombatLinks().attributeBonus = [](U32, S32 index) { return index == CA_ArmorRating ? 2.0f : 0.0f; };
  EXPECT_FLOAT_EQ(combat->GetAttribute(CA_ArmorRating), 5.0f);
}

TEST_F(CombatTest, AudioListsReadWordsOfAnyLength)
{
  // Longer than a word buffer of 32 or 64 bytes would hold.
  const std::string longClip(200, 'x');
  soldier("audioList = \"hit : a b c\"; audioList = \"miss: q r\"; audioList = \"long : " + longClip + "\";");
  CCmpCombatData *data = dynamic_cast<CCmpCombatData *>(Sim::findObject("Soldier"));
  ASSERT_TRUE(data);
  std::set<std::string> hits;
  // If the three clips are equally likely, the chance that 60 draws leave one out is below one in
  // a billion.
  for (S32 i = 0; i < 60; ++i)
    hits.insert(data->GetRandomClip("hit"));
  EXPECT_EQ(hits, (std::set<std::string>{"a", "b", "c"}));
  // Without the space the colon is part of the name and the first clip is skipped.
  EXPECT_FALSE(data->GetRandomClip("miss"));
  // The first word is the list's name, the second is passed over as the colon, and the rest are
  // clips. "miss: q r" thus becomes a list "miss:" holding only r, which makes the random pick
  // certain.
  EXPECT_STREQ(data->GetRandomClip("miss:"), "r");
  EXPECT_EQ(data->GetRandomClip("long"), longClip);

  TestObj *object = fighter(0, 0, OST_PLAYER);
  // The first call plays the list's only clip; the second names a list that does not exist and
  // must add nothing to $sfx.
  static_cast<CCmpCombat *>(combatOf(object))->PlaySound("long");
  static_cast<CCmpCombat *>(combatOf(object))->PlaySound("none");
  EXPECT_EQ(ret("$sfx"), longClip + " ");

  ConsoleRecorder lines;
  evalScript("new ScriptObject(NotCombat); NotCombat.audioList = \"x : y\";");
  // A value of blanks has no first word to serve as a name, so it is reported on the console with
  // its text quoted.
  evalScript("datablock CCmpCombatData(Empty) { audioList = \"   \"; };");
  EXPECT_TRUE(lines.has("audioList: \"   \" names no list"));
}

// A combat component with a threat radius posts a "threat" round its owner
// when it is attached; destroying it takes the owner's stimuli with it.
TEST_F(CombatTest, AThreatRadiusPostsAThreatUntilTheComponentGoes)
{
  // The stimulus list is found globally, so the test makes one only when none exists, and that one
  // goes when the test ends.
  std::unique_ptr<AIStimulusList> own;
  if (!AIStimulusList::Find())
    own = std::make_unique<AIStimulusList>();
  AIStimulusList *stimuli = AIStimulusList::Find();
  stimuli->Clear();
  // Filled before any fighter is made, because the threat is posted at the moment the component is
  // attached.
  FillAILinks();
  soldier("threatRadius = 6;");
  evalScript("datablock CCmpCombatData(Calm) { threatRadius = 0; };");
  // fighter() moves the object before attaching the component, so the threat already carries the
  // position (3, 4).
  TestObj *a = fighter(3, 4, OST_PLAYER);
  fighter(10, 10, OST_PLAYER, "Calm");
  ASSERT_EQ(stimuli->GetCount(), 1) << "a radius of 0 posts none";
  const AIStimulus &threat = stimuli->GetStimuli()[0];
  EXPECT_STREQ(threat.kind.CStr(), "threat");
  EXPECT_EQ(threat.source, S32(a->getId()));
  EXPECT_FLOAT_EQ(threat.radius, 6.0f);
  EXPECT_FLOAT_EQ(threat.x, 3.0f);
  EXPECT_FLOAT_EQ(threat.y, 4.0f);
  EXPECT_EQ(threat.fixed, 0) << "it follows its owner";
  // Three flags in one number: set is 1, value is 0 and zero is 1, so 1 + 0 * 2 + 1 * 4 = 5.
  EXPECT_EQ(threat.stateSet + threat.stateValue * 2 + threat.stateZero * 4, 5) << "state set to 0";
  // A second stimulus of another kind from the same source shows that the component takes all of
  // its owner's stimuli along, not just its own threat.
  stimuli->AddStimulus(AIStimulus(S32(a->getId()), "noise", 2, 3, 4, true));
  mObjects->DestroyComponent(combatOf(a));
  EXPECT_EQ(stimuli->GetCount(), 0);
}

TEST_F(CombatTest, BothModifiersAreSaved)
{
  soldier("weaponStrength = 30; threatRadius = 7;");
  TestObj *object = fighter(0, 0, OST_PLAYER);
  ICmpCombat *combat = combatOf(object);
  combat->SetAttributeMod(CA_WeaponStrength, 2.0f);
  combat->SetAttributeMod2(CA_RateOfFire, 0.5f);

  const std::string path = ::testing::TempDir() + "combatRecord.bin";
  {
    KVG::FileStream file(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(combat->SaveToFile(file));
    ASSERT_TRUE(file.Close());
  }
  // Made without a data block, so it starts from the defaults. A strength of 60 therefore proves
  // that the base of 30 was saved along with the modifier of 2.
  CCmpCombat loaded;
  {
    KVG::FileStream file(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(loaded.LoadFromFile(file));
    // The record is sixteen values of four bytes, and the load must read exactly that much.
    EXPECT_EQ(file.GetPosition(), 16 * 4);
  }
  EXPECT_FLOAT_EQ(loaded.GetAttribute(CA_WeaponStrength), 60.0f);
  EXPECT_FLOAT_EQ(loaded.GetAttribute(CA_RateOfFire), 2.5f);
  EXPECT_FLOAT_EQ(loaded.GetThreatRadius(), 7.0f);
  // A short record loads nothing.
  {
    KVG::FileStream file(path.c_str(), KVG::FileStream::Write);
    file.WriteInt(1);
    file.Close();
  }
  // One integer is far short of the 64 bytes of a record. The failed load must leave the default
  // strength of 20 as it was.
  CCmpCombat untouched;
  KVG::FileStream file(path.c_str(), KVG::FileStream::Read);
  EXPECT_FALSE(untouched.LoadFromFile(file));
  EXPECT_FLOAT_EQ(untouched.GetAttribute(CA_WeaponStrength), 20.0f);
  std::remove(path.c_str());
}

// Rows: attacker's rate of fire, accuracy and strength, defender's armour,
// the updates; the hits and the damage they should make.
TEST_F(CombatTest, BattleTable)
{
  // A hit takes the strength less the armour, but not less than 0. Hits and damage of -1 mean that
  // the expected values are worked out from the seeded draws.
  struct Row {
    F32 rate, accuracy, strength, armour;
    std::vector<F32> steps;
    S32 hits;
    F32 damage;
    F32 cooldown;
  };
  // Time adds up until it reaches the rate of fire, and a shot takes one period off. With a rate
  // of 5, a step of 12 gives one shot and leaves 7; a step of 3 makes that 10, which gives the
  // second shot and leaves 5.
  const Row rows[] = {
      {5, 100, 20, 0, {4.9f}, 0, 0, 4.9f},        // not yet
      {5, 100, 20, 0, {5}, 1, 20, 0},              // first shot after one period
      {5, 100, 20, 0, {12}, 1, 20, 7},             // one shot per update, the rest kept
      {5, 100, 20, 0, {12, 3}, 2, 40, 5},
      {5, 100, 20, 25, {5}, 1, 0, 0},              // armour takes it all, experience still given
      {5, 100, 20, 5, {5, 5, 5}, 3, 45, 0},
      {1, 0, 20, 0, {1, 1, 1, 1}, -1, -1, 0},      // accuracy 0: hits only on a draw of 0
      {1, 0.5f, 10, 0, {1, 1, 1, 1, 1, 1, 1, 1}, -1, -1, 0},
  };
  for (const Row &row : rows) {
    char fields[256];
    dSprintf(fields, sizeof(fields), "rateOfFire = %g; weaponAccuracy = %g; weaponStrength = %g;", row.rate,
             row.accuracy, row.strength);
    evalScript(std::string("datablock CCmpCombatData(Attacker) { ") + fields + " };");
    dSprintf(fields, sizeof(fields), "armorRating = %g;", row.armour);
    evalScript(std::string("datablock CCmpCombatData(Defender) { ") + fields + " };");
    TestObj *a = fighter(0, 0, OST_PLAYER, "Attacker");
    TestObj *d = fighter(1, 0, OST_BANDIT, "Defender");
    // Full health, so that the largest damage in the table, 80, cannot kill the defender and end
    // the fight early.
    d->SetHealth(1000.0f);
    gHits.clear();

    // Expected hits under the seed: the draws the shots take.
    mSeedGlobalRandom(1234);
    S32 hits = row.hits;
    if (hits < 0) {
      hits = 0;
      // A separate generator with the battle's seed repeats its draws. In these rows every update
      // fires, so there is one draw per step. Draws lie between 0 and 1, which is why an accuracy
      // of 100 hits every time and 0.5 about half the time.
      MRandomLCG replay;
      replay.setSeed(1234);
      for (size_t i = 0; i < row.steps.size(); ++i)
        hits += row.accuracy >= replay.randF() ? 1 : 0;
    }
    mSeedGlobalRandom(1234);
    CombatBattle battle(0, 0, 0, 0, false);
    battle.AddCombat(a->getId(), d->getId());
    for (F32 step : row.steps)
      battle.Update(step);
    // The replayed rows have no armour, so each hit takes the full strength.
    const F32 damage = row.damage < 0 ? F32(hits) * row.strength : row.damage;
    // Hits are counted through the experience hook, so a shot that the armour absorbs whole still
    // counts.
    EXPECT_EQ(gHits[a->getId()], hits) << fields << " rate " << row.rate;
    EXPECT_FLOAT_EQ(d->GetHealth(), 1000.0f - damage) << fields << " rate " << row.rate;
    ASSERT_TRUE(battle.FindDefender(d->getId()));
    // The cooldown counts up from the last shot; it is the time carried over to the next update.
    EXPECT_NEAR(battle.FindDefender(d->getId())->GetAttackers()[0]->GetCooldown(), row.cooldown, 1e-4f);
    a->deleteObject();
    d->deleteObject();
  }
}

// What combat does to the game objects: a hit earns the attacker the
// defender's per-hit experience when it can gain experience; a fighter's
// object reports itself in combat.
TEST_F(CombatTest, HitExperienceAndTheCombatStateReachTheGameObjects)
{
  // Clears the links of the fixture, so that what is checked below is what FillAILinks puts in.
  GetCombatLinks() = CombatLinks();
  // The hooks go back as they were, whatever the checks find.
  struct Restore {
    GameObjHooks objects = gGameObjHooks;
    UpgradeHooks upgrades = gUpgradeHooks;
    ~Restore()
    {
      gGameObjHooks = objects;
      gUpgradeHooks = upgrades;
    }
  } restore;
  gGameObjHooks = GameObjHooks();
  // Static, so that the lambda can reach it without a capture. It outlives the test, hence the
  // clear.
  static std::vector<std::pair<U32, F32>> gained;
  gained.clear();
  // Only the player's objects can gain experience here, which is why the bandit's row expects
  // nothing.
  gUpgradeHooks.experienceGainer = [](KVGameObj *object, bool *, F32 *) { return object->GetTeam() == OST_PLAYER; };
  gUpgradeHooks.increaseExperience = [](KVGameObj *object, F32 amount) { gained.emplace_back(object->getId(), amount); };
  FillAILinks();

  soldier("threatRadius = 16;");
  TestObj *settler = fighter(0, 0, OST_PLAYER), *bandit = fighter(4, 0, OST_BANDIT);
  KVGameObjData *data = testObjData();
  const F32 reward = data->perCycleXpReward;
  const struct {
    F32 perHit;
    TestObj *attacker;
    TestObj *defender;
    std::vector<std::pair<U32, F32>> gained;
  } rows[] = {{5, settler, bandit, {{settler->getId(), 5.0f}}},
              {5, bandit, settler, {}},  // no character to gain it
              {0, settler, bandit, {}}}; // nothing to award
  for (const auto &row : rows) {
    gained.clear();
    data->perCycleXpReward = row.perHit;
    // The gain is the defender's reward of 5 as it stands, not scaled by the 3.0 passed with it.
    AwardHitExperience(row.defender->getId(), 3.0f, row.attacker->getId());
    EXPECT_EQ(gained, row.gained) << row.perHit;
  }
  data->perCycleXpReward = reward;

  ASSERT_TRUE(gGameObjHooks.inCombat);
  EXPECT_FALSE(gGameObjHooks.inCombat(bandit));
  mCombat->HandleStartCombat(settler->getId(), bandit->getId());
  // Both sides count as being in combat, the defender as well as the attacker.
  EXPECT_TRUE(gGameObjHooks.inCombat(bandit));
  EXPECT_TRUE(gGameObjHooks.inCombat(settler));
}

TEST_F(CombatTest, BattlesMeetInsideTheThreatRadius)
{
  soldier("threatRadius = 16;");
  TestObj *a = fighter(0, 0, OST_PLAYER);
  EXPECT_TRUE(IsParticipantNear(a->getId(), 10, 0));
  // A distance equal to the radius of 16 still counts as near.
  EXPECT_TRUE(IsParticipantNear(a->getId(), 0, 16));
  EXPECT_FALSE(IsParticipantNear(a->getId(), 17, 0));

  // Two fights far apart are two battles; a third pair near one joins it.
  TestObj *d = fighter(5, 0, OST_BANDIT);
  TestObj *far1 = fighter(500, 500, OST_PLAYER);
  TestObj *far2 = fighter(505, 500, OST_BANDIT);
  TestObj *near1 = fighter(12, 3, OST_PLAYER);
  mCombat->HandleStartCombat(a->getId(), d->getId());
  mCombat->HandleStartCombat(far1->getId(), far2->getId());
  // This attacker stands about 12.4 from the first fighter and 7.6 from the defender, both within
  // 16, so it joins their battle and the defender has two attackers.
  mCombat->HandleStartCombat(near1->getId(), d->getId());
  ASSERT_EQ(mCombat->GetBattleCount(), 2);
  EXPECT_EQ(mCombat->GetBattle(0)->FindDefender(d->getId())->GetAttackerCount(), 2);
  EXPECT_TRUE(mCombat->IsAttacking(near1->getId(), d->getId()));
  EXPECT_TRUE(mCombat->IsUnderAttack(far2->getId()));
  EXPECT_EQ(mCombat->GetDefenderOf(far1->getId()), far2->getId());

  // A start naming a deleted object makes nothing.
  const U32 gone = far1->getId();
  far1->deleteObject();
  // The id was read before the object went, so the manager is handed a number that no longer leads
  // to an object.
  mCombat->HandleStartCombat(gone, d->getId());
  EXPECT_EQ(mCombat->GetBattleCount(), 2);
}

TEST_F(CombatTest, EndingTheLastAttackerPlaysTheResult)
{
  soldier("threatRadius = 4;");
  // The sound depends on who stops attacking: the player's side giving up is a defeat, an enemy
  // giving up on the player is a victory, and an animal leaving is silent.
  const struct {
    S32 attackerTeam, defenderTeam;
    const char *sound;
  } rows[] = {
      {OST_PLAYER, OST_BANDIT, "combat_defeat "},
      {OST_BANDIT, OST_PLAYER, "combat_victory "},
      {OST_ANIMAL, OST_PLAYER, ""},
  };
  F32 x = 0;
  for (const auto &row : rows) {
    TestObj *a = fighter(x, 0, row.attackerTeam);
    TestObj *d = fighter(x + 1, 0, row.defenderTeam);
    // The fighters of earlier rows stay in the world, so each pair is set 1000 further on, well
    // outside the radius of 4.
    x += 1000;
    evalScript("$sfx = \"\";");
    mCombat->HandleStartCombat(a->getId(), d->getId());
    ASSERT_EQ(mCombat->GetBattleCount(), 1);
    CombatEndMsg *end = new CombatEndMsg;
    // The message is reference counted. The test's own reference keeps it alive through the send
    // and is given up afterwards.
    end->incRef();
    end->SetObjectId(a->getId());
    end->SetFlag(true);
    mRouter->SendMsg(end, MRT_LOCAL);
    end->decRef();
    // The update clears away the battle left without attackers. A step of 0.032 is far below the
    // default rate of fire of 5, so no shot falls.
    mCombat->Update(0.032f);
    EXPECT_EQ(mCombat->GetBattleCount(), 0);
    EXPECT_EQ(ret("$sfx"), row.sound) << row.attackerTeam;
  }
}

TEST_F(CombatTest, DeadAndDeletedDefendersLeaveTheBattle)
{
  soldier("weaponStrength = 60; rateOfFire = 1;");
  TestObj *a = fighter(0, 0, OST_PLAYER);
  TestObj *d = fighter(1, 0, OST_BANDIT);
  TestObj *d2 = fighter(2, 0, OST_BANDIT);
  a->SetHealth(1000.0f);
  mCombat->HandleStartCombat(a->getId(), d->getId());
  // The first fighter is now attacker and defender at once, and both fights belong to one battle.
  mCombat->HandleStartCombat(d2->getId(), a->getId());
  ASSERT_EQ(mCombat->GetBattleCount(), 1);
  // Each update is one period, so each gives a shot of 60: the bandit's health goes from 100 to 40
  // and then below 0, while the player's fighter has 1000 and survives both hits.
  mCombat->Update(1.0f);
  mCombat->Update(1.0f);
  EXPECT_EQ(gKilled, (std::vector<U32>{d->getId()}));
  EXPECT_FALSE(mCombat->IsUnderAttack(d->getId()));
  EXPECT_TRUE(mCombat->IsUnderAttack(a->getId()));
  a->deleteObject();
  // Its defender gone, the last fight has nothing to go on with and the battle ends.
  mCombat->Update(1.0f);
  EXPECT_EQ(mCombat->GetBattleCount(), 0);
}

TEST_F(CombatTest, SectionRoundTrips)
{
  soldier("threatRadius = 4; rateOfFire = 10;");
  TestObj *a = fighter(0, 0, OST_PLAYER);
  TestObj *d = fighter(1, 0, OST_BANDIT);
  TestObj *b = fighter(900, 0, OST_PLAYER);
  TestObj *e = fighter(901, 0, OST_ANIMAL);
  mCombat->HandleStartCombat(a->getId(), d->getId());
  mCombat->HandleStartCombat(b->getId(), e->getId());
  // Less than the period of 10, so no shot falls and a cooldown of 3 is there to be saved.
  mCombat->Update(3.0f);
  const std::string path = ::testing::TempDir() + "combatSection.bin";
  {
    KVG::FileStream file(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(mCombat->Save(file));
    file.Close();
  }
  // The old manager is destroyed while the fighters live on, so the ids in the file still lead to
  // objects when the new manager loads them.
  CombatMan *restored = mCombat.release();
  restored->Destroy();
  delete restored;
  mCombat = std::make_unique<CombatMan>();
  {
    KVG::FileStream file(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(mCombat->Load(file));
  }
  ASSERT_EQ(mCombat->GetBattleCount(), 2);
  EXPECT_TRUE(mCombat->IsAttacking(a->getId(), d->getId()));
  EXPECT_TRUE(mCombat->IsAttacking(b->getId(), e->getId()));
  EXPECT_NEAR(mCombat->GetBattle(0)->FindDefender(d->getId())->GetAttackers()[0]->GetCooldown(), 3.0f, 1e-5f);
  // No battles: a count of 0 only.
  CombatMan *old = mCombat.release();
  old->Destroy();
  delete old;
  mCombat = std::make_unique<CombatMan>();
  {
    KVG::FileStream file(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(mCombat->Save(file));
    // Four bytes, the count alone.
    EXPECT_EQ(file.GetPosition(), 4);
    file.Close();
  }
  std::remove(path.c_str());
}

// ---- AI commands ------------------------------------------------------------------------------

namespace {
// The parts of a queued action that the tests compare, together with the object whose queue held
// it.
struct Performed {
  U32 object;
  std::string action;
  F32 x, y;
  S32 target;
};
std::string vocals() { return Con::getVariable("$vocals"); }

// One state machine and one action of each command's name, and a land grid.
std::string commandSettings()
{
  // These names must match the ones the commands give their actions, or the AI would have nothing
  // to queue.
  const char *const actions[] = {"move", "attack", "quitjob", "donothing", "dropobject", "pickup",
                                 "plant", "irrigation", "fightfire", "build", "repair", "dynamite",
                                 "reformdrunk", "reformself", "removecurse", "removecurseself", "employ"};
  std::string machines, defs, uses;
  for (const char *action : actions) {
    const std::string name = action;
    // Three pieces are built per name: a machine with the single state Rec, the action itself, and
    // the entry that ties the action to its machine in the component's settings.
    machines += "<m_" + name + "><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_" + name + ">";
    defs += "<" + name + "><priority>5</priority><retained>0</retained><pushfront>0</pushfront></" + name + ">";
    uses += "<" + name + ">m_" + name + "</" + name + ">";
  }
  // The component name com_cmds has to agree with the aicmp field of the data block made in SetUp.
  return "<ai_manager><states><Rec/></states><state_machines>" + machines +
         "</state_machines><pathing_grids><g>land</g></pathing_grids><actions>" + defs +
         "</actions><components><com_cmds><actions>" + uses +
         "</actions><pathing>land<speed>4</speed></pathing></com_cmds></components></ai_manager>";
}
} // namespace

// The commands reach real AI components (actions of every command's name)
// on a free land grid; what each AI took is its action queue.
class AICommandTest : public CombatTest {
protected:
  void SetUp() override
  {
    CombatTest::SetUp();
    // The settlers' vocal lists, each clip naming its list (the unarmed
    // settlers' their kind too), played into $vocals.
    evalScript("datablock KVGameObjData(Talker) { audioList = \"DNY 100 : DNY\"; audioList = \"ATT 100 : ATT\"; };"
               "datablock KVGameObjData(UnarmedTalker) { audioList = \"ATT 100 : unarmed-ATT\"; };"
               "$vocals = \"\"; function AudioPlayVocal(%clip) { $vocals = $vocals @ %clip @ \" \"; return 1; }");
    // From here on fighters get a data block with vocal lists, so a command's spoken answer can be
    // read from $vocals.
    mObjectData = "Talker";
    CCmpAI::RegisterComponent(mObjects);
    // Gives the state Rec, shared by all the machines, its script side.
    evalScript("function AISMN_Rec::Update(%this, %ai) { ReturnValue(%ai, -1); }"
               "datablock CCmpAIData(CommandAIData) { aicmp = \"com_cmds\"; speed = 4; };");
    RecordingSink sink;
    auto doc = ParseText(commandSettings(), sink);
    mAI = std::make_unique<AIMan>();
    AIMan *ai = mAI.get();
    // The exceptions are thrown as pointers, so whoever catches one deletes it. It is turned into
    // a test failure that carries its message.
    try {
      ai->LoadFromXML(doc->GetTopElement());
      ai->ResizePathingGrids(64, 64);
    } catch (Exception *e) {
      ADD_FAILURE() << e->GetInnermostMessage().CStr();
      delete e;
    }
  }
  void TearDown() override
  {
    GetAICommandLinks() = AICommandLinks();
    // The components are destroyed before the AI manager they work with.
    mObjects->DestroyAllComponents();
    mAI->Destroy();
    mAI->Clear();
    mAI.reset();
    CombatTest::TearDown();
  }

  // Null for an object without an AI component; the loops over the AIs test for that.
  CCmpAI *aiOf(SimObject *object) { return dynamic_cast<CCmpAI *>(mObjects->GetInterface(object->getId(), IID_AI)); }

  // A game object of the player with a real AI component.
  TestObj *withAI(TestObj *object)
  {
    IDataComponentData *data = dynamic_cast<IDataComponentData *>(Sim::findObject("CommandAIData"));
    IComponent *component = nullptr;
    try {
      component = data ? mObjects->CreateComponentFromData(data) : nullptr;
    } catch (Exception *e) {
      ADD_FAILURE() << e->GetInnermostMessage().CStr();
      delete e;
    }
    EXPECT_TRUE(component && mObjects->AddComponentToObject(object->getId(), component));
    // The helpers below walk this list, so an AI made any other way would not show up in
    // performed() or obey accept().
    mAIs.push_back(object);
    return object;
  }

  // A settler of the player with an AI and, when asked, a combat component.
  TestObj *settler(bool combat)
  {
    // The member chooses the data block that fighter() uses, so it is set for this one object and
    // put back to the talking kind afterwards.
    mObjectData = combat ? "Talker" : "UnarmedTalker";
    TestObj *object = withAI(fighter(0, 0, OST_PLAYER, combat ? "Soldier" : nullptr));
    mObjectData = "Talker";
    return object;
  }

  // Every AI's queued actions, in the order the AIs were made.
  std::vector<Performed> performed()
  {
    std::vector<Performed> out;
    for (TestObj *object : mAIs)
      if (CCmpAI *ai = aiOf(object))
        for (const CCmpAI_Action &a : ai->GetActionList())
          out.push_back({object->getId(), a.action.CStr(), a.params.x, a.params.y, a.params.target});
    return out;
  }
  void clearPerformed()
  {
    // Emptying the queues keeps one command's actions from being counted for the next.
    for (TestObj *object : mAIs)
      if (CCmpAI *ai = aiOf(object))
        ai->SetActionList({});
  }
  // Every AI takes actions, or refuses them all.
  void accept(bool yes)
  {
    for (TestObj *object : mAIs)
      if (CCmpAI *ai = aiOf(object))
        ai->actionsEnabled = yes ? 1 : 0;
  }

  bool attack(TestObj *target, const std::vector<TestObj *> &selection)
  {
    CmdStateData data;
    // Command 3 is attack and 2 is move, the numbers under which the listeners are registered.
    data.SetCommand(3);
    data.SetObjTarget(target->getId());
    // The order of the selection is kept, and it decides who answers aloud.
    for (TestObj *object : selection)
      data.GetSelection()->AddObject(object->getId());
    return AICmd_Attack(&data, nullptr);
  }

  std::unique_ptr<AIMan> mAI;
  std::vector<TestObj *> mAIs;
};

TEST_F(AICommandTest, AttackRefusesTheUnattackableAndSaysSo)
{
  soldier("threatRadius = 4;");
  TestObj *a = settler(true);
  TestObj *neutral = fighter(10, 0, OST_NEUTRAL);
  EXPECT_FALSE(attack(neutral, {a}));
  // A neutral target is turned down before any action is queued, and the selected settler speaks
  // the refusal.
  EXPECT_TRUE(performed().empty());
  EXPECT_EQ(vocals(), "DNY ");

  // A mixed selection: only those with combat attack; the first says "ATT".
  TestObj *unarmed = settler(false);
  TestObj *bandit = fighter(20, 5, OST_BANDIT);
  // Vocals pile up in the variable, so it is emptied before each new command.
  Con::setVariable("$vocals", "");
  EXPECT_TRUE(attack(bandit, {unarmed, a}));
  const std::vector<Performed> taken = performed();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].object, a->getId());
  EXPECT_EQ(taken[0].action, "attack");
  EXPECT_EQ(taken[0].target, S32(bandit->getId()));
  EXPECT_FLOAT_EQ(taken[0].x, 20.0f);
  // The unarmed settler comes first in the selection and so does the talking, although only the
  // armed one attacks.
  EXPECT_EQ(vocals(), "unarmed-ATT ");

  // Every AI refusing is a refusal.
  clearPerformed();
  accept(false);
  Con::setVariable("$vocals", "");
  EXPECT_FALSE(attack(bandit, {a}));
  EXPECT_EQ(vocals(), "DNY ");
}

TEST_F(AICommandTest, MoveAndScriptCommandsReportWhatTheAIDid)
{
  TestObj *a = settler(false);
  CmdStateData data;
  data.SetCommand(2);
  Point3F to(5, 6, 0);
  data.SetLocTarget(&to);
  data.GetSelection()->AddObject(a->getId());
  EXPECT_TRUE(AICmd_Move(&data, nullptr));
  const std::vector<Performed> taken = performed();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].action, "move");
  EXPECT_FLOAT_EQ(taken[0].x, 5.0f);
  EXPECT_FLOAT_EQ(taken[0].y, 6.0f);
  // No AI at all: every command reports false.
  TestObj *plain = fighter(2, 2, OST_PLAYER, nullptr);
  // The door is supplied so that the commands have a place to go to, and the result of 0 comes
  // from the worker having no AI.
  GetAICommandLinks().getDoor = [](U32, Point3F *door) {
    door->set(1, 1, 0);
    return true;
  };
  evalScript("new KVGameObjList(Workers); Workers.AddObject(" + std::to_string(plain->getId()) + ");");
  const std::string id = std::to_string(plain->getId());
  EXPECT_EQ(ret("AICmd_Build(" + id + ", Workers)"), "0");
  EXPECT_EQ(ret("AICmd_Repair(" + id + ", Workers)"), "0");
  EXPECT_EQ(ret("AICmd_Dynamite(" + id + ", " + id + ")"), "0");
  CmdStateData none;
  none.SetCommand(2);
  none.SetLocTarget(&to);
  none.GetSelection()->AddObject(plain->getId());
  EXPECT_FALSE(AICmd_Move(&none, nullptr));
}

TEST_F(AICommandTest, RegisteringTwiceLeavesOneListenerEach)
{
  // The command manager must be up first, since the script function adds its listeners to this
  // manager's dispatcher.
  CmdManager commands;
  commands.Init(true);
  evalScript("kvgAIRegisterCommands(); kvgAIRegisterCommands();");
  EXPECT_EQ(commands.GetDispatcher()->GetListenerCount(2), 1);
  EXPECT_EQ(commands.GetDispatcher()->GetListenerCount(3), 1);
  commands.Shutdown();
}

// Each script command: its action, and false once the AI refuses.
TEST_F(AICommandTest, ScriptCommandsTable)
{
  TestObj *a = settler(false);
  // The target has an AI of its own, because some commands give both sides something to do.
  TestObj *b = withAI(fighter(3, 4, OST_PLAYER, nullptr));
  GetAICommandLinks().getDoor = [](U32, Point3F *door) {
    door->set(7, 8, 0);
    return true;
  };
  // Grants ability bit 16 and no other.
  GetAICommandLinks().hasAbility = [](U32, U32 bit) { return bit == 16; };
  mObjects->RegisterInterfaceWithComponent(IID_CHARACTER, CID_CHARACTER);
  // The first settler also gets a character component, under the interface registered on the line
  // before.
  EXPECT_TRUE(mObjects->AddComponentToObject(a->getId(), makeComponent(CID_CHARACTER)));
  evalScript("new KVGameObjList(Team); Team.AddObject(" + std::to_string(a->getId()) + ");");
  const std::string A = std::to_string(a->getId()), B = std::to_string(b->getId());
  const struct {
    std::string call;
    std::vector<std::string> actions;
  } rows[] = {
      {"AICmd_QuitJob(" + A + ")", {"quitjob"}},
      {"AICmd_DoNothing(" + A + ")", {"donothing"}},
      {"AICmd_DropObject(" + A + ")", {"dropobject"}},
      {"AICmd_Pickup(" + B + ", Team)", {"pickup"}},
      {"AICmd_PlantTree(" + A + ", " + B + ")", {"plant"}},
      {"AICmd_IrrigateLand(" + A + ", " + B + ")", {"irrigation"}},
      {"AICmd_FightFire(" + B + ", Team)", {"fightfire"}},
      {"AICmd_Build(" + B + ", Team)", {"build"}},
      {"AICmd_Repair(" + B + ", Team)", {"repair"}},
      {"AICmd_Dynamite(" + A + ", " + B + ")", {"dynamite"}},
      {"AICmd_ReformDrunk(" + A + ", " + B + ")", {"reformdrunk", "reformself"}},
      {"AICmd_RemoveCurse(" + A + ", " + B + ")", {"removecurse", "removecurseself"}},
  };
  for (const auto &row : rows) {
    for (bool yes : {true, false}) {
      // Each call runs twice, first with AIs that take actions and then with AIs that refuse; the
      // refusing run must return 0 and queue nothing.
      accept(yes);
      clearPerformed();
      EXPECT_EQ(ret(row.call), yes ? "1" : "0") << row.call;
      std::vector<std::string> actions;
      for (const Performed &p : performed())
        actions.push_back(p.action);
      // The queues are read in the order the AIs were made, which need not be the table's order,
      // so both lists are sorted. Reforming and lifting a curse give two actions, spread over the
      // AIs.
      std::sort(actions.begin(), actions.end());
      std::vector<std::string> expected = yes ? row.actions : std::vector<std::string>{};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(actions, expected) << row.call;
    }
  }
  // An empty list is false without asking anyone.
  accept(true);
  // The table ended with refusing AIs. They accept again by now, so the 0 below can only come from
  // the empty list.
  evalScript("new KVGameObjList(Nobody);");
  clearPerformed();
  EXPECT_EQ(ret("AICmd_FightFire(" + B + ", Nobody)"), "0");
  EXPECT_TRUE(performed().empty());
}

// Building on a chain with the new-piece flag prepares a new chain of that
// kind for placing and sends the builder to it: the new head for a head, the
// new chain's last piece for any other piece.
TEST_F(AICommandTest, BuildingOnAChainPreparesANewPiece)
{
  TestObj *a = settler(false);
  GetAICommandLinks().getDoor = [](U32, Point3F *door) {
    door->set(7, 8, 0);
    return true;
  };
  // The old bridge has three pieces. Its head faces direction 2 and the next piece 3, so the
  // checks can tell which piece a direction was copied from. UpdateObjectToPlace records the piece
  // handed over for placing.
  evalScript("datablock KVGameObjData(BuildSpan) { footprintXSize = 2; footprintYSize = 2; };"
             "datablock KVChainObjData(BuildBridge) { middleChain = \"BuildSpan 0 4\"; endChain = \"BuildSpan 0 2\"; minChainCount = 2; };"
             "new KVChainObj(OldBridge) { dataBlock = BuildBridge; position = \"30 40 0\"; loadLength = 3; };"
             "OldBridge.chainStartDirection = 2; $next = OldBridge.GetNextChainObj(); $next.chainStartDirection = 3;"
             "function UpdateObjectToPlace(%id) { $placing = %id; }"
             "new KVGameObjList(Builders); Builders.AddObject(" + std::to_string(a->getId()) + ");");
  auto *old = dynamic_cast<KVChainObj *>(Sim::findObject("OldBridge"));
  ASSERT_TRUE(old && old->GetNext());
  ASSERT_EQ(old->GetPieceCount(), 3);
  const struct {
    KVChainObj *given;
    bool head;
    S32 direction;
  } rows[] = {{old, true, 2}, {old->GetNext(), false, 3}};
  for (const auto &row : rows) {
    clearPerformed();
    // The third argument is the new-piece flag.
    EXPECT_EQ(ret("AICmd_Build(" + std::to_string(row.given->getId()) + ", Builders, true)"), "1");
    const std::vector<Performed> taken = performed();
    ASSERT_EQ(taken.size(), 1u);
    auto *piece = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(taken[0].target)));
    ASSERT_NE(piece, nullptr);
    // The piece belongs to another chain, since its head is not the old one.
    EXPECT_NE(piece->FindFirstPiece(), old);
    EXPECT_EQ(piece->IsChainHead(), row.head);
    if (!row.head) {
      EXPECT_EQ(piece, piece->FindLastPiece());
    }
    KVChainObj *head = piece->FindFirstPiece();
    EXPECT_EQ(head->GetData(), old->GetData());
    EXPECT_EQ(head->GetPieceCount(), 3);
    EXPECT_EQ(head->GetTeam(), OST_PLAYER);
    EXPECT_EQ(head->getPosition(), old->getPosition());
    // The direction comes from the piece the command was given, not from the old head: 2 for the
    // first row, 3 for the second.
    EXPECT_EQ(piece->mStartDirection, row.direction);
    EXPECT_EQ(Con::getIntVariable("$placing"), S32(piece->getId()));
    // The builder is sent to the door at x = 7, not to the bridge at x = 30.
    EXPECT_FLOAT_EQ(taken[0].x, 7.0f);
  }
  // Without the flag the builder goes to the given piece itself.
  clearPerformed();
  EXPECT_EQ(ret("AICmd_Build(" + std::to_string(old->getId()) + ", Builders)"), "1");
  const std::vector<Performed> taken = performed();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].target, S32(old->getId()));
}

// The update form carries exactly the dirty modifiers, first then second.
class CombatWireTest : public PairTest {};

TEST_F(CombatWireTest, DirtyModifiersTravel)
{
  // Sets up the server and client ends that the pack and unpack calls below are given.
  connectLocal();
  CCmpCombat sender;
  sender.SetAttributeMod(CA_WeaponStrength, 2.0f);
  sender.SetAttributeMod2(CA_RateOfFire, 0.5f);
  sender.SetAttributeMod2(CA_WeaponRange, 3.0f);
  // The bit of a modifier is its base mask shifted by the attribute's index. The weapon range's
  // second modifier was changed too but is left out here on purpose.
  const U32 mask = (ICmpCombat::FirstModMask << CA_WeaponStrength) | (ICmpCombat::SecondModMask << CA_RateOfFire);
  U8 buffer[512] = {};
  BitStream out(buffer, sizeof(buffer));
  sender.packUpdate(mServer, mask, &out);
  const S32 bits = out.getBitPosition();
  BitStream in(buffer, sizeof(buffer));
  CCmpCombat receiver;
  receiver.unpackUpdate(mClient, &in);
  // Reader and writer must use the same number of bits, or whatever follows in the stream would be
  // read out of step.
  EXPECT_EQ(in.getBitPosition(), bits);
  // The receiver has the default bases, so the modifiers alone give 20 * 2 = 40 and 5 * 0.5 = 2.5.
  EXPECT_FLOAT_EQ(receiver.GetAttribute(CA_WeaponStrength), 40.0f);
  EXPECT_FLOAT_EQ(receiver.GetAttribute(CA_RateOfFire), 2.5f);
  // The range's second modifier was not in the mask.
  EXPECT_FLOAT_EQ(receiver.GetAttribute(CA_WeaponRange), 10.0f);
}

// The AI component's tool flag reaches the client's copy only when it is
// dirty, and the copy's owner redraws its task buttons once per change.
TEST_F(CombatWireTest, AIToolFlagReachesTheGhostOncePerChange)
{
  connectLocal();
  TestObj *owner = makeObject();
  evalScript("$buttons = \"\"; function KVGameObj::UpdateTaskButtons(%this, %off) { $buttons = $buttons @ %off; }");
  CCmpAI sender, receiver;
  // Attached to an object, so that the change can reach its script method.
  receiver.Attach(owner->getId());
  // One trip from sender to receiver with the given dirty mask; it also checks that the reader
  // used up exactly the bits written.
  auto send = [&](U32 mask) {
    U8 buffer[256] = {};
    BitStream out(buffer, sizeof(buffer));
    sender.packUpdate(mServer, mask, &out);
    const S32 bits = out.getBitPosition();
    BitStream in(buffer, sizeof(buffer));
    receiver.unpackUpdate(mClient, &in);
    EXPECT_EQ(in.getBitPosition(), bits);
  };
  sender.toolsDisabled = 1;
  send(CCmpAI::ToolMask);
  // The same value sent again is no change, so this one must not redraw the buttons.
  send(CCmpAI::ToolMask);
  sender.toolsDisabled = 0;
  // The flag has changed on the sender, but with an empty mask the receiver keeps its old value of
  // 1.
  send(0);
  EXPECT_EQ(receiver.toolsDisabled, 1) << "not dirty: not sent";
  send(CCmpAI::ToolMask);
  EXPECT_EQ(receiver.toolsDisabled, 0);
  // Four sends made two calls, one with 1 and one with 0.
  EXPECT_EQ(evalScript("return $buttons;"), "10");
  // Script functions outlast the test, so the recording one is replaced by an empty one.
  evalScript("function KVGameObj::UpdateTaskButtons(%this, %off) {}");
}
