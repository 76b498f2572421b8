// The one-time render preparation of an interior body and its vertex colours.
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "interior/interior.h"
#include "interior/interiorLMManager.h"

namespace {

// Readies an interior body for drawing: loads the textures its material list names, looks up
// environment maps, registers the light maps and measures how densely the textures lie on the
// surfaces. prepForRendering drives this once per body; computeAverageTexelScale comes last there
// because it reads the widths of the textures just bound. Names that stand for no texture are
// blanked in a working copy, so those materials stay without one and the drawing skips them.
// computeVertexColors works apart from this, sampling light maps into one colour per winding
// entry.
bool hasNoTexture(const char *name)
{
  for (const char *special : {"NULL", "ORIGIN", "TRIGGER", "FORCEFIELD"})
    if (std::strcmp(name, special) == 0)
      return true;
  return false;
}

} // namespace

// Builds the shared check texture on the first call and finds it by name afterwards; without a
// texture manager the handle is empty.
TextureHandle Interior::standInTexture()
{
  if (!TextureManager::isCreated())
    return TextureHandle();
  StringTableEntry name = StringTable->insert("interiorStandIn");
  if (TextureRecord *record = TextureManager::findTexture(name, TexInterior, false))
    return TextureHandle(record);
  // A grey check: plainly a stand-in, and neither white nor black.
  GBitmap *bitmap = new GBitmap(8, 8, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < 8; ++y)
    for (U32 x = 0; x < 8; ++x) {
      U8 *p = bitmap->getAddress(x, y);
      // Squares of four texels: (0, 0) gives 0 and is 96, (4, 0) gives 1 and is 160, (4, 4) gives
      // 2 and is 96 again.
      p[0] = p[1] = p[2] = ((x / 4 + y / 4) & 1) ? 160 : 96;
    }
  return TextureHandle(name, bitmap, TexInterior);
}

// Returns true at once when already prepared. A false return leaves preparedForRender unset, so a
// later call tries again. With a null file a failed load ends the call before the body's own list
// is touched; with a file name the gaps are logged and filled instead.
bool Interior::prepForRendering(const char *path, const char *file)
{
  if (preparedForRender)
    return true;
  if (!materialList)
    return false;
  detailMapping.setMaterials(materialList.get());
  // The textures load from a copy whose special names are empty; the body's
  // own list keeps its names.
  const U32 count = materialList->size();
  std::vector<const char *> names(count);
  for (U32 i = 0; i < count; i++) {
    const char *name = materialList->getMaterialName(i);
    names[i] = (!name || hasNoTexture(name)) ? "" : name;
  }
  MaterialList textures(count, names.data());
  textures.setTextureKind(TexInterior);
  textures.setClamp(false);
  if (!textures.load(path)) {
    if (!file)
      return false;
    TextureHandle standIn = standInTexture();
    for (U32 i = 0; i < count; i++)
      if (names[i][0] && !textures.getMaterial(i).isValid()) {
        Con::errorf("Interior %s: texture '%s' is missing (looked for in '%s'); drawn with a stand-in.", file,
                    names[i], path && path[0] ? path : ".");
        textures.getMaterial(i) = standIn;
      }
  }
  for (U32 i = 0; i < count; i++)
    materialList->getMaterial(i) = textures.getMaterial(i);

  auto *map = dynamic_cast<MaterialPropertyMap *>(Sim::findObject("MaterialPropertyMap"));
  environmentMaps.assign(count, TextureHandle());
  environmentFactors.assign(count, 1.0f);
  environmentMapCount = 0;
  for (U32 i = 0; i < count; i++) {
    const char *name = materialList->getMaterialName(i);
    const MaterialPropertyMap::MaterialPropertyEntry *entry = (map && name) ? map->getMapEntry(name) : nullptr;
    if (!entry || !entry->environMapName)
      continue;
    environmentMaps[i] = TextureHandle(entry->environMapName, TexModel, false);
    if (!environmentMaps[i])
      continue; // a missing map only leaves the material without one
    environmentFactors[i] = entry->environFactor;
    environmentMapCount++;
  }
  whiteTexture = TextureHandle("common/lighting/whiteAlpha255", TexModel);
  whiteNoAlphaTexture = TextureHandle("common/lighting/whiteNoAlpha", TexModel);
  lightFalloffTexture = TextureHandle("common/lighting/lightFalloffMono", TexPlain, true);
  preparedForRender = true;
  // Minus one marks a body not yet registered, which keeps it from being added twice.
  if (lightMapHandle == -1)
    gInteriorLMManager.addInterior(&lightMapHandle, U32(lightMaps.size()), this);
  computeAverageTexelScale();
  return true;
}

