// Sky: the mission's environment object. It carries the fog colour, the fog
// and visible distances and up to three height-fog volumes for the scene
// graph, the wind, and the storm settings scripts drive; it draws the
// backdrop (the whole screen in the fog colour at the far plane).
//
// Dirty bits: 0x01 initial state, 0x02 visibility, 0x04 storm clouds,
// 0x08 storm fog, 0x10 real fog, 0x20 wind, 0x40 storm clouds shown,
// 0x80 storm fog shown. The update sends one flag per bit group in that
// order (0x01, 0x40, 0x80 without 0x01, 0x02, 0x04, 0x08 without 0x01, 0x10,
// 0x20); see packUpdate.
#pragma once

#include "dgl/gTexManager.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "sim/sceneObject.h"

class BitStream;
class MaterialList;
class NetConnection;

class Sky : public SceneObject {
  typedef SceneObject Parent;

public:
  enum {
    InitMask = 0x01,
    VisibilityMask = 0x02,
    StormCloudMask = 0x04,
    StormFogMask = 0x08,
    RealFogMask = 0x10,
    WindMask = 0x20,
    StormCloudsShowMask = 0x40,
    StormFogShowMask = 0x80,
  };
  static constexpr S32 MaxFogVolumes = 3;
  static constexpr S32 CloudLayers = 3;
  static constexpr F32 MaxVisibleDistance = 2000.0f;

  struct FogVolume {
    F32 visibleDistance = -1.0f; // -1 or 0: not in use (ends the used volumes)
    F32 minHeight = 0.0f;
    F32 maxHeight = 0.0f;
    F32 percentage = 1.0f;
    ColorF color{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 0.0f};
  };
  struct StormVolume {
    bool storm = false;
    U32 state = 0;
    F32 rate = 0.0f;
    F32 stormValue = 1.0f;
    F32 secondValue = 0.0f;
  };

  DECLARE_CONOBJECT(Sky);
  Sky();
  // A counted copy of the environment map the sky keeps (empty: none).
  TextureHandle getEnvironmentMap() const { return mEnvironmentMap; }
  void setEnvironmentMap(const TextureHandle &map) { mEnvironmentMap = map; }
  static void initPersistFields();
  // The sky's preferences (nothing reads them).
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  // One image of sort kind Sky: the backdrop, drawn before everything else.
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  // Marks dirty bits on the server object.
  void markDirty(U32 bits);
  // The box and cloud textures the client loaded (null without a list).
  MaterialList *getMaterialList() const { return mMaterialList; }
  S32 getCloudLayerCount() const { return mCloudLayerCount; }

  F32 getVisibleDistance() const { return mVisibleDistance; }
  F32 getFogDistance() const { return mFogDistance; }
  const ColorF &getFogColor() const { return mFogColor; }
  const Point3F &getWindVelocity() const { return mWindVelocity; }
  bool windEffectsPrecipitation() const { return mWindEffectPrecipitation; }
  void setWindVelocity(const Point3F &wind);
  S32 getNumFogVolumes() const { return mNumFogVolumes; }
  const FogVolume &getFogVolume(S32 i) const { return mFogVolumes[i]; }
  const StormVolume &getStormVolume(S32 i) const { return mStormVolumes[i]; }
  const ColorI &getFogColorBytes() const { return mFogColorBytes; }
  const ColorI &getSolidColorBytes() const { return mSolidColorBytes; }
  StringTableEntry getCloudText(S32 layer) const { return mCloudText[layer]; }
  U32 getStormCloudState() const { return mStormCloudState; }
  F32 getStormCloudDuration() const { return mStormCloudDuration; }
  bool areStormCloudsShown() const { return mStormCloudsShown; }
  bool isStormFogShown() const { return mStormFogShown; }
  F32 getStormFogTarget() const { return mStormFogTarget; }
  F32 getStormFogStart() const { return mStormFogStart; }
  U32 getStormFogDirection() const { return mStormFogDirection; }
  S32 getRealFogOn() const { return mRealFogOn; }

  // Script entry points.
  void stormClouds(bool show, F32 duration);
  void stormFog(F32 percentage, F32 duration);
  void realFog(S32 on, F32 valueA, F32 valueB, F32 speed);
  void setStormCloudsShown(bool shown);
  void setStormFogShown(bool shown);

  // Counts the leading fog volumes in use (0 to 3).
  void countFogVolumes();
  // Fog colour and solid colour bytes; the scene graph's fog settings.
  void applyToSceneGraph();

  // The process-wide wind the particles read.
  static Point3F smGlobalWind;

protected:
  // The client's material list: six box textures (clamped), then, from
  // material 7 on, up to three cloud textures.
  bool loadMaterialList();
  void startClientStormFog();
  // The rolling fog's rates, the nearer volumes' faster, from its A, B and speed.
  void startRealFog();
  void joinStormFog(F32 start, F32 duration, U32 direction, U32 elapsed, F32 target);

  // Fields.
  StringTableEntry mMaterialListName = nullptr;
  StringTableEntry mCloudText[CloudLayers] = {};
  F32 mCloudHeightPer[CloudLayers] = {};
  F32 mCloudSpeed[CloudLayers] = {0.0001f, 0.0002f, 0.0003f};
  F32 mVisibleDistance = 250.0f;
  F32 mFogDistance = 250.0f;
  ColorF mFogColor{128.0f, 128.0f, 128.0f, 1.0f};
  FogVolume mFogVolumes[MaxFogVolumes];
  StormVolume mStormVolumes[MaxFogVolumes];
  Point3F mWindVelocity{1.0f, 0.0f, 0.0f};
  bool mWindEffectPrecipitation = false;
  ColorF mSkySolidColor{0.0f, 1.0f, 0.0f, 0.0f};
  bool mUseSkyTextures = true;
  bool mRenderBottomTexture = false;
  bool mNoRenderBans = false;

  S32 mNumFogVolumes = 0;
  ColorI mFogColorBytes{128, 128, 128, 255};
  ColorI mSolidColorBytes{0, 255, 0, 0};

  // Storm clouds.
  U32 mStormCloudState = 0; // 0 none, 1 show, 2 hide
  F32 mStormCloudDuration = 0.0f;
  F32 mCloudFadeRate1 = 0.0f, mCloudFadeRate2 = 0.0f;
  bool mStormCloudsShown = true;
  // Storm fog.
  F32 mStormFogStart = 0.0f;
  F32 mStormFogTarget = -1.0f;
  F32 mStormFogDuration = 0.0f;
  U32 mStormFogDirection = 1; // 1 rising, 2 falling
  S32 mStormFogVolume = -1;   // -1: every storm volume
  U32 mStormFogStartTime = 0;
  U32 mStormFogCurrentVolume = 0;
  bool mStormFogShown = false;
  MaterialList *mMaterialList = nullptr;
  S32 mCloudLayerCount = 0;
  bool mApplied16Bit = false, mAppliedPaletted = false;
  // Real fog.
  S32 mRealFogOn = 0;
  F32 mRealFogA = 0.0f, mRealFogB = 0.0f, mRealFogSpeed = 0.0f;

private:
  TextureHandle mEnvironmentMap;
};
