// TheoraTexture: opening and closing files, the texture, the clock.
#include "dgl/theoraPlayer.h"

#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/theoraAudio.h"
#include "platform/platform.h"
#include "platform/platformThread.h"
#include "platform/hookList.h"

TheoraTexture::TickSource TheoraTexture::smTickSource = &Platform::getRealMilliseconds;

namespace {
inline U32 maxU32(U32 a, U32 b) { return a > b ? a : b; }
} // namespace

TheoraTexture::TheoraTexture()
{
  dMemset(&syncState, 0, sizeof(syncState));
  dMemset(&page, 0, sizeof(page));
  dMemset(&theoraStream, 0, sizeof(theoraStream));
  dMemset(&vorbisStream, 0, sizeof(vorbisStream));
  dMemset(&theoraInfo, 0, sizeof(theoraInfo));
  dMemset(&theoraComment, 0, sizeof(theoraComment));
  dMemset(&theoraDecoder, 0, sizeof(theoraDecoder));
  dMemset(&vorbisInfo, 0, sizeof(vorbisInfo));
  dMemset(&vorbisComment, 0, sizeof(vorbisComment));
  dMemset(&vorbisDsp, 0, sizeof(vorbisDsp));
  dMemset(&vorbisBlock, 0, sizeof(vorbisBlock));
  clock.clear();
}

TheoraTexture::~TheoraTexture()
{
  // The decode thread ends in here, before the members it works on are destroyed; closeFile leaves
  // the texture alone, so it is deleted separately.
  closeFile(false);
  delete texture;
}

// Clears the named library states that are open, in dependency order.
void TheoraTexture::clearParts(U32 parts)
{
  // Bits of parts that are not open drop out, so callers may pass ~0u or repeat a call: with mOpen
  // at 3 (sync and Theora headers), ~0u clears those two and leaves mOpen at 0.
  parts &= mOpen;
  // The block refers to the DSP state and the DSP state to the info, so users go before what they
  // use; the Theora decoder likewise goes before its info.
  if (parts & OpenVorbisBlock)
    vorbis_block_clear(&vorbisBlock);
  if (parts & OpenVorbisDsp)
    vorbis_dsp_clear(&vorbisDsp);
  if (parts & OpenVorbisStream)
    ogg_stream_clear(&vorbisStream);
  if (parts & OpenVorbisHeaders) {
    vorbis_comment_clear(&vorbisComment);
    vorbis_info_clear(&vorbisInfo);
  }
  if (parts & OpenTheoraDecoder) {
    theora_clear(&theoraDecoder);
    mDecodedFrame = false;
  }
  if (parts & OpenTheoraStream)
    ogg_stream_clear(&theoraStream);
  if (parts & OpenTheoraHeaders) {
    theora_comment_clear(&theoraComment);
    theora_info_clear(&theoraInfo);
  }
  if (parts & OpenSync)
    ogg_sync_clear(&syncState);
  mOpen &= ~parts;
}

void TheoraTexture::closeStream()
{
  // A stream opened by ResourceManager goes back through it; the plain delete covers a stream that
  // outlives the manager.
  if (fileStream) {
    if (ResourceManager)
      ResourceManager->closeStream(fileStream);
    else
      delete fileStream;
    fileStream = nullptr;
  }
}

