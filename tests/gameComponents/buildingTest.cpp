// The building component: states, people and their links, fire and status,
// production arithmetic, the repaired faults, boosts and save records.
#include <cstring>
#include <functional>

#include "buildingTestEnv.h"
#include "core/bitStream.h"
#include "game/Disasters/kvFire.h"
#include "game/Disasters/kvCaveIn.h"
#include "game/Disasters/kvFamine.h"
#include "game/Disasters/kvPlague.h"
#include "game/AI/aiObjectLinks.h"
#include "game/Message/msgBuilder.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Disasters/kvDisaster.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/Components/kvExperience.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "terrain/objectSearch.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"

using namespace KVG;

namespace {

const char *kCallbacks =
  "function BuildingServer::onProductionEnter(%this, %a) { $log = $log @ \"enter2 \"; }"
  "function BuildingServer::onProductionExit(%this, %a) { $log = $log @ \"exit2(\" @ getWord(%a, 2) @ \") \"; }"
  "function BuildingServer::onDestructionEnter(%this, %a) { $log = $log @ \"enter3 \"; }"
  "function BuildingServer::onCatchFire(%this) { $log = $log @ \"fire \"; }"
  "function BuildingServer::onExtinguishFire(%this) { $log = $log @ \"out \"; }"
  "function BuildingServer::onStatusChange(%this, %s, %on, %q) { $log = $log @ \"status(\" @ %s @ \",\" @ %on @ "
  "\",\" @ %q @ \") \"; }"
  "function BuildingServer::OnRemoveEmployee(%this) { $log = $log @ \"-emp \"; }"
  "function BuildingServer::removeProduce(%this, %a) { $log = $log @ \"removeProduce \"; }"
  "function BuildingServer::SendProduction(%this, %d, %f) { $sent = %d; $fraction = %f; }";

} // namespace

class BuildingCmpTest : public BuildingTest {
protected:
  void SetUp() override
  {
    BuildingTest::SetUp();
    evalScript(kCallbacks);
  }
};

TEST_F(BuildingCmpTest, StateChangesRunTheirCallbacksOnTheNextUpdate)
{
  ICmpBuilding *house = makeBuilding(makeOwned("House"), "HouseData");
  EXPECT_STREQ(house->getName(), "BuildingServer");
  house->SetState(2);
  EXPECT_EQ(house->GetState(), 2);
  EXPECT_EQ(log(), "");
  mObjects->Update(0.1f);
  EXPECT_EQ(log(), "enter2 ");
  clearLog();
  house->SetState(2);
  mObjects->Update(0.1f);
  EXPECT_EQ(log(), "");
  house->SetState(3);
  mObjects->Update(0.1f);
  EXPECT_EQ(log(), "exit2(0) enter3 ");
}

TEST_F(BuildingCmpTest, PeopleListsKeepOrderAndLinks)
{
  ICmpBuilding *mine = producing("MineData", "Woodcutter");
  TestObj *a = settler(), *b = settler(), *c = settler();
  evalScript("datablock CCmpBuildingData(Big) { employeeMax = 3; };");
  ICmpBuilding *big = producing("Big", "Woodcutter");
  for (TestObj *s : {a, b, c})
    EmployObject(s->getId(), big->GetOwnerId());
  ASSERT_EQ(big->GetEmployeeCount(), 3);
  EXPECT_EQ(characterOf(a)->GetWorkId(), big->GetOwnerId());
  // Removing the first moves the last into its place.
  UnemployObject(a->getId(), false);
  EXPECT_EQ(big->GetPerson(ICmpBuilding::EMPLOYEES, 0), c->getId());
  EXPECT_EQ(characterOf(a)->GetWorkId(), 0u);
  // A full building refuses, and the character keeps no work link.
  EmployObject(a->getId(), mine->GetOwnerId());
  TestObj *d = settler();
  EmployObject(d->getId(), mine->GetOwnerId());
  EXPECT_EQ(mine->GetEmployeeCount(), 2);
  EXPECT_EQ(characterOf(d)->GetWorkId(), mine->GetOwnerId());
  TestObj *e = settler();
  EmployObject(e->getId(), mine->GetOwnerId());
  EXPECT_EQ(mine->GetEmployeeCount(), 2);
  EXPECT_EQ(characterOf(e)->GetWorkId(), 0u);
}

// Each row is a fault that left the building's lists and the characters'
// links apart, or clients with stale state.
TEST_F(BuildingCmpTest, ListsAndLinksStayTogether)
{
  connectLocal();
  makeTown();
  // A full house leaves the settler homeless, not with a home that does
  // not list it.
  ICmpBuilding *house = producing("HouseData");
  std::vector<TestObj *> people;
  for (S32 i = 0; i < 5; ++i) {
    people.push_back(settler());
    HouseObject(people.back()->getId(), house->GetOwnerId());
  }
  EXPECT_EQ(house->GetTenantCount(), 4);
  EXPECT_FALSE(characterOf(people[4])->HasHome());
  // A full shelter covers nobody more.
  HideObject(people[0]->getId(), house->GetOwnerId());
  HideObject(people[1]->getId(), house->GetOwnerId());
  HideObject(people[2]->getId(), house->GetOwnerId());
  EXPECT_FALSE(characterOf(people[2])->HasCover());

  // RemoveAllTenants and RemoveAllHiders release the people and mark the
  // lists for the clients.
  ASSERT_TRUE(pumpUntil([&] { return house->getDirtyBits() == 0; }));
  house->RemoveAllTenants();
  house->RemoveAllHiders();
  EXPECT_EQ(house->GetTenantCount(), 0);
  EXPECT_EQ(house->getDirtyBits() & (ICmpBuilding::TenantMask | ICmpBuilding::HiderMask),
            U32(ICmpBuilding::TenantMask | ICmpBuilding::HiderMask));
  for (S32 i = 0; i < 4; ++i)
    EXPECT_FALSE(characterOf(people[size_t(i)])->HasHome()) << i;
  EXPECT_FALSE(characterOf(people[0])->HasCover());

  ICmpBuilding *mine = producing("MineData", "Woodcutter");
  EmployObject(people[0]->getId(), mine->GetOwnerId());
  EmployObject(people[1]->getId(), mine->GetOwnerId());
  ASSERT_TRUE(pumpUntil([&] { return mine->getDirtyBits() == 0; }));
  mine->RemoveAllEmployees();
  EXPECT_EQ(mine->GetEmployeeCount(), 0);
  EXPECT_NE(mine->getDirtyBits() & ICmpBuilding::EmployeeMask, 0u);
  EXPECT_EQ(characterOf(people[0])->GetWorkId(), 0u);
  EXPECT_EQ(characterOf(people[1])->GetWorkId(), 0u);

  // StopProduce and ClearAllStatus mark what they change.
  ASSERT_TRUE(pumpUntil([&] { return mine->getDirtyBits() == 0; }));
  mine->StopProduce(RESOURCE_GOLD);
  EXPECT_NE(mine->getDirtyBits() & ICmpBuilding::ProduceMask, 0u);
  mine->SetStatus(BS_PLAGUE);
  ASSERT_TRUE(pumpUntil([&] { return mine->getDirtyBits() == 0; }));
  mine->ClearAllStatus();
  EXPECT_NE(mine->getDirtyBits() & ICmpBuilding::StatusMask, 0u);
}

