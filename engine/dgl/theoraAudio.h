// What the video texture asks of the audio layer for a clip's sound track,
// filled by the audio layer at start-up (the graphics layer does not link
// it). While createMixedStream is null there is no audio layer and videos
// play silently on the real-time clock. Every call may come from the video
// decode thread.
#pragma once

#include "platform/types.h"

class AudioDescription;

struct TheoraAudioHooks {
  // A streaming sound on the mixed Ogg stream for the description (null: the
  // video default); its handle, 0 on failure.
  U32 (*createMixedStream)(const AudioDescription *desc) = nullptr;
  // True when the handle names a mixed Ogg stream source.
  bool (*isMixedStream)(U32 handle) = nullptr;
  // A buffer to fill, 0 when none is free.
  U32 (*getAvailableBuffer)(U32 handle) = nullptr;
  // Fills an OpenAL buffer with 16-bit PCM, mono or stereo.
  void (*bufferData)(U32 buffer, bool stereo, const S16 *samples, U32 bytes, U32 rate) = nullptr;
  // Queues a filled buffer; false on an OpenAL error.
  bool (*queueBuffer)(U32 handle, U32 buffer) = nullptr;
  // The buffer the sound's source is playing, -1 for none.
  S32 (*playingBuffer)(U32 handle) = nullptr;
  // True while the sound's source plays.
  bool (*isPlaying)(U32 handle) = nullptr;
  void (*play)(U32 handle) = nullptr;
  void (*stop)(U32 handle) = nullptr;
};

TheoraAudioHooks &theoraAudioHooks();
