// A scripted mini-town, server and client in one process, over the local
// pair and again over UDP: a house takes in homeless settlers, a woodcutter
// employs two of them who harvest a tree prop's pool, a mine's production is
// scaled by its consumption, a fire comes and goes, and the client's copies
// hear of their employees and production.
#include "buildingTestEnv.h"
#include "game/Components/cCmpProp.h"

using namespace KVG;

namespace {

const char *kTownScript =
  // The server's side: production on the timer, the fire's status, a log.
  "function BuildingServer::updateResources(%this) { %this.ProduceResources(); }"
  "function BuildingServer::onCatchFire(%this) { $log = $log @ \"fire \"; %this.SetStatus($BuildingStatus::Fire); }"
  "function BuildingServer::onExtinguishFire(%this) { $log = $log @ \"out \";"
  "  %this.ClearStatus($BuildingStatus::Fire); }"
  "function BuildingServer::onStatusChange(%this, %s, %on, %q) { $log = $log @ \"status(\" @ %s @ \",\" @ %on @ "
  "\") \"; }"
  "function BuildingServer::onAddTenant(%this) { $tenants++; }"
  "function BuildingServer::SendProduction(%this, %diffs, %fraction) {"
  "  $sent = getWord(%diffs, 1) @ \"/\" @ getWord(%diffs, 2) @ \"@\" @ %fraction; }"
  // The town's orders: the two settlers to the woodcutter.
  "function employAt(%building, %a, %b) { KVGEmployObject(%a, %building); KVGEmployObject(%b, %building); }"
  // The client's side.
  "function BuildingClient::onEmployeeChange(%this) { $client = $client @ \"employees(\" @ %this.GetEmployeeCount()"
  " @ \") \"; }"
  "function BuildingClient::onLastProduceChange(%this) { $produced = $produced @ %this.GetTrueProduction(2) @ \" \";"
  " }"
  "function BuildingClient::onStatusChange(%this, %s, %on, %q) { $client = $client @ \"status(\" @ %s @ \",\" @ %on"
  " @ \") \"; }";

} // namespace

class MiniTownTest : public BuildingTest {
protected:
  void SetUp() override
  {
    BuildingTest::SetUp();
    // The trees are props with a pool of wood.
    evalScript("datablock CCmpPropData(OakData) { collectTime = 8; collectCount = 4; collectorMax = 2; };");
    evalScript(kTownScript);
    Con::setVariable("$client", "");
    Con::setVariable("$produced", "");
    Con::setVariable("$tenants", "0");
  }
  // The client's copy of a server building component.
  ICmpBuilding *clientCopy(ICmpBuilding *server)
  {
    KVGameObj *owner = ghostOf(server->GetOwner());
    return owner ? buildingOf(owner) : nullptr;
  }
  TestObj *oakTree(S32 wood)
  {
    TestObj *tree = makeOwned("Tree", OST_NEUTRAL);
    IComponent *prop = mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("OakData")));
    EXPECT_TRUE(mObjects->AddComponentToObject(tree->getId(), prop));
    mDatabase->RegisterObject(tree->getId());
    evalScript(std::to_string(prop->GetSimObject()->getId()) + ".poolwood = " + std::to_string(wood) + ";");
    return tree;
  }
  static F32 wood(TestObj *tree)
  {
    ICmpProp *prop = dynamic_cast<ICmpProp *>(ObjectMan::Find()->QueryInterface(tree->getId(), CID_PROP));
    const S32 slot = ICmpProp::ResourceSlot(RESOURCE_WOOD);
    return prop ? F32(prop->GetCurrent(slot)) + prop->GetRemainder(slot) : -1.0f;
  }
  // Frames until the building's production timer fires once.
  void cycle(ICmpBuilding *building)
  {
    mObjects->Update(0.1f);
    ASSERT_NE(building->mTimer, 0);
    mTimers->Update(6000.0f, 6000.0f);
  }
  void run();
};

