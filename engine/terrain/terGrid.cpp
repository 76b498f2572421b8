/*
 * Converts between world positions and the cells of three nested grids laid over the terrain, and
 * owns those grids. An object cell is half a terrain square wide and a detail cell a quarter.
 * Conversions first refresh a shared origin and square size from the current terrain, then work in
 * coordinates local to it; with no terrain the stored values serve. The cell services look up the
 * grids through global pointers and do nothing, or give zero, while a grid is absent.
 */
#include "terrain/terGrid.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "platform/platform.h"
#include "sim/netConnection.h"
#include "terrain/terrData.h"

// A function, not a grid pointer, so the grid is asked for anew at each use. While this is null,
// pathing updates are skipped.
PathingGridLink *(*gLandPathingGrid)() = nullptr;

namespace {
terGrid *gTerrainGrid = nullptr;
objGrid *gObjectGrid = nullptr;
detGrid *gDetailGrid = nullptr;
SimObjectPtr<TerrainBlock> gTerrain;
// The last terrain's position and square size, used while there is none.
Point2F gOrigin(0.0f, 0.0f);
S32 gSquareSize = 4;

// Called at the start of each conversion, so a terrain that moved or was replaced counts from the
// next call on.
void refreshOrigin()
{
  if (TerrainBlock *terrain = getTerrainBlock()) {
    const Point3F p = terrain->getPosition();
    gOrigin.set(p.x, p.y);
    gSquareSize = terrain->getSquareSizeField();
  }
}

// Gives 0 when there is no terrain or it has no file yet.
F32 heightAtLocal(F32 lx, F32 ly)
{
  TerrainBlock *terrain = getTerrainBlock();
  return terrain && terrain->getFile() ? terrain->getHeight(lx, ly) : 0.0f;
}

// A cell edge of S >> shift; an edge of 0 (a square size below 4) counts as 1,
// both ways, so a cell's low corner maps back to the cell.
S32 cellEdge(S32 shift) { return (gSquareSize >> shift) > 0 ? gSquareSize >> shift : 1; }

// trunc(local) / edge (no height: the cell needs none).
Point2I worldToCell(F32 x, F32 y, S32 shift)
{
  refreshOrigin();
  const F32 lx = x - gOrigin.x, ly = y - gOrigin.y;
  const S32 edge = cellEdge(shift);
  // An edge of a power of two divides by a shift that rounds toward zero as
  // the division does.
  if ((edge & (edge - 1)) == 0) {
    // The edge is at least 1, so the bit count is defined.
    const S32 bits = __builtin_ctz(U32(edge));
    // Negative values get edge - 1 added before the shift. With edge 4, -5 becomes -2 and shifts
    // to -1, the same as -5 / 4; a bare shift would give -2.
    auto divide = [&](S32 v) { return (v + ((v >> 31) & (edge - 1))) >> bits; };
    return Point2I(divide(S32(lx)), divide(S32(ly)));
  }
  return Point2I(S32(lx) / edge, S32(ly) / edge);
}

Point3F cellToWorld(S32 cx, S32 cy, S32 shift)
{
  // Must come before cellEdge, which reads the square size. With squares of 8 and shift 2 the edge
  // is 2, so cell 5 starts at local 10.
  refreshOrigin();
  const S32 edge = cellEdge(shift);
  return localToWorld(F32(cx * edge), F32(cy * edge));
}
} // namespace

// ---- terrain access --------------------------------------------------------------

TerrainBlock *getTerrainBlock()
{
  // The search by name runs only while the pointer is empty, so a failed search is repeated at the
  // next call. An object of that name but another type counts as no terrain.
  if (!gTerrain)
    gTerrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  return gTerrain;
}

