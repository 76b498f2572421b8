// Streamed sources: the common part, the factory, WAV and Vorbis streams.
#include "audio/audioStreamSource.h"

#include "audio/openal.h"
#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platform.h"

using namespace OpenAL;

namespace {
// Shared by all Vorbis streams, main thread only: one for beginStream, one
// for pumpBuffers.
U8 gBeginArea[StreamPieceSize];
U8 gPumpArea[StreamPieceSize];

// Compares the last four characters without regard to case, so ext must be exactly four characters
// long, dot included. The length test keeps the pointer from running before the start of a short
// name.
bool endsWith(const char *name, const char *ext)
{
  const dsize_t n = dStrlen(name);
  return n >= 4 && dStricmp(name + n - 4, ext) == 0;
}

// The caller owns the copy and frees it with delete[]. Null becomes an empty string, so the result
// is never null.
char *copyString(const char *text)
{
  text = text ? text : "";
  char *copy = new char[dStrlen(text) + 1];
  dStrcpy(copy, text);
  return copy;
}

// Takes the pointer by reference and nulls it, which lets beginStream, endStream and the
// destructors each call it without closing a stream twice.
void closeResourceStream(Stream *&stream)
{
  if (!stream)
    return;
  if (ResourceManager)
    ResourceManager->closeStream(stream);
  else
    delete stream;
  stream = nullptr;
}

// Walks the chunks of a RIFF WAVE file to the PCM data: its format, rate,
// start and size (bounded by the file). False for other data.
bool findWaveData(Stream &stream, U32 &format, U32 &frequency, U32 &start, U32 &size)
{
  U32 riffId = 0, riffSize = 0, waveId = 0;
  if (!stream.read(&riffId) || !stream.read(&riffSize) || !stream.read(&waveId))
    return false;
  if (dMemcmp(&riffId, "RIFF", 4) != 0 || dMemcmp(&waveId, "WAVE", 4) != 0)
    return false;
  const U32 fileSize = stream.getStreamSize();
  bool havePcm = false;
  for (;;) {
    char id[4];
    U32 chunkSize = 0;
    if (!stream.read(4, id) || !stream.read(&chunkSize))
      return false;
    // Remembered before the body is read, so the step to the next chunk does not depend on how
    // much of this one was consumed, as with a format chunk longer than the 16 bytes read here.
    const U32 bodyStart = stream.getPosition();
    const U32 available = fileSize > bodyStart ? fileSize - bodyStart : 0;
    if (dMemcmp(id, "fmt ", 4) == 0) {
      U16 tag = 0, channels = 0, blockAlign = 0, bits = 0;
      U32 rate = 0, byteRate = 0;
      if (chunkSize < 16 || !stream.read(&tag) || !stream.read(&channels) || !stream.read(&rate) ||
          !stream.read(&byteRate) || !stream.read(&blockAlign) || !stream.read(&bits))
        return false;
      // Tag 1 is uncompressed PCM; other encodings are refused because the bytes go to OpenAL
      // undecoded.
      if (tag != 1 || rate == 0)
        return false;
      const bool mono = channels == 1;
      format = bits == 8 ? (mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8) : (mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
      frequency = rate;
      havePcm = true;
    } else if (dMemcmp(id, "data", 4) == 0) {
      // The sample data cannot be interpreted without a format, so a data chunk that comes first
      // fails the search.
      if (!havePcm)
        return false;
      start = bodyStart;
      // A header may promise more than the file holds: 1000 declared bytes with 600 remaining give
      // a size of 600.
      size = chunkSize < available ? chunkSize : available;
      return size > 0;
    }
    // RIFF pads chunk bodies to an even length, so a size of 5 advances by 6 and a size of 4 by 4.
    // The sum is made in 64 bits so that a huge chunk size cannot wrap round to an earlier
    // position.
    const U64 next = U64(bodyStart) + ((U64(chunkSize) + 1) & ~U64(1));
    if (next >= fileSize || !stream.setPosition(U32(next)))
      return false;
  }
}

// What a stream's refill did with one played buffer.
enum class Refill { Failed, Queueable, Empty };

// The one pump of the file streams. Each played buffer comes off the queue;
// until the data ends, fill loads it with the next piece and it goes back on.
// A looping stream rewinds at its end. A source that ran dry is started again
// once it has new data; one that played its last buffer stays stopped
// (restarting it would replay the buffers still queued).
template <class Fill, class Rewind>
bool pumpStreamBuffers(U32 source, bool looping, const bool &endOfData, Fill fill, Rewind rewind)
{
  // Covers data that ended before this call, for example a short file that beginStream loaded
  // completely; without the rewind the played buffers would come off and none would go back.
  if (endOfData && looping)
    rewind();
  // Read before any refill, because the restart at the end depends on whether the source had run
  // dry when the pump began.
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  bool requeued = false;
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR)
      return false;
    // endOfData refers to the stream's own flag, so a change made by fill or rewind shows here at
    // once. After the end, played buffers are still taken off but not loaded again.
    if (endOfData)
      continue;
    const Refill result = fill(buffer);
    if (result == Refill::Failed)
      return false;
    if (result == Refill::Queueable) {
      alSourceQueueBuffers(source, 1, &buffer);
      if (alGetError() != AL_NO_ERROR)
        return false;
      requeued = true;
    }
    // Rewinding inside the loop lets the next played buffer continue with the start of the data,
    // so a loop has no gap within one pump.
    if (endOfData && looping)
      rewind();
  }
  if (state == AL_STOPPED && requeued)
    alSourcePlay(source);
  return true;
}
} // namespace

