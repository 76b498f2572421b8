// Around a change of the rendering context: every OpenGL name is dropped
// (makeZombie) and every texture is made again from its kept bitmap or its
// file (resurrect).
#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/gTexManagerInternal.h"
#include "platform/platformGL.h"

using namespace TexManagerInternal;

namespace {

// Room for the names of a large cache, so the one delete call rarely grows it.
constexpr U32 c_zombieNameReserve = 4096;

// Stands in for a texture whose file is gone: the record keeps its size,
// and the next resurrection looks for the file again.
GBitmap *makePlaceholder(const TextureRecord *record)
{
  const U32 w = record->bitmapWidth ? record->bitmapWidth : 1;
  const U32 h = record->bitmapHeight ? record->bitmapHeight : 1;
  GBitmap *bitmap = new GBitmap(w, h, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < h; y++) {
    for (U32 x = 0; x < w; x++) {
      const bool light = ((x >> 3) + (y >> 3)) & 1;
      bitmap->setColor(x, y, light ? ColorI(255, 0, 255) : ColorI(0, 0, 0));
    }
  }
  return bitmap;
}

void reportMissing(const TextureRecord *record)
{
  Con::errorf("Error resurrecting the texture cache.\nPossible cause: a bitmap was deleted during the course of "
              "gameplay.\nMissing Filename: %s.",
              record->name);
  Con::errorf("A placeholder texture stands in for %s.", record->name);
}

// Loads the record's file again and refills it through registerTexture,
// which finds this same record.
void reloadByName(TextureRecord *record)
{
  GBitmap *bitmap = TextureManager::loadBitmapFile(record->name, true);
  if (!bitmap) {
    reportMissing(record);
    bitmap = makePlaceholder(record);
  }
  TextureManager::registerTexture(record->name, bitmap, record->kind, record->clamp);
}

// A kept bitmap gives way to its file; one made in memory under a name that
// is no file goes up again as it is rather than being lost.
void reloadKept(TextureRecord *record)
{
  if (GBitmap *bitmap = TextureManager::loadBitmapFile(record->name, true)) {
    TextureManager::registerTexture(record->name, bitmap, record->kind, record->clamp);
    return;
  }
  TextureManager::createGLName(record->bitmap, record->clamp, 0, record->kind, record);
}

void rename(TextureRecord *record, StringTableEntry name)
{
  hashRemove(record);
  record->name = name;
  hashInsert(record);
}

// A model texture follows the model mode: the low-detail candidates of its
// name are tried first, then the name itself.
void resurrectModel(TextureRecord *record)
{
  char modelPath[c_maxPath], terrainPath[c_maxPath];
  const char *tries[3] = {nullptr, nullptr, record->name};
  if (lowDetailCandidates(record->name, modelPath, terrainPath)) {
    tries[0] = modelPath;
    tries[1] = terrainPath;
  }
  GBitmap *bitmap = nullptr;
  const char *found = nullptr;
  for (const char *path : tries) {
    if (path && (bitmap = TextureManager::loadBitmapFile(path, true)) != nullptr) {
      found = path;
      break;
    }
  }
  if (!bitmap) {
    reportMissing(record);
    TextureManager::registerTexture(record->name, makePlaceholder(record), record->kind, record->clamp);
    return;
  }
  const StringTableEntry foundName = StringTable->insert(found);
  if (foundName == record->name) {
    TextureManager::registerTexture(record->name, bitmap, record->kind, record->clamp);
    return;
  }
  rename(record, foundName);
  deleteGLNames(record);
  record->filterNearest = false;
  setRecordSizes(record, bitmap);
  if (bitmap->getFormat() != GBitmap::FormatPaletted8)
    bitmap->extrudeMipLevels(false);
  const U32 r = reductionFor(record->kind, bitmap);
  record->downloadedWidth = bitmap->getMipWidth(r);
  record->downloadedHeight = bitmap->getMipHeight(r);
  TextureManager::createGLName(bitmap, record->clamp, r, record->kind, record);
  delete bitmap;
}

// An unnamed record cannot be reloaded: one that keeps its bitmap goes up
// from it again; one without stays without an OpenGL name.
void resurrectUnnamed(TextureRecord *record)
{
  if (!record->bitmap)
    return;
  const U32 r = reductionFor(record->kind, record->bitmap);
  TextureManager::createGLName(record->bitmap, record->clamp, r, record->kind, record);
}

} // namespace

void TextureManager::makeZombie()
{
  State &s = state();
  if (!resurrectionLatch) {
    resurrectionLatch = true;
    s.resurrectSignal = true;
  }
  if (s.zombie)
    return;
  s.zombie = true;

  if (hooks().zombifyFogOfWar)
    hooks().zombifyFogOfWar();
  postEvent(EventZombify);
  freeChunkArrays();

  Vector<U32> names(c_zombieNameReserve);
  for (TextureRecord *walk = s.list; walk; walk = walk->next) {
    if (walk->kind == TexBitmapOnly)
      continue;
    if (walk->glName)
      names.push_back(walk->glName);
    if (walk->smallGLName)
      names.push_back(walk->smallGLName);
    walk->glName = 0;
    walk->smallGLName = 0;
  }
  if (names.size())
    glDeleteTextures(names.size(), names.address());
}

void TextureManager::resurrect()
{
  State &s = state();
  if (s.resurrectSignal) {
    s.resurrectSignal = false;
    texturesResurrected = true;
  }
  if (!s.zombie)
    return;
  s.zombie = false;
  s.resurrecting = true;
  freeChunkArrays();

  TextureRecord *walk = s.list;
  while (walk) {
    TextureRecord *next = walk->next;
    switch (walk->kind) {
    case TexBitmapOnly:
      break;
    case TexFromBitmap:
      if (walk->bitmap)
        createGLName(walk->bitmap, walk->clamp, 0, walk->kind, walk);
      else if (walk->name)
        reloadByName(walk);
      break;
    case TexModel:
      if (!walk->name)
        resurrectUnnamed(walk);
      else if (!walk->bitmap)
        resurrectModel(walk);
      else
        reloadByName(walk);
      break;
    default:
      if (!walk->name) {
        resurrectUnnamed(walk);
        break;
      }
      if (walk->kind == TexKeepBitmap && walk->bitmap)
        reloadKept(walk);
      else
        reloadByName(walk);
      break;
    }
    walk = next;
  }

  rebuildChunkedTextures();
  postEvent(EventResurrect);
  s.resurrecting = false;
  if (hooks().resurrectFogOfWar)
    hooks().resurrectFogOfWar();
}

void TextureManager::flush()
{
  makeZombie();
  resurrect();
}
