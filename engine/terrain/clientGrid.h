// The client's own detail grid over its copy of the terrain: the cells its
// copies of placed footprints, water tiles and cliffs hold. A game that
// joined another's server has no tile grids of the server's; its placement
// preview reads this one.
#pragma once

#include "math/mRect.h"
#include "platform/types.h"

class TerrainBlock;
class detGrid;

namespace bf2terr {

class GridObject;

// Made (or made again) over the client's terrain copy, the cells' ground
// kinds from its textures; what was marked before is marked again.
void createClientGrid(const TerrainBlock *terrain);
void destroyClientGrid();
// Gone with the terrain copy it was made over.
void releaseClientGrid(const TerrainBlock *terrain);
detGrid *getClientDetailGrid();
// The detail grid a placement preview reads: the server's where this
// process has one, else the client's (or null).
detGrid *getPreviewDetailGrid();

// A copy's placed footprint onto the client grid, on the cells it covers
// now; marking an id again moves it. Clearing takes it off those cells.
void markClientFootprint(GridObject *object);
void clearClientFootprint(S32 id);
bool isOnClientGrid(S32 id);

// A copy of a water tile or a cliff over a rectangle of detail cells (its
// low corner and size, clipped to the grid); cleared by its id.
enum class ClientCells { Water, Cliff };
void markClientCells(S32 id, ClientCells kind, const RectI &cells);
void clearClientCells(S32 id);

} // namespace bf2terr
