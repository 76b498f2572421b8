// Footprints into and out of the tile grids: the placement test, placing
// (marking cells, clearing what may be built over, telling the AI) and
// removal (each touched cell recomputed from the objects that remain).
#pragma once

#include "math/mPoint.h"
#include "platform/types.h"

namespace bf2terr {

class GridObject;
class footPrint;

// The detail cell of the footprint's low corner for an object standing at
// position with its footprint centre there. The same rule serves testing,
// marking and removal, so that a footprint is removed from the cells it
// was tested and marked on, whatever the sign of its centre.
Point2I footprintOrigin(const Point3F &position, const footPrint &footprint);

// mode 1: a character (may stand on passable-only cells); 2: anything else
// (may stand on placeable-only cells).
bool testFootprintOnDetailGrid(S32 x0, S32 y0, const footPrint &footprint, S32 mode);
bool canPlaceObject(GridObject *object);
void placeObjectOnGrids(GridObject *object, bool notifyAI);
void markFootprintOnGrids(S32 x0, S32 y0, GridObject *object, const footPrint &footprint);
void removeObjectFromGrids(GridObject *object, bool restoreTextures);
void clearFootprintFromGrids(S32 x0, S32 y0, GridObject *object, const footPrint &footprint, bool restoreTextures);
// Reveals the fog round a player object (team 1).
void unfogGameObject(GridObject *object);

// The placement preview's last result, read by the placement test.
bool getLastPlacementResult();
void setLastPlacementResult(bool placeable);

} // namespace bf2terr
