/*
 * Ten disasters, some with a target object, run for a moment and are saved as one section, which
 * is first loaded whole to prove the bytes are good. Prefixes of those bytes then go to the same
 * manager, and each has to be refused with a console error of its own.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "../support/consoleRecorder.h"
#include "console/sim/simBase.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "kindTestEnv.h"
#include "src/kvg/FileStream.h"

using namespace KVG;

// A section holding a disaster of every kind, cut short anywhere: the load
// answers false with a console error and leaves nothing half made.
TEST_F(KindTest, CutRecordsOfEveryKindAreRefusedWithAnError)
{
  KVGameObj *house = mTown->AddBuilding(0, 0);
  mTown->B(house).produce = "wheat";
  KVGameObj *mine = mTown->AddBuilding(20, 0, "TownMine");
  KVGameObj *sick = mTown->AddCharacter(5, 5), *cursed = mTown->AddCharacter(9, 9);
  mTown->Employ(mTown->AddCharacter(25, 0), mine);
  mTown->Employ(mTown->AddCharacter(26, 0), house);
  mTown->SetTrains({"redTrain"});
  mTown->icons = {{"RedIcon", false}};
  mTown->resources[5] = 10;
  for (auto [type, target] : {std::pair{DT_FIRE, house}, {DT_ILLNESS, sick}, {DT_MAGICCURSE, cursed},
                              {DT_PLAGUE, nullptr}, {DT_FAMINE, nullptr}, {DT_DROUGHT, nullptr},
                              {DT_TORNADO, nullptr}, {DT_EARTHQUAKE, nullptr}, {DT_CAVEIN, mine},
                              {DT_TRAINHEIST, nullptr}})
    ASSERT_NE(Start(type, target), nullptr) << type;
  Run(1.0f);
  const std::string path = TempPath("kinds.sav");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(Manager()->SaveToFile(out));
  }
  // The block above has closed the writing stream, so the file is complete when it is read back.
  const std::string whole = ReadFileBytes(path);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(Manager()->LoadFromFile(in));
    ASSERT_EQ(Manager()->GetDisasterCount(), 10);
  }
  const std::string cut = TempPath("kinds_cut.sav");
  // Written as length + 1 so that an empty file gives no round instead of wrapping below zero. The
  // longest prefix still lacks at least two bytes.
  for (size_t length = 0; length + 1 < whole.size(); length += 7) {
    SCOPED_TRACE(length);
    FILE *f = std::fopen(cut.c_str(), "wb");
    std::fwrite(whole.data(), 1, length, f);
    std::fclose(f);
    // A new recorder for each length, so an error from an earlier cut cannot stand in for this
    // one.
    ConsoleRecorder recorder;
    KVG::FileStream in(cut.c_str(), KVG::FileStream::Read);
    EXPECT_FALSE(Manager()->LoadFromFile(in));
    EXPECT_FALSE(recorder.atLeast(ConsoleLogEntry::Error).empty());
  }
}
