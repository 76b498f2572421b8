// Upgrades: the data-block tables, an object upgrade that changes the data
// block and replaces components, component and mount upgrades, and the
// class changes of characters by experience.
#include <cmath>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "game/Components/cCmpCharacter.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/ObjectSystem/kvGameObjSave.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "game/ObjectSystem/objectMan.h"
#include "savedWorldEnv.h"
#include "support/consoleRecorder.h"
#include "worldTestEnv.h"

using namespace KVG;

namespace {

// Hut and House turn into each other through ids 3 and 8, and both list id 5 for the shed, so id 5
// can apply under either block. Only the hut's id 5 also renames a mount. Each block has one
// Building and one Inventory component, which lets a test follow what a block change does to both.
const char *kTown = R"(
  datablock UpCmpData(HutStore) { kind = "Building"; };
  datablock UpCmpData(HouseStore) { kind = "Building"; };
  datablock UpCmpData(SmallShed) { kind = "Inventory"; };
  datablock UpCmpData(BigShed) { kind = "Inventory"; };
  datablock KVGameObjData(Hut) {
    healthMax = 100;
    addCmpData = "HutStore";
    addCmpData = "SmallShed";
    addUpgrade = "3 Hut House";
    addUpgrade = "5 SmallShed BigShed";
    addUpgradeIdle = "5 hammer bighammer";
  };
  datablock KVGameObjData(House) {
    healthMax = 250;
    addCmpData = "HouseStore";
    addCmpData = "SmallShed";
    addUpgrade = "5 SmallShed BigShed";
    addUpgrade = "8 House Hut";
  };
  function UpdateObjectMounts(%id) { $mountsUpdated = $mountsUpdated + 1; }
)";

// An experience upgrade lists level, experience, upgrade id and then optional buildings: "1 5 7"
// means id 7 at level 1 with 5 experience. A level change "3 9" applies id 9 on reaching level 3,
// and a downgrade "4 2" applies id 4 and then sets level 2. Settler reaches Soldier by both 7 and
// 9, so the applied id tells which route was taken. Recruit's downgrade level 0 lies outside the
// levels on purpose.
const char *kSettlers = R"(
  datablock CCmpCharacterData(SettlerChar) {
    maxExperienceLevel = 3;
    experienceLevel1MaxXp = 250; experienceLevel2MaxXp = 400; experienceLevel3MaxXp = 900;
  };
  datablock CCmpCharacterData(SoldierChar) {
    maxExperienceLevel = 2;
    experienceLevel1MaxXp = 100; experienceLevel2MaxXp = 300;
  };
  datablock KVGameObjData(Settler) {
    addCmpData = "SettlerChar";
    addExperienceUpgrade = "1 5 7";
    addExperienceUpgrade = "2 10 9 Barracks";
    addUpgrade = "7 Settler Soldier";
    addUpgrade = "9 Settler Soldier";
    addLevelObjectChange = "3 9";
  };
  datablock KVGameObjData(Soldier) {
    addCmpData = "SoldierChar";
    experienceDowngrade = "4 2";
    addUpgrade = "4 Soldier Settler";
    addLevelObjectChange = "1 6";
  };
  datablock KVGameObjData(Recruit) {
    addCmpData = "SoldierChar";
    experienceDowngrade = "4 0";
    addUpgrade = "4 Recruit Settler";
  };
  function KVGameObj::OnUpgradeClass(%this) { $classLog = $classLog @ "up "; }
  function KVGameObj::OnDowngradeClass(%this) { $classLog = $classLog @ "down "; }
)";

class UpgradeTest : public WorldObjTest {
protected:
  // The script returns the new object's id as text, which is turned back into a number and looked
  // up. The result is null when no such object exists or it is of another type, so tests check it
  // before use. An empty name leaves the object unnamed.
  KVGameObj *make(const std::string &data, const std::string &name = "")
  {
    return dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(dAtoi(
      evalScript("return new KVGameObj(" + name + ") { dataBlock = " + data + "; };").c_str()))));
  }
  // Looks the component up afresh on each call, because a class or level change can replace it and
  // leave an earlier pointer stale.
  ICmpCharacter *character(KVGameObj *object)
  {
    return dynamic_cast<ICmpCharacter *>(component(object, CID_CHARACTER));
  }
};

} // namespace

