// The work, home and shelter operations: what they refuse, a building that
// is not producing, work at a prop with the old work place, and what the
// character gets back when it leaves a building.
#include "buildingTestEnv.h"
#include "game/Components/cCmpProp.h"
#include "support/consoleRecorder.h"

using namespace KVG;

namespace {

const char *kScript =
  "datablock CCmpPropData(BushData) { collectTime = 8; collectCount = 4; collectorMax = 1; };"
  "$calls = \"\";"
  "function OnEmployAtProp(%c) { $calls = $calls @ \"employAtProp(\" @ %c @ \") \"; }"
  "function OnLeaveProp(%c, %w) { $calls = $calls @ \"leaveProp(\" @ %c @ \",\" @ %w @ \") \"; }"
  "function EnableCollision(%g) { $calls = $calls @ \"collision(\" @ %g @ \") \"; }";

std::string calls() { return Con::getVariable("$calls"); }

std::string id(SimObject *object) { return std::to_string(object->getId()); }

} // namespace

class WorkAssignTest : public BuildingTest {
protected:
  void SetUp() override
  {
    BuildingTest::SetUp();
    CCmpProp::RegisterComponent(mObjects);
    evalScript(kScript);
  }
  // A collectable prop with one collector place.
  TestObj *bush()
  {
    TestObj *object = makeOwned("Tree", OST_NEUTRAL);
    IComponent *prop =
      mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("BushData")));
    EXPECT_TRUE(mObjects->AddComponentToObject(object->getId(), prop));
    mDatabase->RegisterObject(object->getId());
    evalScript(std::to_string(prop->GetSimObject()->getId()) + ".poolfood = 8;");
    return object;
  }
  static ICmpProp *propOf(SimObject *owner)
  {
    return dynamic_cast<ICmpProp *>(ObjectMan::Find()->QueryInterface(owner->getId(), CID_PROP));
  }
};

// Each row names objects that lack the component the operation needs: a
// console error, and nobody is listed or linked.
TEST_F(WorkAssignTest, MissingComponentsAreRefusedWithAnError)
{
  ICmpBuilding *house = producing("HouseData");
  TestObj *plain = makeOwned("Settler");
  mDatabase->RegisterObject(plain->getId());
  TestObj *person = settler();
  const std::string h = std::to_string(house->GetOwnerId()), p = id(plain), s = id(person);
  struct Row {
    std::string script;
    const char *error;
  };
  const Row rows[] = {
    {"KVGEmployObject(" + p + ", " + h + ");", "Trying to employ an object without a character component"},
    {"KVGEmployObject(" + s + ", " + p + ");", "Trying to employ at an object without a building  or prop component"},
    {"kvgHouseObject(" + p + ", " + h + ");", "Trying to house an object without a character component"},
    {"kvgHouseObject(" + s + ", " + p + ");", "Trying to house at an object without a building component"},
    {"kvgHideObject(" + p + ", " + h + ");", "Trying to hide an object without a character component"},
    {"kvgHideObject(" + s + ", " + p + ");", "Trying to hide at an object without a building component"},
    {"kvgUnhideObject(" + p + ");", "Trying to unhide an object without a character component"},
    {"kvgUnhouseObject(" + p + ");", "character component"},
  };
  for (const Row &row : rows) {
    ConsoleRecorder console;
    evalScript(row.script);
    const std::vector<std::string> errors = console.atLeast(ConsoleLogEntry::Error);
    ASSERT_EQ(errors.size(), size_t(1)) << row.script;
    EXPECT_NE(errors[0].find(row.error), std::string::npos) << errors[0];
  }
  EXPECT_EQ(house->GetTenantCount(), 0);
  EXPECT_EQ(house->Count(ICmpBuilding::HIDERS), 0);
  EXPECT_FALSE(characterOf(person)->HasHome());
  EXPECT_FALSE(characterOf(person)->HasWork());
}

