/*
 * Runs the effects of one phrase loop as a group and moves a phrase from loop to loop. A vector
 * must go through init, which creates the wrappers that pass the filters, then start, which scales
 * times, measures the total and drops effects of the other side, then repeated update calls until
 * the wrappers are done. The vector owns its wrappers. Callbacks may mark the choreographer for
 * deletion, so the loops in start and update test for that after each wrapper.
 */
#include "vfx/choreo/vfxEffectVector.h"

#include <algorithm>
#include <cmath>

#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxEffectWrapper.h"

vfxEffectVector::~vfxEffectVector() { stop(true); }

// Calls cleanup before the delete, so that onFinish still runs on the complete derived object; a
// virtual call from the base destructor would not reach it.
void vfxEffectVector::destroy(vfxEffectWrapper *w)
{
  w->cleanup(false);
  delete w;
}

bool vfxEffectVector::halted() const { return mChoreo && mChoreo->isDeletePending(); }

// Does nothing while a wrapper is left. Once the last is gone it clears the active flag and gives
// back the memory of both lists.
void vfxEffectVector::emptied()
{
  if (!mWrappers.empty())
    return;
  mActive = false;
  mWrappers.clear();
  mWrappers.shrink_to_fit();
  mSpare.clear();
  mSpare.shrink_to_fit();
}

void vfxEffectVector::init(vfxChoreographer *choreo, const vfxEffectList *list, bool onServer, bool willStop,
                           F32 timeFactor, F32 phraseDuration)
{
  mChoreo = choreo;
  mOnServer = onServer;
  mPhraseDuration = phraseDuration;
  if (!list)
    return;
  for (vfxEffectWrapperData *data : *list) {
    if (!data)
      continue;
    // An effect that needs an explicit stop would never end in a phrase that is not going to be
    // stopped, so it is left out.
    if (!willStop && data->requiresStop())
      continue;
    // Without a choreographer there is no ranking, detail level or condition word to test against,
    // and the effect is accepted.
    if (choreo) {
      if (!data->rankingRange.inRange(choreo->getRanking()) ||
          !data->levelOfDetailRange.inRange(choreo->getLevelOfDetail()) ||
          !data->testExecConditions(choreo->getExecConditions()))
        continue;
    }
    if (vfxEffectWrapper *w =
          vfxEffectWrapper::create(choreo, data, choreo ? choreo->getConstraintMgr() : nullptr, timeFactor))
      mWrappers.push_back(w);
  }
  mSpare.reserve(mWrappers.size());
}

void vfxEffectVector::start(F32 timestamp)
{
  if (mWrappers.empty())
    return;
  for (vfxEffectWrapper *w : mWrappers)
    w->applyTimeFactor();

  // Measured before effects of the other side are dropped, so server and client arrive at the same
  // duration from the same list.
  mTotalDuration = 0;
  mAfterLife = 0;
  for (vfxEffectWrapper *w : mWrappers) {
    const F32 d = w->getDelay(), l = w->getLifetime(), f = w->getFadeOutTime();
    F32 end;
    // With delay 1, lifetime 2 and fade-out 0.5 the end is 3.5. An endless effect lasts to the
    // phrase's end plus its fade: for a phrase of 5 that is 5.5, or 6.5 if its delay is 6.
    if (l >= 0)
      end = l + d + f;
    else
      end = d < mPhraseDuration ? mPhraseDuration + f : d + f;
    mTotalDuration = std::max(mTotalDuration, end);
    mAfterLife = std::max(mAfterLife, f);
  }

  mSpare.clear();
  for (vfxEffectWrapper *w : mWrappers) {
    const bool here = mOnServer ? w->getData()->runsOnServer() : w->getData()->runsOnClient();
    // Wrappers of the other side never started, so they are deleted without cleanup and onFinish
    // is not called.
    if (here)
      mSpare.push_back(w);
    else
      delete w;
  }
  mWrappers.swap(mSpare);
  mSpare.clear();

  mActive = true;
  for (vfxEffectWrapper *w : mWrappers) {
    w->start(timestamp);
    if (halted())
      return;
  }
  emptied();
}

void vfxEffectVector::update(F32 dt)
{
  if (mWrappers.empty())
    return;
  mSpare.clear();
  for (size_t i = 0; i < mWrappers.size(); ++i) {
    vfxEffectWrapper *w = mWrappers[i];
    w->update(dt);
    if (halted()) {
      // The rest stay as they are for the choreographer's deletion.
      mSpare.insert(mSpare.end(), mWrappers.begin() + std::ptrdiff_t(i), mWrappers.end());
      mWrappers.swap(mSpare);
      mSpare.clear();
      return;
    }
    if (w->isDone())
      destroy(w);
    else
      mSpare.push_back(w);
  }
  mWrappers.swap(mSpare);
  mSpare.clear();
  emptied();
}

