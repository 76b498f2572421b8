/*
 * Keeps light-map textures in a two-level table: a record per interior body, and under it a base
 * instance plus the placed instances, each with a row of texture slots. addInterior fills the base
 * row with copies of the body's bitmaps, and addInstance adds an empty row whose lookups fall back
 * to the base. The lighting pass can reload base bitmaps from the file, share them or give an
 * instance its own copies, and releaseBitmaps later frees the pixels. GL names are made from the
 * bitmaps on download and dropped on purge, which is how texture events are survived. Handles are
 * plain indices, so a body must be added before its instances.
 */
#include "interior/interiorLMManager.h"
#include "lightingSystem/sceneLighting.h"

#include <cstdio>

#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "platform/platformGL.h"

InteriorLMManager gInteriorLMManager;
S32 InteriorLMManager::smCallbackKey = -1;

namespace {

// True only while the pixels are still in memory: after releaseBitmaps a slot can hold a texture
// and still fail this test.
bool keepsBitmap(const TextureHandle &handle) { return handle && handle.getBitmap(); }

} // namespace

InteriorLMManager::~InteriorLMManager()
{
  // Going from the back means no record is moved into a gap. Each removal still writes -1 through
  // the holder's location, so those locations must outlive the manager.
  while (!mInteriors.empty())
    removeInterior(S32(mInteriors.size() - 1));
}

const char *InteriorLMManager::getTextureName(const Interior *interior, S32 instanceHandle, U32 index)
{
  // The buffer is shared, so a returned name holds only until the next call.
  static char buffer[256];
  std::snprintf(buffer, sizeof(buffer), "%p_%d_lm_%d.png", static_cast<const void *>(interior), instanceHandle,
                S32(index));
  return buffer;
}

// ---- registration ----

void InteriorLMManager::addInterior(S32 *handleLocation, U32 lightMapCount, Interior *interior)
{
  auto record = std::make_unique<InteriorRecord>();
  record->interior = interior;
  record->handleLocation = handleLocation;
  record->lightMapCount = lightMapCount;
  // The record has to be in the list before addInstance runs, because addInstance finds it by
  // handle. It is held by pointer, so the address of its baseHandle stays good when the list grows
  // or records are moved.
  mInteriors.push_back(std::move(record));
  const S32 handle = S32(mInteriors.size() - 1);
  *handleLocation = handle;
  InteriorRecord &entry = *mInteriors[handle];
  addInstance(handle, &entry.baseHandle, nullptr);
  InstanceRecord &base = *entry.instances[entry.baseHandle];
  // The textures keep copies: the body still answers its vertex colours and
  // writes its file from its own pages.
  for (U32 i = 0; i < lightMapCount && i < interior->lightMaps.size(); ++i) {
    if (!interior->lightMaps[i])
      continue;
    auto *copy = new GBitmap(*interior->lightMaps[i]);
    base.lightMaps[i] =
        TextureHandle(TextureManager::registerTexture(getTextureName(interior, 0, i), copy, TextureKind, false));
    if (!base.lightMaps[i])
      delete copy; // no texture manager: nothing took it
  }
}

void InteriorLMManager::removeInterior(S32 interiorHandle)
{
  if (interiorHandle < 0 || U32(interiorHandle) >= mInteriors.size())
    return;
  // Instances go from the highest handle down and the base last, so nothing shifts while the list
  // empties.
  InteriorRecord &entry = *mInteriors[interiorHandle];
  // Instances still listed lose their textures with the record.
  while (entry.instances.size() > 1)
    removeInstance(interiorHandle, S32(entry.instances.size() - 1));
  if (!entry.instances.empty())
    removeInstance(interiorHandle, 0);
  *entry.handleLocation = -1;
  // The last record fills the gap. With bodies 0, 1 and 2, removing 0 puts body 2 at index 0 and
  // writes 0 to its location; a handle copied elsewhere would be stale.
  const S32 last = S32(mInteriors.size() - 1);
  if (interiorHandle != last) {
    mInteriors[interiorHandle] = std::move(mInteriors[last]);
    *mInteriors[interiorHandle]->handleLocation = interiorHandle;
  }
  mInteriors.pop_back();
}

void InteriorLMManager::addInstance(S32 interiorHandle, S32 *handleLocation, InteriorInstance *instance)
{
  InteriorRecord &entry = *mInteriors[interiorHandle];
  auto record = std::make_unique<InstanceRecord>();
  record->instance = instance;
  // The location is kept and written again when a later removal moves this record, so it must stay
  // valid until the record is removed.
  record->handleLocation = handleLocation;
  record->lightMaps.resize(entry.lightMapCount);
  entry.instances.push_back(std::move(record));
  *handleLocation = S32(entry.instances.size() - 1);
}

