// Debris: a client-only fragment thrown with a velocity and pulled down by
// gravity until its lifetime runs out; the next tick deletes it. DebrisData
// gives the lifetime. Debris needs a connection to the server and belongs to
// it, so it goes with the connection. Only the data block travels.
#pragma once

#include "console/core/dynamicTypes.h"
#include "game/gameBase.h"

class DebrisData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(DebrisData);
  static void initPersistFields();
  bool onAdd() override;

  F32 lifetime = 3.0f; // seconds
};

DefineConsoleType(TypeDebrisDataPtr)

class Debris : public GameBase {
  typedef GameBase Parent;

public:
  Debris();
  DECLARE_CONOBJECT(Debris);
  static void initPersistFields();

  bool onAdd() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  Point3F getVelocity() const override { return mVelocity; }
  void setVelocity(const Point3F &velocity) override { mVelocity = velocity; }

  void setPositionAndVelocity(const Point3F &position, const Point3F &velocity)
  {
    setPosition(position);
    setVelocity(velocity);
  }
  F32 getLifetime() const { return mLifetime; }

private:
  DebrisData *mDebrisData = nullptr;
  Point3F mVelocity{0.0f, 0.0f, 4.0f};
  F32 mLifetime = 0.0f;
};
