// Zone and portal visibility of an interior body: the screen-rectangle walk
// through portals (rectangles in near-plane units, snapped to the viewport)
// and the point scoping used by networking, with the winding clipper both
// use. The scratch is shared by every interior; main thread only.
#pragma once

#include <vector>

#include "interior/interior.h"
#include "math/mMatrix.h"
#include "math/mRect.h"

class SceneState;

namespace CSGPlane {
constexpr U32 MaxWindingPoints = 128;
// Clips the convex winding to the plane's front (distance >= 0.005) in place.
// A winding whose result would pass MaxWindingPoints is refused (count 0,
// console line).
void clipWindingToPlaneFront(const PlaneF &plane, Point3F *points, U32 &count);
} // namespace CSGPlane

namespace InteriorVisibility {

struct Frustum {
  F64 left = -1, right = 1, bottom = -1, top = 1, nearDist = 1, farDist = 1000;
};
struct Viewport {
  S32 x = 0, y = 0, width = 1, height = 1;
};
struct ZoneRect {
  F64 x = 0, y = 0, width = 0, height = 0;
  bool reached = false;
};
struct ZoneVisibility {
  U8 render = 0;
  F64 left = 0, right = 0, bottom = 0, top = 0;
  Viewport viewport;
};

// The state a traversal reads; set by the caller before computeZoneRects.
struct State {
  Frustum frustum;
  Viewport viewport;
  MatrixF clipMatrix{true};
  Point3F camera{0, 0, 0};
  PlaneF clipPlanes[5];
  std::vector<ZoneRect> zoneRects;
  std::vector<ZoneVisibility> zones;
  std::vector<U16> stack;
};
State &state();

ZoneRect mapRectToViewport(F64 x0, F64 y0, F64 x1, F64 y1);
bool clipZoneRect(ZoneRect &a, const ZoneRect &b);
void boundZoneRects(ZoneRect &zone, const std::vector<ZoneRect> &rects);
void snapRectToViewport(ZoneVisibility &zone);
void resetZoneVisibility(U32 zoneCount);

// Fills state().zones for the start zone (-1: every zone with the whole view).
// When mirrored, the second to fifth clip planes are used negated.
void computeZoneRects(const Interior &interior, S32 startZone, bool mirrored);

// Sets the state up from a scene view (the frustum and viewport of the base
// zone, or of the scene zone that holds the instance), the current GL
// matrices and the instance's transform and scale; then the zone
// rectangles. promoteZones writes them into the scene's zone records from
// baseZone on (interior zone z is scene zone baseZone + z - 1) and answers
// whether the outside is seen.
bool promoteZones(const Interior &interior, SceneState *state, S32 containingZone, S32 startZone, U32 baseZone,
                  const MatrixF &transform, const Point3F &scale, bool copyOutsideToBase, bool useBaseFrustum,
                  bool mirrored);
// The frustum rectangle and viewport within a view (frustum: left, right,
// bottom, top at the near plane) that a run of the body's surfaces covers
// under the current model-view, the instance's transform and scale; false
// when none of it is in the view.
bool computeSurfaceFrustum(const Interior &interior, U32 surfaceStart, U32 surfaceCount, F64 nearDist, F64 farDist,
                           const F64 frustum[4], const RectI &viewport, const MatrixF &transform,
                           const Point3F &scale, bool mirrored, F64 out[4], RectI &outViewport);
void setupZoneFrustums(const Interior &interior, SceneState *state, S32 zoneIndex, S32 startZone,
                       const MatrixF &transform, const Point3F &scale, bool mirrored);

} // namespace InteriorVisibility
