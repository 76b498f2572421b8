// Axis-aligned box.
#pragma once

#include "math/mPoint.h"

class MatrixF;

class Box3F {
public:
  Point3F min;
  Point3F max;

  Box3F() = default;
  constexpr Box3F(const Point3F &inMin, const Point3F &inMax) : min(inMin), max(inMax) {}
  constexpr Box3F(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1) : min(x0, y0, z0), max(x1, y1, z1) {}
  void set(const Point3F &inMin, const Point3F &inMax) { min = inMin, max = inMax; }

  Point3F getCenter() const { return (min + max) * 0.5f; }

  // The other box lies inside this one; faces may coincide.
  bool isContained(const Box3F &other) const
  {
    return other.min.x >= min.x && other.min.y >= min.y && other.min.z >= min.z && other.max.x <= max.x &&
           other.max.y <= max.y && other.max.z <= max.z;
  }
  // Touching boxes overlap.
  bool isOverlapped(const Box3F &other) const
  {
    if (max.x < other.min.x || min.x > other.max.x)
      return false;
    if (max.y < other.min.y || min.y > other.max.y)
      return false;
    if (max.z < other.min.z || min.z > other.max.z)
      return false;
    return true;
  }
  // The point clamped into the box.
  Point3F getClosestPoint(const Point3F &p) const
  {
    Point3F r;
    for (S32 i = 0; i < 3; i++)
      r[i] = min[i] >= p[i] ? min[i] : (p[i] > max[i] ? max[i] : p[i]);
    return r;
  }

  // The segment start -> end against the box (slab method). On a hit, t is the
  // entry parameter in [0, 1] and normal the face normal there; a segment that
  // starts inside or on the box gives t = 0 and a zero normal. On a miss the
  // outputs are not written.
  bool collideLine(const Point3F &start, const Point3F &end, F32 &t, Point3F &normal) const;
  bool collideLineSimple(const Point3F &start, const Point3F &end) const;

  // Against an oriented box centred at m's translation with the half extents
  // along the columns of m's rotation block (separating axes).
  bool isOverlappingTransformed(const Point3F &halfExtents, const MatrixF &m) const;
};
