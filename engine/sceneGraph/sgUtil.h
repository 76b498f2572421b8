// Geometry of the scene graph: clipping a convex polygon against a plane, the
// clip planes of a view frustum, and narrowing a frustum and its viewport to
// the screen area that a set of windings covers (mirrors and portals).
//
// A point is in front of a plane at a signed distance of 0.005 or more,
// behind at -0.005 or less, else on it. Main thread only: the narrowing keeps
// its matrices and planes in file statics.
#pragma once

#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "math/mRect.h"

// One convex winding handed to the narrowing.
struct ClipWinding {
  Point3F points[32];
  U32 numPoints;
};

namespace SGUtil {

// No clip result may exceed this many points.
constexpr U32 MaxWindingPoints = 128;

// Keeps the part of the convex polygon in front of the plane, in place;
// count 0 when nothing is left. The array must hold MaxWindingPoints points.
void clipToPlane(Point3F *points, U32 &count, const PlaneF &plane);

// Narrows the frustum (left, right, bottom, top at the near plane) and the
// viewport to what the windings cover on screen, seen through the
// model-view. False when no winding is visible.
bool narrowFrustum(const F64 oldFrustum[4], F64 nearPlane, F64 farPlane, const RectI &oldViewport,
                   const ClipWinding *windings, U32 windingCount, const MatrixF &modelview, F64 newFrustum[4],
                   RectI &newViewport, bool flipped);

// Clips the winding by the narrowing's planes and widens the bounds (min x,
// max x, min y, max y in normalised device units) by what is left; false
// when it is clipped away. Uses the planes of the last narrowFrustum set-up.
bool projectWinding(const ClipWinding &winding, F64 bounds[4]);

// Rounds the new frustum outward to whole pixels of the old viewport.
void snapToPixels(const F64 oldFrustum[4], const RectI &oldViewport, F64 newFrustum[4], RectI &newViewport);

} // namespace SGUtil

// The far plane and the four side planes of a frustum (left, right, bottom,
// top, near, far), in the space the matrix takes camera-space points into
// (camera space: x right, y forward, z up).
void computeFrustumPlanes(const F64 frustum[6], const MatrixF &matrix, const Point3F &camera, PlaneF &farPlane,
                          PlaneF &leftPlane, PlaneF &rightPlane, PlaneF &topPlane, PlaneF &bottomPlane);
