// Effect vectors and phrases. A phrase is one timed run of a list of
// effect data blocks, with a duration, a number of loops and a time factor;
// each loop is an effect vector, the wrappers created from the list for
// that loop. When a phrase loops, the new loop's vector starts while the
// previous one finishes its fading effects.
#pragma once

#include <memory>
#include <vector>

#include "platform/types.h"

class vfxChoreographer;
class vfxEffectWrapper;
class vfxEffectWrapperData;

using vfxEffectList = std::vector<vfxEffectWrapperData *>;

class vfxEffectVector {
public:
  ~vfxEffectVector();
  void init(vfxChoreographer *choreo, const vfxEffectList *list, bool onServer, bool willStop, F32 timeFactor,
            F32 phraseDuration);
  void start(F32 timestamp);
  void update(F32 dt);
  void stop(bool force);
  void interrupt();

  bool isActive() const { return mActive; }
  U32 count() const { return U32(mWrappers.size()); }
  F32 getTotalDuration() const { return mTotalDuration; }
  F32 getAfterLife() const { return mAfterLife; }
  vfxEffectWrapper *at(U32 i) const { return mWrappers[i]; }

private:
  void destroy(vfxEffectWrapper *w);
  void emptied();
  // A callback deleted the choreographer: nothing more of it runs.
  bool halted() const;

  vfxChoreographer *mChoreo = nullptr;
  std::vector<vfxEffectWrapper *> mWrappers;
  std::vector<vfxEffectWrapper *> mSpare;
  bool mActive = false;
  bool mOnServer = false;
  F32 mPhraseDuration = 0;
  F32 mTotalDuration = 0;
  F32 mAfterLife = 0;
};

class vfxPhrase {
public:
  vfxPhrase(bool onServer, bool willStop);
  virtual ~vfxPhrase();
  virtual void init(const vfxEffectList *list, F32 duration, vfxChoreographer *choreo, F32 timeFactor, S32 loops,
                    F32 extraStopTime = 0);
  virtual void start(F32 startTime, F32 now);
  virtual void update(F32 dt, F32 now);
  virtual void stop(F32 now);
  virtual void interrupt(F32 now);
  virtual bool expired(F32 now);
  virtual bool recycle(F32 now);
  virtual F32 elapsed(F32 now) { return now - mStartTime; }
  F32 calcDoneTime() const;
  F32 calcAfterLife() const;

  vfxEffectVector *getCurrent() const { return mCurrent.get(); }
  vfxEffectVector *getPrevious() const { return mPrevious.get(); }
  S32 getLoopCount() const { return mLoopCount; }
  F32 getDuration() const { return mDuration; }
  F32 getScaledDuration() const { return mScaledDuration; }
  bool willStop() const { return mWillStop; }

private:
  const vfxEffectList *mList = nullptr;
  F32 mDuration = 0;
  vfxChoreographer *mChoreo = nullptr;
  F32 mTimeFactor = 1;
  F32 mExtraStopTime = 0;
  std::unique_ptr<vfxEffectVector> mCurrent;
  std::unique_ptr<vfxEffectVector> mPrevious;
  bool mOnServer;
  bool mWillStop;
  F32 mStartTime = 0;
  F32 mScaledDuration = 0;
  S32 mLoops = 1;
  S32 mLoopCount = 1;
  F32 mStopTime = 0;
};
