#include "dgl/gTexManager.h"

// No texture is kept yet, so there is nothing to make, drop or rebuild.
void TextureManager::create() {}
void TextureManager::preDestroy() {}
void TextureManager::destroy() {}
void TextureManager::makeZombie() {}
void TextureManager::resurrect() {}
