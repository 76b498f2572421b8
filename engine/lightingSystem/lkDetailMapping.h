// lkDetailMapping: the detail layers of one interior body. Each material may
// name a detail bitmap in the MaterialPropertyMap; it is tiled at 4 and 8
// times the base texture's frequency on texture units 2 and 3 with the
// doubled modulation (grey 127 leaves the surface as it is), its mip levels
// fading toward grey so the detail goes in the distance. Materials without
// one get a 2 x 2 grey texture. Everything here does nothing unless
// LightManager::useDetailMaps().
#pragma once

#include <vector>

#include "dgl/textureHandle.h"

class GBitmap;
class MaterialList;

class lkDetailMapping {
public:
  lkDetailMapping() = default;
  ~lkDetailMapping() { clear(); }
  lkDetailMapping(const lkDetailMapping &) = delete;
  lkDetailMapping &operator=(const lkDetailMapping &) = delete;

  void clear();
  // Remembers the materials; their textures are made on the first bind.
  void setMaterials(const MaterialList *materials) { mPending = materials; }
  void load(const MaterialList *materials);
  void bindDetailTexture(U32 materialIndex);
  void setupTextureUnits(const void *texCoords, U32 stride);
  void resetTextureUnits();

  U32 getTextureCount() const { return U32(mTextures.size()); }
  const TextureHandle &getTexture(U32 index) const { return mTextures[index]; }
  const TextureHandle &getDefaultTexture() const { return mDefault; }

  // Level j of the bitmap's mips moves toward grey by the factor
  // 1 - 2j / levels (clamped to [0, 1]).
  static void fadeMips(GBitmap &bitmap);

private:
  TextureHandle mDefault;
  const MaterialList *mPending = nullptr;
  std::vector<TextureHandle> mTextures;
};
