/*
 * Clips convex polygons against planes and uses that to shrink a view frustum and its viewport to
 * the screen area of some windings. narrowFrustum stores a combined matrix and five planes in
 * gNarrow, then projectWinding clips each winding by them and widens one shared set of bounds.
 * Those bounds become a new frustum, which snapToPixels rounds outward along with the viewport.
 * projectWinding thus depends on the last narrowFrustum set-up. computeFrustumPlanes builds planes
 * in the same way for its caller, without the shared state.
 */
#include "sceneGraph/sgUtil.h"

#include <cmath>
#include <initializer_list>

#include "platform/platformAssert.h"

namespace {

constexpr F32 c_tolerance = 0.005f;

enum Side { Behind = -1, On = 0, Front = 1 };

Side sideOf(F32 distance)
{
  if (distance >= c_tolerance)
    return Front;
  if (distance <= -c_tolerance)
    return Behind;
  return On;
}

// The point where the unclipped edge first -> second crosses the plane.
Point3F edgeIntersection(const Point3F &first, const Point3F &second, const PlaneF &plane)
{
  const Point3F edge = second - first;
  // The ends must lie on different sides, or the divisor can be zero. With distances 3 and -1 the
  // dot product is -4, so t is 0.75.
  const F32 t = -plane.distToPlane(first) / mDot(plane, edge);
  return first + edge * t;
}

// The narrowing's state, set by narrowFrustum for projectWinding.
struct NarrowState {
  MatrixF combined{true}; // projection x model-view
  PlaneF farPlane, leftPlane, rightPlane, topPlane, bottomPlane;
  Point3F buffer[SGUtil::MaxWindingPoints];
};
NarrowState gNarrow;

// The perspective projection of the drawing layer for camera-space points
// (x right, y forward, z up): the OpenGL frustum after the axis turn.
MatrixF frustumProjection(F64 l, F64 r, F64 b, F64 t, F64 n, F64 f)
{
  MatrixF p(true);
  for (F32 &e : p.m)
    e = 0.0f;
  p(0, 0) = F32(2.0 * n / (r - l));
  p(0, 1) = F32(-(r + l) / (r - l));
  p(1, 1) = F32(-(t + b) / (t - b));
  p(1, 2) = F32(2.0 * n / (t - b));
  p(2, 1) = F32((f + n) / (f - n));
  p(2, 3) = F32(-2.0 * f * n / (f - n));
  // Makes w the forward distance y, so dividing by w gives the perspective. At y = n, x = r comes
  // out as 1 and depth as -1.
  p(3, 1) = 1.0f;
  return p;
}

} // namespace

