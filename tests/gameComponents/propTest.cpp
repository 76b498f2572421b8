// The prop component: shares and takes from its pools, collectors, growth,
// the save record, the take-over on an upgrade and its ghost on a client.
#include "componentTestEnv.h"
#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/Components/cCmpProp.h"
#include "game/AI/cCmpAI.h"
#include "game/Saving/kvSaveManager.h"
#include "math/mRandom.h"
#include "objTestEnv.h"

using namespace KVG;

namespace {

const char *kPropData =
  "datablock CCmpPropData(TreeData) { collectTime = 8; collectCount = 4; collectorMax = 2;"
  "  collectorType = \"Woodsman Settler\"; workAnimation = \"chop\";"
  "  workItem = \"axe 1 male\"; workItem = \"basket 2 female\"; workItem = \"saw 3\"; };"
  "datablock CCmpPropData(StoneData) { collectTime = 3; collectCount = 3; };"
  "datablock CCmpPropData(PickupData) { collectCount = 1; };"
  "datablock CCmpPropData(RockData) { tag = 1; };"
  "datablock CCmpPropData(SaplingData) { collectTime = 4; collectCount = 2; startScale = 0.2; endScale = 1;"
  "  startScaleTime = 0; stopScaleTime = 10; startTranslateTime = 1; stopTranslateTime = 5; };"
  "datablock CCmpPropData(BurstData) { startScale = 0.5; endScale = 2; startScaleTime = 3; stopScaleTime = 3;"
  "  startTranslateTime = 2; stopTranslateTime = 2; };"
  "datablock KVGameObjData(Woodsman) { tag = 1; };"
  "datablock KVGameObjData(Settler) { tag = 1; };"
  "datablock KVGameObjData(Miner) { tag = 1; };"
  "$report = \"\";"
  "function SendProductionToClient(%who, %what) { $report = $report @ %who @ \":\" @ %what @ \" \"; }"
  "function InvForceItemInInventory(%i) { $report = $report @ \"inv\" @ %i @ \" \"; }";

} // namespace

class PropTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    mRouter->Init();
    CCmpProp::RegisterComponent(mObjects);
    gGlobalRandom.setSeed(77);
    evalScript(kPropData);
  }
  void TearDown() override
  {
    KVSaveManager::ClearIdMaps();
    PairTest::TearDown();
  }
  ICmpProp *makeProp(const char *data, KVGameObj *owner = nullptr)
  {
    if (!owner)
      owner = makeObject(OST_NEUTRAL);
    IComponent *component =
      mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject(data)));
    EXPECT_NE(component, nullptr);
    EXPECT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
    return dynamic_cast<ICmpProp *>(component);
  }
  TestObj *makeCollector(const char *data)
  {
    TestObj *object = new TestObj;
    object->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject(data)));
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }
  static std::string call(ICmpProp *prop, const std::string &method, const std::string &args = "")
  {
    return evalScript("return " + std::to_string(prop->getId()) + "." + method + "(" + args + ");");
  }
  static std::string report() { return Con::getVariable("$report"); }
  // Two settlers fell a tree over its cycles until it is empty while the
  // client watches; then a sapling grows, its phases ending on the client.
  void harvestAndGrow(bool udp);
};

