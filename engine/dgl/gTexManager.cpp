// The texture manager's records: lifecycle, the hash, registration, freeing,
// holds, event callbacks and the low-detail modes.
#include "dgl/gTexManager.h"

#include "console/core/console.h"
#include "core/bitOps.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManagerInternal.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "platform/hookList.h"

using namespace TexManagerInternal;

// While this is set, TextureHandle::getGLTexture() gives the small texture of a record that has
// one.
bool TextureManager::useSmallTextures = false;
bool TextureManager::resurrectionLatch = false;
bool TextureManager::texturesResurrected = false;

namespace TexManagerInternal {

State &state()
{
  static State s;
  return s;
}

// Hashes the address of the interned name, not its text, so equal text that was not interned lands
// elsewhere. The address 0x1008 becomes 1026 before the modulo.
U32 bucketOf(StringTableEntry name) { return U32((reinterpret_cast<uintptr_t>(name) >> 2) % c_hashBuckets); }

void hashInsert(TextureRecord *record)
{
  TextureRecord *&head = state().buckets[bucketOf(record->name)];
  record->hashNext = head;
  head = record;
}

// Nameless records were never inserted. The walk holds the address of the link itself, so the head
// of a bucket is unlinked like any other record.
void hashRemove(TextureRecord *record)
{
  if (!record->name)
    return;
  for (TextureRecord **walk = &state().buckets[bucketOf(record->name)]; *walk; walk = &(*walk)->hashNext) {
    if (*walk == record) {
      *walk = record->hashNext;
      break;
    }
  }
  record->hashNext = nullptr;
}

// Zeroes the names after deleting them, so a repeated call does nothing; destroy() can therefore
// follow preDestroy().
void deleteGLNames(TextureRecord *record)
{
  if (record->glName)
    glDeleteTextures(1, &record->glName);
  if (record->smallGLName)
    glDeleteTextures(1, &record->smallGLName);
  record->glName = 0;
  record->smallGLName = 0;
}

// The mip level to upload first. Kinds not listed use the general reduction.
U32 reductionFor(U32 kind, const GBitmap *bitmap)
{
  if (bitmap->getNumMipLevels() <= 1)
    return 0;
  S32 r;
  switch (kind) {
  case TexPlain:
  case TexKeepBitmap:
  case TexBitmapOnly:
  case TexCallerBitmap:
  case TexBump:
  case TexInvertedBump:
  case TexDetail:
    return 0;
  case TexSky:
    r = state().skyMipReduction;
    break;
  case TexInterior:
    r = state().interiorMipReduction;
    break;
  default:
    r = state().mipReduction;
    break;
  }
  // Keeps the level within the chain: a reduction of 5 on a bitmap with 4 levels gives level 3.
  const S32 last = S32(bitmap->getNumMipLevels()) - 1;
  return U32(r < last ? r : last);
}

// An empty side counts as 1. A bitmap 100 pixels wide gets a texture width of 128.
void setRecordSizes(TextureRecord *record, const GBitmap *bitmap)
{
  record->bitmapWidth = bitmap->width ? bitmap->width : 1;
  record->bitmapHeight = bitmap->height ? bitmap->height : 1;
  record->texWidth = nextPowerOfTwo(record->bitmapWidth);
  record->texHeight = nextPowerOfTwo(record->bitmapHeight);
}

} // namespace TexManagerInternal

namespace {

// Kinds whose mips are made when they are registered.
bool extrudesMips(U32 kind)
{
  switch (kind) {
  case TexPlain:
  case TexKeepBitmap:
  case TexBitmapOnly:
  case TexFromBitmap:
  case TexCallerBitmap:
    return false;
  default:
    return true;
  }
}

// Halves each byte of the top level in place, after inverting it for TexInvertedBump: 200 becomes
// 100, or 55 and then 27. Registering the same bitmap as a bump kind twice would halve it twice.
void applyBumpBytes(GBitmap *bitmap, U32 kind)
{
  if (kind != TexBump && kind != TexInvertedBump)
    return;
  U8 *bytes = bitmap->getWritableBits(0);
  const dsize_t count = dsize_t(bitmap->getWidth()) * bitmap->getHeight() * bitmap->getBytesPerPixel();
  for (dsize_t i = 0; i < count; i++) {
    U8 b = kind == TexInvertedBump ? U8(~bytes[i]) : bytes[i];
    bytes[i] = U8(b >> 1);
  }
}

// The record of (name, kind, clamp) emptied for a new bitmap, or a new one
// at the head of the list.
TextureRecord *recordFor(StringTableEntry name, GBitmap *bitmap, U32 kind, bool clamp)
{
  TextureRecord *record = name ? TextureManager::findTexture(name, kind, clamp) : nullptr;
  // The record itself is reused, so handles that refer to it see the new texture. The old bitmap
  // is deleted unless it is the very one being registered again.
  if (record) {
    if (record->bitmap && record->bitmap != bitmap)
      delete record->bitmap;
    record->bitmap = nullptr;
    deleteGLNames(record);
    return record;
  }
  State &s = state();
  record = new TextureRecord;
  record->name = name;
  record->kind = kind;
  record->next = s.list;
  if (s.list)
    s.list->prev = record;
  s.list = record;
  // A nameless record is on the list only: findTexture() cannot return it, and each nameless
  // registration makes a new record.
  if (name)
    hashInsert(record);
  return record;
}

StringTableEntry internName(const char *name) { return name && *name ? StringTable->insert(name) : nullptr; }

} // namespace