TEST_F(UpgradeTest, TableFieldsParseAndOrder)
{
  // The recorder has to exist before the script runs, since the refused line is reported while the
  // data block is being built.
  ConsoleRecorder lines;
  evalScript(R"(
    datablock KVGameObjData(Table) {
      addUpgrade = "3 Hut House";
      addUpgrade = "3 hut Palace";
      addUpgrade = "3 Shed Barn";
      addExperienceUpgrade = "2 10 1";
      addExperienceUpgrade = "1 5 2";
      addExperienceUpgrade = "2 5 3 Farm Mill";
      addExperienceUpgrade = "2 5";
      addLevelObjectChange = "4 11";
      addLevelObjectChange = "4";
      addLevelObjectChange = "4 12";
      experienceDowngrade = "6";
    };
  )");
  KVGameObjData *data = dynamic_cast<KVGameObjData *>(Sim::findObject("Table"));
  ASSERT_NE(data, nullptr);
  const UpgradeTable &table = data->GetUpgrades();
  ASSERT_NE(table.Find(3), nullptr);
  // Names are compared without regard to case, so "hut Palace" repeats "Hut House" and is refused.
  // Hut and Shed remain, which makes two pairs under the one id.
  EXPECT_EQ(table.Find(3)->pairs.size(), 2u);
  EXPECT_EQ(table.Find(4), nullptr);
  bool reported = false;
  for (const std::string &line : lines.lines())
    reported |= line.find("Could not add upgrade to hut datablock because the datablock already has an upgrade for "
                          "ID# 3.") != std::string::npos;
  EXPECT_TRUE(reported);

  // Sorted by level, then experience; a missing third word adds nothing.
  const auto &xp = table.GetExperienceUpgrades();
  // The lines were added out of order; sorted, their upgrade ids run 2 (level 1), 3 (level 2, 5
  // experience), 1 (level 2, 10 experience).
  ASSERT_EQ(xp.size(), 3u);
  EXPECT_EQ(xp[0].level, 1);
  EXPECT_EQ(xp[1].upgradeId, 3);
  EXPECT_EQ(xp[1].buildings.size(), 2u);
  EXPECT_EQ(xp[2].upgradeId, 1);
  // The first entry for a level wins, so 11 stays although "4 12" follows, and the line without an
  // id adds nothing. A level without an entry gives 0.
  EXPECT_EQ(table.GetLevelObjectChange(4), 11);
  EXPECT_EQ(table.GetLevelObjectChange(5), 0);
  // A missing second word keeps the downgrade level.
  EXPECT_EQ(table.GetDowngradeId(), 6);
  EXPECT_EQ(table.GetDowngradeLevel(), 1);
}

