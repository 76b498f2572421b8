// AudioBuffer: lookup, the RIFF WAVE walk and whole-file Ogg decoding.
#include "audio/audioBuffer.h"

#include "audio/audio.h"
#include "audio/oggVorbisFile.h"
#include "audio/openal.h"
#include "console/core/console.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platform.h"

using namespace OpenAL;

namespace {
// Turns one sound file into one OpenAL buffer, in two stages. find gets or makes the shared
// resource; getALBuffer later picks a reader by file extension, and the reader fills a Samples
// record that upload hands to OpenAL. mALBuffer is only good together with mGeneration: once the
// device has been reopened, the old name is dropped and the file is decoded again. A file that
// cannot be decoded ends in refuse, which prints the reason the reader left in Samples::why.
constexpr U32 kScratchSize = 1024;
// The largest Ogg file decoded whole: 256 MB of PCM.
constexpr U64 kMaxOggBytes = 256u * 1024u * 1024u;

bool endsWith(const char *name, const char *ext)
{
  // The extensions used here have four characters, dot included. A shorter name is turned down
  // first, since name + n - 4 would point before its start. Case does not matter.
  const dsize_t n = dStrlen(name);
  return n >= 4 && dStricmp(name + n - 4, ext) == 0;
}

// Reads and drops count bytes; false when the stream ends first.
bool skip(Stream &stream, U32 count)
{
  U8 scratch[kScratchSize];
  while (count > 0) {
    // Reading into scratch moves the stream on without a seek: 2500 bytes go as 1024, 1024 and
    // 452. A count of 0 succeeds at once.
    const U32 piece = count < kScratchSize ? count : kScratchSize;
    if (!stream.read(piece, scratch))
      return false;
    count -= piece;
  }
  return true;
}
} // namespace

AudioBuffer::AudioBuffer(StringTableEntry path) : mPath(path) {}

AudioBuffer::~AudioBuffer()
{
  // A name from an earlier device generation may by now belong to another buffer, so it is deleted
  // only while its own device is still open.
  if (mALBuffer != 0 && mGeneration == alxGetContextGeneration() && alxIsOpen()) {
    ALuint name = mALBuffer;
    alDeleteBuffers(1, &name);
  }
}

Resource<AudioBuffer> AudioBuffer::find(const char *filename)
{
  Resource<AudioBuffer> buffer;
  if (!ResourceManager || !filename || !filename[0])
    return buffer;
  buffer.assign(ResourceManager->load(filename));
  if (buffer.isValid())
    return buffer;

  char alternative[1024] = "";
  // The length test leaves room for the terminator in alternative. The last three letters are then
  // swapped, so "shot.wav" becomes "shot.ogg".
  const bool haveAlternative = endsWith(filename, ".wav") && dStrlen(filename) < sizeof(alternative);
  if (haveAlternative) {
    dStrcpy(alternative, filename);
    dStrcpy(alternative + dStrlen(alternative) - 3, "ogg");
    buffer.assign(ResourceManager->load(alternative));
    if (buffer.isValid())
      return buffer;
  }

  const char *made = nullptr;
  // Neither path could be loaded, yet the manager may still know the file. Then an instance is
  // made by hand and registered, the given name being preferred to the .ogg one.
  if (ResourceManager->find(filename))
    made = filename;
  else if (haveAlternative && ResourceManager->find(alternative))
    made = alternative;
  if (made) {
    AudioBuffer *instance = new AudioBuffer(StringTable->insert(made));
    // Once added, the instance belongs to the manager; when add refuses it, it has to be deleted
    // here.
    if (!ResourceManager->add(made, instance))
      delete instance;
    buffer.assign(ResourceManager->load(made));
  }
  return buffer;
}

U32 AudioBuffer::getALBuffer()
{
  if (!alcGetCurrentContext())
    return 0;
  // Clears any older error, so that the test after alGenBuffers sees only its own.
  alGetError();
  if (mGeneration != alxGetContextGeneration())
    mALBuffer = 0; // named by a device that is closed
  if (mALBuffer != 0 && alIsBuffer(mALBuffer))
    return mALBuffer;

  ALuint name = 0;
  alGenBuffers(1, &name);
  if (alGetError() != AL_NO_ERROR)
    return 0;
  // Set before decoding, because upload fills the buffer named by mALBuffer.
  mALBuffer = name;
  mGeneration = alxGetContextGeneration();

  ResourceObject *entry = ResourceManager ? ResourceManager->find(mPath) : nullptr;
  bool ok = false;
  if (!entry)
    refuse("it is no longer there");
  else if (endsWith(mPath, ".wav"))
    ok = decodeRiffWave(entry);
  else if (endsWith(mPath, ".ogg"))
    ok = decodeOggWhole(entry);
  else
    refuse("it is neither a .wav nor an .ogg file");
  if (!ok) {
    // A failed decode leaves no empty buffer behind, and with mALBuffer back at 0 the next call
    // starts over.
    alDeleteBuffers(1, &name);
    mALBuffer = 0;
    return 0;
  }
  return mALBuffer;
}

bool AudioBuffer::refuse(const char *why) const
{
  Con::errorf("Could not load the sound \"%s\": %s.", mPath, why);
  return false;
}

bool AudioBuffer::upload(const Samples &samples)
{
  alBufferData(mALBuffer, ALenum(samples.format), samples.data.data(), ALsizei(samples.data.size()),
               ALsizei(samples.frequency));
  return alGetError() == AL_NO_ERROR;
}

