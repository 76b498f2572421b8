/*
 * Places cliff pieces and keeps two cell grids in step with them: the detail grid and the client's
 * own. The terrain block creates a piece through the factory hook; onAdd then closes the cells
 * given by footprint, and onRemove works them out again from the same world box to reopen them.
 * The box must therefore not change while the piece is in the world, or the wrong cells reopen.
 */
#include "game/tsCliff.h"

#include <cmath>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "lightingSystem/lightInfo.h"
#include "terrain/clientGrid.h"
#include "terrain/terGrid.h"
#include "terrain/terrGameData.h"

IMPLEMENT_CONOBJECT(TSCliff);

// onAdd only raises this value; removing the highest cliff does not lower it.
F32 gCliffMaxHeight = 0.0f;

namespace {
const char *gCliffModelPath = nullptr;

SceneObject *makeCliff(S32 kind) { return new TSCliff(kind); }

// The terrain block makes its cliff pieces through this.
struct CliffFactoryHook {
  CliffFactoryHook() { TerrainGameData::smCliffFactory = makeCliff; }
} gCliffFactoryHook;
} // namespace

TSCliff::TSCliff() : mCliffKind(ConsoleKind)
{
  mNetFlags |= IsGhost;
  mTypeMask |= CliffObjectType;
  useCustomAmbientLighting = false;
  customAmbientLighting.set(0.0f, 0.0f, 0.0f, 1.0f);
}

TSCliff::TSCliff(S32 kind) : mCliffKind(kind)
{
  mNetFlags |= IsGhost;
  mTypeMask |= CliffObjectType;
}

void TSCliff::consoleInit()
{
  gCliffModelPath = StringTable->insert("game/data/shapes/cliff");
  Con::addVariable("CliffModelPath", TypeString, &gCliffModelPath);
}

// The low corner is rounded up and the high corner down before the cell lookup, so a partly
// covered edge is left out: a box from 10.2 to 17.8 is looked up as 11 to 17. When the end is at
// or below the start, the callers' loops do nothing.
void TSCliff::footprint(S32 &x0, S32 &y0, S32 &x1, S32 &y1) const
{
  const Box3F &box = getWorldBox();
  const Point2I first = worldToDetailCell(std::ceil(box.min.x), std::ceil(box.min.y));
  const Point2I end = worldToDetailCell(std::floor(box.max.x), std::floor(box.max.y));
  const RectI rect = getDetailGridRect();
  x0 = first.x > rect.point.x ? first.x : rect.point.x;
  y0 = first.y > rect.point.y ? first.y : rect.point.y;
  x1 = end.x < rect.extent.x ? end.x : rect.extent.x;
  y1 = end.y < rect.extent.y ? end.y : rect.extent.y;
}

bool TSCliff::onAdd()
{
  const bool added = Parent::onAdd();
  setDataField(StringTable->insert("receiveSunLight"), nullptr, "1");
  setDataField(StringTable->insert("receiveLMLighting"), nullptr, "0");
  setDataField(StringTable->insert("useAdaptiveSelfIllumination"), nullptr, "1");
  setDataField(StringTable->insert("customAmbientSelfIllumination"), nullptr, "0");
  receiveSunLight = true;
  if (!added)
    return false;
  // Cells are closed only by a cliff that is really in the world.
  if (getWorldBox().max.z > gCliffMaxHeight)
    gCliffMaxHeight = getWorldBox().max.z;
  if (detGrid *grid = getDetailGrid()) {
    S32 x0, y0, x1, y1;
    footprint(x0, y0, x1, y1);
    for (S32 y = y0; y < y1; y++)
      for (S32 x = x0; x < x1; x++) {
        bf2terr::detailTile *tile = grid->getTile(x, y);
        tile->state = 0;
        tile->weight = 0.0f;
        tile->walkOnly = 0;
        tile->blocked = 1;
      }
  }
  // The client's own grid is closed there too (a joined game has no other).
  const Box3F &box = getWorldBox();
  const Point2I first = worldToDetailCell(std::ceil(box.min.x), std::ceil(box.min.y));
  const Point2I end = worldToDetailCell(std::floor(box.max.x), std::floor(box.max.y));
  // The cells are filed under this object's id, which is how onRemove finds them again.
  bf2terr::markClientCells(S32(getId()), bf2terr::ClientCells::Cliff,
                           RectI(first.x, first.y, end.x - first.x, end.y - first.y));
  return true;
}

void TSCliff::onRemove()
{
  bf2terr::clearClientCells(S32(getId()));
  if (detGrid *grid = getDetailGrid()) {
    S32 x0, y0, x1, y1;
    footprint(x0, y0, x1, y1);
    const S32 yEnd = y1 < grid->height ? y1 : grid->height, xEnd = x1 < grid->width ? x1 : grid->width;
    for (S32 y = y0 > 0 ? y0 : 0; y < yEnd; y++)
      for (S32 x = x0 > 0 ? x0 : 0; x < xEnd; x++) {
        bf2terr::detailTile *tile = grid->getTile(x, y);
        if (tile->state != 0 || !tile->occupants.empty())
          continue;
        tile->weight = 1.0f;
        // Water gets state 1 with walkOnly set, the same pair TSWater::onAdd gives a cell. A tile
        // that arrived while the cliff stood could only set the water mark, so the mark decides
        // here.
        if (tile->water == 1) {
          tile->walkOnly = 1;
          tile->state = 1;
        } else {
          tile->state = 3;
        }
        tile->blocked = 0;
      }
  }
  Parent::onRemove();
}

LightInfo *TSCliff::getLightingCategory(LightManager *manager) { return manager->getSpecialLight(0); }
