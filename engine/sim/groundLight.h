// The colour of the light on the ground under a client object: a ray 100
// units down from the centre of its render box meets the terrain (its light
// map, sampled bilinearly) or an interior (its vertex colours, interpolated
// over the surface triangle hit); an object may sample elsewhere
// (SceneObject::sampleGroundTarget: a door, on either side of it). The
// light manager uses the colour as the object's ambient ground light;
// SceneObject::sampleGroundLight samples again only after the object moved,
// and moves the colour handed out toward a new sample at 0.002 per
// millisecond of the virtual clock.
//
// The terrain and interior areas lie above this one: they answer through the
// hooks below, with the helpers here doing the arithmetic.
#pragma once

#include "math/mColor.h"
#include "math/mPoint.h"
#include "platform/types.h"

class SceneObject;
struct RayHit;

struct GroundLightHooks {
  // The light under point c on a terrain block; false for no sample.
  bool (*terrainSample)(SceneObject *terrain, const Point3F &c, ColorF &out) = nullptr;
  // The light at the hit on an interior instance; false for no sample. out
  // holds the last target, which stays when the point lies on no triangle.
  bool (*interiorSample)(SceneObject *interior, const RayHit &hit, ColorF &out) = nullptr;
};
GroundLightHooks &groundLightHooks();

namespace GroundLight {

// Reads light-map texel (x, y) of a 512 x 512 map, red and blue exchanged.
typedef ColorI (*TexelReader)(void *map, U32 x, U32 y);

// The bilinear light-map sample at c of a terrain block at origin with
// squares of squareSize units (a texel covers half a square; the map repeats
// every 512 texels). Texel values count up to 31 per channel.
ColorF terrainSample(F32 squareSize, const Point3F &origin, const Point3F &c, TexelReader texel, void *map);

// The triangles of a surface with count windings as a strip:
// (0 1 2) (2 1 3) (2 3 4) (4 3 5) ...; three indices per triangle.
U32 stripTriangles(U32 count, U32 *indices);

// The colour at p (object space) on the first strip triangle of the surface
// that holds it, the vertex colours interpolated linearly as projected along
// the normal's dominant axis; false when no triangle holds p.
bool interiorSample(const Point3F *vertices, const ColorF *colors, U32 count, const Point3F &normal,
                    const Point3F &p, ColorF &out);

// One blend step of the colour handed out toward the target.
ColorF blendToward(const ColorF &current, const ColorF &target, U32 elapsedMs);

} // namespace GroundLight
