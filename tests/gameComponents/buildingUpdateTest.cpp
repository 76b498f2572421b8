// The building's per-frame production-state update: the housing timer and
// its commands to the client, the temporary-tenant capacity, damage
// happiness, skins and destruction; and the production variants of a cycle
// (global, special, named produce, selected production, resource rates).
#include "buildingTestEnv.h"

using namespace KVG;

namespace {

// Written to their own variables: other cases keep their logs.
const char *kScript =
  "function BuildingServer::deleteHouseTimer(%this) { $upd = $upd @ \"deleteHouseTimer \"; }"
  "function ModifyHappyModValueSvr(%kind, %diff) { $upd = $upd @ \"mod(\" @ %kind @ \",\" @ %diff @ \") \"; }"
  "function SendProductionToClient(%who, %what) { $upd = $upd @ \"sent(\" @ %what @ \") \"; }"
  "function UpgradeBuilding(%component, %to) { $upd = $upd @ \"upgrade(\" @ %to @ \") \"; }"
  "function clientCmdCreateHouseBmpTimer(%ghost, %time, %zero, %tenants) {"
  "  $cmd = $cmd @ \"create(\" @ %ghost @ \",\" @ %time @ \",\" @ %zero @ \",\" @ %tenants @ \") \"; }"
  "function clientCmdUpdateHouseBmpTimer(%ghost, %time, %tenants) {"
  "  $cmd = $cmd @ \"update(\" @ %ghost @ \",\" @ %time @ \",\" @ %tenants @ \") \"; }"
  "function clientCmdOnDamageHappinessChange(%ghost, %value) {"
  "  $cmd = $cmd @ \"damage(\" @ %ghost @ \",\" @ %value @ \") \"; }";

std::string var(const char *name) { return Con::getVariable(name); }

} // namespace

class BuildingUpdateTest : public BuildingTest {
protected:
  void SetUp() override
  {
    BuildingTest::SetUp();
    evalScript(kScript);
    Con::setVariable("$upd", "");
    Con::setVariable("$cmd", "");
  }
  KVResourceSlider *happiness() { return KVResourceStack::GetServerResource()->GetSlider(); }
  KVTimer *timer(S32 id) { return dynamic_cast<KVTimer *>(Sim::findObjectById(SimObjectId(id))); }
};

// The housing timer follows the house time of the happiness: made once with
// the data block's offset, lengthened, never shortened; the client is told
// each time. Without a house time the scripts delete it.
TEST_F(BuildingUpdateTest, TheHousingTimerFollowsTheHouseTime)
{
  connectLocal();
  makeTown("civilianMax = 10;");
  evalScript("datablock CCmpBuildingData(Lodge) { tenantMax = 2; housingOffset = 5; };");
  ICmpBuilding *lodge = producing("Lodge");
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(lodge->GetOwner()) && buildingOf(ghostOf(lodge->GetOwner())); }));
  const std::string ghost = std::to_string(mServer->getGhostIndex(lodge));

  // No housing nodes: no house time.
  mObjects->Update(0.1f);
  EXPECT_EQ(var("$upd"), "deleteHouseTimer ");
  EXPECT_EQ(lodge->mHousing, 0);

  KVResourceStack::AddHousingNode(0, 20);
  KVResourceStack::AddHousingNode(100, 40);
  struct Frame {
    F32 happiness;
    F32 total;
    std::string command;
  };
  const Frame frames[] = {
    {50, 35, "create(" + ghost + ",35,0,0) "},
    {100, 45, "update(" + ghost + ",45,0) "},
    {0, 45, ""},
  };
  for (const Frame &frame : frames) {
    Con::setVariable("$upd", "");
    Con::setVariable("$cmd", "");
    happiness()->SetCount(frame.happiness);
    mObjects->Update(0.1f);
    ASSERT_NE(timer(lodge->mHousing), nullptr) << frame.happiness;
    EXPECT_FLOAT_EQ(timer(lodge->mHousing)->GetTotalTime(), frame.total) << frame.happiness;
    if (!frame.command.empty()) {
      ASSERT_TRUE(pumpUntil([&] { return !var("$cmd").empty(); })) << frame.happiness;
    } else {
      pump();
    }
    EXPECT_EQ(var("$cmd"), frame.command) << frame.happiness;
    EXPECT_EQ(var("$upd"), "") << frame.happiness;
  }
  // Below the housing minimum the scripts are told to delete the timer.
  happiness()->SetCount(-10);
  mObjects->Update(0.1f);
  EXPECT_EQ(var("$upd"), "deleteHouseTimer ");
}

