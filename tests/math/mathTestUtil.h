// Helpers of the math tests: calling script functions by name, capturing
// console lines, comparing vectors and matrices.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "math/mMath.h"
#include "math/mMatrix.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "support/consoleRecorder.h"

// Con::init points the math's start-up lines at the console; these tests call
// the math without it, so they point them there themselves.
inline const bool gMathReportsToConsole = (Math::reportHook = [](const char *line) { Con::printf("%s", line); }, true);

// Calls the global script function args[0] with the given arguments (the
// name counts) and returns its result text as the console would.
inline std::string callScript(std::vector<const char *> args)
{
  S32 argc = S32(args.size());
  for (ConsoleRegistration *r = ConsoleRegistration::first; r; r = r->next) {
    if (r->className || dStricmp(r->funcName, args[0]) != 0)
      continue;
    EXPECT_TRUE(argc >= r->mina && (r->maxa == 0 || argc <= r->maxa)) << args[0] << " argc " << argc;
    char buf[64];
    if (r->sc)
      return r->sc(nullptr, argc, args.data());
    if (r->fc) {
      dSprintf(buf, sizeof(buf), "%g", r->fc(nullptr, argc, args.data()));
      return buf;
    }
    if (r->ic) {
      dSprintf(buf, sizeof(buf), "%d", r->ic(nullptr, argc, args.data()));
      return buf;
    }
    if (r->bc)
      return r->bc(nullptr, argc, args.data()) ? "1" : "0";
    r->vc(nullptr, argc, args.data());
    return "";
  }
  ADD_FAILURE() << "no script function " << args[0];
  return "";
}

inline std::vector<F32> parseNumbers(const std::string &text)
{
  std::vector<F32> out;
  const char *p = text.c_str();
  char *end;
  for (;;) {
    F32 v = std::strtof(p, &end);
    if (end == p)
      break;
    out.push_back(v);
    p = end;
  }
  return out;
}

// Collects the console lines printed while it lives (the shared recorder).
class ConsoleCapture : public ConsoleRecorder {
public:
  const std::vector<std::string> &get() const { return lines(); }
};

inline void expectNear(const Point3F &a, const Point3F &b, F32 tol = 1e-5f)
{
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

inline void expectMatrixNear(const MatrixF &a, const MatrixF &b, F32 tol = 1e-5f)
{
  for (S32 i = 0; i < 16; i++)
    EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

inline MatrixF makeMatrix(std::initializer_list<F32> values)
{
  MatrixF m;
  S32 i = 0;
  for (F32 v : values)
    m.m[i++] = v;
  return m;
}

// Puts the global generator back to the state it had.
struct GlobalRandomGuard {
  S32 seed = gGlobalRandom.getSeed(), journal = gJournalSeed;
  ~GlobalRandomGuard()
  {
    gGlobalRandom.setSeed(seed);
    gJournalSeed = journal;
  }
};

// A reproducible source of test values in [-range, range).
class TestValues {
public:
  explicit TestValues(S32 seed) : mGen(seed) {}
  F32 next(F32 range = 10.0f) { return (mGen.randF() * 2.0f - 1.0f) * range; }
  Point3F point(F32 range = 10.0f)
  {
    F32 x = next(range), y = next(range);
    return Point3F(x, y, next(range));
  }
  MatrixF matrix(F32 range = 10.0f)
  {
    MatrixF m;
    for (F32 &v : m.m)
      v = next(range);
    return m;
  }
  // A rotation (from Euler angles) with a translation.
  MatrixF rigid()
  {
    EulerF e = point(3.0f);
    return MatrixF(e, point());
  }

private:
  MRandomLCG mGen;
};
