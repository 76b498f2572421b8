// TheoraTexture over clips made by Debian's ffmpeg (data/make_videos.sh has
// the exact commands; data/videomake.py writes the frames):
//   ffmpeg -framerate 25 -i frame%02d.ppm -c:v libtheora -q:v 10 -pix_fmt yuv420p -g 12 theora_64x48.ogv
// Frame k of the pattern: rows 0-15 red, green, blue and white blocks 16
// wide; rows 16-23 eight blocks 8 wide, white where bit b of k is set; the
// rest grey 128. The tests decode the clips step by step with a clock of
// their own, and play them on the decode thread with the real-time clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dglTestUtil.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/theoraPlayer.h"
#include "oggPages.h"
#include "support/consoleRecorder.h"
#include "texTestUtil.h"

namespace {

std::string dataPath(const char *name) { return std::string(KV_TEST_DATA_DIR) + "/" + name; }

// The clock of the step-by-step tests: a fixed time, or one that moves on by
// a step at every reading.
U32 gTicks = 0;
U32 gTickStep = 0;
U32 testTicks()
{
  const U32 now = gTicks;
  gTicks += gTickStep;
  return now;
}

// The texture tests' fixture: the resource and texture managers over the
// recording OpenGL table.
struct TheoraTextureTest : TextureTest {
  // The console lines from SetUp to TearDown.
  std::optional<ConsoleRecorder> console;
  void SetUp() override
  {
    TextureTest::SetUp();
    gTicks = 0;
    gTickStep = 0;
    TheoraTexture::smTickSource = testTicks;
    console.emplace();
  }
  void TearDown() override
  {
    console.reset();
    TheoraTexture::smTickSource = &Platform::getRealMilliseconds;
    TextureTest::TearDown();
  }
  // The last image uploaded into the video's texture holds its bitmap at the
  // top left (the texture is padded to powers of two).
  void expectUploaded(const TheoraTexture &video)
  {
    const TextureHandle &texture = *video.getTexture();
    ASSERT_NE(texture.getGLTexture(), 0u);
    const std::vector<FakeGL::Image> images = gl.imagesOf(texture.getGLTexture());
    ASSERT_FALSE(images.empty());
    const FakeGL::Image &last = images.back();
    const GBitmap &bitmap = *video.getBitmap();
    EXPECT_EQ(last.level, 0);
    EXPECT_EQ(last.format, GLenum(GL_RGB));
    ASSERT_EQ(last.width, S32(texture.getTexWidth()));
    ASSERT_EQ(last.height, S32(texture.getTexHeight()));
    const U32 rowBytes = bitmap.getWidth() * 3;
    for (U32 y = 0; y < bitmap.getHeight(); ++y)
      ASSERT_EQ(0, dMemcmp(&last.pixels[y * last.width * 3], bitmap.getAddress(0, y), rowBytes)) << "row " << y;
  }
  bool printed(const std::string &text) const { return console->has(text); }
  // The error lines that say something.
  std::vector<std::string> errors() const
  {
    std::vector<std::string> out;
    for (const std::string &line : console->atLeast(ConsoleLogEntry::Error))
      if (!line.empty())
        out.push_back(line);
    return out;
  }
};

ColorI pixel(const GBitmap &b, U32 x, U32 y)
{
  const U8 *p = b.getAddress(x, y);
  return ColorI(p[0], p[1], p[2]);
}

// Lossy coding moves flat colours a little.
constexpr S32 kTolerance = 8;
::testing::AssertionResult near(const GBitmap &b, U32 x, U32 y, ColorI want)
{
  const ColorI got = pixel(b, x, y);
  if (std::abs(got.red - want.red) <= kTolerance && std::abs(got.green - want.green) <= kTolerance &&
      std::abs(got.blue - want.blue) <= kTolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << U32(got.red) << " " << U32(got.green)
                                       << " " << U32(got.blue) << ", want " << U32(want.red) << " " << U32(want.green)
                                       << " " << U32(want.blue);
}

const ColorI kBlockColours[4] = {ColorI(255, 0, 0), ColorI(0, 255, 0), ColorI(0, 0, 255), ColorI(255, 255, 255)};
const ColorI kBlack(0, 0, 0), kWhite(255, 255, 255), kGrey(128, 128, 128);

// The frame number in the bit row (bits 0 to 5 lie inside a 50-wide picture).
S32 frameNumber(const GBitmap &b)
{
  S32 k = 0;
  for (U32 bit = 0; bit < 6; ++bit)
    if (pixel(b, 4 + 8 * bit, 20).green > 128)
      k |= 1 << bit;
  return k;
}

// Checks the pattern of frame k inside a picture of w x h at the top left.
void expectPattern(const GBitmap &b, S32 k, U32 w, U32 h)
{
  SCOPED_TRACE(testing::Message() << "frame " << k);
  for (U32 block = 0; block < 4 && 16 * block + 8 < w; ++block)
    EXPECT_TRUE(near(b, 16 * block + 8, 8, kBlockColours[block]));
  for (U32 bit = 0; 8 * bit + 4 < w; ++bit)
    EXPECT_TRUE(near(b, 8 * bit + 4, 20, (k >> bit) & 1 ? kWhite : kBlack));
  EXPECT_TRUE(near(b, 8, h - 4, kGrey));
  EXPECT_TRUE(near(b, w - 4, h - 4, kGrey));
}

std::vector<S32> range(S32 from, S32 to)
{
  std::vector<S32> v;
  for (S32 i = from; i < to; ++i)
    v.push_back(i);
  return v;
}

} // namespace

TEST_F(TheoraTextureTest, DecodesEveryFrameInOrderWithItsColours)
{
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), false));
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(video.isReady());
  EXPECT_FALSE(video.isPlaying());
  EXPECT_TRUE(printed("TheoraTexture - Loading file '" + dataPath("theora_64x48.ogv") + "'"));
  EXPECT_TRUE(printed("      - Frame content is 64x48 with offset (0,0)."));
  bool streamLine = false;
  for (const std::string &l : console->lines())
    streamLine |= l.find("   Ogg logical stream ") == 0 && l.find(" is Theora 64x48 25.00 fps video") != std::string::npos;
  EXPECT_TRUE(streamLine);

  // An unnamed, clamped texture that keeps its bitmap.
  const TextureHandle *texture = video.getTexture();
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->isValid());
  EXPECT_EQ(texture->getName(), nullptr);
  EXPECT_EQ(texture->getRecord()->kind, U32(TexFromBitmap));
  EXPECT_TRUE(texture->getRecord()->clamp);
  EXPECT_EQ(texture->getWidth(), 64u);
  EXPECT_EQ(texture->getHeight(), 48u);
  const GBitmap *bitmap = video.getBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap, texture->getBitmap());
  EXPECT_EQ(bitmap->getWidth(), 64u);
  EXPECT_EQ(bitmap->getHeight(), 48u);
  EXPECT_EQ(bitmap->getFormat(), GBitmap::FormatRGB24);
  EXPECT_EQ(bitmap->getNumMipLevels(), 1u);

  std::vector<S32> seen;
  std::vector<F32> times;
  while (video.getNextFrame(0.0f)) {
    video.convertFrame();
    const size_t uploads = gl.images.size();
    video.refreshTexture();
    EXPECT_EQ(gl.images.size(), uploads + 1);
    expectUploaded(video);
    seen.push_back(frameNumber(*bitmap));
    times.push_back(video.getNextFrameTime());
    expectPattern(*bitmap, seen.back(), 64, 48);
  }
  EXPECT_EQ(seen, range(0, 25));
  ASSERT_EQ(times.size(), 25u);
  for (size_t k = 0; k < times.size(); ++k)
    EXPECT_NEAR(times[k], 0.04 * (k + 1), 1e-4) << k;
  // Nothing new to upload after the end.
  const size_t uploads = gl.images.size();
  video.refreshTexture();
  EXPECT_EQ(gl.images.size(), uploads);
  EXPECT_EQ(frameNumber(*bitmap), 24);
}

