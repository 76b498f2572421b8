// The character component: its data block, skills, states, experience and
// levels, a settler in a small town, its save record and its ghost.
#include "console/core/console.h"
#include "economyTestEnv.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Components/cCmpProp.h"
#include "game/Message/kvGameObjMsgs.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Timer/kvTimer.h"
#include "game/Timer/kvTimerManager.h"
#include "game/UI/cCmpPortraitCam.h"
#include "game/UI/kvMinimap.h"
#include "math/mRandom.h"
#include "objTestEnv.h"

using namespace KVG;

namespace {

const char *kSettlerData =
  "datablock CCmpCharacterData(SettlerData) {"
  "  canWork = true; isHero = 1; canRepair = 0;"
  "  produceTime = 5; consumeTime = 7;"
  "  specialProduction = \"3 Farm Mill\";"
  "  skillUpgradeConstraint = \"farming 1.0 3 3 4 4 1 1 Farm\";"
  "  skillUpgradeConstraint = \"Farming 0 2 2 9 9 2 2\";"
  "  skillUpgradeConstraint = \"milling 1.0 1 1 5 5 0 0 Mill\";"
  "  skillUpgradeConstraint = \"short 1.0 1 2\";"
  "  maxExperienceLevel = 3; maxExperienceLevel = 3;"
  "  experienceLevel1MaxXp = 250; experienceLevel2MaxXp = 400; experienceLevel2MaxXp = -4;"
  "  experienceLevel3MaxXp = 900; experienceLevel5MaxXp = 77;"
  "  experienceLevel1Health = 0; experienceLevel2Health = 150; experienceLevel3Health = 0;"
  "  experienceLevel2goldBonus = 6; experienceLevel3WeaponRangeBonus = 1.5; };";

} // namespace

class CharacterTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    mRouter->Init();
    CCmpCharacter::RegisterComponent(mObjects);
    CCmpProp::RegisterComponent(mObjects);
    mTimers = std::make_unique<KVTimerManager>();
    ICmpCharacter::SetExperienceMod(1.0f);
    gGlobalRandom.setSeed(1234);
    evalScript(kSettlerData);
    evalScript("datablock CCmpPropData(BushData) { collectTime = 6; collectCount = 3; };");
    evalScript("$log = \"\";"
               "function CharacterServer::onInitialize(%this, %arg) { $log = $log @ \"init(\" @ %arg @ \") \"; }"
               "function CharacterServer::onStateChange(%this, %a, %b) { $log = $log @ \"state(\" @ %a @ \",\" @ %b "
               "@ \") \"; }"
               "function CharacterServer::OnLevelUp(%this, %o, %l) { $log = $log @ \"levelup(\" @ %l @ \") \"; }"
               "function CharacterServer::onSetWork(%this, %o, %w) { $log = $log @ \"setwork \"; }"
               "function CharacterServer::OnSkillUpgraded(%this, %o, %s) { $log = $log @ \"skill(\" @ %s @ \") \"; }");
  }
  void TearDown() override
  {
    KVSaveManager::ClearIdMaps();
    PairTest::TearDown();
    mTimers.reset();
  }
  ICmpCharacter *makeSettler(TestObj *owner, const char *data = "SettlerData")
  {
    IDataComponentData *block = dynamic_cast<IDataComponentData *>(Sim::findObject(data));
    IComponent *component = mObjects->CreateComponentFromData(block);
    EXPECT_NE(component, nullptr);
    EXPECT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
    return dynamic_cast<ICmpCharacter *>(component);
  }
  TestObj *makeProp()
  {
    TestObj *prop = makeObject(OST_NEUTRAL);
    IComponent *component = mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("BushData")));
    EXPECT_NE(component, nullptr);
    EXPECT_TRUE(mObjects->AddComponentToObject(prop->getId(), component));
    return prop;
  }
  // A game object of the game-object data block of that name (a building's
  // name is its data block's), made on first use with health 100.
  TestObj *ofKind(const char *kind, S32 team = OST_PLAYER)
  {
    if (!Sim::findObject(kind))
      evalScript(std::string("datablock KVGameObjData(") + kind + ") { healthMax = 100; };");
    TestObj *object = makeObject(team);
    object->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject(kind)));
    return object;
  }
  // The game timer of that id, or null.
  static KVTimer *timer(S32 id) { return dynamic_cast<KVTimer *>(Sim::findObjectById(SimObjectId(id))); }
  static std::string log() { return Con::getVariable("$log"); }
  static void clearLog() { Con::setVariable("$log", ""); }

  std::unique_ptr<KVTimerManager> mTimers;
};