// The timer is the town's: a server with no in-process client (a dedicated
// host, or one whose players joined over the network) houses tenants too.
TEST_F(BuildingUpdateTest, TheHousingTimerRunsWithoutAnInProcessClient)
{
  makeTown("civilianMax = 10;");
  evalScript("datablock CCmpBuildingData(Lodge) { tenantMax = 2; housingOffset = 5; };");
  ICmpBuilding *lodge = producing("Lodge");
  KVResourceStack::AddHousingNode(0, 20);
  KVResourceStack::AddHousingNode(100, 40);
  happiness()->SetCount(50);
  mObjects->Update(0.1f);
  ASSERT_NE(timer(lodge->mHousing), nullptr);
  EXPECT_FLOAT_EQ(timer(lodge->mHousing)->GetTotalTime(), 35);
  EXPECT_EQ(var("$upd"), "");
}

TEST_F(BuildingUpdateTest, TemporaryTenantsNeedRoomInTheirCaps)
{
  makeTown("combatMax = 10; civilianMax = 10; peopleMax = 100; peopleLimit = 20;");
  evalScript("datablock CCmpBuildingData(Barracks) { tenantMax = 4; combatTenants = true; };");
  ICmpBuilding *barracks = producing("Barracks");
  ICmpBuilding *house = producing("HouseData");
  struct Row {
    ICmpBuilding *building;
    S32 combat, civilian; // $TemporaryCombatTenants, $TemporaryCivilianTenants
    S64 combatCount, civilianCount, peopleCount;
    bool room;
  };
  const Row rows[] = {
    {barracks, 2, 0, 7, 9, 0, true},  {barracks, 2, 0, 8, 0, 0, false}, {house, 0, 3, 9, 6, 0, true},
    {house, 0, 3, 0, 7, 0, false},    {house, 2, 3, 0, 0, 14, true},    {house, 2, 3, 0, 0, 15, false},
    {barracks, 2, 3, 0, 0, 15, false},
  };
  for (const Row &row : rows) {
    Con::setIntVariable("$TemporaryCombatTenants", row.combat);
    Con::setIntVariable("$TemporaryCivilianTenants", row.civilian);
    cap(RESOURCE_COMBAT)->SetCount(row.combatCount);
    cap(RESOURCE_CIVILIAN)->SetCount(row.civilianCount);
    cap(RESOURCE_PEOPLE)->SetCount(row.peopleCount);
    EXPECT_EQ(row.building->CanHouseTemporaryTenants(), row.room)
      << row.combat << " " << row.civilian << " " << row.combatCount << " " << row.civilianCount << " "
      << row.peopleCount;
  }
  Con::setVariable("$TemporaryCombatTenants", "");
  Con::setVariable("$TemporaryCivilianTenants", "");
}

// Frame by frame the health sets the damage happiness (the slider, the
// scripts and every client hear of each change), the Damaged status and the
// skin; at no health the building is destroyed.
TEST_F(BuildingUpdateTest, DamageFollowsTheHealth)
{
  connectLocal();
  makeTown();
  Con::setVariable("$HMOD_DAMAGEBLDG", "7");
  evalScript("datablock CCmpBuildingData(Shed) { damageData = \"50 -2 SkinA\"; damageData = \"20 -5 SkinB\"; };");
  ICmpBuilding *shed = producing("Shed");
  KVGameObj *owner = shed->GetOwner();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(owner) && buildingOf(ghostOf(owner)); }));
  const std::string ghost = std::to_string(mServer->getGhostIndex(shed));
  struct Frame {
    F32 health;
    F32 happiness; // the slider after the frame, from 50
    const char *skin;
    const char *scripts;
    const char *client; // the value the client hears of, if any
    S32 state;
  };
  const Frame frames[] = {
    {80, 50, "", "", nullptr, 2},
    {40, 48, "SkinA", "mod(7,-2) sent(-2 happiness) ", "-2", 2},
    {10, 45, "SkinB", "mod(7,-3) sent(-3 happiness) ", "-5", 2},
    {90, 50, "", "mod(7,5) sent(5 happiness) ", "0", 2},
    {0, 45, "SkinB", "mod(7,-5) sent(-5 happiness) ", "-5", 3},
  };
  for (const Frame &frame : frames) {
    Con::setVariable("$upd", "");
    Con::setVariable("$cmd", "");
    owner->SetHealth(frame.health);
    mObjects->Update(0.1f);
    EXPECT_FLOAT_EQ(happiness()->GetCount(), frame.happiness) << frame.health;
    EXPECT_FLOAT_EQ(shed->mDamageHappiness, frame.happiness - 50.0f) << frame.health;
    EXPECT_EQ(shed->HasStatus(BS_DAMAGED), shed->mDamageHappiness != 0.0f) << frame.health;
    EXPECT_STREQ(owner->getSkinName() ? owner->getSkinName() : "", frame.skin) << frame.health;
    EXPECT_EQ(var("$upd"), frame.scripts) << frame.health;
    EXPECT_EQ(shed->GetState(), frame.state) << frame.health;
    if (frame.client) {
      ASSERT_TRUE(pumpUntil([&] { return !var("$cmd").empty(); })) << frame.health;
      EXPECT_EQ(var("$cmd"), "damage(" + ghost + "," + frame.client + ") ") << frame.health;
    }
  }
}

