#include "terrain/terrData.h"

#include "console/console.h"
#include "terrain/terrRender.h"

ResourceInstance *terrainFileLoader(Stream &)
{
  Con::errorf("terrainFileLoader: terrain files cannot be read yet.");
  return nullptr;
}

IMPLEMENT_CONOBJECT(TerrainBlock);

TerrainBlock::TerrainBlock() { mTypeMask = 32; } // $TypeMasks::TerrainObjectType

void TerrainBlock::refreshMaterials()
{
  mMaterialDirty = true;
  clearTerrainTextureCache();
}
