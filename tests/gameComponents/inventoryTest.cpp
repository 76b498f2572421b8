// The image prop data's combat bonus, the inventory component's slots,
// equipping, totals, save record and its ghosts on two connections.
#include "componentTestEnv.h"
#include "console/core/console.h"
#include "game/AI/Combat/combatLinks.h"
#include "game/Components/cCmpInventory.h"
#include "game/Components/imagePropData.h"
#include "objTestEnv.h"

using namespace KVG;

namespace {

// Holds the console's error lines since the last clear; the tests clear it right before a step
// whose errors they count.
std::vector<std::string> gErrors;
void keepErrors(ConsoleLogEntry::Level level, const char *line)
{
  // Only errors are kept, so warnings and plain output cannot change the counts the tests compare.
  if (level == ConsoleLogEntry::Error)
    gErrors.push_back(line);
}

// Made without a shape (a script declaration would preload one).
void makeImage(const char *name, const char *bonus)
{
  ImagePropData *data = new ImagePropData;
  data->assignId();
  ASSERT_TRUE(data->registerObjectWithName(name));
  // The bonus goes in through the script field, so its index check runs here and a bad index is
  // reported at once.
  evalScript(std::string(name) + ".combatbonus = \"" + bonus + "\";");
}

} // namespace

// Gives each test three image props and one inventory data block, and collects console errors
// while it runs.
class InventoryComponentTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    mRouter->Init();
    CCmpInventory::RegisterComponent(mObjects);
    Con::addConsumer(keepErrors);
    // The words are pairs of index and value: this one gives 1.5 to value 0 and 2 to value 3.
    makeImage("SwordImage", "0 1.5 3 2");
    makeImage("ClubImage", "1 4");
    // Index 9 is outside 0-4, while the second pair, 2 for value 1, is good; SlotsEquipAndTotals
    // needs both in one text.
    makeImage("BadImage", "9 5 1 2");
    evalScript("datablock CCmpInventoryData(PackData) { tag = 1; };");
    // BadImage has already logged its error, so the list is emptied to let tests count from zero.
    gErrors.clear();
  }
  void TearDown() override
  {
    Con::removeConsumer(keepErrors);
    PairTest::TearDown();
  }
  ICmpInventory *makeInventory(KVGameObj *owner = nullptr)
  {
    if (!owner)
      owner = makeObject();
    IComponent *component =
      mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("PackData")));
    // EXPECT and not ASSERT, because gtest's fatal checks return without a value and so need a
    // void function.
    EXPECT_NE(component, nullptr);
    EXPECT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
    return dynamic_cast<ICmpInventory *>(component);
  }
  // Runs the method by script, as in "return 1234.GetInventoryItemId(0);", and hands back the
  // result as text, which is why expected numbers are written as strings.
  static std::string call(ICmpInventory *inventory, const std::string &method, const std::string &args)
  {
    return evalScript("return " + std::to_string(inventory->getId()) + "." + method + "(" + args + ");");
  }
  // The key must name an existing slot, since the item is used without a null check.
  static std::vector<F32> values(ICmpInventory *inventory, U32 key)
  {
    std::vector<F32> out;
    for (S32 i = 0; i < INVENTORY_VALUE_COUNT; ++i)
      out.push_back(inventory->GetItem(key)->GetValue(i));
    return out;
  }
};

TEST_F(InventoryComponentTest, CombatBonusIndexChecked)
{
  struct Row {
    const char *text;
    size_t errors;
  };
  // An index outside 0-4 is an error, but a text reports only one: "0 1 7 1 9 1" has two bad
  // indices, 7 and 9, and one line. A last index without a value, as in "1 2 3", is no error.
  const Row rows[] = {
    {"1 2.5 3 -1", 0}, {"5 1 0 2", 1}, {"0 1 7 1 9 1", 1}, {"-1 2", 1}, {"1 2 3", 0}, {"", 0},
  };
  for (const Row &row : rows) {
    gErrors.clear();
    evalScript(std::string("SwordImage.combatbonus = \"") + row.text + "\";");
    EXPECT_EQ(gErrors.size(), row.errors) << row.text;
    // Rows without errors leave the list empty, so its first entry may only be read for the
    // others.
    if (row.errors) {
      EXPECT_EQ(gErrors[0], "ImagePropData - Invalid combat attribute index");
    }
    // The text is kept as written.
    EXPECT_STREQ(dynamic_cast<ImagePropData *>(Sim::findObject("SwordImage"))->GetCombatBonus(), row.text);
  }
  // Tabs and new lines separate words too.
  gErrors.clear();
  // The doubled backslashes leave the escapes to the script, which turns them into a real tab and
  // new line before the field is set.
  evalScript("SwordImage.combatbonus = \"4 1\\t2 3\\n0 0.5\";");
  EXPECT_TRUE(gErrors.empty());
  ImagePropData *sword = dynamic_cast<ImagePropData *>(Sim::findObject("SwordImage"));
  EXPECT_STREQ(sword->GetCombatBonus(), "4 1\t2 3\n0 0.5");
  const std::vector<std::pair<S32, F32>> pairs = sword->GetBonusPairs();
  ASSERT_EQ(pairs.size(), 3u);
  // Pairs keep the order of the text: (4, 1), (2, 3), (0, 0.5).
  EXPECT_EQ(pairs[1].first, 2);
  EXPECT_FLOAT_EQ(pairs[2].second, 0.5f);
}

