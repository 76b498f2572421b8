// The game's three tile grids over the terrain of the current map: the
// terrain grid (one tile per square), the object grid (2 x 2 per square) and
// the detail grid (4 x 4 per square), the world and cell conversions, the
// grids' life cycle and the cell services placement, painting and the fog
// use. Cell edges are S, S >> 1 and S >> 2 for the terrain square size S.
//
// Every rectangle here is min-inclusive and max-exclusive; a grid's bounds
// keep the min in `point` and the max in `extent` (the min is always 0).
#pragma once

#include <string>
#include <vector>

#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class TerrainBlock;

namespace bf2terr {

struct terTile {
  S32 textureIndex = -1; // the road texture painted here, -1 for none
};

struct objTile {
  std::string label; // copied with the tile, otherwise unused
  S32 fogMark = 0;   // 2 once the fog of war lifted fully here
  std::vector<S32> objectIds; // placed objects over one of the four detail cells
};

// One detail-grid cell. state bit 0: passable, bit 1: placeable.
struct detailTile {
  struct Occupant {
    S32 objectId;
    S32 footprint;
  };
  detailTile() = default;
  detailTile(const detailTile &other) { *this = other; }
  // Copies every field but the search mark, which belongs to the cell.
  detailTile &operator=(const detailTile &other)
  {
    if (this != &other) {
      occupants = other.occupants;
      state = other.state, groundKind = other.groundKind, weight = other.weight;
      onRoad = other.onRoad, blocked = other.blocked, walkOnly = other.walkOnly, water = other.water;
    }
    return *this;
  }
  bool hasOccupant(S32 id) const
  {
    for (const Occupant &o : occupants)
      if (o.objectId == id)
        return true;
    return false;
  }

  std::vector<Occupant> occupants; // newest first
  S32 state = 3;
  S32 groundKind = 3;
  F32 weight = 1.0f; // path weight; 0 is blocked
  U8 searchMark = 0; // the target search's transient mark
  U8 onRoad = 0;
  U8 blocked = 0;  // under a cliff
  U8 walkOnly = 0; // under a water tile
  U8 water = 0;
};

// A cell rectangle with a cursor; next() walks it row by row, x fastest.
class GridRectangle {
public:
  virtual ~GridRectangle() = default;
  void setFromBounds(const Point2I &min, const Point2I &max);
  // The cells of a world-space square round a point, clamped into limits.
  void setFromCircle(const Point2F &point, F32 r, Point2I (*worldToCell)(F32, F32), const RectI &limits);
  void reset() { curX = minX, curY = minY; }
  bool next(Point2I &out);

  S32 minX = 0, minY = 0, maxX = 0, maxY = 0;
  S32 curX = 0, curY = 0;
};

} // namespace bf2terr

template <class Tile> class Grid {
public:
  Grid(S32 w, S32 h) { resize(w, h, false); }
  virtual ~Grid() = default;
  // No bounds check: callers compare against width and height.
  virtual Tile *getTile(S32 x, S32 y) { return &cells[size_t(x) + size_t(y) * size_t(width)]; }
  bool contains(S32 x, S32 y) const { return U32(x) < U32(width) && U32(y) < U32(height); }

  // New tiles; with keep, those of the overlap stay at their coordinates.
  void resize(S32 w, S32 h, bool keep)
  {
    w = w > 0 ? w : 0, h = h > 0 ? h : 0;
    std::vector<Tile> fresh(size_t(w) * size_t(h));
    if (keep) {
      const S32 cw = w < width ? w : width, ch = h < height ? h : height;
      for (S32 y = 0; y < ch; ++y)
        for (S32 x = 0; x < cw; ++x)
          fresh[size_t(x) + size_t(y) * size_t(w)] = cells[size_t(x) + size_t(y) * size_t(width)];
    }
    cells.swap(fresh);
    width = w, height = h;
    bounds.extent.set(w, h);
  }
  void reset()
  {
    for (Tile &tile : cells)
      tile = Tile();
  }

  std::vector<Tile> cells;
  S32 width = 0, height = 0;
  RectI bounds{0, 0, 0, 0};
};