TEST_F(TheoraTextureTest, OddSizeConvertsOnlyThePicture)
{
  // Coded 64 x 48, picture 50 x 38 at (0, 0).
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_50x38.ogv").c_str(), false));
  EXPECT_TRUE(printed("      - Frame content is 50x38 with offset (0,0)."));
  const GBitmap *bitmap = video.getBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->getWidth(), 64u);
  EXPECT_EQ(bitmap->getHeight(), 48u);

  std::vector<S32> seen;
  while (video.getNextFrame(0.0f)) {
    video.convertFrame();
    video.refreshTexture();
    seen.push_back(frameNumber(*bitmap));
    expectPattern(*bitmap, seen.back(), 50, 38);
    // The coded frame around the picture is not shown.
    for (U32 y = 0; y < 48; ++y)
      for (U32 x = y < 38 ? 50 : 0; x < 64; ++x)
        ASSERT_EQ(pixel(*bitmap, x, y), kBlack) << x << "," << y;
  }
  EXPECT_EQ(seen, range(0, 25));
}

TEST_F(TheoraTextureTest, PictureOffsetSelectsItsRectangle)
{
  // theora_offset.ogv is theora_64x48.ogv with the picture set to 50 x 38 at
  // (8, 6): its pixel (x, y) is the whole frame's (x + 8, y + 6).
  TheoraTexture whole, offset;
  ASSERT_TRUE(whole.setFile(dataPath("theora_64x48.ogv").c_str(), false));
  ASSERT_TRUE(offset.setFile(dataPath("theora_offset.ogv").c_str(), false));
  EXPECT_TRUE(printed("      - Frame content is 50x38 with offset (8,6)."));
  const GBitmap *w = whole.getBitmap(), *o = offset.getBitmap();
  ASSERT_EQ(o->getWidth(), 64u);
  ASSERT_EQ(o->getHeight(), 48u);

  S32 frames = 0;
  while (whole.getNextFrame(0.0f)) {
    ASSERT_TRUE(offset.getNextFrame(0.0f));
    whole.convertFrame();
    offset.convertFrame();
    whole.refreshTexture();
    offset.refreshTexture();
    for (U32 y = 0; y < 48; ++y) {
      for (U32 x = 0; x < 64; ++x) {
        if (x < 50 && y < 38)
          ASSERT_EQ(pixel(*o, x, y), pixel(*w, x + 8, y + 6)) << x << "," << y;
        else
          ASSERT_EQ(pixel(*o, x, y), kBlack) << x << "," << y;
      }
    }
    // Red from x 0 to 7, green from 8, blue from 24, white from 40; the bit row at y 10 to 17.
    EXPECT_TRUE(near(*o, 3, 4, kBlockColours[0]));
    EXPECT_TRUE(near(*o, 16, 4, kBlockColours[1]));
    EXPECT_TRUE(near(*o, 32, 4, kBlockColours[2]));
    EXPECT_TRUE(near(*o, 45, 4, kBlockColours[3]));
    EXPECT_TRUE(near(*o, 4, 14, (frames >> 1) & 1 ? kWhite : kBlack));
    ++frames;
  }
  EXPECT_FALSE(offset.getNextFrame(0.0f));
  EXPECT_EQ(frames, 25);
}

