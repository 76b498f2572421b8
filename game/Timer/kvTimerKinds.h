// The timer kinds: KVEndlessTimer repeats its period until EndTimer;
// KVConstantTimer runs on real time, also while the game is paused;
// KVPropTimer drives a building prop's idle animation (a first timer whose
// fire starts the "idle" sequence and an idle timer that keeps it playing).
// The prop timer holds its prop and owner through safe references: once
// either goes, the timer does nothing and goes too.
#pragma once

#include "game/Timer/kvTimer.h"
#include "game/shapeBase.h"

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

class KVPropTimer : public KVTimer {
  typedef KVTimer Parent;

public:
  DECLARE_CONOBJECT(KVPropTimer);
  static void initPersistFields() { Parent::initPersistFields(); }

  void SetProp(ShapeBase *prop) { mProp = prop; }
  void SetOwner(SimObject *owner) { mOwner = owner; }
  ShapeBase *GetProp() const { return mProp; }
  SimObject *GetOwner() const { return mOwner; }
  // The owner's prop list (the building component's) holds the prop.
  bool IsPropOfOwner();
  void IdleAnimateProp();
  void UpdatePropIdle();

private:
  SimObjectPtr<ShapeBase> mProp;
  SimObjectPtr<SimObject> mOwner;
};

// The building component's prop list, as the prop timers read it.
struct PropOwnerHooks {
  S32 (*propCount)(SimObject *owner) = nullptr;
  S32 (*propId)(SimObject *owner, S32 index) = nullptr;
};
PropOwnerHooks &PropOwners();

} // namespace KVG
