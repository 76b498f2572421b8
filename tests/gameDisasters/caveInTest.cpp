/*
 * Checks cave-ins and the train heist by starting them in a small test town and reading back what
 * they did to its records. The town's hooks answer who works where and which icons are busy, so a
 * test sets those records, calls Start and then compares employees, shakes and icons. The first
 * test follows one cave-in from refusal to its end, the second saves and loads, and the third
 * covers how a train and its icon are chosen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "console/sim/simBase.h"
#include "game/Disasters/kvCaveIn.h"
#include "game/Disasters/kvScenarioDisaster.h"
#include "game/Timer/kvTimer.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "kindTestEnv.h"
#include "math/mMatrix.h"
#include "src/kvg/FileStream.h"

using namespace KVG;

namespace {

class CaveInTest : public KindTest {
protected:
  std::string Id(SimObject *o) { return std::to_string(o->getId()); }
  // The workers are employed in the order they are made, so employees[i] is the i-th character,
  // each on a spot of its own 3 units beside the building.
  KVGameObj *Staffed(const char *datablock, F32 x, S32 workers)
  {
    KVGameObj *building = mTown->AddBuilding(x, 0, datablock);
    for (S32 i = 0; i < workers; i++)
      mTown->Employ(mTown->AddCharacter(x + 3, F32(i)), building);
    return building;
  }
};

} // namespace

TEST_F(CaveInTest, AListedStaffedBuildingCavesInBehindItsProp)
{
  Staffed("TownHouse", 0, 2);
  KVGameObj *empty = mTown->AddBuilding(20, 0, "TownMine");
  // The house has staff but is not of a listed kind, and the mine is listed but has no staff, so
  // neither qualifies. Naming the empty mine outright does not get past that check.
  EXPECT_EQ(Start(DT_CAVEIN), nullptr) << "no staffed building of a listed kind";
  EXPECT_EQ(Start(DT_CAVEIN, empty), nullptr);
  KVGameObj *mine = Staffed("TownMine", 40, 3);
  // A prop that cannot be made fails the cave-in before anyone leaves work.
  Eval("function CreateSaveObject(%name) { return 0; }");
  EXPECT_EQ(Start(DT_CAVEIN), nullptr);
  EXPECT_EQ(mTown->B(mine).employees.size(), 3u);
  // Drops what the failed start may have recorded, so the single shake counted below belongs to
  // the start that works.
  mTown->shakes.clear();
  Eval("function CreateSaveObject(%name) { return new KVGameObj() { dataBlock = %name; }; }");
  // Turned by 90 degrees: the entry's offset (2, 0) follows the turn.
  MatrixF turned(EulerF(0, 0, 3.14159265f / 2));
  turned.setPosition(Point3F(40, 0, 0));
  mine->setTransform(turned);
  // Must be a copy: the cave-in empties the building's own list, and the ids are needed in their
  // old order afterwards.
  const std::vector<S32> staff = mTown->B(mine).employees;

  auto *cave = dynamic_cast<KVCaveIn *>(Start(DT_CAVEIN));
  ASSERT_NE(cave, nullptr);
  EXPECT_EQ(cave->GetBuilding(), mine);
  ASSERT_NE(cave->GetProp(), nullptr);
  EXPECT_STREQ(cave->GetProp()->GetDataBlockName(), "TownRubble");
  Point3F expected;
  // mulP applies the turn and then the position: (2, 0, 0) becomes (40, 2, 0) or (40, -2, 0),
  // depending on the sense of the turn. With the offset left unturned, y would be 0, and the fabs
  // check below would fail.
  turned.mulP(Point3F(2, 0, 0), expected);
  const Point3F at = cave->GetProp()->getPosition();
  EXPECT_NEAR(at.x, expected.x, 1e-4f);
  EXPECT_NEAR(at.y, expected.y, 1e-4f);
  EXPECT_NEAR(std::fabs(at.y), 2.0f, 1e-4f) << "along the building's turned x axis";
  EXPECT_EQ(cave->GetWorkers(), staff);
  EXPECT_TRUE(mTown->B(mine).employees.empty());
  ASSERT_EQ(mTown->shakes.size(), 1u);
  EXPECT_EQ(mTown->shakes[0], std::make_pair(1.5f, 0.25f));
  EXPECT_EQ(Eval("return KM.IsCaveInEmployee(" + std::to_string(staff[0]) + ");"), "1");
  EXPECT_EQ(cave->GetAffectedObject(0), S32(mine->getId()));

  // Before the end: one worker found other work, one collects from a prop.
  KVGameObj *busy = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(staff[1])));
  KVGameObj *collector = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(staff[2])));
  KVGameObj *farm = mTown->AddBuilding(80, 0);
  mTown->Employ(busy, farm);
  mTown->C(collector).collecting = true;
  mTown->C(collector).collectionProp = true;
  // Deleting the prop ends the cave-in; the free worker goes back.
  cave->GetProp()->deleteObject();
  // No time is run between the deletion and this check, so the end has to come from the deletion
  // itself, not from a timer tick.
  EXPECT_EQ(Manager()->GetDisasterCount(), 0);
  EXPECT_EQ(mTown->B(mine).employees, std::vector<S32>{staff[0]});
  EXPECT_EQ(mTown->C(busy).work, S32(farm->getId()));
  EXPECT_EQ(mTown->C(collector).work, 0);
  EXPECT_EQ(mTown->C(collector).oldWork, S32(mine->getId())) << "collectors get the building as their old work";
}

TEST_F(CaveInTest, SavedMidRunContinuesUnbrokenAndAHalfCaveInIsLeftOut)
{
  Staffed("TownMine", 0, 2);
  auto *cave = dynamic_cast<KVCaveIn *>(Start(DT_CAVEIN));
  ASSERT_NE(cave, nullptr);
  // The duration timer's times come back with a loaded cave-in.
  ExpectUnbrokenRun(10.0f, 20.0f);
  ASSERT_EQ(Manager()->GetDisasterCount(), 1);
  // 10 + 20 seconds give 30, so a timer that started afresh on loading would show less. The 15
  // seconds that follow bring it to 45, past its end.
  EXPECT_FLOAT_EQ(Disaster()->GetDurationTimer()->GetElapsedTime(), 30.0f);
  ExpectUnbrokenRun(0.0f, 15.0f);
  EXPECT_EQ(Manager()->GetDisasterCount(), 0) << "the duration ended it";

  // A cave-in whose building is gone writes no half record: the save goes on
  // without it.
  KVGameObj *mine = Staffed("TownMine", 100, 1);
  cave = dynamic_cast<KVCaveIn *>(Start(DT_CAVEIN, mine));
  ASSERT_NE(cave, nullptr);
  // The earthquake puts a second, whole record into the save. Finding it after the load shows that
  // leaving out the cave-in did not spoil the rest of the file.
  ASSERT_NE(Start(DT_EARTHQUAKE), nullptr);
  mine->deleteObject();
  const std::string path = TempPath("cavein.sav");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(Manager()->SaveToFile(out));
  }
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(Manager()->LoadFromFile(in));
  }
  // The load runs on the manager that saved, which already had the earthquake; a count of one
  // means that loading replaces the list instead of adding to it.
  ASSERT_EQ(Manager()->GetDisasterCount(), 1);
  EXPECT_EQ(Disaster()->GetType(), DT_EARTHQUAKE);
}

TEST_F(CaveInTest, ScenarioDisasterTakesTheFirstFreeIconOfAnAvailableTrain)
{
  mTown->SetTrains({"redTrain", "blueTrain"});
  // True means in use. The red train is available but its icon is taken, so the choice has to fall
  // on the blue one.
  mTown->icons = {{"RedIcon", true}, {"BlueIcon", false}};
  KVDisaster *heist = Start(DT_TRAINHEIST);
  ASSERT_NE(heist, nullptr);
  auto *scenario = dynamic_cast<KVScenarioDisaster *>(heist);
  ASSERT_NE(scenario, nullptr);
  EXPECT_EQ(heist->GetType(), DT_TRAINHEIST);
  EXPECT_STREQ(scenario->GetTrainType(), "blueTrain");
  EXPECT_TRUE(mTown->icons["BlueIcon"]);
  EXPECT_EQ(Eval("return KM.GetTrainDisaster(BLUETRAIN);"), Id(heist));
  EXPECT_EQ(Start(DT_TRAINHEIST), nullptr) << "both icons busy";
  Manager()->DestroyDisaster(heist);
  EXPECT_FALSE(mTown->icons["BlueIcon"]);
  mTown->SetTrains({"redTrain"});
  // Each train now fails on a different condition: red is available but its icon is busy, blue has
  // a free icon but is not available.
  EXPECT_EQ(Start(DT_TRAINHEIST), nullptr) << "the free icon's train is not available";
  mTown->SetTrains({"redTrain", "blueTrain"});
  // A datablock's script may refuse; without one the answer is yes.
  Eval("datablock KVScenarioDisasterData(KHeistRefused) { type = 11; addTrain = \"blueTrain BlueIcon\"; };"
       "function KHeistRefused::CanCreate(%this) { return false; }");
  auto *refused = dynamic_cast<KVScenarioDisasterData *>(Sim::findObject("KHeistRefused"));
  ASSERT_NE(refused, nullptr);
  EXPECT_FALSE(refused->CanCreate(nullptr));
  EXPECT_TRUE(dynamic_cast<KVScenarioDisasterData *>(Sim::findObject("KHeist"))->CanCreate(nullptr));
  ASSERT_NE(Start(DT_TRAINHEIST), nullptr) << "the icon serves again";

  // Saved with its duration timer half run, it comes back whole.
  ExpectUnbrokenRun(12.0f, 10.0f);
  ASSERT_EQ(Manager()->GetDisasterCount(), 1);
  EXPECT_FLOAT_EQ(Disaster()->GetDurationTimer()->GetElapsedTime(), 22.0f);
  EXPECT_TRUE(mTown->icons["BlueIcon"]);
  EXPECT_STREQ(dynamic_cast<KVScenarioDisaster *>(Disaster())->GetIcon(), "BlueIcon");
}
