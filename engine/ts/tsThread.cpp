// Threads: sequence changes, transitions, advancing with wrap and clamp,
// triggers, ground motion and the saved thread record.
#include "ts/tsThread.h"

#include <cmath>

#include "core/stream.h"
#include "ts/tsShapeInstance.h"

// Starts on sequence 0 at position 0, so the shape must have at least one sequence; addThread
// checks that before constructing.
TSThread::TSThread(TSShapeInstance *inOwner) : owner(inOwner)
{
  const TSShape *shape = owner->getShape();
  mSequence = &shape->sequences[0];
  priority = mSequence->priority;
  makePath = mSequence->testFlags(TSShape::Sequence::MakePath);
  selectKeyframes(0);
}

// Works by pointer distance, so mSequence must point into the owner's sequence array, and that
// array must not be reallocated while threads exist.
S32 TSThread::getSequenceIndex() const { return S32(mSequence - owner->getShape()->sequences.address()); }

// Finds the two keyframes around p and the blend between them. A cyclic sequence has n intervals,
// the last leading back to frame 0: with n = 4 and p = 0.9, k is 3.6, giving frames 3 and 0 at
// 0.6. Otherwise there are n - 1 intervals: p = 0.5 gives k = 1.5, frames 1 and 2 at 0.5.
void TSThread::selectKeyframes(F32 p)
{
  const S32 n = mSequence->numKeyframes;
  if (mSequence->isCyclic()) {
    F32 k = p * F32(n);
    keyNum1 = S32(k);
    keyPos = k - F32(keyNum1);
    // Reached when p is 1 or rounds up to it; frame n does not exist.
    if (keyNum1 >= n)
      keyNum1 = n - 1;
    keyNum2 = keyNum1 + 1 == n ? 0 : keyNum1 + 1;
  } else if (p >= 1.0f || n < 2) {
    keyPos = 0;
    keyNum1 = keyNum2 = n - 1;
  } else {
    F32 k = p * F32(n - 1);
    keyNum1 = S32(k);
    keyPos = k - F32(keyNum1);
    keyNum2 = keyNum1 + 1;
  }
  if (keyNum1 < 0)
    keyNum1 = 0;
}

void TSThread::setSequence(S32 seq, F32 toPos)
{
  // Must come first: clearTransition may animate nodes and has to see the thread's old sequence.
  owner->clearTransition(this);
  const TSShape *shape = owner->getShape();
  // Only the low 24 bits are the index. The instance's setSequence checks the same masked value
  // against the array size.
  mSequence = &shape->sequences[seq & 0xFFFFFF];
  priority = mSequence->priority;
  makePath = mSequence->testFlags(TSShape::Sequence::MakePath);
  pos = toPos;
  // At exactly 1 a cyclic sequence would select its last frame with no blend. Just below 1 it is
  // almost fully blended into frame 0, where the loop closes.
  if (mSequence->isCyclic() && pos > 0.9999f)
    pos = 0.9999f;
  if (pos < 0)
    pos = 0;
  if (pos > 1)
    pos = 1;
  selectKeyframes(pos);
}

// Fires the triggers passed between a and b, and relies on them being sorted by position. With
// triggers at 0.2, 0.5 and 0.8, going from 0.1 to 0.5 fires only 0.2; the one at 0.5 waits for the
// step that starts there. Going back from 0.9 to 0.5 fires 0.8, then 0.5.
void TSThread::activateTriggers(F32 a, F32 b)
{
  const TSShape *shape = owner->getShape();
  const S32 first = mSequence->firstTrigger, count = mSequence->numTriggers;
  // count means that no trigger lies at or after the position.
  S32 aIndex = count, bIndex = count;
  F32 lastPos = -1.0f;
  for (S32 i = 0; i < count; i++) {
    F32 tp = shape->triggers[first + i].pos;
    if (lastPos < a && a <= tp)
      aIndex = i;
    if (lastPos < b && b <= tp)
      bIndex = i;
    lastPos = tp;
  }
  auto apply = [&](S32 i, bool invert) {
    U32 state = shape->triggers[first + i].state;
    bool on = (state & TSShape::Trigger::StateOn) != 0;
    // Played backward, a trigger switches its bits the opposite way only if it carries
    // InvertOnReverse.
    if (invert && (state & TSShape::Trigger::InvertOnReverse))
      on = !on;
    owner->setTriggerStateBit(state & TSShape::Trigger::StateMask, on);
  };
  if (aIndex <= bIndex)
    for (S32 i = aIndex; i < bIndex; i++)
      apply(i, false);
  else
    for (S32 i = aIndex - 1; i >= bIndex; i--)
      apply(i, true);
}

