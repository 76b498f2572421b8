// ShapeBatch: opaque shape instances that share a shape, drawn in a few
// draws. While the scene defers draws, an instance whose current detail is
// plain (standard meshes, fully visible, no cross-fade, IFL, decal, detail
// or environment map, opaque lit materials) waits with its meshes' world
// matrices, its lights and its fog; a flush draws each shape's waiting
// instances whose material lists hold the same textures with their
// vertices in world space, one draw a material, the instances nearest the
// camera first (the depth test then spares the pixels of those behind). The lighting GL would do
// for the instance (its directional lights, unit materials) is done here
// per vertex, and the fog amount rides in the primary alpha, so each
// instance looks as it does drawn alone. Anything else is refused and
// drawn the usual way. Client side, main thread only.
//
// What a flush makes of an instance (world-space vertices, normals, lit
// colours, triangles) stays with the instance (TSShapeInstance::mBatchCache)
// and is made again only for a piece whose mesh, frames or matrix changed;
// new lights relight it, a new fog redoes the alpha alone. A group's merged
// arrays stay too while it has the same members in the same order (new
// colours alone are copied alone), and its nearest-first order while the
// camera and the members' places stay. So does accepts' check of a
// detail's meshes, per material list.
#pragma once

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class SceneObject;
class SceneState;
class TSShapeInstance;

namespace ShapeBatch {

// A directional light as GL gets it: towards the light, ambient, diffuse.
struct Light {
  Point3F toLight;
  F32 ambient[3];
  F32 diffuse[3];
};
constexpr U32 MaxLights = 8;

// The projection and camera the instance is drawn under: the frustum at
// the near plane (left, right, bottom, top), its planes, orthographic or
// not, the viewport and the model-view matrix of the camera.
struct View {
  F64 frustum[4];
  F64 nearPlane, farPlane;
  bool ortho;
  RectI viewport;
  MatrixF modelview;
  bool operator==(const View &other) const;
};
// The view the scene draws the object under now.
View currentView(const SceneState *state, const SceneObject *object);

// Whether the instance's current detail may wait (see above), with the fog
// of its setupFog; the caller checks its own state (fade, mounts, offsets).
bool accepts(const TSShapeInstance &instance);
// Queues the instance (after setupFog and animate) under the object's
// matrix, scale included, with the fog amount of the setupFog (0 when off);
// false when it can't wait (accepts), and nothing is queued.
bool add(TSShapeInstance &instance, const View &view, const MatrixF &objectToWorld, const Light *lights,
         U32 lightCount, F32 fog, bool smallTextures);
// Prefetches what add reads of the instance beyond the instance itself:
// step 0 what the instance points to, step 1 what those point to.
void warm(const TSShapeInstance &instance, U32 step);
// Whether draws may wait now.
bool deferring();
// On by default; off, every instance is drawn the usual way (for tests).
void setEnabled(bool enabled);
// The instances drawn by flushes so far (for tests).
U32 instancesDrawn();
// The groups whose merged arrays flushes have made anew so far (for tests).
U32 groupsRebuilt();
// Draws what waits.
void flush();
// Makes the scene's deferred-draw hooks drive the batch (before the draws
// that were there, which it keeps).
void install();

} // namespace ShapeBatch
