// The town's resource object and the resource stack: creation from the data
// block, the happiness factor, population happiness, push and pop with a
// scenario, housing, saved forms, the stack count and the ghosts.
#include "support/consoleRecorder.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "economyTestEnv.h"
#include "game/Economy/kvResourceStack.h"
#include "game/ObjectSystem/kvInventory.h"
#include "sim/netGhost.h"
#include "objTestEnv.h"

using namespace KVG;

namespace {

// Stand-in for the scenario: a script object whose fields carry the
// values ("resource<name>Max" and the others; "happinessForward" and
// "happinessBackward"; "<tool>Forward" and "<tool>Backward").
S32 intField(SimObject *object, const std::string &name, S32 fallback)
{
  // A field that is unset or empty gives the fallback. Callers pass -1 where that has to mean
  // "keep the current value" and 0 for a flag that is off.
  const char *text = object->getDataField(StringTable->insert(name.c_str()), nullptr);
  return text && *text ? dAtoi(text) : fallback;
}

// The hook Push goes through when a script hands it an object. It answers false and leaves values
// untouched for an object whose isScenario field is empty.
bool scenarioValues(SimObject *object, ScenarioResources *values)
{
  if (!object->getDataField(StringTable->insert("isScenario"), nullptr)[0])
    return false;
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    // Field names are built from the cap's own name: "resource" + "gold" + "Max" is the
    // resourcegoldMax the tests set.
    const std::string type = CapIndexToString(i);
    values->max[i] = intField(object, "resource" + type + "Max", -1);
    values->limit[i] = intField(object, "resource" + type + "Limit", -1);
    values->forward[i] = intField(object, "resource" + type + "Forward", -1);
    values->backward[i] = intField(object, "resource" + type + "Backward", 0) != 0;
  }
  // Read as a whole number and then widened, so a fraction in the script field would be dropped.
  values->happiness = F32(intField(object, "happinessForward", -1));
  values->happinessBackward = intField(object, "happinessBackward", 0) != 0;
  for (S32 j = 0; j < ITEM_COUNT; ++j) {
    // The tool arrays start at 0 while item types start at ITEM_FIRST, hence the offset for the
    // name only.
    const std::string item = ItemTypeToString(ITEM_FIRST + j);
    values->tool[j] = intField(object, item + "Forward", -1);
    values->toolBackward[j] = intField(object, item + "Backward", 0) != 0;
  }
  return true;
}

// The level that levelOf reports. Tests change it to move the town between levels, and SetUp puts
// it back to 2, the level whose rate in kTownData is 1.
S32 gLevel = 2;
// Knows the one state name kTownData uses as its happinessLevel. Any other name answers false and
// leaves level unset.
bool levelOf(const char *name, KVResource *, S32 *level)
{
  if (dStricmp(name, "TownLevels"))
    return false;
  *level = gLevel;
  return true;
}

// Rates are indexed by level from 0, so level 2 has rate 1 and level 4 has rate 2. The two
// addPopulationHappiness lines add two nodes: 5 in all from a population of 10, 8 in all from 20.
// Many expected numbers below derive from these values, so a change here means working those out
// again.
const char *kTownData = "datablock KVResourceData(TownData) {"
                        "  goldCount = 100; goldMax = 500; woodCount = 7; happinessCount = 50;"
                        "  happinessRates = \"0.5 0.75 1 1.5 2\"; happinessLevel = \"TownLevels\";"
                        "  produceHappiness = \"1 2 4\";"
                        "  addPopulationHappiness = \"10 5\"; addPopulationHappiness = \"20 8\"; };";

} // namespace

