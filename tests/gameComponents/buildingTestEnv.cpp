/*
 * Sets up and clears the world the building tests run in, and fills it with owners and their
 * components. SetUp registers the component types and empties the static state before it evaluates
 * the data blocks in kData, which the make helpers later find by name. Those helpers share one
 * path: find the block, create a component from it, attach it to the owner by id, then register
 * the owner in the database. Timers made by a building's update are advanced by hand through
 * fireProduction.
 */
#include "buildingTestEnv.h"

#include "game/Saving/kvSaveManager.h"
#include "math/mRandom.h"

using namespace KVG;

namespace {

// Production lists are indexed by the number of workers, starting at none: producegold "0 2 4"
// gives 0 gold with nobody employed, 2 with one worker and 4 with two.
const char *kData =
  "datablock KVGameObjData(Settler) { healthMax = 100; };"
  "datablock KVGameObjData(Hero) { healthMax = 100; };"
  "datablock KVGameObjData(Tree) { healthMax = 100; };"
  "datablock KVGameObjData(House) { healthMax = 100; };"
  "datablock KVGameObjData(Woodcutter) { healthMax = 100; };"
  "datablock CCmpCharacterData(SettlerData) { initPeople = 1; canWork = true; };"
  "datablock CCmpPropData(TreeProp) { collectTime = 8; collectCount = 4; };"
  "datablock CCmpBuildingData(HouseData) { tenantMax = 4; tenantType = \"Settler 1\"; hiderMax = 2; };"
  "datablock CCmpTargetBuildingData(CutterData) { employeeMax = 2; producewood = \"0 1 1\";"
  "  addTargetDatablock = \"Tree\"; targetRadius = 10; produceTime = 5; };"
  "datablock CCmpBuildingData(MineData) { employeeMax = 2; producegold = \"0 2 4\"; consumegold = \"0 5 10\";"
  "  producewood = \"0 1 3\"; produceTime = 3; };";

} // namespace

ICmpBuilding *buildingOf(SimObject *owner)
{
  return owner ? GetBuildingCmp(owner->getId()) : nullptr;
}

// Gives null for a null owner, for a missing object manager and for an owner without a character
// component.
ICmpCharacter *characterOf(SimObject *owner)
{
  ObjectMan *manager = ObjectMan::Find();
  return owner && manager ? dynamic_cast<ICmpCharacter *>(manager->QueryInterface(owner->getId(), CID_CHARACTER))
                          : nullptr;
}

void BuildingTest::SetUp()
{
  // The base fixture goes first because its mRouter and mObjects are used from the next line on.
  PairTest::SetUp();
  mRouter->Init();
  CCmpCharacter::RegisterComponent(mObjects);
  CCmpBuilding::RegisterComponent(mObjects);
  CCmpTargetBuilding::RegisterComponent(mObjects);
  CCmpProp::RegisterComponent(mObjects);
  // Boosters, resource stacks and the building globals are static and outlive a fixture, so they
  // are emptied here as well as in TearDown.
  ICmpBuilding::ResetGlobals();
  ClearBoosters();
  KVResourceStack::ResetAll();
  RegisterTeamConstants();
  mTimers = new KVTimerManager;
  mDatabase = new KVObjectDatabase;
  evalScript("kvgBuildObjectDatabase();");
  // A fixed seed makes the random draws repeat from run to run.
  gGlobalRandom.setSeed(52);
  evalScript(kData);
  // Comes last so that a test's log starts without anything written during the set-up.
  clearLog();
}

void BuildingTest::TearDown()
{
  mObjects->DestroyAllComponents();
  KVResourceStack::ResetAll();
  KVSaveManager::ClearIdMaps();
  ICmpBuilding::ResetGlobals();
  ClearBoosters();
  evalScript("kvgDestroyObjectDatabase();");
  // The database and the timers are deleted only after the base has cleaned up, so both still
  // exist while it runs.
  PairTest::TearDown();
  delete mDatabase;
  mDatabase = nullptr;
  delete mTimers;
  mTimers = nullptr;
}

