// The batched render paths of one detail level: surfaces expanded by the
// vertex emitters into a shared scratch and drawn with one glDrawElements
// per run of equal base texture and light map (or colour source), inside
// glLockArraysEXT when compiled arrays are allowed; the environment-map pass
// over those surfaces; the textured fog over them; a dynamic light's
// additive pass; and the GL-lit path of every surface. Main thread only; no
// allocation.
#pragma once

#include "interior/interior.h"
#include "platform/platformGL.h"

class LightInfo;

namespace InteriorRenderPaths {

enum class Path { LightMapped, VertexLit, GLLit };

// One surface to draw with its bound textures (light 0: none).
struct DrawSurface {
  U32 surface;
  GLuint base;
  GLuint light;
};

struct Options {
  Path path = Path::LightMapped;
  const ColorI *colours = nullptr; // per winding entry, the vertex-lit path
  // GL fog from the fog coordinate array: the points' fog amounts.
  bool fog = false;
  bool lockArrays = false; // compiled arrays allowed and asked for
  bool detail = false;     // detail layers on units 2 and 3
  // The GL-lit path: leave out the surfaces facing away from this object
  // space point (coplanar surfaces facing each other would fight).
  bool faceCamera = false;
  Point3F localCamera{0, 0, 0};
};

// What the last call drew: the indexed draws and the surfaces in them.
struct Stats {
  Path path = Path::LightMapped;
  U32 draws = 0;
  U32 surfaces = 0;
};
const Stats &lastStats();

// Scratch capacity: a batch holds fewer vertices and indices than these.
constexpr U32 MaxBatchVertices = 512, MaxBatchIndices = 2048;

// Draws the surfaces in order. Leaves unit 0 active, its client arrays off.
void drawSurfaces(Interior &interior, const DrawSurface *surfaces, U32 count, const Options &options);

// Reflections of the surfaces of list whose material has an environment
// map: unit 0 the interior's own base texture, unit 1 the environment map,
// blended by the material's environment factor, and with fadeByFog by one
// less each point's fog amount too (gone where the fog is whole). camera is
// in object space.
U32 drawEnvironmentMaps(const Interior &interior, const U16 *list, U32 count, const Point3F &camera,
                        bool fadeByFog = false);

// The fog over the surfaces as drawSurfaces drew them: the haze texture at
// fogCoords (two a point) replacing the colour, blended by its alpha; drawn
// with a polygon offset in front when offset is set (the vertex-lit path).
void drawTexturedFog(const Interior &interior, const DrawSurface *surfaces, U32 count, const F32 *fogCoords,
                     GLuint fogTexture, bool offset, bool lockArrays);

// One additive pass of a light at p (object space) over the surfaces: on
// each plane the falloff texture round the light's foot, as wide as the
// light reaches there, times the interior's own base texture (scaled by 2),
// in the light's colour at strength (R - h) / R at the plane's distance h.
// A surface the light is behind is left out unless the light is two-sided
// (mDoubleSidedAmbient), so is one h or more away. Returns the surfaces
// drawn. Leaves unit 0 active, blending off.
U32 drawDynamicLight(const Interior &interior, const LightInfo &light, const Point3F &p, const U32 *surfaces,
                     U32 count, bool multitexture);

} // namespace InteriorRenderPaths