TEST_F(UpgradeTest, AHutBecomesAHouseAndItsComponentsInherit)
{
  evalScript(kTown);
  KVGameObj *hut = make("Hut", "Home");
  ASSERT_NE(hut, nullptr);
  // The upgrade adds the difference of the maxima to the current health: 80 + (250 - 100) = 230,
  // not a full 250.
  hut->SetHealth(80.0f);
  UpCmp *store = dynamic_cast<UpCmp *>(component(hut, CID_BUILDING));
  UpCmp *shed = dynamic_cast<UpCmp *>(component(hut, CID_INVENTORY));
  ASSERT_NE(store, nullptr);
  ASSERT_NE(shed, nullptr);
  store->value = 42;
  shed->value = 7;
  // Ids are kept because the upgrade deletes both components; looking an id up afterwards is
  // valid, while using the old pointers is not.
  const SimObjectId oldStore = store->getId(), oldShed = shed->getId();
  hut->SetMountName(0, "hammer");

  mRouter->Init();
  RecordingHandler upgrades;
  ASSERT_TRUE(mRouter->RegisterHandler(&upgrades, 18));
  EXPECT_TRUE(hut->CanUpgrade(3));
  EXPECT_FALSE(hut->Upgrade(99));
  EXPECT_TRUE(hut->Upgrade(3));
  upgrades.ProcessQueue();
  // One message for two calls: the refused id 99 sends none and the applied id 3 sends one.
  EXPECT_EQ(upgrades.handled.size(), 1u);
  upgrades.Clear();
  // The handler is a local of this test, so it must leave the router before it goes out of scope.
  mRouter->UnregisterHandler(&upgrades, 18);

  EXPECT_STREQ(hut->GetDataBlockName(), "House");
  // The maxima differ by 150.
  EXPECT_FLOAT_EQ(hut->GetHealth(), 230.0f);
  UpCmp *house = dynamic_cast<UpCmp *>(component(hut, CID_BUILDING));
  UpCmp *newShed = dynamic_cast<UpCmp *>(component(hut, CID_INVENTORY));
  ASSERT_NE(house, nullptr);
  ASSERT_NE(newShed, nullptr);
  EXPECT_STREQ(house->getDataBlock()->getName(), "HouseStore");
  EXPECT_EQ(house->value, 42);
  // The took field records how the new component got its values. A data-block change goes through
  // "inherit", while a component upgrade such as id 5 goes through "copy".
  EXPECT_EQ(house->took, "inherit");
  EXPECT_EQ(newShed->value, 7);
  EXPECT_EQ(Sim::findObjectById(oldStore), nullptr);
  EXPECT_EQ(Sim::findObjectById(oldShed), nullptr);
  EXPECT_TRUE(hut->HasComponentId(CID_BUILDING));
  ASSERT_EQ(hut->GetUpgradeCount(), 1);
  EXPECT_EQ(hut->GetUpgrade(0), 3);
  // An index past the end of the applied ids answers -1.
  EXPECT_EQ(hut->GetUpgrade(1), -1);
  EXPECT_TRUE(hut->IsUpgraded(3));
  EXPECT_FALSE(hut->CanUpgrade(3));
  // The object is still found as Home, since the upgrade swaps its data block and components but
  // keeps the object itself.
  EXPECT_EQ(evalScript("return Home.GetUpgradeCount() SPC Home.IsUpgraded(3) SPC Hut.GetUpgradeObjectData(3);"),
            "1 1 House");
}

// A saved game holds the applied ids; the object loaded from it (made from
// its data block, with the components that block lists) replaces them again
// before the component section loads, and holds each id once.
TEST_F(UpgradeTest, ALoadedRecordAppliesItsComponentUpgradesAgain)
{
  evalScript(kTown);
  KVGameObj *hut = make("Hut");
  ASSERT_NE(hut, nullptr);
  ASSERT_TRUE(hut->Upgrade(5));
  const std::string bytes = savedBytes("upgraded.bin", [&](KVG::FileStream &f) {
    SavedGameStream s(f);
    return hut->saveState(s);
  });
  ASSERT_FALSE(bytes.empty());

  KVGameObj *copy = make("Hut");
  ASSERT_NE(copy, nullptr);
  UpCmp *small = dynamic_cast<UpCmp *>(component(copy, CID_INVENTORY));
  ASSERT_NE(small, nullptr);
  // The copy must start with the small shed, or finding the big one after the load would prove
  // nothing.
  ASSERT_STREQ(small->getDataBlock()->getName(), "SmallShed");
  // The second pass loads the same record into an object that already holds id 5; the list must
  // stay {5} and not grow to {5, 5}.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(loadBytes(bytes, [&](KVG::FileStream &f) {
      SavedGameStream s(f);
      return copy->loadState(s);
    }));
    UpCmp *shed = dynamic_cast<UpCmp *>(component(copy, CID_INVENTORY));
    ASSERT_NE(shed, nullptr);
    EXPECT_STREQ(shed->getDataBlock()->getName(), "BigShed");
    EXPECT_EQ(copy->GetAppliedUpgrades(), std::vector<S32>{5});
  }
}

