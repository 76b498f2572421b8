// What a person hears: sounds played through the layer come out of OpenAL
// Soft's wave back end, and the tests measure the written file (tone
// frequency from zero crossings, level from the peak), never bytes.
//
// The test sounds (data/make_sounds.sh) are sine tones of amplitude 0.5. A
// flat mono source sits straight ahead of the listener, which OpenAL Soft's
// stereo panning (measured here, version 1.19) plays at 0.404 of its level on
// each channel; stereo sounds reach the channels as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/audioStreamSource.h"
#include "audioTestUtil.h"
#include "math/mMatrix.h"

namespace {
constexpr float kCentre = 0.404f;

struct AudioHearingTest : AudioTest {
  void SetUp() override
  {
    AudioTest::SetUp();
    startAudio();
  }
  AUDIOHANDLE playFile(const char *file, AudioDescriptionValues v, const MatrixF *t = nullptr)
  {
    const AUDIOHANDLE h = alxCreateSourceFromDescription(&v, sound(file).c_str(), t);
    EXPECT_NE(h, NULL_AUDIOHANDLE) << file;
    return alxPlaySource(h);
  }
  // The tone heard: its frequency and peak on both channels.
  struct Heard {
    double seconds = 0, frequency = 0;
    float left = 0, right = 0;
  };
  static Heard listen(const MixerOutput &out)
  {
    Heard h;
    size_t first = 0, last = 0;
    if (!out.activeRange(first, last))
      return h;
    h.seconds = out.seconds(last - first);
    // Leave the edges (the mixer fades in and out) out of the measures.
    const size_t margin = out.rate / 50;
    if (last - first > 4 * margin) {
      first += margin;
      last -= margin;
    }
    h.frequency = out.frequency(out.left, first, last);
    h.left = out.peak(out.left, first, last);
    h.right = out.peak(out.right, first, last);
    return h;
  }
};
} // namespace

TEST_F(AudioHearingTest, WavAndOggTonesPlayAtTheirVolume)
{
  struct Case {
    const char *file;
    double frequency;
    float volume, pan;
  } cases[] = {{"tone440.wav", 440.0, 1.0f, kCentre}, {"tone440_8bit.wav", 440.0, 0.5f, kCentre},
               {"tone440.ogg", 440.0, 0.5f, kCentre}, {"tone660_stereo.wav", 660.0, 0.8f, 1.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    startAudio();
    AudioDescriptionValues v;
    v.volume = c.volume;
    const AUDIOHANDLE h = playFile(c.file, v);
    ASSERT_TRUE(waitUntilStopped(h, 5.0));
    const Heard heard = listen(finishAudio());
    EXPECT_NEAR(heard.seconds, 0.6, 0.08);
    EXPECT_NEAR(heard.frequency, c.frequency, c.frequency * 0.01);
    const float expected = 0.5f * c.volume * c.pan;
    EXPECT_NEAR(heard.left, expected, expected * 0.08f);
    EXPECT_NEAR(heard.right, expected, expected * 0.08f);
  }
}

TEST_F(AudioHearingTest, ChannelVolumeScalesWhatIsHeard)
{
  alxSetChannelVolume(4, 0.25f);
  AudioDescriptionValues v;
  v.type = 4;
  const AUDIOHANDLE h = playFile("tone440.wav", v);
  ASSERT_TRUE(waitUntilStopped(h, 5.0));
  const Heard heard = listen(finishAudio());
  const float expected = 0.5f * 0.25f * kCentre;
  EXPECT_NEAR(heard.left, expected, expected * 0.08f);
  EXPECT_NEAR(heard.frequency, 440.0, 4.4);
}

TEST_F(AudioHearingTest, LoopingSoundPlaysUntilStopped)
{
  AudioDescriptionValues v;
  v.isLooping = true;
  const AUDIOHANDLE h = playFile("tone440.wav", v);
  // The 0.6 s sound goes on past its end...
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    alxUpdate();
    ASSERT_TRUE(alxSourceIsPlaying(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // ...and stops on request.
  alxStopSource(h);
  EXPECT_FALSE(alxSourceIsPlaying(h));
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < settle)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const MixerOutput out = finishAudio();
  size_t first = 0, last = 0;
  ASSERT_TRUE(out.activeRange(first, last));
  EXPECT_GT(out.seconds(last - first), 1.4);
  // After the stop the output is silent to its end.
  EXPECT_GT(out.seconds(out.left.size() - last), 0.2);
}

TEST_F(AudioHearingTest, SourceLeftOfTheListenerIsLouderOnTheLeft)
{
  // The listener at the origin looks along +y with +z up (its transform's
  // third column points backwards): -x is on its left.
  MatrixF listener(true);
  listener.m[2] = 0.0f;
  listener.m[6] = -1.0f;
  listener.m[10] = 0.0f;
  listener.m[1] = 0.0f;
  listener.m[5] = 0.0f;
  listener.m[9] = 1.0f;
  alxSetListenerTransform(listener);
  AudioDescriptionValues v;
  v.is3D = true;
  v.referenceDistance = 1.0f;
  v.maxDistance = 100.0f;
  MatrixF at(true);
  at.m[3] = -5.0f;
  const AUDIOHANDLE h = playFile("tone440.wav", v, &at);
  ASSERT_TRUE(waitUntilStopped(h, 5.0));
  const Heard heard = listen(finishAudio());
  EXPECT_NEAR(heard.frequency, 440.0, 4.4);
  EXPECT_GT(heard.left, 0.2f);
  EXPECT_GT(heard.left, 3.0f * heard.right);
}

TEST_F(AudioHearingTest, StreamedOggPlaysToItsEnd)
{
  AudioDescriptionValues v;
  v.isStreaming = true;
  const AUDIOHANDLE h = playFile("long880.ogg", v);
  ASSERT_NE(h, NULL_AUDIOHANDLE);
  EXPECT_NEAR(alxStreamTotal(h), 4.0f, 0.01f);
  // The stream keeps its slot after its data is used up and plays out what
  // is queued; the client frame pumps it every 125 ms or so.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < end) {
    alxUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!alxSourceIsPlaying(h) && alxStreamElapsed(h) >= 3.99f)
      break;
  }
  EXPECT_FALSE(alxSourceIsPlaying(h));
  alxStopSource(h);
  const Heard heard = listen(finishAudio());
  EXPECT_NEAR(heard.seconds, 4.0, 0.15);
  EXPECT_NEAR(heard.frequency, 880.0, 8.8);
  EXPECT_NEAR(heard.left, 0.5f, 0.05f); // stereo, Vorbis at -q 2
}
