// What the texture manager asks of the terrain when the terrain texture mode
// changes: the block named "Terrain", its cache size and its materials.
#include "console/sim/simBase.h"
#include "dgl/gTexManager.h"
#include "terrain/terrData.h"
#include "terrain/terrRender.h"

namespace {

SimObject *findTerrain()
{
  TerrainBlock *terrain = nullptr;
  return Sim::findObject("Terrain", terrain) ? terrain : nullptr;
}

void refreshMaterials(SimObject *terrain)
{
  if (TerrainBlock *block = dynamic_cast<TerrainBlock *>(terrain))
    block->refreshMaterials();
}

const bool gInstalled = [] {
  TextureManager::Hooks &hooks = TextureManager::hooks();
  hooks.findTerrain = findTerrain;
  hooks.setTerrainTextureCacheSize = setTerrainTextureCacheSize;
  hooks.refreshTerrainMaterials = refreshMaterials;
  return true;
}();

} // namespace
