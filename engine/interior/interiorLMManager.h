// InteriorLMManager: the book of interior light maps. Each interior body
// that is drawn gets an entry (its lightMapHandle); each placed instance of
// it gets a slot in that entry (the instance's light-map handle). The
// texture-manager callback is added and removed by the engine main.
#pragma once

#include <vector>

#include "platform/types.h"

class Interior;
class InteriorInstance;

class InteriorLMManager {
public:
  static void registerTextureCallback();
  static void unregisterTextureCallback();

  // A new entry for the body; its handle.
  S32 addInterior(Interior *interior);
  void removeInterior(S32 handle);
  // A slot of the entry for the instance; -1 for an entry not in the book.
  S32 addInstance(S32 interiorHandle, InteriorInstance *instance);
  void removeInstance(S32 interiorHandle, S32 instanceHandle);

  U32 getInteriorCount() const;
  U32 getInstanceCount(S32 interiorHandle) const;
  InteriorInstance *getInstance(S32 interiorHandle, S32 instanceHandle) const;

private:
  struct Entry {
    Interior *interior = nullptr;
    std::vector<InteriorInstance *> instances; // null: a free slot
  };
  bool validEntry(S32 handle) const
  {
    return handle >= 0 && U32(handle) < mEntries.size() && mEntries[handle].interior;
  }
  std::vector<Entry> mEntries;
};

extern InteriorLMManager gInteriorLMManager;
