// The data blocks of particle effects. ParticleData is one kind of particle:
// the forces on it, its life, spin, colour and size keys over its
// normalised age, and its textures (up to 50 animation frames).
// ParticleEmitterData says how an emitter throws particles out: period,
// speed, angles, the kinds it mixes and its geometric type (sprinkler,
// vector, cone, path or disc). Both are checked on add, sent to clients in
// the wire forms below and prepared there by preload.
//
// ParticleData wire form:
//   drag x 0.2 fraction(10) | flag [wind F32] | gravity F32 | inheritedVel fraction(9)
//   | flag [constantAcceleration F32] | lifetime >> 5 (10) | variance >> 5 (10)
//   | flag [spinSpeed F32] | flag [spinRandomMin F32, spinRandomMax F32] | flag useInvAlpha
//   | k (2), keys 0..k: r g b a fraction(7) each, size F32, time fraction(8)
//   | n (6) leading texture names, strings | flag allowLighting | flag constrainPos
// ParticleEmitterData wire form:
//   period (31) | periodVariance (31) | velocity x 100 (16) | variance x 100 (14)
//   | flag [offset x 100 (16)] | flag [distance x 100 (16)] | thetaMin F32 | thetaMax F32
//   | flag [phiReferenceVel F32] | flag [phiVariance F32] | flags overrideAdvance,
//   orientParticles, orientOnVelocity | lifetime >> 5 (10) | variance >> 5 (10)
//   | flags useEmitterSizes, useEmitterColors | U32 n, n x U32 particle ids
//   | U32 emitterType | flags ejectionInvert, fadeColor, fadeSize, fadeVelocity, fadeOffset
//   | vector 3 x F32 | spreadMin F32 | spreadMax F32 | U32 n, n x U32 path ids
//   | U32 pathOrigin | radiusMin x 100 (16) | radiusMax x 100 (16)
// Values that the wire form cannot carry are clamped on add to what it can,
// so that server and client hold the same block.
#pragma once

#include "console/core/dynamicTypes.h"
#include "console/sim/simDatablock.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "game/gameBase.h"
#include "math/mColor.h"

struct Particle;
class BitStream;

class ParticleData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  enum { PDC_NUM_KEYS = 4, PDC_MAX_TEX = 50 };

  ParticleData();
  DECLARE_CONOBJECT(ParticleData);
  static void initPersistFields();
  bool onAdd() override;
  // Leaves every emitter block's list of kinds.
  void onRemove() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  // Corrects what can be corrected; false when the block must be refused.
  bool validate();
  // Loads every named texture slot; false (with the name in the buffer) when
  // one is missing, the others still loaded.
  bool loadTextures(char errorBuffer[256]);
  // A new particle's kind, inherited velocity, acceleration, life and spin.
  void initializeParticle(Particle *particle, const Point3F &inheritedVelocity);

  F32 dragCoefficient = 0.0f;
  F32 windCoefficient = 0.0f;
  F32 gravityCoefficient = 0.0f;
  F32 inheritedVelFactor = 0.0f;
  F32 constantAcceleration = 0.0f;
  S32 lifetimeMS = 1000;
  S32 lifetimeVarianceMS = 0;
  F32 spinSpeed = 0.0f;
  F32 spinRandomMin = 0.0f;
  F32 spinRandomMax = 0.0f;
  bool useInvAlpha = false;
  bool animateTexture = false;
  S32 framesPerSec = 1;
  StringTableEntry textureNameList[PDC_MAX_TEX];
  ColorF colors[PDC_NUM_KEYS];
  F32 sizes[PDC_NUM_KEYS];
  F32 times[PDC_NUM_KEYS];
  bool allowLighting = false;
  bool constrainPos = false;

  TextureHandle textureList[PDC_MAX_TEX];
  U32 numFrames = 1;
};

class ParticleEmitterData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum EmitterType { Sprinkler = 0, VectorType = 1, Cone = 2, PathType = 3, Disc = 4, EmitterTypeCount };
  enum PathOrigin { OriginOrigin = 0, OriginPoint = 1, OriginVector = 2, OriginTangent = 3, PathOriginCount };
  // Bounds the id lists read from the wire: more ids than data blocks can
  // exist is a broken packet.
  enum { MaxWireIds = 4096 };

  ParticleEmitterData();
  DECLARE_CONOBJECT(ParticleEmitterData);
  static void initPersistFields();
  bool onAdd() override;
  // The explosion, debris, splash, projectile and image blocks that name it forget it.
  void onRemove() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  bool validate();
  bool validatePaths();
  bool resolveParticleIds();
  bool resolvePathIds();

  S32 ejectionPeriodMS = 100;
  S32 periodVarianceMS = 0;
  F32 ejectionVelocity = 2.0f;
  F32 velocityVariance = 1.0f;
  F32 ejectionOffset = 0.0f;
  F32 ejectionDistance = 0.0f;
  F32 thetaMin = 0.0f;
  F32 thetaMax = 90.0f;
  F32 phiReferenceVel = 0.0f;
  F32 phiVariance = 360.0f;
  bool overrideAdvance = false;
  bool orientParticles = false;
  bool orientOnVelocity = true;
  StringTableEntry particleString = nullptr;
  S32 lifetimeMS = 0; // 0: endless
  S32 lifetimeVarianceMS = 0;
  bool useEmitterSizes = false;
  bool useEmitterColors = false;
  S32 emitterType = Sprinkler;
  bool ejectionInvert = false;
  bool fadeColor = false;
  bool fadeSize = false;
  bool fadeVelocity = false;
  bool fadeOffset = false;
  Point3F vector{0.0f, 0.0f, 0.0f};
  F32 spreadMin = 0.0f;
  F32 spreadMax = 90.0f;
  StringTableEntry pathsString = nullptr;
  S32 pathOrigin = OriginOrigin;
  F32 radiusMin = 0.0f;
  F32 radiusMax = 1.0f;

  Vector<ParticleData *> dataBlocks;
  Vector<U32> dataBlockIds;
  // Path data blocks of the effects framework; the path emitter type uses
  // their points once that framework supplies them.
  Vector<SimDataBlock *> pathDataBlocks;
  Vector<U32> pathDataBlockIds;
};

DefineConsoleType(TypeParticleEmitterDataPtr)

// A ParticleEmitterData by name or id; null when absent or of another class.
ParticleEmitterData *findParticleEmitterData(const char *nameOrId);