// An upgrade (CopyFrom) and a new data block keep the people up to the new
// capacity and release only the others.
TEST_F(BuildingCmpTest, UpgradesKeepPeopleUpToTheNewCapacity)
{
  makeTown();
  evalScript("datablock CCmpBuildingData(Cottage) { tenantMax = 1; tenantType = \"Settler\"; };");
  ICmpBuilding *house = producing("HouseData");
  TestObj *a = settler(), *b = settler(), *c = settler();
  for (TestObj *s : {a, b, c})
    HouseObject(s->getId(), house->GetOwnerId());
  ASSERT_EQ(house->GetTenantCount(), 3);

  struct Row {
    const char *data;
    S32 kept;
  };
  // Same capacity: all stay; a smaller one: the first stays.
  const Row rows[] = {{"HouseData", 3}, {"Cottage", 1}};
  for (const Row &row : rows) {
    IDataComponentData *block = dynamic_cast<IDataComponentData *>(Sim::findObject(row.data));
    ICmpBuilding *fresh = dynamic_cast<ICmpBuilding *>(mObjects->CreateComponentFromData(block));
    ASSERT_NE(fresh, nullptr);
    fresh->CopyFrom(house);
    EXPECT_EQ(fresh->GetTenantCount(), row.kept) << row.data;
    fresh->deleteObject();
  }
  // The overflow was released once: b and c have no home now.
  EXPECT_TRUE(characterOf(a)->HasHome());
  EXPECT_FALSE(characterOf(b)->HasHome());
  EXPECT_FALSE(characterOf(c)->HasHome());

  // A new data block on the component: the first tenant stays, with its
  // link; the house lists exactly the people that call it home.
  HouseObject(b->getId(), house->GetOwnerId());
  ASSERT_EQ(house->GetTenantCount(), 2);
  house->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("Cottage")));
  EXPECT_EQ(house->GetTenantCount(), 1);
  EXPECT_EQ(house->GetPerson(ICmpBuilding::TENANTS, 0), a->getId());
  EXPECT_FALSE(characterOf(b)->HasHome());
}

TEST_F(BuildingCmpTest, FireAndStatusReportChangesOnly)
{
  evalScript("datablock CCmpBuildingData(Stone) { flammable = false; };");
  ICmpBuilding *stone = producing("Stone");
  stone->CatchFire(5.0f);
  EXPECT_FLOAT_EQ(stone->GetFireStrength(), -1.0f);
  EXPECT_EQ(log(), "");

  ICmpBuilding *house = producing("HouseData");
  house->CatchFire(3.0f);
  house->CatchFire(2.0f);
  EXPECT_FLOAT_EQ(house->GetFireStrength(), 5.0f);
  house->ExtinguishFire(5.0f);
  house->ExtinguishFire(1.0f);
  EXPECT_FLOAT_EQ(house->GetFireStrength(), 0.0f);
  house->SetStatus(BS_DAMAGED);
  house->SetStatus(BS_PLAGUE);
  house->SetStatus(BS_PLAGUE);
  house->SetStatus(BS_DROUGHT, false);
  house->ClearStatus(BS_DAMAGED);
  house->ClearAllStatus();
  EXPECT_EQ(log(), "fire out status(1,1,0) status(3,1,0) status(4,1,1) status(1,0,0) status(3,0,0) status(4,0,0) ");
  EXPECT_TRUE(house->HasStatus(0));
  EXPECT_EQ(evalScript("return " + std::to_string(house->getId()) + ".IsFlammable();"), "1");
  house->SetVulnerable(false);
  EXPECT_FALSE(house->IsFlammable());
  house->SetRepair(true);
  house->ForceState(1);
  EXPECT_FALSE(house->UnderRepair());
}

TEST_F(BuildingCmpTest, ConsumptionScalesProduction)
{
  makeTown();
  ICmpBuilding *mine = producing("MineData", "Woodcutter");
  EmployObject(settler()->getId(), mine->GetOwnerId());
  EmployObject(settler()->getId(), mine->GetOwnerId());
  // 10 gold needed, 4 there: fraction 0.4, all 4 taken, 4 x 0.4 gold made.
  mine->ProduceResources(false);
  EXPECT_EQ(Con::getVariable("$fraction"), std::string("0.4"));
  EXPECT_EQ(mine->GetTrueConsumption(RESOURCE_GOLD), 4);
  EXPECT_EQ(mine->GetTrueProduction(RESOURCE_GOLD), 1);
  EXPECT_EQ(cap(RESOURCE_GOLD)->GetCount(), 1);
  // A change of the last consumption of index 4 shares the bit of index 0.
  mine->SetTrueConsumption(4, 9);
  EXPECT_NE(mine->GetChangeBits() & 1u, 0u);

  // Nothing in stock and nothing made: the cycle reports what it took.
  cap(RESOURCE_GOLD)->SetCount(0);
  mine->StopProduce(RESOURCE_WOOD);
  mine->ProduceResources(false);
  EXPECT_EQ(Con::getVariable("$fraction"), std::string("0"));
  EXPECT_EQ(mine->GetTrueConsumption(RESOURCE_GOLD), 0);
  EXPECT_EQ(mine->GetTrueProduction(RESOURCE_GOLD), 0);
  cap(RESOURCE_GOLD)->SetCount(3);
  mine->StartProduce(RESOURCE_GOLD);
  mine->StopProduce(RESOURCE_GOLD);
  mine->ProduceResources(false);
  EXPECT_EQ(mine->GetTrueConsumption(RESOURCE_GOLD), 3);
  EXPECT_EQ(mine->GetTrueProduction(RESOURCE_GOLD), 0);
}

TEST_F(BuildingCmpTest, TheSharedRemainderCarriesFractions)
{
  makeTown();
  evalScript("datablock CCmpBuildingData(Mill) { employeeMax = 1; producewood = \"0 1\"; globalstone = 0; };");
  ICmpBuilding *mill = producing("Mill", "Woodcutter");
  EmployObject(settler()->getId(), mill->GetOwnerId());
  mill->SetProductionRate(1.5f);
  mill->SetProductionRate(1.50005f);
  EXPECT_FLOAT_EQ(mill->GetProductionRate(), 1.5f);
  std::vector<S32> made;
  for (S32 cycle = 0; cycle < 4; ++cycle) {
    mill->ProduceResources(false);
    made.push_back(mill->GetTrueProduction(RESOURCE_WOOD));
  }
  EXPECT_EQ(made, std::vector<S32>({1, 2, 1, 2}));
  EXPECT_EQ(cap(RESOURCE_WOOD)->GetCount(), 6);
  // The last employee leaving clears the last values.
  UnemployObject(mill->GetPerson(ICmpBuilding::EMPLOYEES, 0), false);
  EXPECT_EQ(mill->GetTrueProduction(RESOURCE_WOOD), 0);
}