TextureManager::Hooks &TextureManager::hooks()
{
  static Hooks h;
  return h;
}

// ---- lifecycle ----------------------------------------------------------------------

void TextureManager::create()
{
  State &s = state();
  AssertFatal(!s.created, "TextureManager::create - already created!");
  s.list = nullptr;
  s.buckets = new TextureRecord *[c_hashBuckets];
  for (U32 i = 0; i < c_hashBuckets; i++)
    s.buckets[i] = nullptr;
  s.zombie = false;
  s.resurrecting = false;
  // Makes the next readLowDetailState() take the prefixes and modes from the preferences again.
  s.lowDetailRead = false;
  s.created = true;
  bindPrefs();
}

// Gives up the GL textures but leaves the records and their bitmaps for destroy().
void TextureManager::preDestroy()
{
  State &s = state();
  AssertFatal(s.created, "TextureManager::preDestroy - nothing to destroy!");
  for (TextureRecord *walk = s.list; walk; walk = walk->next)
    deleteGLNames(walk);
}

void TextureManager::destroy()
{
  State &s = state();
  AssertFatal(s.created, "TextureManager::destroy - nothing to destroy!");
  freeAllChunkedTextures();
  // Records that handles still refer to stay as empty orphans until their
  // last handle lets go, so no handle is left pointing at freed memory.
  while (s.list) {
    TextureRecord *record = s.list;
    if (record->refCount <= 0) {
      freeRecord(record);
      continue;
    }
    // A referenced record is emptied and unlinked by hand, since freeRecord() would delete it
    // under its handles. hashRemove() needs the buckets, so they are deleted only after this loop.
    deleteGLNames(record);
    delete record->bitmap;
    record->bitmap = nullptr;
    s.list = record->next;
    if (s.list)
      s.list->prev = nullptr;
    hashRemove(record);
    record->next = record->prev = record->hashNext = nullptr;
    // Tells TextureHandle::unlock() to delete the record itself when the last reference goes.
    record->orphan = true;
  }
  delete[] s.buckets;
  s.buckets = nullptr;
  s.callbacks.clear();
  s.created = false;
}

bool TextureManager::isCreated() { return state().created; }

// ---- records ------------------------------------------------------------------------

TextureRecord *TextureManager::findTexture(StringTableEntry name, U32 kind, bool clamp)
{
  State &s = state();
  if (!s.created || !name)
    return nullptr;
  // Name, kind and clamp must all match, so one image used with and without clamping has two
  // records.
  for (TextureRecord *walk = s.buckets[bucketOf(name)]; walk; walk = walk->hashNext) {
    if (walk->name == name && walk->kind == kind && walk->clamp == clamp)
      return walk;
  }
  return nullptr;
}

TextureRecord *TextureManager::getFirstRecord() { return state().list; }

// Takes over the bitmap, except for TexCallerBitmap or when the result is null. The record comes
// back without a new reference; a handle adds that.
TextureRecord *TextureManager::registerTexture(const char *name, GBitmap *bitmap, U32 kind, bool clamp)
{
  if (!state().created || !bitmap)
    return nullptr;
  // Done before the mips are made, so the smaller levels are built from the changed bytes.
  applyBumpBytes(bitmap, kind);

  TextureRecord *record = recordFor(internName(name), bitmap, kind, clamp);
  record->bitmap = bitmap;
  setRecordSizes(record, bitmap);
  // Model textures stay loaded without any handle until clearHolds().
  record->holding = kind == TexModel;
  record->clamp = clamp;

  // Must come before reductionFor(), which gives 0 for a bitmap with a single level.
  if (extrudesMips(kind) && bitmap->getFormat() != GBitmap::FormatPaletted8)
    bitmap->extrudeMipLevels(kind == TexZeroBorder);

  if (!record->glName) {
    // The recorded size is that of the level chosen: a 256-pixel width at level 2 records 64.
    // TexBitmapOnly records its size but gets no GL texture.
    const U32 r = reductionFor(kind, bitmap);
    record->downloadedWidth = bitmap->getMipWidth(r);
    record->downloadedHeight = bitmap->getMipHeight(r);
    if (kind != TexBitmapOnly)
      createGLName(bitmap, clamp, r, kind, record);
  }

  switch (kind) {
  case TexKeepBitmap:
  case TexBitmapOnly:
    break;
  case TexCallerBitmap:
    // The caller still owns the bitmap, so the record forgets it; otherwise freeRecord() would
    // delete it.
    record->bitmap = nullptr;
    break;
  default:
    delete bitmap;
    record->bitmap = nullptr;
    break;
  }
  return record;
}

