// The audio layer: the only way the game plays sound. It owns up to 16
// OpenAL sources and hands out 32-bit handles; when more sounds are asked
// for than there are sources the quietest loses its source, and looping and
// streamed sounds wait without one until a source is free again. Every
// sound is scaled by one of 32 channel volumes, and 3-D sounds beyond their
// maximum distance are silenced by the layer (OpenAL's distance model is
// off). Calls from the video decode thread are serialised with the main
// thread's by one lock taken in every entry point.
#pragma once

#include "math/mPoint.h"
#include "platform/types.h"

class MatrixF;
class AudioDescription;
class AudioProfile;
class AudioSampleEnvironment;
class AudioStreamSource;

typedef U32 AUDIOHANDLE;
constexpr AUDIOHANDLE NULL_AUDIOHANDLE = 0;

namespace Audio {
constexpr U32 AUDIOHANDLE_LOOPING_BIT = 0x80000000u;
constexpr U32 AUDIOHANDLE_STREAMING_BIT = 0x40000000u;
constexpr U32 AUDIOHANDLE_INACTIVE_BIT = 0x20000000u;
constexpr U32 AUDIOHANDLE_LOADING_BIT = 0x10000000u;
// Handles name the same sound when they agree under this mask.
constexpr U32 AUDIOHANDLE_MASK = 0x4FFFFFFFu;
// What callers are given: no inactive or loading bit.
constexpr U32 AUDIOHANDLE_PUBLIC_MASK = 0xCFFFFFFFu;

constexpr S32 NumAudioTypes = 32;
constexpr U32 MaxSources = 16;

// The sound's own linear volume, before the channel volume.
constexpr S32 AL_GAIN_LINEAR = 0xFF01;
} // namespace Audio

// How a sound plays: the block an AudioDescription holds and the layer
// copies into its looping and stream records.
struct AudioDescriptionValues {
  F32 volume = 1.0f;
  bool isLooping = false;
  bool isStreaming = false;
  bool is3D = false;
  F32 referenceDistance = 1.0f;
  F32 maxDistance = 100.0f;
  S32 coneInsideAngle = 360;
  S32 coneOutsideAngle = 360;
  F32 coneOutsideVolume = 1.0f;
  Point3F coneVector = Point3F(0.0f, 0.0f, 1.0f);
  F32 environmentLevel = 0.0f;
  S32 loopCount = -1;
  S32 minLoopGap = 0;
  S32 maxLoopGap = 0;
  S32 type = 0;

  // Every member 0 (the state of a cleared record).
  void clear();
};

// ---- life cycle ----
// Opens the library, device, context and sources; false (with everything
// closed) when any is missing.
bool alxStartup();
void alxTeardown();
// True between a successful alxStartup and alxTeardown.
bool alxIsOpen();
// The periodic service of the client frame.
void alxUpdate();
// The number of sources the device gave (0 while closed).
U32 alxGetSourceCount();
// Changes whenever a device is closed: OpenAL names of an older one are stale.
U32 alxGetContextGeneration();

// The millisecond clock of cull times and restarts (the platform tick count
// unless a test puts its own).
typedef U32 (*AudioTickSource)();
void alxSetTickSource(AudioTickSource source);

// ---- sounds ----
AUDIOHANDLE alxCreateSourceFromDescription(const AudioDescriptionValues *desc, const char *filename,
                                           const MatrixF *transform = nullptr,
                                           AudioSampleEnvironment *sampleEnvironment = nullptr);
AUDIOHANDLE alxCreateSourceFromDataBlock(const AudioDescription *desc, const char *filename,
                                         const MatrixF *transform = nullptr,
                                         AudioSampleEnvironment *sampleEnvironment = nullptr);
AUDIOHANDLE alxCreateSourceFromProfile(const AudioProfile *profile, const MatrixF *transform = nullptr);
AUDIOHANDLE alxPlaySource(AUDIOHANDLE handle);
AUDIOHANDLE alxPlayProfile(const AudioProfile *profile, const MatrixF *transform = nullptr);
void alxStopSource(AUDIOHANDLE handle);
void alxStopAllSources();
bool alxSourceIsPlaying(AUDIOHANDLE handle);
AudioStreamSource *alxFindStreamSource(AUDIOHANDLE handle);
F32 alxStreamElapsed(AUDIOHANDLE handle);
F32 alxStreamTotal(AUDIOHANDLE handle);
// The OpenAL source of a sound that has one, else 0.
U32 alxGetALSource(AUDIOHANDLE handle);

// ---- channel volumes (0..31, each in [0, 1]) ----
F32 alxGetChannelVolume(S32 channel);
// Stores the volume clamped to [0, 1] and re-applies it; false outside 0..31.
bool alxSetChannelVolume(S32 channel, F32 volume);
void alxApplyChannelVolume(S32 channel);

// ---- parameters and listener ----
void alxSourceSetFloat(AUDIOHANDLE handle, S32 param, F32 value);
void alxSourceGetFloat(AUDIOHANDLE handle, S32 param, F32 *value);
void alxSourceSetFloat3(AUDIOHANDLE handle, S32 param, F32 x, F32 y, F32 z);
void alxSourceGetFloat3(AUDIOHANDLE handle, S32 param, F32 *x, F32 *y, F32 *z);
void alxSourceSetInt(AUDIOHANDLE handle, S32 param, S32 value);
void alxSourceGetInt(AUDIOHANDLE handle, S32 param, S32 *value);
void alxSetSourceTransform(AUDIOHANDLE handle, const MatrixF &transform);
void alxListenerSetFloat(S32 param, F32 value);
void alxListenerGetFloat(S32 param, F32 *value);
// The listener takes the position and orientation of the transform.
void alxSetListenerTransform(const MatrixF &transform);
// The listener's position; (0, 0, 0) while no device is open.
void alxGetListenerPosition(F32 *x, F32 *y, F32 *z);

F32 alxGainFromLinear(F32 linear);
F32 alxLinearFromGain(F32 gain);
// The length of an OpenAL buffer in milliseconds; 0 for -1 and invalid buffers.
U32 alxGetWaveLenMs(S32 buffer);

