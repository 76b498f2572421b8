// The video texture's sound track: the audio layer fills the graphics
// layer's hook table with its mixed Ogg stream operations.
#include "audio/audioDataBlock.h"
#include "audio/audioInternal.h"
#include "audio/openal.h"
#include "dgl/theoraAudio.h"

using namespace OpenAL;

namespace {
// Null both for a handle without a stream and for a stream of another kind. Callers take
// AUDIO_LOCK first and hold it for as long as they use the pointer.
OggMixedStreamSource *mixedStream(U32 handle)
{
  return dynamic_cast<OggMixedStreamSource *>(AudioLayer::findStream(handle));
}

U32 createMixedStream(const AudioDescription *desc)
{
  if (desc)
    return alxCreateSourceFromDataBlock(desc, "oggMixedStream");
  // Without a description the source gets default values, marked as streaming and with type 1.
  AudioDescriptionValues v;
  v.isStreaming = true;
  v.type = 1;
  return alxCreateSourceFromDescription(&v, "oggMixedStream");
}

bool isMixedStream(U32 handle)
{
  AUDIO_LOCK();
  return mixedStream(handle) != nullptr;
}

U32 getAvailableBuffer(U32 handle)
{
  AUDIO_LOCK();
  OggMixedStreamSource *stream = mixedStream(handle);
  return stream ? stream->getAvailableBuffer() : 0;
}

void bufferData(U32 buffer, bool stereo, const S16 *samples, U32 bytes, U32 rate)
{
  AUDIO_LOCK();
  alBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples, ALsizei(bytes), ALsizei(rate));
}

bool queueBuffer(U32 handle, U32 buffer)
{
  AUDIO_LOCK();
  OggMixedStreamSource *stream = mixedStream(handle);
  if (!stream || !stream->queueBuffer(buffer))
    return false;
  // A started source that ran dry plays again from the new buffer.
  const S32 slot = AudioLayer::findSlot(handle);
  // While the slot's handle carries the inactive bit the source has not been started, so the
  // buffer only waits in the queue until play is called.
  if (slot >= 0 && !(AudioLayer::gSlots[slot].handle & Audio::AUDIOHANDLE_INACTIVE_BIT)) {
    // OpenAL stops a source that has played out its queue, and queueing more does not restart it.
    // A paused source is left paused.
    ALint state = AL_STOPPED;
    alGetSourcei(stream->mSource, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED)
      alSourcePlay(stream->mSource);
  }
  return true;
}

S32 playingBuffer(U32 handle)
{
  AUDIO_LOCK();
  OggMixedStreamSource *stream = mixedStream(handle);
  // -1 stands for no such stream as well as for a stream that has no OpenAL source at present.
  return stream && stream->mSource != 0 ? stream->getPlayingBuffer() : -1;
}

bool isPlaying(U32 handle) { return alxSourceIsPlaying(handle); }
void play(U32 handle) { alxPlaySource(handle); }
void stop(U32 handle) { alxStopSource(handle); }

// The constructor of the static object below fills the table during static initialisation, so no
// explicit set-up call is needed and the graphics side reaches these functions only through the
// pointers.
struct Install {
  Install()
  {
    TheoraAudioHooks &hooks = theoraAudioHooks();
    hooks.createMixedStream = &createMixedStream;
    hooks.isMixedStream = &isMixedStream;
    hooks.getAvailableBuffer = &getAvailableBuffer;
    hooks.bufferData = &bufferData;
    hooks.queueBuffer = &queueBuffer;
    hooks.playingBuffer = &playingBuffer;
    hooks.isPlaying = &isPlaying;
    hooks.play = &play;
    hooks.stop = &stop;
  }
} gInstall;
} // namespace
