/*
 * Tests the disaster manager: when it creates disasters, how it ends them, and how it keeps and
 * saves its settings. SetUp makes a manager DM with two nodes and the datablocks of a drought and
 * a fire. The nodes turn the player's progress into a creation delay and a limit, while rates and
 * cooldowns decide what a random draw may pick. Forced creation goes past those limits but still
 * needs a valid type, met requirements and an enabled manager. Settings live in a stack of frames
 * that push and pop work on, and the section saved to a file holds the frames and the running
 * disasters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../support/consoleRecorder.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "disasterTestEnv.h"
#include "disasterTown.h"
#include "game/Disasters/kvDrought.h"
#include "game/Disasters/kvFire.h"
#include "game/Disasters/kvMagicCurse.h"
#include "game/Disasters/kvCaveIn.h"
#include "game/Disasters/kvAttackDisaster.h"
#include "game/Disasters/kvDisasterScenario.h"
#include "game/Timer/kvTimerKinds.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Timer/kvgPause.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

using namespace KVG;

namespace {

class ManagerTest : public DisasterTest {
protected:
  void SetUp() override
  {
    DisasterTest::SetUp();
    // The fires made in these tests are TestDisaster objects, whose mActive flag a test can clear
    // to make a fire count as burnt out.
    UseTestKinds();
    // A fire datablock needs a building that can catch fire.
    mTown = std::make_unique<DisasterTown>();
    mTown->AddBuilding(10, 10);
    ConsoleRecorder recorder;
    // The datablocks stay for later tests in the same process, so the values that tests change are
    // set again below, before the manager is made and takes them over.
    if (!Sim::findObject("MgrDrought"))
      Eval("datablock KVDroughtData(MgrDrought) { duration = 60; };"
           "datablock KVFireData(MgrFire) { duration = -1; spreadRadius = 30; };"
           "datablock KVGameObjData(BldFarm) { category = \"test\"; };");
    Eval("MgrDrought.duration = 60; MgrDrought.chance = 100; MgrFire.spreadRadius = 30; MgrFire.chance = 100; MgrFire.duration = -1;");
    // A node is progress, delay and limit. A rate such as "3 60" is the frequency, the weight in
    // the random draw, followed by the respawn time in seconds.
    Eval("new KVDisasterManager(DM) {"
         "  addDisasterNode = \"0 120 1\"; addDisasterNode = \"1000 30 3\";"
         "  droughtData = MgrDrought; fireData = MgrFire; drought = \"1 30\"; fire = \"3 60\"; };");
    mManager = dynamic_cast<KVDisasterManager *>(Sim::findObject("DM"));
    for (const std::string &line : recorder.atLeast(ConsoleLogEntry::Warning))
      ADD_FAILURE() << line;
    ASSERT_NE(mManager, nullptr);
  }
  void TearDown() override
  {
    DisasterTest::TearDown();
    mTown.reset();
  }
  KVDisasterManager *mManager = nullptr;
  std::unique_ptr<DisasterTown> mTown;
};

} // namespace

TEST_F(ManagerTest, NodesGiveDelayAndLimitByProgress)
{
  struct Case {
    // Between nodes both values run in a straight line: progress 250 is a quarter of the way from
    // 0 to 1000, so the delay is 120 - 0.25 * 90 = 97.5 and the limit 1 + 0.25 * 2 = 1.5. Progress
    // 1000 still counts as interpolated, while 0 and 5000 take a node's values as they are.
    F32 progress, delay, limit;
    bool interpolated;
  } cases[] = {
    {0, 120, 1, false}, {250, 97.5f, 1.5f, true}, {500, 75, 2, true}, {1000, 30, 3, true}, {5000, 30, 3, false},
  };
  ASSERT_EQ(mManager->Top().nodes.size(), 2u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.progress);
    F32 delay, limit;
    bool interpolated;
    ASSERT_TRUE(LookupDisasterNode(mManager->Top().nodes, c.progress, delay, limit, interpolated));
    EXPECT_FLOAT_EQ(delay, c.delay);
    EXPECT_FLOAT_EQ(limit, c.limit);
    EXPECT_EQ(interpolated, c.interpolated);
    // The creation timer's period follows the progress each tick.
    sProgress = c.progress;
    // A tick this short updates the period without letting the shortest delay, 30 s, run out.
    mManager->advanceTime(0.01f);
    ASSERT_NE(mManager->GetCreationTimer(), nullptr);
    EXPECT_FLOAT_EQ(mManager->GetCreationTimer()->GetTotalTime(), c.delay);
  }
  // At 250 the limit is 1 or 2, about half of the time each.
  sProgress = 250;
  mSeedGlobalRandom(7);
  // No respawn time for drought and no weight for fire: a draw can only give a drought, and a
  // cooldown never holds it back.
  Eval("DM.droughtData = MgrDrought; DM.drought = \"1 0\"; DM.fire = \"0 0\";");
  // This drought stays for the whole loop, so a draw succeeds only when the limit 1.5 comes out as
  // 2.
  ASSERT_NE(mManager->CreateDisaster(DT_DROUGHT, nullptr), 0);
  S32 made = 0;
  for (int i = 0; i < 200; i++)
    if (S32 id = mManager->CreateRandomDisaster()) {
      made++;
      // Back to one running disaster, so that each attempt meets the same condition.
      mManager->DestroyDisaster(Sim::findObjectById(id));
    }
  // About 100 of 200 draws should succeed, with a standard deviation near 7, so the bounds of 60
  // and 140 leave more than five deviations on either side.
  EXPECT_GT(made, 60);
  EXPECT_LT(made, 140);
  // Without nodes: no creation timer, no random disaster, forced ones still.
  Eval("DM.clearDisasterNodes();");
  mManager->advanceTime(0.01f);
  EXPECT_EQ(mManager->GetCreationTimer(), nullptr);
  EXPECT_EQ(mManager->CreateRandomDisaster(), 0);
  EXPECT_NE(mManager->CreateDisaster(DT_FIRE, nullptr), 0);
}

TEST_F(ManagerTest, SeededDrawHonoursCooldowns)
{
  // Clearing drops the fixture's nodes as well as the one just added. The limit of 50 that remains
  // lies above the 24 attempts, so only cooldowns can stop a draw.
  Eval("DM.addDisasterNode = \"0 10 5\"; DM.clearDisasterNodes(); DM.addDisasterNode = \"0 10 50\";");
  mSeedGlobalRandom(1234);
  // Draws over 120 s of play, one attempt every 5 s: drought respawns after
  // 30 s, fire after 60 s.
  std::string draws;
  F32 lastMade[DT_COUNT];
  // Far enough back that the first draw of a type passes the check below: 0 - (-1000) is more than
  // 60.
  for (F32 &t : lastMade)
    t = -1000.0f;
  for (int step = 0; step < 24; step++) {
    const F32 now = step * 5.0f;
    if (S32 id = mManager->CreateRandomDisaster()) {
      const S32 type = dynamic_cast<KVDisaster *>(Sim::findObjectById(id))->GetType();
      EXPECT_GE(now - lastMade[type], type == DT_DROUGHT ? 30.0f : 60.0f) << "drawn while cooling down";
      lastMade[type] = now;
      draws += type == DT_DROUGHT ? "D" : "F";
    } else {
      draws += ".";
    }
    // Cooldowns run down in the manager's own tick, so the attempts fall at 0, 5, 10 and so on up
    // to 115 s.
    mManager->advanceTime(5.0f);
  }
  EXPECT_EQ(draws.size(), 24u);
  EXPECT_NE(draws.find('D'), std::string::npos);
  EXPECT_NE(draws.find('F'), std::string::npos);
  // All types cooling down: nothing is drawn.
  for (F32 &c : mManager->Top().cooldown)
    c = 10.0f;
  EXPECT_EQ(mManager->CreateRandomDisaster(), 0);
  // The global maximum stops random creation only.
  for (F32 &c : mManager->Top().cooldown)
    c = 0.0f;
  Eval("KVGSetDisasterCountMax(0);");
  EXPECT_EQ(mManager->CreateRandomDisaster(), 0);
  EXPECT_NE(mManager->CreateDisaster(DT_DROUGHT, nullptr), 0);
}

TEST_F(ManagerTest, ForcedCreationReportsWhyItFails)
{
  // No farm stands in the town, so a drought fails its requirements until this one is removed
  // below.
  Eval("MgrDrought.addRequirement = BldFarm;");
  struct Case {
    const char *script;
    const char *message;
  } cases[] = {
    {"DM.CreateDisaster(13);", "Type set for the disaster is not a valid disaster type."},
    {"DM.CreateDisaster(-1);", "Type set for the disaster is not a valid disaster type."},
    {"DM.CreateDisaster(2);", "ERROR: The disaster could not be created (disaster prerequisites are not met."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    ConsoleRecorder recorder;
    EXPECT_EQ(Eval(std::string("return ") + c.script), "0");
    EXPECT_TRUE(recorder.has(c.message));
  }
  {
    // Disabled: the message comes before the datablock is looked at.
    Eval("DM.droughtData = \"\";");
    mManager->SetEnabled(false);
    ConsoleRecorder recorder;
    EXPECT_EQ(Eval("return DM.CreateDisaster(5);"), "0");
    EXPECT_TRUE(recorder.has("Disaster Manager is disabled- no disaster is created."));
    // The creation below needs the manager enabled again.
    mManager->SetEnabled(true);
  }
  Eval("MgrDrought.removeRequirement = BldFarm;");
  const S32 id = dAtoi(Eval("return DM.CreateDisaster(2);").c_str());
  ASSERT_NE(id, 0);
  EXPECT_EQ(mManager->FindDisasterIndex(id), 0);
  // The script call answers with a number: 2 here, the same number the drought was created with,
  // and 14 for an id that is no running disaster.
  EXPECT_EQ(Eval("return DM.DestroyDisaster(" + std::to_string(id) + ");"), "2");
  EXPECT_EQ(Sim::findObjectById(id), nullptr);
  EXPECT_EQ(Eval("return DM.DestroyDisaster(999999);"), "14");
}

TEST_F(ManagerTest, PushThenPopRestoresDatablockParameters)
{
  // The four numbers go to two places: 10 becomes the frequency in the top frame, while the chance
  // 50 and the duration 120 are written into the fire datablock itself.
  Eval("DM.setRate(6, \"10 45 50 120\");");
  KVFireData *fire = dynamic_cast<KVFireData *>(Sim::findObject("MgrFire"));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->mBase.mChance, 50.0f);
  EXPECT_EQ(fire->mBase.mDuration, 120.0f);
  EXPECT_EQ(mManager->Top().frequency[DT_FIRE], 10.0f);
  // Assigning the datablock again makes the frame take its current values, so the radius 30 is
  // what the pop has to bring back.
  Eval("MgrFire.spreadRadius = 30; DM.fireData = MgrFire;");
  // After the push, the datablock and the new top frame change, while the frame below keeps the
  // old values.
  Eval("DM.push(); MgrFire.spreadRadius = 99; MgrFire.chance = 5; DM.fire = \"7 8\";");
  EXPECT_EQ(mManager->GetFrameCount(), 2);
  EXPECT_EQ(mManager->Top().frequency[DT_FIRE], 7.0f);
  // Popping writes the lower frame's values into the datablock: the radius goes from 99 to 30 and
  // the chance from 5 to 50. The frequency returns from 7 to 10 because the lower frame is on top
  // again.
  Eval("DM.pop();");
  EXPECT_EQ(mManager->GetFrameCount(), 1);
  EXPECT_EQ(fire->mKind.mSpreadRadius, 30.0f);
  EXPECT_EQ(fire->mBase.mChance, 50.0f);
  EXPECT_EQ(mManager->Top().frequency[DT_FIRE], 10.0f);
  Eval("DM.pop();");
  EXPECT_EQ(mManager->GetFrameCount(), 1) << "the last frame stays";
  // A rate written with one number is refused.
  ConsoleRecorder recorder;
  // The refused rate must leave the frame as it was, so the frequency of this type is still 0.
  Eval("DM.plague = 5;");
  EXPECT_TRUE(recorder.has("Could not load a disaster settings-- improper script format"));
  EXPECT_EQ(mManager->Top().frequency[DT_PLAGUE], 0.0f);
}

TEST_F(ManagerTest, CallbacksThatKeepTheirDisasterEndNonetheless)
{
  // A script that does not end the disaster it is told to end.
  Eval("function KVDisaster::OnDestroyDisaster(%this) { $destroyCalls++; }");
  Eval("$destroyCalls = 0;");
  const S32 fire = mManager->CreateDisaster(DT_FIRE, nullptr);
  const S32 drought = mManager->CreateDisaster(DT_DROUGHT, nullptr);
  ASSERT_NE(fire, 0);
  ASSERT_NE(drought, 0);
  // The manager asks a fire whether it still burns on each tick. This one now says no, and the
  // drought must stay.
  dynamic_cast<TestDisaster *>(Sim::findObjectById(fire))->mActive = false;
  mManager->advanceTime(0.1f);
  EXPECT_EQ(Sim::findObjectById(fire), nullptr) << "the fire check ends a fire that no longer burns";
  // The callback is told once. As the script leaves the disaster alone, the manager removes it by
  // itself.
  EXPECT_EQ(Eval("return $destroyCalls;"), "1");
  EXPECT_EQ(mManager->GetDisasterCount(), 1);
  Eval("kvgResetDisasterManager();");
  EXPECT_EQ(mManager->GetDisasterCount(), 0);
  // One more call, for the drought that was still running.
  EXPECT_EQ(Eval("return $destroyCalls;"), "2");
  mManager->CreateDisaster(DT_FIRE, nullptr);
  mManager->CreateDisaster(DT_DROUGHT, nullptr);
  Eval("kvgEnableDisasterManager(false);");
  EXPECT_EQ(mManager->GetDisasterCount(), 0);
  // Two more calls, one for each disaster made after the reset.
  EXPECT_EQ(Eval("return $destroyCalls;"), "4");
  // Disabling also blocks forced creation, so the manager is enabled before the next disasters are
  // made.
  Eval("kvgEnableDisasterManager(true); $destroyCalls = 0;");
  // A script that does end it: called once, gone once.
  Eval("function KVDisaster::OnDestroyDisaster(%this) { $destroyCalls++; DM.DestroyDisaster(%this); }");
  mManager->CreateDisaster(DT_DROUGHT, nullptr);
  mManager->CreateDisaster(DT_DROUGHT, nullptr);
  Eval("DM.DestroyAllDisasterByType(2);");
  EXPECT_EQ(mManager->GetDisasterCount(), 0);
  // The callback ends the disaster while the manager is already ending it. Two calls for two
  // droughts show that this neither repeats the callback nor skips the second drought.
  EXPECT_EQ(Eval("return $destroyCalls;"), "2");
  // Script functions outlive the test, so an empty one replaces the version that counts and calls
  // DM.
  Eval("function KVDisaster::OnDestroyDisaster(%this) {}");
}

// A callback that deletes the manager itself: each way of ending disasters
// stops there, and nothing of the manager is read afterwards.
TEST_F(ManagerTest, ACallbackThatDeletesTheManagerEndsItsWork)
{
  // "check" is no script: it stands for the fire check inside advanceTime. The others are
  // evaluated as they are.
  const char *const ways[] = {"check", "DM.DestroyAllDisasterByType(2);", "kvgResetDisasterManager();",
                              "kvgEnableDisasterManager(false);"};
  for (const char *way : ways) {
    SCOPED_TRACE(way);
    // The first round uses the fixture's manager. Each round deletes it, so the later ones make
    // their own.
    if (!Sim::findObject("DM"))
      Eval("new KVDisasterManager(DM) { droughtData = MgrDrought; fireData = MgrFire; };");
    auto *manager = dynamic_cast<KVDisasterManager *>(Sim::findObject("DM"));
    ASSERT_NE(manager, nullptr);
    Eval("function KVDisaster::OnDestroyDisaster(%this) { $destroyCalls++; DM.delete(); }");
    Eval("$destroyCalls = 0;");
    // Only fires are ended by the tick's check, so that way needs fires. The scripted ways use
    // droughts, which is the type that the call with 2 ends.
    const bool check = !std::strcmp(way, "check");
    const S32 first = manager->CreateDisaster(check ? DT_FIRE : DT_DROUGHT, nullptr);
    const S32 second = manager->CreateDisaster(check ? DT_FIRE : DT_DROUGHT, nullptr);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    if (check) {
      dynamic_cast<TestDisaster *>(Sim::findObjectById(first))->mActive = false;
      dynamic_cast<TestDisaster *>(Sim::findObjectById(second))->mActive = false;
      manager->advanceTime(0.1f);
    } else {
      Eval(way);
    }
    EXPECT_EQ(Sim::findObject("DM"), nullptr);
    // Two disasters were due to end, but the first callback removed the manager, so the second
    // callback is never made.
    EXPECT_EQ(Eval("return $destroyCalls;"), "1");
    // With the manager gone, a disaster it had not finished ending has nobody to remove it. The
    // lookup by id also copes with one that has already gone.
    for (S32 id : {first, second})
      if (SimObject *left = Sim::findObjectById(id))
        left->deleteObject();
  }
  Eval("function KVDisaster::OnDestroyDisaster(%this) {}");
  Eval("kvgEnableDisasterManager(true);");
  // The object was deleted by the script, so the fixture must not keep a pointer to it.
  mManager = nullptr;
}

TEST_F(ManagerTest, DisasterTakesItsDurationTimerAlong)
{
  const S32 id = mManager->CreateDisaster(DT_DROUGHT, nullptr);
  KVDisaster *disaster = dynamic_cast<KVDisaster *>(Sim::findObjectById(id));
  ASSERT_NE(disaster, nullptr);
  KVTimer *timer = disaster->GetDurationTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->GetTotalTime(), 60.0f);
  // The timer is deleted together with its disaster, so only its id can be used afterwards.
  const SimObjectId timerId = timer->getId();
  mManager->DestroyDisaster(disaster);
  EXPECT_EQ(Sim::findObjectById(timerId), nullptr);
  // A timer that outlived its disaster would have no object left to call and could end up in a
  // global function of the same name. This one records such a call, and 61 s is past the duration
  // of 60.
  Eval("function OnDestroyDisaster() { $globalFallback = 1; } $globalFallback = 0;");
  Frame(61.0f);
  EXPECT_EQ(Eval("return $globalFallback;"), "0");
  // A disaster without a duration has no timer: its record is one byte 0.
  const S32 fire = mManager->CreateDisaster(DT_FIRE, nullptr);
  EXPECT_EQ(dynamic_cast<KVDisaster *>(Sim::findObjectById(fire))->GetDurationTimer(), nullptr);
  EXPECT_EQ(dynamic_cast<KVDisaster *>(Sim::findObjectById(fire))->GetType(), DT_FIRE);
}

namespace {
// A kind that has no saved record, and one whose record fails.
class NoRecordDisaster : public TestDisaster {
public:
  // The manager leaves such a disaster out of the saved list and the save still succeeds. A record
  // that fails, as in the next class, makes the whole save fail.
  bool HasSaveRecord() const override { return false; }
};
class FailingRecordDisaster : public TestDisaster {
public:
  bool SaveToFile(KVG::FileStream &) override { return false; }
};
} // namespace

TEST_F(ManagerTest, SectionRoundTripsAndRefusesBadRecords)
{
  // The push gives the section two frames with different drought rates, so a load that mixes up
  // their order or number shows.
  Eval("DM.fire = \"3 60\"; DM.push(); DM.drought = \"2 40\";");
  mManager->advanceTime(1.0f); // the creation timer
  const S32 drought = mManager->CreateDisaster(DT_DROUGHT, nullptr);
  ASSERT_NE(drought, 0);
  // A value the loaded disaster can only have from the file, as a new drought starts its timer
  // from the beginning.
  dynamic_cast<KVDisaster *>(Sim::findObjectById(drought))->GetDurationTimer()->SetElapsedTime(12.5f);
  mManager->CreateDisaster(DT_FIRE, nullptr);
  // A famine-like kind without a record stays out of the list.
  SetDisasterKind(DT_FAMINE, KVDisasterKind{[]() -> KVDisaster * {
                                              // The creator sets the type by hand, because the
                                              // same test class can serve for different kinds.
                                              auto *d = new NoRecordDisaster;
                                              d->mType = DT_FAMINE;
                                              return d;
                                            },
                                            nullptr});
  Eval("datablock KVDisasterData(MgrFamine) { duration = 5; }; DM.famineData = MgrFamine;");
  ASSERT_NE(mManager->CreateDisaster(DT_FAMINE, nullptr), 0);
  const std::string path = TempPath("manager.sav");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(mManager->SaveToFile(out));
  }
  // No time passes between the save and this line, so it is also the value that went into the
  // file.
  const F32 cooldown = mManager->Top().cooldown[DT_DROUGHT];
  // Reading back into a second manager with the same datablocks.
  Eval("new KVDisasterManager(DM2) { droughtData = MgrDrought; fireData = MgrFire; famineData = MgrFamine; };");
  KVDisasterManager *other = dynamic_cast<KVDisasterManager *>(Sim::findObject("DM2"));
  ASSERT_NE(other, nullptr);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(other->LoadFromFile(in));
  }
  EXPECT_EQ(other->GetFrameCount(), 2);
  EXPECT_EQ(other->Top().frequency[DT_DROUGHT], 2.0f);
  EXPECT_EQ(other->Top().cooldown[DT_DROUGHT], cooldown);
  EXPECT_EQ(other->Top().nodes.size(), 2u);
  // Three disasters were running: the drought, the fire and the famine without a record. The two
  // that come back keep their order.
  ASSERT_EQ(other->GetDisasterCount(), 2);
  EXPECT_EQ(other->GetDisaster(0)->GetType(), DT_DROUGHT);
  EXPECT_FLOAT_EQ(other->GetDisaster(0)->GetDurationTimer()->GetElapsedTime(), 12.5f);
  EXPECT_EQ(other->GetDisaster(1)->GetType(), DT_FIRE);
  ASSERT_NE(other->GetCreationTimer(), nullptr);
  // The delay of the node at progress 0; the nodes came with the frames from the file, since DM2
  // was made without any.
  EXPECT_FLOAT_EQ(other->GetCreationTimer()->GetTotalTime(), 120.0f);

  // Damaged copies of the section are refused with an error.
  const std::string good = ReadFileBytes(path);
  // Writes the bytes to a file and loads it into the second manager. A refusal must return false,
  // print an error and leave at least one frame, as the manager reads its top frame in later
  // calls.
  auto refuses = [&](const std::string &bytes, const char *what) {
    SCOPED_TRACE(what);
    const std::string bad = TempPath("bad.sav");
    FILE *f = fopen(bad.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    // Closed before the load, so that the bytes are in the file when it is read.
    fclose(f);
    KVG::FileStream in(bad.c_str(), KVG::FileStream::Read);
    ConsoleRecorder recorder;
    EXPECT_FALSE(other->LoadFromFile(in));
    EXPECT_FALSE(recorder.atLeast(ConsoleLogEntry::Error).empty());
    EXPECT_GE(other->GetFrameCount(), 1) << "a stack always keeps a frame";
  };
  std::string zeroFrames = good;
  // The section begins with the number of frames in four bytes. Zero is refused, because a stack
  // without a frame would have no top.
  zeroFrames[0] = zeroFrames[1] = zeroFrames[2] = zeroFrames[3] = 0;
  refuses(zeroFrames, "no frames");
  refuses(good.substr(0, good.size() / 2), "cut short");
  std::string badMarker = good;
  // One flipped bit in the last byte leaves the rest readable, so the refusal can only come from
  // the check of the end marker.
  badMarker[badMarker.size() - 1] ^= 0x40;
  refuses(badMarker, "end marker");

  // A record that cannot be written fails the save: no half records.
  SetDisasterKind(DT_FIRE, KVDisasterKind{[]() -> KVDisaster * {
                                            auto *d = new FailingRecordDisaster;
                                            d->mType = DT_FIRE;
                                            return d;
                                          },
                                          nullptr});
  // Made after the creator was replaced, so this fire is of the failing class, while the earlier
  // one still writes its record.
  mManager->CreateDisaster(DT_FIRE, nullptr);
  {
    KVG::FileStream out(TempPath("failing.sav").c_str(), KVG::FileStream::Write);
    ConsoleRecorder recorder;
    EXPECT_FALSE(mManager->SaveToFile(out));
    EXPECT_TRUE(recorder.mentions("could not be saved"));
  }
}

TEST_F(ManagerTest, BlockFieldsReadBoundedWords)
{
  // Far longer than the 255 characters that a word keeps, to show that it is cut and does not run
  // over its buffer.
  const std::string longWord(600, 'w');
  // Fresh blocks: the lists grow with each run in one process.
  Eval("if (isObject(MgrCurse)) MgrCurse.delete(); if (isObject(MgrCave)) MgrCave.delete();"
       "if (isObject(MgrBandits)) MgrBandits.delete();"
       "datablock KVMagicCurseData(MgrCurse) { duration = 5; };"
       "datablock KVCaveInData(MgrCave) { duration = 5; };"
       "datablock KVBanditAttackData(MgrBandits) { duration = 5; };");
  struct Case {
    std::string script;
    const char *what;
  } cases[] = {
    {"MgrCurse.addMagicCurse = \"" + longWord + " " + longWord + "\";", "curse"},
    {"MgrCave.addCaveIn = \"" + longWord + " " + longWord + " 1.5 2\";", "cave-in"},
    {"MgrBandits.addTarget = \"" + longWord + " " + longWord + "\";", "target"},
    {"MgrDrought.addChanceBoost = \"5 " + longWord + "\";", "boost"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Eval(c.script);
  }
  auto *curse = dynamic_cast<KVMagicCurseData *>(Sim::findObject("MgrCurse"));
  auto *cave = dynamic_cast<KVCaveInData *>(Sim::findObject("MgrCave"));
  ASSERT_TRUE(curse && cave);
  ASSERT_EQ(curse->mKind.mCurses.size(), 1u);
  // Each word is cut by itself: the end of the first one is skipped, so the second field starts
  // with the second word.
  EXPECT_EQ(std::strlen(curse->mKind.mCurses[0].first), 255u);
  EXPECT_EQ(std::strlen(curse->mKind.mCurses[0].second), 255u);
  ASSERT_EQ(cave->mKind.mCaveIns.size(), 1u);
  EXPECT_EQ(std::strlen(cave->mKind.mCaveIns[0].prop), 255u);
  // The rest of a cut word is not read as the offsets.
  Eval("MgrCave.addCaveIn = \"Mine Rubble 1.5 -2\";");
  ASSERT_EQ(cave->mKind.mCaveIns.size(), 2u);
  // The second entry shows the usual reading of prop, object and two offsets, with a fraction and
  // a negative number.
  EXPECT_EQ(cave->mKind.mCaveIns[1].x, 1.5f);
  EXPECT_EQ(cave->mKind.mCaveIns[1].y, -2.0f);
  // "addChanceBoost": a number alone is refused.
  ConsoleRecorder recorder;
  // MgrDrought is not made anew like the three blocks above, so its list may hold boosts from
  // before. The test compares with the count at this point instead of a fixed number.
  const size_t boosts = dynamic_cast<KVDisasterData *>(Sim::findObject("MgrDrought"))->mBase.mBoosts.size();
  Eval("MgrDrought.addChanceBoost = 5;");
  EXPECT_TRUE(recorder.mentions("boostChance in disaster datablock does not contain a boost"));
  EXPECT_EQ(dynamic_cast<KVDisasterData *>(Sim::findObject("MgrDrought"))->mBase.mBoosts.size(), boosts);
}

TEST_F(ManagerTest, ScenariosApplyToTheirKindAndStartFromTheBottomFrame)
{
  // There is only one frame here, so assigning the datablock puts the radius 42 into the bottom
  // frame, where new scenarios take their values from.
  Eval("MgrFire.spreadRadius = 42; DM.fireData = MgrFire;");
  // A new fire scenario starts with the bottom frame's values.
  Eval("$fs = new KVFireScenario(); $ds = new KVDisasterScenario() { chance = 33; };");
  KVFireScenario *fire = dynamic_cast<KVFireScenario *>(Sim::findObject(Eval("return $fs;").c_str()));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->mKind.mSpreadRadius, 42.0f);
  // A fire scenario does not apply to a drought datablock; a plain one
  // applies its common block to any.
  auto *drought = dynamic_cast<KVDroughtData *>(Sim::findObject("MgrDrought"));
  // Remembered to show that a plain scenario changes the common block, here the chance, and leaves
  // the drought's own block alone.
  const F32 cost = drought->mKind.mCost;
  EXPECT_EQ(Eval("return CopyScenarioToDatablock($fs, MgrDrought);"), "0");
  EXPECT_EQ(Eval("return CopyScenarioToDatablock($ds, MgrDrought);"), "1");
  EXPECT_EQ(drought->mBase.mChance, 33.0f);
  EXPECT_EQ(drought->mKind.mCost, cost);
  // Save and load keep every fire field but "startStrength".
  fire->mKind.mStartStrength = 9.0f;
  // Two marked values: 7 must come back from the file, while the 9 set above must not, because
  // that field is not written.
  fire->mKind.mBurnMax = 7.0f;
  const std::string path = TempPath("fire.sav");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(fire->SaveToFile(out));
  }
  // Created with plain new and never registered as a console object, so it is also released with
  // plain delete at the end.
  KVFireScenario *back = new KVFireScenario;
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(back->LoadFromFile(in));
  }
  EXPECT_EQ(back->mKind.mBurnMax, 7.0f);
  EXPECT_NE(back->mKind.mStartStrength, 9.0f);
  delete back;
}

TEST_F(ManagerTest, ForcedTargetIsForgottenWhenItGoes)
{
  // The datablock is made once per process, the target object anew for each run.
  SimObject *target = Sim::findObject(Eval("if (!isObject(TargetObj)) datablock KVGameObjData(TargetObj) { category = \"test\"; };"
                                             "return new KVGameObj() { dataBlock = TargetObj; };").c_str());
  ASSERT_NE(target, nullptr);
  // Passes the target by id as a second argument, the way scripts aim a disaster at an object.
  const S32 id = dAtoi(Eval("return DM.CreateDisaster(2, " + std::to_string(target->getId()) + ");").c_str());
  KVDisaster *disaster = dynamic_cast<KVDisaster *>(Sim::findObjectById(SimObjectId(id)));
  ASSERT_NE(disaster, nullptr);
  EXPECT_EQ(static_cast<SimObject *>(disaster->GetTargetObject()), target);
  target->deleteObject();
  // The disaster outlives its target, so its pointer must become null when the object is deleted
  // and not keep the old address.
  EXPECT_EQ(disaster->GetTargetObject(), nullptr);
}
