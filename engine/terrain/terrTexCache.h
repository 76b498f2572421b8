// The terrain texture cache: for every visible square of quadtree level 2
// to 6 one texture of 2^texShift texels into which the blender has blended
// the materials and the light map for exactly that square.
//
// Entries sit in per-level slot tables (slot (x >> level) + ((y >> level) <<
// (8 - level)); 4096 + 1024 + 256 + 64 + 16 slots) and on one of three
// lists: the render list (chosen this frame, in traversal order), the
// dynamic list (levels 2-5, most recently drawn first; trimmed to
// "pref::Terrain::textureCacheSize") and the static list (level 6, never
// trimmed). Freed textures wait in a pool to be refilled.
#pragma once

#include "dgl/textureHandle.h"
#include "platform/types.h"

class TerrainBlock;
class GBitmap;

struct TerrainTextureEntry {
  U32 level = 0;
  S32 x = 0, y = 0;
  F32 distance = 0.0f;
  void *chunks = nullptr; // the chunks to draw with it this frame
  TextureHandle handle;
  TerrainTextureEntry *prev = nullptr, *next = nullptr;
};

namespace TerrainDraw {

// Whether a square of the level at distance d takes its texture now (else
// its children decide): at most texDetail + 2 always; at d <= 0.001 never
// otherwise; else when 3/4 of its projected width has no more bits than
// the texture shift.
// worldToScreen: the view's world-to-screen scale (dglProjectRadius(1, 1)).
bool takesTextureAt(U32 level, F32 distance, S32 squareSize, F32 worldToScreen);

// The entry of a square made current and appended to the render list; a
// reused entry keeps its texture.
TerrainTextureEntry *useSquareTexture(S32 x, S32 y, U32 level, F32 distance);
TerrainTextureEntry *findSquareTexture(S32 x, S32 y, U32 level);
// Moves the render list's entries, last chosen first, to the front of the
// static (level 6) or dynamic list, counting each drawn entry.
void drawRenderList(void (*draw)(TerrainTextureEntry *entry, void *key) = nullptr, void *key = nullptr);
// Frees the least recently drawn dynamic entries beyond the cache size.
void trimTextureCache();
// Blends the entry's square into the scratch bitmap and uploads it to the
// entry's texture (a pooled one when there is one).
void fillSquareTexture(TerrainTextureEntry *entry, TerrainBlock *block);
void releaseTextureEntry(TerrainTextureEntry *entry);
// Puts count textures made from the scratch bitmap into the free pool.
void fillTexturePool(S32 count);
void emptyTextureCache();
// Deletes, texture and all, the entries whose square touches the grid
// rectangle grown by one square.
void dropTexturesNearRect(S32 x0, S32 y0, S32 x1, S32 y1);

// For tests and statistics.
S32 getDynamicCount();
S32 getStaticCount();
S32 getPoolSize();
S32 getRenderListLength();
GBitmap *getScratchBitmap();

// The cache's part of initTerrainRender / clearTerrainTextureCache.
void initTextureCache();
void freeTextureCache();

} // namespace TerrainDraw