TEST_F(CharacterTest, DataBlockFieldsAndTheLevelTable)
{
  ICmpCharacterData *data = dynamic_cast<ICmpCharacterData *>(Sim::findObject("SettlerData"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->mAbilities, U32(CA_WORK | CA_HERO));
  EXPECT_EQ(evalScript("return SettlerData.canWork;"), "1");
  EXPECT_EQ(evalScript("return SettlerData.canDrink;"), "0");
  evalScript("SettlerData.canWork = \"false\"; SettlerData.canDrink = \"\";");
  EXPECT_EQ(data->mAbilities, U32(CA_HERO));
  EXPECT_STREQ(data->GetComponentName(), "Character");

  // Assigned twice, "maxExperienceLevel" 3 still makes three records.
  EXPECT_EQ(data->GetLevelCount(), 3);
  EXPECT_EQ(evalScript("return SettlerData.maxExperienceLevel;"), "3");
  const struct {
    S32 level;
    F32 maxXp, health;
    S32 gold;
  } rows[] = {{1, 250, 0, 0}, {2, 400, 150, 6}, {3, 900, 0, 0}};
  for (const auto &row : rows) {
    const ExperienceLevel *record = data->GetLevel(row.level);
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->maxExperience, row.maxXp) << row.level;
    EXPECT_FLOAT_EQ(record->health, row.health) << row.level;
    EXPECT_EQ(record->resourceBonus[RESOURCE_GOLD], row.gold) << row.level;
  }
  EXPECT_FLOAT_EQ(data->GetLevel(3)->combatBonus[0], 1.5f);
  EXPECT_EQ(data->GetLevel(4), nullptr);

  EXPECT_EQ(data->mSpecialAmount, 3);
  ASSERT_EQ(data->mSpecialBuildings.size(), 2u);
  EXPECT_STREQ(data->mSpecialBuildings[1], "Mill");
  // "short" ends before its eighth token and is not added.
  ASSERT_EQ(data->mConstraints.size(), 3u);
  EXPECT_FLOAT_EQ(data->mConstraints[1].chance, 0.0f);
  EXPECT_TRUE(data->mConstraints[1].buildings.empty());
}

TEST_F(CharacterTest, SkillsAreDrawnFromTheConstraintsAndUpgradeAtWork)
{
  TestObj *owner = makeObject();
  TestObj *farm = ofKind("farm");
  ICmpCharacter *settler = makeSettler(owner);
  // Two constraints differing in case build one skill.
  ASSERT_EQ(settler->GetSkillCount(), 2);
  EXPECT_STREQ(settler->GetSkillIdByIndex(0), "farming");
  ASSERT_EQ(settler->GetSkill(0)->requirements.size(), 2u);
  EXPECT_EQ(settler->GetSkill(0)->requirements[0].target, 3);
  EXPECT_EQ(settler->GetSkill(0)->requirements[1].production, 9);

  // The draws come from the global generator: the same seed, the same
  // values, in the order production, consumption, target.
  evalScript("datablock CCmpCharacterData(RangeData) { skillUpgradeConstraint = \"x 1 10 90 100 900 1000 9000\"; };");
  gGlobalRandom.setSeed(77);
  const S32 production = mRandomInt(100, 900), consumption = mRandomInt(1000, 9000), target = mRandomInt(10, 90);
  gGlobalRandom.setSeed(77);
  ICmpCharacter *drawn = makeSettler(makeObject(), "RangeData");
  EXPECT_EQ(drawn->GetSkill(0)->requirements[0].production, production);
  EXPECT_EQ(drawn->GetSkill(0)->requirements[0].consumption, consumption);
  EXPECT_EQ(drawn->GetSkill(0)->requirements[0].target, target);

  // Without work nothing counts; at the farm the chance-1 requirement counts
  // on every call, the chance-0 one never.
  settler->UpgradeSkill();
  EXPECT_EQ(settler->GetSkill(0)->progress, 0);
  settler->SetWork(farm->getId());
  settler->UpgradeSkill();
  settler->UpgradeSkill();
  EXPECT_EQ(settler->GetSkill(0)->progress, 2);
  EXPECT_EQ(settler->GetSkill(1)->progress, 0); // milling needs the mill
  settler->LeaveWork(false);
  EXPECT_EQ(settler->GetSkill(0)->progress, 0);
  settler->SetWork(farm->getId());
  clearLog();
  RecordingHandler skilled;
  ASSERT_TRUE(mRouter->RegisterHandler(&skilled, 19));
  for (int i = 0; i < 3; ++i)
    settler->UpgradeSkill();
  EXPECT_TRUE(settler->IsSkillUpgraded(0));
  EXPECT_EQ(log(), "skill(farming) ");
  skilled.ProcessQueue();
  EXPECT_EQ(skilled.handled.size(), 1u);
  mRouter->UnregisterHandler(&skilled, 19);
  EXPECT_EQ(settler->GetSkillWorkProductionBonus(), 4 + 9);
  EXPECT_EQ(settler->GetSkillWorkConsumptionBonus(), 1 + 2);
  EXPECT_EQ(settler->GetWorkBonus(), 3);
  EXPECT_TRUE(settler->IsSkillUpgradedStr("farming"));
  EXPECT_FALSE(settler->IsSkillUpgradedStr("Farming"));
  settler->UpgradeSkillStr("milling");
  EXPECT_EQ(settler->GetUpgradedSkillCount(), 2);
}