TEST_F(UpgradeTest, ComponentUpgradesAndMountRenamesLastThroughADataBlockChange)
{
  evalScript(kTown);
  KVGameObj *hut = make("Hut", "Home");
  ASSERT_NE(hut, nullptr);
  hut->SetMountName(0, "hammer");
  // The capital letter is deliberate: the rename is written for "hammer" and must match this mount
  // too.
  hut->PushTempMount(1, "Hammer", true);
  hut->SetHealth(60.0f);
  UpCmp *shed = dynamic_cast<UpCmp *>(component(hut, CID_INVENTORY));
  ASSERT_NE(shed, nullptr);
  shed->value = 9;
  Con::setIntVariable("$mountsUpdated", 0);

  // Id 5 replaces the shed (the new one copies it) and renames the mounts.
  EXPECT_TRUE(hut->Upgrade(5));
  UpCmp *big = dynamic_cast<UpCmp *>(component(hut, CID_INVENTORY));
  ASSERT_NE(big, nullptr);
  EXPECT_STREQ(big->getDataBlock()->getName(), "BigShed");
  EXPECT_EQ(big->value, 9);
  EXPECT_EQ(big->took, "copy");
  EXPECT_STREQ(hut->GetDefaultMount(0), "bighammer");
  EXPECT_STREQ(hut->GetTempMount(1), "bighammer");
  // Two mounts were renamed, but the script function ran once for the whole upgrade.
  EXPECT_EQ(Con::getIntVariable("$mountsUpdated"), 1);
  EXPECT_STREQ(hut->GetDataBlockName(), "Hut");

  // Becoming a house brings a small shed again, which id 5 replaces at once.
  EXPECT_TRUE(hut->Upgrade(3));
  big = dynamic_cast<UpCmp *>(component(hut, CID_INVENTORY));
  ASSERT_NE(big, nullptr);
  EXPECT_STREQ(big->getDataBlock()->getName(), "BigShed");
  // Applying id 5 again to the new small shed adds no second entry, so the list is 5, 3 in the
  // order the upgrades were asked for.
  EXPECT_EQ(hut->GetUpgradeCount(), 2);
  EXPECT_EQ(hut->GetUpgrade(0), 5);
  EXPECT_EQ(hut->GetUpgrade(1), 3);

  // Back to a hut: health does not fall, and id 3, whose object target the
  // hut names, leaves the list.
  const F32 health = hut->GetHealth();
  EXPECT_TRUE(hut->Upgrade(8));
  EXPECT_STREQ(hut->GetDataBlockName(), "Hut");
  // As a house the object has 60 + 150 = 210 health. Going back takes no difference off, which
  // would give 60; the value is only capped at the hut's maximum of 100.
  EXPECT_FLOAT_EQ(hut->GetHealth(), std::min(health, hut->GetMaxHealth()));
  EXPECT_FALSE(hut->IsUpgraded(3));
  EXPECT_TRUE(hut->IsUpgraded(5));
  EXPECT_TRUE(hut->IsUpgraded(8));
}

