// TheoraTexture: the Ogg headers, the page and packet pump, and the decode
// thread.
#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/theoraAudio.h"
#include "dgl/theoraConvert.h"
#include "dgl/theoraPlayer.h"
#include "platform/platform.h"
#include "platform/platformThread.h"

namespace {
constexpr U32 kReadBlock = 4096;
// Passes of 2 ms the decode thread waits at most for a frame's time.
constexpr U32 kWaitSteps = 500;
// 500 passes of 2 ms come to about one second; the final wait for the sound allows ten times as
// many, about ten seconds.
constexpr U32 kWaitStepMs = 2;
} // namespace

// Moves the next block of the file, at most 4096 bytes, into the Ogg sync layer. The count is cut
// to what the stream has left, so the last block may be short. 0 means that nothing was added: no
// file, the end, or a failed read.
U32 TheoraTexture::bufferData()
{
  if (!fileStream)
    return 0;
  const U32 size = fileStream->getStreamSize();
  const U32 position = fileStream->getPosition();
  const U32 count = position < size ? (size - position < kReadBlock ? size - position : kReadBlock) : 0;
  if (count == 0)
    return 0;
  char *buffer = ogg_sync_buffer(&syncState, kReadBlock);
  if (!buffer || !fileStream->read(count, buffer))
    return 0;
  ogg_sync_wrote(&syncState, long(count));
  return count;
}

// libogg refuses a page whose serial number is not the stream's, so offering the page to both
// streams sorts it without a test here.
void TheoraTexture::queuePage()
{
  if (mOpen & OpenTheoraStream)
    ogg_stream_pagein(&theoraStream, &page);
  if (hasVorbis && (mOpen & OpenVorbisStream))
    ogg_stream_pagein(&vorbisStream, &page);
}

// Takes one whole page and queues it. Video and audio both pull pages through here, so a page
// fetched for one may belong to the other, which finds it waiting later.
bool TheoraTexture::readPage()
{
  // pageout answers -1 after skipping bytes that are no page; it goes on from there.
  while (ogg_sync_pageout(&syncState, &page) <= 0) {
    if (bufferData() == 0)
      return false;
  }
  queuePage();
  return true;
}

bool TheoraTexture::parseHeaders()
{
  static const char *const kNoHeaders = "TheoraTexture::parseHeaders - No theora stream headers found.";
  hasVorbis = false;
  S32 theoraHeaders = 0;
  S32 vorbisHeaders = 0;

  fileStream->setPosition(0);
  if (bufferData() == 0) {
    Con::errorf("%s", kNoHeaders);
    return false;
  }

  // Phase 1: the pages that begin the logical streams.
  for (;;) {
    int got;
    while ((got = ogg_sync_pageout(&syncState, &page)) < 0) {
    }
    if (got == 0) {
      if (theoraHeaders)
        break;
      Con::errorf("%s", kNoHeaders);
      return false;
    }
    // Ogg puts the beginning pages before all others, so the first other page ends the search. It
    // has already left the sync layer and must be queued now, or its packets would be lost.
    if (!ogg_page_bos(&page)) {
      if (!theoraHeaders) {
        Con::errorf("%s", kNoHeaders);
        return false;
      }
      queuePage();
      break;
    }

    ogg_stream_state test;
    ogg_stream_init(&test, ogg_page_serialno(&page));
    ogg_packet packet;
    const bool havePacket = ogg_stream_pagein(&test, &page) == 0 && ogg_stream_packetout(&test, &packet) == 1;
    if (havePacket && theora_decode_header(&theoraInfo, &theoraComment, &packet) == 0) {
      clearParts(OpenTheoraStream);
      // The copy takes over the buffers that test points to, so test is cleared only when neither
      // codec accepts the page.
      dMemcpy(&theoraStream, &test, sizeof(test));
      mOpen |= OpenTheoraStream;
      theoraHeaders = 1;
    } else if (havePacket && vorbis_synthesis_headerin(&vorbisInfo, &vorbisComment, &packet) == 0) {
      clearParts(OpenVorbisStream);
      dMemcpy(&vorbisStream, &test, sizeof(test));
      mOpen |= OpenVorbisStream;
      vorbisHeaders = 1;
      hasVorbis = true;
    } else {
      ogg_stream_clear(&test);
    }
    if (theoraHeaders && vorbisHeaders)
      break;
    if (bufferData() == 0) {
      if (theoraHeaders)
        break;
      Con::errorf("%s", kNoHeaders);
      return false;
    }
  }

  // Phase 2: the remaining header packets of each stream.
  while (theoraHeaders < 3 || (hasVorbis && vorbisHeaders < 3)) {
    ogg_packet packet;
    int got;
    while (theoraHeaders < 3 && (got = ogg_stream_packetout(&theoraStream, &packet)) != 0) {
      if (got < 0) {
        Con::errorf("TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream? (nothing read?)");
        return false;
      }
      if (theora_decode_header(&theoraInfo, &theoraComment, &packet) != 0) {
        Con::errorf("TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream?  (failed to decode)");
        return false;
      }
      ++theoraHeaders;
    }
    while (hasVorbis && vorbisHeaders < 3 && (got = ogg_stream_packetout(&vorbisStream, &packet)) != 0) {
      if (got < 0) {
        Con::errorf("Error parsing vorbis stream headers; corrupt stream? (nothing read?)");
        return false;
      }
      if (vorbis_synthesis_headerin(&vorbisInfo, &vorbisComment, &packet) != 0) {
        Con::errorf("Error parsing Vorbis stream headers; corrupt stream? (bad synthesis_headerin)");
        return false;
      }
      ++vorbisHeaders;
    }
    if (theoraHeaders >= 3 && (!hasVorbis || vorbisHeaders >= 3))
      break;

    int gotPage;
    while ((gotPage = ogg_sync_pageout(&syncState, &page)) < 0) {
    }
    if (gotPage > 0) {
      queuePage();
    } else if (bufferData() == 0) {
      Con::errorf("TheoraTexture::parseHeaders - End of file while searching for codec headers.");
      return false;
    }
  }
  return true;
}

