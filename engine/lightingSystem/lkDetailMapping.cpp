/*
 * Gives each material of a body a detail texture and lays it twice over the base surface. load()
 * fills one slot per material, at the latest on the first bindDetailTexture() after
 * setMaterials(); a slot without a bitmap stays null and is drawn with the shared grey texture.
 * setupTextureUnits() and resetTextureUnits() bracket the drawing, and useDetailMaps() must answer
 * the same in both, or the texture matrix pushes and pops no longer match.
 */
#include "lightingSystem/lkDetailMapping.h"

#include <algorithm>
#include <cstring>

#include "console/sim/simBase.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"

void lkDetailMapping::clear()
{
  mDefault = TextureHandle();
  mTextures.clear();
  mPending = nullptr;
}

// Only the first three bytes of a pixel change, so a fourth channel is kept. With 4 levels the
// factors are 1, 0.5, 0 and 0: a 227 in level 1 becomes 100 * 0.5 + 127 = 177, and levels 2 and 3
// are plain grey.
void lkDetailMapping::fadeMips(GBitmap &bitmap)
{
  const U32 levels = bitmap.getNumMipLevels();
  const U32 bytes = bitmap.getBytesPerPixel();
  if (!levels || bytes < 3)
    return;
  F32 factor = 1.0f;
  for (U32 j = 0; j < levels; j++) {
    U8 *bits = bitmap.getWritableBits(j);
    const U32 count = bitmap.getWidth(j) * bitmap.getHeight(j);
    for (U32 p = 0; p < count; p++)
      for (U32 c = 0; c < 3; c++) {
        U8 &v = bits[p * bytes + c];
        // The sum is signed because values under 127 have to rise: 27 at factor 0.5 gives -50 +
        // 127 = 77.
        v = U8(S32((S32(v) - 127) * factor + 127));
      }
    factor = std::clamp(factor - 2.0f / F32(levels), 0.0f, 1.0f);
  }
}

void lkDetailMapping::load(const MaterialList *materials)
{
  clear();
  if (!LightManager::useDetailMaps() || !materials)
    return;
  mPending = materials;
  auto *grey = new GBitmap(2, 2, false, GBitmap::FormatRGB24);
  std::memset(grey->getWritableBits(), 127, 2 * 2 * 3);
  mDefault = TextureHandle(nullptr, grey, TexFromBitmap);

  const auto *map = dynamic_cast<MaterialPropertyMap *>(Sim::findObject("MaterialPropertyMap"));
  // Slots start as null handles, and each skip below leaves one so; indices therefore stay equal
  // to the material indices.
  mTextures.resize(materials->size());
  for (U32 i = 0; i < materials->size(); i++) {
    const char *name = materials->getMaterialName(i);
    const MaterialPropertyMap::MaterialPropertyEntry *entry = map && name ? map->getMapEntry(name) : nullptr;
    if (!entry || !entry->detailMapName || !entry->detailMapName[0])
      continue;
    GBitmap *bitmap = TextureManager::loadBitmapFile(entry->detailMapName, false);
    if (!bitmap)
      continue;
    // The mip chain has to exist before the fade, which works on the levels it finds; with level 0
    // alone nothing would change.
    bitmap->extrudeMipLevels();
    fadeMips(*bitmap);
    mTextures[i] = TextureHandle(nullptr, bitmap, TexFromBitmap);
  }
}

void lkDetailMapping::bindDetailTexture(U32 materialIndex)
{
  if (!LightManager::useDetailMaps())
    return;
  if (mTextures.empty() && mPending) {
    const MaterialList *pending = mPending;
    load(pending);
    // load() sets mPending again, and a list of no materials leaves mTextures empty, so without
    // this every bind would load anew.
    mPending = nullptr;
  }
  if (materialIndex >= mTextures.size())
    return;
  const TextureHandle &texture = mTextures[materialIndex] ? mTextures[materialIndex] : mDefault;
  const GLuint name = texture.getGLTexture();
  // Both layers share one texture and differ only by their texture matrices. Unit 3 is left active
  // here, while the setup and the reset go back to unit 0.
  glActiveTextureARB(GL_TEXTURE2_ARB);
  glBindTexture(GL_TEXTURE_2D, name);
  glActiveTextureARB(GL_TEXTURE3_ARB);
  glBindTexture(GL_TEXTURE_2D, name);
}

void lkDetailMapping::setupTextureUnits(const void *texCoords, U32 stride)
{
  if (!LightManager::useDetailMaps())
    return;
  const GLenum units[2] = {GL_TEXTURE2_ARB, GL_TEXTURE3_ARB};
  const GLfloat scales[2] = {4.0f, 8.0f};
  for (U32 u = 0; u < 2; u++) {
    glActiveTextureARB(units[u]);
    glEnable(GL_TEXTURE_2D);
    LightManager::enableTexEnvScale2();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    // A base coordinate of 0.25 becomes 1 on unit 2 and 2 on unit 3.
    glScalef(scales[u], scales[u], scales[u]);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  for (U32 u = 0; u < 2; u++) {
    glClientActiveTextureARB(units[u]);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), texCoords);
  }
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void lkDetailMapping::resetTextureUnits()
{
  if (!LightManager::useDetailMaps())
    return;
  glClientActiveTextureARB(GL_TEXTURE3_ARB);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTextureARB(GL_TEXTURE2_ARB);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
  for (GLenum unit : {GL_TEXTURE3_ARB, GL_TEXTURE2_ARB}) {
    glActiveTextureARB(unit);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    LightManager::disableTexEnvScale2();
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
}
