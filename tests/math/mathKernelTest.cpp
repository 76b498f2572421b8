/*
 * Covers the installable math kernels and a set of scalar helpers. Math::init takes a mask of
 * wanted features and a mask of what the processor has, prints what it installs, and points the
 * globals mMatrixMul and mMatrixMulPoint4F at the chosen versions. Tests watch those pointers and
 * the captured console lines, and since the pointers are shared by the whole process, tests that
 * call init hold a PlainKernelsAfter. Tests that need SSE kernels first ask what the real
 * processor offers. The helper tests compare against values worked out by hand.
 */
#include "mathTestUtil.h"

#include "math/mMath.h"
#include "math/mPlane.h"
#include "platform/platformProcessor.h"

#include <algorithm>

namespace {

// A copy of the two kernel pointers, so a test can still call or compare one set after a later
// init has replaced the globals.
struct Slots {
  void (*mul)(const MatrixF &, const MatrixF &, MatrixF &);
  void (*mulPoint4F)(const MatrixF &, const Point4F &, Point4F &);
};

Slots currentSlots() { return {mMatrixMul, mMatrixMulPoint4F}; }

// Puts the plain kernels back when a test ends.
struct PlainKernelsAfter {
  // Being a destructor, it also runs when a failed ASSERT leaves the test early.
  ~PlainKernelsAfter() { Math::init(Math::PropC, Math::PropC); }
};

// What this processor has, from its detection (run once).
U32 detectedProperties()
{
  // The static initializer runs Processor::init on the first call and not again; the comma
  // operator throws its result away and stores true.
  static const bool detected = (Processor::init(), true);
  (void)detected;
  return Math::detectProperties();
}

bool haveSSE() { return (detectedProperties() & Math::PropSSE) != 0; }

} // namespace

TEST(MathKernel, InitReportsEachInstalledExtension)
{
  PlainKernelsAfter restore;
  // The first mask is what is asked for, the second what the processor has. Asking for 0 takes all
  // the processor has, so the second case gets FPU and MMX. In the third, MMX and SSE are missing
  // from the processor and FPU was not asked for, which leaves the C and assembly lines alone.
  struct Case {
    U32 properties, processor;
    std::vector<std::string> lines;
  } cases[] = {
    {Math::PropC, Math::PropC,
     {"Math Init:", "   Installing Standard C extensions", "   Installing Assembly extensions", " "}},
    {0, Math::PropC | Math::PropFPU | Math::PropMMX,
     {"Math Init:", "   Installing Standard C extensions", "   Installing Assembly extensions",
      "   Installing FPU extensions", "   Installing MMX extensions", " "}},
    // Asked-for features the processor lacks are dropped.
    {Math::PropC | Math::PropMMX | Math::PropSSE, Math::PropC | Math::PropFPU,
     {"Math Init:", "   Installing Standard C extensions", "   Installing Assembly extensions", " "}},
  };
  for (const Case &c : cases) {
    // Declared inside the loop so that each case is compared with its own lines only.
    ConsoleCapture capture;
    Math::init(c.properties, c.processor);
    EXPECT_EQ(capture.get(), c.lines);
  }
}

TEST(MathKernel, SSEReplacesTheMatrixProductOnlyWhenThereAndAskedFor)
{
  // The processor mask is passed by hand below, so init would not notice hardware without SSE; the
  // real detection has to be asked first.
  if (!haveSSE())
    GTEST_SKIP() << "no SSE";
  PlainKernelsAfter restore;
  Math::init(Math::PropC, Math::PropC);
  Slots plain = currentSlots();

  {
    ConsoleCapture capture;
    Math::init(0, Math::PropC | Math::PropSSE);
    // Guards the index below: size() is unsigned, and size() - 2 would wrap round for fewer than
    // two lines.
    ASSERT_GE(capture.get().size(), 2u);
    // The output ends with a line holding a single space, so the last extension is the line before
    // it.
    EXPECT_EQ(capture.get()[capture.get().size() - 2], "   Installing SSE extensions");
  }
  EXPECT_NE(mMatrixMul, plain.mul);
  EXPECT_NE(mMatrixMulPoint4F, plain.mulPoint4F);

  // Not asked for: the plain versions come back.
  Math::init(Math::PropC | Math::PropFPU, Math::PropC | Math::PropSSE);
  EXPECT_EQ(mMatrixMul, plain.mul);
  EXPECT_EQ(mMatrixMulPoint4F, plain.mulPoint4F);
}