TEST_F(BuildingCmpTest, AnOwnerWithoutAHealthMaximumIsNoDivisionByZero)
{
  makeTown();
  evalScript("datablock KVGameObjData(Fragile) { healthMax = 0; };"
             "datablock CCmpBuildingData(Skinned) { damageData = \"100 -3 Burnt\"; };");
  ICmpBuilding *building = producing("Skinned", "Fragile");
  mObjects->Update(0.1f);
  EXPECT_EQ(building->GetState(), 2);
  EXPECT_FLOAT_EQ(building->mDamageHappiness, -3.0f);
  EXPECT_TRUE(building->HasStatus(BS_DAMAGED));
}

TEST_F(BuildingCmpTest, ItemsStopAtTheirMaximum)
{
  makeTown();
  evalScript("datablock CCmpBuildingData(Armory) { employeeMax = 1; produceweapon = \"0 3\"; produceweaponMax = 10;"
             " produceweaponReq = \"Smithing\"; };");
  // The item's object name, as the scripts name it.
  evalScript("new KVExperience(Smithing);");
  KVExperience *smithing = dynamic_cast<KVExperience *>(Sim::findObject("Smithing"));
  ASSERT_NE(smithing, nullptr);
  smithing->mSold = true;
  ICmpBuilding *armory = producing("Armory", "Woodcutter");
  EmployObject(settler()->getId(), armory->GetOwnerId());
  std::vector<S32> stock;
  for (S32 cycle = 0; cycle < 4; ++cycle) {
    armory->ProduceResources(false);
    stock.push_back(armory->GetItemCount(ITEM_FIRST + 2));
  }
  EXPECT_EQ(stock, std::vector<S32>({3, 6, 9, 10}));
  EXPECT_EQ(armory->GetTrueProduction(ITEM_FIRST + 2), 0);
  EXPECT_EQ(armory->GetItem(ITEM_FIRST + 2, 25), 10);
  EXPECT_EQ(armory->GetItemCount(ITEM_FIRST + 2), 0);
}

TEST_F(BuildingCmpTest, BoostsShareTheValueAmongTheBoostedBuildings)
{
  makeTown();
  evalScript("datablock KVGameObjData(Tavern) { boostObject = \"Woodcutter\"; boostValue = 1; boostRadius = 2; };"
             "datablock CCmpBuildingData(TavernData) { employeeMax = 1; };");
  struct Row {
    S32 taverns;
    S32 cutters;
    F32 boost;
  };
  const Row rows[] = {{2, 4, 0.5f}, {4, 2, 1.0f}};
  for (const Row &row : rows) {
    std::vector<ICmpBuilding *> made;
    for (S32 i = 0; i < row.cutters; ++i)
      made.push_back(producing("CutterData", "Woodcutter"));
    for (S32 i = 0; i < row.taverns; ++i) {
      ICmpBuilding *tavern = producing("TavernData", "Tavern");
      EmployObject(settler()->getId(), tavern->GetOwnerId());
      made.push_back(tavern);
    }
    const ICmpBuilding::Boost *boost = ICmpBuilding::GetBoost(made.front()->GetData());
    ASSERT_NE(boost, nullptr);
    EXPECT_FLOAT_EQ(boost->boost, row.boost) << row.taverns << " " << row.cutters;
    EXPECT_FLOAT_EQ(boost->radius, 2.0f);
    for (ICmpBuilding *building : made)
      building->GetOwner()->deleteObject();
    ICmpBuilding::ClearProductionBoosts();
  }
  EXPECT_EQ(evalScript("return KVGGetBoosterList(" + std::to_string(makeOwned("Woodcutter")->getId()) + ");"),
            "Tavern ");
  EXPECT_EQ(evalScript("return KVGGetBoosterList(" + std::to_string(makeOwned("House")->getId()) + ");"), "");
}

TEST_F(BuildingCmpTest, RecordsRoundTripWithTheirReferences)
{
  makeTown();
  ICmpBuilding *house = producing("HouseData");
  TestObj *a = settler(), *b = settler(), *builder = settler();
  a->SetSaveID(601);
  b->SetSaveID(602);
  builder->SetSaveID(603);
  HouseObject(a->getId(), house->GetOwnerId());
  HideObject(b->getId(), house->GetOwnerId());
  house->SetBuilder(builder->getId());
  house->SetProduceName("wheat");
  house->SetStatus(BS_PLAGUE);
  house->CatchFire(2.0f);
  const F32 drop[4] = {1, 2, 3, 4};
  house->AddProduceDrop("Egg", drop, "", 2, 4, true);
  const std::vector<U8> first = saved("building", [&](KVG::FileStream &s) { return house->SaveToFile(s); });

  // The builder is saved by save id and names the same object after a load
  // whose objects have other ids.
  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(a));
  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(b));
  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(builder));
  ICmpBuilding *copy = producing("HouseData");
  ASSERT_TRUE(loaded("building", [&](KVG::FileStream &s) { return copy->LoadFromFile(s); }));
  EXPECT_EQ(copy->GetBuilder(), builder->getId());
  EXPECT_EQ(copy->GetPerson(ICmpBuilding::TENANTS, 0), a->getId());
  EXPECT_EQ(copy->GetPerson(ICmpBuilding::HIDERS, 0), b->getId());
  EXPECT_STRCASEEQ(copy->GetProductionName(), "wheat");
  EXPECT_EQ(saved("again", [&](KVG::FileStream &s) { return copy->SaveToFile(s); }), first);

  // A target building adds its slots and candidates.
  ICmpBuilding *cutter = producing("CutterData", "Woodcutter");
  TestObj *t1 = tree(5.0f), *t2 = tree(5.0f), *worker = settler();
  t1->SetSaveID(611);
  t2->SetSaveID(612);
  worker->SetSaveID(613);
  EmployObject(worker->getId(), cutter->GetOwnerId());
  const std::vector<U8> target = saved("target", [&](KVG::FileStream &s) { return cutter->SaveToFile(s); });
  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(t1));
  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(t2));
  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(worker));
  ICmpBuilding *cutterCopy = producing("CutterData", "Woodcutter");
  ASSERT_TRUE(loaded("target", [&](KVG::FileStream &s) { return cutterCopy->LoadFromFile(s); }));
  EXPECT_EQ(cutterCopy->GetEmployeeTarget(worker->getId()), cutter->GetEmployeeTarget(worker->getId()));
  EXPECT_EQ(saved("target2", [&](KVG::FileStream &s) { return cutterCopy->SaveToFile(s); }), target);

  // The global record: rates beyond the saved 21 start again at 1 on load.
  ICmpBuilding::SetBuildingResourceRate(RESOURCE_WOOD, 2.0f);
  ICmpBuilding::SetProductionBoost(dynamic_cast<ICmpBuildingData *>(Sim::findObject("CutterData")), 0.5f, 2.0f,
                                   "Woodcutter");
  const std::vector<U8> global = saved("global", [](KVG::FileStream &s) { return ICmpBuilding::SaveBuildingData(s); });
  ICmpBuilding::SetBuildingResourceRate(25, 3.0f);
  ICmpBuilding::SetBuildingResourceRate(RESOURCE_WOOD, 1.0f);
  ICmpBuilding::ClearProductionBoosts();
  ASSERT_TRUE(loaded("global", [](KVG::FileStream &s) { return ICmpBuilding::LoadBuildingData(s); }));
  EXPECT_FLOAT_EQ(ICmpBuilding::GetBuildingResourceRate(RESOURCE_WOOD), 2.0f);
  EXPECT_FLOAT_EQ(ICmpBuilding::GetBuildingResourceRate(25), 1.0f);
  EXPECT_NE(ICmpBuilding::GetBoost(dynamic_cast<ICmpBuildingData *>(Sim::findObject("CutterData"))), nullptr);
  EXPECT_EQ(saved("global2", [](KVG::FileStream &s) { return ICmpBuilding::SaveBuildingData(s); }), global);
}