// A trading post at no health is not destroyed: its workers leave and the
// scripts turn it into a platform, unless it was upgraded already.
TEST_F(BuildingUpdateTest, AnOutpostBecomesAPlatformInstead)
{
  makeTown();
  evalScript("datablock KVGameObjData(Outpost) { healthMax = 100; };"
             "datablock CCmpBuildingData(PostData) { employeeMax = 2; };");
  for (bool upgraded : {false, true}) {
    Con::setVariable("$upd", "");
    ICmpBuilding *post = producing("PostData", "Outpost");
    post->mUpgraded = upgraded;
    TestObj *worker = settler();
    EmployObject(worker->getId(), post->GetOwnerId());
    post->GetOwner()->SetHealth(0);
    mObjects->Update(0.1f);
    EXPECT_EQ(post->GetState(), 2) << upgraded;
    EXPECT_EQ(post->GetEmployeeCount(), upgraded ? 1 : 0) << upgraded;
    EXPECT_EQ(var("$upd"), upgraded ? "" : "upgrade(Platform) ") << upgraded;
    post->GetOwner()->deleteObject();
  }
}

// One cycle of a building of each kind: what its production lists, global
// values, the special production, a named produce, a selected production
// and the resource rates give.
TEST_F(BuildingUpdateTest, ProductionVariantsOfACycle)
{
  makeTown("foodMax = 1000;");
  evalScript("datablock CCmpBuildingData(Mill) { employeeMax = 1; producewood = \"0 2\"; };"
             "datablock CCmpBuildingData(Well) { employeeMax = 0; globalwood = 3; };"
             "datablock CCmpBuildingData(Field) { employeeMax = 1; producewood = \"0 2\";"
             "  addProduceRates = \"wheat 0 3\"; };"
             "datablock CCmpBuildingData(Picky) { employeeMax = 1; producewood = \"0 2\"; producefood = \"0 1\";"
             "  produceSelect = true; };");
  struct Row {
    const char *data;
    const char *setup; // script on the component %b
    S32 wood, food;
  };
  const Row rows[] = {
    {"Mill", "", 2, 0},
    {"Well", "", 3, 0},
    {"Mill", "SetSpecialProduction(Mill, 2, 1);", 4, 0},
    {"Mill", "SetSpecialProduction(Well, 2, 1);", 2, 0},
    {"Mill", "SetBuildingResourceRate(2, 1.5);", 3, 0},
    // A named produce: food from its rates, nothing from the other lists.
    {"Field", "%b.produce = \"wheat\";", 0, 3},
    // Nothing until a production is chosen.
    {"Picky", "", 0, 0},
    {"Picky", "%b.StartExclusiveProduce(2);", 2, 0},
    {"Picky", "%b.StartProduce(2); %b.StartProduce(5); %b.StopProduce(2);", 0, 1},
  };
  for (const Row &row : rows) {
    ICmpBuilding *building = producing(row.data, "Woodcutter");
    if (building->GetEmployeeMax() > 0)
      EmployObject(settler()->getId(), building->GetOwnerId());
    evalScript("%b = " + std::to_string(building->getId()) + ";" + row.setup);
    building->ProduceResources(false);
    EXPECT_EQ(building->GetTrueProduction(RESOURCE_WOOD), row.wood) << row.data << " " << row.setup;
    EXPECT_EQ(building->GetTrueProduction(RESOURCE_FOOD), row.food) << row.data << " " << row.setup;
    ICmpBuilding::ResetGlobals();
  }
  // A named produce's own production time: the scripts set the produce
  // up; without one the building makes its timer itself.
  evalScript("function BuildingServer::setProduce(%this, %name) { $upd = $upd @ \"setProduce(\" @ %name @ \") \"; }"
             "datablock CCmpBuildingData(Orchard) { employeeMax = 1; produceTime = 4;"
             "  addProduceRates = \"apple 0 2\"; addProduceTime = \"apple 6 2 1\"; };");
  struct Timing {
    const char *produce;
    F32 time;
    bool ownTimer;
    const char *scripts;
  };
  for (const Timing &row : {Timing{"", 4, true, ""}, Timing{"apple", 6, false, "setProduce(apple) "}}) {
    Con::setVariable("$upd", "");
    ICmpBuilding *orchard = producing("Orchard", "Woodcutter");
    EmployObject(settler()->getId(), orchard->GetOwnerId());
    orchard->SetProduceName(row.produce);
    EXPECT_FLOAT_EQ(orchard->GetProductionTime(), row.time) << row.produce;
    mObjects->Update(0.1f);
    EXPECT_EQ(orchard->mTimer != 0, row.ownTimer) << row.produce;
    EXPECT_EQ(var("$upd"), row.scripts) << row.produce;
  }
}