// When server and client share one process, this finds the client's ghost of the server terrain:
// the index comes from the connection to the client and is resolved on the connection to the
// server. If either connection, the ghost or its file is lacking, the server's terrain is
// returned.
TerrainBlock *getDrawnTerrainBlock()
{
  TerrainBlock *terrain = getTerrainBlock();
  NetConnection *toClient = NetConnection::getLocalClientConnection();
  NetConnection *toServer = NetConnection::getConnectionToServer();
  if (!terrain || !toClient || !toServer)
    return terrain;
  const S32 index = toClient->getGhostIndex(terrain);
  if (index < 0)
    return terrain;
  TerrainBlock *ghost = dynamic_cast<TerrainBlock *>(toServer->resolveGhost(index));
  return ghost && ghost->getFile() ? ghost : terrain;
}

// The z returned is the terrain height at that point, not an offset from the origin.
Point3F worldToLocal(F32 x, F32 y)
{
  refreshOrigin();
  const F32 lx = x - gOrigin.x, ly = y - gOrigin.y;
  return Point3F(lx, ly, heightAtLocal(lx, ly));
}

Point3F localToWorld(F32 lx, F32 ly)
{
  refreshOrigin();
  return Point3F(lx + gOrigin.x, ly + gOrigin.y, heightAtLocal(lx, ly));
}

F32 getTerrainHeightAt(F32 x, F32 y) { return worldToLocal(x, y).z; }

F32 getTerrainBorderRadius()
{
  TerrainBlock *terrain = getTerrainBlock();
  return terrain ? terrain->getBorderRadius() : 0.0f;
}

F32 getTerrainPortraitRadius()
{
  TerrainBlock *terrain = getTerrainBlock();
  return terrain ? terrain->getPortraitRadius() : 0.0f;
}

TerrainWorldRect getWorldRect()
{
  TerrainWorldRect rect;
  // Without a terrain the rectangle keeps its default values. With one at -512, squares of 8 and
  // 128 squares a side, it runs from -512 to 512.
  if (TerrainBlock *terrain = getTerrainBlock()) {
    const Point3F p = terrain->getPosition();
    const F32 s = F32(terrain->getSquareSizeField());
    rect.minX = p.x, rect.minY = p.y;
    rect.maxX = p.x + s * F32(terrain->mapSizeX), rect.maxY = p.y + s * F32(terrain->mapSizeY);
  }
  return rect;
}

Point3F getWorldCenterPoint()
{
  const TerrainWorldRect rect = getWorldRect();
  const F32 x = (rect.minX + rect.maxX) / 2.0f, y = (rect.minY + rect.maxY) / 2.0f;
  return Point3F(x, y, getTerrainHeightAt(x, y));
}

// ---- conversions -----------------------------------------------------------------

Point2I worldToTerrainCell(F32 x, F32 y) { return worldToCell(x, y, 0); }
// With squares of 8, local 13 falls in terrain cell 1, object cell 3 and detail cell 6.
Point2I worldToObjectCell(F32 x, F32 y) { return worldToCell(x, y, 1); }
Point2I worldToDetailCell(F32 x, F32 y) { return worldToCell(x, y, 2); }
Point3F terrainCellToWorld(S32 cx, S32 cy) { return cellToWorld(cx, cy, 0); }
Point3F objectCellToWorld(S32 cx, S32 cy) { return cellToWorld(cx, cy, 1); }
Point3F detailCellToWorld(S32 cx, S32 cy) { return cellToWorld(cx, cy, 2); }

// Adding 2 rounds to the nearest terrain grid point instead of the containing square: 5 gives 1,
// but 6 gives 2. Pass cells of 0 or more, as the unsigned shift turns -3 into a huge number.
Point2I detailCellToTerrainCell(S32 x, S32 y) { return Point2I(S32((U32(x) + 2) >> 2), S32((U32(y) + 2) >> 2)); }
Point2I detailCellToObjectCell(S32 x, S32 y) { return Point2I(S32(U32(x) >> 1), S32(U32(y) >> 1)); }
Point2I evenObjectCell(S32 x, S32 y) { return Point2I(x - (x & 1), y - (y & 1)); }
// Undoes objectCellsAroundGridPoint: object cells 5 and 6 both give grid point 3.
Point2I objectCellToGridPoint(S32 x, S32 y) { return Point2I(S32((U32(x) + 1) >> 1), S32((U32(y) + 1) >> 1)); }