// Gives each test a fresh set of statics, both hooks and the TownData block. The town itself is
// made by the test through makeTown, because some tests need extra fields on it; cap and slider
// work only after that.
class ResourceTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    // The stack's states and the experience tracker are static and outlive a test, so both are
    // cleared before anything is built.
    KVResourceStack::ResetAll();
    KVResource::ResetExperienceTracker();
    KVResourceStack::SetScenarioHook(scenarioValues);
    KVResource::SetHappinessLevelHook(levelOf);
    gLevel = 2;
    evalScript(kTownData);
  }
  void TearDown() override
  {
    DestroyAllConnectionInventories();
    KVResourceStack::ResetAll();
    PairTest::TearDown();
    // The reset is repeated because the base teardown runs in between, and the statics have to end
    // up cleared whatever it changed in them.
    KVResourceStack::ResetAll();
  }
  // The script's named stack with housing nodes, initialised.
  KVResourceStack *makeTown(const std::string &fields = "")
  {
    // fields is pasted into the object's body, so each field in it must end with its own
    // semicolon.
    evalScript("new KVResourceStack(Town) { dataBlock = TownData; " + fields + " }; Town.initialize();");
    KVResourceStack *stack = dynamic_cast<KVResourceStack *>(Sim::findObject("Town"));
    EXPECT_NE(stack, nullptr);
    EXPECT_NE(stack->GetResourceObj(), nullptr);
    return stack;
  }
  // Looks the resource object up on every call, so it follows a new initialize. A pointer kept by
  // a test does not: fetch the cap again after the town is made anew.
  KVResourceCap *cap(S32 type) { return KVResourceStack::GetServerResource()->GetCap(type); }
  KVResourceSlider *slider() { return KVResourceStack::GetServerResource()->GetSlider(); }
};

TEST_F(ResourceTest, TheResourceObjectTakesItsCapsFromTheDataBlock)
{
  makeTown();
  KVResource *resource = KVResourceStack::GetServerResource();
  EXPECT_EQ(cap(RESOURCE_GOLD)->GetCount(), 100);
  EXPECT_EQ(cap(RESOURCE_GOLD)->GetMax(), 500);
  EXPECT_EQ(cap(RESOURCE_FOOD)->GetMax(), 0);
  // The data block names neither a people limit nor a savings minimum, so 40 and -999999 are
  // defaults.
  EXPECT_EQ(cap(RESOURCE_PEOPLE)->GetLimit(), 40);
  EXPECT_EQ(cap(RESOURCE_SAVINGS)->GetMin(), -999999);
  EXPECT_FLOAT_EQ(slider()->GetCount(), 50.0f);
  for (S32 type = 0; type < RESOURCE_COUNT; ++type) {
    // GetCap gives null for the type that belongs to the slider, so that one is passed over.
    if (KVResourceCap *c = resource->GetCap(type)) {
      EXPECT_EQ(c->UsesProductionRate(), type >= 1 && type <= 5) << type;
    }
  }
  // Type 9 is the slider, so GetCap refuses it, while GetSlider refuses the cap type 8. The
  // script's GetResource serves both kinds and answers 0 for 22, which is neither.
  EXPECT_EQ(resource->GetCap(9), nullptr);
  EXPECT_EQ(resource->GetSlider(8), nullptr);
  const std::string id = std::to_string(resource->getId());
  EXPECT_EQ(evalScript("return " + id + ".GetResource(9);"), std::to_string(slider()->getId()));
  EXPECT_EQ(evalScript("return " + id + ".GetResource(22);"), "0");
  EXPECT_EQ(evalScript("return Town.getResource();"), id);

  // Made again: the old caps are gone with the old object.
  const SimObjectId oldGold = cap(RESOURCE_GOLD)->getId();
  evalScript("Town.initialize();");
  EXPECT_EQ(Sim::findObjectById(oldGold), nullptr);
  EXPECT_EQ(cap(RESOURCE_GOLD)->GetCount(), 100);
  // destroy takes away the resource object and its caps but leaves the stack object itself, so
  // Town can still be used afterwards.
  evalScript("Town.destroy();");
  EXPECT_EQ(KVResourceStack::GetServerResource(), nullptr);
  EXPECT_EQ(Sim::findObjectById(oldGold + 0), nullptr);
}

