// The terrain renderer's state. So far only what the engine main calls at
// start-up and shutdown, and the texture cache size.
#pragma once

#include "platform/types.h"

// Resets the render state and registers the renderer's script variables.
void initTerrainRender();
// Frees the terrain texture cache and its light-map bitmap.
void clearTerrainTextureCache();
// Frees the cache and its light-map bitmap, then takes the new size (a power
// of two: 128 or 256).
void setTerrainTextureCacheSize(U32 size);
U32 getTerrainTextureCacheSize();
