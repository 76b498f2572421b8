// KVG::KVTornado (type 5): a body that wanders the map, turning at the end
// of each travel period, and damages the buildings near it. A loaded tornado
// stays where it was saved.
#pragma once

#include "game/Disasters/kvDisasterScenario.h"
#include "game/Timer/kvTimer.h"

namespace KVG {

// The tornado's block: its travel, reach and damage.
class KVTornadoBase : public KVKindBlockOf<KVTornadoBase> {
public:
  static void AddFields(dsize_t blockOffset);
  template <class Io> void Saved(Io &io)
  {
    io(mTravelAngle)(mTravelRandom)(mTravelTimeLow)(mTravelTimeHigh)(mTravelSpeedLow)(mTravelSpeedHigh)(mRadius)(mDamage);
  }

  F32 mTravelAngle = 10.0f;
  F32 mTravelRandom = 20.0f;
  F32 mTravelTimeLow = 0.5f;
  F32 mTravelTimeHigh = 2.0f;
  F32 mTravelSpeedLow = 5.0f;
  F32 mTravelSpeedHigh = 10.0f;
  F32 mRadius = 10.0f;
  F32 mDamage = 1.0f;
};

// The datablock names the game-object datablock of the body ("object").
KVG_DISASTER_KIND_CLASSES(Tornado, DT_TORNADO, static void initPersistFields(); StringTableEntry mObject = nullptr;)

class KVTornado : public KVKindDisaster<DT_TORNADO> {
public:
  DECLARE_CONOBJECT(KVTornado);

  bool onAdd() override;
  void onRemove() override;
  bool SaveToFile(FileStream &stream) override;
  void Update(F32 dt) override;

  // Starts a travel period: a new timer (the earlier one goes), speed and heading.
  void ChangeDirection();
  KVTimer *GetTravelTimer() const { return mTravelTimer; }
  KVGameObj *GetBody() const { return mBody; }
  const Point3F &GetDirection() const { return mDirection; }
  F32 GetSpeed() const { return mSpeed; }
  void SetDirection(const Point3F &direction) { mDirection = direction; }

private:
  KVTornadoData *GetTornadoData() const { return dynamic_cast<KVTornadoData *>(getDataBlock()); }

  Point3F mDirection = Point3F(0.0f, 0.0f, 0.0f);
  F32 mTurnClock = 0.0f;
  F32 mSpeed = 0.0f;
  SimObjectPtr<KVTimer> mTravelTimer;
  SimObjectPtr<KVGameObj> mBody;
  bool mEffectStarted = false;
  bool mLoaded = false;
  friend KVDisaster *LoadTornado(FileStream &stream, KVDisasterData *datablock);
};

KVDisaster *LoadTornado(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