// Node values are totals, so a step is the difference to the node before: 5 at 10, then 8 - 5 = 3
// at 20. A change that passes both nodes counts just the step at 10, in either direction: 5 to 25
// gives 5 and not 8, and 25 to 5 gives -5.
TEST_F(ResourceTest, PopulationHappinessTakesOneNodeStep)
{
  KVResourceData *data = dynamic_cast<KVResourceData *>(Sim::findObject("TownData"));
  ASSERT_NE(data, nullptr);
  const struct {
    S32 from, to;
    F32 change;
  } rows[] = {{9, 10, 5.0f}, {19, 20, 3.0f}, {20, 19, -3.0f}, {5, 25, 5.0f}, {12, 15, 0.0f}, {25, 5, -5.0f}};
  for (const auto &row : rows)
    EXPECT_FLOAT_EQ(data->GetPopulationHappiness(row.from, row.to), row.change) << row.from << " " << row.to;
  // The total is the value of the last node reached, not a sum: 15 has reached only the node at
  // 10, and 30 gives 8 rather than 13.
  EXPECT_FLOAT_EQ(data->GetTotalPopulationHappiness(15), 5.0f);
  EXPECT_FLOAT_EQ(data->GetTotalPopulationHappiness(9), 0.0f);
  EXPECT_EQ(evalScript("return TownData.getTotalPopulationHappiness(30);"), "8");
  EXPECT_EQ(evalScript("return TownData.getProduceHappiness(2);"), "4");
  // produceHappiness has three values, indexed from 0, so index 3 is past the end and gives 0.
  EXPECT_EQ(evalScript("return TownData.getProduceHappiness(3);"), "0");
}

// The rate is scaled by the ratio of the new level's rate to the applied one, so the resource has
// to remember which level it applied. The rows run on one resource and each starts from the state
// the row before left; their order matters.
TEST_F(ResourceTest, HappinessLevelsScaleTheRatedCaps)
{
  makeTown();
  KVResource *resource = KVResourceStack::GetServerResource();
  const struct {
    const char *op;
    S32 level;
    F32 goldRate;
    S32 applied;
  } rows[] = {
    {"update", 3, 1.5f, 3},  // 1.5 / 1 from the base level
    {"update", 3, 1.5f, 3},  // same level: nothing
    {"update", 4, 2.0f, 4},  // 2 / 1.5
    {"clear", 4, 1.0f, 2},   // the level applied is undone: back to the base rate
    {"clear", 3, 1.0f, 2},   // already at the base
    {"update", 3, 1.5f, 3},  // applied at 3 ...
    {"clear", 4, 1.0f, 2},   // ... undone by the level applied, not the current one
    {"update", 9, 1.0f, 2},  // a level without a rate
  };
  for (const auto &row : rows) {
    // Set before the call, since the level is asked for through the hook. In the seventh row it is
    // 4 while 3 is applied: undoing by the current level would give 1.5 / 2 = 0.75 instead of 1.
    gLevel = row.level;
    if (!strcmp(row.op, "update"))
      resource->UpdateHappinessRates();
    else
      resource->ClearHappinessRates();
    EXPECT_FLOAT_EQ(cap(RESOURCE_GOLD)->GetProductionRate(), row.goldRate) << row.op << " " << row.level;
    // The people cap is not a rated one and keeps 1 through every row.
    EXPECT_FLOAT_EQ(cap(RESOURCE_PEOPLE)->GetProductionRate(), 1.0f);
    EXPECT_EQ(resource->GetAppliedHappinessLevel(), row.applied);
  }
  // A data block without a level state leaves the rates alone.
  evalScript("datablock KVResourceData(PlainData) { happinessRates = \"1 1 1 1 1\"; };"
             "new KVResourceStack(Plain) { dataBlock = PlainData; }; Plain.initialize();");
  gLevel = 4;
  // Fetched again because Plain.initialize() made a new resource object. Its applied level of -1
  // says that no level was ever applied, unlike the 2 of a town at its base.
  KVResourceStack::GetServerResource()->UpdateHappinessRates();
  EXPECT_FLOAT_EQ(cap(RESOURCE_GOLD)->GetProductionRate(), 1.0f);
  EXPECT_EQ(KVResourceStack::GetServerResource()->GetAppliedHappinessLevel(), -1);
}

