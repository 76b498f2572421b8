// KVG::KVTornado (type 5): a body that wanders the map, turning at the end
// of each travel period, and damages the buildings near it. A loaded tornado
// stays where it was saved.
#pragma once

#include "game/Disasters/kvDisasterScenario.h"
#include "game/Timer/kvTimer.h"

namespace KVG {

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