TEST_F(PropTest, SharesTakeTheInitialAmountOverTheCycles)
{
  struct Row {
    const char *data;
    const char *setup; // script on the component %c
    S32 type;
    std::vector<S32> takes;
  };
  const Row rows[] = {
    {"TreeData", "%c.setResourcePool(2, 10);", 2, {2, 3, 2, 3, 0}},
    {"StoneData", "%c.setResourcePool(3, 10);", 3, {3, 3, 4, 0}},
    {"PickupData", "%c.setResourcePool(1, 7);", 1, {7, 0}},
    {"RockData", "%c.setResourcePool(5, 5);", 5, {5, 0}},
    // Lowered later, the shares still come from the first amount.
    {"TreeData", "%c.setResourcePool(2, 10); %c.setResourcePool(2, 4);", 2, {2, 2, 0}},
    // A pool set through its field is harvestable.
    {"TreeData", "%c.poolwood = 10;", 2, {2, 3, 2, 3, 0}},
    {"StoneData", "%c.poolmission9 = 6;", 21, {2, 2, 2, 0}},
    // Happiness has no pool.
    {"TreeData", "%c.setResourcePool(9, 10);", 9, {0}},
  };
  for (const Row &row : rows) {
    ICmpProp *prop = makeProp(row.data);
    evalScript("%c = " + std::to_string(prop->getId()) + ";" + row.setup);
    std::vector<S32> takes;
    for (size_t i = 0; i < row.takes.size(); ++i)
      takes.push_back(dAtoi(call(prop, "TakeResource", std::to_string(row.type)).c_str()));
    EXPECT_EQ(takes, row.takes) << row.data << " " << row.setup;
    EXPECT_TRUE(prop->IsEmpty()) << row.setup;
  }

  // Items: 4 saplings over 4 cycles; the take reports the item.
  ICmpProp *prop = makeProp("TreeData");
  prop->SetItemPool(26, 4);
  EXPECT_EQ(prop->GetCurrent(26), 4);
  prop->SetItemPool(21, 4);
  EXPECT_EQ(prop->GetCurrent(21), 0);
  TestObj *woodsman = makeCollector("Woodsman");
  ASSERT_TRUE(prop->AddCollector(woodsman->getId()));
  Con::setVariable("$report", "");
  EXPECT_EQ(call(prop, "takeItem", "26"), "1");
  EXPECT_EQ(report(), std::to_string(woodsman->getId()) + ":1 tree inv4 ");
}

TEST_F(PropTest, TakeAmountSuppliesWhatThePoolAndRemainderHold)
{
  struct Row {
    const char *data;
    S32 pool;
    F32 amount;
    F32 unsupplied;
    S32 current;
    F32 remainder;
    const char *report;
  };
  const Row rows[] = {
    {"TreeData", 4, 2.5f, 0.0f, 1, 0.5f, "2 wood"},
    {"TreeData", 4, 7.0f, 3.0f, 0, 0.0f, "4 wood"},
    {"TreeData", 4, 4.0f, 0.0f, 0, 0.0f, "4 wood"},
    {"TreeData", 0, 3.0f, 3.0f, 0, 0.0f, ""},
    // Neither pickup nor collectable: taken, but not reported.
    {"RockData", 4, 1.0f, 0.0f, 3, 0.0f, ""},
  };
  TestObj *woodsman = makeCollector("Woodsman");
  for (const Row &row : rows) {
    ICmpProp *prop = makeProp(row.data);
    prop->SetResourcePool(RESOURCE_WOOD, row.pool);
    if (!dStrcmp(row.data, "TreeData")) {
      ASSERT_TRUE(prop->AddCollector(woodsman->getId()));
    }
    Con::setVariable("$report", "");
    EXPECT_FLOAT_EQ(prop->TakeAmount(RESOURCE_WOOD, row.amount), row.unsupplied) << row.amount;
    EXPECT_EQ(prop->GetCurrent(RESOURCE_WOOD), row.current) << row.amount;
    EXPECT_NEAR(prop->GetRemainder(RESOURCE_WOOD), row.remainder, 1e-4) << row.amount;
    const std::string expected = *row.report ? std::to_string(woodsman->getId()) + ":" + row.report + " " : "";
    EXPECT_EQ(report(), expected) << row.amount;
  }
  // A resource type without a pool supplies nothing.
  ICmpProp *prop = makeProp("TreeData");
  EXPECT_FLOAT_EQ(prop->TakeAmount(RESOURCE_HAPPINESS, 2.0f), 2.0f);
}

