// fxSunLight: the sun disc and its lens flare in the sky, placed by an
// azimuth and elevation around the viewer (or the scene's sun light), the
// lens flare fading as the sun is hidden from or seen by the control
// object's camera; colour, brightness, rotation, size, azimuth and elevation
// may follow letter keys as the animated lights do.
//
// Update (mask 1, after the scene object): flag; transform (affine), Enable
// byte, Local/RemoteFlareBitmap strings, SunAzimuth, SunElevation F32,
// FlareTP byte, Colour 4 bytes, Brightness, FlareSize, FadeTime F32,
// BlendMode S32, 14 flags (six Anim, six Lerp, LinkFlareSize,
// SingleColourKeys), Min/MaxColour 4 bytes each, ten extents F32, eight key
// strings, six times F32, LockToRealSun byte.
#pragma once

#include "dgl/textureHandle.h"
#include "game/lighting/fxLight.h"
#include "sim/sceneObject.h"

class fxSunLight : public SceneObject {
  typedef SceneObject Parent;

public:
  enum { UpdateMask = 0x1, StaticObjectType = 0x1 };
  enum Channel { ColourChannel, BrightnessChannel, RotationChannel, SizeChannel, AzimuthChannel, ElevationChannel };

  fxSunLight();
  DECLARE_CONOBJECT(fxSunLight);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  void resetAnimation();
  // Advances the animated channels by dt seconds.
  void animate(F32 dt);
  // The sun's direction from the (animated) azimuth and elevation.
  Point3F sunDirection() const;
  void markUpdate();
  void setFlareBitmaps(const char *local, const char *remote);
  // Whether nothing hides the flare from the camera at that position.
  bool isLensFlareVisible(const Point3F &camera) const;

  const ColorF &getCurrentColour() const { return mCurrentColour; }
  F32 getCurrentBrightness() const { return mCurrentBrightness; }
  F32 getCurrentSize() const { return mCurrentSize; }
  F32 getCurrentAzimuth() const { return mCurrentAzimuth; }
  F32 getCurrentElevation() const { return mCurrentElevation; }
  F32 getFade() const { return mFade; }
  const Point3F &getFlarePosition() const { return mFlarePosition; }

  bool mEnable = true;
  StringTableEntry mLocalFlareBitmap, mRemoteFlareBitmap;
  F32 mSunAzimuth = 0.0f, mSunElevation = 30.0f;
  bool mLockToRealSun = true;
  bool mFlareTP = true;
  ColorF mColour{1, 1, 1, 1};
  F32 mBrightness = 1.0f, mFlareSize = 1.0f, mFadeTime = 0.1f;
  S32 mBlendMode = 0;
  bool mUse[6] = {false, false, false, false, false, false};
  bool mLerp[6] = {true, true, true, true, true, true};
  bool mLinkFlareSize = false;
  bool mSingleColourKeys = true;
  ColorF mMinColour{0, 0, 0, 1}, mMaxColour{1, 1, 1, 1};
  // Minimum and maximum of brightness, rotation, size, azimuth, elevation.
  F32 mMin[5] = {0, 0, 0.5f, 0, -30}, mMax[5] = {1, 359, 1, 359, 210};
  // Red, green, blue, brightness, rotation, size, azimuth, elevation.
  StringTableEntry mKeys[8];
  F32 mTime[6] = {5, 5, 5, 5, 5, 5};

private:
  void loadTextures();
  void drawFlare(SceneState *state, bool lens);

  TextureHandle mLocalTexture, mRemoteTexture;
  LightKeys::Channel mChannels[6];
  U32 mKeyCount[8] = {};
  ColorF mCurrentColour{1, 1, 1, 1};
  F32 mCurrentBrightness = 1.0f, mCurrentRotation = 0.0f, mCurrentSize = 1.0f;
  F32 mCurrentAzimuth = 0.0f, mCurrentElevation = 0.0f;
  Point3F mFlarePosition{0, 0, 0};
  F32 mFade = 0.0f;
  U32 mLastTime = 0;
  F32 mElapsed = 0.0f;
};
