#include "terrain/terGrid.h"

#include "console/simBase.h"
#include "terrain/terrData.h"

namespace {
detGrid *gDetailGrid = nullptr;
SimObjectPtr<TerrainBlock> gTerrain;
Point2F gOrigin(0.0f, 0.0f);
S32 gSquareSize = 4;

// Terrain-local coordinates of a world point, refreshing the cached origin.
Point2F worldToLocal(F32 x, F32 y)
{
  if (TerrainBlock *terrain = getTerrainBlock()) {
    const Point3F p = terrain->getPosition();
    gOrigin.set(p.x, p.y);
    gSquareSize = terrain->getSquareSizeField();
  }
  return Point2F(x - gOrigin.x, y - gOrigin.y);
}
} // namespace

TerrainBlock *getTerrainBlock()
{
  if (!gTerrain)
    gTerrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  return gTerrain;
}

F32 getTerrainHeightAt(F32 x, F32 y)
{
  const Point2F local = worldToLocal(x, y);
  TerrainBlock *terrain = getTerrainBlock();
  return terrain ? terrain->getHeight(local.x, local.y) : 0.0f;
}

Point2I worldToDetailCell(F32 x, F32 y)
{
  const Point2F local = worldToLocal(x, y);
  const S32 edge = (gSquareSize >> 2) > 0 ? gSquareSize >> 2 : 1;
  return Point2I(S32(local.x) / edge, S32(local.y) / edge);
}

Point3F detailCellToWorld(S32 cx, S32 cy)
{
  worldToLocal(0.0f, 0.0f);
  const S32 edge = gSquareSize >> 2;
  const F32 lx = F32(cx * edge), ly = F32(cy * edge);
  TerrainBlock *terrain = getTerrainBlock();
  return Point3F(lx + gOrigin.x, ly + gOrigin.y, terrain ? terrain->getHeight(lx, ly) : 0.0f);
}

void createDetailGrid(S32 w, S32 h)
{
  destroyDetailGrid();
  if (w > 0 && h > 0)
    gDetailGrid = new detGrid(w, h);
}

detGrid *getDetailGrid() { return gDetailGrid; }

RectI getDetailGridRect() { return gDetailGrid ? gDetailGrid->bounds : RectI(0, 0, 0, 0); }

void destroyTerrainGrid() {}
void destroyObjectGrid() {}
void destroyDetailGrid()
{
  delete gDetailGrid;
  gDetailGrid = nullptr;
}
