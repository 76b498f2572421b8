// The train tests' world: a train manager, a message router with a
// recorder of the train messages, the data blocks and scripts of
// data/trainWorld.cs, and helpers that lay track pieces and read settings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Message/kvMsgRouter.h"
#include "game/Message/kvMsgTypes.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Trains/trainMan.h"

// Keeps what the train messages said: type, train name, object, point.
class TrainMsgRecorder : public KVG::KVMsgHandler {
public:
  struct Seen {
    S32 type;
    std::string train;
    std::string skin;
    std::string trail;
    bool registered;
    S32 object;
    F32 x, y;
  };
  bool RegisterForMsgs() override;
  S32 HandleMsg(KVG::KVMsg *msg) override;
  // Takes in what was queued.
  const std::vector<Seen> &Drain();
  S32 Count(S32 type);

  std::vector<Seen> seen;
};

class TrainTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::string Eval(const std::string &script);
  // A track piece from (x1, y1) to (x2, y2) of the kind, its hot-spot angle
  // in degrees; a data block of its own, object at the origin.
  KVG::KVGameObj *Piece(const char *name, S32 kind, F32 x1, F32 y1, F32 x2, F32 y2, F32 degrees = 0.0f);
  // A straight main trail along +x from the origin, pieces of 20.
  void StraightMain(S32 pieces);
  // Reads the settings file of data/ through the settings tree.
  void ReadSettingsFile(const char *file);
  // The settings text as if read from the data file of that name.
  void ReadSettingsText(const char *file, const std::string &text);
  KVG::KVGameObj *Object(const char *name);
  // Ticks the manager until the predicate holds, at most the steps.
  template <class Pred> bool TickUntil(Pred pred, F32 dt = 0.05f, S32 steps = 10000)
  {
    for (S32 i = 0; i < steps; i++) {
      if (pred())
        return true;
      mMan->Update(dt);
    }
    return pred();
  }
  KVG::Train *TrailTrain(S32 index = 0) const;

  std::unique_ptr<KVG::TrainMan> mMan;
  std::unique_ptr<KVG::KVMsgRouter> mRouter;
  std::unique_ptr<TrainMsgRecorder> mMessages;
};

std::string TempPath(const char *name);
