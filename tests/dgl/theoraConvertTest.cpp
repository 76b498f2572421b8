// The pieces of the video texture that need no file: the YUV to RGB
// conversion of a picture rectangle, the frame double buffer between two
// threads, and the audio clock's buffer record.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "dglTestUtil.h"
#include "dgl/gBitmap.h"
#include "dgl/magicalPlinth.h"
#include "dgl/theoraConvert.h"
#include "dgl/theoraFrameBuffer.h"
#include "platform/platform.h"
#include "platform/platformThread.h"

namespace {

// Planes held in vectors of their exact size, so that a read outside them is
// caught by the address sanitizer build.
struct TestPlanes {
  std::vector<U8> y, u, v;
  YUVPlanes planes;
  // Luma w x h; chroma subsampled by (sx, sy) (1 or 2).
  TestPlanes(U32 w, U32 h, U32 sx, U32 sy, U8 (*lumaAt)(U32, U32), U8 (*uAt)(U32, U32), U8 (*vAt)(U32, U32))
  {
    const U32 cw = w / sx, ch = h / sy;
    y.resize(w * h);
    u.resize(cw * ch);
    v.resize(cw * ch);
    for (U32 j = 0; j < h; ++j)
      for (U32 i = 0; i < w; ++i)
        y[j * w + i] = lumaAt(i, j);
    for (U32 j = 0; j < ch; ++j)
      for (U32 i = 0; i < cw; ++i) {
        u[j * cw + i] = uAt(i, j);
        v[j * cw + i] = vAt(i, j);
      }
    planes.y = y.data();
    planes.u = u.data();
    planes.v = v.data();
    planes.yStride = S32(w);
    planes.uvStride = S32(cw);
    planes.yWidth = w;
    planes.yHeight = h;
    planes.uvWidth = cw;
    planes.uvHeight = ch;
  }
};

U8 lumaRamp(U32 x, U32 y) { return U8(20 + 9 * x + 23 * y); }
U8 uRamp(U32 x, U32 y) { return U8(60 + 31 * x + 17 * y); }
U8 vRamp(U32 x, U32 y) { return U8(200 - 13 * x - 29 * y); }

std::unique_ptr<GBitmap> filledBitmap(U32 w, U32 h, U8 fill)
{
  auto b = std::make_unique<GBitmap>(w, h, false, GBitmap::FormatRGB24);
  dMemset(b->bits, fill, b->byteSize);
  return b;
}

ColorI pixel(const GBitmap &b, U32 x, U32 y)
{
  const U8 *p = b.getAddress(x, y);
  return ColorI(p[0], p[1], p[2]);
}

// The studio-range BT.601 formula in floating point.
S32 clampRef(F64 v) { return v < 0 ? 0 : v > 255 ? 255 : S32(std::lround(v)); }
ColorI referenceRGB(S32 y, S32 u, S32 v)
{
  const F64 l = 1.164 * (y - 16);
  return ColorI(U8(clampRef(l + 1.596 * (v - 128))), U8(clampRef(l - 0.391 * (u - 128) - 0.813 * (v - 128))),
                U8(clampRef(l + 2.018 * (u - 128))), 255);
}

} // namespace

TEST(TheoraConvert, ColoursFollowTheStudioRangeFormula)
{
  // One pixel per sample triple: luma 1 x 1 with 4:4:4 chroma.
  for (S32 y = 0; y < 256; y += 17) {
    for (S32 u = 0; u < 256; u += 15) {
      for (S32 v = 0; v < 256; v += 15) {
        const U8 ys = U8(y), us = U8(u), vs = U8(v);
        YUVPlanes p;
        p.y = &ys;
        p.u = &us;
        p.v = &vs;
        p.yStride = p.uvStride = 1;
        p.yWidth = p.yHeight = p.uvWidth = p.uvHeight = 1;
        GBitmap out(1, 1, false, GBitmap::FormatRGB24);
        ASSERT_EQ(convertPicture(p, 0, 0, 1, 1, out), 1u);
        const ColorI got = pixel(out, 0, 0), want = referenceRGB(y, u, v);
        EXPECT_NEAR(got.red, want.red, 2) << y << " " << u << " " << v;
        EXPECT_NEAR(got.green, want.green, 2) << y << " " << u << " " << v;
        EXPECT_NEAR(got.blue, want.blue, 2) << y << " " << u << " " << v;
      }
    }
  }
}