// Decodes packets until a frame is due now or later, and stores its time. Late frames are still
// decoded, since later ones build on them, but passed over. Once a second has gone by since
// lastShown, a late one is accepted: at 5.0 s a frame for 4.9 is dropped if lastShown is 4.5, but
// taken if it is 4.0.
bool TheoraTexture::getNextFrame(F32 lastShown)
{
  if (!(mOpen & OpenTheoraDecoder))
    return false;
  for (;;) {
    ogg_packet packet;
    const int got = ogg_stream_packetout(&theoraStream, &packet);
    if (got < 0)
      continue; // a gap in the data; the packets after it follow
    if (got == 0) {
      if (!readPage())
        return false;
      continue;
    }
    if (theora_decode_packetin(&theoraDecoder, &packet) != 0)
      continue;
    mDecodedFrame = true;
    const F64 time = theora_granule_time(&theoraDecoder, theoraDecoder.granulepos);
    const F32 now = getCurrentTime();
    if (time >= now || now >= lastShown + 1.0f) {
      nextFrameTime = F32(time);
      return true;
    }
  }
}

void TheoraTexture::convertFrame()
{
  // Until a packet has been decoded there is no picture to fetch.
  if (!mDecodedFrame || !mFrames.isAllocated())
    return;
  yuv_buffer yuv;
  if (theora_decode_YUVout(&theoraDecoder, &yuv) != 0 || yuv.y_width <= 0 || yuv.y_height <= 0 ||
      yuv.uv_width <= 0 || yuv.uv_height <= 0)
    return;
  YUVPlanes planes;
  planes.y = yuv.y;
  planes.u = yuv.u;
  planes.v = yuv.v;
  planes.yStride = yuv.y_stride;
  planes.uvStride = yuv.uv_stride;
  planes.yWidth = U32(yuv.y_width);
  planes.yHeight = U32(yuv.y_height);
  planes.uvWidth = U32(yuv.uv_width);
  planes.uvHeight = U32(yuv.uv_height);
  // The coded frame can be larger than the visible picture; the offsets and frame sizes select the
  // visible part.
  convertPicture(planes, theoraInfo.offset_x, theoraInfo.offset_y, theoraInfo.frame_width, theoraInfo.frame_height,
                 *mFrames.getBackFrame());
  mFrames.publish();
}

void TheoraTexture::startDecoding()
{
  // The thread pointer decides, not the playing flag: a loop that ends by itself clears playing,
  // yet a new start does nothing until decodeThread is null again.
  if (!ready || decodeThread)
    return;
  // Set before the thread runs, so that a stop that comes first is not lost.
  playing = true;
  decodeThread = new Thread(&TheoraTexture::decodeThreadEntry, this, true);
}

U32 TheoraTexture::decodeThreadEntry(void *arg)
{
  static_cast<TheoraTexture *>(arg)->decodeLoop();
  return 0;
}