TEST_F(UpgradeTest, ASettlerChangesClassByExperience)
{
  evalScript(kSettlers);
  KVGameObj *settler = make("Settler", "Sam");
  ASSERT_NE(settler, nullptr);
  ICmpCharacter *before = character(settler);
  ASSERT_NE(before, nullptr);
  Con::setVariable("$classLog", "");

  // The entry "1 5 7" needs 5 experience at level 1, and the bound is inclusive: 4 is too little,
  // 5 is enough.
  before->SetExperience(4.0f);
  EXPECT_FALSE(settler->CanUpgradeClass());
  before->SetExperience(5.0f);
  EXPECT_TRUE(settler->CanUpgradeClass());
  EXPECT_EQ(evalScript("return Sam.CanUpgradeClass();"), "1");

  // The class change answers false but makes the settler a soldier at level
  // 1 with no experience.
  EXPECT_EQ(evalScript("return Sam.UpgradeClass();"), "0");
  EXPECT_STREQ(settler->GetDataBlockName(), "Soldier");
  ICmpCharacter *after = character(settler);
  ASSERT_NE(after, nullptr);
  // The old pointer is only compared here; it must not be dereferenced, because the class change
  // replaced the component.
  EXPECT_NE(after, before);
  EXPECT_STREQ(after->getDataBlock()->getName(), "SoldierChar");
  EXPECT_EQ(after->GetLevel(), 1);
  EXPECT_FLOAT_EQ(after->GetExperience(), 0.0f);
  EXPECT_EQ(Con::getVariable("$classLog"), std::string("up "));
  EXPECT_TRUE(settler->IsUpgraded(7));

  // The downgrade applies its id and sets its level.
  after->SetExperience(50.0f);
  EXPECT_TRUE(settler->CanDowngradeClass());
  EXPECT_TRUE(settler->DowngradeClass());
  EXPECT_STREQ(settler->GetDataBlockName(), "Settler");
  ASSERT_NE(character(settler), nullptr);
  // Level 2 comes from the second word of the soldier's "4 2", not from any level held before.
  EXPECT_EQ(character(settler)->GetLevel(), 2);
  EXPECT_FLOAT_EQ(character(settler)->GetExperience(), 0.0f);
  EXPECT_EQ(Con::getVariable("$classLog"), std::string("up down "));
}

TEST_F(UpgradeTest, ALevelChangeAppliesItsObjectChange)
{
  evalScript(kSettlers);
  KVGameObj *settler = make("Settler");
  ASSERT_NE(character(settler), nullptr);
  // 250 is the settler's maximum for level 1, enough for one LevelUp. Level 2 has no object
  // change, so the data block stays.
  character(settler)->SetExperience(250.0f);
  EXPECT_TRUE(character(settler)->LevelUp());
  EXPECT_STREQ(settler->GetDataBlockName(), "Settler");
  EXPECT_EQ(character(settler)->GetLevel(), 2);
  // The upgrade replaces the component that asked for it.
  const SimObjectId old = character(settler)->getId();
  // 400 is the maximum for level 2. Reaching level 3 finds the entry "3 9", and id 9 makes the
  // settler a soldier within the LevelUp call.
  character(settler)->SetExperience(400.0f);
  EXPECT_TRUE(character(settler)->LevelUp());
  EXPECT_STREQ(settler->GetDataBlockName(), "Soldier");
  EXPECT_EQ(Sim::findObjectById(old), nullptr);
  ASSERT_NE(character(settler), nullptr);
  // SoldierChar has only two levels, yet the inherited 3 is kept and not cut down to them.
  // UpgradeClass differs: it starts the new class at level 1.
  EXPECT_EQ(character(settler)->GetLevel(), 3); // inherited
  EXPECT_TRUE(settler->IsUpgraded(9));
}

TEST_F(UpgradeTest, ClassChangesThatDoNotApply)
{
  evalScript(kSettlers);
  Con::setVariable("$classLog", "");
  // A required building must stand in production.
  KVGameObj *settler = make("Settler", "Sam");
  ASSERT_NE(character(settler), nullptr);
  // Level 2 with 10 experience meets the numbers of "2 10 9 Barracks", so only the absent Barracks
  // holds it back. The entry for level 1 is not used as a fallback.
  character(settler)->SetLevel(2);
  character(settler)->SetExperience(10.0f);
  EXPECT_FALSE(settler->CanUpgradeClass());

  // A downgrade level outside the levels applies the upgrade, then fails.
  KVGameObj *recruit = make("Recruit");
  ASSERT_NE(recruit, nullptr);
  EXPECT_FALSE(recruit->DowngradeClass());
  EXPECT_STREQ(recruit->GetDataBlockName(), "Settler");
  // The failed downgrade changed the data block but did not run OnDowngradeClass, so script code
  // hears only of downgrades that succeed.
  EXPECT_EQ(Con::getVariable("$classLog"), std::string(""));

  // Without a downgrade id there is none to do; a plain object has no class.
  KVGameObj *plain = make("Settler");
  EXPECT_FALSE(plain->CanDowngradeClass());
  TestObj *none = makeObject();
  EXPECT_FALSE(none->CanUpgradeClass());
  EXPECT_FALSE(none->UpgradeClass());
}

