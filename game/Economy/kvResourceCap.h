// KVG::KVResourceCap, one capped 64-bit resource count with tracking totals
// and a production rate, and KVG::KVResourceSlider, the happiness value.
// Both are ghostable scene objects, always in scope; every changing
// operation is refused (false) on a ghost.
//
// Cap update form (mask bits): 4 count, trackingMax, trackingTotal; 8 min;
// 16 max; 32 limit; each a flag, then 8-byte values. Slider: bit 4 count and
// trackingMax as floats.
//
// Saved cap (58 bytes): count, min, max, limit, trackingMax, trackingTotal as
// 64-bit values (low then high 32 bits); productionRate, productionRemainder
// as floats; remainderCarried, usesProductionRate as bytes. Saved slider
// (16 bytes): count, min, max, scale as floats.
#pragma once

#include "sim/sceneObject.h"

namespace KVG {

class FileStream;

class KVResourceCap : public SceneObject {
public:
  typedef SceneObject Parent;

  enum MaskBits { CountMask = 4, MinMask = 8, MaxMask = 16, LimitMask = 32 };
  enum { CEILING = 999999, SAVED_SIZE = 34 };

  KVResourceCap();
  DECLARE_CONOBJECT(KVResourceCap);

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream, bool apply);

  // "CAP_COUNTER" (min -999999) or "CAP_POOL" (min 0), any case.
  bool SetCap(const char *kind);
  S64 GetCount() const { return mCount; }
  S64 GetMin() const { return mMin; }
  S64 GetMax() const { return mMax; }
  S64 GetLimit() const { return mLimit; }
  S64 GetTrackingMax() const { return mTrackingMax; }
  S64 GetTrackingTotal() const { return mTrackingTotal; }
  F32 GetProductionRemainder() const { return mProductionRemainder; }
  bool IsRemainderCarried() const { return mRemainderCarried; }
  bool UsesProductionRate() const { return mUsesProductionRate; }
  void SetUsesProductionRate(bool on) { mUsesProductionRate = on; }
  // productionRate while it applies, else 1.
  F32 GetProductionRate() const { return mUsesProductionRate ? mProductionRate : 1.0f; }
  // Nothing while the rate does not apply; on the server the scripts'
  // "UpdateSelectedBuildingProduction" follows.
  void SetProductionRate(F32 rate);
  // Multiplies the rate (happiness factor); no script call.
  void ScaleProductionRate(F32 factor) { mProductionRate *= factor; }

  bool CanIncreaseCount(S64 n) const { return mCount + n <= mMax && mCount + n <= mLimit; }
  bool CanDecreaseCount(S64 n) const { return mCount - n >= mMin; }
  bool CanIncreaseMax(S64 n) const { return mMax + n <= CEILING; }
  bool CanDecreaseMax(S64 n) const { return mMax - n >= mMin; }
  bool CanIncreaseLimit(S64 n) const { return mLimit + n <= CEILING; }
  bool CanDecreaseLimit(S64 n) const { return mLimit - n >= mMin; }
  bool IsMaxed() const { return mCount >= mMax || mCount >= mLimit; }
  bool IsExhausted() const { return mCount <= mMin; }

  bool SetCount(S64 n);
  bool SetMax(S64 n);
  bool SetLimit(S64 n);
  bool IncreaseCount(S64 n);
  bool DecreaseCount(S64 n);
  bool IncreaseMax(S64 n);
  bool DecreaseMax(S64 n);
  bool IncreaseLimit(S64 n);
  bool DecreaseLimit(S64 n);
  bool ForceIncreaseCount(S64 n);
  bool ForceDecreaseMax(S64 n);
  bool ForceDecreaseLimit(S64 n);

  // Direct stores for the data block's starting values, the resource
  // stack's restore and tests; each marks its bit.
  void StoreCount(S64 n);
  void StoreMin(S64 n);
  void StoreMax(S64 n);
  void StoreLimit(S64 n);
  void ResetTracking();

private:
  // Steps shared by the rated additions: the rate, the remainder and the
  // whole part to add.
  S64 RatedWhole(S64 n);
  void Track(S64 added);
  bool SetBound(S64 &bound, U32 mask, S64 n);
  bool RaiseBound(S64 &bound, U32 mask, S64 n);
  bool LowerBound(S64 &bound, U32 mask, S64 n, bool forced);

  S64 mCount = 0;
  S64 mMin = -CEILING;
  S64 mMax = CEILING;
  S64 mLimit = CEILING;
  S64 mTrackingMax = 0;
  S64 mTrackingTotal = 0;
  F32 mProductionRate = 1.0f;
  F32 mProductionRemainder = 0.0f;
  bool mRemainderCarried = false;
  bool mUsesProductionRate = true;
};

class KVResourceSlider : public SceneObject {
public:
  typedef SceneObject Parent;

  enum MaskBits { CountMask = 4 };
  enum { SAVED_SIZE = 16 };
  static constexpr F32 BOUND = 500000.0f;

  // Reads $IGNORE_HAPPINESS_FLAG.
  KVResourceSlider();
  DECLARE_CONOBJECT(KVResourceSlider);

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream, bool apply);

  F32 GetCount() const { return mCount; }
  F32 GetTrackingMax() const { return mTrackingMax; }
  F32 GetScale() const { return mScale; }
  void SetScale(F32 scale) { mScale = scale; }
  bool IgnoresChanges() const { return mIgnoreChanges; }
  bool SetCount(F32 value);
  bool IncreaseCount(F32 value);
  bool DecreaseCount(F32 value);
  void ResetTracking() { mTrackingMax = 0.0f; }

private:
  F32 mCount = 0.0f;
  F32 mMin = -BOUND;
  F32 mMax = BOUND;
  F32 mScale = 1.0f;
  F32 mTrackingMax = 0.0f;
  bool mIgnoreChanges = false;
};

} // namespace KVG