TEST_F(BuildingCmpTest, ATargetBuildingSharesItsOneTree)
{
  makeTown();
  evalScript("datablock CCmpTargetBuildingData(Camp) { employeeMax = 3; producewood = \"0 3 3 3\";"
             " addTargetDatablock = \"Tree\"; targetRadius = 50; };");
  ICmpBuilding *camp = producing("Camp", "Woodcutter");
  TestObj *only = tree(100.0f);
  std::vector<TestObj *> workers = {settler(), settler(), settler()};
  for (TestObj *w : workers)
    EmployObject(w->getId(), camp->GetOwnerId());
  for (TestObj *w : workers)
    EXPECT_EQ(camp->GetEmployeeTarget(w->getId()), only->getId());
  // A tree that runs empty is cleared, told, and the rest comes from the
  // next one in the same cycle.
  TestObj *next = tree(100.0f);
  GetPropCmp(only->getId())->SetResourcePool(RESOURCE_WOOD, 1);
  camp->ProduceResources(false);
  EXPECT_EQ(camp->GetTrueProduction(RESOURCE_WOOD), 3);
  EXPECT_TRUE(GetPropCmp(only->getId())->IsEmpty());
  EXPECT_EQ(wood(next), 98);
}

// The play view's pick of the ground under a building being placed or
// built: the client's ghost of a site in state 0 or 1 on the detail cell.
TEST_F(BuildingCmpTest, TheGroundUnderASiteNamesItsGhostWhilePlacedOrBuilt)
{
  evalScript("datablock KVGameObjData(SiteKind) { footprintXSize = 2; footprintYSize = 2;"
             " footprintSetRow = \"0 0\"; footprintSetRow = \"0 0\"; };"
             "datablock CCmpBuildingData(SiteData) { employeeMax = 1; };");
  createDetailGrid(64, 64);
  TestObj *owner = makeOwned("SiteKind");
  MatrixF at(true);
  at.setColumn(3, Point3F(10.0f, 10.0f, 0.0f));
  owner->setTransform(at);
  ICmpBuilding *site = makeBuilding(owner, "SiteData");
  ASSERT_NE(owner->getGridFootprint(), nullptr);
  const bf2terr::footPrint &footprint = *owner->getGridFootprint();
  const Point2I origin = bf2terr::footprintOrigin(owner->getGridPosition(), footprint);
  bf2terr::markFootprintOnGrids(origin.x, origin.y, owner, footprint);
  const Point2I cell = worldToDetailCell(10.0f, 10.0f);
  ASSERT_FALSE(getDetailGrid()->getTile(cell.x, cell.y)->occupants.empty());
  // Without a local client there is no ghost to name.
  EXPECT_EQ(bf2terr::getBuildingGhostAtPoint(cell.x, cell.y), -1);

  connectLocal();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(owner) != nullptr; }));
  struct Case {
    S32 state;
    bool named;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  for (const Case &c : cases) {
    site->ForceState(c.state);
    const S32 index = bf2terr::getBuildingGhostAtPoint(cell.x, cell.y);
    if (c.named)
      EXPECT_EQ(mClient->resolveGhost(index), ghostOf(owner)) << c.state;
    else
      EXPECT_EQ(index, -1) << c.state;
  }
  // Off the footprint and off the grid there is none.
  site->ForceState(1);
  EXPECT_EQ(bf2terr::getBuildingGhostAtPoint(cell.x + 5, cell.y + 5), -1);
  EXPECT_EQ(bf2terr::getBuildingGhostAtPoint(-1, 0), -1);
  bf2terr::clearFootprintFromGrids(origin.x, origin.y, owner, footprint, false);
  destroyDetailGrid();
}

// What the client's copy takes over: states by their group, statuses
// reported from the second update on.
TEST_F(BuildingCmpTest, TheClientCopyFollowsTheGroups)
{
  evalScript("function BuildingClient::onStatusChange(%this, %s, %on, %q) { $client = $client @ %s @ \",\" @ %on @ "
             "\",\" @ %q @ \" \"; }");
  Con::setVariable("$client", "");
  ICmpBuilding *house = producing("HouseData");
  house->SetStatus(BS_PLAGUE);
  connectLocal();
  ICmpBuilding *copy = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    KVGameObj *owner = ghostOf(house->GetOwner());
    return owner && (copy = buildingOf(owner)) != nullptr && copy->HasStatus(BS_PLAGUE);
  }));
  EXPECT_EQ(std::string(Con::getVariable("$client")), "");
  EXPECT_EQ(copy->GetCurrentState(), 2);

  house->SetState(3);
  ASSERT_TRUE(pumpUntil([&] { return copy->GetState() == 3; }));
  EXPECT_EQ(copy->GetCurrentState(), 2);
  house->ForceState(1);
  house->SetStatus(BS_DROUGHT);
  ASSERT_TRUE(pumpUntil([&] { return copy->GetCurrentState() == 1 && copy->HasStatus(BS_DROUGHT); }));
  EXPECT_EQ(copy->GetState(), 1);
  // The status came with the current state: the third argument says so.
  EXPECT_EQ(std::string(Con::getVariable("$client")), "4,1,1 ");
  // The client's copy changes nothing of the game.
  copy->SetStatus(BS_FIRE);
  EXPECT_FALSE(house->HasStatus(BS_FIRE));
}

