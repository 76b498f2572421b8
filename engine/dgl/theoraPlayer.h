// TheoraTexture: plays the Theora video stream of an Ogg file into a
// texture. A decode thread reads the file, decodes the frames and converts
// each shown frame to RGB; the main thread uploads the newest frame when it
// draws (refreshTexture). A file's Vorbis stream is recognised and its
// headers are read; its samples are decoded on the decode thread and go to
// the audio layer's mixed Ogg stream source (through theoraAudioHooks), whose
// progress is the clock that paces the frames. While no such source can be
// made the video is paced by the real-time clock.
//
// Ogg framing, Theora decoding (the legacy decoder interface) and Vorbis
// header decoding are done by libogg, libtheora and libvorbis.
#pragma once

#include <atomic>

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include "dgl/magicalPlinth.h"
#include "dgl/theoraFrameBuffer.h"
#include "platform/types.h"

class GBitmap;
class Stream;
class Thread;
class TextureHandle;
class AudioDescription;

class TheoraTexture {
public:
  TheoraTexture();
  ~TheoraTexture();
  TheoraTexture(const TheoraTexture &) = delete;
  TheoraTexture &operator=(const TheoraTexture &) = delete;

  // Stops and closes what was there, opens the file and reads its headers;
  // with start, playback begins at once. With keep, an existing texture is
  // used again. False, with a console error, when the file is missing or
  // not a usable Theora stream; nothing plays then.
  bool setFile(const char *path, bool start = true, bool keep = false, const AudioDescription *desc = nullptr);
  // Ends the decode thread (waits for it).
  void stopPlayback();
  // Main thread: uploads the newest decoded frame, when there is one.
  void refreshTexture();
  // Seconds since playback started.
  F32 getCurrentTime();
  // Stops, closes the streams and the file; without keep, the next file
  // makes a new texture.
  void closeFile(bool keep);

  bool isReady() const { return ready; }
  bool isPlaying() const { return playing.load(); }
  // The video texture (clamped, unnamed), null before the first file.
  const TextureHandle *getTexture() const { return texture; }
  // The bitmap it keeps: the newest frame refreshTexture took.
  const GBitmap *getBitmap() const;

  // The decode thread's steps, which can also be run without it: after
  // setFile without start, never while the thread plays. getNextFrame decodes packets until a frame is
  // due: one not earlier than the current time, or any once the current time
  // is a second past lastShown; false at the end of the stream.
  // convertFrame converts the decoded frame for the next refreshTexture.
  bool getNextFrame(F32 lastShown);
  void convertFrame();
  // The presentation time of the frame getNextFrame found.
  F32 getNextFrameTime() const { return nextFrameTime; }

  // The millisecond clock that paces playback without audio (the real-time
  // clock); tests put their own.
  typedef U32 (*TickSource)();
  static TickSource smTickSource;

private:
  enum OpenBits {
    OpenSync = 1 << 0,
    OpenTheoraHeaders = 1 << 1, // Theora info and comment
    OpenVorbisHeaders = 1 << 2, // Vorbis info and comment
    OpenTheoraStream = 1 << 3,
    OpenVorbisStream = 1 << 4,
    OpenTheoraDecoder = 1 << 5,
    OpenVorbisDsp = 1 << 6,
    OpenVorbisBlock = 1 << 7,
  };
  void clearParts(U32 parts);

  bool parseHeaders();
  bool openAudio(const AudioDescription *desc);
  bool makeTexture();
  void closeStream();
  void startDecoding();
  static U32 decodeThreadEntry(void *arg);
  void decodeLoop();

  // Reads up to 4096 more bytes of the file into the sync state; the count.
  U32 bufferData();
  // The next page from the sync state, reading as needed, given to the
  // streams; false at the end of the file.
  bool readPage();
  void queuePage();
  // Fills every buffer the audio source offers with decoded samples; false
  // at the end of the file.
  bool fillAudio();
  void stopAudio();

  Thread *decodeThread = nullptr;
  ogg_sync_state syncState;
  ogg_page page;
  ogg_stream_state theoraStream;
  ogg_stream_state vorbisStream;
  theora_info theoraInfo;
  theora_comment theoraComment;
  theora_state theoraDecoder;
  vorbis_info vorbisInfo;
  vorbis_comment vorbisComment;
  vorbis_dsp_state vorbisDsp;
  vorbis_block vorbisBlock;
  Stream *fileStream = nullptr;
  bool ready = false;
  std::atomic<bool> playing{false};
  bool hasVorbis = false;
  U32 audioHandle = 0;
  F32 audioTime = 0.0f;
  U32 startTick = 0;
  MagicalPlinth clock;
  TextureHandle *texture = nullptr;

  U32 mOpen = 0;
  F32 nextFrameTime = 0.0f;
  // A packet has been decoded since the file was opened.
  bool mDecodedFrame = false;
  TheoraFrameBuffer mFrames;
  // Interleaved 16-bit samples of one audio buffer.
  static constexpr U32 AudioBufferSamples = 8192;
  S16 mAudioSamples[AudioBufferSamples];
};