AudioStreamSource::AudioStreamSource(const char *filename) : mFilename(copyString(filename))
{
  mDescription.clear();
}

AudioStreamSource::~AudioStreamSource() { delete[] mFilename; }

AudioStreamSource *createAudioStreamSource(const char *filename)
{
  if (!filename)
    return nullptr;
  // The whole name is tested first, since it has no extension for the later tests to match.
  if (dStricmp(filename, "oggMixedStream") == 0)
    return new OggMixedStreamSource(filename);
  if (endsWith(filename, ".wav"))
    return new WavStreamSource(filename);
  if (endsWith(filename, ".ogg"))
    return new VorbisStreamSource(filename);
  return nullptr;
}

// ---- WAV ----

WavStreamSource::WavStreamSource(const char *filename) : AudioStreamSource(filename) {}

WavStreamSource::~WavStreamSource()
{
  // endStream clears mReady, so a stream that was already ended is not ended again here.
  if (mReady && mStarted)
    endStream();
  closeResourceStream(mStream);
}

bool WavStreamSource::fillBuffer(U32 buffer)
{
  // One area serves every WAV stream. That works because alBufferData copies the samples before it
  // returns.
  static U8 area[StreamPieceSize];
  const U32 piece = mBytesLeft < StreamPieceSize ? mBytesLeft : StreamPieceSize;
  // The flag goes up with the last piece, not on a later empty read. 70000 bytes come as 32768,
  // 32768 and 4464, and the third call sets it.
  if (piece == mBytesLeft)
    mEndOfData = true;
  if (piece > 0 && !mStream->read(piece, area)) {
    mEndOfData = true;
    return false;
  }
  mBytesLeft -= piece;
  alBufferData(buffer, ALenum(mFormat), area, ALsizei(piece), ALsizei(mFrequency));
  return alGetError() == AL_NO_ERROR;
}

void WavStreamSource::rewind()
{
  // All three values belong together: the read position, the count that fillBuffer runs down, and
  // the flag that the pump watches.
  mStream->setPosition(mDataStart);
  mBytesLeft = mTotalSize;
  mEndOfData = false;
}

bool WavStreamSource::beginStream()
{
  mEndOfData = false;
  // The source must be stopped before its buffer can be changed; setting buffer 0 then drops
  // whatever was queued on it.
  alSourceStop(mSource);
  alSourcei(mSource, AL_BUFFER, 0);
  closeResourceStream(mStream);
  mStream = ResourceManager ? ResourceManager->openStream(mFilename) : nullptr;
  if (!mStream)
    return false;
  if (!findWaveData(*mStream, mFormat, mFrequency, mDataStart, mTotalSize) || !mStream->setPosition(mDataStart)) {
    Con::errorf("WavStreamSource: '%s' holds no PCM sample data", mFilename);
    closeResourceStream(mStream);
    return false;
  }
  mBytesLeft = mTotalSize;

  // Discards an older error, so the check below speaks for alGenBuffers alone.
  alGetError();
  alGenBuffers(StreamBufferCount, mBuffers);
  if (alGetError() != AL_NO_ERROR)
    return false;
  mBuffersMade = true;
  U32 filled = 0;
  // Loads up to 16 pieces, 524288 bytes in all. A shorter file leaves the loop early, and only the
  // buffers counted in filled are queued.
  while (filled < StreamBufferCount && !mEndOfData) {
    if (!fillBuffer(mBuffers[filled]))
      return false;
    ++filled;
  }
  alSourceQueueBuffers(mSource, ALsizei(filled), mBuffers);
  if (alGetError() != AL_NO_ERROR)
    return false;
  // Looping is done by rewinding the data. If the source itself looped, it would repeat the queue
  // and report no buffers as played, and the pump would have nothing to refill.
  alSourcei(mSource, AL_LOOPING, AL_FALSE);
  mReady = true;
  mStarted = true;
  return true;
}

bool WavStreamSource::pumpBuffers()
{
  if (!mStarted || !mStream)
    return false;
  return pumpStreamBuffers(
      mSource, mDescription.isLooping, mEndOfData,
      [this](U32 buffer) { return fillBuffer(buffer) ? Refill::Queueable : Refill::Failed; }, [this] { rewind(); });
}

