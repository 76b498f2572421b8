/*
 * Finds which zones of an interior can be seen through its portals, in two separate walks. The
 * screen walk sets up the shared State from a view, carries rectangles from zone to zone, narrows
 * them at each portal, and leaves one frustum and viewport per reached zone in state().zones. The
 * point walk behind Interior::scopeZones needs no view: it narrows sets of planes through the
 * point and marks the zones it enters. Both clip portal windings with
 * CSGPlane::clipWindingToPlaneFront and keep the current path of zones, so that a loop of portals
 * ends.
 */
#include "interior/interiorVisibility.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sceneGraph/sgUtil.h"

namespace {

enum { Back = -1, On = 0, Front = 1 };

// Distances strictly between -0.005 and 0.005 count as On, so rounding noise does not flip a point
// from one side to the other.
S32 sideOf(F32 d) { return d >= 0.005f ? Front : (d <= -0.005f ? Back : On); }

Point3F crossing(const PlaneF &p, const Point3F &a, const Point3F &b)
{
  // For distances 3 at a and -1 at b, den is -4 and t = -3 / -4 = 0.75, three quarters of the way
  // to b. An edge parallel to the plane gives a itself, not a division by zero.
  F32 den = mDot(p, b - a);
  F32 t = den != 0.0f ? -p.distToPlane(a) / den : 0.0f;
  return a + (b - a) * t;
}

} // namespace

// Walks the edges once, keeping points that are not behind and adding a crossing where an edge
// passes from Front to Back or the other way. The result can have more points than the input, so
// the caller's array needs room for MaxWindingPoints whatever count is.
void CSGPlane::clipWindingToPlaneFront(const PlaneF &plane, Point3F *points, U32 &count)
{
  Point3F out[MaxWindingPoints];
  S32 sides[MaxWindingPoints];
  if (count > MaxWindingPoints) {
    Con::errorf("CSGPlane::clipWindingToPlaneFront: a winding of %u points is more than %u.", count, MaxWindingPoints);
    count = 0;
    return;
  }
  U32 start = count;
  for (U32 i = 0; i < count; i++) {
    sides[i] = sideOf(plane.distToPlane(points[i]));
    if (sides[i] == Front && start == count)
      start = i;
  }
  // Without a point truly in front, the winding is dropped, even if it lies wholly in the plane.
  if (start == count) {
    count = 0;
    return;
  }
  U32 n = 0;
  auto put = [&](const Point3F &p) {
    // n goes on counting past the end of out while nothing more is stored, which is how the check
    // after the loop sees an overflow.
    if (n < MaxWindingPoints)
      out[n] = p;
    n++;
  };
  // For a square with distances 1, 1, -1, -1 this puts point 0, point 1, the crossing of edge 1-2
  // and the crossing of edge 3-0. An edge that ends in an On point adds no crossing, since that
  // point is itself kept.
  for (U32 k = 0; k < count; k++) {
    U32 i = (start + k) % count, j = (i + 1) % count;
    if (sides[i] != Back)
      put(points[i]);
    if (sides[i] == Front && sides[j] == Back)
      put(crossing(plane, points[i], points[j]));
    else if (sides[i] == Back && sides[j] == Front)
      put(crossing(plane, points[i], points[j]));
  }
  if (n > MaxWindingPoints) {
    Con::errorf("CSGPlane::clipWindingToPlaneFront: Increase maxWindingPoints.");
    n = 0;
  }
  std::copy(out, out + n, points);
  count = n;
}

