// Sphere.
#pragma once

#include "math/mPoint.h"

// Pairs a center with a radius; the overlap test compares squared lengths, avoiding a square root,
// and counts touching spheres as intersecting.
class SphereF {
public:
  Point3F center;
  F32 radius;

  SphereF() = default;
  SphereF(const Point3F &c, F32 r) { set(c, r); }
  // A negative radius becomes 0.
  void set(const Point3F &c, F32 r)
  {
    center = c;
    radius = r < 0.0f ? 0.0f : r;
  }
  bool isIntersecting(const SphereF &other) const
  {
    F32 r = radius + other.radius;
    return (center - other.center).lenSquared() <= r * r;
  }
};