TEST_F(PropTest, CollectorsByTypeUpToTheMaximum)
{
  ICmpProp *tree = makeProp("TreeData");
  TestObj *woodsman = makeCollector("Woodsman");
  TestObj *settler = makeCollector("Settler");
  TestObj *miner = makeCollector("Miner");
  TestObj *third = makeCollector("Settler");

  // The count reaching "collectorMax" (2) is the maximum, not any other count.
  EXPECT_FALSE(tree->HasMaxCollector());
  EXPECT_FALSE(tree->CanAddCollector(miner->getId()));
  EXPECT_TRUE(tree->AddCollector(woodsman->getId()));
  EXPECT_FALSE(tree->AddCollector(woodsman->getId()));
  EXPECT_FALSE(tree->HasMaxCollector());
  EXPECT_EQ(call(tree, "HasMaxCollector"), "0");
  EXPECT_TRUE(tree->AddCollector(settler->getId()));
  EXPECT_TRUE(tree->HasMaxCollector());
  EXPECT_EQ(call(tree, "HasMaxCollector"), "1");
  EXPECT_FALSE(tree->CanAddCollector(third->getId()));
  EXPECT_FALSE(tree->AddCollector(third->getId()));

  // Types match exactly, case included; an empty list admits any game object with a data block.
  EXPECT_TRUE(tree->IsCollectorTypeValid("Settler"));
  EXPECT_FALSE(tree->IsCollectorTypeValid("settler"));
  EXPECT_EQ(call(tree, "IsCollectorTypeValid", "\"Woodsman\""), "1");
  ICmpProp *stone = makeProp("StoneData");
  EXPECT_TRUE(stone->AddCollector(miner->getId()));
  const std::string scriptObject = evalScript("return new ScriptObject();");
  EXPECT_FALSE(stone->CanAddCollector(U32(dAtoi(scriptObject.c_str()))));

  // Removal keeps the order of the others; an absent id changes nothing.
  tree->RemoveCollector(miner->getId());
  EXPECT_EQ(tree->GetCollectorCount(), 2);
  call(tree, "RemoveCollector", std::to_string(woodsman->getId()));
  EXPECT_EQ(tree->GetCollectorCount(), 1);
  EXPECT_EQ(tree->GetCollector(0), settler->getId());
  EXPECT_EQ(tree->GetCollector(1), 0u);
  EXPECT_TRUE(tree->AddCollector(third->getId()));
  EXPECT_EQ(call(tree, "GetCollector", "1"), std::to_string(third->getId()));

  // Work items by gender; the animation falls back to "pickup".
  EXPECT_EQ(call(tree, "getWorkItem", "1, 2"), "saw");
  EXPECT_EQ(call(tree, "getWorkItem", "0, 2"), "basket");
  EXPECT_EQ(call(tree, "getWorkItem", "1, 0"), "basket");
  EXPECT_EQ(call(tree, "getWorkItemMount", "2, 0"), "3");
  EXPECT_EQ(call(tree, "getWorkItem", "3, 0"), "");
  EXPECT_EQ(call(tree, "getWorkAnimation"), "chop");
  EXPECT_EQ(call(stone, "getWorkAnimation"), "pickup");

  // The AI and the character component see collectable props.
  ASSERT_NE(CCmpAI::sIsCollectableProp, nullptr);
  EXPECT_TRUE(CCmpAI::sIsCollectableProp(S32(tree->GetOwnerId())));
  ICmpProp *pickup = makeProp("PickupData");
  EXPECT_FALSE(CCmpAI::sIsCollectableProp(S32(pickup->GetOwnerId())));
  EXPECT_FALSE(CCmpAI::sIsCollectableProp(S32(woodsman->getId())));
}