namespace InteriorVisibility {

// One scratch state for all interiors: a new set-up or walk overwrites the last one's results, so
// read them before starting another.
State &state()
{
  static State s;
  return s;
}

// Takes corners in clip space, -1 to 1 on both axes, to near-plane units. With a frustum from -2
// to 2, x0 = -0.5 and x1 = 0.5 give x = -1 and width = 2.
ZoneRect mapRectToViewport(F64 x0, F64 y0, F64 x1, F64 y1)
{
  const Frustum &f = state().frustum;
  ZoneRect r;
  r.x = f.left + (f.right - f.left) * (x0 + 1) / 2;
  r.y = f.bottom + (f.top - f.bottom) * (y0 + 1) / 2;
  r.width = f.left + (f.right - f.left) * (x1 + 1) / 2 - r.x;
  r.height = f.bottom + (f.top - f.bottom) * (y1 + 1) / 2 - r.y;
  return r;
}

bool clipZoneRect(ZoneRect &a, const ZoneRect &b)
{
  // The sizes must be worked out from the old a.x and a.y, so those are replaced last. Rectangles
  // that merely touch give a zero size and answer false.
  F64 x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  a.width = std::min(a.x + a.width, b.x + b.width) - x;
  a.height = std::min(a.y + a.height, b.y + b.height) - y;
  a.x = x, a.y = y;
  return a.width > 0 && a.height > 0;
}

// Grows the zone's rectangle to the box around all of rects. A zone reached by two paths therefore
// gets one box, which may also cover screen area between the two openings.
void boundZoneRects(ZoneRect &zone, const std::vector<ZoneRect> &rects)
{
  if (rects.empty())
    return;
  F64 x0 = 1e10, y0 = 1e10, x1 = -1e10, y1 = -1e10;
  for (const ZoneRect &r : rects) {
    x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.width), y1 = std::max(y1, r.y + r.height);
  }
  // The first hit replaces the stored values outright, because after a reset they are left over
  // from an earlier walk.
  if (!zone.reached) {
    zone.reached = true;
    zone.x = x0, zone.y = y0, zone.width = x1 - x0, zone.height = y1 - y0;
    return;
  }
  F64 nx0 = std::min(zone.x, x0), ny0 = std::min(zone.y, y0);
  F64 nx1 = std::max(zone.x + zone.width, x1), ny1 = std::max(zone.y + zone.height, y1);
  zone.x = nx0, zone.y = ny0, zone.width = nx1 - nx0, zone.height = ny1 - ny0;
}

void snapRectToViewport(ZoneVisibility &z)
{
  const Frustum &f = state().frustum;
  const Viewport &v = state().viewport;
  F64 fw = f.right - f.left, fh = f.top - f.bottom;
  // The pixel rectangle is rounded outwards, kept to the viewport's near edges and made at least
  // one pixel wide. In a viewport 100 wide at 0 with a frustum from -1 to 1, a left edge of -0.495
  // falls at 25.25 and starts at pixel 25.
  F64 L = v.x + v.width * (z.left - f.left) / fw;
  F64 R = v.x + v.width - v.width * (f.right - z.right) / fw;
  F64 xmin = std::max<F64>(v.x, std::floor(L)), xmax = std::min<F64>(std::ceil(R), v.x + v.width);
  if (xmax - xmin <= 1)
    xmax = xmin + 1;
  F64 k = (z.right - z.left) / v.width;
  z.left -= k * (L - xmin);
  z.right += k * (xmax - R);
  z.viewport.x = S32(xmin);
  z.viewport.width = S32(xmax - xmin);
  // Rows are counted down from the frustum's top, so top gives the smaller y.
  F64 T = v.y + v.height * (f.top - z.top) / fh;
  F64 B = v.y + v.height - v.height * (z.bottom - f.bottom) / fh;
  F64 ymin = std::max<F64>(v.y, std::floor(T)), ymax = std::min<F64>(std::ceil(B), v.y + v.height);
  if (ymax - ymin <= 1)
    ymax = ymin + 1;
  F64 k2 = (z.top - z.bottom) / v.height;
  z.top += k2 * (T - ymin);
  z.bottom -= k2 * (ymax - B);
  z.viewport.y = S32(ymin);
  z.viewport.height = S32(ymax - ymin);
}

void resetZoneVisibility(U32 zoneCount)
{
  State &s = state();
  s.zoneRects.resize(zoneCount);
  for (ZoneRect &r : s.zoneRects)
    r.reached = false;
}

