// Projectile: a short-lived game object flying in 32 ms ticks on a straight
// or ballistic path. Each tick casts a ray from the old to the new position;
// an armed hit explodes it, an unarmed ballistic one bounces and an unarmed
// straight one passes on. The server decides the hits, calls the data
// block's "onCollision" and "onExplode" and deletes the projectile 500 ms
// after its explosion (or at the end of its lifetime); clients run the same
// ticks on their ghosts and show the trail, light, sound and explosion.
// ProjectileData travels:
//   shape string | faceViewer | scale flag [3 F32] | 6 refs
//   | hasLight [radius/20 8-bit, rgb 7-bit] | hasWaterLight [rgb 7-bit]
//   | lifetime, armingDelay, fadeDelay 12 bits (ticks)
//   | isBallistic [gravityMod, bounceElasticity, bounceFriction F32]
// The object's update, after the game base part:
//   initial flag [position 0.01, speed flag [normal 10 bits, speed x 32 in
//   13 bits, capped at 8191], tick 12 bits,
//   source flag [ghost index 0..4096, slot 0..7]]
//   | explosion flag [position, normal, hit type] | bounce flag [position, velocity]
#pragma once

#include "audio/audio.h"
#include "core/resManager.h"
#include "game/gameBase.h"
#include "lightingSystem/lightInfo.h"
#include "ts/tsShape.h"

class AudioProfile;
class ExplosionData;
class ParticleEmitter;
class ParticleEmitterData;
class ShapeBase;
class DecalData;
class SplashData;
class TSShapeInstance;
class TSThread;

class ProjectileData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum { NumDecals = 6, MaxTicks = 4095 };

  ProjectileData();
  DECLARE_CONOBJECT(ProjectileData);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  ParticleEmitterData *particleEmitter = nullptr;
  ParticleEmitterData *particleWaterEmitter = nullptr;
  StringTableEntry projectileShapeName = nullptr;
  Point3F scale{1.0f, 1.0f, 1.0f};
  AudioProfile *sound = nullptr;
  ExplosionData *explosion = nullptr;
  ExplosionData *waterExplosion = nullptr;
  SplashData *splash = nullptr;
  // Marks left on terrain and interior hits; a client packs them to the front.
  DecalData *decals[NumDecals] = {};
  bool hasLight = false;
  F32 lightRadius = 1.0f;
  ColorF lightColor{1.0f, 1.0f, 1.0f, 1.0f};
  bool hasWaterLight = false;
  ColorF waterLightColor{1.0f, 1.0f, 1.0f, 1.0f};
  bool isBallistic = false;
  F32 velInheritFactor = 1.0f;
  F32 muzzleVelocity = 50.0f;
  S32 lifetime = 625; // ticks
  S32 armingDelay = 0;
  S32 fadeDelay = 625;
  F32 bounceElasticity = 0.999f;
  F32 bounceFriction = 0.3f;
  F32 gravityMod = 1.0f;

  bool faceViewer = false;
  S32 particleEmitterId = 0;
  S32 particleWaterEmitterId = 0;
  S32 soundId = 0;
  S32 explosionId = 0;
  S32 waterExplosionId = 0;
  S32 splashId = 0;
  S32 decalId[NumDecals] = {};
  U32 decalCount = 0;
  Resource<TSShape> projectileShape;
  S32 activateSeq = -1;
  S32 maintainSeq = -1;
};

DefineConsoleType(TypeProjectileDataPtr)

class Projectile : public GameBase, public LightSource {
  typedef GameBase Parent;

public:
  enum ProjectileMasks : U32 {
    InitialUpdateMask = 0x4,
    BounceMask = 0x20,
    ExplosionMask = 0x40,
  };
  enum : U32 {
    StaticObjectType = 0x1,
    CollisionMask = 0x1A1, // static, terrain, interior and players
    StaticCollisionMask = 0xA1,
    DecalSurfaceMask = 0xA0,
    SourceImmuneTicks = 7,
  };
  static constexpr F32 TickSeconds = 0.032f;

  Projectile();
  ~Projectile() override;
  DECLARE_CONOBJECT(Projectile);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  F32 getUpdatePriority(ScopeQuery *focus, U32 updateMask, S32 updateSkips) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  Point3F getVelocity() const override { return mCurrVelocity; }
  void processTick(const Move *move) override;
  void interpolateTick(F32 delta) override;
  void advanceTime(F32 dt) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  using GameBase::registerLights;
  void registerLights(LightManager *manager, bool lightingPass) override;

  // Server: the data block's "onCollision" with the hit.
  virtual void onCollision(const Point3F &point, const Point3F &normal, SceneObject *hitObject);
  virtual void explode(const Point3F &point, const Point3F &normal, U32 collideType);
  // Where and when the projectile will hit; this class cannot say.
  virtual bool calculateImpact(F32 simTime, Point3F &pointOfImpact, F32 &impactTime);

  ProjectileData *getProjectileData() const { return mDataBlock; }
  const Point3F &getCurrentPosition() const { return mCurrPosition; }
  U32 getCurrentTick() const { return mCurrTick; }
  bool isHidden() const { return mHidden; }
  F32 getFade() const { return mFadeValue; }
  ShapeBase *getSourceObject() const;
  S32 getSourceId() const { return mSourceObjectId; }
  const Point3F &getExplosionPosition() const { return mExplosionPosition; }
  const Point3F &getExplosionNormal() const { return mExplosionNormal; }
  U32 getCollisionType() const { return mCollideHitType; }
  ParticleEmitter *getTrailEmitter() const;
  ParticleEmitter *getWaterTrailEmitter() const;
  const LightInfo &getLight() const { return mLight; }
  // True when a water block of this side holds the point below its surface.
  bool isPointInWater(const Point3F &point) const;

protected:
  void emitTrailParticles(const Point3F &from, const Point3F &to, const Point3F &velocity, U32 ms);
  void updateFlightSound();

  ProjectileData *mDataBlock = nullptr;
  Point3F mCurrPosition{0.0f, 0.0f, 0.0f};
  Point3F mCurrVelocity{0.0f, 0.0f, 1.0f};
  S32 mSourceObjectId = -1;
  S32 mSourceObjectSlot = -1;
  SimObjectPtr<ShapeBase> mSourceObject;
  U32 mCurrTick = 0;
  bool mHidden = false;
  F32 mFadeValue = 1.0f;
  Point3F mCurrDeltaBase{0.0f, 0.0f, 0.0f};
  Point3F mCurrBackDelta{0.0f, 0.0f, 0.0f};
  Point3F mExplosionPosition{0.0f, 0.0f, 0.0f};
  Point3F mExplosionNormal{0.0f, 0.0f, 1.0f};
  U32 mCollideHitType = 0;

  TSShapeInstance *mProjectileShape = nullptr;
  TSThread *mActivateThread = nullptr;
  TSThread *mMaintainThread = nullptr;
  SimObjectPtr<ParticleEmitter> mParticleEmitter;
  SimObjectPtr<ParticleEmitter> mParticleWaterEmitter;
  AUDIOHANDLE mSoundHandle = NULL_AUDIOHANDLE;
  LightInfo mLight;
  bool mInLightSet = false;
  F32 mFog = 0.0f;
};
