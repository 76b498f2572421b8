/*
 * Keeps one blended terrain texture per square of 4 to 64 grid units a side, found through a fixed
 * slot table and held on one of three lists. useSquareTexture puts an entry on the render list,
 * drawRenderList draws it and moves it to the dynamic or static list, and trimTextureCache then
 * cuts the dynamic list to its limit. Textures cut there go to a pool that fillSquareTexture draws
 * from before making new ones. All state sits in a single Cache, and initTextureCache must run
 * first, since without the scratch bitmap no texture is filled.
 */
#include "terrain/terrTexCache.h"

#include "lightingSystem/lightInfo.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/gBitmap.h"
#include "terrain/blender.h"
#include "terrain/terrData.h"
#include "terrain/terrRender.h"

namespace {

constexpr S32 MinLevel = 2, MaxLevel = 6;
// Start of each level's grid in the slot table. A level has (256 >> level) squares a side: 64 * 64
// = 4096 at level 2, down to 4 * 4 = 16 at level 6. Levels 0 and 1 have no slots; their zeros only
// let the level index the array.
constexpr S32 SlotOffsets[MaxLevel + 1] = {0, 0, 0, 4096, 4096 + 1024, 4096 + 1024 + 256, 4096 + 1024 + 256 + 64};
constexpr S32 SlotCount = 4096 + 1024 + 256 + 64 + 16;

// A list between a head and a tail sentinel.
struct EntryList {
  // The sentinels spare the push methods an empty-list case. They are linked by address, so a list
  // must not be copied.
  TerrainTextureEntry head, tail;
  EntryList() { clear(); }
  void clear()
  {
    head.next = &tail;
    tail.prev = &head;
    head.prev = tail.next = nullptr;
  }
  bool empty() const { return head.next == &tail; }
  void pushFront(TerrainTextureEntry *e)
  {
    e->next = head.next;
    e->prev = &head;
    head.next->prev = e;
    head.next = e;
  }
  void pushBack(TerrainTextureEntry *e)
  {
    e->prev = tail.prev;
    e->next = &tail;
    tail.prev->next = e;
    tail.prev = e;
  }
  static void unlink(TerrainTextureEntry *e)
  {
    // The null tests let an entry that is on no list pass through unharmed.
    if (e->prev)
      e->prev->next = e->next;
    if (e->next)
      e->next->prev = e->prev;
    e->prev = e->next = nullptr;
  }
};

struct Cache {
  TerrainTextureEntry *slots[SlotCount] = {};
  EntryList renderList, dynamicList, staticList;
  Vector<TextureHandle> pool;
  GBitmap *scratch = nullptr;
  bool poolFilled = false;
  S32 cacheSize = 512;
  S32 texDetail = 0;
  S32 dynamicTextureCount = 0;
  S32 staticTextureCount = 0;
};

Cache &cache()
{
  static Cache c;
  return c;
}

// Coordinates wrap at 256, negative ones too, so squares 256 apart share a slot. At level 2, (260,
// 8) wraps to (4, 8) and gives 1 + (2 << 6) = 129. The level is not checked here: callers must
// keep it within 2 to 6.
TerrainTextureEntry *&slotOf(S32 x, S32 y, U32 level)
{
  x &= 255;
  y &= 255;
  return cache().slots[SlotOffsets[level] + (x >> level) + ((y >> level) << (8 - level))];
}

void deleteEntry(TerrainTextureEntry *entry, bool pool)
{
  // The slot is found from the entry's own fields, so it has to be cleared before the entry is
  // freed.
  slotOf(entry->x, entry->y, entry->level) = nullptr;
  EntryList::unlink(entry);
  if (pool)
    TerrainDraw::releaseTextureEntry(entry);
  else
    delete entry;
}

} // namespace

