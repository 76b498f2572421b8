// KVG::KVTimer: a game timer, a script-visible sim object with a delay, a
// total time and the time run so far, all in seconds. Registering it hands
// it to the timer manager, which ticks it once per game tick and deletes it
// when it has fired. Update listeners are told the current time on every
// tick from the delay on; fire listeners are told the end time once.
//
//   KVTimer *t = new KVTimer;
//   t->SetTotalTime(5.0f);
//   t->AddNotify(KVTimer::kFireList, "onDone", building);
//   t->registerObject();
#pragma once

#include <vector>

#include "console/core/typeValidators.h"
#include "console/sim/simObject.h"
#include "game/Utilities/kvListener.h"

namespace KVG {

class KVTimer : public SimObject {
  typedef SimObject Parent;

public:
  enum { kUpdateList = 0, kFireList = 1 };

  KVTimer();
  ~KVTimer() override;
  DECLARE_CONOBJECT(KVTimer);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;

  // Whether the timer keeps running after this step (seconds).
  virtual bool Tick(F32 step);

  // False for a negative time.
  bool SetTotalTime(F32 seconds);
  void SetElapsedTime(F32 seconds) { mCurrent = mStart + seconds; }
  F32 GetTotalTime() const { return mEnd - mStart; }
  F32 GetElapsedTime() const { return mCurrent > mStart ? mCurrent - mStart : 0.0f; }
  F32 GetStartTime() const { return mStart; }
  F32 GetEndTime() const { return mEnd; }
  F32 GetCurrentTime() const { return mCurrent; }

  // A script callback on the list; a method of the object when one is given.
  void AddNotify(S32 list, const char *callback, SimObject *object);
  // Takes out and deletes the first listener with that name (exact) and
  // object (or none); false when there is none.
  bool RemoveNotify(S32 list, const char *callback, SimObject *object);
  S32 GetNotifyCount(S32 list) const;

  // Runs the validator steps of the "time" and "delay" fields.
  struct TimeValidator : TypeValidator {
    explicit TimeValidator(bool delay) : mDelay(delay) {}
    void validateType(SimObject *object, void *typePtr) override;
    bool mDelay;
  };

  // Constant timers run on real time, also while the game is paused.
  virtual bool IsConstant() const { return false; }

  // Still registered: not deleted or removed, and added.
  bool IsLive() const { return isProperlyAdded() && !isRemoved(); }
  // Asks what a tick reads into the cache (a walk a few timers ahead).
  void Prefetch() const
  {
    prefetchId();
    __builtin_prefetch(&mCurrent);
    __builtin_prefetch(&mLinked);
  }

protected:
  // Tells every listener of a list the time.
  void Notify(S32 list, F32 time);
  std::vector<KVListener *> *ListOf(S32 list);

  F32 mStart;
  F32 mEnd;
  F32 mCurrent;
  std::vector<KVListener *> mLists[2];
  F32 mDelay;
  bool mLinked;
};

} // namespace KVG
