/*
 * Knots form a circular list, and every change to it marks the arc-length table as stale. Position
 * comes straight from the knots around t, while rotation and speed need distances from the table,
 * which is itself built by sampling positions. The skipRotation flag keeps these two from calling
 * each other endlessly. Moving along the path means going from t to distance, adding metres, and
 * going back to t.
 */
#include "game/cameraSpline.h"

#include <cmath>

#include "console/core/console.h"

void CameraSpline::push_back(Knot *knot)
{
  if (!mFront) {
    mFront = knot;
    knot->next = knot->prev = knot;
  } else {
    Knot *last = mFront->prev;
    knot->prev = last;
    knot->next = mFront;
    last->next = knot;
    mFront->prev = knot;
  }
  mSize++;
  mIsMapDirty = true;
}

void CameraSpline::push_front(Knot *knot)
{
  // In a ring the place after the back is also the place before the front, so appending and then
  // moving mFront puts the knot first.
  push_back(knot);
  mFront = knot;
}

CameraSpline::Knot *CameraSpline::remove(Knot *knot)
{
  if (knot->next == knot) {
    mFront = nullptr;
  } else {
    if (knot == mFront)
      mFront = knot->next;
    knot->prev->next = knot->next;
    knot->next->prev = knot->prev;
  }
  knot->next = knot->prev = nullptr;
  mSize--;
  mIsMapDirty = true;
  return knot;
}

void CameraSpline::removeAll()
{
  while (mFront)
    delete remove(mFront);
  mSize = 0;
}

// An index past the end wraps round the ring: with three knots, index 4 gives knot 1. An empty
// spline gives null.
CameraSpline::Knot *CameraSpline::getKnot(S32 index) const
{
  Knot *knot = mFront;
  for (S32 i = 0; knot && i < index; i++)
    knot = knot->next;
  return knot;
}

void CameraSpline::value(F32 t, Knot *result, bool skipRotation)
{
  if (!mFront)
    return;
  S32 start = S32(std::floor(t));
  Knot *p1 = getKnot(start);
  Knot *p2 = next(p1);
  const F32 f = t - std::floor(t);
  if (p1->mPath == Knot::SPLINE) {
    // At the first knot or a kink, the segment's own end stands in for the outer control point, so
    // the curve ignores what lies beyond. At the back, next() has the same effect.
    const Knot *p0 = (p1->mType == Knot::KINK || p1 == mFront) ? p1 : p1->prev;
    const Knot *p3 = p2->mType == Knot::KINK ? p2 : next(p2);
    for (S32 i = 0; i < 3; i++) {
      // The cubic gives b at f = 0 and c at f = 1, so the path passes through its knots. Values 0,
      // 1, 2, 3 at f = 0.5 give 1.5.
      const F32 a = (&p0->mPosition.x)[i], b = (&p1->mPosition.x)[i], c = (&p2->mPosition.x)[i],
                d = (&p3->mPosition.x)[i];
      (&result->mPosition.x)[i] =
          0.5f * (2 * b + (c - a) * f + (2 * a - 5 * b + 4 * c - d) * f * f + (3 * b - 3 * c + d - a) * f * f * f);
    }
  } else {
    result->mPosition = p1->mPosition + (p2->mPosition - p1->mPosition) * f;
  }
  if (skipRotation)
    return;

  buildTimeMap();
  S32 end = p2 != p1 ? start + 1 : start;
  // Both ends move outwards to knots that carry a rotation, and their indices follow. If knots 1
  // and 2 of four are Position Only, t = 1.5 blends knots 0 and 3. The walk stops at the front and
  // back whatever their type.
  while (p1->mType == Knot::POSITION_ONLY && p1 != mFront) {
    p1 = prev(p1);
    start--;
  }
  while (p2->mType == Knot::POSITION_ONLY && p2 != back()) {
    p2 = next(p2);
    end++;
  }
  if (start == end) {
    result->mRotation = p1->mRotation;
    result->mSpeed = p1->mSpeed;
    return;
  }
  const F32 c = getDistance(t), d1 = getDistance(F32(start)), d2 = getDistance(F32(end));
  // Knots with no distance between them would divide by zero below.
  if (d1 == d2) {
    result->mRotation = p2->mRotation;
    result->mSpeed = p2->mSpeed;
    return;
  }
  const F32 i = (c - d1) / (d2 - d1);
  result->mRotation.interpolate(p1->mRotation, p2->mRotation, i);
  result->mSpeed = p1->mSpeed * (1 - i) + p2->mSpeed * i;
}

