// CameraSpline: a ring of knots (position, rotation, speed) a camera moves
// through. A position at parameter t (knot index plus fraction) lies on a
// Catmull-Rom or straight segment; rotation and speed are interpolated by
// arc length between the knots that carry them (Position Only knots carry
// none). An arc-length table, rebuilt lazily after every change, converts
// between t and travelled distance.
#pragma once

#include <utility>

#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mQuat.h"

class CameraSpline {
public:
  struct Knot {
    enum Type { NORMAL = 0, POSITION_ONLY = 1, KINK = 2 };
    enum Path { LINEAR = 0, SPLINE = 1 };

    Point3F mPosition{0.0f, 0.0f, 0.0f};
    QuatF mRotation{0.0f, 0.0f, 0.0f, 1.0f};
    F32 mSpeed = 0.0f; // metres per second
    Type mType = NORMAL;
    Path mPath = SPLINE;
    F32 mDistance = 0.0f;
    Knot *prev = nullptr;
    Knot *next = nullptr;

    Knot() = default;
    Knot(const Point3F &position, const QuatF &rotation, F32 speed, Type type = NORMAL, Path path = SPLINE)
        : mPosition(position), mRotation(rotation), mSpeed(speed), mType(type), mPath(path)
    {
    }
    // Copies all but the links.
    Knot(const Knot &other)
        : mPosition(other.mPosition), mRotation(other.mRotation), mSpeed(other.mSpeed), mType(other.mType),
          mPath(other.mPath)
    {
    }
    Knot &operator=(const Knot &) = delete;
  };

  CameraSpline() = default;
  ~CameraSpline() { removeAll(); }
  CameraSpline(const CameraSpline &) = delete;
  CameraSpline &operator=(const CameraSpline &) = delete;

  // The spline owns the knots it is given.
  void push_back(Knot *knot);
  void push_front(Knot *knot);
  // Unlinks the knot and hands it back to the caller.
  Knot *remove(Knot *knot);
  void removeAll();

  S32 size() const { return mSize; }
  Knot *front() const { return mFront; }
  Knot *back() const { return mFront ? mFront->prev : nullptr; }
  Knot *getKnot(S32 index) const;
  // Neighbours that stop at the ends of the ring.
  Knot *next(Knot *knot) const { return knot->next == mFront ? knot : knot->next; }
  Knot *prev(Knot *knot) const { return knot == mFront ? knot : knot->prev; }

  void value(F32 t, Knot *result, bool skipRotation = false);
  F32 getDistance(F32 t);
  F32 getTime(F32 distance);
  F32 advanceDist(F32 t, F32 metres);
  F32 advanceTime(F32 t, S32 ms);

  void buildTimeMap();
  const Vector<std::pair<F32, F32>> &getTimeMap() const { return mTimeMap; }

private:
  Knot *mFront = nullptr;
  S32 mSize = 0;
  bool mIsMapDirty = true;
  Vector<std::pair<F32, F32>> mTimeMap; // (t, distance), t rising
};