// The tracker compares with the last count seen, and a drop moves that mark without lowering the
// total: 10 gives 10, the fall to 4 adds nothing, the rise to 9 adds 5 for 15, and an unchanged 9
// adds nothing.
TEST_F(ResourceTest, EarnedExperienceCountsOnlyIncreases)
{
  makeTown();
  KVResource *resource = KVResourceStack::GetServerResource();
  const struct {
    S64 count;
    F32 earned;
  } rows[] = {{10, 10.0f}, {4, 10.0f}, {9, 15.0f}, {9, 15.0f}};
  for (const auto &row : rows) {
    cap(RESOURCE_EXPERIENCE)->StoreCount(row.count);
    // StoreCount only sets the number; the earned total is brought up to date when time advances.
    resource->advanceTime(0.032f);
    EXPECT_FLOAT_EQ(KVResource::GetExperienceEarned(), row.earned);
  }
}

// Gold at 100 with max 500; the scenario sets max 200 and starts gold at 50;
// gold rises to 80 during it. Carried back, the pop gives 100 + 30.
TEST_F(ResourceTest, PushAndPopWithAScenario)
{
  const struct {
    const char *name;
    const char *fields;
    S64 duringMax, duringCount, endCount;
  } rows[] = {
    {"carried back", "resourcegoldMax = 200; resourcegoldForward = 50; resourcegoldBackward = 1;", 200, 50, 130},
    {"not carried back", "resourcegoldMax = 200; resourcegoldForward = 50;", 200, 50, 100},
    {"every value kept", "", 500, 100, 100},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    makeTown();
    evalScript(std::string("new ScriptObject(Scenario) { isScenario = 1; ") + row.fields + " };");
    cap(RESOURCE_GOLD)->IncreaseCount(0);
    EXPECT_EQ(evalScript("return Town.getStackCount();"), "0");
    evalScript("Town.push(Scenario);");
    EXPECT_EQ(evalScript("return Town.getStackCount();"), "1");
    EXPECT_EQ(cap(RESOURCE_GOLD)->GetMax(), row.duringMax);
    EXPECT_EQ(cap(RESOURCE_GOLD)->GetCount(), row.duringCount);
    EXPECT_EQ(cap(RESOURCE_GOLD)->GetTrackingMax(), 0);
    // In the last row gold starts the scenario at 100, so this is an increase by -20, which must
    // be accepted too. The pop still gives 100, as nothing is carried back.
    EXPECT_TRUE(cap(RESOURCE_GOLD)->IncreaseCount(80 - row.duringCount));
    evalScript("Town.pop();");
    EXPECT_EQ(cap(RESOURCE_GOLD)->GetMax(), 500);
    EXPECT_EQ(cap(RESOURCE_GOLD)->GetCount(), row.endCount);
    EXPECT_EQ(evalScript("return Town.getStackCount();"), "0");
    // Both names are used again by the next row, so the objects have to go first.
    evalScript("Town.delete(); Scenario.delete();");
  }
}