// Grid point 0 yields cells at -1, so test the results against the grid before using them.
void objectCellsAroundGridPoint(S32 a, S32 b, Point2I out[4])
{
  out[0].set(2 * a - 1, 2 * b - 1);
  out[1].set(2 * a, 2 * b - 1);
  out[2].set(2 * a - 1, 2 * b);
  out[3].set(2 * a, 2 * b);
}

void childCells(S32 a, S32 b, Point2I out[4])
{
  out[0].set(2 * a, 2 * b);
  out[1].set(2 * a + 1, 2 * b);
  out[2].set(2 * a, 2 * b + 1);
  out[3].set(2 * a + 1, 2 * b + 1);
}

// Each group of four entries holds the children of one object cell, so the result is not in row
// order. Grid point 3 covers detail cells 10 to 13 on each axis, which detailCellToTerrainCell
// maps back to 3.
void detailCellsAroundGridPoint(S32 a, S32 b, Point2I out[16])
{
  Point2I objectCells[4];
  objectCellsAroundGridPoint(a, b, objectCells);
  for (S32 k = 0; k < 4; ++k)
    childCells(objectCells[k].x, objectCells[k].y, out + 4 * k);
}

// ---- rectangles ------------------------------------------------------------------

namespace bf2terr {

void GridRectangle::setFromBounds(const Point2I &min, const Point2I &max)
{
  minX = min.x, minY = min.y, maxX = max.x, maxY = max.y;
}

// Takes the square around the circle. The extent of limits is used as the upper corner, not as a
// size added to its point.
void GridRectangle::setFromCircle(const Point2F &point, F32 r, Point2I (*worldToCell)(F32, F32), const RectI &limits)
{
  const Point2I lo = worldToCell(point.x - r, point.y - r), hi = worldToCell(point.x + r, point.y + r);
  auto clamp = [](S32 v, S32 low, S32 high) { return v < low ? low : (v > high ? high : v); };
  minX = clamp(lo.x, limits.point.x, limits.extent.x);
  minY = clamp(lo.y, limits.point.y, limits.extent.y);
  maxX = clamp(hi.x, limits.point.x, limits.extent.x);
  maxY = clamp(hi.y, limits.point.y, limits.extent.y);
}

// Walks row by row with the maximum excluded, from the cursor in curX and curY, which the two
// setters above leave untouched. From (0, 0) with a maximum of (2, 2) it gives (0, 0), (1, 0), (0,
// 1), (1, 1), then false.
bool GridRectangle::next(Point2I &out)
{
  // A rectangle without columns holds no cells (its rows are not walked at minX).
  if (minX >= maxX)
    return false;
  if (curX < maxX) {
    out.set(curX++, curY);
    return true;
  }
  if (++curY >= maxY)
    return false;
  out.set(minX, curY);
  // Column minX was just handed out, so the row goes on from the next one.
  curX = minX + 1;
  return true;
}

} // namespace bf2terr

// ---- life cycle ------------------------------------------------------------------

void resizeTerrainGrids(S32 w, S32 h)
{
  // Resizes in place only if all three exist; otherwise all are made anew, and each create call
  // first deletes any old grid. The factors 2 and 4 keep the grids nested.
  if (gDetailGrid && gObjectGrid && gTerrainGrid) {
    gTerrainGrid->resize(w, h, true);
    gObjectGrid->resize(2 * w, 2 * h, true);
    gDetailGrid->resize(4 * w, 4 * h, true);
    return;
  }
  createDetailGrid(4 * w, 4 * h);
  createObjectGrid(2 * w, 2 * h);
  createTerrainGrid(w, h);
}

void createTerrainGrid(S32 w, S32 h)
{
  destroyTerrainGrid();
  gTerrainGrid = new terGrid(w, h);
}

