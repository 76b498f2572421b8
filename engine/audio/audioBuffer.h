// AudioBuffer: one sound file played whole, a shared resource kept by the
// resource manager under the file's path. Looking it up decodes nothing; the
// file becomes an OpenAL buffer the first time a source needs it. RIFF WAVE
// (PCM only) and Ogg Vorbis (decoded whole to 16-bit PCM) are read.
#pragma once

#include <vector>

#include "core/resManager.h"
#include "platform/types.h"

class Stream;

class AudioBuffer : public ResourceInstance {
public:
  explicit AudioBuffer(StringTableEntry path);
  ~AudioBuffer() override;

  // The buffer of that sound file; a missing ".wav" is looked for as ".ogg".
  static Resource<AudioBuffer> find(const char *filename);
  // The OpenAL buffer, decoding the file on first use; 0 without a context
  // or when the file cannot be decoded.
  U32 getALBuffer();
  StringTableEntry getPath() const { return mPath; }

  // Decoded sample data.
  struct Samples {
    U32 format = 0x1101; // AL_FORMAT_MONO16
    U32 frequency = 22050;
    std::vector<U8> data;
    // Why a reader gave false, for the console line that names the file.
    const char *why = nullptr;
  };
  // Walks a RIFF WAVE file; false without PCM sample data. The sample data
  // is bounded by the bytes the file has left.
  static bool readRiffWave(Stream &stream, Samples &out);
  // Decodes an Ogg Vorbis file whole to 16-bit PCM; false when the stream
  // is not Ogg Vorbis or has more than two channels.
  static bool readOggWhole(Stream &stream, Samples &out);

private:
  bool decodeRiffWave(ResourceObject *entry);
  bool decodeOggWhole(ResourceObject *entry);
  bool upload(const Samples &samples);
  // Says on the console which file could not be read and why; false.
  bool refuse(const char *why) const;

  StringTableEntry mPath;
  U32 mALBuffer = 0;
  U32 mGeneration = 0; // the device generation mALBuffer belongs to
};
