/*
 * Turns the live terrain data and detail cell weights into the bytes of a saved game's section and
 * back. Saving reads the live grids and the terrain file; loading sizes the body from W and H,
 * parses it into a TerrainGridSection, then applies that. Nothing live changes before the apply
 * step. Stored values carry no coordinates, so the writer and the apply step must walk points and
 * cells in the same order, x outer and y inner.
 */
#include "terrain/terGridSection.h"

#include "console/core/console.h"
#include "platform/platform.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"

namespace {
// Four 4-byte values and eight alpha bytes: 4 x 4 + 8 = 24. The apply step reads at offsets 0, 4,
// 12 and 16, so the writer's field order is tied to this.
constexpr U32 kPointBytes = 24;

void putS32(std::vector<U8> &out, S32 value)
{
  // Low byte first whatever the platform: 258 is stored as 2, 1, 0, 0.
  const U32 v = U32(value);
  for (S32 k = 0; k < 4; ++k)
    out.push_back(U8(v >> (8 * k)));
}

S32 getS32(const U8 *p) { return S32(U32(p[0]) | U32(p[1]) << 8 | U32(p[2]) << 16 | U32(p[3]) << 24); }

// The terrain whose data the section carries: the local client's copy.
TerrainBlock *sectionTerrain()
{
  TerrainBlock *terrain = getDrawnTerrainBlock();
  return terrain && terrain->getFile() ? terrain : nullptr;
}
} // namespace

U32 terrainGridSectionSize()
{
  terGrid *points = getTerrainGrid();
  detGrid *details = getDetailGrid();
  if (!points || !details)
    return 0;
  // The 8 is W and H. A 2 x 2 terrain grid with 8 x 8 detail cells takes 8 + 4 x 24 + 64 x 4 = 360
  // bytes.
  return 8 + U32(points->width) * U32(points->height) * kPointBytes + U32(details->width) * U32(details->height) * 4;
}

bool writeTerrainGridSection(std::vector<U8> &out)
{
  terGrid *points = getTerrainGrid();
  detGrid *details = getDetailGrid();
  TerrainBlock *terrain = sectionTerrain();
  if (!points || !details || !terrain)
    return false;
  out.reserve(out.size() + terrainGridSectionSize());
  putS32(out, points->width);
  putS32(out, points->height);
  const TerrainFile &file = *terrain->getFile();
  for (S32 x = 0; x < points->width; ++x)
    for (S32 y = 0; y < points->height; ++y) {
      const S32 p = TerrainFile::pointIndex(x, y);
      putS32(out, file.materialMap[p].flags);
      putS32(out, file.materialMap[p].index);
      putS32(out, file.baseMaterialMap[p]);
      putS32(out, terrain->getTileVariant(x, y));
      U8 alphas[TerrainFile::MaterialSlots];
      terrain->getMaterialAlphas(x & 255, y & 255, alphas);
      out.insert(out.end(), alphas, alphas + TerrainFile::MaterialSlots);
    }
  for (S32 x = 0; x < details->width; ++x)
    for (S32 y = 0; y < details->height; ++y) {
      U32 bits;
      // Copies the float's bits, so a weight comes back exactly as it was saved.
      dMemcpy(&bits, &details->getTile(x, y)->weight, 4);
      putS32(out, S32(bits));
    }
  return true;
}

bool terrainGridSectionBodySize(S32 width, S32 height, U32 &bytes)
{
  terGrid *points = getTerrainGrid();
  detGrid *details = getDetailGrid();
  if (!points || !details || !sectionTerrain()) {
    Con::errorf("Terrain grid section: there is no map to load it into.");
    return false;
  }
  if (width != points->width || height != points->height) {
    Con::errorf("Terrain grid section: its size %d x %d is not the map's %d x %d.", width, height, points->width,
                points->height);
    return false;
  }
  bytes = U32(width) * U32(height) * kPointBytes + U32(details->width) * U32(details->height) * 4;
  return true;
}

bool parseTerrainGridSection(S32 width, S32 height, const U8 *body, U32 size, TerrainGridSection &out)
{
  U32 expected = 0;
  // Checked before the first write to out, so a wrong size leaves out as it was and the copies
  // below stay within body.
  if (!terrainGridSectionBodySize(width, height, expected) || size != expected)
    return false;
  const U32 pointBytes = U32(width) * U32(height) * kPointBytes;
  out.width = width, out.height = height;
  out.points.assign(body, body + pointBytes);
  out.weights.resize((size - pointBytes) / 4);
  for (size_t k = 0; k < out.weights.size(); ++k) {
    const U32 bits = U32(getS32(body + pointBytes + 4 * k));
    dMemcpy(&out.weights[k], &bits, 4);
  }
  return true;
}

void applyTerrainGridSection(const TerrainGridSection &section)
{
  terGrid *points = getTerrainGrid();
  detGrid *details = getDetailGrid();
  TerrainBlock *terrain = sectionTerrain();
  const S32 w = section.width, h = section.height;
  if (!points || !details || !terrain || w != points->width || h != points->height ||
      section.points.size() != size_t(w) * size_t(h) * kPointBytes ||
      section.weights.size() != size_t(details->width) * size_t(details->height))
    return;
  // The size stays the same, but without keep every tile is replaced by a fresh one with
  // textureIndex -1, and tile pointers taken earlier no longer point into the grid.
  points->resize(w, h, false);
  TerrainFile &file = *terrain->getFile();
  const U8 *p = section.points.data();
  for (S32 x = 0; x < w; ++x)
    for (S32 y = 0; y < h; ++y, p += kPointBytes) {
      const S32 index = TerrainFile::pointIndex(x, y);
      file.materialMap[index].flags = U8(getS32(p));
      file.materialMap[index].index = U8(getS32(p + 4));
      // The terrain keeps its own base material.
      terrain->setTileVariant(x, y, U8(getS32(p + 12)));
      terrain->setMaterialAlphas(x & 255, y & 255, p + 16);
    }
  // Runs through the weights in the writer's order; the pathing grid gets the same value to keep
  // mirroring the detail grid.
  size_t k = 0;
  for (S32 x = 0; x < details->width; ++x)
    for (S32 y = 0; y < details->height; ++y) {
      const F32 weight = section.weights[k++];
      details->getTile(x, y)->weight = weight;
      updatePathingCell(x, y, weight);
    }
  terrain->updateGridMaterials(1, 1, w - 1, h - 1);
  // The level-0 squares hold their own tileVariant, so the variants set above are copied into them
  // before the region is rebuilt.
  for (S32 x = 0; x < w; ++x)
    for (S32 y = 0; y < h; ++y)
      file.findSquare(0, x, y)->tileVariant = terrain->getTileVariant(x, y);
  terrain->rebuildRegion(1, 1, w - 1, h - 1);
}
