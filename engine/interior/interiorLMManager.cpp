#include "interior/interiorLMManager.h"

#include "interior/interior.h"

InteriorLMManager gInteriorLMManager;

// The light maps come from the files for now; a texture restore has nothing
// to rebuild.
void InteriorLMManager::registerTextureCallback() {}
void InteriorLMManager::unregisterTextureCallback() {}

S32 InteriorLMManager::addInterior(Interior *interior)
{
  for (U32 i = 0; i < mEntries.size(); ++i)
    if (!mEntries[i].interior) {
      mEntries[i].interior = interior;
      return S32(i);
    }
  mEntries.push_back({interior, {}});
  return S32(mEntries.size() - 1);
}

void InteriorLMManager::removeInterior(S32 handle)
{
  if (validEntry(handle))
    mEntries[handle] = {};
}

S32 InteriorLMManager::addInstance(S32 interiorHandle, InteriorInstance *instance)
{
  if (!validEntry(interiorHandle))
    return -1;
  std::vector<InteriorInstance *> &slots = mEntries[interiorHandle].instances;
  for (U32 i = 0; i < slots.size(); ++i)
    if (!slots[i]) {
      slots[i] = instance;
      return S32(i);
    }
  slots.push_back(instance);
  return S32(slots.size() - 1);
}

void InteriorLMManager::removeInstance(S32 interiorHandle, S32 instanceHandle)
{
  if (!validEntry(interiorHandle))
    return;
  std::vector<InteriorInstance *> &slots = mEntries[interiorHandle].instances;
  if (instanceHandle >= 0 && U32(instanceHandle) < slots.size())
    slots[instanceHandle] = nullptr;
}

U32 InteriorLMManager::getInteriorCount() const
{
  U32 count = 0;
  for (const Entry &entry : mEntries)
    count += entry.interior ? 1 : 0;
  return count;
}

U32 InteriorLMManager::getInstanceCount(S32 interiorHandle) const
{
  if (!validEntry(interiorHandle))
    return 0;
  U32 count = 0;
  for (InteriorInstance *instance : mEntries[interiorHandle].instances)
    count += instance ? 1 : 0;
  return count;
}

InteriorInstance *InteriorLMManager::getInstance(S32 interiorHandle, S32 instanceHandle) const
{
  if (!validEntry(interiorHandle) || instanceHandle < 0 ||
      U32(instanceHandle) >= mEntries[interiorHandle].instances.size())
    return nullptr;
  return mEntries[interiorHandle].instances[instanceHandle];
}