// Opens in stages, and each failure after the file is open gives back what was opened, leaving
// mOpen at 0 and no file stream. Losing the audio is not a failure: the video then goes on without
// it.
bool TheoraTexture::setFile(const char *path, bool start, bool keep, const AudioDescription *desc)
{
  if (decodeThread)
    stopPlayback();
  if (ready || mOpen || fileStream)
    closeFile(keep);

  fileStream = ResourceManager && path ? ResourceManager->openStream(path) : nullptr;
  clock.clear();
  if (!fileStream) {
    Con::errorf("TheoraTexture::setFile - Theora file '%s' not found.", path ? path : "");
    return false;
  }

  Con::printf("TheoraTexture - Loading file '%s'", path);
  ogg_sync_init(&syncState);
  theora_comment_init(&theoraComment);
  theora_info_init(&theoraInfo);
  vorbis_comment_init(&vorbisComment);
  vorbis_info_init(&vorbisInfo);
  mOpen |= OpenSync | OpenTheoraHeaders | OpenVorbisHeaders;

  if (!parseHeaders()) {
    clearParts(~0u);
    closeStream();
    hasVorbis = false;
    Con::errorf("TheoraTexture::setFile - Failed to parse Ogg headers");
    return false;
  }

  // The decoder and the bitmap are sized from the header: refuse sizes no
  // image of the engine could have.
  const U32 bitmapW = maxU32(theoraInfo.width, theoraInfo.frame_width);
  const U32 bitmapH = maxU32(theoraInfo.height, theoraInfo.frame_height);
  // The larger of coded and shown size counts per axis: a 1920x1088 coded picture with a 1920x1080
  // frame gives 1920x1088.
  const bool usable = GBitmap::checkReadSize(bitmapW, bitmapH, "TheoraTexture::setFile");
  if (usable && theora_decode_init(&theoraDecoder, &theoraInfo) == 0) {
    mOpen |= OpenTheoraDecoder;
  } else {
    if (usable)
      Con::errorf("TheoraTexture::setFile - Could not start the Theora decoder.");
    clearParts(~0u);
    closeStream();
    hasVorbis = false;
    return false;
  }

  const F64 fps = theoraInfo.fps_denominator ? F64(theoraInfo.fps_numerator) / theoraInfo.fps_denominator : 0.0;
  Con::printf("   Ogg logical stream %x is Theora %dx%d %.02f fps video", U32(theoraStream.serialno),
              S32(theoraInfo.width), S32(theoraInfo.height), fps);
  Con::printf("      - Frame content is %dx%d with offset (%d,%d).", S32(theoraInfo.frame_width),
              S32(theoraInfo.frame_height), S32(theoraInfo.offset_x), S32(theoraInfo.offset_y));

  if (hasVorbis) {
    if (vorbis_synthesis_init(&vorbisDsp, &vorbisInfo) == 0) {
      mOpen |= OpenVorbisDsp;
      if (vorbis_block_init(&vorbisDsp, &vorbisBlock) == 0)
        mOpen |= OpenVorbisBlock;
    }
    Con::printf("   Ogg logical stream %x is Vorbis %d channel %d Hz audio.", U32(vorbisStream.serialno),
                vorbisInfo.channels, S32(vorbisInfo.rate));
    if (!(mOpen & OpenVorbisBlock) || !openAudio(desc)) {
      clearParts(OpenVorbisStream | OpenVorbisBlock | OpenVorbisDsp);
      hasVorbis = false;
    }
  }
  // Also reached when the file has no Vorbis stream: the info and comment were initialised above
  // all the same and are released here.
  if (!hasVorbis)
    clearParts(OpenVorbisHeaders | OpenVorbisStream);

  if (!ready || !getBitmap()) {
    if (!makeTexture()) {
      stopAudio();
      clearParts(~0u);
      closeStream();
      hasVorbis = false;
      return false;
    }
    ready = true;
  } else {
    // The kept texture: frames of its size, black until the first one.
    const GBitmap *kept = getBitmap();
    // The new header's size is not used, because copyNewFrame refuses a bitmap whose byte size
    // differs from the frames'.
    mFrames.allocate(kept->getWidth(), kept->getHeight());
  }

  // Comes last, because allocate must not run beside the decode thread.
  if (start)
    startDecoding();
  return true;
}

TheoraAudioHooks &theoraAudioHooks()
{
  // Built on the first call, so hooks can be registered during static initialisation in any file
  // order.
  static TheoraAudioHooks hooks;
  return hooks;
}

