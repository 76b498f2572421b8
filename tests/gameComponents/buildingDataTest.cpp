// The building data block: list texts, flags, damage table and type rules.
#include "buildingTestEnv.h"
#include "support/consoleRecorder.h"

using namespace KVG;

namespace {

// Gives null both for an unknown name and for an object of another class, so a test that
// dereferences the result at once depends on its script having declared the block.
ICmpBuildingData *data(const char *name) { return dynamic_cast<ICmpBuildingData *>(Sim::findObject(name)); }

} // namespace

using BuildingDataTest = BuildingTest;

TEST_F(BuildingDataTest, ListTextsParseIntoTheirEntries)
{
  // Field order matters in this script: Shop reads employeeMax = 3 before its lists, so each gets
  // four entries, one for each head count from 0 to 3. Repeated fields such as workItem add an
  // entry instead of replacing the last one.
  evalScript("datablock CCmpBuildingData(Early) { producegold = \"4 5\"; employeeMax = 3; };"
             "datablock CCmpBuildingData(Shop) { employeeMax = 3; producegold = \"0 2\"; consumewood = \"\";"
             "  producedynamite = \"1 2 3 4 5 6\"; producedynamiteMax = 10;"
             "  tenantType = \"Settler 1 Hero -1 Bandit\";"
             "  workItem = \"axe 3 male\"; workItem = \"rope 1 Female\"; workItem = \"basket 2 female\";"
             "  damageData = \"50 -2 SkinA\"; damageData = \"20 -5 SkinB\";"
             "  constructionProp = \"1 2 90 1.5 scaffold.dts 2\";"
             "  addProduceTime = \"Wheat 10 20 30\"; addProduceRates = \"wheat 1 2 3\";"
             "  addProducePoint = \"WHEAT 1 2 3\"; addProducePoint = \"wheat 4 5 6 45\";"
             "  addProduceDrop = \"Egg 1 2 3 4 2 4 1 Wheat\"; addProduceDrop = \"Short 1 2 3\";"
             "  employeeType = \"Settler Hero\"; };");
  ICmpBuildingData *early = data("Early");
  ICmpBuildingData *shop = data("Shop");
  ASSERT_NE(shop, nullptr);
  // A list set before "employeeMax" is cut to one entry; short lists repeat
  // their last value; an empty text reads 0 for every count.
  EXPECT_EQ(early->mProduce[RESOURCE_GOLD], std::vector<S32>({4}));
  EXPECT_EQ(shop->mProduce[RESOURCE_GOLD], std::vector<S32>({0, 2, 2, 2}));
  EXPECT_EQ(shop->mConsume[RESOURCE_WOOD], std::vector<S32>({0, 0, 0, 0}));
  // Six values were given; those beyond the fourth entry are dropped.
  EXPECT_EQ(shop->mProduce[ITEM_FIRST], std::vector<S32>({1, 2, 3, 4}));
  EXPECT_EQ(shop->mItemMax[0], 10);
  // An item without a "Max" field holds -1, which keeps it apart from a real maximum of 0.
  EXPECT_EQ(shop->mItemMax[1], -1);
  // The tenant tokens stop at a negative number in an odd position.
  ASSERT_EQ(shop->mTenantTokens.size(), size_t(3));
  // The text splits into Settler, 1, Hero, -1, Bandit; the -1 at index 3 ends the list and is
  // itself left out.
  EXPECT_STREQ(shop->mTenantTokens[2], "Hero");
  ASSERT_EQ(shop->mWorkItems.size(), size_t(3));
  // The gender word is matched with its case: "male" reads 1 and "female" 2, but "Female" falls to
  // 0.
  EXPECT_EQ(shop->mWorkItems[0].gender, 1);
  EXPECT_EQ(shop->mWorkItems[1].gender, 0);
  EXPECT_EQ(shop->mWorkItems[2].gender, 2);
  ASSERT_EQ(shop->mConstructionProps.size(), size_t(1));
  // The text's 90 is held as 270, that is 360 - 90.
  EXPECT_FLOAT_EQ(shop->mConstructionProps[0].rotation, 270.0f);
  // The last token, 2, is cut to the highest chance, 1.
  EXPECT_FLOAT_EQ(shop->mConstructionProps[0].chance, 1.0f);
  // Named produce: one record whatever the case of its name.
  ASSERT_EQ(shop->mNamedProduce.size(), size_t(1));
  const NamedProduce *wheat = shop->FindProduce("wheat");
  ASSERT_NE(wheat, nullptr);
  EXPECT_FLOAT_EQ(wheat->productionTime, 10.0f);
  EXPECT_FLOAT_EQ(wheat->fadeTime, 30.0f);
  EXPECT_EQ(wheat->rates, std::vector<S32>({1, 2, 3}));
  ASSERT_EQ(wheat->points.size(), size_t(2));
  // Three numbers leave the point random; the fourth number of the other point, 45, makes it
  // fixed.
  EXPECT_TRUE(wheat->points[0].random);
  EXPECT_FALSE(wheat->points[1].random);
  // A drop text with fewer than eight tokens adds nothing.
  ASSERT_EQ(shop->mDrops.size(), size_t(1));
  // The ninth token names the produce the drop belongs to, and the eighth, 1, sets the reset flag.
  EXPECT_STRCASEEQ(shop->mDrops[0].produce, "Wheat");
  EXPECT_TRUE(shop->mDrops[0].reset);
  EXPECT_EQ(evalScript("return Shop.GetConstructionPropOffset(0);"), "1 2");
  // Only index 0 exists; an index past the end answers the default scale.
  EXPECT_EQ(evalScript("return Shop.GetConstructionPropScale(5);"), "1");
  EXPECT_EQ(evalScript("return Shop.GetProductionFade(\"WHEAT\");"), "30");
}

