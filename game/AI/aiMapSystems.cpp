// The AI's picture of the map: grid "land" from the terrain's detail cells,
// and the link through which the terrain writes placed footprints into it.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/Utilities/Exception.h"
#include "game/Trains/trainMan.h"
#include "terrain/objectSearch.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/texFootprint.h"

namespace {

using KVG::AIMan;
using KVG::AIPathingGrid;

AIPathingGrid *Land() { return AIMan::Find() ? AIMan::Find()->GetPathingGrid("land") : nullptr; }

class LandLink : public PathingGridLink {
public:
  void SetCellBlocked(S32 x, S32 y, bool blocked) override
  {
    if (AIPathingGrid *grid = Land())
      grid->SetCellBlocked(x, y, blocked);
  }
  void SetCellWeight(S32 x, S32 y, F32 weight) override
  {
    if (AIPathingGrid *grid = Land())
      grid->SetCellWeight(x, y, weight);
  }
  void RebuildRegions(const RectI &cells) override
  {
    if (AIPathingGrid *grid = Land())
      grid->RebuildRegions(cells.point.x, cells.point.y, cells.extent.x, cells.extent.y);
  }
} gLandLink;

PathingGridLink *FindLand() { return Land() ? &gLandLink : nullptr; }

struct Registration {
  Registration() { gLandPathingGrid = FindLand; }
} gRegistration;

} // namespace

ConsoleFunction(kvgAIInitPathingGrids, void, 1, 1, "")
{
  // One pathing cell on each detail cell of the terrain: whatever its square
  // size, the grid covers the whole map.
  const TerrainWorldRect rect = getWorldRect();
  TerrainBlock *terrain = getTerrainBlock();
  F32 cellSize = 1.0f;
  const Point2I cells = AIPathingGrid::CellsForMap(rect.maxX - rect.minX, rect.maxY - rect.minY,
                                                   terrain ? terrain->getSquareSizeField() : 0, cellSize);
  try {
    AIMan::GetSingleton()->ResizePathingGrids(cells.x, cells.y);
    AIMan::GetSingleton()->SetPathingCellSize(cellSize);
  } catch (KVG::Exception *e) {
    Con::errorf("kvgAIInitPathingGrids: %s (code %d)", e->GetInnermostMessage().CStr(), e->GetCode());
    delete e;
  }
}

ConsoleFunction(kvgAIInitMapBasedSystems, void, 2, 2, "")
{
  if (AIPathingGrid *grid = Land()) {
    bf2terr::markWorldBorderRing(F32(dAtof(argv[1])));
    bf2terr::applyTextureFootprints();
    for (S32 i = 0; i < grid->GetCellsX(); i++)
      for (S32 j = 0; j < grid->GetCellsY(); j++)
        grid->SetCellBlocked(i, j, getDetailCellWeight(i, j) == 0.0f);
    // All regions are labelled again, also on a second call for the map.
    grid->InvalidateRegions();
    grid->BuildRegions();
  }
  KVG::TrainMan::GetSingleton()->InitMapSystems();
}

ConsoleFunction(kvgAIInvalidateRegions, void, 1, 1, "")
{
  if (AIPathingGrid *grid = Land())
    grid->InvalidateRegions();
}
