// The per-connection tool inventory: its script functions, its saved form
// and the bounds on slot counts.
#include "economyTestEnv.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/kvInventory.h"
#include "objTestEnv.h"

using namespace KVG;

class InventoryTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    connectLocal();
    c = std::to_string(mClient->getId());
    evalScript("invCreate(" + c + "); invSetSlotCount(" + c + ", 6);");
  }
  void TearDown() override
  {
    DestroyAllConnectionInventories();
    PairTest::TearDown();
  }
  std::string call(const std::string &function, const std::string &args = "")
  {
    return evalScript("return " + function + "(" + c + (args.empty() ? "" : ", " + args) + ");");
  }
  std::string c;
};

TEST_F(InventoryTest, ScriptFunctions)
{
  evalScript("function toolsGetMaxStack(%type) { return %type == 1 ? 7 : 0; }");
  evalScript("invPlaceItem(" + c + ", 2, 2, 5, 3); invPlaceItem(" + c + ", 1, 1, 9); invPlaceItem(" + c + ", 4, 4);"
             "invPlaceItem(" + c + ", 5, 5, -3, 10);");
  const struct {
    const char *function;
    const char *args;
    const char *result;
  } rows[] = {
    {"invExists", "", "1"},
    {"invGetSlotCount", "", "6"},
    {"invGetItemStackCount", "2", "3"}, // count 5 stops at max 3
    {"invGetItemStackMax", "2", "3"},
    {"invGetItem", "2", "2"},
    {"invGetItemStackMax", "1", "7"},          // from "toolsGetMaxStack"
    {"invGetItemStackCount", "1", "7"},
    {"invGetItemStackMax", "4", "2147483647"}, // the script answered 0
    {"invGetItemStackCount", "5", "0"},        // a negative count pushes nothing
    {"invHasItem", "0", "0"},
    {"invHasItem", "2", "1"},
    {"invHasItem", "9", "0"},
    {"invGetItemStackCountForItem", "1", "7"},
    {"invGetItemStackCountForItem", "3", "0"},
    {"invGetItem", "9", "0"},
  };
  for (const auto &row : rows)
    EXPECT_EQ(call(row.function, row.args), row.result) << row.function << "(" << row.args << ")";

  evalScript("invPlaceItem(" + c + ", 3, 4, 1, 5);");
  EXPECT_EQ(call("invPopItemFromStack", "3"), "4");
  EXPECT_EQ(call("invGetItemStackCount", "3"), "0");
  EXPECT_EQ(call("invPopItemFromStack", "3"), "0");
  evalScript("invPushItemOnStack(" + c + ", 3); invPushItemOnStack(" + c + ", 9);");
  EXPECT_EQ(call("invGetItemStackCount", "3"), "1");

  // The same slot count again still empties every slot.
  evalScript("invSetSlotCount(" + c + ", 6);");
  EXPECT_EQ(call("invHasItem", "2"), "0");
  evalScript("invDestroy(" + c + ");");
  EXPECT_EQ(call("invExists"), "0");
  EXPECT_EQ(call("invGetSlotCount"), "0");
  EXPECT_EQ(evalScript("return invExists(999999);"), "0");
}

// A slot count that cannot be had leaves no slots and a count of 0.
TEST_F(InventoryTest, FailedSlotCountsLeaveAnEmptyInventory)
{
  KVInventory *inventory = GetConnectionInventory(mClient);
  ASSERT_NE(inventory, nullptr);
  for (const char *count : {"-1", "5000", "2147483647"}) {
    evalScript("invSetSlotCount(" + c + ", " + count + ");");
    EXPECT_EQ(call("invGetSlotCount"), "0") << count;
    EXPECT_EQ(inventory->GetSlot(0), nullptr);
    evalScript("invPlaceItem(" + c + ", 0, 1, 1, 1);");
    EXPECT_EQ(call("invHasItem", "0"), "0");
  }
}

TEST_F(InventoryTest, SavedInventoriesRoundTrip)
{
  KVInventory *inventory = GetConnectionInventory(mClient);
  inventory->Place(0, 0, 4, 9);
  inventory->Place(3, 3, 2, 5);
  inventory->GetSlot(5)->item = new KVInventoryItem; // an item without a stack
  const std::vector<U8> first = saved("inv", [&](KVG::FileStream &s) { return inventory->SaveToFile(s); });
  EXPECT_EQ(first.size(), size_t(4 + 6 + 2 * 13 + 1));

  // Loaded without apply into a changed inventory: which slots hold items
  // and stacks comes back, the stack numbers stay and new stacks are zero.
  inventory->SetSlotCount(6);
  inventory->Place(3, 1, 1, 1);
  ASSERT_TRUE(loaded("inv", [&](KVG::FileStream &s) { return inventory->LoadFromFile(s, false); }));
  EXPECT_EQ(inventory->GetStack(3)->type, 1);
  EXPECT_EQ(inventory->GetStack(0)->max, 0u);
  EXPECT_NE(inventory->GetSlot(5)->item, nullptr);
  EXPECT_EQ(inventory->GetStack(5), nullptr);
  EXPECT_EQ(inventory->GetSlot(1)->item, nullptr);

  ASSERT_TRUE(loaded("inv", [&](KVG::FileStream &s) { return inventory->LoadFromFile(s, true); }));
  EXPECT_EQ(inventory->GetStack(0)->count, 4u);
  EXPECT_EQ(inventory->GetStack(3)->max, 5u);
  EXPECT_EQ(saved("again", [&](KVG::FileStream &s) { return inventory->SaveToFile(s); }), first);

  // Through the save manager's streams, as the scripts do it.
  const std::string path = tempPath("script");
  ASSERT_TRUE(KVSaveManager::StartSave(path.c_str(), false, 0));
  EXPECT_EQ(call("kvgInventorySaveToFile"), "1");
  ASSERT_TRUE(KVSaveManager::StopSave());
  const std::vector<U8> file = fileBytes(path);
  EXPECT_EQ(file, first);
  inventory->SetSlotCount(2);
  ASSERT_TRUE(KVSaveManager::StartLoad(path.c_str(), false, 0));
  EXPECT_EQ(call("kvgInventoryLoadFromFile", "1"), "1");
  KVSaveManager::StopLoad();
  EXPECT_EQ(inventory->GetSlotCount(), 6u);
  EXPECT_EQ(inventory->GetStack(3)->count, 2u);
}

// A slot count read from a file is bounded: a huge one fails the load.
TEST_F(InventoryTest, AnUnboundedSlotCountInAFileFailsTheLoad)
{
  const std::vector<U8> bytes = saved("huge", [](KVG::FileStream &s) {
    s.WriteInt(0x7ffffff0);
    return true;
  });
  ASSERT_EQ(bytes.size(), 4u);
  KVInventory *inventory = GetConnectionInventory(mClient);
  inventory->Place(0, 0, 1, 1);
  EXPECT_FALSE(loaded("huge", [&](KVG::FileStream &s) { return inventory->LoadFromFile(s, true); }));
  EXPECT_EQ(inventory->GetSlotCount(), 0u);
  EXPECT_EQ(inventory->GetSlot(0), nullptr);
}