namespace SGUtil {

// Walks the polygon once from a point in front, emitting each kept point as the walk leaves it.
// Keeping x >= 1 of the square (0,0), (4,0), (4,4), (0,4) starts at (4,0) and yields (4,0), (4,4),
// (1,4), (1,0). The input array is overwritten along the way.
void clipToPlane(Point3F *points, U32 &count, const PlaneF &plane)
{
  const U32 n = count;
  U32 start = n;
  for (U32 i = 0; i < n; i++) {
    if (sideOf(plane.distToPlane(points[i])) == Front) {
      start = i;
      break;
    }
  }
  // A polygon with no point clearly in front is dropped, even one lying in the plane.
  if (start == n) {
    count = 0;
    return;
  }

  Point3F out[MaxWindingPoints + 2];
  U32 outCount = 0;
  auto emit = [&](const Point3F &p) {
    AssertISV(outCount < MaxWindingPoints, "MaxWindingPoints exceeded in scenegraph.  Fatal error.");
    if (outCount < MaxWindingPoints)
      out[outCount++] = p;
  };

  U32 ai = start;
  Side aSide = Front;
  for (;;) {
    const U32 bi = (ai + 1) % n;
    if (bi == start)
      break;
    AssertISV(aSide != Behind, "SGUtil::clipToPlane: error in polygon clipper");
    const Side bSide = sideOf(plane.distToPlane(points[bi]));
    if (bSide != Behind) {
      emit(points[ai]);
      ai = bi;
      aSide = bSide;
      continue;
    }
    emit(points[ai]);
    // A point on the plane is already the crossing, so only an edge leaving from the front adds
    // one.
    if (aSide == Front)
      emit(edgeIntersection(points[ai], points[bi], plane));
    // Skip the points behind; the last of them becomes the crossing of its
    // edge to the first point that is not behind, and the walk goes on from it.
    U32 last = bi, stop = (bi + 1) % n;
    // This ends because the starting point is in front.
    while (sideOf(plane.distToPlane(points[stop])) == Behind) {
      last = stop;
      stop = (stop + 1) % n;
    }
    points[last] = edgeIntersection(points[last], points[stop], plane);
    ai = last;
    aSide = On;
  }
  // The loop stops on returning to the start, before its last point has been emitted.
  emit(points[ai]);
  for (U32 i = 0; i < outCount; i++)
    points[i] = out[i];
  count = outCount;
}

bool narrowFrustum(const F64 oldFrustum[4], F64 nearPlane, F64 farPlane, const RectI &oldViewport,
                   const ClipWinding *windings, U32 windingCount, const MatrixF &modelview, F64 newFrustum[4],
                   RectI &newViewport, bool flipped)
{
  const F64 left = oldFrustum[0], right = oldFrustum[1], bottom = oldFrustum[2], top = oldFrustum[3];
  gNarrow.combined.mul(frustumProjection(left, right, bottom, top, nearPlane, farPlane), modelview);

  MatrixF inverse(modelview);
  // The inverse takes camera space to the windings' space, so the planes can clip the windings
  // untransformed.
  inverse.inverse();
  const Point3F camera = inverse.getPosition();
  Point3F lt{F32(left), F32(nearPlane), F32(top)}, rt{F32(right), F32(nearPlane), F32(top)};
  Point3F lb{F32(left), F32(nearPlane), F32(bottom)}, rb{F32(right), F32(nearPlane), F32(bottom)};
  Point3F farPoint{0.0f, F32(farPlane), 0.0f};
  inverse.mulP(lt);
  inverse.mulP(rt);
  inverse.mulP(lb);
  inverse.mulP(rb);
  inverse.mulP(farPoint);

  // The normal points back at the camera, so the near side counts as the front.
  Point3F toCamera = camera - farPoint;
  toCamera.normalize();
  gNarrow.farPlane.set(farPoint, toCamera);
  gNarrow.leftPlane.set(camera, lt, lb);
  gNarrow.rightPlane.set(camera, rb, rt);
  gNarrow.topPlane.set(camera, rt, lt);
  gNarrow.bottomPlane.set(camera, lb, rb);
  // A mirrored view reverses the winding of the corners, so the side planes must be turned to face
  // inward again. The far plane takes its direction from the camera and needs no turn.
  if (flipped) {
    for (PlaneF *p : {&gNarrow.leftPlane, &gNarrow.rightPlane, &gNarrow.topPlane, &gNarrow.bottomPlane}) {
      p->neg();
      p->d = -p->d;
    }
  }

  // Inverted bounds, so that the first projected point sets all four.
  F64 bounds[4] = {1e10, -1e10, 1e10, -1e10};
  bool visible = false;
  // The operator does not short-circuit: every winding must widen the bounds, even after one is
  // found visible.
  for (U32 i = 0; i < windingCount; i++)
    visible |= projectWinding(windings[i], bounds);
  if (!visible)
    return false;

  // Maps -1 to 1 linearly onto the old frustum: with left -2 and right 2, a bound of -0.5 becomes
  // -1.
  newFrustum[0] = left + (right - left) * (bounds[0] + 1.0) / 2.0;
  newFrustum[1] = left + (right - left) * (bounds[1] + 1.0) / 2.0;
  newFrustum[2] = bottom + (top - bottom) * (bounds[2] + 1.0) / 2.0;
  newFrustum[3] = bottom + (top - bottom) * (bounds[3] + 1.0) / 2.0;
  snapToPixels(oldFrustum, oldViewport, newFrustum, newViewport);
  return true;
}

bool projectWinding(const ClipWinding &winding, F64 bounds[4])
{
  // Points past the 32 a winding holds are ignored. Clipping a convex polygon adds at most one
  // point per plane, so 37 is the most the buffer receives.
  U32 count = winding.numPoints < 32 ? winding.numPoints : 32;
  for (U32 i = 0; i < count; i++)
    gNarrow.buffer[i] = winding.points[i];
  for (const PlaneF *plane :
       {&gNarrow.farPlane, &gNarrow.leftPlane, &gNarrow.rightPlane, &gNarrow.topPlane, &gNarrow.bottomPlane}) {
    clipToPlane(gNarrow.buffer, count, *plane);
    if (count == 0)
      return false;
  }
  for (U32 i = 0; i < count; i++) {
    Point4F p(gNarrow.buffer[i].x, gNarrow.buffer[i].y, gNarrow.buffer[i].z, 1.0f);
    gNarrow.combined.mul(p);
    const F64 x = F64(p.x) / p.w, y = F64(p.y) / p.w;
    if (x < bounds[0])
      bounds[0] = x;
    if (x > bounds[1])
      bounds[1] = x;
    if (y < bounds[2])
      bounds[2] = y;
    if (y > bounds[3])
      bounds[3] = y;
  }
  // Points within the clip tolerance may lie slightly outside the planes; clamping keeps the new
  // frustum within the old one.
  if (bounds[0] < -1.0)
    bounds[0] = -1.0;
  if (bounds[2] < -1.0)
    bounds[2] = -1.0;
  if (bounds[1] > 1.0)
    bounds[1] = 1.0;
  if (bounds[3] > 1.0)
    bounds[3] = 1.0;
  return true;
}

void snapToPixels(const F64 oldFrustum[4], const RectI &oldViewport, F64 newFrustum[4], RectI &newViewport)
{
  const F64 L = oldFrustum[0], R = oldFrustum[1], B = oldFrustum[2], T = oldFrustum[3];
  const F64 x = oldViewport.point.x, y = oldViewport.point.y;
  const F64 W = oldViewport.extent.x, H = oldViewport.extent.y;
  F64 &l = newFrustum[0], &r = newFrustum[1], &b = newFrustum[2], &t = newFrustum[3];

  const F64 px0 = x + W * (l - L) / (R - L);
  // Measured back from the right edge, so r equal to R gives exactly x + W and rounding up cannot
  // add a pixel.
  const F64 px1 = x + W - W * (R - r) / (R - L);
  const F64 u = (r - l) / W;
  l -= u * (px0 - std::floor(px0));
  r += u * (std::ceil(px1) - px1);
  // Rounds down at the start and up at the end: edges at 25.25 and 74.5 give start 25 and width
  // 50.
  newViewport.point.x = S32(std::floor(px0));
  newViewport.extent.x = S32(std::ceil(px1) - std::floor(px0));

  // Viewport rows count downward from the top, so the top edge gives the first row: with T 1, B -1
  // and height 100, t = 0.5 lies 25 rows down.
  const F64 py0 = y + H * (T - t) / (T - B);
  const F64 py1 = y + H - H * (b - B) / (T - B);
  const F64 v = (t - b) / H;
  b -= v * (std::ceil(py1) - py1);
  t += v * (py0 - std::floor(py0));
  newViewport.point.y = S32(std::floor(py0));
  newViewport.extent.y = S32(std::ceil(py1) - std::floor(py0));
}

} // namespace SGUtil

