/*
 * Sets up the town, the recording effects, the datablocks and the script callbacks that the
 * disaster kind tests share, and drives them through time. The manager is made only when a test
 * first needs it, so a test can change datablock parameters before that. Run moves the timers, the
 * characters and the manager in a fixed order, and Observe turns the resulting state into one
 * text. ExpectUnbrokenRun builds on both: it plays the same stretch twice, once straight on and
 * once from a saved section, and compares the two texts.
 */
#include "kindTestEnv.h"

#include <sstream>

#include "../support/consoleRecorder.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Disasters/kvCaveIn.h"
#include "game/Disasters/kvDrought.h"
#include "game/Disasters/kvEarthquake.h"
#include "game/Disasters/kvFamine.h"
#include "game/Disasters/kvFire.h"
#include "game/Disasters/kvMagicCurse.h"
#include "game/Disasters/kvPlague.h"
#include "game/Disasters/kvScenarioDisaster.h"
#include "game/Disasters/kvTornado.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Timer/kvTimer.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

using namespace KVG;

void KindTest::SetUp()
{
  DisasterTest::SetUp();
  mTown = std::make_unique<DisasterTown>();
  mEffects = std::make_unique<RecordingEffects>();
  // Only the raw pointer is handed over: mEffects keeps ownership, and TearDown clears the pointer
  // again.
  DisasterEffects::Set(mEffects.get());
  // Collects what the console prints during the script setup below; a warning there fails the
  // test.
  ConsoleRecorder recorder;
  // The datablocks outlive a single test, so they are declared once, with KFire standing for the
  // whole set, and their parameters are reset further down.
  if (!Sim::findObject("KFire"))
    Eval("datablock KVFireData(KFire) { category = \"test\"; }; datablock KVIllnessData(KIll) { category = \"test\"; }; datablock KVMagicCurseData(KCurse) { category = \"test\"; };"
         "datablock KVPlagueData(KPlague) { addProduce = \"wheat\"; };"
         "datablock KVFamineData(KFamine) { category = \"test\"; }; datablock KVDroughtData(KDrought) { category = \"test\"; };"
         "datablock KVTornadoData(KTornado) { object = \"TownFunnel\"; };"
         "datablock KVEarthquakeData(KQuake) { category = \"test\"; };"
         "datablock KVCaveInData(KCave) { addCaveIn = \"TownMine TownRubble 2 0\"; };"
         "datablock KVScenarioDisasterData(KHeist) { type = 11; addTrain = \"redTrain RedIcon\";"
         "  addTrain = \"blueTrain BlueIcon\"; };");
  // The scripts' side, again for every test (other tests define their own).
  Eval("function KVDisaster::OnDestroyDisaster(%this) { KM.DestroyDisaster(%this); }"
       "function KVDisaster::updateTimer(%this, %t) {}"
       "function CreateSaveObject(%name) { return new KVGameObj() { dataBlock = %name; }; }"
       "function TSKill(%pest) { $killed = $killed SPC %pest; }"
       "function KVDisaster::onAddObject(%this, %o) { $added = $added SPC %o; }"
       "function KVDisaster::onRemoveObject(%this, %o) { $removed = $removed SPC %o; }");
  // Each test starts from the same parameters.
  Eval("KFire.duration = -1; KFire.startStrength = 5; KFire.spreadCount = 2; KFire.spreadTime = 4;"
       "KFire.spreadChance = 100; KFire.spreadRadius = 30; KFire.spreadStrength = 4; KFire.damageTime = 2.5;"
       "KFire.damageStrength = 10;"
       "KIll.duration = -1; KIll.spreadCount = 2; KIll.spreadTime = 5; KIll.spreadChance = 100; KIll.spreadRadius = 10;"
       "KCurse.duration = -1; KPlague.duration = 30; KPlague.produceRate = 0.25;"
       "KFamine.duration = 10; KFamine.cost = 0.25; KFamine.resource = 5;"
       "KDrought.duration = 20;"
       "KTornado.duration = 60; KTornado.radius = 10; KTornado.damage = 2; KTornado.travelTimeLow = 1;"
       "KTornado.travelTimeHigh = 2; KTornado.travelSpeedLow = 5; KTornado.travelSpeedHigh = 10;"
       "KTornado.travelAngle = 10; KTornado.travelRandom = 20;"
       "KQuake.duration = 10; KQuake.damageLow = 25; KQuake.damageHigh = 25; KQuake.shakeDistance = 0.5;"
       "KCave.duration = 40; KCave.shakeTime = 1.5; KCave.shakeDistance = 0.25; KHeist.duration = 30; KHeist.type = 11;"
       "$killed = \"\"; $added = \"\"; $removed = \"\";");
  for (const std::string &line : recorder.atLeast(ConsoleLogEntry::Warning))
    ADD_FAILURE() << line;
  for (const char *name : {"KFire", "KIll", "KCurse", "KPlague", "KFamine", "KDrought", "KTornado", "KQuake", "KCave",
                           "KHeist"})
    if (KVDisasterData *data = dynamic_cast<KVDisasterData *>(Sim::findObject(name))) {
      // Requirements and boosts are lists that scripts add to, so assigning parameters does not
      // empty them. Left-over entries could keep a disaster from being created.
      data->mBase.mRequirements.clear();
      data->mBase.mBoosts.clear();
    }
  KVFamineData *famine = dynamic_cast<KVFamineData *>(Sim::findObject("KFamine"));
  ASSERT_NE(famine, nullptr);
  // The carry lives in the shared datablock and is not among the parameters reset above, so an
  // earlier test's remainder would leak into this one.
  famine->mKind.mCarry = 0.0f;
  mSeedGlobalRandom(11);
}