// The client's copy of a data block gets its upgrade table in the packed
// form; an id the copy already holds keeps its entry.
TEST_F(UpgradeTest, TheUpgradeTableTravelsWithThePackedDataBlock)
{
  evalScript(kTown);
  // Mover uses id 2, which the hut does not, so the two tables can later be merged in one copy
  // without sharing an id.
  evalScript(R"(datablock KVGameObjData(Mover) { addUpgrade = "2 Mover Shed"; addUpgradeIdle = "2 saw bigsaw"; };)");
  KVGameObjData *hut = dynamic_cast<KVGameObjData *>(Sim::findObject("Hut"));
  ASSERT_NE(hut, nullptr);
  U8 buffer[4096] = {};
  BitStream out(buffer, sizeof(buffer));
  hut->packData(&out);
  // A block too large for the buffer sets the error flag, so it fails here and not as a puzzling
  // mismatch after unpacking.
  ASSERT_FALSE(out.getErrorFlag());

  KVGameObjData copy;
  BitStream in(buffer, sizeof(buffer));
  copy.unpackData(&in);
  ASSERT_FALSE(in.getErrorFlag());
  const UpgradeEntry *house = copy.GetUpgrades().Find(3);
  ASSERT_NE(house, nullptr);
  ASSERT_EQ(house->pairs.size(), 1u);
  EXPECT_STREQ(house->pairs[0].first, "Hut");
  EXPECT_STREQ(house->pairs[0].second, "House");
  const UpgradeEntry *shed = copy.GetUpgrades().Find(5);
  ASSERT_NE(shed, nullptr);
  // Id 5 carries both a component pair and a mount rename; they travel as separate lists under the
  // same entry.
  EXPECT_EQ(shed->pairs.size(), 1u);
  ASSERT_EQ(shed->renames.size(), 1u);
  EXPECT_STREQ(shed->renames[0].first, "hammer");
  EXPECT_STREQ(shed->renames[0].second, "bighammer");

  // Unpacked again on top of another block's table: id 2 stays its own.
  KVGameObjData *mover = dynamic_cast<KVGameObjData *>(Sim::findObject("Mover"));
  ASSERT_NE(mover, nullptr);
  U8 moverBuffer[4096] = {};
  BitStream moverOut(moverBuffer, sizeof(moverBuffer));
  mover->packData(&moverOut);
  BitStream moverIn(moverBuffer, sizeof(moverBuffer));
  // Unpacking adds to the table already in the copy: ids 3 and 5 came from the hut, and id 2 now
  // joins them.
  copy.unpackData(&moverIn);
  ASSERT_NE(copy.GetUpgrades().Find(2), nullptr);
  EXPECT_STREQ(copy.GetUpgrades().Find(2)->pairs[0].second, "Shed");
  // The hut's bytes bring ids 3 and 5 a second time. Appending them would give id 3 two pairs, so
  // a size of 1 shows that the repeated entry was dropped.
  BitStream again(buffer, sizeof(buffer));
  copy.unpackData(&again);
  EXPECT_STREQ(copy.GetUpgrades().Find(2)->pairs[0].second, "Shed");
  EXPECT_EQ(copy.GetUpgrades().Find(3)->pairs.size(), 1u) << "an id already held keeps its entry";
}
