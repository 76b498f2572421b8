#include "editor/terrainEditor.h"

#include "console/core/consoleRegistration.h"

IMPLEMENT_CONOBJECT(TerrainEditor);

TerrainEditor::~TerrainEditor() { attachTerrain(nullptr); }

void TerrainEditor::onRemove()
{
  attachTerrain(nullptr);
  Parent::onRemove();
}

void TerrainEditor::attachTerrain(TerrainBlock *block)
{
  if (TerrainBlock *old = mTerrain)
    if (TerrainGameData::getAttachedEditor(old) == this)
      TerrainGameData::attachEditor(old, nullptr);
  mTerrain = block;
  mDirty = mMaterialDirty = false;
  if (block)
    TerrainGameData::attachEditor(block, this);
}

namespace {
bool inBlock(const Point2I &p)
{
  return p.x >= 0 && p.y >= 0 && p.x < TerrainFile::BlockSize && p.y < TerrainFile::BlockSize;
}
} // namespace

bool TerrainEditor::getGridInfo(const Point2I &point, TerrainGridInfo &info)
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file || !inBlock(point))
    return false;
  const S32 index = TerrainFile::pointIndex(point.x, point.y);
  info.point = point;
  info.height = file->heightMap[index];
  info.material = file->materialMap[index];
  for (S32 k = 0; k < TerrainFile::MaterialSlots; k++)
    info.alphas[k] = file->materialAlphaMaps[k] ? file->materialAlphaMaps[k][index] : 0;
  const TerrainSquare *square = file->findSquare(0, point.x, point.y);
  info.tileVariant = square->tileVariant;
  info.cliffLevel = square->cliffLevel;
  info.waterKind = square->waterKind;
  info.editorWord = square->editorWord;
  info.editorByte = square->editorByte;
  info.materialChanged = false;
  return true;
}

void TerrainEditor::setGridInfo(const TerrainGridInfo &info)
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file || !inBlock(info.point))
    return;
  const S32 index = TerrainFile::pointIndex(info.point.x, info.point.y);
  file->heightMap[index] = info.height;
  file->materialMap[index] = info.material;
  for (S32 k = 0; k < TerrainFile::MaterialSlots; k++)
    if (file->materialAlphaMaps[k] || info.alphas[k])
      file->getMaterialAlphaMap(k)[index] = info.alphas[k];
  TerrainSquare *square = file->findSquare(0, info.point.x, info.point.y);
  square->tileVariant = info.tileVariant;
  square->cliffLevel = info.cliffLevel;
  square->waterKind = info.waterKind;
  square->editorWord = info.editorWord;
  square->editorByte = info.editorByte;
  if (!mDirty) {
    mDirtyRect = RectI(info.point.x, info.point.y, info.point.x, info.point.y);
    mDirty = true;
  } else {
    RectI &r = mDirtyRect;
    r.point.x = info.point.x < r.point.x ? info.point.x : r.point.x;
    r.point.y = info.point.y < r.point.y ? info.point.y : r.point.y;
    r.extent.x = info.point.x > r.extent.x ? info.point.x : r.extent.x;
    r.extent.y = info.point.y > r.extent.y ? info.point.y : r.extent.y;
  }
  mMaterialDirty = mMaterialDirty || info.materialChanged;
}

void TerrainEditor::rebuildDirtyRegion()
{
  TerrainBlock *block = mTerrain;
  if (!block || !block->getFile() || !mDirty)
    return;
  const RectI &r = mDirtyRect;
  block->rebuildRegion(r.point.x, r.point.y, r.extent.x, r.extent.y);
  if (mMaterialDirty)
    block->updateGridMaterials(r.point.x, r.point.y, r.extent.x, r.extent.y);
  mDirty = mMaterialDirty = false;
}