// A building under construction takes nobody in, though both components
// exist; once producing it does.
TEST_F(WorkAssignTest, OnlyAProducingBuildingHousesAndShelters)
{
  ICmpBuilding *house = makeBuilding(makeOwned("House"), "HouseData");
  TestObj *person = settler();
  for (S32 state : {0, 1, 3}) {
    house->ForceState(state);
    HouseObject(person->getId(), house->GetOwnerId());
    HideObject(person->getId(), house->GetOwnerId());
    EXPECT_EQ(house->GetTenantCount(), 0) << state;
    EXPECT_EQ(house->Count(ICmpBuilding::HIDERS), 0) << state;
    EXPECT_FALSE(characterOf(person)->HasHome()) << state;
    EXPECT_FALSE(characterOf(person)->HasCover()) << state;
  }
  house->ForceState(2);
  HouseObject(person->getId(), house->GetOwnerId());
  HideObject(person->getId(), house->GetOwnerId());
  EXPECT_EQ(characterOf(person)->GetHomeId(), house->GetOwnerId());
  EXPECT_EQ(characterOf(person)->GetCoverId(), house->GetOwnerId());
  // Unhiding twice: the second finds no cover and changes nothing.
  UnhideObject(person->getId());
  UnhideObject(person->getId());
  EXPECT_FALSE(characterOf(person)->HasCover());
  EXPECT_EQ(house->Count(ICmpBuilding::HIDERS), 0);
  EXPECT_EQ(house->GetTenantCount(), 1);
}

// A settler who works at the mine goes to a bush: the mine is kept as its
// old work place and "OnEmployAtProp" runs; the bush then is full. Leaving
// the bush runs "OnLeaveProp" with the old work place 100 ms later.
TEST_F(WorkAssignTest, WorkAtAPropKeepsTheOldWorkPlace)
{
  ICmpBuilding *mine = producing("MineData", "Woodcutter");
  TestObj *food = bush();
  TestObj *a = settler(), *b = settler();
  EmployObject(a->getId(), mine->GetOwnerId());
  ASSERT_EQ(characterOf(a)->GetWorkId(), mine->GetOwnerId());

  evalScript("KVGEmployObject(" + id(a) + ", " + id(food) + ");");
  EXPECT_EQ(calls(), "employAtProp(" + id(a) + ") ");
  EXPECT_EQ(characterOf(a)->GetOldWorkId(), mine->GetOwnerId());
  EXPECT_EQ(characterOf(a)->GetCollectionPropId(), food->getId());
  ASSERT_EQ(propOf(food)->GetCollectorCount(), 1);
  EXPECT_EQ(propOf(food)->GetCollector(0), a->getId());

  // Full: the second settler is neither listed nor linked.
  EmployObject(b->getId(), food->getId());
  EXPECT_EQ(propOf(food)->GetCollectorCount(), 1);
  EXPECT_EQ(characterOf(b)->GetCollectionPropId(), 0u);

  // The character's updates find it collecting.
  for (S32 frame = 0; frame < 100 && !characterOf(a)->IsCollecting(); ++frame)
    mObjects->Update(0.1f);
  ASSERT_TRUE(characterOf(a)->IsCollecting());
  Con::setVariable("$calls", "");
  evalScript("KVGUnemployObject(" + id(a) + ");");
  EXPECT_EQ(propOf(food)->GetCollectorCount(), 0);
  EXPECT_EQ(characterOf(a)->GetCollectionPropId(), 0u);
  EXPECT_EQ(calls(), "");
  Sim::advanceTime(99);
  EXPECT_EQ(calls(), "");
  Sim::advanceTime(1);
  EXPECT_EQ(calls(), "leaveProp(" + id(a) + "," + std::to_string(mine->GetOwnerId()) + ") ");
  // The bush has room again.
  EmployObject(b->getId(), food->getId());
  EXPECT_EQ(propOf(food)->GetCollector(0), b->getId());
}

// Leaving a building makes the character visible again and gives its ghost
// on the local client back its collision.
TEST_F(WorkAssignTest, LeavingABuildingShowsTheCharacterAgain)
{
  connectLocal();
  ICmpBuilding *mine = producing("MineData", "Woodcutter");
  TestObj *worker = settler();
  EmployObject(worker->getId(), mine->GetOwnerId());
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(worker) != nullptr; }));
  worker->setMeshShown(false);
  UnemployObject(worker->getId(), false);
  EXPECT_TRUE(worker->isMeshShown());
  EXPECT_EQ(characterOf(worker)->GetWorkId(), 0u);
  EXPECT_EQ(mine->GetEmployeeCount(), 0);
  EXPECT_EQ(calls(), "collision(" + std::to_string(mServer->getGhostIndex(worker)) + ") ");
  // Without work nothing more happens.
  Con::setVariable("$calls", "");
  UnemployObject(worker->getId(), false);
  EXPECT_EQ(calls(), "");
}