void CameraSpline::buildTimeMap()
{
  if (!mIsMapDirty)
    return;
  mIsMapDirty = false; // value() below skips rotation and so never comes back here
  mTimeMap.clear();
  mTimeMap.reserve(U32(3 * (mSize > 0 ? mSize : 0)));
  mTimeMap.push_back({0.0f, 0.0f});
  if (mSize < 1)
    return;
  Knot k;
  value(0.0f, &k, true);
  Point3F ka = k.mPosition, kj = k.mPosition;
  // The chord from the last entry against the arc since it: a curve adds
  // entries where the chord falls short, a straight run only at whole t.
  F32 length = 0, arc = 0, last = 0, t = 0;
  // The setting is read only during a rebuild, so a new value takes effect after the next knot
  // change.
  const F32 epsilon = Con::getFloatVariable("CameraSpline::epsilon", 0.9f);
  const F32 end = F32(mSize - 1);
  while (t < end) {
    t += 0.05f;
    if (t > end)
      t = end;
    value(t, &k, true);
    const Point3F ki = k.mPosition;
    const F32 step = (ki - kj).len();
    length += step;
    arc += step;
    const F32 segment = (ki - ka).len();
    // With epsilon 0.9, a chord of 0.8 over an arc of 1.0 adds an entry. The test on end
    // guarantees a last entry exactly at the last knot, so two or more knots give at least two
    // entries.
    if ((arc > 0 && segment / arc < epsilon) || t == end || std::floor(last) != std::floor(t)) {
      mTimeMap.push_back({t, length});
      ka = ki;
      arc = 0;
    }
    kj = ki;
    last = t;
  }
}

F32 CameraSpline::getDistance(F32 t)
{
  if (mSize <= 1)
    return 0;
  buildTimeMap();
  U32 i = 1;
  // Finds the pair of entries around t and interpolates: between (1, 10) and (2, 14), t = 1.5
  // gives 12. A t past the last entry extends the last pair's slope.
  while (i + 1 < U32(mTimeMap.size()) && mTimeMap[i].first < t)
    i++;
  const std::pair<F32, F32> &a = mTimeMap[i - 1], &b = mTimeMap[i];
  if (b.first == a.first)
    return b.second;
  return a.second + (b.second - a.second) * (t - a.first) / (b.first - a.first);
}

// The inverse of getDistance, searching the same table by its second column. A distance beyond the
// total gives a t beyond the last knot's index.
F32 CameraSpline::getTime(F32 distance)
{
  if (mSize <= 1)
    return 0;
  buildTimeMap();
  U32 i = 1;
  while (i + 1 < U32(mTimeMap.size()) && mTimeMap[i].second < distance)
    i++;
  const std::pair<F32, F32> &a = mTimeMap[i - 1], &b = mTimeMap[i];
  if (b.second == a.second)
    return b.first;
  return a.first + (b.first - a.first) * (distance - a.second) / (b.second - a.second);
}

F32 CameraSpline::advanceDist(F32 t, F32 metres)
{
  buildTimeMap();
  return getTime(getDistance(t) + metres);
}

F32 CameraSpline::advanceTime(F32 t, S32 ms)
{
  buildTimeMap();
  Knot k;
  value(t, &k);
  // The speed at t is used for the whole step: 4 metres per second over 250 ms moves 1 metre.
  return getTime(getDistance(t) + k.mSpeed * F32(ms) * 0.001f);
}