TEST_F(TheoraTextureTest, LateFramesAreDroppedUntilASecondHasPassed)
{
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), false));
  // One clock reading per decoded packet, each 40 ms on: frame k (due at
  // 0.04 (k + 1) s) is read at 0.54 + 0.04 k s, half a second late.
  gTicks = 540;
  gTickStep = 40;
  ASSERT_TRUE(video.getNextFrame(0.0f));
  // Frame 12 is the first read a second after the last shown time 0.
  EXPECT_NEAR(video.getNextFrameTime(), 0.52, 1e-4);
  video.convertFrame();
  video.refreshTexture();
  EXPECT_EQ(frameNumber(*video.getBitmap()), 12);
  // The clip ends (frame 24 at 1.5 s) before a second passes from 1.02.
  EXPECT_FALSE(video.getNextFrame(1.02f));

  // In time, nothing is dropped: the clock stays before the first frame's time.
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), false));
  gTicks = 30;
  gTickStep = 0;
  std::vector<S32> seen;
  while (video.getNextFrame(0.03f)) {
    video.convertFrame();
    video.refreshTexture();
    seen.push_back(frameNumber(*video.getBitmap()));
  }
  EXPECT_EQ(seen, range(0, 25));
}

TEST_F(TheoraTextureTest, NewFileStartsAgainAndKeepReusesTheTexture)
{
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), false));
  for (S32 k = 0; k < 5; ++k)
    ASSERT_TRUE(video.getNextFrame(0.0f));
  video.convertFrame();
  video.refreshTexture();
  EXPECT_EQ(frameNumber(*video.getBitmap()), 4);

  // The same file again starts at its first frame; keep shows it in the same bitmap.
  const GBitmap *kept = video.getBitmap();
  const U32 name = video.getTexture()->getGLTexture();
  ASSERT_TRUE(video.setFile(dataPath("theora_50x38.ogv").c_str(), false, true));
  EXPECT_EQ(video.getBitmap(), kept);
  EXPECT_EQ(video.getTexture()->getGLTexture(), name);
  ASSERT_TRUE(video.getNextFrame(0.0f));
  video.convertFrame();
  video.refreshTexture();
  EXPECT_EQ(frameNumber(*kept), 0);
  expectPattern(*kept, 0, 50, 38);
  // The new picture is smaller: what the last clip showed around it is gone.
  EXPECT_EQ(pixel(*kept, 56, 8), kBlack);

  // Without keep a new texture is made, and the old one goes.
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), false, false));
  ASSERT_NE(video.getBitmap(), nullptr);
  EXPECT_NE(video.getTexture()->getGLTexture(), name);
  EXPECT_FALSE(gl.isLive(name));
  ASSERT_TRUE(video.getNextFrame(0.0f));
  video.convertFrame();
  video.refreshTexture();
  EXPECT_EQ(frameNumber(*video.getBitmap()), 0);
  expectPattern(*video.getBitmap(), 0, 64, 48);
}

