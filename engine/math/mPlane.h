// Plane: normal (x, y, z) and d; a point p lies on it when normal . p + d = 0.
// Positive values are the front side.
#pragma once

#include "math/mPoint.h"

class PlaneF : public Point3F {
public:
  F32 d;

  enum Side { Front = 1, On = 0, Back = -1 };

  PlaneF() = default;
  constexpr PlaneF(F32 inX, F32 inY, F32 inZ, F32 inD) : Point3F(inX, inY, inZ), d(inD) {}
  PlaneF(const Point3F &point, const Point3F &normal) { set(point, normal); }
  PlaneF(const Point3F &p1, const Point3F &p2, const Point3F &p3) { set(p1, p2, p3); }

  void set(F32 inX, F32 inY, F32 inZ, F32 inD) { Point3F::set(inX, inY, inZ), d = inD; }
  // Through a point with a normal (normalised here).
  void set(const Point3F &point, const Point3F &normal)
  {
    Point3F::operator=(normal);
    mNormalize3F(*this);
    d = -mDot(point, *this);
  }
  // Through three points; a degenerate triangle gives (0, 0, 1) through p2.
  void set(const Point3F &p1, const Point3F &p2, const Point3F &p3)
  {
    Point3F n = mCross(p1 - p2, p3 - p2);
    mNormalize3F(n);
    Point3F::operator=(n);
    d = -mDot(n, p2);
  }

  F32 distToPlane(const Point3F &p) const { return x * p.x + y * p.y + z * p.z + d; }

  // Within 0.005 of the plane counts as on it.
  Side whichSide(const Point3F &p) const
  {
    F32 s = distToPlane(p);
    if (s >= 0.005f)
      return Front;
    if (s <= -0.005f)
      return Back;
    return On;
  }
  // An oriented box of centre and three half-axis vectors: wholly behind,
  // wholly in front or crossing.
  Side whichSide(const Point3F &center, const Point3F &axis1, const Point3F &axis2, const Point3F &axis3) const
  {
    F32 r = std::fabs(mDot(*this, axis1)) + std::fabs(mDot(*this, axis2)) + std::fabs(mDot(*this, axis3));
    F32 s = distToPlane(center);
    if (s <= -r)
      return Back;
    if (s >= r)
      return Front;
    return On;
  }

  // Parameter of the segment's crossing; 1e20 for a segment parallel to the plane.
  F32 intersect(const Point3F &start, const Point3F &end) const
  {
    F32 den = mDot(*this, end - start);
    if (den == 0.0f)
      return 1e20f;
    return -distToPlane(start) / den;
  }
};
