// The timer kinds: KVEndlessTimer repeats its period until EndTimer;
// KVConstantTimer runs on real time, also while the game is paused.
#pragma once

#include "game/World/Timer/kvTimer.h"

namespace KVG {

class KVEndlessTimer : public KVTimer {
  typedef KVTimer Parent;

public:
  DECLARE_CONOBJECT(KVEndlessTimer);
  static void initPersistFields() { Parent::initPersistFields(); }

  // At the end of a period the next one begins (same length); an ended
  // timer answers false at its next tick without a further fire.
  bool Tick(F32 step) override;
  void EndTimer() { mEnded = true; }
  bool IsEnded() const { return mEnded; }

private:
  bool mEnded = false;
};

class KVConstantTimer : public KVTimer {
  typedef KVTimer Parent;

public:
  DECLARE_CONOBJECT(KVConstantTimer);
  static void initPersistFields() { Parent::initPersistFields(); }
  bool IsConstant() const override { return true; }
};

} // namespace KVG