class terGrid : public Grid<bf2terr::terTile> {
public:
  using Grid::Grid;
};
class objGrid : public Grid<bf2terr::objTile> {
public:
  using Grid::Grid;
};
class detGrid : public Grid<bf2terr::detailTile> {
public:
  using Grid::Grid;
};

// The world rectangle of the terrain: origin to origin + S x map size.
struct TerrainWorldRect {
  F32 minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
};

// ---- terrain access ----
// The TerrainBlock named "Terrain", or null.
TerrainBlock *getTerrainBlock();
// The local client's copy of the terrain where the process has both ends of
// a connection, else the terrain itself.
TerrainBlock *getDrawnTerrainBlock();
// Terrain-local point and the height there (0 without a terrain); the
// origin of the last terrain seen is kept until a detail grid is made with
// no terrain.
Point3F worldToLocal(F32 x, F32 y);
Point3F localToWorld(F32 lx, F32 ly);
F32 getTerrainHeightAt(F32 x, F32 y);
F32 getTerrainBorderRadius();
F32 getTerrainPortraitRadius();
TerrainWorldRect getWorldRect();
Point3F getWorldCenterPoint();

// ---- conversions (world to cell truncates toward zero) ----
Point2I worldToTerrainCell(F32 x, F32 y);
Point2I worldToObjectCell(F32 x, F32 y);
Point2I worldToDetailCell(F32 x, F32 y);
// The cell's low corner with the terrain height there.
Point3F terrainCellToWorld(S32 cx, S32 cy);
Point3F objectCellToWorld(S32 cx, S32 cy);
Point3F detailCellToWorld(S32 cx, S32 cy);
Point2I detailCellToTerrainCell(S32 x, S32 y); // the nearest grid point
Point2I detailCellToObjectCell(S32 x, S32 y);
Point2I evenObjectCell(S32 x, S32 y);
Point2I objectCellToGridPoint(S32 x, S32 y);
void objectCellsAroundGridPoint(S32 a, S32 b, Point2I out[4]);
void childCells(S32 a, S32 b, Point2I out[4]);
void detailCellsAroundGridPoint(S32 a, S32 b, Point2I out[16]);

// ---- life cycle ----
// Resizes all three (keeping contents) once they exist, else creates them.
void resizeTerrainGrids(S32 w, S32 h);
void createTerrainGrid(S32 w, S32 h);
void createObjectGrid(S32 w, S32 h);
void createDetailGrid(S32 w, S32 h);
void clearTerrainGrids();
terGrid *getTerrainGrid();
objGrid *getObjectGrid();
detGrid *getDetailGrid();
RectI getObjectGridRect();
RectI getDetailGridRect();
void destroyTerrainGrid();
void destroyObjectGrid();
void destroyDetailGrid();

// ---- cell services ----
S32 getObjectCellFogMark(S32 x, S32 y);
void setObjectCellFogMark(S32 x, S32 y, S32 value);
F32 getDetailCellWeight(S32 x, S32 y);

// The AI's pathing grid "land", which mirrors the detail grid's weights
// cell for cell. The AI fills the look-up; without it there is no grid.
class PathingGridLink {
public:
  virtual ~PathingGridLink() = default;
  virtual void SetCellBlocked(S32 x, S32 y, bool blocked) = 0;
  virtual void SetCellWeight(S32 x, S32 y, F32 weight) = 0;
  virtual void RebuildRegions(const RectI &cells) = 0;
};
extern PathingGridLink *(*gLandPathingGrid)();

void updatePathingCell(S32 x, S32 y, F32 weight);
// Cell rectangle as (min, max).
void rebuildPathingRegions(const RectI &cells);