TEST_F(ResourceTest, TwoPushesAndOnePopRestoreTheSecondState)
{
  KVResourceStack *town = makeTown();
  ScenarioResources first = {};
  ScenarioResources second = {};
  // -1 keeps a value as it is. The zeros from = {} may stay only in the backward flags, where they
  // mean that nothing is carried back.
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    first.max[i] = first.limit[i] = first.forward[i] = -1;
    second.max[i] = second.limit[i] = second.forward[i] = -1;
  }
  first.happiness = second.happiness = -1.0f;
  for (S32 j = 0; j < ITEM_COUNT; ++j)
    first.tool[j] = second.tool[j] = -1;
  first.forward[ResourceToCapIndex(RESOURCE_WOOD)] = 20;
  second.forward[ResourceToCapIndex(RESOURCE_WOOD)] = 30;
  second.happiness = 80.0f;
  second.happinessBackward = true;
  // Wood goes from 7 to 20 and then to 30. Each push records what it found, so the pops return 20
  // first and 7 after that.
  town->Push(first);
  town->Push(second);
  EXPECT_EQ(KVResourceStack::GetStackCount(), 2);
  EXPECT_FLOAT_EQ(slider()->GetCount(), 80.0f);
  slider()->SetCount(90.0f);
  town->Pop();
  EXPECT_EQ(KVResourceStack::GetStackCount(), 1);
  EXPECT_EQ(cap(RESOURCE_WOOD)->GetCount(), 20);
  // Happiness carried back: 50 before, +10 during the scenario.
  EXPECT_FLOAT_EQ(slider()->GetCount(), 60.0f);
  town->Pop();
  EXPECT_EQ(cap(RESOURCE_WOOD)->GetCount(), 7);

  // Both refusals below are seen by their console message: a pop with no state left, and a push
  // after destroy has taken the resource object away. Neither changes the stack count.
  ConsoleRecorder console;
  town->Pop();
  EXPECT_TRUE(console.has("There are no resources in the stack-- pop resource stack aborted."));
  evalScript("Town.destroy();");
  town->Push(first);
  EXPECT_TRUE(console.has("The resource stack needs to be initialized before push is called."));
  EXPECT_EQ(KVResourceStack::GetStackCount(), 0);
}

TEST_F(ResourceTest, ToolsAreSetAndCarriedBackOnTheConnection)
{
  connectLocal();
  makeTown();
  const std::string client = std::to_string(mClient->getId());
  const std::string server = std::to_string(mServer->getId());
  // Both ends of the connection get their own inventory, with item 0 in slot 0 at a count of 4.
  // The maximum of 99 leaves the counts below unclipped.
  for (const std::string &c : {client, server})
    evalScript("invCreate(" + c + "); invSetSlotCount(" + c + ", 6); invPlaceItem(" + c + ", 0, 0, 4, 99);");
  evalScript("new ScriptObject(Scenario) { isScenario = 1; dynamiteForward = 1; dynamiteBackward = 1;"
             " healthForward = 3; };");
  evalScript("Town.push(Scenario);");
  // Item 0 is dynamite and item 1 is health, which neither inventory held before the push.
  EXPECT_EQ(GetToolCount(mClient, 0), 1);
  EXPECT_EQ(GetToolCount(mClient, 1), 3);
  PlaceTool(mClient, 0, 0, 2, 99);
  evalScript("Town.pop();");
  // Dynamite: 4 before + (2 now - 4 recorded before the start count) = 2.
  EXPECT_EQ(GetToolCount(mClient, 0), 2);
  // The tool was placed through the client only, yet both ends must finish with the same count.
  EXPECT_EQ(GetToolCount(mServer, 0), 2);
  // Health has no backward flag and was absent before the push, so its 3 are gone again.
  EXPECT_EQ(GetToolCount(mClient, 1), 0);
}

