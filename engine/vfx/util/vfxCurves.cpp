/*
 * Evaluates cubic Hermite segments and builds on them a scalar key curve, a 3-D curve and a timed
 * path; the ease function stands alone. Both curves answer with defaults until sort has run, and
 * adding a key puts them back in that state. The path chains the two: mapTime folds a time into
 * the path's span, the scalar curve turns it into a parameter 0..1, and the 3-D curve turns that
 * into a point. Tangents have to be computed before the 3-D curve's sort, which caches the end
 * velocities from them.
 */
#include "vfx/util/vfxCurves.h"

#include <algorithm>
#include <cmath>

namespace {

struct Basis {
  F32 h00, h01, h10, h11;
};
// Weights for the start point, end point, start tangent and end tangent, in that order. u = 0
// gives (1, 0, 0, 0), u = 1 gives (0, 1, 0, 0) and u = 0.5 gives (0.5, 0.5, 0.125, -0.125).
Basis curveBasis(F32 u)
{
  const F32 u2 = u * u, u3 = u2 * u;
  return {2 * u3 - 3 * u2 + 1, -2 * u3 + 3 * u2, u3 - 2 * u2 + u, u3 - u2};
}
Basis derivativeBasis(F32 u)
{
  const F32 u2 = u * u;
  return {6 * u2 - 6 * u, -6 * u2 + 6 * u, 3 * u2 - 4 * u + 1, 3 * u2 - 2 * u};
}
Point3F apply(const Basis &b, const Point3F &p0, const Point3F &p1, const Point3F &t0, const Point3F &t1)
{
  return Point3F(b.h00 * p0.x + b.h01 * p1.x + b.h10 * t0.x + b.h11 * t1.x,
                 b.h00 * p0.y + b.h01 * p1.y + b.h10 * t0.y + b.h11 * t1.y,
                 b.h00 * p0.z + b.h01 * p1.z + b.h10 * t0.z + b.h11 * t1.z);
}
Point2F apply(const Basis &b, const Point2F &p0, const Point2F &p1, const Point2F &t0, const Point2F &t1)
{
  return Point2F(b.h00 * p0.x + b.h01 * p1.x + b.h10 * t0.x + b.h11 * t1.x,
                 b.h00 * p0.y + b.h01 * p1.y + b.h10 * t0.y + b.h11 * t1.y);
}
const Point3F kUnit3(1, 0, 0);
const Point2F kUnit2(1, 0);

} // namespace

Point3F &vfxHermiteEval::evalCurve(Point3F &out, const Point3F &p0, const Point3F &p1, const Point3F &t0,
                                   const Point3F &t1, F32 u)
{
  return out = apply(curveBasis(u), p0, p1, t0, t1);
}
Point3F &vfxHermiteEval::evalCurveUnit(Point3F &out, const Point3F &p0, const Point3F &p1, F32 u)
{
  return evalCurve(out, p0, p1, kUnit3, kUnit3, u);
}
Point2F &vfxHermiteEval::evalCurve(Point2F &out, const Point2F &p0, const Point2F &p1, const Point2F &t0,
                                   const Point2F &t1, F32 u)
{
  return out = apply(curveBasis(u), p0, p1, t0, t1);
}
Point2F &vfxHermiteEval::evalCurveUnit(Point2F &out, const Point2F &p0, const Point2F &p1, F32 u)
{
  return evalCurve(out, p0, p1, kUnit2, kUnit2, u);
}
Point3F &vfxHermiteEval::evalDerivative(Point3F &out, const Point3F &p0, const Point3F &p1, const Point3F &t0,
                                        const Point3F &t1, F32 u)
{
  return out = apply(derivativeBasis(u), p0, p1, t0, t1);
}
Point3F &vfxHermiteEval::evalDerivativeUnit(Point3F &out, const Point3F &p0, const Point3F &p1, F32 u)
{
  return evalDerivative(out, p0, p1, kUnit3, kUnit3, u);
}
Point2F &vfxHermiteEval::evalDerivative(Point2F &out, const Point2F &p0, const Point2F &p1, const Point2F &t0,
                                        const Point2F &t1, F32 u)
{
  return out = apply(derivativeBasis(u), p0, p1, t0, t1);
}
Point2F &vfxHermiteEval::evalDerivativeUnit(Point2F &out, const Point2F &p0, const Point2F &p1, F32 u)
{
  return evalDerivative(out, p0, p1, kUnit2, kUnit2, u);
}

// ---- scalar key curve -------------------------------------------------------

void vfxAnimCurve::addKey(F32 time, F32 value)
{
  mKeys.push_back({time, value});
  mSorted = false;
}

void vfxAnimCurve::sort()
{
  if (mKeys.empty())
    return;
  std::stable_sort(mKeys.begin(), mKeys.end(), [](const Key &a, const Key &b) { return a.time < b.time; });
  mStartTime = mKeys.front().time, mStartValue = mKeys.front().value;
  mEndTime = mKeys.back().time, mEndValue = mKeys.back().value;
  mSorted = true;
}

