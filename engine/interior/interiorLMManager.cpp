#include "interior/interiorLMManager.h"

// The texture manager has no event callbacks yet, and there is no light map
// to rebuild.
void InteriorLMManager::registerTextureCallback() {}
void InteriorLMManager::unregisterTextureCallback() {}