// Turns the path recorded by advancePos into straight runs for activateTriggers. After more than
// one loop a single full turn ending at e is replayed: from 0.3 by 2.5 gives loop 2 and e = 0.8,
// so 0.8 to 1 runs, then 0 to 0.8. Each trigger thus fires once, in the order last passed.
void TSThread::animateTriggers()
{
  if (!mSequence->numTriggers)
    return;
  const F32 s = path.start, e = path.end;
  const S32 L = path.loop;
  if (L == 0)
    activateTriggers(s, e);
  else if (L == 1)
    activateTriggers(s, 1), activateTriggers(0, e);
  else if (L == -1)
    activateTriggers(s, 0), activateTriggers(1, e);
  else if (L > 1)
    activateTriggers(e, 1), activateTriggers(0, e);
  else
    activateTriggers(e, 0), activateTriggers(1, e);
}

// delta is a fraction of the running duration, which is the transition's while one is under way
// and the sequence's otherwise.
void TSThread::advancePos(F32 delta)
{
  // A NaN or infinity added to pos would stay there for good and make the integer conversions
  // below undefined.
  if (!std::isfinite(delta))
    return;
  // Smaller steps still move the position but do not mark the instance for animation.
  if (std::fabs(delta) > 0.00001f) {
    U32 dirty = mSequence->dirtyFlags;
    if (transitionData.inTransition)
      dirty |= TSShapeInstance::TransformDirty;
    owner->setDirty(dirty);
  }
  if (transitionData.inTransition) {
    // direction was taken from the sign of timeScale at the start, so a transition moves forward
    // in reversed playback too. If timeScale changes sign midway, pos falls below 0 and the thread
    // goes back to the old sequence at its old position.
    transitionData.pos += delta * transitionData.direction;
    if (transitionData.pos < 0 || transitionData.pos >= 1.0f) {
      const bool back = transitionData.pos < 0;
      const S32 oldSeq = transitionData.oldSequence;
      const F32 oldPos = transitionData.oldPos;
      owner->clearTransition(this);
      if (back)
        owner->setSequence(this, oldSeq, oldPos);
    }
    // Converts the step from a fraction of the transition to a fraction of the new sequence. A
    // step of 0.1 in a 0.5 second transition is 0.05 seconds, or 0.025 of a 2 second sequence. A
    // targetScale of 0 holds the new sequence still.
    const F32 seqDuration = mSequence->duration;
    delta = seqDuration > 0 ? delta * transitionData.targetScale / seqDuration * transitionData.duration : 0;
  }
  // Triggers are fired only on this branch; without makePath the position just moves.
  if (makePath) {
    path.start = pos;
    pos += delta;
    if (mSequence->isCyclic()) {
      // The cast truncates toward zero, so a negative position needs one more loop: -0.3 gives 0,
      // then -1, and pos becomes 0.7.
      S32 loop = S32(pos);
      if (pos < 0)
        loop--;
      path.loop = loop;
      pos -= F32(loop);
      if (pos < 0)
        pos += 1;
      if (pos >= 1)
        pos -= 1;
    } else {
      pos = pos < 0 ? 0 : pos > 1 ? 1 : pos;
      path.loop = 0;
    }
    path.end = pos;
    animateTriggers();
  } else {
    pos += delta;
    if (mSequence->isCyclic()) {
      pos -= F32(S32(pos));
      if (pos < 0)
        pos += 1;
      // A tiny negative position plus 1 can round to exactly 1, which must wrap to 0.
      if (pos >= 1)
        pos -= 1;
    } else {
      pos = pos < 0 ? 0 : pos > 1 ? 1 : pos;
    }
  }
  selectKeyframes(pos);
}

