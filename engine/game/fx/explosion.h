// Explosion: a client-only, self-deleting event: an optional animated shape
// that grows through keyed sizes, a sound, a burst of particles, up to four
// continuous emitters, debris, up to five sub-explosions, a fading point
// light and a camera shake near the player. Its ExplosionData travels to
// clients; the explosion itself never does: whoever needs one (a
// projectile, debris, another explosion, effects, scripts) makes it on the
// client, and it refuses to be added without a connection to a server. It
// belongs to that connection and goes with it.
//
// ExplosionData wire form:
//   shape name | ref soundProfile | ref particleEmitter | particleDensity (14)
//   | particleRadius F32 | flag faceViewer | flag [scale x 100, 3 x (16)]
//   | playSpeed x 20 (14) | debris theta 2 x ranged 0..180, phi 2 x ranged 0..360,
//   num, numVariance ranged 0..1000 | debrisVelocity x 10 (14) | variance x 10 ranged 0..10000
//   | delay, delayVariance, lifetime, lifetimeVariance >> 5 (16 each) | offset F32
//   | flag shakeCamera, freq 3 x F32, amp 3 x F32, duration, radius, falloff F32
//   | ref debris | 4 refs emitter | 5 refs subExplosion
//   | k ranged 0..4, k times fraction(8), k sizes 3 x ranged 0..16000 (x 100)
//   | light radii / 20 fraction(8) x 2 | start rgb, end rgb fraction(7)
// A reference is a flag and, when set, the id - 3 in 12 bits.
#pragma once

#include <vector>

#include "console/core/dynamicTypes.h"
#include "core/resManager.h"
#include "game/fx/particleData.h"
#include "game/gameBase.h"
#include "lightingSystem/lightInfo.h"
#include "math/mRandom.h"
#include "ts/tsShape.h"

class AudioProfile;
class DebrisData;
class ParticleEmitter;
class TSShapeInstance;
class TSThread;

class ExplosionData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum { EC_NUM_EMITTERS = 4, EC_NUM_TIME_KEYS = 4, EC_MAX_SUB_EXPLOSIONS = 5 };

  ExplosionData();
  DECLARE_CONOBJECT(ExplosionData);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  StringTableEntry dtsFileName = nullptr;
  AudioProfile *soundProfile = nullptr;
  bool faceViewer = false;
  ParticleEmitterData *particleEmitter = nullptr;
  S32 particleDensity = 10;
  F32 particleRadius = 1.0f;
  Point3F explosionScale{1.0f, 1.0f, 1.0f};
  F32 playSpeed = 1.0f;
  ParticleEmitterData *emitterList[EC_NUM_EMITTERS] = {};
  DebrisData *debrisList = nullptr;
  F32 debrisThetaMin = 0.0f;
  F32 debrisThetaMax = 90.0f;
  F32 debrisPhiMin = 0.0f;
  F32 debrisPhiMax = 360.0f;
  S32 debrisNum = 1;
  S32 debrisNumVariance = 0;
  F32 debrisVelocity = 2.0f;
  F32 debrisVelocityVariance = 0.0f;
  ExplosionData *explosionList[EC_MAX_SUB_EXPLOSIONS] = {};
  S32 delayMS = 0;
  S32 delayVariance = 0;
  S32 lifetimeMS = 1000;
  S32 lifetimeVariance = 0;
  F32 offset = 0.0f;
  F32 times[EC_NUM_TIME_KEYS] = {0.0f, 1.0f, 1.0f, 1.0f};
  Point3F sizes[EC_NUM_TIME_KEYS];
  bool shakeCamera = false;
  Point3F camShakeFreq{10.0f, 10.0f, 10.0f};
  Point3F camShakeAmp{1.0f, 1.0f, 1.0f};
  F32 camShakeDuration = 1.5f;
  F32 camShakeRadius = 10.0f;
  F32 camShakeFalloff = 10.0f;
  F32 lightStartRadius = 0.0f;
  F32 lightEndRadius = 0.0f;
  ColorF lightStartColor{1.0f, 1.0f, 1.0f, 1.0f};
  ColorF lightEndColor{1.0f, 1.0f, 1.0f, 1.0f};

  // Ids from the wire, resolved on add (0: none).
  S32 soundProfileId = 0;
  S32 particleEmitterId = 0;
  S32 emitterIdList[EC_NUM_EMITTERS] = {};
  S32 debrisId = 0;
  S32 explosionIdList[EC_MAX_SUB_EXPLOSIONS] = {};

  Resource<TSShape> explosionShape;
  S32 explosionAnimation = -1; // the "ambient" sequence
};

DefineConsoleType(TypeExplosionDataPtr)

class Explosion : public GameBase, public LightSource {
  typedef GameBase Parent;

public:
  Explosion();
  ~Explosion() override;
  DECLARE_CONOBJECT(Explosion);

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  using GameBase::registerLights;
  // Its fading light, while it has one (the light set's member).
  void registerLights(LightManager *manager, bool lightingPass) override;

  // Moves it to the position; the normal orients it, fade scales it.
  void setInitialState(const Point3F &point, const Point3F &normal, F32 fade = 1.0f);
  void setCollideType(U32 type) { mCollideType = type; }

  ExplosionData *getExplosionData() const { return mDataBlock; }
  bool isActive() const { return mActive; }
  U32 getElapsed() const { return mCurrMS; }
  U32 getEndTime() const { return mEndingMS; }
  U32 getDelay() const { return mDelayMS; }
  bool hasLight() const { return mHasLight; }
  const LightInfo &getLight() const { return mLight; }
  TSShapeInstance *getShapeInstance() const { return mShapeInstance; }
  ParticleEmitter *getEmitter(U32 i) const;
  // The light's radius and colour at the current time.
  void updateLight();

private:
  bool explode();
  void launchDebris();
  void spawnSubExplosions();
  void updateSizes();

  ExplosionData *mDataBlock = nullptr;
  TSShapeInstance *mShapeInstance = nullptr;
  TSThread *mThread = nullptr;
  SimObjectPtr<ParticleEmitter> mEmitterList[ExplosionData::EC_NUM_EMITTERS];
  U32 mCurrMS = 0;
  U32 mEndingMS = 1000;
  U32 mDelayMS = 0;
  F32 mRandAngle = 0.0f;
  Point3F mInitialNormal{0.0f, 0.0f, 1.0f};
  F32 mFade = 1.0f;
  F32 mFog = 0.0f;
  bool mActive = false;
  U32 mCollideType = 0;
  bool mHasLight = false;
  bool mInLightSet = false;
  LightInfo mLight;
  // The data blocks of the explosions this one is a sub-explosion of.
  std::vector<const ExplosionData *> mAncestors;
};

// The explosions' own generator, seeded with 0xDEADBEEF at start-up.
extern MRandomLCG gExplosionRandom;
