// fxLight: a dynamic point light with an optional camera-facing flare, whose
// colour, brightness, radius, offset and flare rotation follow strings of the
// letters "A" (the minimum) to "Z" (the maximum). It registers one Point
// light every frame; lkLightObject and volumeLight derive from it.
//
// Data block wire form (after GameBaseData): LightOn byte; Radius,
// Brightness F32; Colour 4 bytes; FlareBitmap string; FlareColour 4 bytes;
// FlareOn, FlareTP, ConstantSizeOn bytes; ConstantSize, NearSize, FarSize,
// NearDistance, FarDistance, FadeTime F32; BlendMode S32; seven flags (the
// five Anim switches, LinkFlare, LinkFlareSize); MinColour, MaxColour 4 bytes;
// Min/MaxBrightness, Min/MaxRadius, StartOffset, EndOffset (3 each),
// Min/MaxRotation F32; flag SingleColourKeys; seven key strings; five times
// F32; five Lerp flags.
// Object update (after GameBase): flag (mask 1): transform (affine), Enable
// byte, IconSize F32; the animations restart on receipt.
#pragma once

#include "dgl/textureHandle.h"
#include "game/gameBase.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platform.h"

class SceneState;
class SceneRenderImage;

// The letter keys: "A" 0 to "Z" 25; lower case counts as upper case.
namespace LightKeys {
U32 countKeys(const char *keys);
// min + (max - min) * 0.04 * (f * (key[j] - key[i]) + key[i]); indices past
// the string's end are held at its last key.
F32 keyValue(const char *keys, U32 i, U32 j, F32 f, F32 min, F32 max);
// One channel step: elapsed grows by dt and wraps within time (at least
// 0.1 s); the key position elapsed x rate gives i, j and f.
struct Channel {
  F32 elapsed = 0.0f;
  F32 rate = 0.0f;
  void reset(U32 count, F32 time);
  void advance(F32 dt, F32 time, bool lerp, U32 &i, U32 &j, F32 &f);
};
// Times of 0 or below (a field, the network) become 0.1 s.
F32 saneTime(F32 time);
} // namespace LightKeys

class fxLightData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  fxLightData();
  DECLARE_CONOBJECT(fxLightData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  bool mLightOn = true;
  F32 mRadius = 10.0f;
  F32 mBrightness = 1.0f;
  ColorF mColour{1, 1, 1, 1};
  bool mFlareOn = false;
  bool mFlareTP = true;
  StringTableEntry mFlareBitmap;
  ColorF mFlareColour{1, 1, 1, 1};
  bool mConstantSizeOn = false;
  F32 mConstantSize = 1.0f;
  F32 mNearSize = 3.0f;
  F32 mFarSize = 0.5f;
  F32 mNearDistance = 10.0f;
  F32 mFarDistance = 30.0f;
  F32 mFadeTime = 0.1f;
  S32 mBlendMode = 0;
  bool mUseColour = false, mUseBrightness = false, mUseRadius = false, mUseOffsets = false, mUseRotation = false;
  bool mLinkFlare = true;
  bool mLinkFlareSize = false;
  ColorF mMinColour{0, 0, 0, 1}, mMaxColour{1, 1, 1, 1};
  F32 mMinBrightness = 0.0f, mMaxBrightness = 1.0f;
  F32 mMinRadius = 0.1f, mMaxRadius = 20.0f;
  Point3F mStartOffset{-5, 0, 0}, mEndOffset{5, 0, 0};
  F32 mMinRotation = 0.0f, mMaxRotation = 359.0f;
  bool mSingleColourKeys = true;
  StringTableEntry mRedKeys, mGreenKeys, mBlueKeys, mBrightnessKeys, mRadiusKeys, mOffsetKeys, mRotationKeys;
  F32 mColourTime = 5, mBrightnessTime = 5, mRadiusTime = 5, mOffsetTime = 5, mRotationTime = 5;
  bool mLerpColour = true, mLerpBrightness = true, mLerpRadius = true, mLerpOffset = true, mLerpRotation = true;
};

class fxLight : public GameBase, public LightSource {
  typedef GameBase Parent;

public:
  enum MaskBits : U32 { UpdateMask = 0x1, StaticObjectType = 0x1 };

  fxLight();
  DECLARE_CONOBJECT(fxLight);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  using GameBase::registerLights;
  void registerLights(LightManager *manager, bool lightingScene) override;
  virtual void updateLightBox();
  virtual void updateAttachment() {}

  void setEnable(bool on);
  bool isEnabled() const { return mEnable; }
  // Restarts every animation and repairs the data block's distances and mode.
  void resetAnimation() { resetAnimation(Platform::getRealMilliseconds()); }
  // The same with the animation clock set to the given real time (ms).
  void resetAnimation(U32 nowMs);
  // Advances the animations to the given real time (milliseconds).
  void animate(U32 nowMs);
  // Whether nothing hides the position from the camera (at `from`) of a
  // control object that is a camera or a player (in first person, or
  // flareTP).
  static bool isFlareVisible(const Point3F &from, const Point3F &position, SceneObject *self, bool flareTP);
  // The model-view placed at the position with no rotation (a square in the
  // x-z plane faces the camera).
  static void faceCamera(const Point3F &position);
  // The flare blend modes 0, 1, 2; another value is reported and drawn as 0.
  static void setBlend(S32 mode, const char *who);

  fxLightData *getLightData() const { return mLightData; }
  const LightInfo &getLight() const { return mLight; }
  const ColorF &getAnimColour() const { return mAnimColour; }
  F32 getAnimBrightness() const { return mAnimBrightness; }
  F32 getAnimRadius() const { return mAnimRadius; }
  F32 getAnimRotation() const { return mAnimRotation; }
  const Point3F &getAnimOffset() const { return mAnimOffset; }
  const Point3F &getAnimPosition() const { return mAnimPosition; }

  bool mEnable = true;
  F32 mIconSize = 1.0f;
  // Written by the effect adapters (their fade); multiplies the brightness.
  F32 mBrightnessMultiplier = 1.0f;

protected:
  void loadTextures();
  // The flare or editor icon (FlareOn or the editor open).
  void renderFlare(SceneState *state);

  fxLightData *mLightData = nullptr;
  TextureHandle mFlareTexture;
  TextureHandle mIconTexture;
  LightInfo mLight;
  ColorF mAnimColour{1, 1, 1, 1};
  F32 mAnimBrightness = 1.0f;
  F32 mAnimRadius = 10.0f;
  Point3F mAnimPosition{0, 0, 0};
  Point3F mAnimOffset{0, 0, 0};
  F32 mAnimRotation = 0.0f;
  LightKeys::Channel mColourChannel, mBrightnessChannel, mRadiusChannel, mOffsetChannel, mRotationChannel;
  U32 mRedKeys = 0, mGreenKeys = 0, mBlueKeys = 0, mBrightnessKeys = 0, mRadiusKeys = 0, mOffsetKeys = 0,
      mRotationKeys = 0;
  U32 mLastAnimateTime = 0;
  U32 mLastRenderTime = 0;
  F32 mFlareFade = 0.0f;
  bool mAttached = false;
};