namespace {

// Portal paths longer than this are not followed (a guard for the stack).
constexpr size_t MaxPathLength = 1024;

// Clips one fan of a portal to the view and returns the box around its projection. Clipping comes
// before the divide by cw. The static w is refilled by each call, and nothing reads it once the
// call has returned.
bool projectPortal(const Interior &in, U32 range, const PlaneF *planes, ZoneRect &out)
{
  const Interior::WindingRange &r = in.windingRanges[range];
  static Point3F w[CSGPlane::MaxWindingPoints];
  if (r.windingCount > CSGPlane::MaxWindingPoints)
    return false;
  U32 n = r.windingCount;
  for (U32 i = 0; i < n; i++)
    w[i] = in.points[in.windings[r.windingStart + i]].point;
  for (U32 p = 0; p < 5 && n; p++)
    CSGPlane::clipWindingToPlaneFront(planes[p], w, n);
  if (!n)
    return false;
  const MatrixF &m = state().clipMatrix;
  F64 x0 = 1e10, y0 = 1e10, x1 = -1e10, y1 = -1e10;
  for (U32 i = 0; i < n; i++) {
    const Point3F &p = w[i];
    F64 cx = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3);
    F64 cy = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3);
    F64 cw = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    // If no point gets past this check, the box stays inverted with a negative width, and
    // clipZoneRect then rejects it.
    if (cw == 0)
      continue;
    x0 = std::min(x0, cx / cw), x1 = std::max(x1, cx / cw);
    y0 = std::min(y0, cy / cw), y1 = std::max(y1, cy / cw);
  }
  out = mapRectToViewport(std::max(x0, -1.0), std::max(y0, -1.0), std::min(x1, 1.0), std::min(y1, 1.0));
  return true;
}

// rects are the screen areas through which z was reached on this path. A zone already reached by
// another path is walked again, since the new rectangles may open portals that the earlier ones
// missed.
void traverseZones(const Interior &in, const std::vector<ZoneRect> &rects, U16 z, const PlaneF *planes)
{
  State &s = state();
  boundZoneRects(s.zoneRects[z], rects);
  const Interior::Zone &zone = in.zones[z];
  for (U32 i = 0; i < zone.portalCount; i++) {
    const Interior::Portal &portal = in.portals[in.zonePortalList[zone.portalStart + i]];
    S32 side = sideOf(in.getPlane(portal.planeIndex).distToPlane(s.camera));
    U16 other = portal.zoneFront == z ? portal.zoneBack : portal.zoneFront;
    // A portal is seen through only from z's own side. If z is its zoneFront, the camera must be
    // in front of the plane; if z is its zoneBack, behind it.
    S32 through = portal.zoneFront == z ? Front : Back;
    // The stack holds the zones before z but not z itself, hence the separate test for a portal
    // that leads back to z.
    if (other == z || s.stack.size() >= MaxPathLength ||
        std::find(s.stack.begin(), s.stack.end(), other) != s.stack.end())
      continue;
    if (side == through) {
      std::vector<ZoneRect> next;
      for (U32 f = 0; f < portal.triFanCount; f++) {
        ZoneRect r;
        if (!projectPortal(in, portal.triFanStart + f, planes, r))
          continue;
        for (const ZoneRect &incoming : rects) {
          // Each incoming rectangle cuts a fresh copy of the fan's box. Two fans and three
          // incoming rectangles can give up to six for the next zone.
          ZoneRect c = r;
          if (clipZoneRect(c, incoming))
            next.push_back(c);
        }
      }
      if (!next.empty()) {
        s.stack.push_back(z);
        traverseZones(in, next, other, planes);
        s.stack.pop_back();
      }
    } else if (side == On) {
      s.stack.push_back(z);
      traverseZones(in, rects, other, planes);
      s.stack.pop_back();
    }
  }
}

} // namespace