// Stored ground frames mark the ends of n equal parts, and the start is the identity. With n = 4
// and t = 0.5, k is about 1.999998, so the result is almost wholly the second stored frame.
void TSThread::getGround(F32 t, MatrixF *mat) const
{
  const TSShape *shape = owner->getShape();
  const S32 n = mSequence->numGroundFrames;
  if (n <= 0) {
    mat->identity();
    return;
  }
  // The factor just under 1 keeps t = 1 inside the last part, at its end, instead of stepping past
  // it.
  F32 k = 0.999999f * t * F32(n);
  S32 f = S32(k);
  F32 kpos = k - F32(f);
  if (f >= n)
    f = n - 1;
  if (f < 0)
    f = 0, kpos = 0;
  QuatF q1, q2, q;
  Point3F p1(0, 0, 0), p2;
  if (f == 0)
    q1.identity();
  else {
    shape->groundRotations[mSequence->firstGroundFrame + f - 1].getQuatF(&q1);
    p1 = shape->groundTranslations[mSequence->firstGroundFrame + f - 1];
  }
  shape->groundRotations[mSequence->firstGroundFrame + f].getQuatF(&q2);
  p2 = shape->groundTranslations[mSequence->firstGroundFrame + f];
  TSTransform::interpolate(q1, q2, kpos, &q);
  Point3F p;
  p.interpolate(p1, p2, kpos);
  TSTransform::setMatrix(q, p, mat);
}

// Neither the sequence nor any transition is saved, so the record has to be loaded into a thread
// already set to the same sequence.
bool TSThread::saveState(Stream &s) const
{
  s.write(priority);
  s.write(pos);
  s.write(keyNum1);
  s.write(keyNum2);
  s.write(keyPos);
  return true;
}

// All five values are read before any is used, and those that are out of range or not finite are
// replaced, not rejected.
bool TSThread::loadState(Stream &s)
{
  S32 p = 0, k1 = 0, k2 = 0;
  F32 fp = 0, kp = 0;
  s.read(&p), s.read(&fp), s.read(&k1), s.read(&k2), s.read(&kp);
  priority = p;
  pos = std::isfinite(fp) ? (fp < 0 ? 0 : fp > 1 ? 1 : fp) : 0;
  // Keyframes must name frames of the thread's sequence.
  const S32 n = mSequence->numKeyframes;
  // These numbers select keyframe data, so one outside the sequence falls back to frame 0.
  keyNum1 = k1 >= 0 && k1 < n ? k1 : 0;
  keyNum2 = k2 >= 0 && k2 < n ? k2 : 0;
  keyPos = std::isfinite(kp) ? kp : 0;
  owner->setDirty(TSShapeInstance::AllDirtyMask);
  return true;
}

// Must consume exactly what saveState writes, five 32-bit values; change the two together.
bool TSThread::skipState(Stream &s)
{
  S32 v;
  for (S32 i = 0; i < 5; i++)
    s.read(&v);
  return true;
}

// ---- instance thread operations ----

TSThread *TSShapeInstance::addThread()
{
  // The thread constructor takes the address of sequence 0, so an empty list has to be caught
  // here.
  if (mShape->sequences.empty())
    return nullptr;
  TSThread *thread = new TSThread(this);
  mThreadList.push_back(thread);
  setDirty(AllDirtyMask);
  return thread;
}

// The order matters: the transition is cleared while the thread is still valid, then the list and
// mGroundThread drop their pointers, then it is deleted. The scale check comes last, so it walks a
// list without this thread.
void TSShapeInstance::destroyThread(TSThread *thread)
{
  if (!thread)
    return;
  clearTransition(thread);
  for (S32 i = 0; i < mThreadList.size(); i++)
    if (mThreadList[i] == thread) {
      mThreadList.erase(U32(i));
      break;
    }
  if (mGroundThread == thread)
    mGroundThread = nullptr;
  delete thread;
  setDirty(AllDirtyMask);
  checkScaleCurrentlyAnimated();
}

void TSShapeInstance::checkScaleCurrentlyAnimated()
{
  mScaleAnimated = false;
  for (TSThread *t : mThreadList)
    if (t->mSequence->animatesScale())
      mScaleAnimated = true;
}