// A class change hands the people over: those the new kind refuses are
// released once; a namespace with "onProductionUpdate" runs it instead of
// the native update.
TEST_F(BuildingCmpTest, AClassChangeKeepsWhomTheNewKindAccepts)
{
  makeTown();
  evalScript("datablock CCmpBuildingData(HeroHall) { employeeMax = 1; employeeType = \"Hero\"; tenantMax = 4;"
             " tenantType = \"Settler\"; };");
  ICmpBuilding *mine = producing("MineData", "Woodcutter");
  TestObj *a = settler(), *b = settler();
  EmployObject(a->getId(), mine->GetOwnerId());
  EmployObject(b->getId(), mine->GetOwnerId());
  ICmpBuilding *hall =
    dynamic_cast<ICmpBuilding *>(mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(
      Sim::findObject("HeroHall"))));
  ASSERT_NE(hall, nullptr);
  hall->InheritFrom(mine);
  EXPECT_EQ(hall->GetEmployeeCount(), 0);
  EXPECT_EQ(characterOf(a)->GetWorkId(), 0u);
  EXPECT_EQ(characterOf(b)->GetWorkId(), 0u);
  EXPECT_EQ(hall->GetState(), 2);
  EXPECT_EQ(log(), "-emp -emp exit2(1) enter2 ");
  hall->deleteObject();

  // In a package, so that the other tests' buildings update natively.
  evalScript("package ScriptedUpdate { function BuildingServer::onProductionUpdate(%this, %a) { $scripted++; } };"
             "activatePackage(ScriptedUpdate);");
  Con::setVariable("$scripted", "0");
  ICmpBuilding *scripted = producing("MineData", "Woodcutter");
  EmployObject(settler()->getId(), scripted->GetOwnerId());
  mObjects->Update(0.1f);
  evalScript("deactivatePackage(ScriptedUpdate);");
  EXPECT_NE(Con::getIntVariable("$scripted"), 0);
  EXPECT_EQ(scripted->mTimer, 0);
}

// A drop with maximum 0 comes with every cycle that made something; one of
// 2 to 4 every 2 to 4 such cycles.
TEST_F(BuildingCmpTest, ProduceDropsCountProductiveCycles)
{
  makeTown();
  evalScript("function BuildingServer::CreateDropProp(%this, %d, %a, %b, %c, %e) { $drops = $drops @ %d @ \" \"; }");
  Con::setVariable("$drops", "");
  evalScript("datablock CCmpBuildingData(Farm) { employeeMax = 1; producefood = \"0 1\";"
             " addProduceDrop = \"Egg 1 2 3 4 0 0 0\"; addProduceDrop = \"Calf 0 0 0 0 2 4 1\"; };");
  ICmpBuilding *farm = producing("Farm", "Woodcutter");
  ASSERT_EQ(farm->GetDrops().size(), size_t(2));
  const S32 threshold = farm->GetDrops()[1].threshold;
  EXPECT_GE(threshold, 2);
  EXPECT_LE(threshold, 4);
  // Nothing made: no drop.
  farm->ProduceResources(false);
  EXPECT_EQ(std::string(Con::getVariable("$drops")), "");
  EmployObject(settler()->getId(), farm->GetOwnerId());
  std::string expected;
  for (S32 cycle = 1; cycle <= threshold; ++cycle) {
    farm->ProduceResources(false);
    expected += cycle == threshold ? "Egg Calf " : "Egg ";
  }
  EXPECT_EQ(std::string(Con::getVariable("$drops")), expected);
  EXPECT_EQ(farm->GetDrops()[1].counter, 0);
}

// What the AI, the disasters and the game objects read of buildings.
TEST_F(BuildingCmpTest, OtherAreasSeeDoorsStatesAndStanding)
{
  evalScript("datablock CCmpBuildingData(Doored) { door = \"2 0 0\"; };");
  TestObj *owner = makeOwned("House");
  MatrixF at(true);
  at.setPosition(Point3F(10, 0, 0));
  owner->setTransform(at);
  ICmpBuilding *building = makeBuilding(owner, "Doored");
  Point3F door;
  ASSERT_TRUE(gGameObjHooks.doorPosition && gGameObjHooks.doorPosition(owner, door));
  EXPECT_FLOAT_EQ(door.x, 12.0f);
  EXPECT_FALSE(DisasterWorld().hasAttackableBuilding());
  building->ForceState(2);
  EXPECT_TRUE(DisasterWorld().hasAttackableBuilding());
  std::vector<AIBuildingInfo> listed;
  gServerBuildings(OST_PLAYER, listed);
  ASSERT_EQ(listed.size(), size_t(1));
  EXPECT_EQ(listed[0].state, 2);
  EXPECT_FLOAT_EQ(listed[0].door.x, 12.0f);
  gGameObjHooks.requestBuildingState(owner, 3);
  EXPECT_EQ(building->GetState(), 3);
  building->SetVulnerable(false);
  EXPECT_FALSE(DisasterWorld().hasAttackableBuilding());
}

// A fire of the disaster manager burns a building through its component:
// only a standing, flammable one of the player catches; once the building's
// fire is out the manager's check ends the disaster.
TEST_F(BuildingCmpTest, DisasterFireBurnsThroughTheComponent)
{
  evalScript("datablock CCmpBuildingData(Hut) { flammable = true; };"
             "datablock CCmpBuildingData(Stone) { flammable = false; };"
             "datablock KVFireData(HutFire) { duration = -1; startStrength = 2; spreadChance = 0; };"
             "new KVDisasterManager(FireMgr) { fireData = HutFire; };"
             "function BuildingServer::onCatchFire(%this) { $caught = $caught @ %this.GetObjectId() @ \" \"; }"
             "$caught = \"\";");
  KVDisasterManager *manager = dynamic_cast<KVDisasterManager *>(Sim::findObject("FireMgr"));
  ASSERT_NE(manager, nullptr);
  TestObj *hut = makeOwned("House");
  TestObj *stone = makeOwned("House");
  ICmpBuilding *hutCmp = makeBuilding(hut, "Hut");
  ICmpBuilding *stoneCmp = makeBuilding(stone, "Stone");

  struct Case {
    const char *what;
    TestObj *target;
    ICmpBuilding *building;
    bool catches;
  };
  // Not standing yet, then not flammable, then standing and flammable.
  EXPECT_EQ(manager->CreateDisaster(DT_FIRE, hut), 0) << "state 0";
  hutCmp->ForceState(2);
  stoneCmp->ForceState(2);
  for (const Case &c : {Case{"stone", stone, stoneCmp, false}, Case{"hut", hut, hutCmp, true}}) {
    const S32 fire = manager->CreateDisaster(DT_FIRE, c.target);
    EXPECT_EQ(fire != 0, c.catches) << c.what;
    EXPECT_EQ(c.building->OnFire(), c.catches) << c.what;
  }
  EXPECT_FLOAT_EQ(hutCmp->GetFireStrength(), 2.0f);
  EXPECT_EQ(std::string(Con::getVariable("$caught")), std::to_string(hut->getId()) + " ");
  ASSERT_EQ(manager->GetDisasterCount(), 1);

  // Still burning: the check keeps it; put out: the check ends it.
  manager->RunChecks();
  EXPECT_EQ(manager->GetDisasterCount(), 1);
  hutCmp->ExtinguishFire(2.0f);
  EXPECT_FALSE(hutCmp->OnFire());
  manager->RunChecks();
  EXPECT_EQ(manager->GetDisasterCount(), 0);
  evalScript("FireMgr.delete();");
}