TEST(TheoraConvert, NeutralChromaGivesTheLumaTableGrey)
{
  const struct {
    U8 y, grey;
  } cases[] = {{16, 0}, {235, 254}, {255, 255}, {0, 0}, {128, 130}};
  for (const auto &c : cases) {
    const U8 ys[4] = {c.y, c.y, c.y, c.y}, neutral = 128;
    YUVPlanes p;
    p.y = ys;
    p.u = p.v = &neutral;
    p.yStride = 2;
    p.uvStride = 1;
    p.yWidth = p.yHeight = 2;
    p.uvWidth = p.uvHeight = 1;
    GBitmap out(2, 2, false, GBitmap::FormatRGB24);
    convertPicture(p, 0, 0, 2, 2, out);
    for (U32 i = 0; i < 2; ++i)
      EXPECT_EQ(pixel(out, i, 1), ColorI(c.grey, c.grey, c.grey)) << "Y " << U32(c.y);
  }
}

TEST(TheoraConvert, PictureRectangleComesFromItsOffsetOnly)
{
  // 4:2:0 planes of 16 x 12; the whole frame converted is the reference.
  TestPlanes t(16, 12, 2, 2, lumaRamp, uRamp, vRamp);
  auto whole = filledBitmap(16, 12, 0);
  ASSERT_EQ(convertPicture(t.planes, 0, 0, 16, 12, *whole), 12u);

  const struct {
    U32 x, y, w, h;
  } rects[] = {{0, 0, 16, 12}, {4, 2, 10, 8}, {3, 5, 7, 7}, {6, 6, 10, 6}, {15, 11, 1, 1}};
  for (const auto &r : rects) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " at " << r.x << "," << r.y);
    // The bitmap is larger than the picture; what lies outside it is kept.
    auto out = filledBitmap(18, 13, 0x5A);
    EXPECT_EQ(convertPicture(t.planes, r.x, r.y, r.w, r.h, *out), r.h);
    for (U32 j = 0; j < out->getHeight(); ++j) {
      for (U32 i = 0; i < out->getWidth(); ++i) {
        if (i < r.w && j < r.h)
          ASSERT_EQ(pixel(*out, i, j), pixel(*whole, r.x + i, r.y + j)) << i << "," << j;
        else
          ASSERT_EQ(pixel(*out, i, j), ColorI(0x5A, 0x5A, 0x5A)) << i << "," << j;
      }
    }
  }
}

TEST(TheoraConvert, RectangleIsClippedToThePlanesAndTheBitmap)
{
  TestPlanes t(16, 12, 2, 2, lumaRamp, uRamp, vRamp);
  auto whole = filledBitmap(16, 12, 0);
  convertPicture(t.planes, 0, 0, 16, 12, *whole);

  // Past the planes: only the part inside them.
  auto wide = filledBitmap(32, 32, 0x11);
  EXPECT_EQ(convertPicture(t.planes, 10, 8, 20, 20, *wide), 4u);
  EXPECT_EQ(pixel(*wide, 5, 3), pixel(*whole, 15, 11));
  EXPECT_EQ(pixel(*wide, 6, 0), ColorI(0x11, 0x11, 0x11));
  EXPECT_EQ(pixel(*wide, 0, 4), ColorI(0x11, 0x11, 0x11));

  // A bitmap smaller than the picture takes its top-left part.
  auto small = filledBitmap(5, 3, 0);
  EXPECT_EQ(convertPicture(t.planes, 2, 2, 12, 8, *small), 3u);
  EXPECT_EQ(pixel(*small, 4, 2), pixel(*whole, 6, 4));

  // An offset outside the planes converts nothing.
  auto none = filledBitmap(4, 4, 0x22);
  EXPECT_EQ(convertPicture(t.planes, 16, 0, 4, 4, *none), 0u);
  EXPECT_EQ(convertPicture(t.planes, 0, 12, 4, 4, *none), 0u);
  EXPECT_EQ(pixel(*none, 0, 0), ColorI(0x22, 0x22, 0x22));

  // Chroma planes that cover less than the luma limit the area to theirs.
  YUVPlanes shortChroma = t.planes;
  shortChroma.uvHeight = 4; // rows 0 to 7 of the luma
  auto cut = filledBitmap(16, 12, 0x33);
  EXPECT_EQ(convertPicture(shortChroma, 0, 0, 16, 12, *cut), 8u);
  EXPECT_EQ(pixel(*cut, 0, 8), ColorI(0x33, 0x33, 0x33));
}

