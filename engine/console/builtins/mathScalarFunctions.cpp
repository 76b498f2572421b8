// Script functions of random numbers, polynomial roots and scalar math.
#include <cmath>

#include "console/core/consoleRegistration.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"
#include "math/mSolver.h"
#include "platform/platform.h"

namespace {

char *returnBuffer()
{
  // Every text result in this file is printed here, so the next solver or mFloatLength call
  // overwrites the last one. The 256 given to dSprintf has to match this size.
  static char buffer[256];
  return buffer;
}

} // namespace

// ---- random numbers --------------------------------------------------------------

ConsoleFunction(setRandomSeed, void, 1, 2, "")
{
  S32 seed = argc > 1 ? dAtoi(argv[1]) : S32(Platform::getRealMilliseconds());
  mSeedGlobalRandom(seed);
}

ConsoleFunction(getRandomSeed, S32, 1, 1, "") { return gGlobalRandom.getSeed(); }

// getRandom() -> [0, 1); getRandom(max) -> integer in [0, max];
// getRandom(min, max) -> integer in [min, max] (the bounds swap when reversed).
// A span that wraps to 0 (max of -1, or the whole 32-bit range) gives the
// lower bound.
ConsoleFunction(getRandom, F32, 1, 3, "")
{
  if (argc == 1)
    return gGlobalRandom.randF();

  // With a single argument min stays 0.
  S32 min = 0, max;
  if (argc == 2) {
    max = dAtoi(argv[1]);
  } else {
    min = dAtoi(argv[1]);
    max = dAtoi(argv[2]);
    if (min > max)
      dSwap(min, max);
  }
  // The span is computed unsigned so that a wide range wraps instead of overflowing a signed
  // integer. For 3 and 7 the span is 5; a draw of 13 leaves a remainder of 3, and the result is 6.
  U32 draw = U32(gGlobalRandom.randI());
  U32 span = U32(max) - U32(min) + 1u;
  // Caught before the remainder below, since dividing by 0 is undefined.
  if (span == 0)
    return F32(min);
  return F32(S32(U32(min) + draw % span));
}

// ---- polynomial roots --------------------------------------------------------
// Every root slot is printed; slots beyond the root count print 0.

ConsoleFunction(mSolveQuadratic, const char *, 4, 4, "")
{
  // Both slots are printed whatever the count, so they start at zero rather than with leftover
  // stack contents. A script reads the first word to learn how many of the rest are roots.
  F32 x[2] = {0.0f, 0.0f};
  U32 n = mQuadraticRoots(dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]), x);
  char *ret = returnBuffer();
  dSprintf(ret, 256, "%d %g %g", S32(n), x[0], x[1]);
  return ret;
}

ConsoleFunction(mSolveCubic, const char *, 5, 5, "")
{
  F32 x[3] = {0.0f, 0.0f, 0.0f};
  U32 n = mCubicRoots(dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), x);
  char *ret = returnBuffer();
  dSprintf(ret, 256, "%d %g %g %g", S32(n), x[0], x[1], x[2]);
  return ret;
}

ConsoleFunction(mSolveQuartic, const char *, 6, 6, "")
{
  F32 x[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  U32 n = mQuarticRoots(dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]), x);
  char *ret = returnBuffer();
  dSprintf(ret, 256, "%d %g %g %g %g", S32(n), x[0], x[1], x[2], x[3]);
  return ret;
}

// ---- scalar math -----------------------------------------------------------------

ConsoleFunction(mFloor, S32, 2, 2, "") { return S32(std::floor(dAtof(argv[1]))); }

// Rounds up before the cast, which alone would cut toward zero: 1.2 gives 2 and -1.5 gives -1,
// where mFloor gives 1 and -2.
ConsoleFunction(mCeil, S32, 2, 2, "") { return S32(std::ceil(dAtof(argv[1]))); }

// (value, decimals): decimals outside 0..9 print nine.
ConsoleFunction(mFloatLength, const char *, 3, 3, "")
{
  S32 precision = dAtoi(argv[2]);
  if (precision < 0 || precision > 9)
    precision = 9;
  // A writable array, because the 0 at index 2 is replaced by the wanted digit; that is why the
  // precision has to be a single digit. 3.14159 with 2 decimals prints through "%.2f" as 3.14.
  char format[] = "%.0f";
  format[2] = char('0' + precision);
  char *ret = returnBuffer();
  dSprintf(ret, 256, format, dAtof(argv[1]));
  return ret;
}

ConsoleFunction(mAbs, F32, 2, 2, "") { return std::fabs(dAtof(argv[1])); }
ConsoleFunction(mSqrt, F32, 2, 2, "") { return std::sqrt(dAtof(argv[1])); }
ConsoleFunction(mPow, F32, 3, 3, "") { return std::pow(dAtof(argv[1]), dAtof(argv[2])); }
// The natural logarithm.
ConsoleFunction(mLog, F32, 2, 2, "") { return std::log(dAtof(argv[1])); }
// This and the other trigonometric functions work in radians; mDegToRad converts a script's
// degrees first.
ConsoleFunction(mSin, F32, 2, 2, "") { return std::sin(dAtof(argv[1])); }
ConsoleFunction(mCos, F32, 2, 2, "") { return std::cos(dAtof(argv[1])); }
ConsoleFunction(mTan, F32, 2, 2, "") { return std::tan(dAtof(argv[1])); }
ConsoleFunction(mAsin, F32, 2, 2, "") { return std::asin(dAtof(argv[1])); }
ConsoleFunction(mAcos, F32, 2, 2, "") { return std::acos(dAtof(argv[1])); }
// Two arguments, y then x, so that the quadrant is kept: (1, -1) gives about 2.356, where the arc
// tangent of the ratio would give -0.785.
ConsoleFunction(mAtan, F32, 3, 3, "") { return std::atan2(dAtof(argv[1]), dAtof(argv[2])); }
ConsoleFunction(mRadToDeg, F32, 2, 2, "") { return mRadToDeg(dAtof(argv[1])); }
ConsoleFunction(mDegToRad, F32, 2, 2, "") { return mDegToRad(dAtof(argv[1])); }