// With nothing in reach a target building reports the shortage of what it
// makes; a removed worker's target goes back to the candidates and the last
// worker's moves into its slot; a provider-dependent one makes its lists'
// amounts and holds no target.
TEST_F(BuildingCmpTest, TargetsInReachFollowTheWorkers)
{
  makeTown("stoneMax = 100;");
  ICmpBuilding *cutter = producing("CutterData", "Woodcutter");
  auto *target = dynamic_cast<CCmpTargetBuilding *>(cutter);
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->FindTargets());
  EXPECT_TRUE(cutter->HasStatus(BS_NO_WOOD));
  EXPECT_FALSE(cutter->HasStatus(BS_NO_GOLD));
  EXPECT_FALSE(cutter->HasTargets());
  TestObj *t1 = tree(5.0f), *t2 = tree(5.0f);
  EXPECT_TRUE(target->FindTargets());
  EXPECT_FALSE(cutter->HasStatus(BS_NO_WOOD));
  EXPECT_TRUE(cutter->HasTargets());

  TestObj *a = settler(), *b = settler();
  EmployObject(a->getId(), cutter->GetOwnerId());
  EmployObject(b->getId(), cutter->GetOwnerId());
  const U32 ta = cutter->GetEmployeeTarget(a->getId()), tb = cutter->GetEmployeeTarget(b->getId());
  EXPECT_NE(ta, tb);
  for (U32 t : {ta, tb})
    EXPECT_TRUE(t == t1->getId() || t == t2->getId()) << t;
  EXPECT_TRUE(target->GetCandidates()->IsEmpty());
  UnemployObject(a->getId(), false);
  EXPECT_EQ(target->GetSlotTarget(0), tb);
  EXPECT_EQ(target->GetSlotTarget(1), 0u);
  EXPECT_TRUE(target->GetCandidates()->Contains(ta));

  evalScript("datablock CCmpTargetBuildingData(Pit) { employeeMax = 1; producestone = \"0 2\";"
             " addTargetDatablock = \"Tree\"; targetRadius = 10; providerDependent = true; };");
  ICmpBuilding *pit = producing("Pit", "Woodcutter");
  TestObj *digger = settler();
  EmployObject(digger->getId(), pit->GetOwnerId());
  pit->SearchForTargets();
  EXPECT_EQ(pit->GetEmployeeTarget(digger->getId()), 0u);
  EXPECT_TRUE(pit->HasTargets());
  pit->ProduceResources(false);
  EXPECT_EQ(pit->GetTrueProduction(RESOURCE_STONE), 2);
  EXPECT_EQ(wood(t1) + wood(t2), 10);
}

// A list with a member that has no ghost on the connection yet is kept back
// whole, and sent once the ghost exists.
TEST_F(BuildingCmpTest, AListWaitsForItsMembersGhosts)
{
  connectLocal();
  ICmpBuilding *house = producing("HouseData");
  TestObj *first = settler();
  HouseObject(first->getId(), house->GetOwnerId());
  ICmpBuilding *copy = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    KVGameObj *owner = ghostOf(house->GetOwner());
    return owner && (copy = buildingOf(owner)) != nullptr && copy->GetTenantCount() == 1;
  }));
  TestObj *second = settler();
  HouseObject(second->getId(), house->GetOwnerId());
  ASSERT_EQ(mServer->getGhostIndex(second), -1);
  U8 buffer[1024];
  BitStream stream(buffer, sizeof(buffer));
  EXPECT_NE(house->packUpdate(mServer, ICmpBuilding::TenantMask, &stream) & ICmpBuilding::TenantMask, 0u);
  ASSERT_TRUE(pumpUntil([&] { return copy->GetTenantCount() == 2; }));
  EXPECT_EQ(copy->GetPerson(ICmpBuilding::TENANTS, 0), ghostOf(first)->getId());
  EXPECT_EQ(copy->GetPerson(ICmpBuilding::TENANTS, 1), ghostOf(second)->getId());
}

// A settler and its workplace made before a UDP connection both travel as
// ghost-always objects, the settler's character first: its work reaches the
// client once the workplace's ghost is there.
TEST_F(BuildingCmpTest, AWorkplaceGhostedAfterItsWorkerIsTheWorkersWorkOnTheClient)
{
  ICmpBuilding *house = producing("MineData", "Woodcutter");
  TestObj *worker = settler();
  EmployObject(worker->getId(), house->GetOwnerId());
  ASSERT_EQ(characterOf(worker)->GetWorkId(), house->GetOwnerId());
  connectUdp();
  ICmpCharacter *copy = nullptr;
  KVGameObj *workplace = nullptr;
  EXPECT_TRUE(pumpUntil([&] {
    KVGameObj *ghost = ghostOf(worker);
    copy = ghost ? characterOf(ghost) : nullptr;
    workplace = ghostOf(house->GetOwner());
    return copy && workplace && copy->GetWorkObj() == workplace;
  })) << (copy ? copy->GetWorkObj() : nullptr);
}

// The other way round: a worker made before its workplace, both before a
// UDP connection, so that the workplace travels first: its list of workers
// reaches the client once the worker's ghost is there.
TEST_F(BuildingCmpTest, AWorkerGhostedAfterItsWorkplaceIsInTheWorkplacesListOnTheClient)
{
  TestObj *worker = settler();
  ICmpBuilding *mine = producing("MineData", "Woodcutter");
  EmployObject(worker->getId(), mine->GetOwnerId());
  ASSERT_EQ(mine->GetEmployeeCount(), 1);
  connectUdp();
  ICmpBuilding *copy = nullptr;
  KVGameObj *ghost = nullptr;
  EXPECT_TRUE(pumpUntil([&] {
    KVGameObj *owner = ghostOf(mine->GetOwner());
    copy = owner ? buildingOf(owner) : nullptr;
    ghost = ghostOf(worker);
    return copy && ghost && copy->GetEmployeeCount() == 1 &&
           copy->GetPerson(ICmpBuilding::EMPLOYEES, 0) == ghost->getId();
  })) << (copy ? copy->GetEmployeeCount() : -1);
}