TEST(TheoraConvert, NegativeStridesAndUnsubsampledChroma)
{
  TestPlanes t(8, 6, 2, 2, lumaRamp, uRamp, vRamp);
  auto topDown = filledBitmap(8, 6, 0);
  convertPicture(t.planes, 0, 0, 8, 6, *topDown);

  // The same picture stored bottom-up, addressed from its top row.
  std::vector<U8> y(t.y.rbegin(), t.y.rend()), u, v;
  for (S32 row = 2; row >= 0; --row) {
    u.insert(u.end(), t.u.begin() + row * 4, t.u.begin() + row * 4 + 4);
    v.insert(v.end(), t.v.begin() + row * 4, t.v.begin() + row * 4 + 4);
  }
  for (S32 row = 0; row < 6; ++row)
    std::reverse(y.begin() + row * 8, y.begin() + row * 8 + 8);
  YUVPlanes flipped = t.planes;
  flipped.y = y.data() + 5 * 8;
  flipped.u = u.data() + 2 * 4;
  flipped.v = v.data() + 2 * 4;
  flipped.yStride = -8;
  flipped.uvStride = -4;
  auto bottomUp = filledBitmap(8, 6, 0);
  convertPicture(flipped, 0, 0, 8, 6, *bottomUp);
  EXPECT_EQ(0, dMemcmp(topDown->bits, bottomUp->bits, topDown->byteSize));

  // 4:4:4: every pixel has its own chroma.
  TestPlanes full(4, 2, 1, 1, lumaRamp, uRamp, vRamp);
  auto out = filledBitmap(4, 2, 0);
  convertPicture(full.planes, 1, 0, 3, 2, *out);
  for (U32 j = 0; j < 2; ++j)
    for (U32 i = 0; i < 3; ++i) {
      const ColorI want = referenceRGB(lumaRamp(i + 1, j), uRamp(i + 1, j), vRamp(i + 1, j));
      EXPECT_NEAR(pixel(*out, i, j).red, want.red, 2);
      EXPECT_NEAR(pixel(*out, i, j).blue, want.blue, 2);
    }
}

// ---- the frame double buffer ----------------------------------------------------

namespace {
struct Writer {
  TheoraFrameBuffer *frames;
  U32 count;
};
// Fills every byte of each frame with its number, 1 to count, and publishes it.
U32 writeFrames(void *arg)
{
  Writer *w = static_cast<Writer *>(arg);
  for (U32 k = 1; k <= w->count; ++k) {
    GBitmap *back = w->frames->getBackFrame();
    for (U32 i = 0; i < back->byteSize; ++i)
      back->bits[i] = U8(k);
    w->frames->publish();
  }
  return 0;
}
} // namespace