F32 vfxAnimCurve::evaluate(F32 time) const
{
  if (!mSorted)
    return 0;
  if (time <= mStartTime)
    return mStartValue;
  if (time >= mEndTime)
    return mEndValue;
  const size_t n = mKeys.size();
  if (n == 1)
    return mStartValue;
  size_t i = 0;
  // A time equal to a key's belongs to the segment that starts there, and i stops at n - 2 so that
  // key i + 1 exists.
  while (i + 2 < n && !(time < mKeys[i + 1].time))
    ++i;
  const Point2F k0(mKeys[i].time, mKeys[i].value), k1(mKeys[i + 1].time, mKeys[i + 1].value);
  // An inner key's tangent is half the chord between its neighbours, an end key's half of its only
  // segment. Keys (0, 0), (1, 1), (2, 4) at time 0.5 give value tangents 0.5 and 2, hence 0.5 +
  // 0.0625 - 0.25 = 0.3125.
  Point2F m0 = (k1 - k0) * 0.5f, m1 = m0;
  if (i > 0)
    m0 = (k1 - Point2F(mKeys[i - 1].time, mKeys[i - 1].value)) * 0.5f;
  if (i + 2 < n)
    m1 = (Point2F(mKeys[i + 2].time, mKeys[i + 2].value) - k0) * 0.5f;
  const F32 span = k1.x - k0.x;
  const F32 u = span > 0 ? (time - k0.x) / span : 0.0f;
  vfxHermiteEval eval;
  Point2F out;
  eval.evalCurve(out, k0, k1, m0, m1, u);
  return out.y;
}

F32 vfxAnimCurve::getKeyTime(S32 index) const
{
  return index >= 0 && size_t(index) < mKeys.size() ? mKeys[index].time : 0.0f;
}

// ---- 3-D curve --------------------------------------------------------------

void vfxCurve3D::addPoint(F32 param, const Point3F &point)
{
  if (!(param >= 0 && param <= 1))
    return;
  mKeys.push_back({param, point, Point3F(0, 0, 0)});
  mReady = false;
}

void vfxCurve3D::setPoint(S32 index, const Point3F &point)
{
  if (index < 0 || size_t(index) >= mKeys.size())
    return;
  mKeys[index].point = point;
  // evaluate answers from these copies at both ends, so they have to follow the key. Tangents and
  // end velocities stay as they were until computeTangents and sort run.
  if (index == 0)
    mStartPoint = point;
  if (size_t(index) == mKeys.size() - 1)
    mEndPoint = point;
}

void vfxCurve3D::computeTangents()
{
  const size_t n = mKeys.size();
  for (size_t i = 0; i < n; ++i) {
    // Neighbours are taken by place in mKeys, so the keys must be in parameter order by now. An
    // end key stands in for its missing neighbour: x values 0, 2, 6 give tangents 1, 3, 2.
    const Point3F &prev = mKeys[i == 0 ? i : i - 1].point;
    const Point3F &next = mKeys[i + 1 == n ? i : i + 1].point;
    mKeys[i].tangent = (next - prev) * 0.5f;
  }
}

void vfxCurve3D::sort()
{
  if (mKeys.empty())
    return;
  if (mKeys.size() == 1) {
    mStartPoint = mEndPoint = mKeys[0].point;
    mReady = true;
    return;
  }
  std::stable_sort(mKeys.begin(), mKeys.end(), [](const Key &a, const Key &b) { return a.param < b.param; });
  mStartPoint = mKeys.front().point;
  mEndPoint = mKeys.back().point;
  // Has to precede the velocity calls, which give the default point while the curve is not ready.
  mReady = true;
  mStartVelocity = velocity(0);
  mEndVelocity = velocity(1);
}

U32 vfxCurve3D::findSegment(F32 s) const
{
  U32 i = 0;
  while (i + 2 < mKeys.size() && !(s < mKeys[i + 1].param))
    ++i;
  return i;
}

Point3F vfxCurve3D::evaluate(F32 s) const
{
  if (!mReady)
    return mDefaultPoint;
  if (s <= 0)
    return mStartPoint;
  if (s >= 1 || mKeys.size() == 1)
    return s >= 1 ? mEndPoint : mStartPoint;
  // Past the last key (keys that stop short of 1): its point.
  if (s >= mKeys.back().param)
    return mEndPoint;
  const U32 i = findSegment(s);
  const Key &a = mKeys[i], &b = mKeys[i + 1];
  const F32 span = b.param - a.param;
  const F32 u = span > 0 ? (s - a.param) / span : 0.0f;
  Point3F out;
  mEval.evalCurve(out, a.point, b.point, a.tangent, b.tangent, u);
  return out;
}