void vfxEffectVector::stop(bool force)
{
  if (mWrappers.empty())
    return;
  mSpare.clear();
  for (vfxEffectWrapper *w : mWrappers) {
    w->stop();
    // Without force, most of the ending is left to update: a wrapper that stays fades out there
    // and is destroyed once isDone holds.
    if (force || w->deleteWhenStopped())
      destroy(w);
    else
      mSpare.push_back(w);
  }
  mWrappers.swap(mSpare);
  mSpare.clear();
  emptied();
}

void vfxEffectVector::interrupt()
{
  for (vfxEffectWrapper *w : mWrappers) {
    w->stop();
    destroy(w);
  }
  mWrappers.clear();
  emptied();
}

// ---- phrase -------------------------------------------------------------------------

vfxPhrase::vfxPhrase(bool onServer, bool willStop)
    : mCurrent(std::make_unique<vfxEffectVector>()), mOnServer(onServer), mWillStop(willStop)
{
}

vfxPhrase::~vfxPhrase() = default;

void vfxPhrase::init(const vfxEffectList *list, F32 duration, vfxChoreographer *choreo, F32 timeFactor, S32 loops,
                     F32 extraStopTime)
{
  mList = list;
  mDuration = duration;
  mChoreo = choreo;
  mTimeFactor = timeFactor;
  mLoops = loops;
  mExtraStopTime = extraStopTime;
  mScaledDuration = duration < 0 ? duration : duration * timeFactor;
  mCurrent->init(choreo, list, mOnServer, mWillStop, timeFactor, duration);
}

void vfxPhrase::start(F32 startTime, F32 now)
{
  mStartTime = startTime;
  F32 d = now - startTime;
  // A late start skips the loops already missed. With a scaled duration of 2 and 5 seconds gone,
  // the count rises by 2 to 3 and the effects start 1 second in.
  if (mScaledDuration > 0 && mScaledDuration < d) {
    mLoopCount += S32(d / mScaledDuration);
    d = std::fmod(d, mScaledDuration);
  }
  if (mCurrent->count() > 0)
    mCurrent->start(d);
}

void vfxPhrase::update(F32 dt, F32 now)
{
  if (mCurrent->isActive())
    mCurrent->update(dt);
  // Tested after each vector, because either update can run a callback that deletes the
  // choreographer.
  if (mChoreo && mChoreo->isDeletePending())
    return;
  if (mPrevious && mPrevious->isActive())
    mPrevious->update(dt);
  if (mChoreo && mChoreo->isDeletePending())
    return;
  if (mStopTime > 0 && mStopTime < now)
    stop(now);
}

void vfxPhrase::stop(F32 now)
{
  // With extra stop time, the first call only sets a deadline: 1.5 at time 10 gives 11.5. update
  // calls again once that has passed, and this branch then stops the vectors. A second call from
  // outside also stops them at once.
  if (mExtraStopTime == 0 || mStopTime > 0) {
    if (mCurrent->isActive())
      mCurrent->stop(false);
    if (mPrevious && mPrevious->isActive())
      mPrevious->stop(false);
  } else {
    mStopTime = now + mExtraStopTime;
  }
}

void vfxPhrase::interrupt(F32)
{
  if (mCurrent->isActive())
    mCurrent->interrupt();
  if (mPrevious && mPrevious->isActive())
    mPrevious->interrupt();
}

bool vfxPhrase::expired(F32 now)
{
  // A negative duration marks an endless phrase.
  if (mScaledDuration < 0)
    return false;
  return mScaledDuration * F32(mLoopCount) < now - mStartTime;
}

bool vfxPhrase::recycle(F32)
{
  // Loops count from 1, so mLoops = 3 allows two recycles; a negative mLoops never runs out.
  if (mLoops >= 0 && mLoopCount >= mLoops)
    return false;
  // Replacing mPrevious destroys the vector before it, which ends any effects still fading there
  // at once.
  mPrevious = std::move(mCurrent);
  mCurrent = std::make_unique<vfxEffectVector>();
  mCurrent->init(mChoreo, mList, mOnServer, mWillStop, mTimeFactor, mDuration);
  if (mPrevious->count() > 0)
    mPrevious->stop(false);
  if (mCurrent->count() > 0)
    mCurrent->start(0);
  ++mLoopCount;
  return true;
}

// The total is computed in vfxEffectVector::start and is 0 until then.
F32 vfxPhrase::calcDoneTime() const { return mStartTime + mCurrent->getTotalDuration(); }
F32 vfxPhrase::calcAfterLife() const { return mCurrent->getAfterLife(); }