TEST(MathKernel, SSEVersionsMatchThePlainOnes)
{
  if (!haveSSE())
    GTEST_SKIP() << "no SSE";
  PlainKernelsAfter restore;
  Math::init(Math::PropC, Math::PropC);
  // Must be copied between the two init calls, because the second one overwrites the globals.
  Slots plain = currentSlots();
  Math::init(Math::PropSSE, Math::PropC | Math::PropSSE);
  Slots sse = currentSlots();

  TestValues v(1234);
  for (S32 n = 0; n < 200; n++) {
    MatrixF a = v.matrix(100.0f), b = v.matrix(100.0f);
    MatrixF outPlain, outSSE;
    plain.mul(a, b, outPlain);
    sse.mul(a, b, outSSE);
    // The tolerance is absolute near zero and relative for large values: 1e-5 for an element of 0,
    // about 0.2 for one of 20000.
    for (S32 i = 0; i < 16; i++)
      EXPECT_NEAR(outSSE.m[i], outPlain.m[i], 1e-5f * (1.0f + std::fabs(outPlain.m[i])));

    Point4F p(v.next(100.0f), v.next(100.0f), v.next(100.0f), v.next(100.0f)), pPlain, pSSE;
    plain.mulPoint4F(a, p, pPlain);
    sse.mulPoint4F(a, p, pSSE);
    EXPECT_NEAR(pSSE.x, pPlain.x, 1e-5f * (1.0f + std::fabs(pPlain.x)));
    EXPECT_NEAR(pSSE.y, pPlain.y, 1e-5f * (1.0f + std::fabs(pPlain.y)));
    EXPECT_NEAR(pSSE.z, pPlain.z, 1e-5f * (1.0f + std::fabs(pPlain.z)));
    EXPECT_NEAR(pSSE.w, pPlain.w, 1e-5f * (1.0f + std::fabs(pPlain.w)));
  }

  // Unaligned matrices are fine.
  alignas(16) F32 raw[3 * 16 + 1];
  // raw starts on a 16-byte boundary, so one float further on is certain to be off it. The spare
  // element in raw leaves room for the shift.
  MatrixF *ua = reinterpret_cast<MatrixF *>(raw + 1);
  *ua = v.matrix();
  MatrixF b = v.matrix(), outPlain, outSSE;
  plain.mul(*ua, b, outPlain);
  sse.mul(*ua, b, outSSE);
  expectMatrixNear(outSSE, outPlain, 1e-4f);
}

TEST(MathKernel, MathInitScriptFunctionReadsExtensionNames)
{
  PlainKernelsAfter restore;
  U32 detected = detectedProperties();
  {
    ConsoleCapture capture;
    callScript({"mathInit", "c", "bogus"});
    ASSERT_FALSE(capture.get().empty());
    EXPECT_EQ(capture.get()[0], "Error: MathInit(): ignoring unknown math extension 'bogus'");
    EXPECT_EQ(capture.get()[1], "Math Init:");
    // One error line plus four plain ones: the heading, the C line, the assembly line and the
    // closing space. The unknown name does not stop "c" from being used.
    EXPECT_EQ(capture.get().size(), 5u); // only the plain lines follow
  }
  // The part above holds on any processor, so the SSE part is left out by a condition instead of
  // skipping the whole test.
  if (detected & Math::PropSSE) {
    Math::init(Math::PropC, Math::PropC);
    auto plainMul = mMatrixMul;
    callScript({"mathInit", "sse"});
    EXPECT_NE(mMatrixMul, plainMul);
    // Names match in either case: "c" was accepted above and "C" is here.
    callScript({"mathInit", "C"});
    EXPECT_EQ(mMatrixMul, plainMul);
    // DETECT ends the list: everything the processor has.
    callScript({"mathInit", "DETECT", "C"});
    EXPECT_NE(mMatrixMul, plainMul);
    // Goes back to the plain kernel first; otherwise the check after the call without names could
    // pass on the pointer left by DETECT.
    callScript({"mathInit", "C"});
    callScript({"mathInit"});
    EXPECT_NE(mMatrixMul, plainMul);
  }
}

TEST(MathKernel, MulDivFormsTheProductIn64Bits)
{
  // 2000000000 * 3 is 6000000000, too large for 32 bits, yet the quotient 1500000000 fits. The
  // last two cases fix the rounding toward zero: 21 / 2 gives 10 and -21 / 2 gives -10.
  struct Case {
    S32 a, b, c, expected;
  } cases[] = {{2000000000, 3, 4, 1500000000}, {-2000000000, 3, 4, -1500000000}, {7, 3, 2, 10}, {-7, 3, 2, -10}};
  for (const Case &c : cases)
    EXPECT_EQ(mMulDivS32(c.a, c.b, c.c), c.expected);
  EXPECT_EQ(mMulDivU32(4000000000u, 3u, 4u), 3000000000u);
}

TEST(MathKernel, CatmullRomPassesThroughTheInnerPoints)
{
  // The curve runs from the second point at t = 0 to the third at t = 1; the outer values 5 and 9
  // must not show at the ends.
  EXPECT_FLOAT_EQ(mCatmullRom(0.0f, 5, 1, 2, 9), 1.0f);
  EXPECT_FLOAT_EQ(mCatmullRom(1.0f, 5, 1, 2, 9), 2.0f);
  // Collinear points give the straight line.
  EXPECT_FLOAT_EQ(mCatmullRom(0.5f, 0, 1, 2, 3), 1.5f);
}