// The result is the change per unit of u within the segment, not per unit of s.
Point3F vfxCurve3D::velocity(F32 s) const
{
  if (!mReady)
    return mDefaultPoint;
  if (s < 0)
    return mStartVelocity;
  if (s > 1)
    return mEndVelocity;
  if (mKeys.size() == 1)
    return mStartVelocity;
  const U32 i = s >= 1 ? U32(mKeys.size() - 2) : findSegment(s);
  const Key &a = mKeys[i], &b = mKeys[i + 1];
  const F32 span = b.param - a.param;
  F32 u = span > 0 ? (s - a.param) / span : 0.0f;
  // Keys that stop short of 1 would otherwise extrapolate: with the last two at 0.4 and 0.8, s = 1
  // gives u = 1.5, held to 1.
  u = std::clamp(u, 0.0f, 1.0f);
  Point3F out;
  mEval.evalDerivative(out, a.point, b.point, a.tangent, b.tangent, u);
  return out;
}

// ---- path -------------------------------------------------------------------

void vfxPath3D::init(U32 count, const Point3F *points, F32 startTime, F32 endTime)
{
  mKeys.clear();
  mTiming.clear();
  mReady = false;
  mNumPoints = S32(count);
  mStartTime = startTime, mEndTime = endTime;
  if (count == 0)
    return;
  if (count == 1) {
    addPoint(0, points[0]);
  } else {
    const F32 step = 1.0f / F32(count - 1);
    F32 param = 0;
    // Rounding in the summed steps could carry param past 1, and addPoint would then drop the
    // point.
    for (U32 i = 0; i + 1 < count; ++i, param += step)
      addPoint(std::min(param, 1.0f), points[i]);
    addPoint(1.0f, points[count - 1]);
  }
  computeTangents();

  // Timing keys for constant speed along the polyline. A path without
  // length stays at its first point.
  F32 total = 0;
  std::vector<F32> lengths;
  for (U32 j = 0; j + 1 < count; ++j) {
    lengths.push_back(F32((points[j + 1] - points[j]).len()));
    total += lengths.back();
  }
  mTiming.addKey(0, 0);
  if (total > 0) {
    F32 time = 0;
    for (U32 j = 0; j < lengths.size(); ++j) {
      // Each segment gets time in proportion to its length, while the parameters stay evenly
      // spaced: lengths 1 and 3 over 8 seconds give keys (2, 0.5) and (8, 1).
      time += (endTime - startTime) * lengths[j] / total;
      mTiming.addKey(time, F32(j + 1) / F32(count - 1));
    }
  }
  vfxCurve3D::sort();
  mTiming.sort();
}

void vfxPath3D::setPointPosition(S32 index, const Point3F &point)
{
  if (index < 0 || index >= mNumPoints)
    return;
  setPoint(index, point);
}

void vfxPath3D::reSort()
{
  // The timing keys are not reworked: after setPointPosition each segment keeps the duration that
  // init gave it.
  computeTangents();
  vfxCurve3D::sort();
  mTiming.sort();
}

F32 vfxPath3D::mapTime(F32 t) const
{
  if (t <= mStartTime)
    return 0;
  if (t <= mEndTime)
    return t - mStartTime;
  const F32 span = mEndTime - mStartTime, r = t - mStartTime;
  if (span <= 0)
    return mEndTime;
  // Looped times count from mStartTime, like the timing keys. For a span from 2 to 6, time 9 lies
  // 7 in: cycling gives 3, and oscillating gives 4 - 3 = 1, as the second pass runs backwards.
  switch (mLoopType) {
  case LoopCycle:
    return std::fmod(r, span);
  case LoopOscillate:
    return (S64(r / span) % 2 == 0) ? std::fmod(r, span) : span - std::fmod(r, span);
  default:
    return mEndTime;
  }
}

// Hides vfxCurve3D::evaluate, which is not virtual: through a base reference the argument is a
// parameter 0..1, not a time.
Point3F vfxPath3D::evaluate(F32 t) const { return vfxCurve3D::evaluate(mTiming.evaluate(mapTime(t))); }
Point3F vfxPath3D::velocity(F32 t) const { return vfxCurve3D::velocity(mTiming.evaluate(mapTime(t))); }

// ---- ease -------------------------------------------------------------------

F32 easeInOut(F32 t, F32 a, F32 b, F32 c, F32 d)
{
  constexpr F32 kPi = 3.1415927f, kInvPi = 0.31830987f;
  // Gives the exact ends; with c = 0 it also avoids 0 / 0 in the first branch.
  if (t == 0)
    return a;
  if (t == 1)
    return b;
  // A sine ease runs up to c, a straight line to d and a sine ease after it; dividing by g makes
  // the pieces meet and end at b. From 0 to 1 with c = 0.2 and d = 0.8, g is 1.6 and the joins lie
  // at 0.125 and 0.875.
  const F32 g = d - c + 1;
  if (t <= c)
    return a + c * (b - a) * (std::sin((t / c - 1) * kPi) + (t / c) * kPi) / (g * kPi);
  if (t <= d)
    return a + (b - a) * (2 * t - c) / g;
  const F32 w = (t - d) / (1 - d) * kPi;
  return a + (b - a) * ((1 - d) * (w + std::sin(w)) * kInvPi + 2 * d - c) / g;
}