namespace {
// Stops the source, takes the queue off it and deletes the stream's buffers.
void releaseStreamBuffers(U32 source, U32 (&buffers)[StreamBufferCount], bool &made)
{
  // The flag makes a repeated call do nothing.
  if (!made)
    return;
  // The order is needed: a playing source does not accept a new buffer, and OpenAL refuses to
  // delete buffers still attached to a source.
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alDeleteBuffers(StreamBufferCount, buffers);
  dMemset(buffers, 0, sizeof(buffers));
  made = false;
}
} // namespace

void WavStreamSource::endStream()
{
  closeResourceStream(mStream);
  mReady = false;
  releaseStreamBuffers(mSource, mBuffers, mBuffersMade);
}

F32 WavStreamSource::GetElapsedTime()
{
  Con::warnf("GetElapsedTime not implemented in WaveStreams yet");
  return -1.0f;
}

F32 WavStreamSource::GetTotalTime()
{
  Con::warnf("GetTotalTime not implemented in WaveStreams yet");
  return -1.0f;
}

// ---- Vorbis ----

VorbisStreamSource::VorbisStreamSource(const char *filename) : AudioStreamSource(filename) {}

VorbisStreamSource::~VorbisStreamSource()
{
  if (mReady && mStarted)
    endStream();
  mReader.clear();
  closeResourceStream(mStream);
}

U32 VorbisStreamSource::pullPcm(void *area, U32 count)
{
  U32 done = 0;
  while (done < count) {
    // The decoder may return less than asked, so the loop goes on until count is reached, 4096
    // bytes at most per read. A result below count therefore means that the data ended or decoding
    // failed.
    const U32 want = count - done < 4096 ? count - done : 4096;
    const S32 got = mReader.read(static_cast<U8 *>(area) + done, S32(want), &mCurrentSection);
    // A hole is a gap in the data, not its end; decoding resumes after it.
    if (got == OV_HOLE)
      continue;
    if (got <= 0)
      break;
    done += U32(got);
  }
  return done;
}

void VorbisStreamSource::rewind()
{
  mReader.seekPcm(0);
  mBytesLeft = mTotalSize;
  mEndOfData = false;
}

bool VorbisStreamSource::beginStream()
{
  mEndOfData = false;
  alSourceStop(mSource);
  alSourcei(mSource, AL_BUFFER, 0);
  mReader.clear();
  closeResourceStream(mStream);
  mStream = ResourceManager ? ResourceManager->openStream(mFilename) : nullptr;
  if (!mStream) {
    Con::errorf("VorbisStreamSource: '%s' could not be opened", mFilename);
    return false;
  }
  if (mReader.open(mStream) < 0) {
    Con::errorf("VorbisStreamSource: '%s' is no Ogg Vorbis stream", mFilename);
    closeResourceStream(mStream);
    return false;
  }
  S32 rate = 0, channels = 0;
  const S64 samples = mReader.pcmTotal();
  if (!mReader.getInfo(&rate, &channels) || rate <= 0 || channels < 1 || channels > 2 || samples <= 0) {
    Con::errorf("VorbisStreamSource: '%s' is not mono or stereo Vorbis", mFilename);
    mReader.clear();
    closeResourceStream(mStream);
    return false;
  }
  mFormat = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  mFrequency = U32(rate);
  // The total counts samples per channel, and output is 16 bit, so a mono sample takes 2 bytes and
  // a stereo pair 4: 44100 stereo samples make 176400 bytes.
  mTotalSize = U64(samples) * (channels == 1 ? 2 : 4);
  mBytesLeft = mTotalSize;

  alGetError();
  alGenBuffers(StreamBufferCount, mBuffers);
  if (alGetError() != AL_NO_ERROR)
    return false;
  mBuffersMade = true;
  U32 filled = 0;
  while (filled < StreamBufferCount) {
    // What remains fits into this piece, so it is the last. The test for zero bytes below also
    // ends the data when the decoder runs out sooner than the total promised.
    if (mBytesLeft <= StreamPieceSize)
      mEndOfData = true;
    const U32 got = pullPcm(gBeginArea, StreamPieceSize);
    if (got == 0) {
      mEndOfData = true;
      break;
    }
    // Guards the unsigned count: with 100 bytes left and 300 delivered, it becomes 0 instead of
    // wrapping round.
    mBytesLeft = got < mBytesLeft ? mBytesLeft - got : 0;
    alBufferData(mBuffers[filled], ALenum(mFormat), gBeginArea, ALsizei(got), ALsizei(mFrequency));
    if (alGetError() != AL_NO_ERROR)
      return false;
    ++filled;
    if (mEndOfData)
      break;
  }
  alSourceQueueBuffers(mSource, ALsizei(filled), mBuffers);
  if (alGetError() != AL_NO_ERROR)
    return false;
  alSourcei(mSource, AL_LOOPING, AL_FALSE);
  mReady = true;
  mStarted = true;
  return true;
}