void InteriorLMManager::removeInstance(S32 interiorHandle, S32 instanceHandle)
{
  InteriorRecord &entry = *mInteriors[interiorHandle];
  if (instanceHandle < 0 || U32(instanceHandle) >= entry.instances.size())
    return;
  InstanceRecord &record = *entry.instances[instanceHandle];
  record.lightMaps.clear();
  if (entry.instances.size() == 1)
    *record.handleLocation = -1;
  // With instances 0 to 3, removing 1 moves 3 into index 1 and tells its holder. The base may only
  // go last, since otherwise a placed instance would land at index 0, where the lookups expect the
  // base.
  const S32 last = S32(entry.instances.size() - 1);
  if (instanceHandle != last) {
    entry.instances[instanceHandle] = std::move(entry.instances[last]);
    *entry.instances[instanceHandle]->handleLocation = instanceHandle;
  }
  entry.instances.pop_back();
}

void InteriorLMManager::shareBaseLightMaps(S32 interiorHandle, S32 instanceHandle)
{
  // The result is not needed: the base handles are shared whether or not anything was loaded.
  // Afterwards both slots refer to one texture, so a change to its bitmap shows in both.
  loadBaseLightMaps(interiorHandle, instanceHandle);
  InteriorRecord &entry = *mInteriors[interiorHandle];
  InstanceRecord &base = *entry.instances[0];
  InstanceRecord &record = *entry.instances[instanceHandle];
  for (U32 i = 0; i < record.lightMaps.size() && i < base.lightMaps.size(); ++i)
    record.lightMaps[i] = base.lightMaps[i];
}

// ---- GL textures ----

void InteriorLMManager::downloadGLTextures(S32 interiorHandle)
{
  InteriorRecord &entry = *mInteriors[interiorHandle];
  std::vector<bool> needBase(entry.lightMapCount, false);
  // The base, index 0, is visited last, when needBase is complete. If one instance has its own map
  // 0 but no map 1, only map 1 of the base gets a GL name; a body without placed instances gets
  // none.
  for (S32 i = S32(entry.instances.size()) - 1; i >= 0; --i) {
    InstanceRecord &record = *entry.instances[i];
    for (S32 j = S32(record.lightMaps.size()) - 1; j >= 0; --j) {
      if (i == 0 && !needBase[j])
        continue;
      TextureHandle &slot = record.lightMaps[j];
      if (!keepsBitmap(slot)) {
        needBase[j] = true;
        continue;
      }
      TextureRecord *texture = slot.getRecord();
      // A texture shared between slots is met more than once, and a second GL name would leak the
      // first.
      if (!texture->glName)
        TextureManager::createGLName(texture->bitmap, texture->clamp, 0, texture->kind, texture);
    }
  }
}

void InteriorLMManager::downloadAllGLTextures()
{
  for (U32 i = 0; i < mInteriors.size(); ++i)
    downloadGLTextures(S32(i));
}

void InteriorLMManager::purgeGLTextures()
{
  std::vector<GLuint> names;
  names.reserve(4096);
  for (S32 i = S32(mInteriors.size()) - 1; i >= 0; --i)
    for (S32 k = S32(mInteriors[i]->instances.size()) - 1; k >= 0; --k) {
      std::vector<TextureHandle> &slots = mInteriors[i]->instances[k]->lightMaps;
      for (S32 j = S32(slots.size()) - 1; j >= 0; --j) {
        TextureRecord *texture = slots[j].getRecord();
        if (!texture || !texture->glName)
          continue;
        names.push_back(texture->glName);
        // Zeroing the name keeps a shared texture from being listed twice and lets
        // downloadGLTextures make it again, since that skips textures with a name.
        texture->glName = 0;
      }
    }
  if (!names.empty())
    glDeleteTextures(GLsizei(names.size()), names.data());
}

// ---- the lighting pass ----

bool InteriorLMManager::loadBaseLightMaps(S32 interiorHandle, S32 instanceHandle)
{
  InteriorRecord &entry = *mInteriors[interiorHandle];
  if (instanceHandle == 0 || entry.lightMapCount == 0)
    return false;
  InstanceRecord &base = *entry.instances[0];
  // The first map stands for the whole row: if its bitmap is present, nothing is read.
  if (!base.lightMaps.empty() && keepsBitmap(base.lightMaps[0]))
    return true;
  InteriorInstance *instance = entry.instances[instanceHandle]->instance;
  if (!instance || !instance->getResource() || instance->getDetailCount() == 0)
    return false;
  std::vector<std::vector<std::unique_ptr<GBitmap>>> maps;
  if (!instance->readLightmaps(maps))
    return false;
  // One read of the file refills the base maps of all its registered detail levels, not just the
  // body asked for. Levels without a valid handle are skipped.
  for (U32 d = 0; d < maps.size() && d < instance->getDetailCount(); ++d) {
    Interior *interior = instance->getDetailInterior(d);
    if (interior->lightMapHandle < 0 || U32(interior->lightMapHandle) >= mInteriors.size())
      continue;
    InstanceRecord &levelBase = *mInteriors[interior->lightMapHandle]->instances[0];
    for (U32 j = 0; j < maps[d].size() && j < levelBase.lightMaps.size(); ++j) {
      GBitmap *bitmap = maps[d][j].release();
      // An existing texture gets its bitmap swapped in place, so slots sharing it see the new
      // pixels and its GL name is kept.
      if (TextureRecord *texture = levelBase.lightMaps[j].getRecord()) {
        delete texture->bitmap;
        texture->bitmap = bitmap;
      } else {
        levelBase.lightMaps[j] = TextureHandle(getTextureName(interior, 0, j), bitmap, TextureKind, false);
      }
    }
  }
  return true;
}

