// The render set-up of one detail level for one frame: the surfaces of the
// visible zones that face the camera (ascending, each once), those of them
// with an environment map, and the fog of their points: with fog
// coordinates each point's fog amount (InteriorPoint::fogCoord), without
// them its coordinates in the scene graph's haze texture. The lists live in
// frame memory until the caller sets the frame allocator's mark back.
#pragma once

#include "interior/interior.h"

class SceneState;

struct InteriorRenderContext {
  bool useZoneVisibility = false; // zones 1 and up from zoneVisibility
  const U8 *zoneVisibility = nullptr; // one render flag per interior zone
  SceneState *sceneState = nullptr;
  U32 baseZone = 0;    // the instance's first scene zone
  U32 outsideZone = 0; // the scene zone standing for interior zone 0
};

namespace InteriorRenderSetup {

struct Lists {
  U16 *renderList = nullptr;
  U32 renderCount = 0;
  U16 *environmentList = nullptr;
  U32 environmentCount = 0;
  bool fogActive = false;
  // Two a point (s, t), for the textured fog: filled for the listed
  // surfaces' points while the fog is active without fog coordinates.
  F32 *fogCoords = nullptr;
};
const Lists &lists();

// Merges two ascending lists; a value in both is written once. out has room
// for countA + countB values.
void mergeZoneLists(const U16 *a, U32 countA, const U16 *b, U32 countB, U16 *out, U32 &outCount);

void setupRender(Interior &interior, const InteriorRenderContext &context, const Point3F &camera,
                 const Point3F &viewDirection, const Point3F &scaledUp, F32 originHeight, const Point3F &scale,
                 bool useEnvironmentMaps, bool useFogCoordinates);

} // namespace InteriorRenderSetup