// The operations that clear lists, production and statuses: the client's
// copy follows each of them.
TEST_F(BuildingCmpTest, TheClientSeesWhatTheClearingOperationsChange)
{
  connectLocal();
  makeTown();
  evalScript("datablock CCmpBuildingData(Inn) { employeeMax = 2; tenantMax = 2; hiderMax = 2;"
             " tenantType = \"Settler 1\"; producegold = \"0 1\"; };");
  ICmpBuilding *inn = producing("Inn");
  EmployObject(settler()->getId(), inn->GetOwnerId());
  HouseObject(settler()->getId(), inn->GetOwnerId());
  HideObject(settler()->getId(), inn->GetOwnerId());
  inn->SetStatus(BS_PLAGUE);
  ICmpBuilding *copy = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    KVGameObj *owner = ghostOf(inn->GetOwner());
    return owner && (copy = buildingOf(owner)) != nullptr && copy->GetEmployeeCount() == 1 &&
           copy->GetTenantCount() == 1 && copy->Count(ICmpBuilding::HIDERS) == 1 && copy->HasStatus(BS_PLAGUE);
  }));
  struct Row {
    const char *what;
    std::function<void()> act;
    std::function<bool()> shown;
  };
  const Row rows[] = {
    {"RemoveAllEmployees", [&] { inn->RemoveAllEmployees(); }, [&] { return copy->GetEmployeeCount() == 0; }},
    {"RemoveAllTenants", [&] { inn->RemoveAllTenants(); }, [&] { return copy->GetTenantCount() == 0; }},
    {"RemoveAllHiders", [&] { inn->RemoveAllHiders(); }, [&] { return copy->Count(ICmpBuilding::HIDERS) == 0; }},
    {"StopProduce", [&] { inn->StopProduce(RESOURCE_GOLD); }, [&] { return !copy->IsProducing(RESOURCE_GOLD); }},
    {"ClearAllStatus", [&] { inn->ClearAllStatus(); }, [&] { return copy->HasStatus(BS_NORMAL); }},
  };
  for (const Row &row : rows) {
    row.act();
    EXPECT_TRUE(pumpUntil(row.shown)) << row.what;
  }
}

namespace {

// A chained owner: the building saves the states of every member.
const char *kChainData =
  "datablock KVGameObjData(Span) { healthMax = 100; };"
  "datablock KVGameObjData(SpanEnd) { healthMax = 100; };"
  "datablock KVChainObjData(Walls) { middleChain = \"Span 1 4\"; endChain = \"SpanEnd 0 2\";"
  "  minChainCount = 2; maxChainCount = 8; healthMax = 100; };";

S32 intAt(const std::vector<U8> &bytes, size_t offset)
{
  S32 value = 0;
  memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

} // namespace

// A chain's record holds the member count and each member's states; a
// record with more people than the list now holds keeps the first ones and
// reads on correctly.
TEST_F(BuildingCmpTest, RecordsOfChainsAndOfShrunkLists)
{
  makeTown();
  evalScript(kChainData);
  KVChainObj *head = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(
    dAtoi(evalScript("return new KVChainObj() { dataBlock = Walls; loadLength = 3; };").c_str()))));
  ASSERT_NE(head, nullptr);
  std::vector<KVChainObj *> pieces;
  for (KVChainObj *piece = head; piece; piece = piece->GetNext())
    pieces.push_back(piece);
  ASSERT_EQ(pieces.size(), 3u);
  ICmpBuilding *members[3];
  for (size_t i = 0; i < 3; ++i)
    members[i] = makeBuilding(pieces[i], "HouseData");
  members[0]->ForceState(2);
  members[1]->ForceState(1);
  members[1]->SetState(2);
  members[2]->ForceState(3);
  const std::vector<U8> first = saved("chain", [&](KVG::FileStream &s) { return members[0]->SaveToFile(s); });
  // After the six items and three empty people lists: 3, then the pairs.
  const S32 expected[7] = {3, 2, 2, 1, 2, 3, 3};
  for (size_t i = 0; i < 7; ++i)
    EXPECT_EQ(intAt(first, 36 + 4 * i), expected[i]) << i;
  for (ICmpBuilding *member : members)
    member->ForceState(0);
  ASSERT_TRUE(loaded("chain", [&](KVG::FileStream &s) { return members[0]->LoadFromFile(s); }));
  EXPECT_EQ(members[1]->GetCurrentState(), 1);
  EXPECT_EQ(members[1]->GetState(), 2);
  EXPECT_EQ(members[2]->GetCurrentState(), 3);
  EXPECT_EQ(saved("chain2", [&](KVG::FileStream &s) { return members[0]->SaveToFile(s); }), first);

  evalScript("datablock CCmpBuildingData(Cottage) { tenantMax = 1; tenantType = \"Settler 1\"; };");
  ICmpBuilding *house = producing("HouseData");
  std::vector<TestObj *> people;
  for (S32 i = 0; i < 4; ++i) {
    people.push_back(settler());
    people.back()->SetSaveID(700 + i);
    HouseObject(people.back()->getId(), house->GetOwnerId());
    ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(people.back()));
  }
  TestObj *builder = settler();
  builder->SetSaveID(710);
  ASSERT_TRUE(KVSaveManager::RegisterLoadedObject(builder));
  house->SetBuilder(builder->getId());
  house->SetProduceName("wheat");
  saved("house", [&](KVG::FileStream &s) { return house->SaveToFile(s); });
  ICmpBuilding *cottage = producing("Cottage");
  ASSERT_TRUE(loaded("house", [&](KVG::FileStream &s) { return cottage->LoadFromFile(s); }));
  EXPECT_EQ(cottage->GetTenantCount(), 1);
  EXPECT_EQ(cottage->GetPerson(ICmpBuilding::TENANTS, 0), people[0]->getId());
  EXPECT_EQ(cottage->GetBuilder(), builder->getId());
  EXPECT_STRCASEEQ(cottage->GetProductionName(), "wheat");
}

// Destroy and quit messages reach the building's scripts through the
// object manager, with the message's arguments; other kinds are not its.
TEST_F(BuildingCmpTest, DestroyAndQuitMessagesReachTheScripts)
{
  // The destroy message's argument names its list of objects.
  evalScript("function BuildingServer::OnDestroyMsg(%this, %args) {"
             "  %list = getWord(%args, 0); $msgs = $msgs @ \"destroy(\" @ %list.GetID(0) @ \") \"; }"
             "function BuildingServer::OnQuitMsg(%this, %args) { $msgs = $msgs @ \"quit \"; }");
  Con::setVariable("$msgs", "");
  ICmpBuilding *house = producing("HouseData");
  TestObj *gone = makeOwned("House");
  MsgBuilder builder;
  mRouter->SendMsg(builder.BuildDestroyMsg(gone, nullptr), MRT_LOCAL);
  mRouter->SendMsg(builder.BuildQuitMsg(gone, house->GetOwner()), MRT_LOCAL);
  mObjects->Update(0.1f);
  EXPECT_EQ(std::string(Con::getVariable("$msgs")), "destroy(" + std::to_string(gone->getId()) + ") quit ");
  KVMsg *other = builder.BuildCreateMsg(gone, nullptr);
  other->incRef();
  EXPECT_EQ(house->HandleMsg(other), 2);
  other->decRef();
}

