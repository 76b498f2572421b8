// InteriorLMManager: the one owner of interior light-map textures. Each
// interior body that is prepared for drawing has a record (its
// lightMapHandle) with a base instance (handle 0) holding textures of the
// body's own light maps; each placed instance has a record of its own with
// one texture slot per light map, falling back to the base map where a slot
// is empty. Removing a record moves the last one into its index and writes
// the moved record's new handle through the location its holder gave.
#pragma once

#include <memory>
#include <vector>

#include "dgl/textureHandle.h"
#include "platform/types.h"

class GBitmap;
class Interior;
class InteriorInstance;

class InteriorLMManager {
public:
  static constexpr U32 TextureKind = 2; // the bitmap stays with the texture
  static constexpr U32 VertexFormats[3] = {0x8702, 0x8704, 0x8705};

  struct InstanceRecord {
    InteriorInstance *instance = nullptr; // none for the base
    S32 *handleLocation = nullptr;
    std::vector<TextureHandle> lightMaps;
  };
  struct InteriorRecord {
    Interior *interior = nullptr;
    S32 *handleLocation = nullptr;
    U32 lightMapCount = 0;
    S32 baseHandle = -1;
    std::vector<std::unique_ptr<InstanceRecord>> instances;
  };

  InteriorLMManager() = default;
  ~InteriorLMManager();
  InteriorLMManager(const InteriorLMManager &) = delete;
  InteriorLMManager &operator=(const InteriorLMManager &) = delete;

  static void registerTextureCallback();
  static void unregisterTextureCallback();
  static void textureEventCallback(U32 eventCode, void *userData);
  void processTextureEvent(U32 eventCode);

  void addInterior(S32 *handleLocation, U32 lightMapCount, Interior *interior);
  void removeInterior(S32 interiorHandle);
  void addInstance(S32 interiorHandle, S32 *handleLocation, InteriorInstance *instance);
  void removeInstance(S32 interiorHandle, S32 instanceHandle);
  void shareBaseLightMaps(S32 interiorHandle, S32 instanceHandle);
  void downloadGLTextures(S32 interiorHandle);
  void downloadAllGLTextures();
  bool loadBaseLightMaps(S32 interiorHandle, S32 instanceHandle);
  void clearLightMaps(S32 interiorHandle, S32 instanceHandle);
  TextureHandle createLightMapTexture(S32 interiorHandle, S32 instanceHandle, U32 index);
  void releaseBitmaps();
  void deleteAllTextures();
  void purgeGLTextures();

  // The instance's map, or the base map of the same index where it has none.
  TextureHandle getHandle(S32 interiorHandle, S32 instanceHandle, U32 index) const;
  GBitmap *getBitmap(S32 interiorHandle, S32 instanceHandle, U32 index) const;
  std::vector<TextureHandle> &getInstanceLightMaps(S32 interiorHandle, S32 instanceHandle);
  // No device vertex buffers are offered: -1 for every format.
  S32 getVertexBuffer(U32 format) const;

  U32 getInteriorCount() const { return U32(mInteriors.size()); }
  const InteriorRecord &getInteriorRecord(S32 interiorHandle) const { return *mInteriors[interiorHandle]; }
  // "%p_%d_lm_%d.png" in a shared buffer.
  static const char *getTextureName(const Interior *interior, S32 instanceHandle, U32 index);

private:
  static S32 smCallbackKey;
  std::vector<std::unique_ptr<InteriorRecord>> mInteriors;
};

extern InteriorLMManager gInteriorLMManager;
