// The fireball atmosphere: an invisible, world-sized object whose client
// ghosts drop burning debris from dropHeight at dropsPerMinute, each aimed
// to land 0.1 to 1 dropRadius from the camera. Nothing runs on the server.
#pragma once

#include "console/core/dynamicTypes.h"
#include "game/gameBase.h"

class DebrisData;

class FireballAtmosphereData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(FireballAtmosphereData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  DebrisData *fireball = nullptr;
  S32 fireballId = 0;
};

DefineConsoleType(TypeFireballAtmosphereDataPtr)

class FireballAtmosphere : public GameBase {
  typedef GameBase Parent;

public:
  enum MaskBits : U32 { InitialUpdateMask = 0x4 };
  FireballAtmosphere();
  DECLARE_CONOBJECT(FireballAtmosphere);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void advanceTime(F32 dt) override;

  // The start point and velocity of one fireball landing near camera; false
  // when the drawn flight has no downward speed.
  bool aimFireball(const Point3F &camera, Point3F &start, Point3F &velocity);
  void dropFireball();
  U32 getDropCount() const { return mDrops; }

  F32 dropRadius = 600.0f, dropsPerMinute = 3.0f, minDropAngle = 0.0f, maxDropAngle = 30.0f;
  F32 startVelocity = 20.0f, dropHeight = 500.0f;
  Point3F dropDir{0.5f, 0.5f, -0.5f};

private:
  FireballAtmosphereData *mAtmosphereData = nullptr;
  F32 mElapsed = 0.0f;
  U32 mDrops = 0;
};
