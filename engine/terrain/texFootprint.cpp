/*
 * Holds a kind and a replaceable flag for each terrain material slot, plus the road's index, and
 * uses them when objects paint or restore ground and when the detail grid is set up. Painting runs
 * from an object to its footprint's detail cells, then to the terrain points below, where
 * paintGridPoint changes the material weights, and ends in a materials refresh over the rectangle.
 * The console functions at the end fill the tables. applyTextureFootprints reads those tables and
 * the terrain as they stand, so they have to be set before it runs.
 */
#include "terrain/texFootprint.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "terrain/footPrint.h"
#include "terrain/gridObject.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"

namespace bf2terr {

namespace {
// The defaults set no limit: kind 3 keeps both low state bits of a detail tile, and the texture
// may be repainted.
struct TextureEntry {
  S32 kind = 3;
  bool replaceable = true;
};
TextureEntry gTextures[TerrainFile::MaterialSlots];
// Compared with a point's lowest weighted material in applyTextureFootprints. It follows
// $Texture::Road only when KVGUpdateRoadTexture is called.
S32 gRoadTexture = 2;

// Whether a water tile named after the grid point is marked there.
bool underMarkedWater(S32 x, S32 y)
{
  char name[32];
  // Both coordinates are zero-padded to at least three digits, so the point (5, 12) looks up
  // "water005012".
  dSprintf(name, sizeof(name), "water%.3d%.3d", x, y);
  SimObject *water = Sim::findObject(name);
  if (!water)
    return false;
  const char *mark = water->getDataField(StringTable->insert("mark"), nullptr);
  // The word needs its own test because dAtoi gives 0 for "true". A water object whose field comes
  // back null counts as unmarked.
  return mark && (dAtoi(mark) != 0 || !dStricmp(mark, "true"));
}
} // namespace

S32 getRoadTextureIndex() { return gRoadTexture; }

S32 readRoadTextureVariable() { return dAtoi(Con::getVariable("$Texture::Road")); }

bool setTextureFootprint(U32 texture, U32 kind)
{
  // A negative console argument wraps to a huge unsigned value, so this one comparison rejects it
  // as well.
  if (texture >= U32(TerrainFile::MaterialSlots) || kind > 3)
    return false;
  gTextures[texture].kind = S32(kind);
  return true;
}

bool setTextureReplacement(U32 texture, bool replaceable)
{
  if (texture >= U32(TerrainFile::MaterialSlots))
    return false;
  gTextures[texture].replaceable = replaceable;
  return true;
}

S32 getTextureFootprintKind(S32 texture)
{
  // The unsigned cast folds the below-zero test into the upper bound: -1 becomes 4294967295 and
  // falls through to 3, the kind that restricts nothing.
  return U32(texture) < U32(TerrainFile::MaterialSlots) ? gTextures[texture].kind : 3;
}

bool isTextureReplaceable(S32 texture)
{
  return U32(texture) < U32(TerrainFile::MaterialSlots) && gTextures[texture].replaceable;
}

void resetTextureFootprints()
{
  for (TextureEntry &entry : gTextures)
    entry = TextureEntry();
  gRoadTexture = 2;
}

S32 getTerrainTextureAt(S32 x, S32 y)
{
  TerrainBlock *terrain = getTerrainBlock();
  // Masking with 255 wraps the coordinates onto the 256-point terrain, so -1 reads point 255.
  return terrain && terrain->getFile() ? terrain->getFirstMaterialAt(x & 255, y & 255) : 0;
}

void paintGridPoint(S32 x, S32 y, S32 texture)
{
  TerrainBlock *terrain = getTerrainBlock();
  terGrid *grid = getTerrainGrid();
  if (texture == -1 || !terrain || !terrain->getFile() || !grid || !grid->contains(x, y))
    return;
  // The grid tile records the texture before the water test, so a point under marked water
  // remembers it although its terrain weights stay as they are.
  grid->getTile(x, y)->textureIndex = texture;
  if (underMarkedWater(x, y) || U32(texture) >= U32(TerrainFile::MaterialSlots))
    return;
  U8 alphas[TerrainFile::MaterialSlots];
  terrain->getMaterialAlphas(x & 255, y & 255, alphas);
  const S32 full = 255;
  // A texture already at 255 leaves the other weights alone. Otherwise they all end at zero: the
  // scale below is 255 - full, which is 0. Weights of 100 and 155 in slots 0 and 1, painted with
  // slot 2, become 0, 0 and 255.
  if (alphas[texture] < full) {
    alphas[texture] = U8(full);
    S32 sum = 0, used = 0;
    for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k) {
      if (k != texture)
        sum += alphas[k];
      if (alphas[k])
        ++used;
    }
    if (used >= 2) {
      S32 weakest = -1;
      for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
        if (k != texture && (weakest < 0 || alphas[k] < alphas[weakest]))
          weakest = k;
      sum -= alphas[weakest];
      alphas[weakest] = 0;
    }
    // The sum is the divisor, so the guard avoids a division by zero. A zero sum means the other
    // weights are already zero.
    if (sum != 0)
      for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
        if (k != texture)
          alphas[k] = U8(S32(alphas[k]) * (255 - full) / sum);
  }
  terrain->setTileVariant(x & 255, y & 255, U8(mRandomInt(1, 4)));
  terrain->setMaterialAlphas(x & 255, y & 255, alphas);
}

void refreshTerrainMaterials(const Point2I &from, const Point2I &to)
{
  TerrainBlock *terrain = getDrawnTerrainBlock();
  if (terrain && terrain->getFile())
    terrain->updateGridMaterials(from.x, from.y, to.x, to.y);
}