TEST_F(PropTest, KindsTypeMaskAndNotifications)
{
  evalScript("$calls = \"\";"
             "function PropServer::onInitialize(%this, %a) { $calls = $calls @ \"init \"; }"
             "function PropServer::onAdd(%this, %a) { $calls = $calls @ \"add \"; }");
  struct Row {
    const char *data;
    bool pickup, collectable, typed;
  };
  for (const Row &row : {Row{"TreeData", false, true, true}, Row{"PickupData", true, false, true},
                         Row{"RockData", false, false, false}}) {
    ICmpProp *prop = makeProp(row.data);
    EXPECT_EQ(prop->IsPickup(), row.pickup) << row.data;
    EXPECT_EQ(prop->IsCollectable(), row.collectable) << row.data;
    EXPECT_EQ((prop->getTypeMask() & ICmpProp::PropObjectType) != 0, row.typed) << row.data;
    EXPECT_STREQ(prop->getName(), "PropServer");
  }
  // A carry mount makes any prop one.
  ICmpProp *rock = makeProp("RockData");
  evalScript(std::to_string(rock->getId()) + ".carry = \"mount1\";");
  EXPECT_TRUE(rock->IsCarryProp());
  EXPECT_NE(rock->getTypeMask() & ICmpProp::PropObjectType, 0u);
  EXPECT_EQ(call(rock, "IsCarryProp"), "1");

  // Cleared before its first update, the prop skips "onInitialize" but not "onAdd".
  Con::setVariable("$calls", "");
  ICmpProp *tree = makeProp("TreeData");
  ICmpProp *cleared = makeProp("TreeData");
  cleared->ClearPools();
  tree->Update(0.0f, 0);
  EXPECT_EQ(std::string(Con::getVariable("$calls")), "init add ");
  cleared->Update(0.0f, 0);
  EXPECT_EQ(std::string(Con::getVariable("$calls")), "init add add ");
  tree->Update(0.1f, 0);
  EXPECT_EQ(std::string(Con::getVariable("$calls")), "init add add ");

  EXPECT_EQ(call(tree, "isJobProp"), "0");
  tree->SetResourcePool(RESOURCE_WOOD, 3);
  EXPECT_EQ(call(tree, "isJobProp"), "1");
  EXPECT_EQ(call(tree, "isPickUpProp"), "0");

  // The map's object searches take a prop that holds something and is not growing.
  KVGameObj *owner = tree->GetOwner();
  EXPECT_TRUE(owner->isPropReady());
  tree->StartGrowth();
  EXPECT_FALSE(owner->isPropReady());
  tree->EndGrowth();
  EXPECT_TRUE(owner->isPropReady());
  tree->ClearPools();
  EXPECT_FALSE(owner->isPropReady());
}