bool TheoraTexture::openAudio(const AudioDescription *desc)
{
  clock.clear();
  TheoraAudioHooks &audio = theoraAudioHooks();
  // A missing hook counts as a failed creation, and a handle of another kind is stopped again, so
  // on false audioHandle is 0 and getCurrentTime uses the tick clock.
  audioHandle = audio.createMixedStream ? audio.createMixedStream(desc) : 0;
  if (audioHandle == 0) {
    Con::errorf("Could not alxCreateSource for oggMixedStream.\n");
    return false;
  }
  if (!audio.isMixedStream || !audio.isMixedStream(audioHandle)) {
    stopAudio();
    Con::errorf("Could not find oggMixedStreamSource ptr.");
    return false;
  }
  return true;
}

void TheoraTexture::stopAudio()
{
  if (audioHandle != 0 && theoraAudioHooks().stop)
    theoraAudioHooks().stop(audioHandle);
  audioHandle = 0;
}

bool TheoraTexture::makeTexture()
{
  const U32 w = maxU32(theoraInfo.width, theoraInfo.frame_width);
  const U32 h = maxU32(theoraInfo.height, theoraInfo.frame_height);
  GBitmap *bitmap = new GBitmap(w, h, false, GBitmap::FormatRGB24);
  dMemset(bitmap->bits, 0, bitmap->byteSize);
  TextureHandle *handle = new TextureHandle;
  // If set fails, both objects are deleted here and the previous texture and mFrames stay
  // untouched.
  if (!handle->set(nullptr, bitmap, true)) {
    delete handle;
    delete bitmap;
    Con::errorf("TheoraTexture::setFile - Could not make the video texture.");
    return false;
  }
  // The texture now keeps the bitmap; an older texture goes.
  delete texture;
  texture = handle;
  mFrames.allocate(w, h);
  return true;
}

const GBitmap *TheoraTexture::getBitmap() const { return texture ? texture->getBitmap() : nullptr; }

void TheoraTexture::refreshTexture()
{
  GBitmap *bitmap = texture ? texture->getBitmap() : nullptr;
  // The copy goes straight into the texture's own bitmap, and refresh runs only when a new frame
  // arrived, so repeated draws of one frame skip it.
  if (bitmap && mFrames.copyNewFrame(*bitmap))
    texture->refresh();
}

F32 TheoraTexture::getCurrentTime()
{
  TheoraAudioHooks &audio = theoraAudioHooks();
  clock.lock();
  F32 seconds;
  if (hasVorbis && audioHandle != 0 && audio.playingBuffer) {
    // Each call on this path adds the clock's advance to audioTime, so reading the time also moves
    // it; the lock covers that update.
    audioTime += F32(clock.advancetime(audio.playingBuffer(audioHandle)));
    seconds = audioTime;
  } else {
    // Unsigned subtraction survives the counter's wrap: from 4294967000 to 704 is 1000 ms, or 1.0
    // s.
    seconds = F32(smTickSource() - startTick) * 0.001f;
  }
  clock.unlock();
  return seconds;
}

void TheoraTexture::stopPlayback()
{
  playing = false;
  delete decodeThread;
  decodeThread = nullptr;
}

void TheoraTexture::closeFile(bool keep)
{
  // The thread goes first since it works with the decoders and the file released below.
  if (decodeThread)
    stopPlayback();
  if (audioHandle != 0) {
    stopAudio();
    clock.clear();
  }
  if (hasVorbis) {
    clearParts(OpenVorbisStream | OpenVorbisDsp | OpenVorbisBlock | OpenVorbisHeaders);
    hasVorbis = false;
  }
  clock.clear();
  clearParts(~0u);
  closeStream();
  // The texture itself stays in either case; with ready false the next setFile replaces it through
  // makeTexture.
  if (!keep)
    ready = false;
}

KV_DECLARE_HOOK_TABLE(theoraAudioHooks(), createMixedStream, isMixedStream, getAvailableBuffer, bufferData, queueBuffer, playingBuffer, isPlaying, play, stop);
