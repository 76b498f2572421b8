#include "terrain/terrRender.h"

#include "terrain/sky.h"

namespace {
U32 gTextureCacheSize = 256;
}

// The renderer keeps no state and no cache yet.
void initTerrainRender() { Sky::consoleInit(); }
void clearTerrainTextureCache() {}

void setTerrainTextureCacheSize(U32 size)
{
  clearTerrainTextureCache();
  gTextureCacheSize = size;
  initTerrainRender();
}

U32 getTerrainTextureCacheSize() { return gTextureCacheSize; }