void computeZoneRects(const Interior &in, S32 start, bool mirrored)
{
  State &s = state();
  s.zones.resize(in.zones.size());
  // A start zone outside the interior, such as -1, makes all zones visible with the full view.
  // zoneRects is not touched on this path.
  if (start < 0 || U32(start) >= in.zones.size()) {
    for (ZoneVisibility &z : s.zones) {
      z.render = 1;
      z.left = s.frustum.left, z.right = s.frustum.right, z.bottom = s.frustum.bottom, z.top = s.frustum.top;
      z.viewport = s.viewport;
    }
    return;
  }
  resetZoneVisibility(U32(in.zones.size()));
  // Zones the walk does not reach keep their old rectangle and viewport, so check render before
  // using them.
  for (ZoneVisibility &z : s.zones)
    z.render = 0;
  PlaneF planes[5];
  for (U32 i = 0; i < 5; i++) {
    planes[i] = s.clipPlanes[i];
    if (mirrored && i > 0)
      planes[i] = PlaneF(-planes[i].x, -planes[i].y, -planes[i].z, -planes[i].d);
  }
  s.stack.clear();
  traverseZones(in, {mapRectToViewport(-1, -1, 1, 1)}, U16(start), planes);
  for (size_t z = 0; z < in.zones.size(); z++) {
    const ZoneRect &r = s.zoneRects[z];
    if (!r.reached)
      continue;
    ZoneVisibility &v = s.zones[z];
    v.render = 1;
    v.left = r.x, v.right = r.x + r.width, v.bottom = r.y, v.top = r.y + r.height;
    snapRectToViewport(v);
  }
}

namespace {

// Steps shared by both set-ups: the frustum and viewport of the zone record,
// the projection of that frustum, the matrices and the camera.
void setupFromState(F64 nearDist, F64 farDist, const SceneState::ZoneState &zone, const MatrixF &transform,
                    const Point3F &scale)
{
  State &s = state();
  s.frustum = {zone.frustum[0], zone.frustum[1], zone.frustum[2], zone.frustum[3], nearDist, farDist};
  s.viewport = {zone.viewport.point.x, zone.viewport.point.y, zone.viewport.extent.x, zone.viewport.extent.y};
  // The projection is built on the GL stack, read back and popped, so the caller's own projection
  // survives. The matrix mode is left at GL_MODELVIEW.
  MatrixF projection;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  dglSetFrustum(s.frustum.left, s.frustum.right, s.frustum.bottom, s.frustum.top, s.frustum.nearDist,
                s.frustum.farDist, dglIsOrtho());
  dglGetProjection(&projection);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  MatrixF modelview;
  dglGetModelview(&modelview);
  // Adding the instance's transform and scale lets clipMatrix take the interior's own points
  // directly, and puts the inverted camera position in the same space as its planes.
  modelview.mul(transform);
  modelview.scale(scale);
  s.clipMatrix.mul(projection, modelview);
  MatrixF camera = modelview;
  camera.inverse();
  s.camera = camera.getPosition();
  const F64 frustum[6] = {s.frustum.left, s.frustum.right, s.frustum.bottom, s.frustum.top, s.frustum.nearDist,
                          s.frustum.farDist};
  computeFrustumPlanes(frustum, camera, s.camera, s.clipPlanes[0], s.clipPlanes[1], s.clipPlanes[2],
                       s.clipPlanes[3], s.clipPlanes[4]);
}

} // namespace

bool promoteZones(const Interior &in, SceneState *scene, S32 containingZone, S32 startZone, U32 baseZone,
                  const MatrixF &transform, const Point3F &scale, bool copyOutsideToBase, bool useBaseFrustum,
                  bool mirrored)
{
  const SceneState::ZoneState &from = (copyOutsideToBase || useBaseFrustum || containingZone < 0)
                                          ? scene->getBaseZoneState()
                                          : scene->getZoneState(U32(containingZone));
  setupFromState(scene->getNearPlane(), scene->getFarPlane(), from, transform, scale);
  computeZoneRects(in, startZone, mirrored);
  State &s = state();
  // An interior without zones has no zones[0] to read below.
  if (s.zones.empty())
    return false;
  auto copy = [](const ZoneVisibility &v, SceneState::ZoneState &z) {
    z.render = true;
    z.frustum[0] = v.left, z.frustum[1] = v.right, z.frustum[2] = v.bottom, z.frustum[3] = v.top;
    z.viewport.set(v.viewport.x, v.viewport.y, v.viewport.width, v.viewport.height);
  };
  // Zone 0 is the outside and has no record of its own here. With baseZone 10, interior zone 3
  // goes to scene zone 12.
  for (size_t z = 1; z < s.zones.size(); z++) {
    SceneState::ZoneState &target = scene->getZoneState(U32(baseZone + z - 1));
    target.render = s.zones[z].render != 0;
    if (target.render)
      copy(s.zones[z], target);
  }
  // This may overwrite the record the view was taken from; setupFromState has already copied what
  // it needs.
  if (copyOutsideToBase && s.zones[0].render)
    copy(s.zones[0], scene->getBaseZoneState());
  return s.zones[0].render != 0;
}