// What employees read of their building: work items by gender, the facing
// direction, the work animation, the number of working buildings of the
// kind; the last one leaving a named produce has the scripts remove it once.
TEST_F(BuildingCmpTest, WorkDataForTheEmployees)
{
  evalScript("datablock CCmpBuildingData(Smithy) { employeeMax = 3; workItem = \"axe 3 male\";"
             " workItem = \"rope 1 any\"; workItem = \"basket 2 female\"; facingDir = -1; workAnimation = \"hammer\"; };");
  ICmpBuilding *smithy = producing("Smithy", "Woodcutter");
  const std::string self = std::to_string(smithy->getId());
  struct Item {
    const char *args;
    const char *name;
    const char *mount;
  };
  for (const Item &row : {Item{"0, 2", "rope", "1"}, Item{"1, 2", "basket", "2"}, Item{"0, 0", "axe", "3"},
                          Item{"2, 1", "", "0"}, Item{"3, 0", "", "0"}}) {
    EXPECT_EQ(evalScript("return " + self + ".GetWorkItem(" + row.args + ");"), row.name) << row.args;
    EXPECT_EQ(evalScript("return " + self + ".GetWorkItemMount(" + row.args + ");"), row.mount) << row.args;
  }
  EXPECT_EQ(evalScript("return " + self + ".GetWorkAnimation();"), "hammer");
  EXPECT_EQ(evalScript("return " + self + ".EmployeesWorkExternally();"), "0");
  EXPECT_EQ(evalScript("return " + std::to_string(producing("CutterData", "Woodcutter")->getId()) +
                       ".EmployeesWorkExternally();"),
            "1");
  // Unturned, the data block's direction; turned at all, 1.
  EXPECT_EQ(smithy->GetFacingDir(), -1);
  MatrixF turned(EulerF(0.0f, 0.0f, F32(M_PI) / 2.0f));
  smithy->GetOwner()->setTransform(turned);
  EXPECT_EQ(smithy->GetFacingDir(), 1);

  // Staffed and producing buildings of the kind count; the others not.
  ICmpBuilding *second = producing("Smithy", "Woodcutter");
  producing("Smithy", "Woodcutter");
  makeBuilding(makeOwned("Woodcutter"), "Smithy")->ForceState(1);
  TestObj *a = settler(), *b = settler();
  EmployObject(a->getId(), smithy->GetOwnerId());
  EmployObject(b->getId(), smithy->GetOwnerId());
  EmployObject(settler()->getId(), second->GetOwnerId());
  EXPECT_EQ(smithy->GetDuplicateCount(), 2);

  smithy->SetProduceName("iron");
  clearLog();
  UnemployObject(a->getId(), false);
  UnemployObject(b->getId(), false);
  EXPECT_EQ(log(), "-emp -emp removeProduce ");
}

// The plague, the cave-in and the famine of a disaster manager act on the
// town through the building and character components and the resource
// object.
TEST_F(BuildingCmpTest, DisasterKindsReachProductionWorkersAndTheTownsStock)
{
  makeTown("foodCount = 10; foodMax = 1000;");
  evalScript("datablock KVPlagueData(Blight) { duration = -1; produceRate = 0.5; addProduce = \"wheat\"; };"
             "datablock KVCaveInData(Collapse) { duration = -1; addCaveIn = \"Woodcutter Rubble 2 0\"; };"
             "datablock KVFamineData(Hunger) { duration = -1; resource = 5; cost = 0.25; };"
             "new KVDisasterManager(TownMgr) { plagueData = Blight; caveInData = Collapse; famineData = Hunger; };"
             "function CreateSaveObject(%data) { $made = new TestObj() { dataBlock = House; }; return $made; }"
             "function KVDisaster::OnDestroyDisaster(%this) { if (isObject(TownMgr)) TownMgr.DestroyDisaster(%this); }");
  KVDisasterManager *manager = dynamic_cast<KVDisasterManager *>(Sim::findObject("TownMgr"));
  ASSERT_NE(manager, nullptr);
  ICmpBuilding *farm = producing("MineData", "Woodcutter");
  ICmpBuilding *idle = producing("MineData", "Woodcutter");
  farm->SetProduceName("wheat");
  idle->SetProduceName("wheat");
  TestObj *a = settler(), *b = settler();
  EmployObject(a->getId(), farm->GetOwnerId());
  EmployObject(b->getId(), farm->GetOwnerId());
  ASSERT_EQ(farm->GetEmployeeCount(), 2);

  // The plague slows only the staffed building making its produce.
  const S32 plague = manager->CreateDisaster(DT_PLAGUE, nullptr);
  ASSERT_NE(plague, 0);
  EXPECT_FLOAT_EQ(farm->GetProductionRate(), 0.5f);
  EXPECT_FLOAT_EQ(idle->GetProductionRate(), 1.0f);
  manager->DestroyDisaster(Sim::findObjectById(SimObjectId(plague)));
  EXPECT_FLOAT_EQ(farm->GetProductionRate(), 1.0f);

  // The cave-in takes both workers off and leaves its prop beside the
  // building; settlers without an AI component are not sent back.
  const S32 cave = manager->CreateDisaster(DT_CAVEIN, nullptr);
  ASSERT_NE(cave, 0);
  EXPECT_EQ(farm->GetEmployeeCount(), 0);
  EXPECT_EQ(characterOf(a)->GetWorkObj(), nullptr);
  SceneObject *rubble = dynamic_cast<SceneObject *>(Sim::findObject(Con::getVariable("$made")));
  KVGameObj *owner = ObjectMan::LookupKVGameObj(farm->GetOwnerId());
  ASSERT_TRUE(rubble && owner);
  const Point3F offset = rubble->getPosition() - owner->getPosition();
  EXPECT_NEAR(offset.x, 2.0f, 1e-4f);
  EXPECT_NEAR(offset.y, 0.0f, 1e-4f);
  rubble->deleteObject();
  EXPECT_EQ(manager->GetDisasterCount(), 0);
  EXPECT_EQ(farm->GetEmployeeCount(), 0);

  // The famine takes a quarter of the food when it ends and carries the
  // fraction: of 10, 2 with 0.5 carried, then of 10 again 3.
  for (S64 left : {S64(8), S64(7)}) {
    cap(5)->SetCount(10);
    const S32 famine = manager->CreateDisaster(DT_FAMINE, nullptr);
    ASSERT_NE(famine, 0);
    EXPECT_EQ(cap(5)->GetCount(), 10);
    manager->DestroyDisaster(Sim::findObjectById(SimObjectId(famine)));
    EXPECT_EQ(cap(5)->GetCount(), left);
  }
  evalScript("TownMgr.delete();");
}
