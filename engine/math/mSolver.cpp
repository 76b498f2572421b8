// Quadratic, cubic (Cardano) and quartic (Ferrari) solvers.
#include "math/mSolver.h"

#include <cmath>

#include "math/mMathFn.h"
#include "platform/platform.h"

namespace {

constexpr F32 kThird = 0.33333334f;
constexpr F32 kTwo27th = 0.074074075f;
constexpr F32 kPiThird = 1.0471975511965976f;

inline bool nearZero(F32 v) { return mIsNearZero(v, 1e-8f); }

// Near zero against the size of the terms that v is the difference of.
inline bool nearZeroAgainst(F32 v, F32 scale) { return nearZero(v) || std::fabs(v) <= 1e-5f * scale; }

// For each position in order, every later smaller root is swapped into it.
void sortRoots(F32 *x, U32 n)
{
  for (U32 i = 0; i < n; i++)
    for (U32 j = i + 1; j < n; j++)
      if (x[j] < x[i])
        dSwap(x[i], x[j]);
}

U32 quadraticRoots_C(F32 a, F32 b, F32 c, F32 *x)
{
  if (nearZero(a)) {
    if (nearZero(b))
      return 0;
    x[0] = -c / b;
    return 1;
  }
  F32 disc = b * b - 4.0f * a * c;
  if (nearZero(disc)) {
    x[0] = -b / (2.0f * a);
    return 1;
  }
  if (disc < 0.0f)
    return 0;
  F32 f = 1.0f / (2.0f * a);
  F32 root = std::sqrt(disc);
  F32 r0 = (root - b) * f, r1 = (-b - root) * f;
  if (r0 < r1) {
    x[0] = r0, x[1] = r1;
  } else {
    x[0] = r1, x[1] = r0;
  }
  return 2;
}

U32 cubicRoots_C(F32 a, F32 b, F32 c, F32 d, F32 *x)
{
  if (nearZero(a))
    return mQuadraticRoots(b, c, d, x);

  // x = y - s/3 gives y^3 + 3p y + 2q = 0.
  F32 A = 1.0f / a;
  F32 s = A * b;
  F32 sq = s * s;
  F32 p = (A * c - sq * kThird) * kThird;
  F32 q = (kTwo27th * s * sq - A * c * s * kThird + A * d) * 0.5f;
  F32 p3 = p * p * p;
  F32 disc = q * q + p3;

  U32 n;
  if (nearZero(disc)) {
    if (nearZero(q)) {
      x[0] = 0.0f;
      n = 1;
    } else {
      F32 u = mCbrt(-q);
      x[0] = 2.0f * u;
      x[1] = -u;
      n = 2;
    }
  } else if (disc < 0.0f) {
    // Rounding can push the cosine a hair past 1 when disc is tiny.
    F32 phi = std::acos(mClampF(-q / std::sqrt(-p3), -1.0f, 1.0f)) / 3.0f;
    F32 t = 2.0f * std::sqrt(-p);
    x[0] = t * std::cos(phi);
    x[1] = -t * std::cos(phi + kPiThird);
    x[2] = -t * std::cos(phi - kPiThird);
    n = 3;
  } else {
    F32 root = std::sqrt(disc);
    x[0] = mCbrt(root - q) - mCbrt(root + q);
    n = 1;
  }

  F32 shift = s / 3.0f;
  for (U32 i = 0; i < n; i++)
    x[i] -= shift;
  sortRoots(x, n);
  return n;
}

// The roots of y^4 + p y^2 + q y + r as those of two quadratics, from the
// resolvent cubic's root z; false when z gives no real split.
bool splitQuartic(F32 z, F32 p, F32 q, F32 r, F32 *x, U32 &n)
{
  F32 u = z * z - r;
  F32 v = 2.0f * z - p;
  // u and v are exactly 0 for some quartics (v for every one without a y
  // term) but come out of the rounded z a little off it, often below 0,
  // which would lose every root; so near zero is relative here.
  if (nearZeroAgainst(u, z * z + std::fabs(r)))
    u = 0.0f;
  else if (u > 0.0f)
    u = std::sqrt(u);
  else
    return false;
  if (nearZeroAgainst(v, 2.0f * std::fabs(z) + std::fabs(p)))
    v = 0.0f;
  else if (v > 0.0f)
    v = std::sqrt(v);
  else
    return false;
  F32 sign = q < 0.0f ? -1.0f : 1.0f;
  n = mQuadraticRoots(1.0f, sign * v, z - u, x);
  n += mQuadraticRoots(1.0f, -sign * v, z + u, x + n);
  return true;
}

U32 quarticRoots_C(F32 a, F32 b, F32 c, F32 d, F32 e, F32 *x)
{
  if (nearZero(a))
    return mCubicRoots(b, c, d, e, x);

  // x = y - s/4 gives y^4 + p y^2 + q y + r = 0.
  F32 A = 1.0f / a;
  F32 s = A * b;
  F32 s2 = s * s;
  F32 p = A * c - 0.375f * s2;
  F32 q = A * d + 0.125f * s * s2 - 0.5f * s * A * c;
  F32 r = A * e - 0.01171875f * s2 * s2 + 0.0625f * A * c * s2 - 0.25f * s * A * d;

  U32 n;
  if (nearZero(r)) {
    // y (y^3 + p y + q) = 0
    n = mCubicRoots(1.0f, 0.0f, p, q, x);
    x[n++] = 0.0f;
  } else {
    F32 z3[3] = {0.0f, 0.0f, 0.0f};
    U32 nz = mCubicRoots(1.0f, -0.5f * p, -r, 0.5f * r * p - 0.125f * q * q, z3);
    // The smallest root of the resolvent as a rule. It can leave u or v
    // below 0 for quartics that do have real roots; the largest root never
    // does (it is never below p/2), so that one is tried next.
    if (!splitQuartic(z3[0], p, q, r, x, n) && !(nz > 1 && splitQuartic(z3[nz - 1], p, q, r, x, n)))
      return 0;
  }

  F32 shift = s * 0.25f;
  for (U32 i = 0; i < n; i++)
    x[i] -= shift;
  sortRoots(x, n);
  return n;
}

} // namespace

F32 mCbrt(F32 x)
{
  F32 r = std::pow(std::fabs(x), kThird);
  return x < 0.0f ? -r : r;
}

U32 (*mQuadraticRoots)(F32, F32, F32, F32 *) = quadraticRoots_C;
U32 (*mCubicRoots)(F32, F32, F32, F32, F32 *) = cubicRoots_C;
U32 (*mQuarticRoots)(F32, F32, F32, F32, F32, F32 *) = quarticRoots_C;