TEST_F(InventoryComponentTest, SlotsEquipAndTotals)
{
  ICmpInventory *inventory = makeInventory();
  EXPECT_STREQ(inventory->getName(), "InventoryServer");
  EXPECT_NE(inventory->getTypeMask() & ICmpInventory::InventoryObjectType, 0u);
  EXPECT_EQ(call(inventory, "GetInventoryItemId", "0"), "-1");
  // A key without a slot answers -1 just as an empty slot does; InventoryItemExist tells the two
  // apart.
  EXPECT_EQ(call(inventory, "GetInventoryItemId", "5"), "-1");
  // Slot 2 is still empty here, so this asks whether the slot exists and not whether something is
  // in it.
  EXPECT_EQ(call(inventory, "InventoryItemExist", "2"), "1");
  EXPECT_EQ(call(inventory, "InventoryItemExist", "5"), "0");
  EXPECT_EQ(call(inventory, "GetInventoryItemValue", "5, 0"), "0");
  EXPECT_EQ(evalScript("return $II_MainHand SPC $II_OffHand SPC $II_Torso SPC $II_COUNT;"), "0 1 2 3");

  call(inventory, "EquipImageProp", "0, 7, SwordImage");
  EXPECT_EQ(values(inventory, 0), (std::vector<F32>{1.5f, 0, 0, 2, 0}));
  EXPECT_EQ(call(inventory, "GetInventoryItemId", "0"), "7");
  call(inventory, "EquipImageProp", "0, 8, ClubImage");
  // Equipping replaces all five values instead of adding to them: the sword's 1.5 and 2 are gone.
  EXPECT_EQ(values(inventory, 0), (std::vector<F32>{0, 4, 0, 0, 0}));
  EXPECT_EQ(inventory->GetItem(0)->GetId(), 8);
  // Not an image prop: nothing changes.
  call(inventory, "EquipImageProp", "0, 9, PackData");
  EXPECT_EQ(inventory->GetItem(0)->GetId(), 8);

  // The equipped prop counts in the total and in the fighter's attribute.
  call(inventory, "EquipImageProp", "2, 11, SwordImage");
  call(inventory, "SetInventoryItemValue", "1, 1, 2.5");
  // Value 1 over the slots: 4 from the club, 2.5 set by hand, 0 from the sword.
  EXPECT_FLOAT_EQ(inventory->GetTotalValue(1), 6.5f);
  EXPECT_FLOAT_EQ(inventory->GetTotalValue(0), 1.5f);
  ASSERT_NE(GetCombatLinks().attributeBonus, nullptr);
  // The link takes the id of the owner, not of the component; the 2 is the sword's value 3 in slot
  // 2.
  EXPECT_FLOAT_EQ(GetCombatLinks().attributeBonus(inventory->GetOwnerId(), 3), 2.0f);
  EXPECT_FLOAT_EQ(GetCombatLinks().attributeBonus(inventory->GetOwnerId(), 9), 0.0f);

  // Indices outside 0-4 never reach the five values: a console line each.
  gErrors.clear();
  call(inventory, "SetInventoryItemValue", "1, 5, 3");
  call(inventory, "SetInventoryItemValue", "1, -1, 3");
  EXPECT_EQ(call(inventory, "GetInventoryItemValue", "1, 7"), "0");
  call(inventory, "EquipImageProp", "1, 12, BadImage");
  // One line each from the two sets, the get and the equip.
  EXPECT_EQ(gErrors.size(), 4u);
  // BadImage is still equipped: the old 2.5 is wiped, the pair with index 9 is skipped and the
  // good pair puts 2 in value 1.
  EXPECT_EQ(values(inventory, 1), (std::vector<F32>{0, 2, 0, 0, 0}));
  EXPECT_EQ(inventory->GetItem(1)->GetId(), 12);
  EXPECT_FLOAT_EQ(inventory->GetItem(1)->GetValue(5), 0.0f);

  call(inventory, "ClearInventoryItem", "2");
  EXPECT_EQ(values(inventory, 2), (std::vector<F32>(5, 0.0f)));
  EXPECT_EQ(inventory->GetItem(2)->GetId(), -1);

  // An upgrade's new inventory takes over the slots.
  ICmpInventory *next = makeInventory(makeObject());
  next->CopyFrom(inventory);
  EXPECT_EQ(values(next, 1), values(inventory, 1));
  EXPECT_EQ(next->GetItem(1)->GetId(), 12);
}

