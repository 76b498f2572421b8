// Splash: the short water effect where something enters water: rings of
// points thrown out from the entry point at a rate, flying outward and
// falling, consecutive rings joined into textured strips that fade by the
// ring's age; up to three emitters and an explosion go with it. Made on the
// client by whatever enters the water (or as a ghost of a server splash).
//
// SplashData wire form: scale 3 x F32 | delayMS, delayVariance, lifetimeMS,
// lifetimeVariance 32 bits | width F32 | numSegments S32 | velocity, height,
// acceleration, texWrap, texFactor, ejectionFreq, ejectionAngle,
// ringLifetime, startRadius F32 | ref explosion | 3 refs emitter | 4 colours
// (4 bytes) | 4 times F32 | 2 texture names
// Splash update: flag (0x4) [initial position 3 x F32]
#pragma once

#include "console/core/dynamicTypes.h"
#include "dgl/textureHandle.h"
#include "game/gameBase.h"
#include "math/mColor.h"
#include "math/mRandom.h"

class AudioProfile;
class ExplosionData;
class ParticleEmitter;
class ParticleEmitterData;

class SplashData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum { NUM_EMITTERS = 3, NUM_TIME_KEYS = 4, NUM_TEX = 2 };

  SplashData();
  DECLARE_CONOBJECT(SplashData);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  AudioProfile *soundProfile = nullptr; // kept only: the splash plays no sound
  Point3F scale{1.0f, 1.0f, 1.0f};
  ParticleEmitterData *emitterList[NUM_EMITTERS] = {};
  S32 delayMS = 0;
  S32 delayVariance = 0;
  S32 lifetimeMS = 1000;
  S32 lifetimeVariance = 0;
  F32 width = 4.0f;
  S32 numSegments = 10;
  F32 velocity = 5.0f;
  F32 height = 0.0f;
  F32 acceleration = 0.0f;
  F32 times[NUM_TIME_KEYS] = {0.0f, 1.0f, 1.0f, 1.0f};
  ColorF colors[NUM_TIME_KEYS];
  StringTableEntry textureName[NUM_TEX];
  F32 texWrap = 1.0f;
  F32 texFactor = 3.0f;
  F32 ejectionFreq = 5.0f;
  F32 ejectionAngle = 45.0f;
  F32 ringLifetime = 1.0f;
  F32 startRadius = 0.5f;
  ExplosionData *explosion = nullptr;

  S32 explosionId = 0;
  S32 emitterIdList[NUM_EMITTERS] = {};
  TextureHandle textureHandle[NUM_TEX];
};

DefineConsoleType(TypeSplashDataPtr)

class Splash : public GameBase {
  typedef GameBase Parent;

public:
  struct RingPoint {
    Point3F position;
    Point3F velocity;
  };
  struct Ring {
    Vector<RingPoint> points;
    ColorF color{0.0f, 0.0f, 0.0f, 1.0f};
    F32 lifetime = 0.0f;
    F32 elapsedTime = 0.0f;
    F32 v = 0.0f;
    Ring *prev = nullptr;
    Ring *next = nullptr;
  };
  enum { InitialStateMask = 0x4 };

  Splash();
  ~Splash() override;
  DECLARE_CONOBJECT(Splash);

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void setInitialState(const Point3F &point, const Point3F &normal, F32 fade = 1.0f);
  // Makes it a client-side splash of its own (what projectiles make),
  // before it is registered: it deletes itself once its rings are gone.
  void setLocal();
  bool isLocal() const { return mLocal; }

  U32 getRingCount() const;
  const Ring *getFirstRing() const { return mRingHead; }
  bool isDead() const { return mDead; }
  U32 getEndTime() const { return mEndingMS; }
  ParticleEmitter *getEmitter(U32 i) const;
  // A ring's alpha at that share of its life.
  static F32 ringAlpha(F32 t) { return t < 0.5f ? 2.0f * t : 1.0f - t; }

private:
  void emitRings(F32 dt);
  void createRing();
  void updateRing(Ring *ring, F32 dt);
  void renderSegment(const Ring &a, const Ring &b);
  void freeRings();

  SplashData *mDataBlock = nullptr;
  SimObjectPtr<ParticleEmitter> mEmitterList[SplashData::NUM_EMITTERS];
  Ring *mRingHead = nullptr;
  Ring *mRingTail = nullptr;
  U32 mCurrMS = 0;
  U32 mEndingMS = 0;
  bool mDead = false;
  F32 mTimeSinceLastRing = 0.0f;
  F32 mElapsedTime = 0.0f;
  Point3F mInitialPosition{0.0f, 0.0f, 0.0f};
  Point3F mInitialNormal{0.0f, 0.0f, 1.0f};
  F32 mFade = 1.0f;
  bool mLocal = false;
};

// The splashes' own generator, seeded with 0xdeadbeef at start-up.
extern MRandomLCG gSplashRandom;