void InteriorLMManager::clearLightMaps(S32 interiorHandle, S32 instanceHandle)
{
  // The slots stay, only emptied, so getHandle answers with the base maps again.
  for (TextureHandle &slot : mInteriors[interiorHandle]->instances[instanceHandle]->lightMaps)
    slot = TextureHandle();
}

TextureHandle InteriorLMManager::createLightMapTexture(S32 interiorHandle, S32 instanceHandle, U32 index)
{
  InteriorRecord &entry = *mInteriors[interiorHandle];
  TextureHandle &slot = entry.instances[instanceHandle]->lightMaps[index];
  // A slot that already has a bitmap is returned as it is, even one shared with the base.
  // Otherwise the instance gets its own copy of the base pixels; if the base has none either, the
  // slot is returned unchanged.
  if (!keepsBitmap(slot)) {
    GBitmap *baseBitmap = entry.instances[0]->lightMaps[index].getBitmap();
    if (baseBitmap) {
      auto *copy = new GBitmap(*baseBitmap);
      slot = TextureHandle(
          TextureManager::registerTexture(getTextureName(entry.interior, instanceHandle, index), copy, TextureKind, false));
      if (!slot)
        delete copy;
    }
  }
  return slot;
}

void InteriorLMManager::releaseBitmaps()
{
  for (S32 i = S32(mInteriors.size()) - 1; i >= 0; --i) {
    const Interior *interior = mInteriors[i]->interior;
    for (S32 k = S32(mInteriors[i]->instances.size()) - 1; k >= 0; --k) {
      std::vector<TextureHandle> &slots = mInteriors[i]->instances[k]->lightMaps;
      for (S32 j = S32(slots.size()) - 1; j >= 0; --j) {
        TextureRecord *texture = slots[j].getRecord();
        if (!texture || !texture->bitmap)
          continue;
        // Maps flagged in lightMapKeep hold on to their pixels; an index past the end of that list
        // counts as not flagged.
        if (U32(j) < interior->lightMapKeep.size() && interior->lightMapKeep[j])
          continue;
        delete texture->bitmap;
        // The null marks the pixels as gone, which stops a second delete through a shared slot and
        // makes loadBaseLightMaps read the file again.
        texture->bitmap = nullptr;
      }
    }
  }
}

void InteriorLMManager::deleteAllTextures()
{
  // Records and slot counts remain, so handles given out earlier stay usable.
  for (auto &entry : mInteriors)
    for (auto &record : entry->instances)
      for (TextureHandle &slot : record->lightMaps)
        slot = TextureHandle();
}

// ---- queries ----

TextureHandle InteriorLMManager::getHandle(S32 interiorHandle, S32 instanceHandle, U32 index) const
{
  const InteriorRecord &entry = *mInteriors[interiorHandle];
  const TextureHandle &own = entry.instances[instanceHandle]->lightMaps[index];
  // The choice depends on the texture, not its bitmap: an instance texture whose pixels were
  // released still wins, and getBitmap then gives null even if the base has pixels.
  return own ? own : entry.instances[0]->lightMaps[index];
}

GBitmap *InteriorLMManager::getBitmap(S32 interiorHandle, S32 instanceHandle, U32 index) const
{
  return getHandle(interiorHandle, instanceHandle, index).getBitmap();
}

std::vector<TextureHandle> &InteriorLMManager::getInstanceLightMaps(S32 interiorHandle, S32 instanceHandle)
{
  return mInteriors[interiorHandle]->instances[instanceHandle]->lightMaps;
}

S32 InteriorLMManager::getVertexBuffer(U32) const { return -1; }

// ---- texture events ----

void InteriorLMManager::registerTextureCallback()
{
  // A key of -1 means not registered, so repeated calls register the callback once.
  if (smCallbackKey == -1)
    smCallbackKey = TextureManager::registerEventCallback(textureEventCallback, nullptr);
}

void InteriorLMManager::unregisterTextureCallback()
{
  if (smCallbackKey != -1) {
    TextureManager::unregisterEventCallback(smCallbackKey);
    smCallbackKey = -1;
  }
}

void InteriorLMManager::textureEventCallback(U32 eventCode, void *) { gInteriorLMManager.processTextureEvent(eventCode); }

void InteriorLMManager::processTextureEvent(U32 eventCode)
{
  if (eventCode == TextureManager::EventZombify)
    purgeGLTextures();
  else if (eventCode == TextureManager::EventResurrect) {
    // The light maps' bitmaps stay with their textures; they are made again
    // from them, and the lighting pass reloads the mission's cache.
    downloadAllGLTextures();
    if (!mInteriors.empty())
      SceneLighting::lightScene(nullptr, SceneLighting::CacheOnly);
  }
}
