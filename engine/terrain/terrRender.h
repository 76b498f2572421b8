// The terrain renderer's state: the texture size of the terrain texture
// cache (2^shift texels a side, 256 at start) and the calls the engine main
// makes at start-up and shutdown.
#pragma once

#include "platform/types.h"

// Resets the render state and registers the renderer's script variables.
void initTerrainRender();
// Frees the terrain texture cache and its light-map bitmap.
void clearTerrainTextureCache();
// Frees the cache, then takes the largest power of two not above the size,
// held to 64-512 (below 64 a blender tile would be under a texel), and
// re-initialises the renderer.
void setTerrainTextureCacheSize(U32 size);
U32 getTerrainTextureCacheSize();
U32 getTerrainTextureShift();
