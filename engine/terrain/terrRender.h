// The terrain renderer's state. So far only what the engine main calls at
// start-up and shutdown.
#pragma once

// Resets the render state and registers the renderer's script variables.
void initTerrainRender();
// Frees the terrain texture cache and its light-map bitmap.
void clearTerrainTextureCache();