TEST_F(PropTest, GrowthRatesAndPhasesOnTheServer)
{
  TestObj *owner = makeObject(OST_NEUTRAL);
  owner->setPosition(Point3F(5.0f, 5.0f, 3.0f));
  // The growth sinks the owner by its box height.
  const F32 h = owner->getObjBox().max.z - owner->getObjBox().min.z;
  ASSERT_GT(h, 0.0f);
  ICmpProp *sapling = makeProp("SaplingData", owner);

  EXPECT_FLOAT_EQ(sapling->StartGrowth(), 10.0f);
  EXPECT_TRUE(sapling->IsGrowing());
  EXPECT_NEAR(sapling->GetScaleRate(), 0.08f, 1e-6);
  EXPECT_FLOAT_EQ(sapling->GetVerticalRate(), h / 4.0f);
  EXPECT_FLOAT_EQ(sapling->GetFinalHeight(), 3.0f);
  EXPECT_FLOAT_EQ(owner->getPosition().z, 3.0f - h);
  EXPECT_FLOAT_EQ(owner->getScale().x, 0.2f);
  EXPECT_FALSE(owner->CanBeDamaged());

  // The rise waits for its start time; the scaling starts at once.
  sapling->Update(0.5f, 0);
  EXPECT_NEAR(owner->getScaleRate(), 0.08f, 1e-6);
  EXPECT_FLOAT_EQ(owner->getVerticalRate(), 0.0f);
  sapling->Update(0.5f, 0);
  EXPECT_FLOAT_EQ(owner->getVerticalRate(), h / 4.0f);
  EXPECT_FLOAT_EQ(sapling->GetTranslateStart(), -1.0f);
  // The server never ends a growth by itself.
  for (S32 i = 0; i < 40; ++i)
    sapling->Update(1.0f, 0);
  EXPECT_TRUE(sapling->IsGrowing());

  sapling->EndGrowth();
  EXPECT_FALSE(sapling->IsGrowing());
  EXPECT_TRUE(owner->CanBeDamaged());
  EXPECT_FLOAT_EQ(owner->getScale().x, 1.0f);
  EXPECT_FLOAT_EQ(owner->getScaleRate(), 0.0f);
  EXPECT_FLOAT_EQ(owner->getVerticalRate(), 0.0f);
  EXPECT_FLOAT_EQ(sapling->GetScaleStart(), -1.0f);

  // Spans of 0: the whole height and scale difference per second.
  ICmpProp *burst = makeProp("BurstData", makeObject(OST_NEUTRAL));
  EXPECT_FLOAT_EQ(burst->StartGrowth(), 3.0f);
  EXPECT_FLOAT_EQ(burst->GetScaleRate(), 1.5f);
  EXPECT_FLOAT_EQ(burst->GetVerticalRate(), h);

  // Without an owner nothing starts.
  IComponent *loose =
    mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("SaplingData")));
  ICmpProp *unowned = dynamic_cast<ICmpProp *>(loose);
  ASSERT_NE(unowned, nullptr);
  EXPECT_FLOAT_EQ(unowned->StartGrowth(), 0.0f);
  EXPECT_FALSE(unowned->IsGrowing());
}

TEST_F(PropTest, UpgradeTakesWhatWasTakenFromTheOldProp)
{
  ICmpProp *old = makeProp("TreeData");
  old->SetResourcePool(RESOURCE_WOOD, 10);
  old->SetResourcePool(RESOURCE_GOLD, 3);
  EXPECT_EQ(old->TakeShare(RESOURCE_WOOD), 2);
  EXPECT_EQ(old->TakeShare(RESOURCE_GOLD), 0);
  evalScript(std::to_string(old->getId()) + ".carry = \"hand\";");

  ICmpProp *bigger = makeProp("StoneData", makeObject(OST_NEUTRAL));
  bigger->SetResourcePool(RESOURCE_WOOD, 12);
  bigger->SetResourcePool(RESOURCE_GOLD, 1);
  bigger->CopyFrom(old);
  EXPECT_EQ(bigger->GetCurrent(ICmpProp::ResourceSlot(RESOURCE_WOOD)), 10);
  EXPECT_EQ(bigger->GetCurrent(ICmpProp::ResourceSlot(RESOURCE_GOLD)), 1);
  EXPECT_FLOAT_EQ(bigger->GetRemainder(ICmpProp::ResourceSlot(RESOURCE_WOOD)), 0.5f);
  EXPECT_STREQ(bigger->mCarry, "hand");
  EXPECT_NE(bigger->getTypeMask() & ICmpProp::PropObjectType, 0u);
}