bool VorbisStreamSource::pumpBuffers()
{
  if (!mStarted || !mReader.isOpen())
    return false;
  // Keeps the same byte count as the loop in beginStream, but decodes into the pump's own area.
  auto fill = [this](U32 buffer) {
    if (mBytesLeft <= StreamPieceSize)
      mEndOfData = true;
    const U32 got = pullPcm(gPumpArea, StreamPieceSize);
    if (got == 0) {
      mEndOfData = true;
      return Refill::Empty;
    }
    mBytesLeft = got < mBytesLeft ? mBytesLeft - got : 0;
    alBufferData(buffer, ALenum(mFormat), gPumpArea, ALsizei(got), ALsizei(mFrequency));
    // An upload error is not lost: OpenAL holds it until alGetError is called, which
    // pumpStreamBuffers does right after queueing the buffer.
    return Refill::Queueable;
  };
  return pumpStreamBuffers(mSource, mDescription.isLooping, mEndOfData, fill, [this] { rewind(); });
}

void VorbisStreamSource::endStream()
{
  closeResourceStream(mStream);
  mReady = false;
  releaseStreamBuffers(mSource, mBuffers, mBuffersMade);
  mReader.clear();
}

F32 VorbisStreamSource::GetElapsedTime() { return F32(mReader.timeTell()); }
F32 VorbisStreamSource::GetTotalTime() { return F32(mReader.timeTotal()); }

// ---- mixed ----

OggMixedStreamSource::OggMixedStreamSource(const char *filename) : AudioStreamSource(filename) {}

OggMixedStreamSource::~OggMixedStreamSource()
{
  if (mStarted)
    endStream();
}

bool OggMixedStreamSource::beginStream()
{
  alSourceStop(mSource);
  alSourcei(mSource, AL_BUFFER, 0);
  alGetError();
  alGenBuffers(PoolSize, mPool);
  if (alGetError() != AL_NO_ERROR)
    return false;
  // From here on the pool can be handed out. Nothing is queued yet; sound arrives through
  // getAvailableBuffer and queueBuffer.
  mPoolMade = true;
  alSourcei(mSource, AL_LOOPING, AL_FALSE);
  mStarted = true;
  return true;
}

// There is no input to read from, so the pump has no work and reports success.
bool OggMixedStreamSource::pumpBuffers() { return true; }

void OggMixedStreamSource::endStream()
{
  if (!mPoolMade)
    return;
  alSourceStop(mSource);
  alSourcei(mSource, AL_BUFFER, 0);
  alDeleteBuffers(PoolSize, mPool);
  alGetError();
  // The order list and the marks are reset with the pool, so another beginStream starts with all
  // 128 buffers unused.
  mQueued.clear();
  dMemset(mPool, 0, sizeof(mPool));
  dMemset(mInUse, 0, sizeof(mInUse));
  mPoolMade = false;
}

U32 OggMixedStreamSource::getAvailableBuffer()
{
  if (!mPoolMade)
    return 0;
  // A mark stays set until endStream, so each pool buffer is handed out here once; later requests
  // live on buffers the source has finished.
  for (U32 i = 0; i < PoolSize; ++i) {
    if (!mInUse[i]) {
      mInUse[i] = true;
      return mPool[i];
    }
  }
  ALint processed = 0;
  alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
  if (processed < 1)
    return 0;
  alGetError();
  ALuint buffer = 0;
  alSourceUnqueueBuffers(mSource, 1, &buffer);
  if (alGetError() != AL_NO_ERROR)
    return 0;
  // OpenAL gives back the oldest buffer first, which is the front of mQueued. Removing it keeps
  // both queues in step, as getPlayingBuffer requires.
  if (!mQueued.empty())
    mQueued.pop_front();
  return buffer;
}

S32 OggMixedStreamSource::getPlayingBuffer()
{
  ALint processed = 0;
  alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
  // Played buffers stay at the front until they are unqueued, so their count is the index of the
  // current one. With 5, 6, 7 queued, one played gives 6 and three played give -1.
  if (processed < 0 || size_t(processed) >= mQueued.size())
    return -1;
  return S32(mQueued[size_t(processed)]);
}

bool OggMixedStreamSource::queueBuffer(U32 buffer)
{
  alGetError();
  ALuint name = buffer;
  alSourceQueueBuffers(mSource, 1, &name);
  if (alGetError() != AL_NO_ERROR)
    return false;
  // Recorded only after OpenAL accepted the buffer, so the list never names one that is not on the
  // source.
  mQueued.push_back(buffer);
  return true;
}
