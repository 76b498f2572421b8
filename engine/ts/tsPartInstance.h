// TSPartInstance: a piece of a shape instance (what a broken-up shape gives
// one debris fragment). Its detail levels are its own size cutoffs (pixel
// sizes, largest first) when it has them, else the shape's visible levels.
// The detail manager keeps the level chosen for a frame through the record
// pointer, as for shape instances. Drawing a part is not there yet.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class TSShapeInstance;
struct DetailData;

class TSPartInstance {
public:
  explicit TSPartInstance(TSShapeInstance *source) : mSource(source) {}

  TSShapeInstance *getSourceShapeInstance() const { return mSource; }
  void setSizeCutoffs(const Vector<F32> &cutoffs) { mSizeCutoffs = cutoffs; }
  const Vector<F32> &getSizeCutoffs() const { return mSizeCutoffs; }

  // The cutoffs' count, else the shape's smallest visible level + 1.
  S32 getNumDetails() const;
  // The level for the shape's projected size at the distance: the first
  // whose size the projected size exceeds; -1 (nothing drawn) when none.
  void selectCurrentDetail(F32 distance);

  S32 getCurrentObjectDetail() const { return mCurrentDetail; }
  F32 getCurrentIntraDetail() const { return mCurrentIntraDetail; }
  void setCurrentObjectDetail(S32 detail) { mCurrentDetail = detail; }
  void setCurrentIntraDetail(F32 intra) { mCurrentIntraDetail = intra; }

  // The detail manager's record and which manager made it.
  DetailData *mDetailData = nullptr;
  U32 mDetailSerial = 0;

private:
  TSShapeInstance *mSource;
  Vector<F32> mSizeCutoffs;
  S32 mCurrentDetail = 0;
  F32 mCurrentIntraDetail = 1.0f;
};
