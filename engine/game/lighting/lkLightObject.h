// lkLightObject: the placeable light of the lighting kit, an fxLight whose
// data block adds static (baked by the light-map pass) or dynamic use, spot
// cones, zone restriction, local ambient light, the lighting model, a mount
// on another object and a colour taken from a particle emitter.
// lkUniversalStaticLight is the same light under its own class names.
//
// Data block wire form (after fxLightData): StaticLight, SpotLight bytes;
// SpotAngle F32; AdvancedLightingModel, EffectsDTSObjects, CastsShadows,
// DiffuseRestrictZone, AmbientRestrictZone bytes; LocalAmbientAmount F32;
// SmoothSpotLight, DoubleSidedAmbient bytes; LightingModelName string;
// UseNormals byte; MountPoint S32; the mount transform (affine);
// emitterEffectName string.
// Object update (after fxLight): flag (mask 1): ParticleColorAttenuation F32;
// flag (mask 4): flag, [emitter ghost index, 12 bits]; flag (mask 8): flag,
// [attached object's ghost index, 12 bits].
#pragma once

#include "game/lighting/fxLight.h"

class NetObject;

class lkLightObjectData : public fxLightData {
  typedef fxLightData Parent;

public:
  lkLightObjectData();
  DECLARE_CONOBJECT(lkLightObjectData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  bool mStaticLight = false;
  bool mSpotLight = false;
  F32 mSpotAngle = 1.0f;
  bool mAdvancedLightingModel = true;
  bool mEffectsDTSObjects = true;
  bool mCastsShadows = true;
  bool mDiffuseRestrictZone = false;
  bool mAmbientRestrictZone = false;
  F32 mLocalAmbientAmount = 0.0f;
  bool mSmoothSpotLight = false;
  bool mDoubleSidedAmbient = false;
  StringTableEntry mLightingModelName;
  bool mUseNormals = true;
  S32 mMountPoint = 0;
  MatrixF mMountTransform{true};
  StringTableEntry mEmitterEffectName;
};

class lkLightObject : public fxLight {
  typedef fxLight Parent;

public:
  enum LightMasks : U32 { EmitterMask = 0x4, AttachMask = 0x8 };

  // What the light asks of the particle system, which fills the slots.
  struct Hooks {
    // The named object when it is a particle emitter node, else null.
    NetObject *(*emitterNodeNamed)(const char *name) = nullptr;
    // The average colour of the live particles of a node's (or an
    // emitter's) emitter, (0, 0, 0, 1) when it has none; false when the
    // object is neither.
    bool (*averageColour)(SimObject *nodeOrEmitter, ColorF &out) = nullptr;
  };
  static Hooks &hooks();

  lkLightObject();
  DECLARE_CONOBJECT(lkLightObject);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void setTransform(const MatrixF &mat) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  void processTick(const Move *move) override;
  void registerLights(LightManager *manager, bool lightingScene) override;
  void updateAttachment() override;

  // Server: the light follows the object (it ticks after it).
  void attachToObject(GameBase *object);
  void detachFromObject();
  // The light takes its colour from the emitter's particles.
  void setParticleEmitter(SimObject *emitter);

  lkLightObjectData *getLightObjectData() const { return mObjectData; }
  const LightInfo &getObjectLight() const { return mObjectLight; }
  // The light's record when it may light the object it is attached to.
  LightInfo *attachedLightRecord();
  S32 getCachedZone() const { return mCachedZone; }
  S32 getEmitterIndex() const { return mEmitterIndex; }
  S32 getAttachedIndex() const { return mAttachedIndex; }
  GameBase *getAttachedObject() const { return mAttachedObject; }

  F32 mParticleColorAttenuation = 1.0f;
  StringTableEntry mParticleEmitterName;

protected:
  // Server, before packing for a connection: the emitter's and the
  // attached object's ghost indices.
  void resolveGhosts(NetConnection *connection);

  lkLightObjectData *mObjectData = nullptr;
  LightInfo mObjectLight;
  S32 mCachedZone = -1;
  SimObjectPtr<GameBase> mAttachedObject;
  S32 mAttachedIndex = -1;
  SimObjectPtr<SimObject> mEmitter;
  S32 mEmitterIndex = -1;
  bool mEmitterFound = false;
  S32 mMountPoint = 0;
  MatrixF mMountTransform{true};
};

class lkUniversalStaticLightData : public lkLightObjectData {
  typedef lkLightObjectData Parent;

public:
  DECLARE_CONOBJECT(lkUniversalStaticLightData);
};

class lkUniversalStaticLight : public lkLightObject {
  typedef lkLightObject Parent;

public:
  DECLARE_CONOBJECT(lkUniversalStaticLight);
};