TEST_F(CharacterTest, StateBitsNotifyOnlyOnChange)
{
  ICmpCharacter *settler = makeSettler(makeObject());
  const struct {
    bool set;
    U32 bits;
    U32 states;
    const char *log;
  } rows[] = {
    {true, 2, 2, "state(2,1) "}, {true, 2, 2, ""},  {true, 6, 6, ""},
    {false, 8, 6, ""},           {false, 6, 0, "state(6,0) "}, {false, 6, 0, ""},
  };
  for (const auto &row : rows) {
    clearLog();
    if (row.set)
      settler->SetState(row.bits);
    else
      settler->ClearState(row.bits);
    EXPECT_EQ(settler->GetStates(), row.states);
    EXPECT_EQ(log(), row.log) << row.bits;
  }
  EXPECT_EQ(std::string(Con::getVariable("$CharacterState::Scared")), "32768");
}

TEST_F(CharacterTest, ExperienceIsClampedAndScaled)
{
  ICmpCharacter *settler = makeSettler(makeObject());
  const struct {
    const char *op;
    F32 value, mod, experience;
  } rows[] = {
    {"set", -5, 1, 0}, {"set", 1000, 1, 250}, {"set", 100, 1, 100}, {"increase", 10, 2, 120}, {"increase", 500, 1, 250},
  };
  for (const auto &row : rows) {
    ICmpCharacter::SetExperienceMod(row.mod);
    if (!strcmp(row.op, "set"))
      settler->SetExperience(row.value);
    else
      settler->IncreaseExperience(row.value);
    EXPECT_FLOAT_EQ(settler->GetExperience(), row.experience) << row.op << " " << row.value;
  }
  EXPECT_EQ(evalScript("kvgSetExperienceModScalar(3); return kvgGetExperienceModScalar();"), "3");
  EXPECT_FLOAT_EQ(settler->GetExperienceIncrease(2), 6.0f);
  // Script writes of the field are clamped too.
  evalScript(std::to_string(settler->getId()) + ".experience = 9999;");
  EXPECT_FLOAT_EQ(settler->GetExperience(), 250.0f);
  EXPECT_TRUE(settler->CanLevelUp());
  // A kind with one level gains nothing.
  evalScript("datablock CCmpCharacterData(OneLevel) { maxExperienceLevel = 1; experienceLevel1MaxXp = 50; };");
  ICmpCharacter *single = makeSettler(makeObject(), "OneLevel");
  single->SetExperience(10);
  EXPECT_FLOAT_EQ(single->GetExperience(), 0.0f);
  EXPECT_FALSE(single->CanGainExperience());
}

