// Integer and float rectangles: a corner point and an extent (width, height).
#pragma once

#include "math/mPoint.h"

class RectI {
public:
  Point2I point;
  Point2I extent;

  RectI() = default;
  constexpr RectI(const Point2I &p, const Point2I &e) : point(p), extent(e) {}
  constexpr RectI(S32 x, S32 y, S32 w, S32 h) : point(x, y), extent(w, h) {}
  void set(S32 x, S32 y, S32 w, S32 h) { point.set(x, y), extent.set(w, h); }

  // point.x <= p.x < point.x + extent.x, likewise for y.
  bool pointInRect(const Point2I &p) const
  {
    return point.x <= p.x && p.x < point.x + extent.x && point.y <= p.y && p.y < point.y + extent.y;
  }

  // This becomes the intersection; false when it is empty (this is written
  // all the same).
  bool intersect(const RectI &other)
  {
    S32 left = point.x > other.point.x ? point.x : other.point.x;
    S32 top = point.y > other.point.y ? point.y : other.point.y;
    S32 right = point.x + extent.x - 1, otherRight = other.point.x + other.extent.x - 1;
    S32 bottom = point.y + extent.y - 1, otherBottom = other.point.y + other.extent.y - 1;
    if (otherRight < right)
      right = otherRight;
    if (otherBottom < bottom)
      bottom = otherBottom;
    set(left, top, right - left + 1, bottom - top + 1);
    return extent.x > 0 && extent.y > 0;
  }

  bool operator==(const RectI &r) const { return point == r.point && extent == r.extent; }
  bool operator!=(const RectI &r) const { return !(*this == r); }
};

class RectF {
public:
  Point2F point;
  Point2F extent;

  RectF() = default;
  constexpr RectF(const Point2F &p, const Point2F &e) : point(p), extent(e) {}
  constexpr RectF(F32 x, F32 y, F32 w, F32 h) : point(x, y), extent(w, h) {}
  void set(F32 x, F32 y, F32 w, F32 h) { point.set(x, y), extent.set(w, h); }
};

// The nearest point of the rectangle's border (from point to point + extent):
// a point outside is clamped onto it, a point inside moves to its nearest edge.
void clampToRect(Point2F &out, const RectF &rect, const Point2F &p);