TEST_F(BuildingDataTest, FlagsDamageTableAndRepairCosts)
{
  ConsoleRecorder console;
  evalScript("datablock CCmpBuildingData(Plain) { hiderMax = 0; };"
             "datablock CCmpBuildingData(Stone) { flammable = false; canWalkOn = true; repairgold = 3; };"
             "datablock CCmpBuildingData(Skins) { damageData = \"50 -2 SkinA\"; damageData = \"20 -5 SkinB\";"
             "  damageData = \"20 -9 SkinC\"; damageData = \"120 -7 Never\"; };");
  ASSERT_NE(data("Plain"), nullptr) << ::testing::PrintToString(console.lines());
  // 27 is 1 + 2 + 8 + 16. Stone's flammable = false clears the 1, which leaves 26, and canWalkOn
  // adds its own bit.
  EXPECT_EQ(data("Plain")->mFlags, 27u);
  EXPECT_EQ(data("Stone")->mFlags, 26u | BF_CAN_WALK_ON);
  EXPECT_EQ(evalScript("return Stone.flammable;"), "0");
  // An unset gold cost reads -1, while food and happiness read 0, so callers must not add up these
  // costs unchecked.
  EXPECT_FLOAT_EQ(data("Plain")->GetRepairCost(RESOURCE_GOLD), -1.0f);
  EXPECT_FLOAT_EQ(data("Plain")->GetRepairCost(RESOURCE_FOOD), 0.0f);
  EXPECT_FLOAT_EQ(data("Stone")->GetRepairCost(RESOURCE_GOLD), 3.0f);
  EXPECT_FLOAT_EQ(data("Stone")->GetRepairCost(RESOURCE_HAPPINESS), 0.0f);

  struct Row {
    F32 percentage;
    F32 happiness;
    const char *skin;
  };
  // The lowest threshold not below the percentage wins: 40 and 50 take the 50 row, 10 and 20 the
  // 20 row. Of the two rows at 20 the first one listed counts. For 80 only the 120 row would be
  // high enough, but it is not used, so the result is 0 and an empty skin.
  const Row rows[] = {{40, -2, "SkinA"}, {20, -5, "SkinB"}, {10, -5, "SkinB"}, {80, 0, ""}, {50, -2, "SkinA"}};
  for (const Row &row : rows) {
    EXPECT_FLOAT_EQ(data("Skins")->GetDamageHappiness(row.percentage), row.happiness) << row.percentage;
    EXPECT_STREQ(data("Skins")->GetDamageTexture(row.percentage), row.skin) << row.percentage;
  }
  EXPECT_EQ(evalScript("return Skins.HasDamageTexture();"), "1");
  // A block that is not a target kind answers -1, not 0.
  EXPECT_EQ(evalScript("return Plain.GetTargetDatablockListSize();"), "-1");
  EXPECT_EQ(evalScript("return CutterData.GetTargetDatablockListSize();"), "1");
}

// Tenant names are whole tokens of the tenant-type text; employee names
// match exactly.
TEST_F(BuildingDataTest, TypeRulesMatchWholeNames)
{
  evalScript("datablock CCmpBuildingData(Huts) { tenantType = \"BigHut 1 settler 1\"; employeeType = \"Farmer\"; };"
             "datablock CCmpBuildingData(Open) { hiderMax = 0; };");
  struct Row {
    const char *name;
    bool tenant;
    bool employee;
  };
  // "settl" starts a listed token and "Hut" ends one, so a plain substring search would wrongly
  // accept both.
  const Row rows[] = {{"settler", true, false}, {"settl", false, false},  {"Hut", false, false},
                      {"BigHut", true, false},  {"Farmer", false, true}, {"farmer", false, false}};
  for (const Row &row : rows) {
    EXPECT_EQ(data("Huts")->IsTenantTypeValid(row.name), row.tenant) << row.name;
    EXPECT_EQ(data("Huts")->IsEmployeeTypeValid(row.name), row.employee) << row.name;
    // Open sets neither type text, and a missing text accepts every name tried here.
    EXPECT_TRUE(data("Open")->IsTenantTypeValid(row.name));
    EXPECT_TRUE(data("Open")->IsEmployeeTypeValid(row.name));
  }
}

TEST_F(BuildingDataTest, AnUnknownTargetDataBlockIsReportedAndSkipped)
{
  // No block named Rock is declared, so Tree moves up to index 0.
  evalScript("datablock CCmpTargetBuildingData(Quarry) { addTargetDatablock = \"Rock\"; addTargetDatablock = \"Tree\";"
             " targetRadius = 10; };");
  CCmpTargetBuildingData *quarry = dynamic_cast<CCmpTargetBuildingData *>(Sim::findObject("Quarry"));
  ASSERT_NE(quarry, nullptr);
  ASSERT_EQ(quarry->mTargetData.size(), size_t(1));
  EXPECT_EQ(quarry->mTargetData[0], Sim::findObject("Tree")->getId());
  EXPECT_FLOAT_EQ(quarry->mConfiguredRadius, 10.0f);
  EXPECT_STREQ(quarry->GetComponentName(), "TargetBuilding");
  // The production boost's radius factor scales the search radius.
  ICmpBuilding::SetProductionBoost(quarry, 1.0f, 2.0f, "Quarry");
  // The configured 10 times the factor 2 gives 20.
  EXPECT_FLOAT_EQ(quarry->mTargetRadius, 20.0f);
  ICmpBuilding::SetProductionBoost(quarry, 1.0f, 0.0f, "Quarry");
  // A factor of 0 counts as no scaling, and the radius is worked out again from the configured 10,
  // not from the boosted 20.
  EXPECT_FLOAT_EQ(quarry->mTargetRadius, 10.0f);
}
