// The terrain renderer's state: the texture size of the terrain texture
// cache (2^shift texels a side, 256 at start) and the calls the engine main
// makes at start-up and shutdown.
#pragma once

#include "platform/types.h"

class SceneState;
class TerrainBlock;

namespace TerrainDraw {
// What drawing the block does first that others read: the light map lit
// from the sun, the textures of the lighting mode.
void prepareBlock(TerrainBlock *block);
// Draws the client's block for the scene state (the block's render image
// calls it with the block transform applied).
void drawBlock(TerrainBlock *block, SceneState *state);
// Draws the detail grid's occupied, blocked and walk-only cells over the
// terrain (world coordinates): each filled by its state, edged in yellow.
// The caller restores the graphics state.
void drawFootprintOverlay();

// The per-vertex colours of a batch's fade: grey with an alpha from the
// vertex distance. BumpFade: 0 up to 3/4 of the bump distance, rising to
// 255 at it (the bump result fades to mid-grey). DetailFade: 255 up to half
// the detail distance, falling to 0 at it (the detail fades out).
enum FadeKind { BumpFade, DetailFade };
U8 fadeAlpha(FadeKind kind, F32 distance, F32 fadeDistance);
// Fills count RGBA colours from distances read every stride bytes.
void fillBatchColors(FadeKind kind, const F32 *distances, U32 stride, S32 count, F32 fadeDistance, U8 *colors);
} // namespace TerrainDraw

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