// House time runs in a straight line between the nodes: from 60 at happiness 0 to 20 at 100 is
// -0.4 a point, so 50 gives 40 and 10 gives 56. Outside the nodes the nearest end holds. Below the
// minimum the time is -1 and no one is housed; a happiness equal to the minimum is enough.
TEST_F(ResourceTest, HousingCurve)
{
  KVResourceStack *town = makeTown("addHousingNode = \"0 60\"; addHousingNode = \"100 20\";"
                                   " addHousingNode = \"1 2 3\";");
  // The node with three numbers is not taken, so two remain.
  EXPECT_EQ(KVResourceStack::GetHousingNodeCount(), 2);
  const struct {
    F32 minimum, happiness, seconds;
    bool canHouse;
  } rows[] = {
    {0, 0, 60, true}, {0, 50, 40, true}, {0, 100, 20, true}, {0, 150, 20, true}, {-50, -20, 60, true},
    {10, 5, -1, false}, {10, 10, 56, true},
  };
  for (const auto &row : rows) {
    evalScript("Town.minHousingHappiness = " + std::to_string(row.minimum) + ";");
    slider()->SetCount(row.happiness);
    EXPECT_FLOAT_EQ(town->GetHouseTime(), row.seconds) << row.happiness;
    EXPECT_EQ(town->CanHouse(), row.canHouse) << row.happiness;
  }
  evalScript("Town.destroy();");
  // The nodes are of no use without a resource object to read the happiness from.
  EXPECT_FLOAT_EQ(town->GetHouseTime(), -1.0f);
  EXPECT_FALSE(town->CanHouse());
}

TEST_F(ResourceTest, SavedResourcesAndStatesRoundTrip)
{
  KVResourceStack *town = makeTown("addHousingNode = \"0 60\"; minHousingHappiness = 5;");
  evalScript("new ScriptObject(Scenario) { isScenario = 1; resourcegoldMax = 200; resourcestoneBackward = 1; };");
  evalScript("Town.push(Scenario);");
  cap(RESOURCE_GOLD)->SetMax(-100 + 300);
  // Set between the two pushes, so only the second state can hold -400 as its maximum before. The
  // negative value also shows that the sign survives the file.
  cap(RESOURCE_SAVINGS)->SetMax(-400);
  evalScript("Town.push(Scenario);");
  cap(RESOURCE_EXPERIENCE)->StoreCount(33);
  // No time passes, but the call lets the tracker see the 33, so the earned total goes into the
  // file as well.
  KVResourceStack::GetServerResource()->advanceTime(0.0f);

  const std::vector<U8> first = saved("town", [&](KVG::FileStream &s) { return town->SaveToFile(s); });
  const size_t resourceSize = 21 * KVResourceCap::SAVED_SIZE + KVResourceSlider::SAVED_SIZE + 16;
  // The two pushed states take 21 * 32 + 8 + 48 = 728 bytes each. A change to the saved form has
  // to be matched here.
  EXPECT_EQ(first.size(), resourceSize + 4 + 2 * (21 * 32 + 8 + 48) + 4 + 8 + 4 + 4 + 4);

  // Loaded without the experience part: states, nodes and minimum stay.
  evalScript("Town.pop(); Town.pop();");
  // Moved away from the saved -400, so the check after the load cannot pass on a leftover value.
  cap(RESOURCE_SAVINGS)->SetMax(10);
  ASSERT_TRUE(loaded("town", [&](KVG::FileStream &s) { return town->LoadFromFile(s, true, false); }));
  EXPECT_EQ(cap(RESOURCE_SAVINGS)->GetMax(), -400);
  EXPECT_EQ(KVResourceStack::GetStackCount(), 0);
  EXPECT_EQ(cap(RESOURCE_EXPERIENCE)->GetCount(), 0);

  ASSERT_TRUE(loaded("town", [&](KVG::FileStream &s) { return town->LoadFromFile(s, true, true); }));
  EXPECT_EQ(KVResourceStack::GetStackCount(), 2);
  // State 0 is the newest one: it comes from the second push, made after the maximum became -400.
  EXPECT_EQ(KVResourceStack::GetSavedState(0).maxBefore[ResourceToCapIndex(RESOURCE_SAVINGS)], -400);
  EXPECT_EQ(cap(RESOURCE_EXPERIENCE)->GetCount(), 33);
  EXPECT_FLOAT_EQ(KVResource::GetExperienceEarned(), 33.0f);
  EXPECT_EQ(saved("again", [&](KVG::FileStream &s) { return town->SaveToFile(s); }), first);

  // A marker that does not match fails the load.
  std::vector<U8> bad = first;
  // One flipped bit in the last byte is enough to spoil the marker.
  bad.back() ^= 1;
  FILE *f = fopen(tempPath("bad").c_str(), "wb");
  fwrite(bad.data(), 1, bad.size(), f);
  fclose(f);
  EXPECT_FALSE(loaded("bad", [&](KVG::FileStream &s) { return town->LoadFromFile(s, true, true); }));
  // No resource object: nothing is written.
  evalScript("Town.destroy();");
  KVG::FileStream stream(KVString(tempPath("none").c_str()), KVG::FileStream::Write);
  EXPECT_FALSE(town->SaveToFile(stream));
  EXPECT_EQ(stream.GetPosition(), 0);
}

