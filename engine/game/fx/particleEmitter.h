// Particles and their emitters, as far as their owners drive them: a
// ParticleData kind gives a particle its lifetime; a ParticleEmitterData
// gives the ejection period and speed, the kinds it mixes and the emitter's
// own lifetime. A ParticleEmitter is a client-side object that its owner
// makes, registers and feeds every frame with emitParticles; told to
// deleteWhenEmpty, it deletes itself on the tick after its last particle
// dies. Only the data blocks travel; emitters are never ghosted.
#pragma once

#include "console/core/dynamicTypes.h"
#include "console/sim/simDatablock.h"
#include "core/tVector.h"
#include "game/gameBase.h"

class ParticleData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  DECLARE_CONOBJECT(ParticleData);
  static void initPersistFields();
  bool onAdd() override;

  S32 lifetimeMS = 1000;
};

class ParticleEmitterData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(ParticleEmitterData);
  static void initPersistFields();
  // Checks the values and resolves the particle kinds; a block without a
  // kind is refused.
  bool onAdd() override;

  S32 ejectionPeriodMS = 100;
  F32 ejectionVelocity = 2.0f;
  S32 lifetimeMS = 0; // 0: endless
  StringTableEntry particleString = nullptr;
  Vector<ParticleData *> dataBlocks;
};

DefineConsoleType(TypeParticleEmitterDataPtr)

class ParticleEmitter : public GameBase {
  typedef GameBase Parent;

public:
  struct Particle {
    Point3F position;
    Point3F velocity;
    U32 age = 0;      // ms
    U32 lifetime = 0; // ms
  };

  ParticleEmitter();
  DECLARE_CONOBJECT(ParticleEmitter);

  bool onAdd() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;

  // Emits along the segment from the last point (when asked and known) to
  // the point for that many milliseconds; particles rise at the ejection
  // speed (the axis and the velocity are not used yet).
  void emitParticles(const Point3F &point, bool useLastPosition, const Point3F &axis, const Point3F &velocity,
                     U32 ms);
  void deleteWhenEmpty() { mDeleteWhenEmpty = true; }

  const Vector<Particle> &getParticles() const { return mParticles; }
  bool isDeletingWhenEmpty() const { return mDeleteWhenEmpty; }
  // True once the emitter's own lifetime has run out.
  bool lifetimeOver() const { return mLifetimeMS >= 1 && mElapsedMS > mLifetimeMS; }

private:
  // A particle of a random kind, already that many ms old.
  void addParticle(const Point3F &position, U32 age);

  ParticleEmitterData *mEmitterData = nullptr;
  Vector<Particle> mParticles;
  U32 mNextParticleTime = 0;
  Point3F mLastPosition{0.0f, 0.0f, 0.0f};
  bool mHasLastPosition = false;
  bool mDeleteWhenEmpty = false;
  bool mDeleteOnTick = false;
  S32 mLifetimeMS = 0;
  S32 mElapsedMS = 0;
};
