/*
 * Holds one detail grid for the process and works out each cell from its ground kind, the
 * footprints on it and its water and cliff counts. Marks are recorded by id in gHeld and gMarked
 * whether or not a grid exists, so they outlive the grid and createClientGrid can replay them.
 * Adding or removing a mark changes the occupants or a count, then calls refreshCell, which
 * recomputes the cell from scratch, so overlapping marks can come off in any order.
 */
#include "terrain/clientGrid.h"

#include <map>
#include <vector>

#include "console/sim/simBase.h"
#include "terrain/footPrint.h"
#include "terrain/gridObject.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/texFootprint.h"

namespace bf2terr {

namespace {
detGrid *gGrid = nullptr;
SimObjectPtr<TerrainBlock> gTerrain;
// How many copies of water tiles and cliffs hold each cell: a cell stays
// wet or closed while any does.
std::vector<U8> gWaterCount, gCliffCount;

struct HeldCell {
  S32 x, y, mask;
};
struct MarkedCells {
  ClientCells kind;
  RectI cells;
};
// What is marked, kept to mark it again on a new grid and to take it off.
std::map<S32, std::vector<HeldCell>> gHeld;
std::map<S32, MarkedCells> gMarked;

// Without a terrain file the ground counts as 3, both bits set, so it forbids nothing.
S32 groundKindAt(S32 x, S32 y)
{
  const TerrainBlock *terrain = gTerrain;
  if (!terrain || !terrain->getFile())
    return 3;
  const Point2I point = detailCellToTerrainCell(x, y);
  return getTextureFootprintKind(terrain->getFirstMaterialAt(point.x & 255, point.y & 255));
}

// The cell from what holds it: its ground, the footprints on it (newest
// first), water (passable only) and cliffs (closed).
void refreshCell(S32 x, S32 y)
{
  // Needs a live grid, and counts sized to its cells, in rows of width.
  detailTile *tile = gGrid->getTile(x, y);
  const size_t at = size_t(x) + size_t(y) * size_t(gGrid->width);
  tile->water = gWaterCount[at] ? 1 : 0;
  tile->blocked = gCliffCount[at] ? 1 : 0;
  tile->groundKind = groundKindAt(x, y);
  // Bit 0 is passing and bit 1 placing, and each occupant can only take bits away: ground 3 under
  // masks 1 and 2 ends at 0.
  S32 state = 3 & tile->groundKind;
  for (const detailTile::Occupant &occupant : tile->occupants)
    state &= occupant.footprint;
  tile->walkOnly = 0;
  if (tile->water && state == 3)
    state = 1, tile->walkOnly = 1;
  // Done last, so a cliff closes the cell whatever the ground, footprints or water left.
  if (tile->blocked)
    state = 0;
  tile->state = state;
  tile->weight = (state & 1) ? 1.0f : 0.0f;
}

void addHeld(S32 id, const std::vector<HeldCell> &cells)
{
  for (const HeldCell &c : cells)
    if (gGrid && gGrid->contains(c.x, c.y)) {
      detailTile *tile = gGrid->getTile(c.x, c.y);
      tile->occupants.insert(tile->occupants.begin(), {id, c.mask});
      refreshCell(c.x, c.y);
    }
}

void removeHeld(S32 id, const std::vector<HeldCell> &cells)
{
  for (const HeldCell &c : cells)
    if (gGrid && gGrid->contains(c.x, c.y)) {
      std::vector<detailTile::Occupant> &occupants = gGrid->getTile(c.x, c.y)->occupants;
      // Takes off one entry per held cell, matching the single insert in addHeld.
      for (size_t k = 0; k < occupants.size(); ++k)
        if (occupants[k].objectId == id) {
          occupants.erase(occupants.begin() + std::ptrdiff_t(k));
          break;
        }
      refreshCell(c.x, c.y);
    }
}

void applyCells(const MarkedCells &marked, S32 step)
{
  if (!gGrid)
    return;
  const S32 x0 = marked.cells.point.x > 0 ? marked.cells.point.x : 0;
  const S32 y0 = marked.cells.point.y > 0 ? marked.cells.point.y : 0;
  // The far corner comes from the unclipped low corner, so x -2 with extent 5 covers cells 0 to 2.
  const S32 x1 = marked.cells.point.x + marked.cells.extent.x, y1 = marked.cells.point.y + marked.cells.extent.y;
  for (S32 y = y0; y < y1 && y < gGrid->height; ++y)
    for (S32 x = x0; x < x1 && x < gGrid->width; ++x) {
      const size_t at = size_t(x) + size_t(y) * size_t(gGrid->width);
      U8 &count = marked.kind == ClientCells::Water ? gWaterCount[at] : gCliffCount[at];
      if (step > 0 && count < 255)
        ++count;
      else if (step < 0 && count > 0)
        --count;
      refreshCell(x, y);
    }
}
} // namespace

void createClientGrid(const TerrainBlock *terrain)
{
  destroyClientGrid();
  if (!terrain || !terrain->getFile())
    return;
  gTerrain = const_cast<TerrainBlock *>(terrain);
  gGrid = new detGrid(4 * terrain->mapSizeX, 4 * terrain->mapSizeY);
  gWaterCount.assign(gGrid->cells.size(), 0);
  gCliffCount.assign(gGrid->cells.size(), 0);
  for (S32 y = 0; y < gGrid->height; ++y)
    for (S32 x = 0; x < gGrid->width; ++x)
      refreshCell(x, y);
  // The counts were just zeroed, so each recorded rectangle is counted once on the new grid.
  for (const auto &entry : gMarked)
    applyCells(entry.second, 1);
  // Footprints marked before there was a terrain to place them by are
  // placed again where their objects stand.
  std::map<S32, std::vector<HeldCell>> held;
  // Swapped out because markClientFootprint changes gHeld during the loop. It then finds no old
  // entry to clear, which is right, as the new grid holds none.
  held.swap(gHeld);
  for (auto &entry : held) {
    if (GridObject *object = findGridObject(entry.first))
      markClientFootprint(object);
    else {
      // With no object to ask, the cells recorded earlier are used again.
      addHeld(entry.first, entry.second);
      gHeld[entry.first] = std::move(entry.second);
    }
  }
}

void destroyClientGrid()
{
  delete gGrid;
  gGrid = nullptr;
  gTerrain = nullptr;
  gWaterCount.clear();
  gCliffCount.clear();
}

void releaseClientGrid(const TerrainBlock *terrain)
{
  // A grid made over another terrain stays.
  if (terrain && gTerrain == terrain)
    destroyClientGrid();
}

detGrid *getClientDetailGrid() { return gGrid; }

detGrid *getPreviewDetailGrid() { return getDetailGrid() ? getDetailGrid() : gGrid; }

void markClientFootprint(GridObject *object)
{
  footPrint *footprint = object ? object->getGridFootprint() : nullptr;
  if (!footprint || !object->hasGameObjData() || object->isChainObj())
    return;
  const S32 id = object->getGridId();
  // Uses the cells recorded at the last marking, so an object that has moved leaves its old place.
  clearClientFootprint(id);
  // Each cell's effect as the server's marking has it: a road cell leaves
  // only passing, ground that may be built over stays placeable.
  const Point2I origin = footprintOrigin(object->getGridPosition(), *footprint);
  const bool builtOver = object->canBeBuiltOver();
  std::vector<HeldCell> cells;
  for (S32 j = 0; j < footprint->height; ++j)
    for (S32 i = 0; i < footprint->width; ++i) {
      const footPrintCell *cell = footprint->getCell(i, j);
      if (!cell->active)
        continue;
      const S32 v = cell->value;
      // The road texture gives 1 whatever v is; otherwise v = 0 becomes 2 on an object that can be
      // built over.
      const S32 mask = object->getBoundTexture(v) == getRoadTextureIndex() ? 1 : (builtOver ? (v | 2) : v);
      cells.push_back({origin.x + i, origin.y + j, mask});
    }
  // Cells off the grid are skipped here but stay in the record for a later grid.
  addHeld(id, cells);
  gHeld[id] = std::move(cells);
}

void clearClientFootprint(S32 id)
{
  auto it = gHeld.find(id);
  if (it == gHeld.end())
    return;
  removeHeld(id, it->second);
  gHeld.erase(it);
}

bool isOnClientGrid(S32 id) { return gHeld.count(id) != 0; }

void markClientCells(S32 id, ClientCells kind, const RectI &cells)
{
  // Must come before the new entry is stored, since the old kind and rectangle say which counts to
  // lower.
  clearClientCells(id);
  const MarkedCells marked{kind, cells};
  gMarked[id] = marked;
  applyCells(marked, 1);
}

void clearClientCells(S32 id)
{
  auto it = gMarked.find(id);
  if (it == gMarked.end())
    return;
  applyCells(it->second, -1);
  gMarked.erase(it);
}

} // namespace bf2terr
