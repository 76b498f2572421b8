// A Theora clip with a Vorbis track (data/make_sounds.sh: 25 frames at
// 12.5 fps, the dgl test pattern, with 2 s of 440 Hz) plays its sound through
// the audio layer's mixed stream, and its frames follow the audio clock: the
// real-time clock is frozen, so only the sound can move the video on.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "audioTestUtil.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/theoraPlayer.h"
#include "platform/platform.h"

namespace {
U32 frozenTicks() { return 5000; }

// Frame k of the pattern: rows 16-23 hold eight 8-wide blocks, block b white
// when bit b of k is set.
S32 frameNumber(const GBitmap &bitmap)
{
  S32 k = 0;
  for (U32 b = 0; b < 8; ++b) {
    const U8 *pixel = bitmap.getAddress(b * 8 + 4, 20);
    if (pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128)
      k |= 1 << b;
  }
  return k;
}

struct TheoraSoundTest : AudioTest {
  void SetUp() override
  {
    AudioTest::SetUp();
    TextureManager::create();
    startAudio();
    TheoraTexture::smTickSource = frozenTicks;
  }
  void TearDown() override
  {
    TheoraTexture::smTickSource = &Platform::getRealMilliseconds;
    TextureManager::destroy();
    AudioTest::TearDown();
  }
};
} // namespace

TEST_F(TheoraSoundTest, ClipPlaysItsSoundAndFramesFollowTheAudioClock)
{
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(sound("video_tone.ogv").c_str(), true));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::map<S32, double> firstSeen;
  while (video.isPlaying() && Clock::now() - start < std::chrono::seconds(10)) {
    alxUpdate();
    video.refreshTexture();
    if (const GBitmap *bitmap = video.getBitmap()) {
      const S32 k = frameNumber(*bitmap);
      if (!firstSeen.count(k))
        firstSeen[k] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double played = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_FALSE(video.isPlaying());
  video.closeFile(false);

  // Paced by the 2 s of sound (a frozen tick clock alone would hold each
  // frame for a second).
  EXPECT_GT(played, 1.7);
  EXPECT_LT(played, 4.0);
  EXPECT_GE(firstSeen.size(), 20u);
  ASSERT_TRUE(firstSeen.count(12));
  const S32 lastFrame = firstSeen.rbegin()->first;
  EXPECT_GE(lastFrame, 23);
  // Frame k is due at k / 12.5 s of sound; the clock moves in whole buffers
  // of about 0.1 s and leads by one.
  const double base = firstSeen.begin()->second;
  EXPECT_NEAR(firstSeen[12] - base, 12 / 12.5, 0.35);
  EXPECT_NEAR(firstSeen[lastFrame] - base, lastFrame / 12.5, 0.35);

  const MixerOutput out = finishAudio();
  size_t first = 0, last = 0;
  ASSERT_TRUE(out.activeRange(first, last));
  EXPECT_NEAR(out.seconds(last - first), 2.0, 0.2);
  EXPECT_NEAR(out.frequency(out.left, first + out.rate / 20, last - out.rate / 20), 440.0, 4.4);
}

TEST_F(TheoraSoundTest, WithoutAudioLayerTheClipFallsBackToSilence)
{
  alxTeardown(); // no device: the mixed stream cannot be made
  clearLines();
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(sound("video_tone.ogv").c_str(), false));
  EXPECT_TRUE(hasLine("Could not alxCreateSource for oggMixedStream.\n") ||
              hasLine("Could not alxCreateSource for oggMixedStream."));
  video.closeFile(false);
}