void MiniTownTest::run()
{
  makeTown("goldCount = 4;");
  std::vector<TestObj *> people;
  for (S32 i = 0; i < 5; ++i)
    people.push_back(settler());
  TestObj *bandit = settler(OST_BANDIT);
  ICmpBuilding *house = makeBuilding(makeOwned("House"), "HouseData");
  ICmpBuilding *cutter = makeBuilding(makeOwned("Woodcutter"), "CutterData");
  ICmpBuilding *mine = makeBuilding(makeOwned("Woodcutter"), "MineData");
  TestObj *oak = oakTree(100);
  cutter->SetProductionRate(1.5f);
  for (ICmpBuilding *building : {house, cutter, mine})
    building->SetState(2);

  ICmpBuilding *client = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (client = clientCopy(cutter)) != nullptr && clientCopy(house); }));
  EXPECT_STREQ(client->getName(), "BuildingClient");

  // The first frames: production starts, the house takes four of the five
  // homeless settlers (not the bandit).
  mObjects->Update(0.1f);
  mObjects->Update(0.1f);
  EXPECT_EQ(house->GetTenantCount(), 4);
  EXPECT_EQ(evalScript("return $tenants;"), "4");
  S32 homed = 0;
  for (TestObj *person : people)
    homed += characterOf(person)->GetHomeId() == house->GetOwnerId() ? 1 : 0;
  EXPECT_EQ(homed, 4);
  EXPECT_FALSE(characterOf(bandit)->HasHome());

  // Two settlers work at the woodcutter and are sent to the tree.
  evalScript("employAt(" + std::to_string(cutter->GetOwnerId()) + ", " + std::to_string(people[0]->getId()) + ", " +
             std::to_string(people[1]->getId()) + ");");
  ASSERT_EQ(cutter->GetEmployeeCount(), 2);
  EXPECT_EQ(cutter->GetEmployeeTarget(people[0]->getId()), oak->getId());
  EXPECT_EQ(cutter->GetEmployeeTarget(people[1]->getId()), oak->getId());
  ASSERT_TRUE(pumpUntil([&] { return client->GetEmployeeCount() == 2; }));
  EXPECT_EQ(std::string(Con::getVariable("$client")), "employees(2) ");
  EXPECT_EQ(client->GetPerson(ICmpBuilding::EMPLOYEES, 0), ghostOf(people[0])->getId());

  // 1.5 wood a cycle from the tree, through the shared remainder.
  struct Cycle {
    S32 made;
    S64 wood;
    F32 stock;
  };
  const Cycle table[] = {{1, 1, 98.5f}, {2, 3, 97.0f}, {1, 4, 95.5f}, {2, 6, 94.0f}};
  for (const Cycle &row : table) {
    cycle(cutter);
    EXPECT_EQ(cutter->GetTrueProduction(RESOURCE_WOOD), row.made);
    EXPECT_EQ(cap(RESOURCE_WOOD)->GetCount(), row.wood);
    EXPECT_FLOAT_EQ(wood(oak), row.stock);
    // The client hears of each cycle.
    ASSERT_TRUE(pumpUntil([&] { return client->GetTrueProduction(RESOURCE_WOOD) == row.made; }));
  }
  EXPECT_EQ(std::string(Con::getVariable("$produced")), "1 2 1 2 ");

  // The mine needs 10 gold and finds 4: production at 0.4.
  EmployObject(people[2]->getId(), mine->GetOwnerId());
  EmployObject(people[3]->getId(), mine->GetOwnerId());
  mObjects->Update(0.1f);
  ASSERT_NE(mine->mTimer, 0);
  evalScript(std::to_string(mine->getId()) + ".ProduceResources();");
  EXPECT_EQ(evalScript("return $sent;"), "-3/1@0.4");
  EXPECT_EQ(mine->GetTrueConsumption(RESOURCE_GOLD), 4);
  ASSERT_TRUE(pumpUntil([&] { return clientCopy(mine) && clientCopy(mine)->GetEmployeeCount() == 2; }));

  // A fire stops the woodcutter's production until it is out; the status
  // follows on the client.
  Con::setVariable("$client", "");
  clearLog();
  evalScript(std::to_string(cutter->getId()) + ".CatchFire(3);");
  mObjects->Update(0.1f);
  EXPECT_EQ(cutter->mTimer, 0);
  ASSERT_TRUE(pumpUntil([&] { return client->HasStatus(BS_FIRE); }));
  evalScript(std::to_string(cutter->getId()) + ".ExtinguishFire(3);");
  ASSERT_TRUE(pumpUntil([&] { return !client->HasStatus(BS_FIRE); }));
  EXPECT_EQ(log(), "fire status(2,1) out status(2,0) ");
  EXPECT_EQ(std::string(Con::getVariable("$client")), "status(2,1) status(2,0) ");
  mObjects->Update(0.1f);
  EXPECT_NE(cutter->mTimer, 0);
}

TEST_F(MiniTownTest, InOneProcess)
{
  connectLocal();
  run();
}

TEST_F(MiniTownTest, OverUdp)
{
  connectUdp();
  run();
}
