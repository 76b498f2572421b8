// KVG::KVFire (type 6): sets a player building on fire, spreads the fire to
// nearby buildings on one endless timer and damages the burning ones on
// another; the manager ends it once nothing burns (CheckActive).
#pragma once

#include <vector>

#include "game/Disasters/kvDisasterScenario.h"
#include "game/Timer/kvTimer.h"

namespace KVG {

// The fire's block: its start, spread, burn and damage (the start strength
// is not saved).
class KVFireBase : public KVKindBlockOf<KVFireBase> {
public:
  static void AddFields(dsize_t blockOffset);
  template <class Io> void Saved(Io &io)
  {
    io(mSpreadCount)(mSpreadTime)(mSpreadChance)(mSpreadRadius)(mSpreadStrength)(mDamageTime)(mDamageStrength);
    io(mBurnTime)(mBurnStrength)(mBurnMax);
  }

  F32 mStartStrength = 1.0f;
  S32 mSpreadCount = 1;
  F32 mSpreadTime = 15.0f;
  F32 mSpreadChance = 20.0f;
  F32 mSpreadRadius = 30.0f;
  F32 mSpreadStrength = 4.0f;
  F32 mBurnTime = 15.0f;
  F32 mBurnStrength = 1.0f;
  F32 mBurnMax = 4.0f;
  F32 mDamageTime = 15.0f;
  F32 mDamageStrength = 10.0f;
};
KVG_DISASTER_KIND_CLASSES(Fire, DT_FIRE, bool CanCreate(KVGameObj *target) override;)

class KVFire : public KVKindDisaster<DT_FIRE> {
  KVG_DISASTER_KIND_SHELL(KVFire);
  bool CheckActive() override { return CheckBurning(); }

  void FireSpread();
  void FireDamage();
  bool ApplyFire(KVGameObj *building);
  // False once nothing burns (the timers are gone then).
  bool CheckBurning();
  std::vector<KVGameObj *> GetBurning();
  KVTimer *GetSpreadTimer() const { return mSpreadTimer; }
  KVTimer *GetDamageTimer() const { return mDamageTimer; }

private:
  KVFireData *GetFireData() const { return dynamic_cast<KVFireData *>(getDataBlock()); }
  void Ignite(KVGameObj *building);
  std::vector<KVGameObj *> PickSpreadTargets(KVGameObj *source, S32 budget);

  std::vector<SimObjectPtr<KVGameObj>> mBurning;
  SimObjectPtr<KVTimer> mSpreadTimer;
  SimObjectPtr<KVTimer> mDamageTimer;
  friend KVDisaster *LoadFire(FileStream &stream, KVDisasterData *datablock);
};

// The building a new fire starts at (requirements, then a random candidate).
KVGameObj *PickFireTarget(KVFireData *data, KVGameObj *target);
KVDisaster *LoadFire(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