bool AudioBuffer::readRiffWave(Stream &stream, Samples &out)
{
  out = Samples();
  U32 riffId = 0, riffSize = 0, waveId = 0;
  out.why = "it is cut short or has no sample data";
  if (!stream.read(&riffId) || !stream.read(&riffSize) || !stream.read(&waveId))
    return false;
  // The bytes to walk after the form type, never more than the stream holds.
  U64 left = ((U64(riffSize) + 1) & ~U64(1));
  // riffSize counts the four bytes of the form type, which are already read. The rounding is done
  // in 64 bits so that the largest size cannot wrap to 0; a size of 37 becomes 38 and leaves 34.
  left = left >= 4 ? left - 4 : 0;
  const U32 position = stream.getPosition();
  const U32 size = stream.getStreamSize();
  const U64 available = size > position ? size - position : 0;
  if (left > available)
    left = available;

  U16 formatTag = 0;
  bool haveData = false;
  while (left >= 8 && stream.getStatus() == Stream::Ok) {
    char id[4];
    U32 chunkSize = 0;
    if (!stream.read(4, id) || !stream.read(&chunkSize))
      break;
    left -= 8;
    // Chunks are padded to an even length: a data chunk of 5 bytes has a body of 6, of which 5 are
    // samples and the last is skipped below.
    U64 body = (U64(chunkSize) + 1) & ~U64(1);
    if (body > left)
      body = left;
    U32 used = 0;
    if (dMemcmp(id, "fmt ", 4) == 0 && body >= 16) {
      U16 channels = 0, blockAlign = 0, bits = 0;
      U32 rate = 0, byteRate = 0;
      if (!stream.read(&formatTag) || !stream.read(&channels) || !stream.read(&rate) || !stream.read(&byteRate) ||
          !stream.read(&blockAlign) || !stream.read(&bits))
        break;
      used = 16;
      if (formatTag == 1) {
        const bool mono = channels == 1;
        out.format = bits == 8 ? (mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                               : (mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
        out.frequency = rate;
      }
    } else if (dMemcmp(id, "data", 4) == 0 && formatTag == 1) {
      // Samples are taken only once a PCM "fmt " chunk has been read; a data chunk that comes
      // before it is skipped.
      const U32 dataSize = U32(chunkSize < body ? chunkSize : body);
      out.data.resize(dataSize);
      if (dataSize > 0 && !stream.read(dataSize, out.data.data())) {
        out.data.clear();
        break;
      }
      used = dataSize;
      haveData = true;
    }
    if (!skip(stream, U32(body - used)))
      break;
    left -= body;
  }
  if (!haveData || out.data.empty() || out.frequency == 0) {
    if (formatTag > 1)
      out.why = "its samples are not plain PCM";
    else if (haveData && out.frequency == 0)
      out.why = "it gives no sample rate";
    out.data.clear();
    return false;
  }
  out.why = nullptr;
  return true;
}

bool AudioBuffer::readOggWhole(Stream &stream, Samples &out)
{
  out = Samples();
  OggVorbisFile reader;
  out.why = "it is no Ogg Vorbis stream";
  if (reader.open(&stream) < 0)
    return false;
  S32 rate = 0, channels = 0;
  const S64 samples = reader.pcmTotal();
  if (!reader.getInfo(&rate, &channels) || rate <= 0 || channels < 1 || samples <= 0)
    return false;
  if (channels > 2) {
    out.why = "it has more than two channels";
    return false;
  }
  const U64 frameBytes = channels == 1 ? 2 : 4;
  const U64 total = U64(samples) * frameBytes;
  // 256 MB is 67108864 stereo frames, about 25 minutes at 44100 Hz.
  if (total > kMaxOggBytes) {
    out.why = "it is too long to decode whole";
    return false;
  }
  out.format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  out.frequency = U32(rate);
  out.data.resize(total);
  U64 filled = 0;
  while (filled < total) {
    const U64 want = total - filled < 4096 ? total - filled : 4096;
    S32 section = 0;
    const S32 got = reader.read(out.data.data() + filled, S32(want), &section);
    // An end or error here is no failure yet: what was decoded so far is kept.
    if (got <= 0)
      break;
    // A later logical stream of another channel count would not fit.
    S32 r = 0, c = 0;
    if (!reader.getInfo(&r, &c) || c != channels)
      break;
    filled += U64(got);
  }
  // Cuts off a partial frame: 10 stereo bytes become 8.
  out.data.resize(filled - filled % frameBytes);
  out.why = out.data.empty() ? "none of its samples could be decoded" : nullptr;
  return !out.data.empty();
}

bool AudioBuffer::decodeRiffWave(ResourceObject *entry)
{
  Stream *stream = ResourceManager->loadStream(entry);
  if (!stream)
    return refuse("it could not be opened");
  Samples samples;
  const bool ok = readRiffWave(*stream, samples);
  // Closed before either outcome is handled; samples owns its data and why points to string
  // literals, so neither needs the stream.
  ResourceManager->closeStream(stream);
  if (!ok)
    return refuse(samples.why ? samples.why : "it could not be read");
  return upload(samples) || refuse("the sound device refused its samples");
}

bool AudioBuffer::decodeOggWhole(ResourceObject *entry)
{
  Stream *stream = ResourceManager->loadStream(entry);
  if (!stream)
    return refuse("it could not be opened");
  Samples samples;
  const bool ok = readOggWhole(*stream, samples);
  ResourceManager->closeStream(stream);
  if (!ok)
    return refuse(samples.why ? samples.why : "it could not be read");
  return upload(samples) || refuse("the sound device refused its samples");
}
