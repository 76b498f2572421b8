// Effect lights: vfxLightData holds one light record of the light manager;
// the client-only vfxLight that the light adapter makes hands a copy of it,
// placed at its own transform and dimmed by its fade, to the light manager
// every frame.
#pragma once

#include "game/gameBase.h"
#include "lightingSystem/lightInfo.h"

class vfxLightData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  vfxLightData();
  DECLARE_CONOBJECT(vfxLightData);
  static void initPersistFields();
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  LightInfo light;
  bool madeForLegacyLighting = false;
};
DefineConsoleType(TypevfxLightDataPtr)

class vfxLight : public GameBase, public LightSource {
  typedef GameBase Parent;

public:
  vfxLight();
  DECLARE_CONOBJECT(vfxLight);
  static void initPersistFields() {}

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  bool prepRenderImage(SceneState *, U32, U32, bool) override { return false; }
  using GameBase::registerLights;
  void registerLights(LightManager *manager, bool lightingPass) override;

  // The record the frame's registerLights built (for tests and tools).
  const LightInfo &getLight() const { return mLight; }
  // Builds the frame's record; false while disabled.
  bool buildLight();

  F32 mFade = 1.0f;
  bool mEnabled = true;

private:
  vfxLightData *mLightData = nullptr;
  LightInfo mLight;
  Point3F mDirection{0, 0, -1};
  bool mInLightSet = false;
};