// A client ghost of a stack is not counted; the last server stack to go
// frees the resource object.
TEST_F(ResourceTest, GhostsStayOutOfTheStackCountOverUdp)
{
  KVResourceStack *town = makeTown();
  EXPECT_EQ(KVResourceStack::GetServerStackCount(), 1);
  connectUdp();
  KVResourceStack *ghost = nullptr;
  // The ghost exists on the client before its resource is known, so the wait covers both. Until
  // the server has given the stack an index there is nothing to resolve.
  ASSERT_TRUE(pumpUntil([&] {
    const S32 index = mServer->getGhostIndex(town);
    ghost = index < 0 ? nullptr : dynamic_cast<KVResourceStack *>(mClient->resolveGhost(index));
    return ghost && ghost->GetResourceObj();
  }));
  EXPECT_EQ(KVResourceStack::GetServerStackCount(), 1);
  // A native stack made and dropped on the stack is not counted either.
  {
    // It shares the server's resource object without owning it: when it goes out of scope, the
    // resource must still be there.
    KVResourceStack local;
    EXPECT_EQ(local.GetResourceObj(), KVResourceStack::GetServerResource());
  }
  EXPECT_NE(KVResourceStack::GetServerResource(), nullptr);
  // Taken before the delete, because cap needs the resource object that goes away with the town.
  const SimObjectId goldId = cap(RESOURCE_GOLD)->getId();
  town->deleteObject();
  EXPECT_EQ(KVResourceStack::GetServerStackCount(), 0);
  EXPECT_EQ(KVResourceStack::GetServerResource(), nullptr);
  EXPECT_EQ(Sim::findObjectById(goldId), nullptr);
}

TEST_F(ResourceTest, TheClientSeesTheResourcesThroughItsStackGhostOverUdp)
{
  KVResourceStack *town = makeTown();
  cap(RESOURCE_STONE)->StoreMin(0);
  cap(RESOURCE_STONE)->StoreMax(150);
  cap(RESOURCE_STONE)->StoreCount(120);
  connectUdp();
  KVResource *clientResource = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    const S32 index = mServer->getGhostIndex(town);
    KVResourceStack *ghost = index < 0 ? nullptr : dynamic_cast<KVResourceStack *>(mClient->resolveGhost(index));
    // Cleared again on each pass, so a pointer from an earlier pass is never kept. The stack, the
    // resource and its parts may arrive at different times, hence the checks one by one.
    clientResource = ghost ? ghost->GetResourceObj() : nullptr;
    return clientResource && clientResource->GetCap(RESOURCE_STONE) && clientResource->GetSlider();
  }));
  EXPECT_NE(clientResource, KVResourceStack::GetServerResource());
  EXPECT_TRUE(clientResource->isGhost());
  KVResourceCap *stone = clientResource->GetCap(RESOURCE_STONE);
  EXPECT_TRUE(pumpUntil([&] { return stone->GetCount() == 120; }));
  EXPECT_EQ(clientResource->GetCap(RESOURCE_GOLD)->GetCount(), 100);
  EXPECT_EQ(clientResource->GetCap(RESOURCE_GOLD)->GetMax(), 500);

  // The maximum falls from 150 to 50 and pulls the count of 120 down with it, so both must reach
  // the client as 50. The slider goes from 50 to 75.
  EXPECT_TRUE(cap(RESOURCE_STONE)->DecreaseMax(100));
  EXPECT_TRUE(slider()->IncreaseCount(25.0f));
  EXPECT_TRUE(pumpUntil([&] { return stone->GetMax() == 50 && stone->GetCount() == 50; }));
  EXPECT_TRUE(pumpUntil([&] { return clientResource->GetSlider()->GetCount() == 75.0f; }));
  // The ghost refuses changes of its own.
  EXPECT_FALSE(stone->IncreaseCount(1));
  EXPECT_FALSE(clientResource->GetSlider()->SetCount(1.0f));
  // Read through the ghost's own id: the refused increase left its 50 alone.
  EXPECT_EQ(evalScript("return " + std::to_string(stone->getId()) + ".getCount();"), "50");
}