TEST_F(TheoraTextureTest, VorbisTrackIsReadButPlaysAsVideoOnly)
{
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_vorbis.ogv").c_str(), false));
  bool vorbisLine = false;
  for (const std::string &l : console->lines())
    vorbisLine |= l.find("   Ogg logical stream ") == 0 && l.find(" is Vorbis 1 channel 8000 Hz audio.") != std::string::npos;
  EXPECT_TRUE(vorbisLine);
  // No mixed Ogg stream source to play it: the clip goes on without audio.
  EXPECT_EQ(errors(), (std::vector<std::string>{"Could not alxCreateSource for oggMixedStream.\n"}));
  std::vector<S32> seen;
  while (video.getNextFrame(0.0f)) {
    video.convertFrame();
    video.refreshTexture();
    seen.push_back(frameNumber(*video.getBitmap()));
  }
  EXPECT_EQ(seen, range(0, 10));
}

// ---- playing on the decode thread ---------------------------------------------

namespace {
// Real time four times as fast, so the clip plays in a quarter of a second.
U32 fastTicks() { return Platform::getRealMilliseconds() * 4; }

// Uploads frames while the clip plays; answers the frame numbers shown.
std::vector<S32> playToEnd(TheoraTexture &video)
{
  std::vector<S32> seen;
  const GBitmap *bitmap = video.getBitmap();
  auto take = [&] {
    video.refreshTexture();
    // Black until the first frame arrives.
    if (pixel(*bitmap, 8, 8).red < 128)
      return;
    const S32 k = frameNumber(*bitmap);
    if (seen.empty() || seen.back() != k) {
      seen.push_back(k);
      expectPattern(*bitmap, k, 64, 48);
    }
  };
  while (video.isPlaying()) {
    take();
    std::this_thread::yield();
  }
  take();
  return seen;
}

::testing::AssertionResult ascendingWithin(const std::vector<S32> &seen, S32 count)
{
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] < 0 || seen[i] >= count || (i > 0 && seen[i] <= seen[i - 1]))
      return ::testing::AssertionFailure() << "frame " << seen[i] << " at " << i;
  }
  return ::testing::AssertionSuccess();
}
} // namespace

TEST_F(TheoraTextureTest, PlaysOnTheDecodeThreadIntoTheBitmap)
{
  TheoraTexture::smTickSource = fastTicks;
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), true));
  EXPECT_TRUE(video.isPlaying());
  const std::vector<S32> seen = playToEnd(video);
  // Frames may be dropped when the thread falls behind, but they come in order.
  EXPECT_FALSE(seen.empty());
  EXPECT_TRUE(ascendingWithin(seen, 25));
  EXPECT_FALSE(video.isPlaying());
  EXPECT_GT(video.getCurrentTime(), 0.9f);
  EXPECT_TRUE(errors().empty());
  expectUploaded(video);
}