TEST_F(PropTest, SaveRecordRoundTrips)
{
  TestObj *owner = makeObject(OST_NEUTRAL);
  ICmpProp *tree = makeProp("TreeData", owner);
  tree->SetResourcePool(RESOURCE_WOOD, 10);
  tree->SetItemPool(22, 2);
  tree->TakeShare(RESOURCE_WOOD);
  TestObj *woodsman = makeCollector("Woodsman");
  TestObj *settler = makeCollector("Settler");
  woodsman->SetSaveID(41);
  settler->SetSaveID(42);
  ASSERT_TRUE(tree->AddCollector(woodsman->getId()));
  ASSERT_TRUE(tree->AddCollector(settler->getId()));
  evalScript(std::to_string(tree->getId()) + ".carry = \"back\";");
  // Without a client the growing prop has no client-side object: growing 1, present 0.
  ASSERT_GT(tree->StartGrowth(), -1.0f);

  const std::vector<U8> first = savedBytes("prop", [&](KVG::FileStream &s) { return tree->SaveToFile(s); });
  // 3 x 28 x 4 bytes of pools, growing and present, count and two ids, "back".
  ASSERT_EQ(first.size(), size_t(336 + 2 + 12 + 5));
  EXPECT_EQ(first[336], 1);
  EXPECT_EQ(first[337], 0);

  // Settler is gone before the load: its id is skipped.
  KVSaveManager::ClearIdMaps();
  ASSERT_TRUE(KVSaveManager::MapSavedIds(41, 0, woodsman->getId()));
  ICmpProp *copy = makeProp("TreeData");
  ASSERT_TRUE(loadBytes("prop", first, [&](KVG::FileStream &s) { return copy->LoadFromFile(s); }));
  EXPECT_EQ(copy->GetCollectorCount(), 1);
  EXPECT_EQ(copy->GetCollector(0), woodsman->getId());
  EXPECT_TRUE(copy->IsGrowing());
  EXPECT_FLOAT_EQ(copy->GetScaleStart(), -1.0f);
  EXPECT_STREQ(copy->mCarry, "back");
  EXPECT_NE(copy->getTypeMask() & ICmpProp::PropObjectType, 0u);
  EXPECT_EQ(copy->GetCurrent(2), 8);
  EXPECT_EQ(copy->GetInitial(2), 10);

  // Saved again with both collectors there, the bytes are the same.
  ASSERT_TRUE(KVSaveManager::MapSavedIds(42, 0, settler->getId()));
  ICmpProp *again = makeProp("TreeData");
  ASSERT_TRUE(loadBytes("prop", first, [&](KVG::FileStream &s) { return again->LoadFromFile(s); }));
  EXPECT_EQ(savedBytes("again", [&](KVG::FileStream &s) { return again->SaveToFile(s); }), first);

  // A collector deleted before the save is written as 0.
  settler->deleteObject();
  const std::vector<U8> gone = savedBytes("gone", [&](KVG::FileStream &s) { return tree->SaveToFile(s); });
  ASSERT_EQ(gone.size(), first.size());
  EXPECT_EQ(gone[342], 41);
  EXPECT_EQ(gone[346], 0);

  // Every short record fails, and so do collector counts no record holds.
  ICmpProp *target = makeProp("TreeData");
  for (size_t cut = 0; cut < first.size(); ++cut) {
    std::vector<U8> shortRecord(first.begin(), first.begin() + std::ptrdiff_t(cut));
    EXPECT_FALSE(loadBytes("short", shortRecord, [&](KVG::FileStream &s) { return target->LoadFromFile(s); })) << cut;
  }
  for (U8 high : {U8(0xff), U8(0x7f)}) {
    std::vector<U8> bad = first;
    bad[341] = high;
    EXPECT_FALSE(loadBytes("count", bad, [&](KVG::FileStream &s) { return target->LoadFromFile(s); }));
  }
}