// The town made before a UDP connection goes out as ghost-always objects:
// until the client confirms them, neither the stack nor the resource names
// a part by its index (the bit stays for the next update), and the client's
// stack then reaches every cap and the slider.
TEST_F(ResourceTest, PartsAreNamedOnceTheClientConfirmsTheGhostAlwaysObjects)
{
  KVResourceStack *town = makeTown();
  KVResource *resource = KVResourceStack::GetServerResource();
  connectUdp();
  const S32 resourceIndex = mServer->getGhostIndex(resource);
  ASSERT_NE(resourceIndex, -1);
  const GhostRecord *record = mServer->getGhostRecord(U32(resourceIndex));
  // ScopedEvent still being set shows that the client has not confirmed the object yet, which the
  // early checks depend on. Pumping the connection before them would take that state away.
  ASSERT_TRUE(record && (record->flags & GhostRecord::ScopedEvent));
  // One buffer serves all four streams, since what is written is never read back; only the mask
  // that packUpdate returns counts.
  U8 buffer[1500];
  BitStream early(buffer, sizeof(buffer));
  EXPECT_NE(resource->packUpdate(mServer, KVResource::ResourceMask, &early) & KVResource::ResourceMask, 0u);
  BitStream earlyStack(buffer, sizeof(buffer));
  EXPECT_NE(town->packUpdate(mServer, KVResourceStack::ResourceMask, &earlyStack) & KVResourceStack::ResourceMask,
            0u);

  KVResource *clientResource = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    const S32 index = mServer->getGhostIndex(town);
    KVResourceStack *ghost = index < 0 ? nullptr : dynamic_cast<KVResourceStack *>(mClient->resolveGhost(index));
    clientResource = ghost ? ghost->GetResourceObj() : nullptr;
    return clientResource && clientResource->GetSlider();
  }));
  // Both ends must mean the same object: the one reached through the stack is the one the server's
  // index names, and the loop checks the same for each cap.
  EXPECT_EQ(clientResource, mClient->resolveGhost(resourceIndex));
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    KVResourceCap *part = clientResource->GetCap(CapIndexToResource(i));
    ASSERT_NE(part, nullptr) << CapIndexToString(i);
    EXPECT_EQ(part, mClient->resolveGhost(mServer->getGhostIndex(resource->GetCap(CapIndexToResource(i)))));
  }
  BitStream late(buffer, sizeof(buffer));
  // Once the parts can be named, the bit is no longer handed back, so the update is not repeated.
  EXPECT_EQ(resource->packUpdate(mServer, KVResource::ResourceMask, &late) & KVResource::ResourceMask, 0u);
  BitStream lateStack(buffer, sizeof(buffer));
  EXPECT_EQ(town->packUpdate(mServer, KVResourceStack::ResourceMask, &lateStack) & KVResourceStack::ResourceMask, 0u);
}
