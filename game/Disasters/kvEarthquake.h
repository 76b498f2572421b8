// KVG::KVEarthquake (type 7) shakes the camera for its duration and spreads
// a drawn damage evenly over it on every player building.
#pragma once

#include "game/Disasters/kvDisasterScenario.h"
#include "game/Timer/kvTimer.h"

namespace KVG {

// The earthquake's block: the camera's shake and the damage range.
class KVEarthquakeBase : public KVKindBlockOf<KVEarthquakeBase> {
public:
  static void AddFields(dsize_t blockOffset);
  template <class Io> void Saved(Io &io) { io(mShakeDistance)(mDamageLow)(mDamageHigh); }

  F32 mShakeDistance = 1.0f;
  F32 mDamageLow = 20.0f;
  F32 mDamageHigh = 30.0f;
};
KVG_DISASTER_KIND_CLASSES(Earthquake, DT_EARTHQUAKE)

class KVEarthquake : public KVKindDisaster<DT_EARTHQUAKE> {
public:
  DECLARE_CONOBJECT(KVEarthquake);

  bool onAdd() override;
  void onRemove() override;
  bool SaveToFile(FileStream &stream) override;

  // Deals what is due by the shake timer's elapsed seconds t.
  void ShakeDamage(F32 t);
  F32 GetTotalDamage() const { return mTotal; }
  void SetTotalDamage(F32 total) { mTotal = total; }
  F32 GetDamageDealt() const { return mDealt; }
  KVTimer *GetShakeTimer() const { return mShakeTimer; }

private:
  F32 mTotal = 0.0f;
  F32 mDealt = 0.0f;
  SimObjectPtr<KVTimer> mShakeTimer;
  friend KVDisaster *LoadEarthquake(FileStream &stream, KVDisasterData *datablock);
};

KVDisaster *LoadEarthquake(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
