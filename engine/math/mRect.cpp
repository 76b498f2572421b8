// Rectangle helpers.
#include "math/mRect.h"

// Settles x first and clamps y in the same branch, which covers the corners; the later y tests
// then only see points whose x is in range.
void clampToRect(Point2F &out, const RectF &rect, const Point2F &p)
{
  F32 minX = rect.point.x, minY = rect.point.y;
  F32 maxX = minX + rect.extent.x, maxY = minY + rect.extent.y;

  if (p.x > maxX) {
    out.set(maxX, p.y < minY ? minY : (p.y < maxY ? p.y : maxY));
    return;
  }
  if (p.x < minX) {
    out.set(minX, p.y < minY ? minY : (p.y < maxY ? p.y : maxY));
    return;
  }
  if (p.y < minY) {
    out.set(p.x, minY);
    return;
  }
  if (p.y > maxY) {
    out.set(p.x, maxY);
    return;
  }

  // Inside: to the nearest edge; on equal distances the right edge wins.
  F32 bottom = maxY - p.y, top = p.y - minY;
  // In a rectangle from (0, 0) to (10, 4), point (3, 1) has bottom 3, top 1, left 3, right 7 and
  // moves to (3, 0).
  F32 left = p.x - minX, right = maxX - p.x;
  if (bottom <= top && bottom < left && bottom < right)
    out.set(p.x, maxY);
  else if (top < bottom && top < left && top < right)
    out.set(p.x, minY);
  else if (left < right)
    out.set(minX, p.y);
  else
    out.set(maxX, p.y);
}