// Sets up the shared state for the given view, clips and projects the surfaces one by one, and
// snaps the box around them to pixels. When it answers false, out and outViewport are left
// untouched.
bool computeSurfaceFrustum(const Interior &in, U32 surfaceStart, U32 surfaceCount, F64 nearDist, F64 farDist,
                           const F64 frustum[4], const RectI &viewport, const MatrixF &transform,
                           const Point3F &scale, bool mirrored, F64 out[4], RectI &outViewport)
{
  SceneState::ZoneState zone;
  std::copy(frustum, frustum + 4, zone.frustum);
  zone.viewport = viewport;
  setupFromState(nearDist, farDist, zone, transform, scale);
  State &s = state();
  PlaneF planes[5];
  for (U32 i = 0; i < 5; i++) {
    planes[i] = s.clipPlanes[i];
    if (mirrored && i > 0)
      planes[i] = PlaneF(-planes[i].x, -planes[i].y, -planes[i].z, -planes[i].d);
  }
  ZoneRect covered;
  const MatrixF &m = s.clipMatrix;
  for (U32 k = surfaceStart; k < surfaceStart + surfaceCount && k < in.surfaces.size(); k++) {
    U32 fan[Interior::MaxWindingPoints];
    static Point3F w[CSGPlane::MaxWindingPoints];
    U32 n = std::min<U32>(in.getSurfaceFan(k, fan), CSGPlane::MaxWindingPoints);
    for (U32 i = 0; i < n; i++)
      w[i] = in.points[fan[i]].point;
    for (U32 p = 0; p < 5 && n; p++)
      CSGPlane::clipWindingToPlaneFront(planes[p], w, n);
    F64 x0 = 1e10, y0 = 1e10, x1 = -1e10, y1 = -1e10;
    for (U32 i = 0; i < n; i++) {
      const Point3F &p = w[i];
      const F64 cx = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3);
      const F64 cy = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3);
      const F64 cw = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
      if (cw == 0)
        continue;
      x0 = std::min(x0, cx / cw), x1 = std::max(x1, cx / cw);
      y0 = std::min(y0, cy / cw), y1 = std::max(y1, cy / cw);
    }
    x0 = std::max(x0, -1.0), y0 = std::max(y0, -1.0), x1 = std::min(x1, 1.0), y1 = std::min(y1, 1.0);
    // Also skips a surface that was clipped away: its bounds are still 1e10 and -1e10, so x1 is
    // below x0.
    if (x1 <= x0 || y1 <= y0)
      continue;
    boundZoneRects(covered, {mapRectToViewport(x0, y0, x1, y1)});
  }
  if (!covered.reached || covered.width <= 0 || covered.height <= 0)
    return false;
  ZoneVisibility v;
  v.left = covered.x, v.right = covered.x + covered.width, v.bottom = covered.y, v.top = covered.y + covered.height;
  snapRectToViewport(v);
  out[0] = v.left, out[1] = v.right, out[2] = v.bottom, out[3] = v.top;
  outViewport.set(v.viewport.x, v.viewport.y, v.viewport.width, v.viewport.height);
  return true;
}

void setupZoneFrustums(const Interior &in, SceneState *scene, S32 zoneIndex, S32 startZone, const MatrixF &transform,
                       const Point3F &scale, bool mirrored)
{
  // Works like promoteZones but writes nothing to the scene; the result stays in state().zones.
  setupFromState(scene->getNearPlane(), scene->getFarPlane(),
                 zoneIndex < 0 ? scene->getBaseZoneState() : scene->getZoneState(U32(zoneIndex)), transform, scale);
  computeZoneRects(in, startZone, mirrored);
}

} // namespace InteriorVisibility

