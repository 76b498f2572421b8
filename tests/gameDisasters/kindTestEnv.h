// The fixture of the disaster kind tests: a stand-in town, a disaster
// manager "KM" holding a datablock of every kind (made at first use), and the run that is saved
// and loaded in its middle and compared with the run that went on.
#pragma once

#include <memory>
#include <string>

#include "disasterTestEnv.h"
#include "disasterTown.h"

class KindTest : public DisasterTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A forced disaster of the type (against the target when given).
  KVG::KVDisaster *Start(S32 type, KVG::KVGameObj *target = nullptr);
  // Ticks the timers, the characters' AI and the manager in steps of at most
  // step seconds.
  void Run(F32 seconds, F32 step = 0.5f);
  // The town, the manager's disasters and what they affect, and the log.
  std::string Observe();
  // Runs before seconds, saves the manager's section, runs after seconds;
  // then puts the town back as it was at the save, loads the section and
  // runs after seconds again: both runs must end alike.
  void ExpectUnbrokenRun(F32 before, F32 after, F32 step = 0.5f);
  KVG::KVDisaster *Disaster(S32 index = 0) { return Manager()->GetDisaster(index); }
  KVG::KVDisasterManager *Manager();

  std::unique_ptr<DisasterTown> mTown;
  std::unique_ptr<RecordingEffects> mEffects;
  KVG::KVDisasterManager *mManager = nullptr;
};