TEST(MathKernel, Normalization)
{
  // A zero vector has no direction to keep, and the result is the unit z axis instead of a
  // division by zero.
  Point3F zero(0, 0, 0);
  zero.normalize();
  EXPECT_EQ(zero, Point3F(0, 0, 1));
  Point3F p(3, 0, 4);
  p.normalize();
  expectNear(p, Point3F(0.6f, 0, 0.8f));
  // With an argument, the vector is brought to that length: (0.6, 0, 0.8) becomes (6, 0, 8).
  p.normalize(10.0f);
  expectNear(p, Point3F(6, 0, 8));

  Point2F q(3, 4);
  q.normalize();
  EXPECT_FLOAT_EQ(q.x, 0.6f);
  q.normalize(5.0f);
  EXPECT_FLOAT_EQ(q.y, 4.0f);

  Point2D d(0, -2);
  d.normalize();
  EXPECT_DOUBLE_EQ(d.y, -1.0);
  d.normalize(3.0);
  EXPECT_DOUBLE_EQ(d.y, -3.0);

  Point3D e(2, 0, 0);
  e.normalize();
  EXPECT_DOUBLE_EQ(e.x, 1.0);
  e.normalize(0.5);
  EXPECT_DOUBLE_EQ(e.x, 0.5);
}

TEST(MathKernel, Interpolation)
{
  Point3F out;
  out.interpolate(Point3F(0, 10, -2), Point3F(4, 20, 2), 0.25f);
  expectNear(out, Point3F(1, 12.5f, -1));
  Point3D d;
  d.interpolate(Point3D(0, 0, 0), Point3D(2, 4, 8), 0.5);
  EXPECT_DOUBLE_EQ(d.z, 4.0);
}

TEST(MathKernel, BulkDotsFollowTheStrideAndIndices)
{
  // The extra floats make the stride larger than a Point3F, and their value 99 would spoil the
  // dots if the kernel walked the points as a packed array.
  struct Vertex {
    Point3F pos;
    F32 u, v;
  };
  Vertex verts[7];
  for (S32 i = 0; i < 7; i++)
    verts[i] = {Point3F(F32(i), 1.0f, -F32(i)), 99.0f, 99.0f};
  Point3F ref(1, 2, 3);
  F32 out[7];
  // The stride is in bytes. Vertex i gives i + 2 - 3i, so vertex 6 gives -10.
  mBulkDot3F(ref, &verts[0].pos, 7, sizeof(Vertex), out);
  for (S32 i = 0; i < 7; i++)
    EXPECT_FLOAT_EQ(out[i], F32(i) + 2.0f - 3.0f * F32(i)) << i;

  // Out of order and with 3 twice: results are stored by position in this list, so outIndexed[0]
  // is the dot of vertex 6.
  const S32 index[6] = {6, 0, 3, 3, 1, 5};
  F32 outIndexed[6];
  mBulkDot3FIndexed(ref, &verts[0].pos, 6, sizeof(Vertex), index, outIndexed);
  for (S32 i = 0; i < 6; i++)
    EXPECT_FLOAT_EQ(outIndexed[i], out[index[i]]) << i;
}

// The processor record decides which kernels the detecting init installs.
TEST(MathKernel, DetectionTakesTheProcessorRecord)
{
  PlainKernelsAfter restore;
  // The record is global and gets overwritten below, so it is copied here and put back after the
  // loop.
  const ProcessorInfo saved = PlatformSystemInfo.processor;
  struct Case {
    U32 record;
    bool fpu, sse;
  } cases[] = {
      {Processor::PortableCode, false, false},
      {Processor::PortableCode | Processor::FPU | Processor::TimeStampCounter, true, false},
      {Processor::PortableCode | Processor::FPU | Processor::SSE, true, true},
  };
  for (const Case &c : cases) {
    PlatformSystemInfo.processor.properties = c.record;
    // Each case starts from the plain kernel, which is the baseline for the pointer check. It runs
    // before the capture starts, so its lines are not searched.
    Math::init(Math::PropC, Math::PropC);
    auto plainMul = mMatrixMul;
    ConsoleCapture capture;
    // Without arguments, init works from the record set above. The test compares the resulting
    // pointer and never calls it, so the record can name SSE whatever the real processor has.
    Math::init();
    const std::vector<std::string> &lines = capture.get();
    auto has = [&](const char *line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_EQ(has("   Installing FPU extensions"), c.fpu) << c.record;
    EXPECT_EQ(has("   Installing SSE extensions"), c.sse) << c.record;
    EXPECT_EQ(mMatrixMul != plainMul, c.sse) << c.record;
  }
  PlatformSystemInfo.processor = saved;
}