TEST_F(CharacterTest, LevelsSetTheOwnersHealth)
{
  TestObj *owner = ofKind("Ranked");
  owner->SetHealthMaxMod(20.0f);
  owner->SetHealth(100.0f);
  ICmpCharacter *settler = makeSettler(owner);
  RecordingHandler levels;
  ASSERT_TRUE(mRouter->RegisterHandler(&levels, 20));
  settler->SetExperience(250);
  clearLog();

  // Level 2 has health 150: the modifier becomes 50 and the health rises by
  // 50 minus the previous modifier.
  EXPECT_TRUE(settler->LevelUp());
  EXPECT_EQ(settler->GetLevel(), 2);
  EXPECT_FLOAT_EQ(settler->GetExperience(), 0.0f);
  EXPECT_FLOAT_EQ(owner->GetHealthMaxMod(), 50.0f);
  EXPECT_FLOAT_EQ(owner->GetHealth(), 130.0f);
  EXPECT_EQ(log(), "levelup(2) ");
  // Level 3 has health 0: the modifier goes back to 0.
  EXPECT_TRUE(settler->SetLevel(3));
  EXPECT_FLOAT_EQ(owner->GetHealthMaxMod(), 0.0f);
  EXPECT_TRUE(settler->IsAtMaximumLevel());

  // At the last level LevelUp changes nothing and reports nothing.
  settler->SetExperience(900);
  clearLog();
  EXPECT_FALSE(settler->LevelUp());
  EXPECT_EQ(settler->GetLevel(), 3);
  EXPECT_FLOAT_EQ(settler->GetExperience(), 900.0f);
  EXPECT_EQ(log(), "");
  levels.ProcessQueue();
  ASSERT_EQ(levels.handled.size(), 1u);
  EXPECT_EQ(static_cast<KVGameXpLevelUpMsg *>(levels.handled[0])->GetNewLevel(), 2u);
  mRouter->UnregisterHandler(&levels, 20);

  EXPECT_FALSE(settler->SetLevel(0));
  EXPECT_FALSE(settler->SetLevel(4));
  EXPECT_TRUE(settler->LevelDown());
  EXPECT_EQ(settler->GetLevel(), 2);
  EXPECT_EQ(settler->GetLevelResourceBonus(RESOURCE_GOLD), 6);
  // Another owner's maximum health follows the level's.
  TestObj *plain = makeObject();
  ICmpCharacter *other = makeSettler(plain);
  EXPECT_TRUE(other->SetLevel(2));
  EXPECT_FLOAT_EQ(plain->GetMaxHealth(), 150.0f);
}

// The town houses the homeless and employs the jobless through the
// component's operations; the scripts see it through their callbacks and
// methods, and the production timers follow.
TEST_F(CharacterTest, ASettlerFindsAHomeAndAJobInASmallTown)
{
  evalScript("function CharacterServer::onProduce(%this) { $produced++; }"
             "function CharacterServer::onInitialize(%this, %arg) { $settler = %this; }");
  TestObj *owner = makeObject(OST_PLAYER);
  TestObj *house = makeObject();
  TestObj *farm = ofKind("Farm");
  ICmpCharacter *settler = makeSettler(owner);
  mObjects->Update(0.1f);
  EXPECT_EQ(evalScript("return $settler;"), std::to_string(settler->getId()));

  auto town = [&] {
    if (!settler->HasHome())
      settler->SetHome(house->getId());
    if (settler->IsEmployable() && settler->CanEmploy()) {
      settler->SetOldWork(settler->GetWorkObj());
      settler->SetWork(farm->getId());
    }
  };
  town();
  const std::string id = std::to_string(settler->getId());
  EXPECT_EQ(evalScript("return " + id + ".getHome();"), std::to_string(house->getId()));
  EXPECT_EQ(evalScript("return " + id + ".getWork();"), std::to_string(farm->getId()));
  EXPECT_EQ(evalScript("return " + id + ".CanEmploy();"), "0");
  EXPECT_EQ(evalScript("return " + id + ".GetWorkBonus();"), "3");

  // The server update makes the production and consumption timers; a fired
  // timer is made again on the next update.
  Con::setVariable("$produced", "0");
  mObjects->Update(0.1f);
  ASSERT_NE(settler->mProduceTimer, 0);
  ASSERT_NE(settler->mConsumeTimer, 0);
  ASSERT_NE(timer(settler->mProduceTimer), nullptr);
  EXPECT_FLOAT_EQ(timer(settler->mProduceTimer)->GetTotalTime(), 5.0f);
  EXPECT_FLOAT_EQ(timer(settler->mConsumeTimer)->GetTotalTime(), 7.0f);
  // Six seconds fire the production timer alone; the manager drops it.
  const S32 first = settler->mProduceTimer;
  mTimers->Update(6000.0f, 0.0f);
  EXPECT_EQ(evalScript("return $produced;"), "1");
  EXPECT_EQ(timer(first), nullptr);
  ASSERT_NE(timer(settler->mConsumeTimer), nullptr);
  mObjects->Update(0.1f);
  EXPECT_NE(settler->mProduceTimer, first);

  // The house burns down: the settler is homeless and finds it again.
  house->deleteObject();
  EXPECT_FALSE(settler->HasHome());
  TestObj *newHouse = makeObject();
  house = newHouse;
  town();
  EXPECT_EQ(settler->GetHomeId(), newHouse->getId());

  // A bandit never gets timers.
  TestObj *bandit = makeObject(OST_BANDIT);
  ICmpCharacter *b = makeSettler(bandit);
  mObjects->Update(0.1f);
  mObjects->Update(0.1f);
  EXPECT_EQ(b->mProduceTimer, 0);

  // Collecting from a prop makes the collection timer of collect time over
  // count; losing the prop removes it.
  TestObj *prop = makeProp();
  settler->SetCollectionProp(prop->getId());
  mObjects->Update(0.1f);
  ASSERT_TRUE(settler->IsCollecting());
  ASSERT_NE(settler->mCollectTimer, 0);
  ASSERT_NE(timer(settler->mCollectTimer), nullptr);
  EXPECT_FLOAT_EQ(timer(settler->mCollectTimer)->GetTotalTime(), 2.0f);
  EXPECT_EQ(settler->GetWorkObj(), prop);
  const SimObjectId timer = SimObjectId(settler->mCollectTimer);
  prop->deleteObject();
  mObjects->Update(0.1f);
  EXPECT_FALSE(settler->IsCollecting());
  EXPECT_EQ(Sim::findObjectById(timer), nullptr);
}

