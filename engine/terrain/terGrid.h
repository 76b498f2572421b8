// The game's tile grids over the terrain. So far the detail grid (4 cells
// per terrain square on each axis) with its tiles, the terrain look-up, the
// world and detail-cell conversions, and the grids' release at game
// shutdown.
#pragma once

#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

#include <vector>

class TerrainBlock;

namespace bf2terr {

// One detail-grid cell. state bit 0: passable, bit 1: placeable.
struct detailTile {
  struct Occupant {
    S32 objectId;
    S32 footprint;
  };
  std::vector<Occupant> occupants;
  S32 state = 3;
  S32 groundKind = 3;
  F32 weight = 1.0f;
  U8 searchMark = 0;
  U8 onRoad = 0;
  U8 blocked = 0;
  U8 walkOnly = 0;
  U8 water = 0;
};

} // namespace bf2terr

template <class Tile> class Grid {
public:
  Grid(S32 w, S32 h) : cells(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0)), width(w), height(h), bounds(0, 0, w, h)
  {
  }
  virtual ~Grid() = default;
  // No bounds check: callers compare against width and height.
  virtual Tile *getTile(S32 x, S32 y) { return &cells[size_t(x) + size_t(y) * size_t(width)]; }

  std::vector<Tile> cells;
  S32 width, height;
  RectI bounds; // (0, 0, width, height) as point and extent
};

class detGrid : public Grid<bf2terr::detailTile> {
public:
  using Grid::Grid;
};

// The TerrainBlock named "Terrain", or null.
TerrainBlock *getTerrainBlock();
// Terrain height under a world point; 0 without a terrain.
F32 getTerrainHeightAt(F32 x, F32 y);
// Detail cell of a world point: terrain-local coordinates truncated, divided by S / 4.
Point2I worldToDetailCell(F32 x, F32 y);
// Low corner of a detail cell in world space, with the terrain height there.
Point3F detailCellToWorld(S32 cx, S32 cy);

// Builds a detail grid of w x h cells of initial tiles (replacing any).
void createDetailGrid(S32 w, S32 h);
detGrid *getDetailGrid();
// The grid's bounds, all zero without a grid.
RectI getDetailGridRect();

void destroyTerrainGrid();
void destroyObjectGrid();
void destroyDetailGrid();