// Fills buffers with decoded sound until none is free, then answers true so that it is called
// again. False means the sound cannot go on: a hook is missing, the format is unusable or the data
// has ended.
bool TheoraTexture::fillAudio()
{
  TheoraAudioHooks &audio = theoraAudioHooks();
  if (!audio.getAvailableBuffer || !audio.bufferData || !audio.queueBuffer)
    return false;
  const S32 channels = vorbisInfo.channels;
  const long rate = vorbisInfo.rate;
  if (channels < 1 || rate <= 0)
    return false;
  // Interleaved stereo at most: further channels are dropped.
  const S32 outChannels = channels == 1 ? 1 : 2;
  for (;;) {
    const U32 buffer = audio.getAvailableBuffer(audioHandle);
    if (buffer == 0)
      return true;
    float **pcm = nullptr;
    int frames;
    // pcmout hands out sound already decoded; only when there is none are further packets, and if
    // need be pages, taken in.
    while ((frames = vorbis_synthesis_pcmout(&vorbisDsp, &pcm)) <= 0) {
      ogg_packet packet;
      const int got = ogg_stream_packetout(&vorbisStream, &packet);
      if (got < 0)
        continue;
      if (got == 0) {
        if (!readPage())
          return false;
        continue;
      }
      if (vorbis_synthesis(&vorbisBlock, &packet) == 0)
        vorbis_synthesis_blockin(&vorbisDsp, &vorbisBlock);
    }
    const S32 maxFrames = S32(AudioBufferSamples) / outChannels;
    const S32 used = frames < maxFrames ? frames : maxFrames;
    S16 *out = mAudioSamples;
    for (S32 i = 0; i < used; ++i) {
      for (S32 c = 0; c < outChannels; ++c) {
        // Decoded samples can overshoot 1.0: 1.5 becomes 49150 and is cut to 32767.
        S32 v = S32(pcm[c][i] * 32767.0f);
        v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
        *out++ = S16(v);
      }
    }
    // Only the frames used are consumed; the rest come back from the next pcmout and go into the
    // next buffer.
    vorbis_synthesis_read(&vorbisDsp, used);
    audio.bufferData(buffer, outChannels == 2, mAudioSamples, U32(used * outChannels) * 2, U32(rate));
    // Recorded before it is queued, so that the clock knows the buffer by the time it can be
    // playing. 1024 frames at 32000 Hz count as 0.032 s.
    clock.addBuffer(buffer, F64(used) / F64(rate));
    audio.queueBuffer(audioHandle, buffer);
  }
}

void TheoraTexture::decodeLoop()
{
  TheoraAudioHooks &audio = theoraAudioHooks();
  // The clock's mutex also guards the audio time, so its readers see the reset as one step.
  clock.lock();
  audioTime = 0.0f;
  startTick = smTickSource();
  clock.unlock();
  F32 lastShown = 0.0f;
  nextFrameTime = 0.0f;
  bool audioActive = hasVorbis && audioHandle != 0;
  bool videoActive = true;
  bool firstPass = true;

  while (playing.load()) {
    if (audioActive)
      audioActive = fillAudio();
    if (videoActive && !getNextFrame(lastShown)) {
      videoActive = false;
      if (!audioActive)
        break;
    }
    // Started after the first fillAudio, so that the source has buffers queued when it begins, and
    // only once.
    if (firstPass && hasVorbis && audioHandle != 0 && audio.play)
      audio.play(audioHandle);
    firstPass = false;
    // The limit keeps a clock that stands still from holding the loop here; playing is tested
    // again after about a second.
    for (U32 i = 0; i < kWaitSteps && nextFrameTime > getCurrentTime(); ++i)
      Platform::sleep(kWaitStepMs);
    if (videoActive)
      convertFrame();
    else
      Platform::sleep(kWaitStepMs);
    // getNextFrame measures its one-second limit from this time.
    lastShown = getCurrentTime();
  }

  if (hasVorbis && audioHandle != 0) {
    // The sound track plays out what is queued unless playback was stopped.
    if (audio.isPlaying)
      for (U32 i = 0; i < kWaitSteps * 10 && playing.load() && audio.isPlaying(audioHandle); ++i)
        Platform::sleep(kWaitStepMs);
    stopAudio();
    // Drops the records of buffers that were never reached and resets the last buffer, so neither
    // carries over into a later playback.
    clock.clear();
  }
  playing = false;
}