void PropTest::harvestAndGrow(bool udp)
{
  evalScript("$growthEnd = 0; function PropClient::OnGrowthEnd(%this) { $growthEnd++; }");
  TestObj *owner = makeObject(OST_NEUTRAL);
  TestObj *woodsman = makeCollector("Woodsman");
  TestObj *settler = makeCollector("Settler");
  if (udp)
    connectUdp();
  else
    connectLocal();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(owner) && ghostOf(woodsman) && ghostOf(settler); }));
  ICmpProp *tree = makeProp("TreeData", owner);
  evalScript(std::to_string(tree->getId()) + ".poolwood = 10;");
  ASSERT_TRUE(tree->AddCollector(woodsman->getId()));
  ASSERT_TRUE(tree->AddCollector(settler->getId()));
  ICmpProp *ghost = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    KVGameObj *ownerGhost = ghostOf(owner);
    ghost = ownerGhost ? dynamic_cast<ICmpProp *>(mObjects->QueryInterface(ownerGhost->getId(), CID_PROP)) : nullptr;
    return ghost && ghost->GetCollectorCount() == 2 && ghost->GetCurrent(2) == 10;
  }));
  EXPECT_STREQ(ghost->getName(), "PropClient");
  EXPECT_EQ(ghost->GetCollector(0), ghostOf(woodsman)->getId());
  EXPECT_EQ(ghost->GetInitial(2), 10);

  // Each take reports to the first collector; the client follows every cycle.
  Con::setVariable("$report", "");
  std::vector<std::pair<S32, S32>> cycles; // (taken, left on the client)
  while (call(tree, "isEmpty") == "0" && cycles.size() < 10) {
    const S32 taken = dAtoi(call(tree, "TakeResource", "2").c_str());
    const S32 left = tree->GetCurrent(2);
    ASSERT_TRUE(pumpUntil([&] { return ghost->GetCurrent(2) == left; }));
    cycles.push_back({taken, ghost->GetCurrent(2)});
  }
  const std::vector<std::pair<S32, S32>> expected = {{2, 8}, {3, 5}, {2, 3}, {3, 0}};
  EXPECT_EQ(cycles, expected);
  const std::string who = std::to_string(woodsman->getId());
  EXPECT_EQ(report(), who + ":2 wood " + who + ":3 wood " + who + ":2 wood " + who + ":3 wood ");

  // A collector leaves; the client list follows.
  tree->RemoveCollector(woodsman->getId());
  ASSERT_TRUE(pumpUntil([&] { return ghost->GetCollectorCount() == 1; }));
  EXPECT_EQ(ghost->GetCollector(0), ghostOf(settler)->getId());

  // A sapling grows: the server sets the rates, the client ends both phases.
  TestObj *seed = makeObject(OST_NEUTRAL);
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(seed) != nullptr; }));
  ICmpProp *sapling = makeProp("SaplingData", seed);
  KVGameObj *seedGhost = ghostOf(seed);
  ICmpProp *saplingGhost = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    saplingGhost = dynamic_cast<ICmpProp *>(mObjects->QueryInterface(seedGhost->getId(), CID_PROP));
    return saplingGhost != nullptr;
  }));
  EXPECT_FLOAT_EQ(sapling->StartGrowth(), 10.0f);
  sapling->Update(1.0f, 0);
  ASSERT_TRUE(pumpUntil([&] { return saplingGhost->IsGrowing() && seedGhost->getScaleRate() != 0.0f; }));
  EXPECT_FLOAT_EQ(saplingGhost->GetEndScale(), 1.0f);
  // In one process the server sees the client's copy; over the network it has none.
  EXPECT_EQ(sapling->IsGrowingAndScaling(), !udp);
  if (!udp) {
    // Saved while the client shows it, the growth takes the client's rates along.
    const std::vector<U8> growing = savedBytes("growing", [&](KVG::FileStream &s) { return sapling->SaveToFile(s); });
    ASSERT_EQ(growing.size(), size_t(336 + 4 + 32 + 16 + 4 + 1));
    EXPECT_EQ(growing[337], 1);
    TestObj *other = makeObject(OST_NEUTRAL);
    ICmpProp *loaded = makeProp("SaplingData", other);
    ASSERT_TRUE(loadBytes("growing", growing, [&](KVG::FileStream &s) { return loaded->LoadFromFile(s); }));
    EXPECT_TRUE(loaded->IsGrowing());
    EXPECT_FLOAT_EQ(other->getScaleRate(), seedGhost->getScaleRate());
    EXPECT_FLOAT_EQ(other->getScale().x, seedGhost->getScale().x);
    EXPECT_FLOAT_EQ(loaded->GetEndScale(), 1.0f);
  }
  // The client's frames move the ghost until both phases have reached their ends.
  for (S32 step = 0; step < 200 && saplingGhost->IsGrowing(); ++step) {
    seedGhost->advanceTime(0.1f);
    saplingGhost->Update(0.1f, 0);
  }
  EXPECT_FALSE(saplingGhost->IsGrowing());
  EXPECT_EQ(Con::getIntVariable("$growthEnd"), 1);
  EXPECT_FLOAT_EQ(seedGhost->getScale().x, 1.0f);
  EXPECT_FLOAT_EQ(seedGhost->getScaleRate(), 0.0f);
}

