// ShapeBaseImageData: the data block of a mounted image: its shape, where
// it mounts, its light, its shell casing and a table of up to 31 states
// with their transitions (on loaded, on not loaded, on timeout), timeouts,
// sequences and script callbacks. The slots that run the table on each
// object are ShapeBase's (shapeImage.cpp).
#pragma once

#include "core/resManager.h"
#include "game/gameBase.h"
#include "math/mColor.h"
#include "ts/tsShape.h"

class AudioProfile;
class DebrisData;
class ParticleEmitterData;

// The resolved form of one row of the state arrays: states, sequences and nodes that are given
// there by name are held here as indices, and -1 stands for none.
struct ImageState {
  StringTableEntry name = nullptr;
  S32 onNotLoaded = -1;
  S32 onLoaded = -1;
  S32 onTimeout = -1;
  bool ignoreLoadedForReady = false;
  bool fire = false;
  bool ejectShell = false;
  bool allowImageChange = true;
  bool scaleToTimeout = true;
  bool direction = true;
  bool waitForTimeout = true;
  F32 timeoutValue = 0.0f;
  F32 energyDrain = 0.0f;
  // These three take LoadedState, SpinState and RecoilState values; the default 0 is IgnoreLoaded,
  // IgnoreSpin and NoRecoil.
  S32 loaded = 0;
  S32 spin = 0;
  S32 recoil = 0;
  bool randomFlash = false;
  S32 sequence = -1;
  S32 visSequence = -1;
  StringTableEntry script = nullptr;
  ParticleEmitterData *emitter = nullptr;
  AudioProfile *sound = nullptr;
  F32 emitterTime = 0.0f;
  S32 emitterNode = -1;
};

// The per-state arrays hold the table as names and plain values; states[] holds it with the names
// looked up. A new per-state field therefore needs a place in both, and packData and unpackData
// must handle the same fields in the same order.
class ShapeBaseImageData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  // Five bits carry 0 to 31, so the indices 0 to 30 and a count of 31 both fit. Raising MaxStates
  // past 31 needs a larger NumStateBits as well.
  enum { MaxStates = 31, NumStateBits = 5 };
  enum LightType { NoLight = 0, ConstantLight, PulsingLight, WeaponFireLight, NumLightTypes };
  enum LoadedState { IgnoreLoaded = 0, Loaded, NotLoaded };
  enum SpinState { IgnoreSpin = 0, NoSpin, SpinUp, SpinDown, FullSpin };
  enum RecoilState { NoRecoil = 0, LightRecoil, MediumRecoil, HeavyRecoil };

  ShapeBaseImageData();
  DECLARE_CONOBJECT(ShapeBaseImageData);
  static void initPersistFields();

  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  bool preload(bool server, char errorBuffer[256]) override;

  // -1 for an empty name; an unknown name is reported and gives state 0.
  S32 findStateByName(const char *name);

  bool emap = false;
  // Like the state arrays below, this pointer has no initialiser here, so it must be set before
  // anything reads it.
  StringTableEntry shapeFile;
  SimDataBlock *projectile = nullptr;
  bool cloakable = true;
  S32 mountPoint = 0;
  // Passing true builds an identity matrix, so an image without offsets is not shifted.
  MatrixF offset{true};
  MatrixF eyeOffset{true};
  bool correctMuzzleVector = true;
  bool firstPerson = true;
  F32 mass = 0.0f;
  bool usesEnergy = false;
  F32 minEnergy = 2.0f;
  bool accuFire = false;
  S32 lightType = NoLight;
  ColorF lightColor{1.0f, 1.0f, 1.0f, 1.0f};
  S32 lightTime = 1000;
  F32 lightRadius = 10.0f;
  DebrisData *casing = nullptr;
  Point3F shellExitDir;
  F32 shellExitVariance = 20.0f;
  F32 shellVelocity = 1.0f;
  bool computeCRC = false;

  // The console arrays the state table is built from.
  StringTableEntry stateName[MaxStates];
  // Entry i of each array describes state i. Targets stay names because a state may refer to one
  // further down the table, whose index is known only once the names are in; findStateByName then
  // turns them into indices.
  StringTableEntry stateTransitionLoaded[MaxStates];
  StringTableEntry stateTransitionNotLoaded[MaxStates];
  StringTableEntry stateTransitionAmmo[MaxStates];
  StringTableEntry stateTransitionNoAmmo[MaxStates];
  StringTableEntry stateTransitionTarget[MaxStates];
  StringTableEntry stateTransitionNoTarget[MaxStates];
  StringTableEntry stateTransitionWet[MaxStates];
  StringTableEntry stateTransitionNotWet[MaxStates];
  StringTableEntry stateTransitionTriggerUp[MaxStates];
  StringTableEntry stateTransitionTriggerDown[MaxStates];
  StringTableEntry stateTransitionTimeout[MaxStates];
  F32 stateTimeoutValue[MaxStates];
  bool stateWaitForTimeout[MaxStates];
  bool stateFire[MaxStates];
  bool stateEjectShell[MaxStates];
  F32 stateEnergyDrain[MaxStates];
  bool stateAllowImageChange[MaxStates];
  bool stateDirection[MaxStates];
  S32 stateLoaded[MaxStates];
  S32 stateSpin[MaxStates];
  S32 stateRecoil[MaxStates];
  // A name here but an index in ImageState::sequence, since the lookup needs the loaded shape.
  StringTableEntry stateSequence[MaxStates];
  bool stateSequenceRandomFlash[MaxStates];
  bool stateIgnoreLoadedForReady[MaxStates];
  AudioProfile *stateSound[MaxStates];
  StringTableEntry stateScript[MaxStates];
  ParticleEmitterData *stateEmitter[MaxStates];
  F32 stateEmitterTime[MaxStates];
  StringTableEntry stateEmitterNode[MaxStates];

  Resource<TSShape> shapeResource;
  U32 shapeCrc = 0;
  bool followsEye = false;
  MatrixF imageMountMatrix{true};
  // Indices into the shape's nodes and, further down, its sequences; -1 means none.
  S32 retractionPointNode = -1;
  S32 muzzlePointNode = -1;
  S32 ejectPointNode = -1;
  S32 spinSequenceIndex = -1;
  S32 ambientSequenceIndex = -1;
  bool hasStateSequences = false;
  bool hasFlashSequences = false;
  // An index into states, -1 while there is no firing state.
  S32 firingState = -1;
  S32 casingDataId = 0;
  S32 projectileId = 0;
  bool stateDataFromNetwork = false;
  ImageState states[MaxStates];
};