TEST_F(TheoraTextureTest, StopsAndStartsAgain)
{
  TheoraTexture::smTickSource = fastTicks;
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), true));
  video.stopPlayback();
  EXPECT_FALSE(video.isPlaying());
  EXPECT_TRUE(video.isReady());

  // Playing again means opening the file again: it starts from the beginning.
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), true, true));
  const std::vector<S32> seen = playToEnd(video);
  EXPECT_FALSE(seen.empty());
  EXPECT_TRUE(ascendingWithin(seen, 25));

  // A clip that ended by itself starts again too. The kept bitmap shows the
  // last frame until the first new one comes.
  const S32 last = seen.back();
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), true, true));
  EXPECT_TRUE(video.isPlaying());
  std::vector<S32> again = playToEnd(video);
  if (!again.empty() && again.front() == last)
    again.erase(again.begin());
  ASSERT_FALSE(again.empty());
  EXPECT_LT(again.front(), last);
  EXPECT_TRUE(ascendingWithin(again, 25));

  // Destroyed while playing: the thread is stopped first.
  auto *playing = new TheoraTexture;
  ASSERT_TRUE(playing->setFile(dataPath("theora_vorbis.ogv").c_str(), true));
  delete playing;
}

// ---- damaged files ------------------------------------------------------------

namespace {
size_t find(const std::vector<U8> &f, const char *text, size_t length)
{
  for (size_t i = 0; i + length <= f.size(); ++i)
    if (dMemcmp(&f[i], text, length) == 0)
      return i;
  ADD_FAILURE() << "not in the file";
  return 0;
}

struct Damage {
  const char *name;
  std::vector<U8> bytes;
  std::vector<std::string> errors;
};

const char *kNoHeaders = "TheoraTexture::parseHeaders - No theora stream headers found.";
const char *kFailed = "TheoraTexture::setFile - Failed to parse Ogg headers";
} // namespace

TEST_F(TheoraTextureTest, DamagedFilesAreRefusedWithAnError)
{
  const std::vector<U8> clip = readFixture("theora_64x48.ogv");
  const auto pages = oggPages(clip);
  ASSERT_GE(pages.size(), 3u);

  std::vector<Damage> cases;
  cases.push_back({"empty", {}, {kNoHeaders, kFailed}});
  cases.push_back({"not ogg", readFixture("png_rgb.png"), {kNoHeaders, kFailed}});
  cases.push_back({"no theora stream", readFixture("vorbis_only.ogg"), {kNoHeaders, kFailed}});
  cases.push_back({"identification page only",
                   std::vector<U8>(clip.begin(), clip.begin() + pages[0].second),
                   {"TheoraTexture::parseHeaders - End of file while searching for codec headers.", kFailed}});
  {
    // The setup header's packet type changed, with valid page checksums.
    std::vector<U8> f = clip;
    f[find(f, "\x82theora", 7)] = 0x83;
    fixOggCrcs(f);
    cases.push_back({"bad setup header",
                     f,
                     {"TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream?  (failed to decode)",
                      kFailed}});
  }
  {
    // A frame of 65520 x 65520 pixels.
    std::vector<U8> f = clip;
    const size_t id = find(f, "\x80theora", 7);
    f[id + 10] = f[id + 12] = 0x0F;
    f[id + 11] = f[id + 13] = 0xFF;
    const U8 picture[6] = {0x00, 0xFF, 0xF0, 0x00, 0xFF, 0xF0};
    dMemcpy(&f[id + 14], picture, 6);
    f[id + 20] = f[id + 21] = 0;
    fixOggCrcs(f);
    cases.push_back({"huge frame",
                     f,
                     {"TheoraTexture::setFile - unusable image size 65520 x 65520 (at most 32768 on a side, 16777216 "
                      "pixels)."}});
  }

  for (const Damage &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = testFilePath(".ogv");
    writeWholeFile(path, c.bytes);
    console->clear();
    TheoraTexture video;
    EXPECT_FALSE(video.setFile(path.c_str(), true));
    EXPECT_EQ(errors(), c.errors);
    EXPECT_FALSE(video.isReady());
    EXPECT_FALSE(video.isPlaying());
    EXPECT_EQ(video.getTexture(), nullptr);
    EXPECT_EQ(video.getBitmap(), nullptr);
    EXPECT_FALSE(video.getNextFrame(0.0f));
    std::remove(path.c_str());
  }

  console->clear();
  TheoraTexture missing;
  EXPECT_FALSE(missing.setFile("no_such_clip.ogv"));
  EXPECT_EQ(errors(), (std::vector<std::string>{"TheoraTexture::setFile - Theora file 'no_such_clip.ogv' not found."}));
}

