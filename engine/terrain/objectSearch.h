// Questions the game asks of the tile grids about objects and the map:
// objects near a point, objects a target building reaches over walkable
// ground, the walkable height under a point, the round world and its border
// ring, free chain areas and the building under a detail cell.
#pragma once

#include "math/mPoint.h"
#include "platform/types.h"

namespace bf2terr {

class GridObject;
class GridObjectList;

// Objects on the object cells under the sphere's square (the max corner's
// cells excluded) whose bounding spheres touch it.
void getObjectsInSphere(const Point3F &centre, F32 radius, GridObjectList *list);
// Breadth-first over the marked disc of detail cells round the building.
void getTargetObjectsInRadius(GridObject *building, F32 radius, GridObjectList *list);
F32 getGroundHeightAt(F32 x, F32 y);
bool isInWorld(const Point3F &position);
void markWorldBorderRing(F32 width);
bool isChainAreaFree(GridObject *object);
S32 getBuildingGhostAtPoint(S32 x, S32 y);

} // namespace bf2terr