TestObj *BuildingTest::makeOwned(const char *data, S32 team)
{
  TestObj *object = makeObject(team);
  if (data) {
    KVGameObjData *block = dynamic_cast<KVGameObjData *>(Sim::findObject(data));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value; a wrong name is reported and the code goes on.
    EXPECT_NE(block, nullptr) << data;
    object->setDataBlock(block);
  }
  return object;
}

ICmpBuilding *BuildingTest::makeBuilding(KVGameObj *owner, const char *data)
{
  IDataComponentData *block = dynamic_cast<IDataComponentData *>(Sim::findObject(data));
  EXPECT_NE(block, nullptr) << data;
  IComponent *component = mObjects->CreateComponentFromData(block);
  EXPECT_NE(component, nullptr);
  EXPECT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
  mDatabase->RegisterObject(owner->getId());
  // Null when the block creates a component that is not a building.
  return dynamic_cast<ICmpBuilding *>(component);
}

ICmpCharacter *BuildingTest::makeSettler(TestObj *owner, const char *data)
{
  IDataComponentData *block = dynamic_cast<IDataComponentData *>(Sim::findObject(data));
  IComponent *component = mObjects->CreateComponentFromData(block);
  EXPECT_NE(component, nullptr);
  EXPECT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
  mDatabase->RegisterObject(owner->getId());
  return dynamic_cast<ICmpCharacter *>(component);
}

ICmpBuilding *BuildingTest::producing(const char *data, const char *kind)
{
  ICmpBuilding *building = makeBuilding(makeOwned(kind), data);
  if (building)
    building->ForceState(2);
  return building;
}

TestObj *BuildingTest::settler(S32 team)
{
  TestObj *object = makeOwned("Settler", team);
  makeSettler(object);
  return object;
}

TestObj *BuildingTest::tree(F32 stock)
{
  TestObj *prop = makeOwned("Tree", OST_NEUTRAL);
  IComponent *component =
    mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("TreeProp")));
  EXPECT_TRUE(component && mObjects->AddComponentToObject(prop->getId(), component));
  mDatabase->RegisterObject(prop->getId());
  // The pool is looked up through the owner's id, so it can be filled only after the component is
  // attached. The stock is cut to a whole number: 7.9 becomes 7.
  if (ICmpProp *pool = GetPropCmp(prop->getId()))
    pool->SetResourcePool(RESOURCE_WOOD, S32(stock));
  return prop;
}

KVResourceStack *BuildingTest::makeTown(const std::string &fields)
{
  // The extra fields are pasted inside the block's braces, so each must be a full assignment with
  // its semicolon, such as "civilianMax = 10;".
  evalScript("datablock KVResourceData(TownData) { goldCount = 4; goldMax = 1000; woodCount = 0; woodMax = 1000;"
             " happinessCount = 50; happinessRates = \"1 1 1 1 1\"; " +
             fields + " };"
             "new KVResourceStack(Town) { dataBlock = TownData; }; Town.initialize();");
  KVResourceStack *stack = dynamic_cast<KVResourceStack *>(Sim::findObject("Town"));
  EXPECT_NE(stack, nullptr);
  EXPECT_NE(KVResourceStack::GetServerResource(), nullptr);
  return stack;
}

S32 BuildingTest::wood(SimObject *tree)
{
  ICmpProp *prop = GetPropCmp(tree->getId());
  // -1 tells a missing prop from an emptied pool, which gives 0.
  return prop ? prop->GetCurrent(RESOURCE_WOOD) : -1;
}

bool BuildingTest::fireProduction(ICmpBuilding *building)
{
  KVTimer *timer = dynamic_cast<KVTimer *>(Sim::findObjectById(SimObjectId(building->mTimer)));
  if (!timer)
    return false;
  // A single tick one second longer than the whole time runs the timer out at once: a 5 second
  // timer gets a tick of 6.
  timer->Tick(timer->GetTotalTime() + 1.0f);
  return true;
}