void createObjectGrid(S32 w, S32 h)
{
  destroyObjectGrid();
  gObjectGrid = new objGrid(w, h);
}

void createDetailGrid(S32 w, S32 h)
{
  destroyDetailGrid();
  gDetailGrid = new detGrid(w, h);
  // A grid made with no terrain does not take over the last one's place.
  if (!getTerrainBlock()) {
    gOrigin.set(0.0f, 0.0f);
    gSquareSize = 4;
  }
}

// The grids stay allocated, so pointers to them remain valid, unlike after a create or destroy
// call.
void clearTerrainGrids()
{
  if (gTerrainGrid)
    gTerrainGrid->reset();
  if (gObjectGrid)
    gObjectGrid->reset();
  if (gDetailGrid)
    gDetailGrid->reset();
}

terGrid *getTerrainGrid() { return gTerrainGrid; }
objGrid *getObjectGrid() { return gObjectGrid; }
detGrid *getDetailGrid() { return gDetailGrid; }
RectI getObjectGridRect() { return gObjectGrid ? gObjectGrid->bounds : RectI(0, 0, 0, 0); }
RectI getDetailGridRect() { return gDetailGrid ? gDetailGrid->bounds : RectI(0, 0, 0, 0); }

// Clearing the pointer matters, as the other functions test it to learn whether a grid exists.
void destroyTerrainGrid()
{
  delete gTerrainGrid;
  gTerrainGrid = nullptr;
}

void destroyObjectGrid()
{
  delete gObjectGrid;
  gObjectGrid = nullptr;
}

void destroyDetailGrid()
{
  delete gDetailGrid;
  gDetailGrid = nullptr;
}

// ---- cell services ---------------------------------------------------------------

S32 getObjectCellFogMark(S32 x, S32 y)
{
  return gObjectGrid && gObjectGrid->contains(x, y) ? gObjectGrid->getTile(x, y)->fogMark : 0;
}

void setObjectCellFogMark(S32 x, S32 y, S32 value)
{
  if (gObjectGrid && gObjectGrid->contains(x, y))
    gObjectGrid->getTile(x, y)->fogMark = value;
}

F32 getDetailCellWeight(S32 x, S32 y)
{
  // A cell outside the grid reads as 0, the same weight that updatePathingCell treats as blocked.
  return gDetailGrid && gDetailGrid->contains(x, y) ? gDetailGrid->getTile(x, y)->weight : 0.0f;
}

void updatePathingCell(S32 x, S32 y, F32 weight)
{
  PathingGridLink *grid = gLandPathingGrid ? gLandPathingGrid() : nullptr;
  if (!grid)
    return;
  // Only a weight of exactly 0 blocks the cell; 0.25 leaves it open with that weight.
  grid->SetCellBlocked(x, y, weight == 0.0f);
  grid->SetCellWeight(x, y, weight);
}

// updatePathingCell does not call this, so a caller can change many cells and rebuild once.
void rebuildPathingRegions(const RectI &cells)
{
  if (PathingGridLink *grid = gLandPathingGrid ? gLandPathingGrid() : nullptr)
    grid->RebuildRegions(cells);
}

// ---- script functions ------------------------------------------------------------

ConsoleFunction(getWorldCenter, const char *, 1, 1, "() - the centre of the terrain's world rectangle")
{
  const TerrainWorldRect rect = getWorldRect();
  char *buffer = Con::getReturnBuffer(64);
  // Numbers are padded to seven characters, so a centre of 0 prints with two leading spaces.
  dSprintf(buffer, 64, "%7.3f %7.3f", (rect.minX + rect.maxX) / 2.0f, (rect.minY + rect.maxY) / 2.0f);
  return buffer;
}

ConsoleFunction(ResetGrids, void, 1, 1, "() - clears the detail and object grids")
{
  if (gDetailGrid)
    gDetailGrid->reset();
  if (gObjectGrid)
    gObjectGrid->reset();
}