void TSShapeInstance::setSequence(TSThread *thread, S32 seq, F32 pos)
{
  if (!thread || (seq & 0xFFFFFF) >= mShape->sequences.size())
    return;
  // Runs before the change, so the nodes are animated from the sequences and positions still in
  // force.
  if (!mTransitionThreads.empty())
    animateNodeSubtrees(true);
  thread->setSequence(seq, pos);
  setDirty(AllDirtyMask);
  mGroundThread = nullptr;
  // Losing scale needs a scan of all threads, since another may still animate it; gaining it can
  // be set directly.
  if (mScaleAnimated && !thread->mSequence->animatesScale())
    checkScaleCurrentlyAnimated();
  else if (thread->mSequence->animatesScale())
    mScaleAnimated = true;
  updateTransitions();
}

// Puts the thread on the new sequence at once and keeps in transitionData what it came from. From
// then on advancePos counts the transition's own progress from 0 to 1.
void TSShapeInstance::transitionToSequence(TSThread *thread, S32 seq, F32 pos, F32 duration, bool continuePlay)
{
  if (!thread || (seq & 0xFFFFFF) >= mShape->sequences.size())
    return;
  animateNodeSubtrees(true);
  TSThread::TransitionData &td = thread->transitionData;
  // A transition begun during another adds to the old node sets, so nodes moved by any earlier
  // sequence in the chain keep blending.
  if (td.inTransition) {
    td.oldRotationNodes.takeUnion(thread->mSequence->rotationMatters);
    td.oldTranslationNodes.takeUnion(thread->mSequence->translationMatters);
    td.oldScaleNodes.takeUnion(thread->mSequence->scaleMatters);
  } else {
    td.oldRotationNodes = thread->mSequence->rotationMatters;
    td.oldTranslationNodes = thread->mSequence->translationMatters;
    td.oldScaleNodes = thread->mSequence->scaleMatters;
  }
  td.oldPos = thread->pos;
  td.duration = duration;
  // Has to be read before mSequence is replaced below.
  td.oldSequence = thread->getSequenceIndex();
  td.pos = 0;
  td.direction = thread->timeScale > 0 ? 1.0f : -1.0f;
  td.targetScale = continuePlay ? 1.0f : 0.0f;
  td.inTransition = true;

  thread->mSequence = &mShape->sequences[seq & 0xFFFFFF];
  thread->priority = thread->mSequence->priority;
  thread->makePath = thread->mSequence->testFlags(TSShape::Sequence::MakePath);
  thread->pos = pos < 0 ? 0 : pos > 1 ? 1 : pos;
  if (thread->mSequence->isCyclic() && thread->pos > 0.9999f)
    thread->pos = 0.9999f;
  thread->selectKeyframes(thread->pos);

  setDirty(AllDirtyMask);
  mGroundThread = nullptr;
  if (mScaleAnimated && !thread->mSequence->animatesScale())
    checkScaleCurrentlyAnimated();
  else if (thread->mSequence->animatesScale())
    mScaleAnimated = true;

  // The instance's sets cover nodes of both old and new sequences, for all threads in transition.
  mTransitionRotationNodes.takeUnion(td.oldRotationNodes);
  mTransitionRotationNodes.takeUnion(thread->mSequence->rotationMatters);
  mTransitionTranslationNodes.takeUnion(td.oldTranslationNodes);
  mTransitionTranslationNodes.takeUnion(thread->mSequence->translationMatters);
  mTransitionScaleNodes.takeUnion(td.oldScaleNodes);
  mTransitionScaleNodes.takeUnion(thread->mSequence->scaleMatters);

  bool listed = false;
  for (TSThread *t : mTransitionThreads)
    listed |= t == thread;
  if (!listed)
    mTransitionThreads.push_back(thread);
  updateTransitions();
}