void KindTest::TearDown()
{
  // The manager is a console object that the fixture does not own. Forgetting it makes the next
  // Manager() call build a new one, also when a test calls TearDown and SetUp itself.
  mManager = nullptr;
  DisasterTest::TearDown();
  DisasterEffects::Set(nullptr);
  mTown.reset();
  KVSaveManager::ClearIdMaps();
}

KVDisasterManager *KindTest::Manager()
{
  // Made at first use: the frame keeps the datablocks' values of that moment.
  if (!mManager) {
    // The name KM matters: the OnDestroyDisaster callback defined in SetUp ends disasters through
    // it.
    Eval("new KVDisasterManager(KM) { plagueData = KPlague; famineData = KFamine; droughtData = KDrought;"
         "  tornadoData = KTornado; fireData = KFire; earthquakeData = KQuake; illnessData = KIll;"
         "  magicCurseData = KCurse; caveInData = KCave; trainHeistData = KHeist; };");
    mManager = dynamic_cast<KVDisasterManager *>(Sim::findObject("KM"));
  }
  return mManager;
}

KVDisaster *KindTest::Start(S32 type, KVGameObj *target)
{
  Manager();
  // A refused creation gives id 0, which finds no object, so the caller gets null.
  const S32 id = mManager->CreateDisaster(type, target);
  return dynamic_cast<KVDisaster *>(Sim::findObjectById(SimObjectId(id)));
}

void KindTest::Run(F32 seconds, F32 step)
{
  Manager();
  // The last step is shortened to what is left: 1.2 s in steps of 0.5 run as 0.5, 0.5 and 0.2. The
  // small threshold keeps a rounding remainder from adding another step.
  for (F32 left = seconds; left > 1e-5f; left -= step) {
    const F32 dt = std::min(step, left);
    Frame(dt);
    mTown->Think(dt);
    mManager->advanceTime(dt);
  }
}

std::string KindTest::Observe()
{
  Manager();
  std::ostringstream s;
  s << mTown->Describe();
  for (S32 i = 0; i < mManager->GetDisasterCount(); i++) {
    KVDisaster *d = mManager->GetDisaster(i);
    // Prints the type and not the disaster's own id, because a loaded disaster is a new object and
    // the texts of both runs must still match.
    s << "disaster " << d->GetType() << " affects";
    for (S32 k = 0, n = d->GetAffectedCount(); k < n; k++)
      s << " " << d->GetAffectedObject(k);
    if (KVTimer *timer = d->GetDurationTimer())
      s << " timer " << timer->GetElapsedTime() << "/" << timer->GetTotalTime();
    if (auto *tornado = dynamic_cast<KVTornado *>(d))
      s << " at " << tornado->getPosition().x << " " << tornado->getPosition().y;
    if (auto *quake = dynamic_cast<KVEarthquake *>(d))
      s << " dealt " << quake->GetDamageDealt();
    s << "\n";
  }
  for (const std::string &line : mTown->log)
    s << line << "\n";
  for (const std::string &line : mEffects->log)
    s << line << "\n";
  s << "added" << Eval("return $added;") << " removed" << Eval("return $removed;") << " killed"
    << Eval("return $killed;") << "\n";
  return s.str();
}

void KindTest::ExpectUnbrokenRun(F32 before, F32 after, F32 step)
{
  Run(before, step);
  const std::string path = TempPath("kind.sav");
  {
    // The inner block closes the stream, so the file is complete before it is opened for reading.
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(mManager->SaveToFile(out));
  }
  const S32 count = mManager->GetDisasterCount();
  // The section holds the manager's state only, so the town and the script globals of the same
  // moment are kept here.
  const DisasterTown::Snapshot snapshot = mTown->Take();
  const std::string added = Eval("return $added;"), removed = Eval("return $removed;"),
                    killed = Eval("return $killed;");
  mTown->log.clear();
  mEffects->log.clear();
  // Both runs start from the same seed, so their random draws can only differ if the state
  // differs.
  mSeedGlobalRandom(5);
  Run(after, step);
  const std::string unbroken = Observe();

  // Ending disasters changes the town and calls back into the scripts, so this comes before the
  // town, the logs and the globals are put back.
  while (mManager->GetDisasterCount() > 0)
    mManager->DestroyDisaster(mManager->GetDisaster(0));
  mTown->Restore(snapshot);
  mTown->log.clear();
  mEffects->log.clear();
  Eval("$added = \"" + added + "\"; $removed = \"" + removed + "\"; $killed = \"" + killed + "\";");
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(mManager->LoadFromFile(in));
  }
  ASSERT_EQ(mManager->GetDisasterCount(), count);
  // What loading itself did is no part of the run.
  mTown->log.clear();
  mEffects->log.clear();
  mSeedGlobalRandom(5);
  Run(after, step);
  EXPECT_EQ(Observe(), unbroken);
}