TEST_F(CharacterTest, SaveRecordsRoundTrip)
{
  TestObj *owner = makeObject();
  TestObj *home = makeObject();
  TestObj *farm = makeObject();
  home->SetSaveID(501);
  farm->SetSaveID(502);
  ICmpCharacter *settler = makeSettler(owner);
  settler->SetHome(home->getId());
  settler->SetWork(farm->getId());
  settler->SetOldWorkId(farm->getId());
  settler->SetState(CS_DRUNK | CS_SICK);
  settler->SetHunger(2.5f);
  settler->UpgradeSkillStr("milling");
  settler->SetExperience(120.0f);
  const std::vector<U8> first = saved("character", [&](KVG::FileStream &s) { return settler->SaveToFile(s); });
  // Two skills of two and one requirements: 9 refs and values, then the
  // skills ("farming" and "milling" with their requirements), then 8 bytes.
  EXPECT_EQ(first.size(), size_t(4 * 5 + 1 + 4 + 4 + 4 + 4 + (8 + 4 + 1 + 4 + 2 * 12) + (8 + 4 + 1 + 4 + 12) + 8));

  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(home));
  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(farm));
  ICmpCharacter *copy = makeSettler(makeObject());
  ASSERT_TRUE(loaded("character", [&](KVG::FileStream &s) { return copy->LoadFromFile(s); }));
  EXPECT_EQ(copy->GetHomeId(), home->getId());
  EXPECT_EQ(copy->GetOldWorkId(), farm->getId());
  EXPECT_EQ(copy->GetStates(), U32(CS_DRUNK | CS_SICK));
  EXPECT_TRUE(copy->IsSkillUpgraded(1));
  EXPECT_FLOAT_EQ(copy->GetExperience(), 120.0f);
  EXPECT_EQ(saved("again", [&](KVG::FileStream &s) { return copy->SaveToFile(s); }), first);

  // A kind whose skills changed does not load; a deleted home saves as 0.
  evalScript("datablock CCmpCharacterData(OtherData) { skillUpgradeConstraint = \"x 1 1 1 1 1 1 1\"; };");
  ICmpCharacter *other = makeSettler(makeObject(), "OtherData");
  EXPECT_FALSE(loaded("character", [&](KVG::FileStream &s) { return other->LoadFromFile(s); }));
  home->deleteObject();
  const std::vector<U8> homeless = saved("homeless", [&](KVG::FileStream &s) { return settler->SaveToFile(s); });
  EXPECT_EQ(homeless[0] | homeless[1] | homeless[2] | homeless[3], 0);
}

