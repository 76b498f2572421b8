// The AI's picture of the map: grid "land" from the terrain's detail cells,
// and the link through which the terrain writes placed footprints into it.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/Utilities/Exception.h"
#include "game/World/Trains/trainMan.h"
#include "terrain/objectSearch.h"
#include "terrain/terGrid.h"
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
  try {
    AIMan::GetSingleton()->ResizePathingGrids(500, 500);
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
    for (S32 i = 0; i < 500; i++)
      for (S32 j = 0; j < 500; j++)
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
