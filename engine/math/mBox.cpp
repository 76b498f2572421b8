// Segment and oriented-box tests of the axis-aligned box.
#include "math/mBox.h"

#include "math/mMatrix.h"

bool Box3F::collideLine(const Point3F &start, const Point3F &end, F32 &t, Point3F &normal) const
{
  F32 tEnter = 0.0f, tExit = 1.0f;
  Point3F n(0.0f, 0.0f, 0.0f);
  for (S32 i = 0; i < 3; i++) {
    F32 s = start[i], e = end[i], d = e - s;
    F32 enter, exit;
    Point3F candidate(0.0f, 0.0f, 0.0f);
    if (e <= s) {
      // Moving toward smaller values: the max face is met first.
      if (max[i] < e || s < min[i])
        return false;
      enter = max[i] < s ? (max[i] - s) / d : 0.0f;
      exit = e < min[i] ? (min[i] - s) / d : 1.0f;
      candidate[i] = 1.0f;
    } else {
      if (e < min[i] || max[i] < s)
        return false;
      enter = s < min[i] ? (min[i] - s) / d : 0.0f;
      exit = max[i] < e ? (max[i] - s) / d : 1.0f;
      candidate[i] = -1.0f;
    }
    if (enter > tEnter) {
      tEnter = enter;
      n = candidate;
    }
    if (exit < tExit)
      tExit = exit;
    if (tExit < tEnter)
      return false;
  }
  t = tEnter;
  normal = n;
  return true;
}

bool Box3F::collideLineSimple(const Point3F &start, const Point3F &end) const
{
  F32 t;
  Point3F normal;
  return collideLine(start, end, t, normal);
}

// Separating-axis test over the 15 axes: three of this box, three of the
// other, and the nine cross products of one of each.
bool Box3F::isOverlappingTransformed(const Point3F &halfExtents, const MatrixF &m) const
{
  Point3F e = (max - min) * 0.5f;
  Point3F d = m.getPosition() - getCenter();
  Point3F b[3];
  for (S32 k = 0; k < 3; k++)
    m.getColumn(k, b[k]);

  // Separated along l when the projected half extents sum to less than the
  // projected centre distance. This box's axes are the world axes.
  auto separated = [&](const Point3F &l) {
    F32 ra = e.x * std::fabs(l.x) + e.y * std::fabs(l.y) + e.z * std::fabs(l.z);
    F32 rb = 0.0f;
    for (S32 k = 0; k < 3; k++)
      rb += halfExtents[k] * std::fabs(mDot(l, b[k]));
    return ra + rb < std::fabs(mDot(l, d));
  };

  static const Point3F axes[3] = {Point3F(1.0f, 0.0f, 0.0f), Point3F(0.0f, 1.0f, 0.0f), Point3F(0.0f, 0.0f, 1.0f)};
  for (S32 i = 0; i < 3; i++)
    if (separated(axes[i]))
      return false;
  for (S32 k = 0; k < 3; k++)
    if (separated(b[k]))
      return false;
  for (S32 i = 0; i < 3; i++)
    for (S32 k = 0; k < 3; k++)
      if (separated(mCross(axes[i], b[k])))
        return false;
  return true;
}
