// AudioEmitter: a mission object that plays a sound at its place. The server
// object keeps the settings and sends them to its ghost; only the ghost makes
// sound. Sounds repeat a given number of times with random gaps between
// plays, and outside ambient emitters follow the ambient manager's scale.
#pragma once

#include "audio/audio.h"
#include "console/sim/simEvent.h"
#include "math/mRandom.h"
#include "sim/sceneObject.h"

class AudioDescription;
class AudioProfile;

class AudioEmitter : public SceneObject {
  typedef SceneObject Parent;

public:
  // One bit per setting that changed since it was last sent or applied.
  enum Dirty : U32 {
    DirtyProfile = 0x1,
    DirtyDescription = 0x2,
    DirtyFilename = 0x4,
    DirtyUseProfileDescription = 0x8,
    DirtyVolume = 0x10,
    DirtyIsLooping = 0x20,
    DirtyIs3D = 0x40,
    DirtyReferenceDistance = 0x80,
    DirtyMaxDistance = 0x100,
    DirtyConeInsideAngle = 0x200,
    DirtyConeOutsideAngle = 0x400,
    DirtyConeOutsideVolume = 0x800,
    DirtyConeVector = 0x1000,
    DirtyLoopCount = 0x2000,
    DirtyMinLoopGap = 0x4000,
    DirtyMaxLoopGap = 0x8000,
    DirtyTransform = 0x10000,
    DirtyType = 0x20000,
    DirtyOutsideAmbient = 0x40000,
    DirtyAll = 0x7FFFF,
    // Every playing value a description can supply.
    DirtyPlayingFields = 0x2FFF0,
    DirtyLoopFields = 0xE000,
    Dirty3DFields = 0x1F80,
  };
  // Net update mask bits.
  enum : U32 { InitialUpdateMask = 0x1, TransformUpdateMask = 0x2, DirtyUpdateMask = 0x4 };

  AudioEmitter();
  DECLARE_CONOBJECT(AudioEmitter);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPreApply() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void setTransform(const MatrixF &mat) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  // (Re)starts or adjusts the client's sound from the dirty set; false
  // (with an error line) when no sound could be made.
  bool update();
  // One due loop event: plays the sound again or waits for it to end.
  void processLoopEvent();

  AUDIOHANDLE getHandle() const { return mHandle; }
  bool isOutsideAmbient() const { return mOutsideAmbient; }
  F32 getVolume() const { return mDescription.volume; }
  const AudioDescriptionValues &getValues() const { return mDescription; }
  U32 getDirty() const { return mDirty; }
  S32 getLoopsLeft() const { return mLoopsLeft; }
  U32 getLoopEventId() const { return mLoopEventId; }

  // The emitters' shared generator for loop gaps.
  static MRandomLCG smRandom;
  // Drawn in the scene while the mission editor is open.
  static bool smEditorActive;

private:
  // The record's values validated as a description's are (but the type).
  void validate();
  AudioProfile *resolveProfile() const;
  AudioDescription *resolveDescription() const;
  bool makeSound();
  void adjustSound();
  void renderDistanceCloud();

  // Settings.
  AudioProfile *mProfile = nullptr;
  bool mUseProfileDescription = false;
  AudioDescription *mDescriptionBlock = nullptr;
  StringTableEntry mFilename = nullptr;
  bool mOutsideAmbient = true;
  bool mEnableVisualFeedback = true;
  AudioDescriptionValues mDescription;

  // Client state.
  AUDIOHANDLE mHandle = NULL_AUDIOHANDLE;
  SimObjectId mProfileId = 0;
  SimObjectId mDescriptionId = 0;
  S32 mLoopsLeft = 0;
  U32 mLoopEventId = 0;
  U32 mDirty = 0;
  F32 mSpin = 0.0f;

  // What inspectPreApply saw, for inspectPostApply to compare.
  struct Saved {
    Point3F position;
    AudioProfile *profile = nullptr;
    AudioDescription *description = nullptr;
    StringTableEntry filename = nullptr;
    bool useProfileDescription = false;
    bool outsideAmbient = true;
    AudioDescriptionValues values;
  } mSaved;

  // The defaults a new emitter copies; the initial update leaves out what
  // still equals them.
  static AudioDescriptionValues smDefaults;
};

class AudioEmitterLoopEvent : public SimEvent {
public:
  void process(SimObject *object) override;
};