// The client's copy follows the server's over a UDP pair and tells its
// scripts what changed.
TEST_F(CharacterTest, TheGhostFollowsTheServerOverUdp)
{
  evalScript("function CharacterClient::onStateChange(%this, %a, %b) { $client = $client @ \"state(\" @ %a @ \",\" @ "
             "%b @ \") \"; }"
             "function CharacterClient::onEmploymentChange(%this, %w) { $client = $client @ \"job \"; }");
  Con::setVariable("$client", "");
  TestObj *owner = makeObject();
  TestObj *farm = makeObject();
  connectUdp();
  // The component comes once the owner is on the client (as a data block
  // change gives it).
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(owner) != nullptr && mServer->isGhosting(); }));
  ICmpCharacter *settler = makeSettler(owner);
  ICmpCharacter *ghost = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    KVGameObj *ownerGhost = ghostOf(owner);
    ghost = ownerGhost ? dynamic_cast<ICmpCharacter *>(mObjects->QueryInterface(ownerGhost->getId(), CID_CHARACTER))
                       : nullptr;
    return ghost != nullptr;
  }));
  EXPECT_STREQ(ghost->getName(), "CharacterClient");
  EXPECT_EQ(ghost->GetSkillCount(), 2);

  settler->SetWork(farm->getId());
  settler->SetState(CS_DRUNK | CS_SICK);
  settler->SetExperience(70.0f);
  KVGameObj *farmGhost = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    farmGhost = ghostOf(farm);
    return farmGhost && ghost->GetWorkId() == farmGhost->getId() && ghost->GetStates() == 6 &&
           ghost->GetExperience() == 70.0f;
  }));
  EXPECT_EQ(std::string(Con::getVariable("$client")), "job state(2,1) state(4,1) ");

  // Skill flags: one notification per newly upgraded skill.
  Con::setVariable("$client", "");
  evalScript("function CharacterClient::onStateChange(%this) { $client = $client @ \"flag \"; }");
  settler->UpgradeSkillStr("milling");
  ASSERT_TRUE(pumpUntil([&] { return ghost->IsSkillUpgraded(1); }));
  // The full skills group raises nothing; the flags group would.
  EXPECT_EQ(std::string(Con::getVariable("$client")), "");
  EXPECT_FALSE(ghost->IsSkillUpgraded(0));

  // The ghost refuses server-only changes.
  ghost->SetHunger(3.0f);
  EXPECT_FLOAT_EQ(ghost->GetHunger(), 0.0f);
  EXPECT_FALSE(ghost->SetLevel(2));
}

// What the minimap (hero icons) and the portrait camera (work portraits)
// learn of a character through their hooks.
TEST_F(CharacterTest, TheMinimapAndPortraitsSeeTheHeroFlagTheWorkAndTheGender)
{
  evalScript("datablock CCmpCharacterData(PlainData) { canWork = true; gender = 2; };");
  TestObj *hero = makeObject(OST_PLAYER);
  makeSettler(hero);
  TestObj *plainOwner = makeObject(OST_PLAYER);
  ICmpCharacter *plain = makeSettler(plainOwner, "PlainData");
  TestObj *farm = ofKind("Farm");
  ASSERT_NE(KVG::KVMinimap::smIsHero, nullptr);
  ASSERT_NE(KVG::CCmpPortraitCam::smCharacterWork, nullptr);
  EXPECT_TRUE(KVG::KVMinimap::smIsHero(hero));
  EXPECT_FALSE(KVG::KVMinimap::smIsHero(plainOwner));
  EXPECT_FALSE(KVG::KVMinimap::smIsHero(farm)) << "no character";

  bool hasWork = true;
  KVGameObj *work = farm;
  S32 gender = -1;
  ASSERT_TRUE(KVG::CCmpPortraitCam::smCharacterWork(plainOwner, &hasWork, &work, &gender));
  EXPECT_FALSE(hasWork);
  EXPECT_EQ(work, nullptr);
  EXPECT_EQ(gender, 2);
  plain->SetWork(farm->getId());
  ASSERT_TRUE(KVG::CCmpPortraitCam::smCharacterWork(plainOwner, &hasWork, &work, &gender));
  EXPECT_TRUE(hasWork);
  EXPECT_EQ(work, farm);
  EXPECT_FALSE(KVG::CCmpPortraitCam::smCharacterWork(farm, &hasWork, &work, &gender));
}