namespace TerrainDraw {

bool takesTextureAt(U32 level, F32 distance, S32 squareSize, F32 worldToScreen)
{
  // Squares this fine take a texture at any distance.
  if (S32(level) <= cache().texDetail + 2)
    return true;
  if (distance <= 0.001f)
    return false;
  const S32 w = squareSize << level;
  // Projected size in pixels, cut to three quarters, must stay below the texture side. With a 256
  // texture, w = 128, distance 448 and a scale of 800, p is 200, then 150: 8 bits, accepted. A
  // scale of 1400 gives 350, then 262: 9 bits, refused.
  S32 p = S32(F32(w) / (distance + F32(w / 2)) * worldToScreen);
  p = (3 * p) / 4;
  U32 bits = 0;
  for (U32 v = U32(p < 0 ? 0 : p); v; v >>= 1)
    ++bits;
  return bits <= getTerrainTextureShift();
}

TerrainTextureEntry *findSquareTexture(S32 x, S32 y, U32 level)
{
  return level >= U32(MinLevel) && level <= U32(MaxLevel) ? slotOf(x, y, level) : nullptr;
}

TerrainTextureEntry *useSquareTexture(S32 x, S32 y, U32 level, F32 distance)
{
  if (level < U32(MinLevel) || level > U32(MaxLevel))
    return nullptr;
  TerrainTextureEntry *&slot = slotOf(x, y, level);
  TerrainTextureEntry *entry = slot;
  if (entry) {
    // The entry may be on any of the three lists; it leaves that one and keeps its texture handle.
    EntryList::unlink(entry);
  } else {
    entry = new TerrainTextureEntry;
    entry->level = level;
    slot = entry;
  }
  // Rewritten on reuse as well, because the slot may last have served a square 256 units away.
  entry->x = x;
  entry->y = y;
  entry->distance = distance;
  cache().renderList.pushBack(entry);
  return entry;
}

// Works from the tail, so the entry used last is drawn first. Pushing each to the front leaves the
// newest pass ahead of older ones, the order trimTextureCache relies on. A null draw still moves
// the entries.
void drawRenderList(void (*draw)(TerrainTextureEntry *, void *), void *key)
{
  Cache &c = cache();
  while (!c.renderList.empty()) {
    TerrainTextureEntry *entry = c.renderList.tail.prev;
    EntryList::unlink(entry);
    if (draw)
      draw(entry, key);
    (entry->level == U32(MaxLevel) ? c.staticList : c.dynamicList).pushFront(entry);
    ++c.staticTextureCount;
  }
}

void trimTextureCache()
{
  Cache &c = cache();
  TerrainTextureEntry *entry = c.dynamicList.head.next;
  for (S32 kept = 0; entry != &c.dynamicList.tail && kept < c.cacheSize; ++kept)
    entry = entry->next;
  while (entry != &c.dynamicList.tail) {
    TerrainTextureEntry *next = entry->next;
    deleteEntry(entry, true);
    entry = next;
  }
}

// Expects an entry already unlinked and cleared from its slot, as deleteEntry does; only the
// texture outlives it.
void releaseTextureEntry(TerrainTextureEntry *entry)
{
  if (entry->handle)
    cache().pool.push_back(entry->handle);
  entry->handle = TextureHandle();
  delete entry;
}

void fillTexturePool(S32 count)
{
  Cache &c = cache();
  if (!c.scratch)
    return;
  for (S32 i = 0; i < count; ++i)
    c.pool.push_back(TextureHandle(nullptr, c.scratch, TexCallerBitmap, true));
}

void emptyTextureCache()
{
  Cache &c = cache();
  // Clearing all slots up front lets the entries below be freed without looking up each one's
  // slot.
  for (TerrainTextureEntry *&slot : c.slots)
    slot = nullptr;
  c.pool.clear();
  for (EntryList *list : {&c.renderList, &c.dynamicList, &c.staticList})
    while (!list->empty()) {
      TerrainTextureEntry *entry = list->head.next;
      EntryList::unlink(entry);
      delete entry;
    }
}

void dropTexturesNearRect(S32 x0, S32 y0, S32 x1, S32 y1)
{
  Cache &c = cache();
  // Widened by one square, and the test below counts touching edges. For 10 to 12 the range
  // becomes 9 to 13: level 2 entries at 8 and 12 go, those at 4 and 16 stay.
  x0 -= 1, y0 -= 1, x1 += 1, y1 += 1;
  for (EntryList *list : {&c.dynamicList, &c.staticList, &c.renderList}) {
    TerrainTextureEntry *entry = list->head.next;
    while (entry != &list->tail) {
      TerrainTextureEntry *next = entry->next;
      const S32 side = 1 << entry->level;
      const S32 ex0 = entry->x, ey0 = entry->y, ex1 = entry->x + side, ey1 = entry->y + side;
      if (ex0 <= x1 && ex1 >= x0 && ey0 <= y1 && ey1 >= y0)
        deleteEntry(entry, false);
      entry = next;
    }
  }
}

// Leaves the entry's handle as it was if the scratch bitmap, blender or light map is missing.
void fillSquareTexture(TerrainTextureEntry *entry, TerrainBlock *block)
{
  Cache &c = cache();
  Blender *blender = block ? block->getBlender() : nullptr;
  // With the light map drawn separately the blender takes the grey map.
  const U16 *lightMap = !block ? nullptr
                        : LightManager::isBlendedTerrainLighting() ? block->getGreyLightMap()
                                                                   : block->getLightMap();
  if (!c.scratch || !blender || !lightMap)
    return;
  U16 *levels[16];
  for (U32 l = 0; l < c.scratch->getNumMipLevels() && l < 16; ++l)
    levels[l] = reinterpret_cast<U16 *>(c.scratch->getWritableBits(l));
  // The scratch bitmap is shared by all fills, so the result must reach a texture before the next
  // blend overwrites it.
  blender->blend(entry->x, entry->y, S32(entry->level), lightMap, levels);
  ++c.dynamicTextureCount;
  if (!c.pool.empty()) {
    entry->handle = c.pool.last();
    c.pool.pop_back();
    entry->handle.refreshFromBitmap(c.scratch);
  } else {
    entry->handle = TextureHandle(nullptr, c.scratch, TexCallerBitmap, true);
  }
}

S32 getDynamicCount() { return cache().dynamicTextureCount; }
S32 getStaticCount() { return cache().staticTextureCount; }
S32 getPoolSize() { return cache().pool.size(); }
GBitmap *getScratchBitmap() { return cache().scratch; }

S32 getRenderListLength()
{
  S32 n = 0;
  for (TerrainTextureEntry *e = cache().renderList.head.next; e != &cache().renderList.tail; e = e->next)
    ++n;
  return n;
}

void initTextureCache()
{
  Cache &c = cache();
  // Pooled textures are refreshed from the scratch bitmap, so those of the old size must go before
  // a bitmap of another size replaces it.
  emptyTextureCache();
  delete c.scratch;
  const U32 size = getTerrainTextureCacheSize();
  c.scratch = new GBitmap(size, size, true, GBitmap::FormatRGB5551);
  Con::addVariable("pref::Terrain::textureCacheSize", TypeS32, &c.cacheSize);
  Con::addVariable("pref::Terrain::texDetail", TypeS32, &c.texDetail);
  Con::addVariable("T2::dynamicTextureCount", TypeS32, &c.dynamicTextureCount);
  Con::addVariable("T2::staticTextureCount", TypeS32, &c.staticTextureCount);
}

void freeTextureCache()
{
  Cache &c = cache();
  emptyTextureCache();
  delete c.scratch;
  // With this null, fillTexturePool and fillSquareTexture do nothing until the next
  // initTextureCache.
  c.scratch = nullptr;
}

} // namespace TerrainDraw
