// The audio data blocks: AudioDescription (how a sound plays), AudioProfile
// (a file with a description, the thing game code plays), and the two
// environment blocks, which are kept, checked and sent to clients but have
// no audible effect.
#pragma once

#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "console/core/dynamicTypes.h"
#include "console/sim/simDatablock.h"

DefineConsoleType(TypeAudioDescriptionPtr)
DefineConsoleType(TypeAudioProfilePtr)
DefineConsoleType(TypeAudioEnvironmentPtr)
DefineConsoleType(TypeAudioSampleEnvironmentPtr)

class AudioDescription : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  AudioDescription();
  DECLARE_CONOBJECT(AudioDescription);
  static void initPersistFields();

  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  const AudioDescriptionValues &getValues() const { return mDescription; }
  AudioDescriptionValues &getValues() { return mDescription; }

  // The checks of onAdd on a bare record (emitters check theirs the same
  // way, except for the type).
  static void validate(AudioDescriptionValues &v, bool checkType);

  AudioDescriptionValues mDescription;
};

class AudioEnvironment : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  AudioEnvironment();
  DECLARE_CONOBJECT(AudioEnvironment);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  bool mUseRoom = true;
  S32 mRoom = 0;
  S32 mRoomHF = 0;
  S32 mReflections = 0;
  S32 mReverb = 0;
  F32 mRoomRolloffFactor = 0.1f;
  F32 mDecayTime = 0.1f;
  F32 mDecayHFRatio = 0.1f;
  F32 mReflectionsDelay = 0.0f;
  F32 mReverbDelay = 0.0f;
  S32 mRoomVolume = 0;
  F32 mEffectVolume = 0.0f;
  F32 mDamping = 0.0f;
  F32 mEnvironmentSize = 10.0f;
  F32 mEnvironmentDiffusion = 1.0f;
  F32 mAirAbsorption = 0.0f;
  S32 mFlags = 0;
};

class AudioSampleEnvironment : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  AudioSampleEnvironment() = default;
  DECLARE_CONOBJECT(AudioSampleEnvironment);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  S32 mDirect = 0;
  S32 mDirectHF = 0;
  S32 mRoom = 0;
  S32 mRoomHF = 0;
  F32 mObstruction = 0.0f;
  F32 mObstructionLFRatio = 0.0f;
  F32 mOcclusion = 0.0f;
  F32 mOcclusionLFRatio = 0.0f;
  F32 mOcclusionRoomRatio = 0.0f;
  F32 mRoomRolloff = 0.0f;
  F32 mAirAbsorption = 0.0f;
  S32 mOutsideVolumeHF = 0;
  S32 mFlags = 0;
};

class AudioProfile : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  AudioProfile() = default;
  DECLARE_CONOBJECT(AudioProfile);
  static void initPersistFields();

  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  const AudioDescription *getDescription() const { return mDescriptionObject; }
  const char *getFilename() const { return mFilename; }
  AudioSampleEnvironment *getSampleEnvironment() const { return mSampleEnvironment; }

  // Whether a client checks that profile files exist (so that missing ones
  // can be asked for) when it preloads.
  static bool smCheckMissingFiles;

  StringTableEntry mFilename = nullptr;
  AudioDescription *mDescriptionObject = nullptr;
  AudioSampleEnvironment *mSampleEnvironment = nullptr;
  bool mPreload = false;

private:
  S32 mDescriptionId = 0;
  S32 mEnvironmentId = 0;
  Resource<AudioBuffer> mBuffer;
};