// Paints the active cells whose value the object binds to this texture. Cells outside the detail
// or object grid are passed over, and one such cell is enough to leave out the materials refresh
// at the end, though the cells inside are still painted.
void paintFootprintTexture(S32 x0, S32 y0, const footPrint &footprint, GridObject *data, S32 texture)
{
  if (!data)
    return;
  detGrid *details = getDetailGrid();
  objGrid *objects = getObjectGrid();
  bool skipped = false;
  for (S32 j = 0; j < footprint.height; ++j)
    for (S32 i = 0; i < footprint.width; ++i) {
      const S32 x = x0 + i, y = y0 + j;
      const Point2I point = detailCellToTerrainCell(x, y);
      if (!objects || !objects->contains(point.x, point.y) || !details || !details->contains(x, y)) {
        skipped = true;
        continue;
      }
      const footPrintCell *cell = footprint.getCell(i, j);
      // The footprint holds the object's own values, and getBoundTexture turns a value into a
      // terrain texture index. An object with several textures thus needs one call per texture.
      if (cell->active && data->getBoundTexture(cell->value) == texture)
        paintGridPoint(point.x, point.y, texture);
    }
  if (!skipped)
    refreshTerrainMaterials(detailCellToTerrainCell(x0, y0),
                            detailCellToTerrainCell(x0 + footprint.width + 3, y0 + footprint.height + 3));
}

// The bindsTexture test comes first so that an object without this texture never has its footprint
// walked.
void paintObjectTexture(GridObject *object, S32 texture)
{
  if (!object || !object->hasGameObjData() || !object->bindsTexture(texture))
    return;
  footPrint *footprint = object->getGridFootprint();
  if (!footprint)
    return;
  const Point2I origin = footprintOrigin(object->getGridPosition(), *footprint);
  paintFootprintTexture(origin.x, origin.y, *footprint, object, texture);
}

// Leaves the ground alone while one of the four object cells around the grid point is still
// blocked, judged by that cell's first child. Otherwise it paints the restore texture if the
// ground shows the object's changed texture, or if the object does not keep textures and the
// ground is replaceable. It does not refresh the materials.
S32 restoreFootprintTexture(S32 x, S32 y, GridObject *data, bool &painted)
{
  painted = false;
  const Point2I g = detailCellToTerrainCell(x, y);
  const S32 under = getTerrainTextureAt(g.x, g.y);
  const S32 kind = getTextureFootprintKind(under);
  detGrid *details = getDetailGrid();
  Point2I around[4];
  objectCellsAroundGridPoint(g.x, g.y, around);
  for (const Point2I &objectCell : around) {
    Point2I children[4];
    childCells(objectCell.x, objectCell.y, children);
    if (details && details->contains(children[0].x, children[0].y) &&
        details->getTile(children[0].x, children[0].y)->blocked)
      return kind;
  }
  S32 first, second;
  data->getTextureChange(kind, first, second);
  const S32 restore = data->getRestoreTexture();
  if (restore != -1 && (second == under || (!data->getKeepTexture() && isTextureReplaceable(under)))) {
    paintGridPoint(g.x, g.y, restore);
    painted = true;
    return getTextureFootprintKind(restore);
  }
  return kind;
}

// Walks every terrain point and passes its texture's kind on to the 16 detail cells around it.
// State bits are only taken away here, so a second run with wider kinds does not give them back.
void applyTextureFootprints()
{
  TerrainBlock *terrain = getTerrainBlock();
  terGrid *points = getTerrainGrid();
  detGrid *details = getDetailGrid();
  if (!terrain || !terrain->getFile() || !points || !details)
    return;
  for (S32 x = 0; x < points->width; ++x)
    for (S32 y = 0; y < points->height; ++y) {
      const S32 under = getTerrainTextureAt(x, y);
      const S32 kind = getTextureFootprintKind(under);
      Point2I cells[16];
      detailCellsAroundGridPoint(x, y, cells);
      for (const Point2I &c : cells) {
        if (!details->contains(c.x, c.y))
          continue;
        bf2terr::detailTile *tile = details->getTile(c.x, c.y);
        tile->groundKind = kind;
        // A blocked tile learns its ground kind but keeps its state and weight.
        if (tile->blocked)
          continue;
        if (kind != 3) {
          const S32 old = tile->state;
          tile->state &= kind;
          // Bit 0 is gone after the mask, so the cell loses its weight and the pathing is told.
          // State 3 with kind 2 leaves 2 and a weight of 0; with kind 1 it leaves 1 and the weight
          // stays.
          if (!(old & kind & 1)) {
            tile->weight = 0.0f;
            updatePathingCell(c.x, c.y, 0.0f);
          }
        } else if (under == gRoadTexture && (tile->state & 1)) {
          // Reached only with kind 3, so a road texture given a narrower kind gets no road weight.
          tile->onRoad = 1;
          tile->weight = kRoadWeight;
          updatePathingCell(c.x, c.y, kRoadWeight);
        }
      }
    }
}

} // namespace bf2terr

using namespace bf2terr;

ConsoleFunction(KVGUpdateRoadTexture, void, 1, 1, "() - takes the road texture from $Texture::Road")
{
  gRoadTexture = readRoadTextureVariable();
}

ConsoleFunction(KVGSetTextureFootprint, bool, 3, 3, "(texture, kind) - what may stand on a terrain texture")
{
  return setTextureFootprint(U32(dAtoi(argv[1])), U32(dAtoi(argv[2])));
}

ConsoleFunction(KVGSetTextureReplacement, bool, 3, 3, "(texture, replaceable) - whether removal may repaint it")
{
  return setTextureReplacement(U32(dAtoi(argv[1])), !dStricmp(argv[2], "true") || dAtoi(argv[2]) != 0);
}
