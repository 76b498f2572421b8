#include "terrain/terrRender.h"

#include "console/consoleRegistration.h"
#include "platform/platform.h"
#include "terrain/sky.h"
#include "terrain/terrTexCache.h"

namespace {
U32 gTextureShift = 8;
} // namespace

void initTerrainRender()
{
  Sky::consoleInit();
  TerrainDraw::initTextureCache();
}

void clearTerrainTextureCache() { TerrainDraw::freeTextureCache(); }

void setTerrainTextureCacheSize(U32 size)
{
  clearTerrainTextureCache();
  U32 shift = 0;
  while (shift < 31 && (2u << shift) <= size)
    ++shift;
  gTextureShift = shift < 6 ? 6 : (shift > 9 ? 9 : shift);
  initTerrainRender();
}

U32 getTerrainTextureCacheSize() { return 1u << gTextureShift; }
U32 getTerrainTextureShift() { return gTextureShift; }

ConsoleFunction(changeTerrainTextureSize, bool, 2, 2, "")
{
  setTerrainTextureCacheSize(U32(dAtoi(argv[1]) < 0 ? 0 : dAtoi(argv[1])));
  return true;
}

ConsoleFunction(clearTerrainTextures, void, 1, 1, "")
{
  TerrainDraw::emptyTextureCache();
  clearTerrainTextureCache();
  TerrainDraw::emptyTextureCache();
  initTerrainRender();
}