TextureRecord *TextureManager::registerBitmapTexture(const char *name, GBitmap *bitmap, bool clamp)
{
  if (!state().created || !bitmap)
    return nullptr;
  TextureRecord *record = recordFor(internName(name), bitmap, TexFromBitmap, clamp);
  record->bitmap = bitmap;
  setRecordSizes(record, bitmap);
  record->holding = false;
  record->clamp = clamp;
  // No mip level is skipped here, and the size recorded is the one rounded up to powers of two.
  // The record keeps the bitmap.
  record->downloadedWidth = record->texWidth;
  record->downloadedHeight = record->texHeight;
  createGLName(bitmap, clamp, 0, TexFromBitmap, record);
  return record;
}

// Does not look at the reference count: the caller must know that no handle still refers to the
// record. The record must be on the list, as one without a predecessor is taken for the head.
void TextureManager::freeRecord(TextureRecord *record)
{
  State &s = state();
  deleteGLNames(record);
  delete record->bitmap;
  record->bitmap = nullptr;
  if (record->prev)
    record->prev->next = record->next;
  else
    s.list = record->next;
  if (record->next)
    record->next->prev = record->prev;
  // Before the delete, because it reads the record's name and hash link.
  hashRemove(record);
  delete record;
}

// Frees held records that nobody refers to. Those in use only lose the hold and are then freed by
// their last handle. The result counts the freed ones alone.
U32 TextureManager::clearHolds()
{
  U32 freed = 0;
  TextureRecord *walk = state().list;
  while (walk) {
    // Read now, since freeRecord() deletes the record being looked at.
    TextureRecord *next = walk->next;
    if (walk->holding) {
      if (walk->refCount > 0) {
        walk->holding = false;
      } else {
        freeRecord(walk);
        freed++;
      }
    }
    walk = next;
  }
  return freed;
}

// ---- event callbacks ----------------------------------------------------------------

S32 TextureManager::registerEventCallback(EventCallback callback, void *userData)
{
  State &s = state();
  // A key, not an index, identifies a callback, because erasing one shifts those behind it.
  // create() does not restart the numbering.
  const S32 key = s.nextCallbackKey++;
  s.callbacks.push_back({callback, userData, key});
  return key;
}

void TextureManager::unregisterEventCallback(S32 key)
{
  Vector<Callback> &list = state().callbacks;
  for (S32 i = 0; i < list.size(); i++) {
    if (list[i].key == key) {
      list.erase(U32(i));
      return;
    }
  }
}

void TextureManager::postEvent(U32 eventCode)
{
  Vector<Callback> &list = state().callbacks;
  // The size is read anew at each step, so a callback registered during the event is called in the
  // same pass.
  for (S32 i = 0; i < list.size(); i++)
    list[i].function(eventCode, list[i].userData);
}

// ---- modes and reductions -----------------------------------------------------------

void TextureManager::setModelMode(S32 mode)
{
  // Without this a first read later on would replace the new mode with the preference.
  readLowDetailState();
  if (mode == state().modelMode)
    return;
  // The mode changes between the two calls, so that textures brought back by name are looked up
  // under the new mode.
  makeZombie();
  state().modelMode = mode;
  resurrect();
}

// Without a terrain the new mode is still taken, and the textures always
// come back.
void TextureManager::setTerrainMode(S32 mode)
{
  readLowDetailState();
  if (mode == state().terrainMode)
    return;
  makeZombie();
  Hooks &h = hooks();
  SimObject *terrain = h.findTerrain ? h.findTerrain() : nullptr;
  // The cache size is set before the textures return, 128 for any mode but 0 and 256 for mode 0;
  // the terrain's materials are refreshed only afterwards.
  if (terrain && h.setTerrainTextureCacheSize)
    h.setTerrainTextureCacheSize(mode ? 128 : 256);
  state().terrainMode = mode;
  resurrect();
  if (terrain && h.refreshTerrainMaterials)
    h.refreshTerrainMaterials(terrain);
}

S32 TextureManager::getModelMode()
{
  readLowDetailState();
  return state().modelMode;
}

S32 TextureManager::getTerrainMode()
{
  readLowDetailState();
  return state().terrainMode;
}

// Limits a reduction to 0 to 5: -1 becomes 0 and 7 becomes 5. The setters below only store the
// value; reductionFor() reads it when a texture is registered.
static S32 clampReduction(S32 levels) { return levels < 0 ? 0 : (levels > 5 ? 5 : levels); }

void TextureManager::setMipReduction(S32 levels) { state().mipReduction = clampReduction(levels); }
void TextureManager::setSkyMipReduction(S32 levels) { state().skyMipReduction = clampReduction(levels); }
void TextureManager::setInteriorMipReduction(S32 levels) { state().interiorMipReduction = clampReduction(levels); }
S32 TextureManager::getMipReduction() { return state().mipReduction; }

bool TextureManager::isZombie() { return state().zombie; }
bool TextureManager::isResurrecting() { return state().resurrecting; }

KV_DECLARE_HOOK_TABLE(TextureManager::hooks(), renderingEnabled, zombifyFogOfWar, resurrectFogOfWar, findTerrain, setTerrainTextureCacheSize, refreshTerrainMaterials);