void TSShapeInstance::clearTransition(TSThread *thread)
{
  if (!thread || !thread->transitionData.inTransition)
    return;
  if (mTransitionThreads.size() > 1)
    animateNodeSubtrees(true);
  thread->transitionData.inTransition = false;
  for (S32 i = 0; i < mTransitionThreads.size(); i++)
    if (mTransitionThreads[i] == thread) {
      mTransitionThreads.erase(U32(i));
      break;
    }
  // Another thread's transition may share these nodes, so the sets are rebuilt from the remaining
  // threads instead of having this thread's nodes taken out.
  mTransitionRotationNodes.clearAll();
  mTransitionTranslationNodes.clearAll();
  mTransitionScaleNodes.clearAll();
  for (TSThread *t : mTransitionThreads) {
    mTransitionRotationNodes.takeUnion(t->transitionData.oldRotationNodes);
    mTransitionRotationNodes.takeUnion(t->mSequence->rotationMatters);
    mTransitionTranslationNodes.takeUnion(t->transitionData.oldTranslationNodes);
    mTransitionTranslationNodes.takeUnion(t->mSequence->translationMatters);
    mTransitionScaleNodes.takeUnion(t->transitionData.oldScaleNodes);
    mTransitionScaleNodes.takeUnion(t->mSequence->scaleMatters);
  }
  setDirty(ThreadDirty);
  updateTransitions();
}

// Turns seconds into a fraction of the running duration: 0.1 seconds at time scale 2 over 4
// seconds is 0.05. With a duration of zero the thread stays put.
void TSShapeInstance::advanceTime(F32 delta, TSThread *thread)
{
  if (!thread)
    return;
  F32 d = thread->transitionData.inTransition ? thread->transitionData.duration : thread->mSequence->duration;
  if (d > 0)
    thread->advancePos(delta * thread->timeScale / d);
}

void TSShapeInstance::advanceTime(F32 delta)
{
  for (TSThread *t : mThreadList)
    advanceTime(delta, t);
}

// Goes through advancePos, so triggers on the way are fired where the sequence records a path.
// During a transition pos means the transition's progress, not the sequence's position, as it does
// in getPos.
void TSShapeInstance::setPos(TSThread *thread, F32 pos)
{
  if (thread)
    thread->advancePos(pos - (thread->transitionData.inTransition ? thread->transitionData.pos : thread->pos));
}

F32 TSShapeInstance::getPos(TSThread *thread) const
{
  return thread->transitionData.inTransition ? thread->transitionData.pos : thread->pos;
}

F32 TSShapeInstance::getTime(TSThread *thread) const
{
  return thread->transitionData.inTransition ? thread->transitionData.pos * thread->transitionData.duration
                                             : thread->pos * thread->mSequence->duration;
}

F32 TSShapeInstance::getDuration(TSThread *thread) const
{
  return thread->transitionData.inTransition ? thread->transitionData.duration : thread->mSequence->duration;
}

F32 TSShapeInstance::getScaledDuration(TSThread *thread) const
{
  F32 s = std::fabs(thread->timeScale);
  // A stopped thread reports 0 instead of dividing by zero.
  return s > 0 ? getDuration(thread) / s : 0.0f;
}

F32 TSShapeInstance::getTimeScale(TSThread *thread) const { return thread->timeScale; }
void TSShapeInstance::setTimeScale(TSThread *thread, F32 scale) { thread->timeScale = scale; }
S32 TSShapeInstance::getSequence(TSThread *thread) const { return thread->getSequenceIndex(); }

// States are numbered from 1: state 3 is the bit with value 4. Numbers outside 1 to 32 read as
// false, which also avoids an undefined shift.
bool TSShapeInstance::getTriggerState(U32 stateNum, bool clearState)
{
  if (stateNum < 1 || stateNum > 32)
    return false;
  const U32 bit = 1u << (stateNum - 1);
  bool was = (mTriggerStates & bit) != 0;
  if (clearState)
    mTriggerStates &= ~bit;
  return was;
}

void TSShapeInstance::setTriggerState(U32 stateNum, bool on)
{
  if (stateNum >= 1 && stateNum <= 32)
    setTriggerStateBit(1u << (stateNum - 1), on);
}

// Takes a mask, not a state number; triggers pass their masked state word straight in.
void TSShapeInstance::setTriggerStateBit(U32 bits, bool on)
{
  if (on)
    mTriggerStates |= bits;
  else
    mTriggerStates &= ~bits;
}
