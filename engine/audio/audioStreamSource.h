// Streamed sources: a file decoded a piece at a time into a small ring of
// OpenAL buffers queued on the sound's source. WavStreamSource and
// VorbisStreamSource read files; OggMixedStreamSource decodes nothing and is
// fed by the video player with a clip's sound track. The audio layer owns
// every stream: it makes it, calls its operations and destroys it.
#pragma once

#include <deque>
#include <mutex>

#include "audio/audio.h"
#include "audio/oggVorbisFile.h"

class Stream;

class AudioStreamSource {
public:
  explicit AudioStreamSource(const char *filename);
  virtual ~AudioStreamSource();
  AudioStreamSource(const AudioStreamSource &) = delete;
  AudioStreamSource &operator=(const AudioStreamSource &) = delete;

  // Prepares decoding and queues the first buffers on source.
  virtual bool beginStream() = 0;
  // Refills the buffers the source has played.
  virtual bool pumpBuffers() = 0;
  // Stops the source and releases the stream's buffers and input.
  virtual void endStream() = 0;
  virtual F32 GetElapsedTime() = 0;
  virtual F32 GetTotalTime() = 0;

  // Written by the audio layer.
  AUDIOHANDLE mHandle = NULL_AUDIOHANDLE;
  U32 mSource = 0;
  AudioDescriptionValues mDescription;
  AudioSampleEnvironment *mEnvironment = nullptr;
  Point3F mPosition = Point3F(0.0f, 0.0f, 0.0f);
  Point3F mDirection = Point3F(0.0f, 1.0f, 0.0f);
  F32 mPitch = 1.0f;
  F32 mScore = 0.0f;
  U32 mCullTime = 0;

  const char *getFilename() const { return mFilename; }

protected:
  char *mFilename;
};

// A new stream for the name: "oggMixedStream" (any case) a mixed stream,
// ".wav" a WAV stream, ".ogg" a Vorbis stream, anything else null.
AudioStreamSource *createAudioStreamSource(const char *filename);

constexpr U32 StreamBufferCount = 16;
constexpr U32 StreamPieceSize = 0x8000;

class WavStreamSource : public AudioStreamSource {
public:
  explicit WavStreamSource(const char *filename);
  ~WavStreamSource() override;
  bool beginStream() override;
  bool pumpBuffers() override;
  void endStream() override;
  F32 GetElapsedTime() override;
  F32 GetTotalTime() override;

  bool isAtEnd() const { return mEndOfData; }

private:
  bool fillBuffer(U32 buffer);
  void rewind();

  Stream *mStream = nullptr;
  U32 mBuffers[StreamBufferCount] = {};
  bool mBuffersMade = false;
  bool mReady = false;
  bool mStarted = false;
  bool mEndOfData = false;
  U32 mFormat = 0;
  U32 mFrequency = 0;
  U32 mTotalSize = 0;
  U32 mBytesLeft = 0;
  U32 mDataStart = 0;
};

class VorbisStreamSource : public AudioStreamSource {
public:
  explicit VorbisStreamSource(const char *filename);
  ~VorbisStreamSource() override;
  bool beginStream() override;
  bool pumpBuffers() override;
  void endStream() override;
  F32 GetElapsedTime() override;
  F32 GetTotalTime() override;

  bool isAtEnd() const { return mEndOfData; }

private:
  U32 pullPcm(void *area, U32 count);
  void rewind();

  Stream *mStream = nullptr;
  OggVorbisFile mReader;
  S32 mCurrentSection = 0;
  U32 mBuffers[StreamBufferCount] = {};
  bool mBuffersMade = false;
  bool mReady = false;
  bool mStarted = false;
  bool mEndOfData = false;
  U32 mFormat = 0;
  U32 mFrequency = 0;
  U64 mTotalSize = 0;
  U64 mBytesLeft = 0;
};

class OggMixedStreamSource : public AudioStreamSource {
public:
  static constexpr U32 PoolSize = 128;

  explicit OggMixedStreamSource(const char *filename);
  ~OggMixedStreamSource() override;
  bool beginStream() override;
  bool pumpBuffers() override;
  void endStream() override;
  F32 GetElapsedTime() override { return 0.0f; }
  F32 GetTotalTime() override { return 1.0f; }

  // A buffer for the video player to fill: a pool buffer never used, else
  // one the source has played; 0 when none (or before beginStream).
  U32 getAvailableBuffer();
  // Queues a filled buffer on the source; true without an OpenAL error.
  bool queueBuffer(U32 buffer);
  // The queued buffer the source is playing (or will play first), -1 when
  // it has played them all. The stream keeps the queue's order itself: the
  // library answers nothing useful for a queued source's AL_BUFFER.
  S32 getPlayingBuffer();

private:
  std::deque<U32> mQueued;
  U32 mPool[PoolSize] = {};
  bool mInUse[PoolSize] = {};
  bool mPoolMade = false;
  bool mStarted = false;
};
