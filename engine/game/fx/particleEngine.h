// The particle engine: one pool that every particle emitter draws its
// particles from. Particles come in blocks of 512 that are kept until the
// engine is destroyed and recycled through a free list, so emitters hold
// only the head of their own list. The engine also keeps the wind that the
// sky sets and the generator of the particles' random draws.
#pragma once

#include "core/tVector.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "math/mRandom.h"

class ParticleData;
class ParticleEmitter;

// One particle; an emitter's list runs newest first.
struct Particle {
  Point3F pos{0.0f, 0.0f, 0.0f}; // drawn here
  Point3F vel{0.0f, 0.0f, 0.0f};
  Point3F acc{0.0f, 0.0f, 0.0f};
  Point3F orientDir{0.0f, 0.0f, 0.0f}; // the ejection direction
  U32 totalLifetime = 0;               // ms
  ParticleData *dataBlock = nullptr;
  Particle *next = nullptr; // in the emitter's list
  U32 currentAge = 0;       // ms
  Particle *nextFree = nullptr;
  ParticleEmitter *owner = nullptr;
  ColorF color{0.0f, 0.0f, 0.0f, 0.0f};
  F32 size = 0.0f;
  F32 spinSpeed = 0.0f;                   // degrees a second
  Point3F integratedPos{0.0f, 0.0f, 0.0f}; // differs from pos for kinds that follow their emitter
};

namespace ParticleEngine {

enum { BlockSize = 512 };

// Made at game start-up and destroyed at shutdown; allocation makes the
// engine on demand where start-up did not (tools and tests).
void init();
void destroy();
bool exists();
// Rises each time the pool is destroyed: particles taken from an earlier pool are gone.
U32 generation();

// A zeroed particle of the owner's, from the free list.
Particle *allocateParticle(ParticleEmitter *owner);
// Back on the free list; the caller has unlinked it from its emitter.
void releaseParticle(Particle *particle);
// Pool size and free count (the blocks are never given back).
U32 getBlockCount();
U32 getFreeCount();

// Moves the particle by ms and sets its colour and size from its keys
// (the owner's with useEmitterColors / useEmitterSizes).
void updateParticle(Particle *particle, ParticleEmitter *owner, U32 ms, F32 fade);
void updateParticles(Particle *list, ParticleEmitter *owner, U32 ms, F32 fade);

// Written by the sky whenever its wind changes.
extern Point3F windVelocity;
// The particles' and debris's own generator, seeded with 1 at start-up: the
// client's effects, drawn as often as frames come, take nothing from the
// global generator the game's rules and AI draw from.
extern MRandomLCG random;
// A fraction in [0, 1) from it.
inline F32 randomFraction() { return F32(U32(random.randI())) * (1.0f / 2147483648.0f); }

} // namespace ParticleEngine