TEST(TheoraFrameBuffer, ReaderNeverSeesAFrameBeingWritten)
{
  TheoraFrameBuffer frames;
  // Frames large enough that writing one takes a while.
  frames.allocate(256, 256);
  GBitmap shown(256, 256, false, GBitmap::FormatRGB24);
  EXPECT_FALSE(frames.copyNewFrame(shown)); // nothing published yet

  Writer w{&frames, 200};
  Thread writer(writeFrames, &w, true);
  U32 last = 0, copies = 0;
  while (last < w.count) {
    if (!frames.copyNewFrame(shown))
      continue;
    ++copies;
    const U8 k = shown.bits[0];
    const U8 *begin = shown.bits, *end = shown.bits + shown.byteSize;
    const U8 *other = std::find_if(begin, end, [k](U8 b) { return b != k; });
    ASSERT_EQ(other, end) << "frame " << U32(k) << " torn at byte " << (other - begin);
    // Newer than the one before, never the same twice.
    ASSERT_GT(k, last);
    last = k;
  }
  EXPECT_GE(copies, 1u);
  EXPECT_FALSE(frames.copyNewFrame(shown));
}

TEST(TheoraFrameBuffer, AllocateGivesBlackFramesAndDropsAPublishedOne)
{
  TheoraFrameBuffer frames;
  frames.allocate(4, 2);
  dMemset(frames.getBackFrame()->bits, 0x7F, frames.getBackFrame()->byteSize);
  frames.publish();
  frames.allocate(4, 2);
  GBitmap shown(4, 2, false, GBitmap::FormatRGB24);
  EXPECT_FALSE(frames.copyNewFrame(shown));
  frames.publish();
  ASSERT_TRUE(frames.copyNewFrame(shown));
  for (U32 i = 0; i < shown.byteSize; ++i)
    EXPECT_EQ(shown.bits[i], 0);
  // A bitmap of another size is not written.
  GBitmap other(2, 2, false, GBitmap::FormatRGB24);
  frames.publish();
  EXPECT_FALSE(frames.copyNewFrame(other));
}

// ---- the audio clock's record ---------------------------------------------------

TEST(MagicalPlinth, AdvancesByTheBufferAndEveryOlderOne)
{
  MagicalPlinth clock;
  clock.addBuffer(1, 0.5);
  clock.addBuffer(2, 0.25);
  // The source moves to 2 before 1 was ever asked for: both count now.
  EXPECT_DOUBLE_EQ(clock.advancetime(2), 0.75);
  EXPECT_DOUBLE_EQ(clock.advancetime(2), 0.0);
  EXPECT_EQ(clock.getCount(), 0u);

  clock.addBuffer(1, 0.5);
  clock.addBuffer(2, 0.25);
  clock.addBuffer(1, 0.125); // buffer 1 queued again, newest
  EXPECT_DOUBLE_EQ(clock.advancetime(1), 0.5);  // its oldest record only
  EXPECT_DOUBLE_EQ(clock.advancetime(2), 0.25);
  EXPECT_DOUBLE_EQ(clock.advancetime(1), 0.125);
  EXPECT_EQ(clock.getCount(), 0u);
}

TEST(MagicalPlinth, UnknownBufferWarnsAndClearForgetsEverything)
{
  MagicalPlinth clock;
  ConsoleCapture console;
  // No buffer playing at the start: nothing, quietly.
  EXPECT_DOUBLE_EQ(clock.advancetime(-1), 0.0);
  EXPECT_FALSE(console.contains("no last occurrence"));

  clock.addBuffer(3, 1.0);
  EXPECT_DOUBLE_EQ(clock.advancetime(9), 0.0);
  EXPECT_TRUE(console.contains("MagicalPlinth::advancetime - no last occurrence for buffer 9 found!"));
  EXPECT_EQ(clock.getCount(), 1u);

  clock.clear();
  EXPECT_EQ(clock.getCount(), 0u);
  EXPECT_DOUBLE_EQ(clock.advancetime(3), 0.0);
  // Records come from the pool again after it was emptied.
  for (U32 i = 0; i < 2000; ++i)
    clock.addBuffer(i, 0.001);
  EXPECT_EQ(clock.getCount(), 2000u);
  EXPECT_NEAR(clock.advancetime(1999), 2.0, 1e-9);
  EXPECT_EQ(clock.getCount(), 0u);
}