// Averages texels per unit of length over the surfaces, each counting once whatever its area. An
// sPlane of (0.25, 0, 0) on a texture 128 wide gives 0.25 * 128 = 32. An empty body gets 0, which
// renderObject takes as no measure.
void Interior::computeAverageTexelScale()
{
  if (surfaces.empty()) {
    averageTexelScale = 0.0f;
    return;
  }
  F64 sum = 0;
  for (const Surface &s : surfaces) {
    const PlaneF &sp = texGens[s.texGenIndex].sPlane;
    U32 width = materialList && s.textureIndex < materialList->size()
                    ? materialList->getMaterial(s.textureIndex).getWidth()
                    : 0;
    sum += std::sqrt(sp.x * sp.x + sp.y * sp.y + sp.z * sp.z) * width;
  }
  averageTexelScale = F32(sum / F64(surfaces.size()));
}

void Interior::computeVertexColors(std::vector<ColorI> &normal, std::vector<ColorI> &alarm) const
{
  computeVertexColors(normal, alarm,
                      [this](U32 index) { return index < lightMaps.size() ? lightMaps[index].get() : nullptr; });
}

void Interior::computeVertexColors(std::vector<ColorI> &normal, std::vector<ColorI> &alarm,
                                   const std::function<const GBitmap *(U32 index)> &lightMap) const
{
  normal.assign(windings.size(), ColorI(0, 0, 0, 255));
  if (hasAlarmState)
    alarm.assign(windings.size(), ColorI(0, 0, 0, 255));
  else
    alarm.clear();
  auto sample = [&](const GBitmap *bitmap, const TexCoordPlanes &tg, const Point3F &p, ColorI &colour) {
    if (!bitmap || !bitmap->getWidth())
      return;
    // floor rather than a plain cast, so -0.3 becomes -1 and is rejected instead of being
    // truncated to texel 0.
    F64 s = std::floor(bitmap->getWidth() * (mDot(tg.sPlane, p) + tg.sPlane.d));
    F64 t = std::floor(bitmap->getHeight() * (mDot(tg.tPlane, p) + tg.tPlane.d));
    ColorI c;
    if (s >= 0 && t >= 0 && s < bitmap->getWidth() && t < bitmap->getHeight() && bitmap->getColor(U32(s), U32(t), c)) {
      c.alpha = 255;
      colour = c;
    }
  };
  // Carried from corner to corner and surface to surface: a sample with no bitmap, or outside it,
  // leaves the previous colour in place, black at the start.
  ColorI lastNormal(0, 0, 0, 255), lastAlarm(0, 0, 0, 255);
  for (size_t i = 0; i < surfaces.size(); i++) {
    const Surface &surf = surfaces[i];
    const GBitmap *nb = i < normalLightMapIndices.size() ? lightMap(normalLightMapIndices[i]) : nullptr;
    const GBitmap *ab = hasAlarmState && i < alarmLightMapIndices.size() ? lightMap(alarmLightMapIndices[i]) : nullptr;
    for (U32 k = 0; k < surf.windingCount; k++) {
      U32 w = surf.windingStart + k;
      const Point3F &p = points[windings[w]].point;
      sample(nb, lightMapTexGens[i], p, lastNormal);
      normal[w] = lastNormal;
      if (hasAlarmState) {
        sample(ab, lightMapTexGens[i], p, lastAlarm);
        alarm[w] = lastAlarm;
      }
    }
  }
}
