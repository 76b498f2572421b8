// Debris: a client-only flying fragment: a small shape, a part broken off
// a shape (breakIntoDebris), or a textured camera-facing square, thrown with a velocity, spun, pulled down by
// gravity, bounced off terrain, interiors and (unless ignoreWater) water a
// number of times, trailing up to two particle emitters, and at the last
// bounce lying still, snapping upright or exploding; with fade it grows
// translucent over its last second. All motion happens in
// frame time on the render transform; the tick copies it into the object
// transform and deletes the debris once its lifetime has run out. Debris
// needs a connection to the server and belongs to it. Only DebrisData
// travels:
//   elasticity, friction F32 | numBounces, bounceVariance S32 | min/maxSpinSpeed F32
//   | render2D, explodeOnMaxBounce, staticOnMaxBounce, snapOnMaxBounce bytes
//   | lifetime, lifetimeVariance F32 | min/maxSpinSpeed F32 (kept)
//   | velocity, velocityVariance F32 | fade, useRadiusMass bytes
//   | baseRadius, gravModifier, terminalVelocity F32 | ignoreWater byte
//   | texture, shapeFile strings | 2 refs emitters | ref explosion
#pragma once

#include "console/core/dynamicTypes.h"
#include "core/resManager.h"
#include "dgl/textureHandle.h"
#include "game/gameBase.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShape.h"

class ExplosionData;
class ParticleEmitter;
class ParticleEmitterData;
class ShapeBase;
class TSShapeInstance;

class DebrisData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum { DDC_NUM_EMITTERS = 2 };

  DebrisData();
  DECLARE_CONOBJECT(DebrisData);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  StringTableEntry textureName = nullptr;
  StringTableEntry shapeName = nullptr;
  bool render2D = false;
  ParticleEmitterData *emitterList[DDC_NUM_EMITTERS] = {};
  ExplosionData *explosion = nullptr;
  F32 elasticity = 0.3f;
  F32 friction = 0.2f;
  S32 numBounces = 0;
  S32 bounceVariance = 0;
  F32 minSpinSpeed = 0.0f;
  F32 maxSpinSpeed = 0.0f;
  F32 gravModifier = 1.0f;
  F32 terminalVelocity = 0.0f; // 0: no cap
  F32 velocity = 0.0f;
  F32 velocityVariance = 0.0f;
  F32 lifetime = 3.0f; // seconds
  F32 lifetimeVariance = 0.0f;
  bool useRadiusMass = false;
  F32 baseRadius = 1.0f;
  bool explodeOnMaxBounce = false;
  bool staticOnMaxBounce = false;
  bool snapOnMaxBounce = false;
  bool fade = true;
  bool ignoreWater = true;

  S32 emitterIdList[DDC_NUM_EMITTERS] = {};
  S32 explosionId = 0;
  Resource<TSShape> shape;
  TextureHandle texture;
};

DefineConsoleType(TypeDebrisDataPtr)

class Debris : public GameBase {
  typedef GameBase Parent;

public:
  Debris();
  ~Debris() override;
  DECLARE_CONOBJECT(Debris);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  Point3F getVelocity() const override { return mVelocity; }
  void setVelocity(const Point3F &velocity) override { mVelocity = velocity; }

  void setPositionAndVelocity(const Point3F &position, const Point3F &velocity)
  {
    setPosition(position);
    setVelocity(velocity);
  }
  F32 getLifetime() const { return mLifetime; }
  S32 getBouncesLeft() const { return mNumBounces; }
  bool isStatic() const { return mStatic; }
  const Point3F &getRotationSpeeds() const { return mRotAngles; }
  F32 getElasticity() const { return mElasticity; }
  F32 getFriction() const { return mFriction; }
  F32 getRadius() const { return mRadius; }
  ParticleEmitter *getEmitter(U32 i) const;
  TSShapeInstance *getShapeInstance() const { return mShape; }
  // A piece of another shape, given before the debris is registered; the
  // debris owns it and takes one use of its source instance.
  void setPartInstance(TSPartInstance *part) { mPart = part; }
  TSPartInstance *getPartInstance() const { return mPart; }
  // The alpha it is drawn with: 1, or with fade its last second's share.
  F32 getFadeAlpha() const;

  // Breaks the client object's shape (its highest level) into the cells'
  // pieces and throws each from where it stood, outward and up at speed;
  // the number of debris registered.
  static U32 breakIntoDebris(ShapeBase *object, DebrisData *data, const TSPartInstance::Grid &cells, F32 speed);

private:
  // True when the path from the render position to next hits a surface;
  // the velocity is reflected and the render position set.
  bool bounce(const Point3F &next, F32 dt);
  // One slice of the flight: spin, fall, bounce.
  void fly(F32 dt);
  void explode();
  // The part's source instance loses this debris' use (deleted at none).
  void releasePart();

  DebrisData *mDataBlock = nullptr;
  Point3F mVelocity{0.0f, 0.0f, 4.0f};
  F32 mLifetime = 0.0f;
  F32 mElapsedTime = 0.0f;
  // The flight's slice, and the frame time not yet flown, in microseconds.
  static constexpr U32 FlightStepUs = 8000;
  U32 mFlightCarryUs = 0;
  S32 mNumBounces = 0;
  F32 mSize = 2.0f;
  Point3F mLastPos{0.0f, 0.0f, 0.0f};
  TSShapeInstance *mShape = nullptr;
  TSPartInstance *mPart = nullptr;
  MatrixF mInitialTrans{true};
  Point3F mRotAngles{0.0f, 0.0f, 0.0f};
  F32 mRadius = 0.2f;
  bool mStatic = false;
  F32 mElasticity = 0.3f;
  F32 mFriction = 0.2f;
  SimObjectPtr<ParticleEmitter> mEmitterList[DebrisData::DDC_NUM_EMITTERS];
};
