// Sound buffers: lookup with the ".wav" to ".ogg" fall-back, and the WAV and
// Ogg readers over good and damaged files.
#include <gtest/gtest.h>

#include "audio/audioBuffer.h"
#include "audioTestUtil.h"
#include "core/memStream.h"

namespace {
struct AudioBufferTest : AudioTest {};

bool readWav(std::vector<U8> bytes, AudioBuffer::Samples &out)
{
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  return AudioBuffer::readRiffWave(stream, out);
}
bool readOgg(std::vector<U8> bytes, AudioBuffer::Samples &out)
{
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  return AudioBuffer::readOggWhole(stream, out);
}
std::vector<U8> bytesOf(U32 n)
{
  std::vector<U8> b(n);
  for (U32 i = 0; i < n; ++i)
    b[i] = U8(i * 7);
  return b;
}
void setU32(std::vector<U8> &b, size_t at, U32 v)
{
  for (int i = 0; i < 4; ++i)
    b[at + i] = U8(v >> (8 * i));
}
} // namespace

TEST_F(AudioBufferTest, WavChunkWalk)
{
  const std::vector<U8> data = bytesOf(100);
  struct Case {
    const char *what;
    std::vector<U8> file;
    bool ok;
    U32 format, frequency, size;
  };
  std::vector<Case> cases;
  cases.push_back({"mono 16", makeWav(22050, 1, 16, data), true, 0x1101, 22050, 100});
  cases.push_back({"stereo 8", makeWav(8000, 2, 8, data), true, 0x1102, 8000, 100});
  cases.push_back({"18-byte fmt chunk", makeWav(11025, 1, 16, data, 1, 18), true, 0x1101, 11025, 100});
  cases.push_back({"non-PCM tag", makeWav(8000, 1, 8, data, 6), false, 0, 0, 0});
  {
    // An odd-sized chunk before the data: its pad byte is skipped.
    std::vector<U8> f = makeWav(16000, 1, 16, data);
    const std::vector<U8> odd = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    f.insert(f.begin() + 36, odd.begin(), odd.end());
    setU32(f, 4, U32(f.size() - 8));
    cases.push_back({"odd chunk", f, true, 0x1101, 16000, 100});
  }
  {
    // A data size of 4 GB: bounded by the bytes there are.
    std::vector<U8> f = makeWav(22050, 1, 16, data);
    setU32(f, 40, 0xFFFFFFF0u);
    cases.push_back({"huge data size", f, true, 0x1101, 22050, 100});
  }
  {
    std::vector<U8> f = makeWav(22050, 1, 16, data);
    setU32(f, 4, 0xFFFFFFFFu);
    cases.push_back({"huge RIFF size", f, true, 0x1101, 22050, 100});
  }
  {
    std::vector<U8> f = makeWav(22050, 1, 16, data);
    f.resize(30); // cut inside the fmt chunk
    cases.push_back({"cut", f, false, 0, 0, 0});
  }
  cases.push_back({"empty", {}, false, 0, 0, 0});
  cases.push_back({"no fmt chunk", {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0},
                   false, 0, 0, 0});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AudioBuffer::Samples s;
    EXPECT_EQ(readWav(c.file, s), c.ok);
    if (c.ok) {
      EXPECT_EQ(s.format, c.format);
      EXPECT_EQ(s.frequency, c.frequency);
      ASSERT_EQ(s.data.size(), c.size);
      EXPECT_EQ(s.data, data);
    }
  }
}

TEST_F(AudioBufferTest, OggDecodesWholeAndRefusesWhatItCannotMix)
{
  AudioBuffer::Samples s;
  ASSERT_TRUE(readOgg(readFixture("tone440.ogg"), s));
  EXPECT_EQ(s.format, 0x1101u);
  EXPECT_EQ(s.frequency, 22050u);
  EXPECT_EQ(s.data.size(), 13230u * 2); // 0.6 s of mono samples

  ASSERT_TRUE(readOgg(readFixture("long880.ogg"), s));
  EXPECT_EQ(s.format, 0x1103u);
  EXPECT_EQ(s.data.size(), 176400u * 4); // 4 s, 4 bytes per stereo sample

  EXPECT_FALSE(readOgg(readFixture("sixch.ogg"), s));

  std::vector<U8> damaged = readFixture("tone440.ogg");
  damaged.resize(damaged.size() / 3);
  for (size_t i = 200; i < damaged.size(); i += 7)
    damaged[i] ^= 0x5A;
  readOgg(damaged, s); // whatever it answers, it stays inside its buffer
  EXPECT_FALSE(readOgg(readFixture("tone440.wav"), s));
  EXPECT_FALSE(readOgg({}, s));
}

TEST_F(AudioBufferTest, FindFallsBackFromWavToOgg)
{
  // A name of its own: other cases put "tone440.wav" beside "tone440.ogg".
  const std::string ogg = writeSound("fallback.ogg", readFixture("tone440.ogg"));
  const std::string wav = ogg.substr(0, ogg.size() - 4) + ".WAV";
  Resource<AudioBuffer> buffer = AudioBuffer::find(wav.c_str());
  ASSERT_TRUE(buffer.isValid());
  EXPECT_STREQ(buffer->getPath(), ogg.c_str());
  EXPECT_FALSE(AudioBuffer::find("audiotest_none/none.wav").isValid());
  // Looking up again gives the same shared resource.
  Resource<AudioBuffer> again = AudioBuffer::find(ogg.c_str());
  EXPECT_EQ(static_cast<AudioBuffer *>(again), static_cast<AudioBuffer *>(buffer));

  // Decoding waits for a context, and a file that does not decode gives 0.
  EXPECT_EQ(buffer->getALBuffer(), 0u);
  startAudio();
  EXPECT_NE(buffer->getALBuffer(), 0u);
  // Each file that does not decode says which and why.
  const std::vector<U8> ogg440 = readFixture("tone440.ogg");
  const std::vector<U8> goodWav = makeWav(8000, 1, 8, bytesOf(50));
  const struct {
    const char *name;
    std::vector<U8> bytes;
    const char *why;
  } damaged[] = {
      {"bad.wav", makeWav(8000, 1, 8, bytesOf(50), 2), "its samples are not plain PCM"},
      {"cut.wav", std::vector<U8>(goodWav.begin(), goodWav.begin() + 30), "it is cut short or has no sample data"},
      {"six.ogg", readFixture("sixch.ogg"), "it has more than two channels"},
      {"cut.ogg", std::vector<U8>(ogg440.begin(), ogg440.begin() + 40), "it is no Ogg Vorbis stream"},
      {"tone.raw", bytesOf(50), "it is neither a .wav nor an .ogg file"},
  };
  for (const auto &c : damaged) {
    SCOPED_TRACE(c.name);
    const std::string path = writeSound(c.name, c.bytes);
    clearLines();
    EXPECT_EQ(AudioBuffer::find(path.c_str())->getALBuffer(), 0u);
    EXPECT_TRUE(hasLine("Could not load the sound \"" + path + "\": " + c.why + "."));
  }
}
