// TSThread: plays one sequence of a shape on one instance: position, time
// scale, the keyframes the position falls between, an optional timed
// transition from the sequence played before, and trigger bookkeeping.
#pragma once

#include "math/mMatrix.h"
#include "ts/tsIntegerSet.h"
#include "ts/tsShape.h"

class TSShapeInstance;
class Stream;

class TSThread {
public:
  explicit TSThread(TSShapeInstance *owner);

  // Five 32-bit values: priority, pos, keyNum1, keyNum2, keyPos.
  bool saveState(Stream &stream) const;
  bool loadState(Stream &stream);
  static bool skipState(Stream &stream);

  // The ground transform at a position of the sequence.
  void getGround(F32 t, MatrixF *mat) const;
  const TSShape::Sequence *getSequence() const { return mSequence; }
  S32 getSequenceIndex() const;
  bool isInTransition() const { return transitionData.inTransition; }
  F32 getKeyPos() const { return keyPos; }
  S32 getKeyNum1() const { return keyNum1; }
  S32 getKeyNum2() const { return keyNum2; }

  S32 priority = 0;
  TSShapeInstance *owner;
  const TSShape::Sequence *mSequence = nullptr;
  F32 pos = 0;
  F32 timeScale = 1;
  S32 keyNum1 = 0, keyNum2 = 0;
  F32 keyPos = 0;

  struct TransitionData {
    bool inTransition = false;
    F32 duration = 0, pos = 0, direction = 1, targetScale = 1;
    TSIntegerSet oldRotationNodes, oldTranslationNodes, oldScaleNodes;
    S32 oldSequence = 0;
    F32 oldPos = 0;
  } transitionData;

  struct PathData {
    F32 start = 0, end = 0;
    S32 loop = 0;
  } path;
  bool makePath = false;

private:
  friend class TSShapeInstance;
  void setSequence(S32 seq, F32 pos);
  void selectKeyframes(F32 pos);
  void advancePos(F32 delta);
  void activateTriggers(F32 a, F32 b);
  void animateTriggers();
};
