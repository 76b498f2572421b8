/*
 * Works out, for one interior and one frame, which surfaces need drawing and how much fog their
 * points get. setupRender goes zone by zone: it notes on which side of the zone's planes the
 * camera lies and merges the zone's surfaces into one sorted list. It then walks that list once,
 * dropping the surfaces that face away and filling in the fog. The results sit in one file-wide
 * record that lists() hands out, so a second setupRender replaces those of the first.
 */
#include "interior/interiorRenderSetup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/frameAllocator.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"

namespace InteriorRenderSetup {

namespace {

Lists gLists;

// Zeroed memory from the frame allocator; setupRender relies on the zeros for side and visited. A
// count of 0 still takes one element. Nothing is freed here.
template <class T> T *frameArray(U32 count)
{
  T *p = static_cast<T *>(FrameAllocator::alloc(U32(sizeof(T) * (count ? count : 1))));
  std::memset(p, 0, sizeof(T) * (count ? count : 1));
  return p;
}

// Zone 0 is judged by the scene's outside zone even when zoneVisibility is in use. The others map
// to consecutive scene zones: with baseZone 5, zone 1 is scene zone 5 and zone 3 is 7. A null flag
// array, or a number past the scene's zone count, means not visible.
bool zoneVisible(const Interior &interior, const InteriorRenderContext &context, U32 z)
{
  SceneState *state = context.sceneState;
  if (z == 0)
    return context.outsideZone < state->getZoneCount() && state->getZoneState(context.outsideZone).render;
  if (context.useZoneVisibility)
    return context.zoneVisibility && context.zoneVisibility[z];
  const U32 global = context.baseZone + z - 1;
  (void)interior;
  return global < state->getZoneCount() && state->getZoneState(global).render;
}

} // namespace

const Lists &lists() { return gLists; }

void mergeZoneLists(const U16 *a, U32 countA, const U16 *b, U32 countB, U16 *out, U32 &outCount)
{
  U32 i = 0, j = 0;
  outCount = 0;
  while (i < countA && j < countB) {
    if (a[i] < b[j])
      out[outCount++] = a[i++];
    else if (b[j] < a[i])
      out[outCount++] = b[j++];
    else {
      // Equal heads: write one and step past both, so {1, 4, 7} and {4, 9} give {1, 4, 7, 9}.
      out[outCount++] = a[i++];
      ++j;
    }
  }
  while (i < countA)
    out[outCount++] = a[i++];
  while (j < countB)
    out[outCount++] = b[j++];
}

void setupRender(Interior &interior, const InteriorRenderContext &context, const Point3F &camera,
                 const Point3F &viewDirection, const Point3F &scaledUp, F32 originHeight, const Point3F &scale,
                 bool useEnvironmentMaps, bool useFogCoordinates)
{
  SceneState *state = context.sceneState;
  const U32 planeCount = U32(interior.planes.size());
  const U32 surfaceCount = U32(interior.surfaces.size());
  U16 *side = frameArray<U16>(planeCount);

  // The visible zones' surface runs, merged into one ascending list.
  U16 *merged = frameArray<U16>(surfaceCount);
  U32 mergedCount = 0;
  U16 *scratch = frameArray<U16>(surfaceCount);
  for (U32 z = 0; z < interior.zones.size(); ++z) {
    if (!zoneVisible(interior, context, z))
      continue;
    const Interior::Zone &zone = interior.zones[z];
    for (U32 k = 0; k < zone.planeCount; ++k) {
      const U16 p = interior.zonePlanes[zone.planeStart + k] & 0x7FFF;
      // Stored in the bit that surfaces use for their flipped flag, so the two compare directly
      // below. A camera exactly on the plane counts as in front. A plane listed by no visible zone
      // stays 0, as if the camera were behind it.
      side[p] = interior.planes[p].distToPlane(camera) >= 0.0f ? 0x8000 : 0;
    }
    // The zone's run, sorted, then merged in.
    U16 *run = frameArray<U16>(zone.surfaceCount);
    std::copy_n(interior.zoneSurfaces.begin() + zone.surfaceStart, zone.surfaceCount, run);
    std::sort(run, run + zone.surfaceCount);
    U32 count = 0;
    mergeZoneLists(merged, mergedCount, run, zone.surfaceCount, scratch, count);
    // Merging straight into merged would overwrite entries not yet read, hence the trip through
    // scratch.
    std::memcpy(merged, scratch, sizeof(U16) * count);
    mergedCount = count;
  }

  // Fog at the corners of the body's box.
  const Box3F &box = interior.boundingBox;
  const Point3F closest = box.getClosestPoint(camera);
  Point3F v = closest - camera;
  v.convolve(scale);
  const F32 e = v.len();
  // When e is 0 there is no direction from camera to box to divide out, so the view direction
  // stands in.
  Point3F normal = e > 0.0f ? v / e : viewDirection;
  normal.convolveInverse(scale);
  const PlaneF fogPlane(closest, normal);
  const F32 cameraHeight = state->getCameraPosition().z;
  F32 largest = 0.0f;
  for (U32 c = 0; c < 8; ++c) {
    const Point3F corner((c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                         (c & 4) ? box.max.z : box.min.z);
    // The plane passes through the box's closest point, so e adds the stretch from the camera: 10
    // to the box and 6 beyond the plane make 16.
    const F32 distance = std::fabs(fogPlane.distToPlane(corner)) + e;
    const F32 height = originHeight + mDot(corner, scaledUp) - cameraHeight;
    largest = std::max(largest, state->computeFogFactor(distance, height));
  }
  // 1/255 is one step of an 8-bit colour channel. If no corner reaches it, the per-point work is
  // skipped and fogCoord keeps its earlier values.
  gLists.fogActive = largest >= 1.0f / 255.0f;

  U8 *visited = frameArray<U8>(U32(interior.points.size()));
  gLists.renderList = frameArray<U16>(surfaceCount);
  gLists.environmentList = frameArray<U16>(surfaceCount);
  gLists.renderCount = gLists.environmentCount = 0;
  const bool texturedFog = gLists.fogActive && !useFogCoordinates;
  gLists.fogCoords = texturedFog ? frameArray<F32>(2 * U32(interior.points.size())) : nullptr;
  useEnvironmentMaps = useEnvironmentMaps && interior.environmentMapCount > 0;
  for (U32 k = 0; k < mergedCount; ++k) {
    const U16 s = merged[k];
    const Interior::Surface &surface = interior.surfaces[s];
    const U16 plane = surface.planeIndex & 0x7FFF;
    // Equal bits mean facing away: an unflagged surface (0) stays when the camera is in front
    // (0x8000), a flagged one when it is behind (0).
    if ((surface.planeIndex & 0x8000) == (side[plane] & 0x8000))
      continue; // faces away
    gLists.renderList[gLists.renderCount++] = s;
    if (useEnvironmentMaps && surface.textureIndex < interior.environmentMaps.size() &&
        interior.environmentMaps[surface.textureIndex])
      gLists.environmentList[gLists.environmentCount++] = s;
    if (!gLists.fogActive)
      continue;
    for (U32 w = 0; w < surface.windingCount; ++w) {
      const U32 point = interior.windings[surface.windingStart + w];
      // Neighbouring surfaces share points; each point's fog is computed once per call.
      if (visited[point])
        continue;
      visited[point] = 1;
      Interior::InteriorPoint &ip = interior.points[point];
      if (texturedFog) {
        // The texture's rows are alike: t only has to fall inside it.
        gLists.fogCoords[2 * point] = SceneGraph::fogTextureS(state, fogPlane.distToPlane(ip.point) + e);
        gLists.fogCoords[2 * point + 1] = 0.5f;
        continue;
      }
      const F32 height = originHeight + mDot(ip.point, scaledUp) - cameraHeight;
      ip.fogCoord = state->computeFogFactor(e + std::fabs(fogPlane.distToPlane(ip.point)), height);
    }
  }
}

} // namespace InteriorRenderSetup