TEST_F(InventoryComponentTest, SaveRecordRoundTrips)
{
  ICmpInventory *inventory = makeInventory();
  call(inventory, "EquipImageProp", "0, 7, SwordImage");
  // Slot 2 is saved with its flag down and slot 0 with it up, so the load must restore both
  // states.
  inventory->GetItem(2)->SetDirty(false);
  const std::vector<U8> first = savedBytes("inventory", [&](KVG::FileStream &s) { return inventory->SaveToFile(s); });
  // Four bytes, then 29 for each of the three slots: 91.
  ASSERT_EQ(first.size(), size_t(4 + 3 * (4 + 25)));

  ICmpInventory *copy = makeInventory();
  // A leftover id shows that loading an empty slot overwrites what was there.
  copy->GetItem(2)->SetId(99);
  ASSERT_TRUE(loadBytes("inventory", first, [&](KVG::FileStream &s) { return copy->LoadFromFile(s); }));
  EXPECT_EQ(values(copy, 0), values(inventory, 0));
  EXPECT_EQ(copy->GetItem(0)->GetId(), 7);
  EXPECT_EQ(copy->GetItem(2)->GetId(), -1);
  EXPECT_TRUE(copy->GetItem(0)->IsDirty());
  EXPECT_FALSE(copy->GetItem(2)->IsDirty());
  EXPECT_EQ(savedBytes("again", [&](KVG::FileStream &s) { return copy->SaveToFile(s); }), first);

  // A short record loads nothing.
  ICmpInventory *other = makeInventory();
  other->GetItem(0)->SetId(5);
  // Lengths 0 to 90 must all fail. The record holds id 7 for slot 0, so the 5 set above would
  // change if a failed load had stored that slot.
  for (size_t length = 0; length < first.size(); ++length) {
    const std::vector<U8> cut(first.begin(), first.begin() + std::ptrdiff_t(length));
    EXPECT_FALSE(loadBytes("short", cut, [&](KVG::FileStream &s) { return other->LoadFromFile(s); })) << length;
  }
  EXPECT_EQ(other->GetItem(0)->GetId(), 5);
  EXPECT_EQ(other->GetItemCount(), 3);
}

// Every connection gets each change, not only the first one packed.
TEST_F(InventoryComponentTest, EveryGhostGetsTheChange)
{
  TestObj *owner = makeObject();
  connectLocal();
  MsgConnection *client2 = new MsgConnection;
  ASSERT_TRUE(client2->registerObject());
  Sim::getRootGroup()->addObject(client2);
  ASSERT_STREQ(client2->connectLocal(), "");
  MsgConnection *server2 = static_cast<MsgConnection *>(client2->getRemoteConnection());
  // Runs up to 500 rounds until the condition holds. The fixture's pump serves its own pair, so
  // the second pair is sent by hand.
  auto pumpBoth = [&](const std::function<bool()> &done) {
    for (S32 i = 0; i < 500; ++i) {
      if (done())
        return true;
      pump();
      server2->sendNow();
      client2->sendNow();
    }
    return done();
  };
  // Ghost indices belong to one connection, so the server and client passed must be two ends of
  // the same pair. The result is null until both the owner's ghost and its inventory have arrived.
  auto ghostOn = [&](MsgConnection *server, MsgConnection *client) -> ICmpInventory * {
    const S32 index = server->getGhostIndex(owner);
    KVGameObj *ghost = index < 0 ? nullptr : dynamic_cast<KVGameObj *>(client->resolveGhost(index));
    return ghost ? dynamic_cast<ICmpInventory *>(mObjects->QueryInterface(ghost->getId(), CID_INVENTORY)) : nullptr;
  };
  ASSERT_TRUE(pumpBoth([&] { return mServer->getGhostIndex(owner) >= 0 && server2->getGhostIndex(owner) >= 0; }));
  ICmpInventory *inventory = makeInventory(owner);
  ICmpInventory *one = nullptr, *two = nullptr;
  // The condition also fills in the two pointers, which the rest of the test uses.
  ASSERT_TRUE(pumpBoth([&] {
    one = ghostOn(mServer, mClient);
    two = ghostOn(server2, client2);
    return one && two;
  }));
  EXPECT_STREQ(one->getName(), "InventoryClient");

  call(inventory, "EquipImageProp", "0, 7, SwordImage");
  ASSERT_TRUE(pumpBoth([&] { return one->GetItem(0)->GetId() == 7 && two->GetItem(0)->GetId() == 7; }));
  EXPECT_EQ(values(two, 0), values(inventory, 0));

  // A clear marks nothing; the next marked change carries it along.
  call(inventory, "ClearInventoryItem", "0");
  call(inventory, "SetInventoryItemId", "1, 3");
  // Slot 1's new id is the sign that the update has arrived; slot 0 is then checked without
  // further waiting, as its clear must come with it.
  ASSERT_TRUE(pumpBoth([&] { return one->GetItem(1)->GetId() == 3 && two->GetItem(1)->GetId() == 3; }));
  EXPECT_EQ(one->GetItem(0)->GetId(), -1);
  EXPECT_EQ(two->GetItem(0)->GetId(), -1);
  EXPECT_FLOAT_EQ(two->GetTotalValue(0), 0.0f);
}