void computeFrustumPlanes(const F64 frustum[6], const MatrixF &matrix, const Point3F &camera, PlaneF &farPlane,
                          PlaneF &leftPlane, PlaneF &rightPlane, PlaneF &topPlane, PlaneF &bottomPlane)
{
  // Pushes the corners out along their rays from the camera, which leaves the side planes
  // unchanged provided camera is where the matrix puts the origin. A near distance of 0.1 puts
  // them 200 ahead. The far point is not scaled, because its distance places the far plane.
  constexpr F64 k = 2000.0;
  const F64 left = frustum[0], right = frustum[1], bottom = frustum[2], top = frustum[3];
  const F64 nearPlane = frustum[4], farDistance = frustum[5];
  Point3F lt(F32(left * k), F32(nearPlane * k), F32(top * k));
  Point3F rt(F32(right * k), F32(nearPlane * k), F32(top * k));
  Point3F lb(F32(left * k), F32(nearPlane * k), F32(bottom * k));
  Point3F rb(F32(right * k), F32(nearPlane * k), F32(bottom * k));
  Point3F farPoint(0.0f, F32(farDistance), 0.0f);
  matrix.mulP(lt);
  matrix.mulP(rt);
  matrix.mulP(lb);
  matrix.mulP(rb);
  matrix.mulP(farPoint);

  Point3F toCamera = camera - farPoint;
  toCamera.normalize();
  farPlane.set(farPoint, toCamera);
  leftPlane.set(camera, lt, lb);
  rightPlane.set(camera, rb, rt);
  topPlane.set(camera, rt, lt);
  bottomPlane.set(camera, lb, rb);
}
