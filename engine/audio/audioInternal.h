// The audio layer's state, shared by its source files.
#pragma once

#include <mutex>
#include <vector>

#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "audio/audioStreamSource.h"

namespace AudioLayer {
struct Slot {
  U32 source = 0;
  AUDIOHANDLE handle = NULL_AUDIOHANDLE;
  Resource<AudioBuffer> buffer;
  F32 score = 0.0f;
  F32 sourceVolume = 0.0f;
  S32 channel = 0;
  AudioSampleEnvironment *environment = nullptr;
};

struct LoopRecord {
  AUDIOHANDLE handle = NULL_AUDIOHANDLE;
  Resource<AudioBuffer> buffer;
  AudioDescriptionValues description;
  AudioSampleEnvironment *environment = nullptr;
  Point3F position = Point3F(0.0f, 0.0f, 0.0f);
  Point3F direction = Point3F(0.0f, 1.0f, 0.0f);
  F32 pitch = 1.0f;
  F32 score = 0.0f;
  U32 cullTime = 0;

  void clear();
};

extern Slot gSlots[Audio::MaxSources];
extern U32 gSourceCount;
extern F32 gChannelVolume[Audio::NumAudioTypes];
extern std::vector<LoopRecord *> gLoopingList;
extern std::vector<AudioStreamSource *> gStreamingList;

// Every entry point of the layer holds this lock (the video decode thread
// calls in too).
std::recursive_mutex &lock();

inline bool sameHandle(AUDIOHANDLE a, AUDIOHANDLE b)
{
  return (a & Audio::AUDIOHANDLE_MASK) == (b & Audio::AUDIOHANDLE_MASK);
}
inline F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// -1 when no slot holds the sound.
S32 findSlot(AUDIOHANDLE handle);
LoopRecord *findLoop(AUDIOHANDLE handle);
AudioStreamSource *findStream(AUDIOHANDLE handle);
F32 channelVolume(S32 channel);
} // namespace AudioLayer

#define AUDIO_LOCK() std::lock_guard<std::recursive_mutex> audioGuard(AudioLayer::lock())