TEST_F(TheoraTextureTest, FailedFileKeepsTheTexture)
{
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), false));
  ASSERT_TRUE(video.getNextFrame(0.0f));
  video.convertFrame();
  video.refreshTexture();
  const GBitmap *kept = video.getBitmap();
  EXPECT_FALSE(video.setFile(dataPath("vorbis_only.ogg").c_str(), true, true));
  EXPECT_TRUE(video.isReady());
  EXPECT_FALSE(video.isPlaying());
  EXPECT_EQ(video.getBitmap(), kept);
  expectPattern(*kept, 0, 64, 48);
}

TEST_F(TheoraTextureTest, CutFilesPlayWhatTheyHold)
{
  const std::vector<U8> clip = readFixture("theora_64x48.ogv");
  const std::string path = testFilePath(".ogv");
  S32 opened = 0;
  for (size_t cut = 0; cut < clip.size(); cut += 61) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut);
    writeWholeFile(path, std::vector<U8>(clip.begin(), clip.begin() + cut));
    console->clear();
    TheoraTexture video;
    if (!video.setFile(path.c_str(), false)) {
      EXPECT_EQ(errors().size(), 2u);
      continue;
    }
    ++opened;
    EXPECT_TRUE(errors().empty());
    // The whole pages before the cut: the first frames, in order.
    std::vector<S32> seen;
    while (video.getNextFrame(0.0f)) {
      video.convertFrame();
      video.refreshTexture();
      seen.push_back(frameNumber(*video.getBitmap()));
    }
    EXPECT_EQ(seen, range(0, S32(seen.size())));
  }
  EXPECT_GT(opened, 0);
  std::remove(path.c_str());
}

TEST_F(TheoraTextureTest, CorruptBytesAreRefusedWithAnErrorOrPlayWithinTheirPicture)
{
  // Changed bytes in pages whose checksums are made valid again, so that
  // they reach the header and frame decoders: a refused file says why, an
  // accepted one keeps its bitmap the size of its texture.
  const std::vector<U8> clip = readFixture("theora_64x48.ogv");
  const std::string path = testFilePath(".ogv");
  S32 refused = 0;
  for (size_t at = 0; at < clip.size(); at += 47) {
    SCOPED_TRACE(testing::Message() << "byte " << at);
    std::vector<U8> f = clip;
    f[at] ^= U8(0x80 >> (at % 8));
    fixOggCrcs(f);
    writeWholeFile(path, f);
    console->clear();
    TheoraTexture video;
    if (!video.setFile(path.c_str(), false)) {
      EXPECT_FALSE(errors().empty());
      ++refused;
      continue;
    }
    const TextureHandle *texture = video.getTexture();
    ASSERT_NE(texture, nullptr);
    while (video.getNextFrame(0.0f)) {
      video.convertFrame();
      video.refreshTexture();
      ASSERT_NE(video.getBitmap(), nullptr);
      EXPECT_EQ(video.getBitmap()->getWidth(), texture->getWidth());
      EXPECT_EQ(video.getBitmap()->getHeight(), texture->getHeight());
    }
  }
  // The headers sit in the first pages: some of the changes break them.
  EXPECT_GT(refused, 0);
  std::remove(path.c_str());
}

TEST_F(TheoraTextureTest, ResurrectedTextureShowsTheLastFrame)
{
  TheoraTexture video;
  ASSERT_TRUE(video.setFile(dataPath("theora_64x48.ogv").c_str(), false));
  for (S32 k = 0; k < 6; ++k)
    ASSERT_TRUE(video.getNextFrame(0.0f));
  video.convertFrame();
  video.refreshTexture();
  TextureManager::makeZombie();
  TextureManager::resurrect();
  expectUploaded(video);
  EXPECT_EQ(frameNumber(*video.getBitmap()), 5);
}

TEST_F(TheoraTextureTest, NoTextureManagerNoVideo)
{
  TextureManager::destroy();
  TheoraTexture video;
  EXPECT_FALSE(video.setFile(dataPath("theora_64x48.ogv").c_str(), true));
  EXPECT_EQ(errors(), (std::vector<std::string>{"TheoraTexture::setFile - Could not make the video texture."}));
  EXPECT_FALSE(video.isReady());
  EXPECT_FALSE(video.isPlaying());
  EXPECT_EQ(video.getTexture(), nullptr);
}