namespace {

// The walk keeps its clip-plane sets on one stack of planes (each level a
// start index into it) and reuses the stacks' storage from call to call, so a
// frame's walk allocates nothing once they have grown.
struct Scoper {
  const Interior &in;
  const Point3F &q;
  U8 *marks;
  std::vector<PlaneF> &planes;
  std::vector<U32> &starts;
  std::vector<U16> &path;

  // Marks z, then follows its portals with the plane set on top of the stack. Marks are set and
  // never cleared here. Each level restores planes, starts and path before it returns, so the
  // caller's set is intact for its next portal.
  void recurse(U16 z)
  {
    marks[z] = 1;
    const Interior::Zone &zone = in.zones[z];
    for (U32 i = 0; i < zone.portalCount; i++) {
      const Interior::Portal &portal = in.portals[in.zonePortalList[zone.portalStart + i]];
      S32 side = sideOf(in.getPlane(portal.planeIndex).distToPlane(q));
      U16 other = portal.zoneFront == z ? portal.zoneBack : portal.zoneFront;
      S32 through = portal.zoneFront == z ? Front : Back;
      if (other == z || path.size() >= 1024 || std::find(path.begin(), path.end(), other) != path.end())
        continue;
      // The current set: from the last start to the stack's top.
      const U32 setStart = starts.back(), setEnd = U32(planes.size());
      if (side == through) {
        path.push_back(z);
        for (U32 f = 0; f < portal.triFanCount; f++) {
          const Interior::WindingRange &r = in.windingRanges[portal.triFanStart + f];
          if (r.windingCount > CSGPlane::MaxWindingPoints)
            continue;
          Point3F w[CSGPlane::MaxWindingPoints];
          U32 n = r.windingCount;
          for (U32 k = 0; k < n; k++)
            w[k] = in.points[in.windings[r.windingStart + k]].point;
          for (U32 k = setStart; k < setEnd && n; k++)
            CSGPlane::clipWindingToPlaneFront(planes[k], w, n);
          if (n < 3)
            continue;
          // The new set has one plane through q for each edge of the clipped winding. That winding
          // already lies within the current set, so the older planes need not be carried along.
          starts.push_back(U32(planes.size()));
          for (U32 k = 0; k < n; k++) {
            PlaneF p(q, w[(k + 1) % n], w[k]);
            // Seen from behind, the winding runs the other way round, so the planes are turned to
            // keep the opening on their front.
            if (through == Back)
              p = PlaneF(-p.x, -p.y, -p.z, -p.d);
            planes.push_back(p);
          }
          recurse(other);
          planes.resize(starts.back());
          starts.pop_back();
        }
        path.pop_back();
      } else if (side == On) {
        path.push_back(z);
        // A viewpoint in the portal's plane narrows nothing, so the next zone gets a copy of the
        // current set as its own level.
        starts.push_back(U32(planes.size()));
        for (U32 k = setStart; k < setEnd; k++) {
          const PlaneF copy = planes[k];
          planes.push_back(copy);
        }
        recurse(other);
        planes.resize(starts.back());
        starts.pop_back();
        path.pop_back();
      }
    }
  }
};

} // namespace

// marks needs one byte per zone, cleared beforehand by the caller. The answer tells whether zone
// 0, the outside, was reached; a start zone out of range marks all zones and answers true.
bool Interior::scopeZones(S32 startZone, const Point3F &point, U8 *marks) const
{
  if (startZone < 0 || U32(startZone) >= zones.size()) {
    for (size_t z = 0; z < zones.size(); z++)
      marks[z] = 1;
    return true;
  }
  static thread_local std::vector<PlaneF> planes;
  static thread_local std::vector<U32> starts;
  static thread_local std::vector<U16> path;
  planes.clear();
  // The first level starts at 0 with no planes, so the start zone's portals are not clipped.
  starts.assign(1, 0);
  path.clear();
  Scoper s{*this, point, marks, planes, starts, path};
  s.recurse(U16(startZone));
  return !zones.empty() && marks[0] != 0;
}