TEST_F(PropTest, TreeHarvestedByCollectorsAndGrowthSeenOnTheClient) { harvestAndGrow(false); }

TEST_F(PropTest, TreeHarvestedAndGrownOverUdp) { harvestAndGrow(true); }

// A collector made before its prop, both before a UDP connection, so that
// the prop travels first: its collectors reach the client once the
// collector's ghost is there.
TEST_F(PropTest, ACollectorGhostedAfterItsPropIsInThePropsListOnTheClient)
{
  TestObj *miner = makeCollector("Miner");
  evalScript("datablock CCmpPropData(CrowdData) { collectTime = 3; collectCount = 3; collectorMax = 3; };");
  ICmpProp *crowd = makeProp("CrowdData", makeObject(OST_NEUTRAL));
  ASSERT_TRUE(crowd->AddCollector(miner->getId()));
  connectUdp();
  EXPECT_TRUE(pumpUntil([&] {
    KVGameObj *ownerGhost = ghostOf(crowd->GetOwner());
    ICmpProp *ghost =
      ownerGhost ? dynamic_cast<ICmpProp *>(mObjects->QueryInterface(ownerGhost->getId(), CID_PROP)) : nullptr;
    return ghost && ghostOf(miner) && ghost->GetCollectorCount() == 1 &&
           ghost->GetCollector(0) == ghostOf(miner)->getId();
  }));
}

// The collectors group goes out complete only once every collector has a
// ghost on the connection.
TEST_F(PropTest, CollectorsGroupWaitsForEveryGhost)
{
  connectLocal();
  TestObj *a = makeCollector("Miner");
  TestObj *b = makeCollector("Miner");
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(a) && ghostOf(b); }));
  evalScript("datablock CCmpPropData(CrowdData) { collectTime = 3; collectCount = 3; collectorMax = 3; };");
  ICmpProp *crowd = makeProp("CrowdData", makeObject(OST_NEUTRAL));
  ASSERT_TRUE(crowd->AddCollector(a->getId()));
  ASSERT_TRUE(crowd->AddCollector(b->getId()));
  TestObj *late = makeCollector("Miner");
  ASSERT_TRUE(crowd->AddCollector(late->getId()));
  // Packed before the late one has a ghost: incomplete, the bit stays.
  U8 buffer[1500];
  BitStream stream(buffer, sizeof(buffer));
  const U32 left = crowd->packUpdate(mServer, ICmpProp::CollectorsMask, &stream);
  EXPECT_NE(left & ICmpProp::CollectorsMask, 0u);

  ASSERT_TRUE(pumpUntil([&] {
    KVGameObj *ownerGhost = ghostOf(crowd->GetOwner());
    ICmpProp *ghost =
      ownerGhost ? dynamic_cast<ICmpProp *>(mObjects->QueryInterface(ownerGhost->getId(), CID_PROP)) : nullptr;
    return ghost && ghost->GetCollectorCount() == 3;
  }));
  BitStream again(buffer, sizeof(buffer));
  EXPECT_EQ(crowd->packUpdate(mServer, ICmpProp::CollectorsMask, &again) & ICmpProp::CollectorsMask, 0u);
}
