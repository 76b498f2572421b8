// A Theora clip with a Vorbis track (data/make_sounds.sh: 25 frames at
// 12.5 fps, the dgl test pattern, with 2 s of 440 Hz) plays its sound through
// the audio layer's mixed stream, and its frames follow the audio clock: the
// real-time clock is frozen, so only the sound can move the video on.
#include <gtest/gtest.h>

#include <algorithm>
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
  // For each frame, the audio clock when it was first on show. Wall-clock
  // gaps depend on the machine's load; the audio clock is what paces.
  std::map<S32, F32> firstSeen;
  F32 earliest = 1e9f; // least (audio time - frame due time) seen
  F32 audioClock = 0.0f;
  while (video.isPlaying() && Clock::now() - start < std::chrono::seconds(30)) {
    alxUpdate();
    video.refreshTexture();
    if (const GBitmap *bitmap = video.getBitmap()) {
      const S32 k = frameNumber(*bitmap);
      // Once the sound has ended the clock falls back to the frozen ticks:
      // the audio clock is the furthest it reached.
      audioClock = std::max(audioClock, video.getCurrentTime());
      const F32 now = audioClock;
      firstSeen.try_emplace(k, now);
      earliest = std::min(earliest, now - F32(k) / 12.5f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double played = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_FALSE(video.isPlaying());
  video.closeFile(false);

  // Paced by the 2 s of sound: never quicker, and far from the 25 s a frozen
  // tick clock alone would take (a second per frame).
  EXPECT_GT(played, 1.7);
  EXPECT_LT(played, 15.0);
  EXPECT_GE(firstSeen.size(), 20u);
  // A frame from the middle of the clip (a loaded machine's decoder may drop
  // any one frame it is late for).
  const auto middle = firstSeen.lower_bound(10);
  ASSERT_TRUE(middle != firstSeen.end() && middle->first <= 15);
  // Into the clip's last half second: a loaded machine's decoder drops the
  // frames it is late for, the last ones too.
  const S32 lastFrame = firstSeen.rbegin()->first;
  EXPECT_GE(lastFrame, 19);
  // Frame k is due at k / 12.5 s of sound; the clock moves in whole buffers
  // of about 0.1 s and leads by one, so no frame shows earlier than that.
  EXPECT_GT(earliest, -0.25f);
  EXPECT_GE(middle->second, middle->first / 12.5f - 0.25f);
  EXPECT_GE(firstSeen[lastFrame], lastFrame / 12.5f - 0.25f);
  // Frames come in order of the sound.
  F32 previous = -1.0f;
  for (const auto &[frame, at] : firstSeen) {
    EXPECT_GE(at, previous) << "frame " << frame;
    previous = at;
  }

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
