/*
 * Lets a user reshape, paint and mark a terrain block through a brush that follows the mouse, with
 * undo, zones and script commands around it. A ray from the mouse is cast on the block, the hit
 * places the brush, and the brush gathers grid records for the current action to work on. Writes
 * through setGridInfo and setGridHeight widen one dirty rectangle, which rebuildDirtyRegion later
 * hands to the block. A stroke runs from beginStroke through ticks and drags to endStroke, sharing
 * one open undo record that commitUndo files. A terrain must be attached first, and attachTerrain
 * drops the state that belonged to the previous one.
 */
#include "editor/terrainEditor.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "editor/terrainActions.h"
#include "editor/terrainCliffActions.h"
#include "collision/concretePolyList.h"
#include "game/tsWater.h"
#include "sim/sceneObject.h"
#include "math/mRandom.h"
#include "terrain/zone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Selection ----

Selection::Selection() : mBuckets(BucketCount, -1) {}

// Hashes a point by its distance from (-1.3, -3.5). The distance is not negative, so the fraction
// lies in 0 to below 1 and scales to a bucket index. For (0, 0) the distance is about 3.734, times
// 0.618 is 2.307, and the fraction 0.307 picks the bucket 30.7% of the way through the table.
S32 Selection::bucketOf(const Point2I &p)
{
  const F32 dx = F32(p.x) + 1.3f, dy = F32(p.y) + 3.5f;
  const F32 d = std::sqrt(dx * dx + dy * dy);
  const F32 f = std::fmod(d * 0.618f, 1.0f);
  return S32(f * F32(BucketCount));
}

// Walks the point's bucket chain through hashNext until -1 ends it. The index returned holds until
// the next remove or reset, since remove moves records about.
S32 Selection::lookup(const Point2I &p) const
{
  for (S32 i = mBuckets[size_t(bucketOf(p))]; i != -1; i = mRecords[size_t(i)].hashNext)
    if (mRecords[size_t(i)].gridPoint == p)
      return i;
  return -1;
}

// Puts the record at the head of its bucket chain and at the end of the array. It does not look
// for duplicates, so the point must be absent already; add checks that first.
void Selection::insert(GridInfo info)
{
  const S32 b = bucketOf(info.gridPoint);
  const S32 index = S32(mRecords.size());
  info.hashNext = mBuckets[size_t(b)];
  info.hashPrev = -1;
  if (info.hashNext != -1)
    mRecords[size_t(info.hashNext)].hashPrev = index;
  mBuckets[size_t(b)] = index;
  mRecords.push_back(info);
}

// Keeps one record to a grid point: a second record for the same point is refused and the first
// stays as it was.
bool Selection::add(const GridInfo &info)
{
  if (lookup(info.gridPoint) != -1)
    return false;
  insert(info);
  return true;
}

// Takes the record out in two steps: first it is unlinked from its chain, then the last record
// fills its place so the array stays dense. The order of records changes, so a loop by index must
// not remove as it goes.
bool Selection::remove(const GridInfo &info)
{
  const S32 i = lookup(info.gridPoint);
  if (i == -1)
    return false;
  const S32 b = bucketOf(info.gridPoint);
  GridInfo &rec = mRecords[size_t(i)];
  // A record without a predecessor is the head of its chain, so the bucket itself has to point
  // past it.
  if (rec.hashPrev == -1)
    mBuckets[size_t(b)] = rec.hashNext;
  else
    mRecords[size_t(rec.hashPrev)].hashNext = rec.hashNext;
  if (rec.hashNext != -1)
    mRecords[size_t(rec.hashNext)].hashPrev = rec.hashPrev;

  // The unlinking above must be finished before this move. If the last record was a chain
  // neighbour of the removed one, its links are already mended when they are copied.
  const S32 last = S32(mRecords.size()) - 1;
  // With five records and index 1 removed, record 4 is copied to 1, and whatever pointed to 4 (a
  // bucket head or a previous record, and a next record) is turned to 1. Without this the chain
  // would lead past the end of the array.
  if (i != last) {
    mRecords[size_t(i)] = mRecords[size_t(last)];
    GridInfo &moved = mRecords[size_t(i)];
    if (moved.hashPrev == -1)
      mBuckets[size_t(bucketOf(moved.gridPoint))] = i;
    else
      mRecords[size_t(moved.hashPrev)].hashNext = i;
    if (moved.hashNext != -1)
      mRecords[size_t(moved.hashNext)].hashPrev = i;
  }
  mRecords.pop_back();
  return true;
}

bool Selection::getInfo(const Point2I &p, GridInfo &out) const
{
  const S32 i = lookup(p);
  if (i == -1)
    return false;
  out = mRecords[size_t(i)];
  return true;
}

// Replaces the stored record but keeps its chain links. The caller's copy may carry links from an
// earlier state, and storing them would break the bucket chain.
bool Selection::setInfo(GridInfo info)
{
  const S32 i = lookup(info.gridPoint);
  if (i == -1)
    return false;
  info.hashNext = mRecords[size_t(i)].hashNext;
  info.hashPrev = mRecords[size_t(i)].hashPrev;
  mRecords[size_t(i)] = info;
  return true;
}

// The plain mean of the heights, without regard to weight; 0 for an empty selection, which also
// avoids a division by zero.
F32 Selection::getAvgHeight() const
{
  if (mRecords.empty())
    return 0.0f;
  F32 sum = 0.0f;
  for (const GridInfo &r : mRecords)
    sum += r.height;
  return sum / F32(mRecords.size());
}

void Selection::reset()
{
  // Heads and records must be cleared together, or a bucket would point at a record that is gone.
  std::fill(mBuckets.begin(), mBuckets.end(), -1);
  mRecords.clear();
}

// ---- brushes ----

Brush::Brush(TerrainEditor *editor) : mEditor(editor), mSize(editor->getBrush() ? editor->getBrush()->getSize() : Point2I(1, 1)) {}

// Without a terrain the grid position stays where it was, but the brush is still rebuilt around
// it.
void Brush::setPosition(const Point3F &world)
{
  if (TerrainBlock *block = mEditor->getTerrainBlock())
    block->worldToGridPoint(Point2F(world.x, world.y), mGridPos);
  rebuild();
}

void Brush::setPosition(const Point2I &grid)
{
  mGridPos = grid;
  rebuild();
}

// Drops points beyond the map, which can be smaller than the 256 by 256 block. A brush that hangs
// over the edge therefore holds fewer records than its size suggests.
void Brush::addInMap(const GridInfo &info)
{
  if (!mEditor->getTerrainBlock())
    return;
  const Point2I size = mEditor->getMapSize();
  const Point2I &p = info.gridPoint;
  if (p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y)
    add(info);
}

namespace {
// Hands the whole text to the filter as a single argument; a null text is passed as an empty one.
Filter softFilter(const TerrainEditor *editor)
{
  Filter filter;
  const char *text = editor->mSoftSelectFilter ? editor->mSoftSelectFilter : "";
  filter.set(1, &text);
  return filter;
}
} // namespace

// Fills the rectangle around the grid position. The centre is rounded down: size 5 reaches from 2
// before to 2 after the position, size 4 from 1 before to 2 after.
void BoxBrush::rebuild()
{
  reset();
  const Filter filter = softFilter(mEditor);
  const S32 cx = (mSize.x - 1) / 2, cy = (mSize.y - 1) / 2;
  // Scales the distances so that the outermost points of an odd size stay below 1. For size 5 the
  // centre is 2 and the scale 2 / 2.5 = 0.8, so an edge point gets 0.8 and the middle 0.
  const F32 rx = F32(cx) / (F32(cx) + 0.5f), ry = F32(cy) / (F32(cy) + 0.5f);
  for (S32 i = 0; i < mSize.x; i++)
    for (S32 j = 0; j < mSize.y; j++) {
      GridInfo info;
      mEditor->getGridInfo(Point2I(mGridPos.x + i - cx, mGridPos.y + j - cy), info);
      // Sizes 1 and 2 have centre 0 and would divide by zero below. Such a brush keeps the weight
      // that getGridInfo gave.
      if (mEditor->mEnableSoftBrushes && cx && cy) {
        const F32 dx = F32(std::abs(cx - i)) / F32(cx) * rx, dy = F32(std::abs(cy - j)) / F32(cy) * ry;
        // The larger of the two distances counts, so points of equal weight form rectangles rather
        // than circles.
        info.weight = filter.getValue(dx > dy ? dx : dy);
      }
      addInMap(info);
    }
}

// Fills the ellipse that fits the brush size. The distance is measured from the true middle, which
// lies between two points when the size is even.
void EllipseBrush::rebuild()
{
  reset();
  const Filter filter = softFilter(mEditor);
  const F32 hx = F32(mSize.x - 1) * 0.5f, hy = F32(mSize.y - 1) * 0.5f;
  const F32 ix = 1.0f / (F32(mSize.x) * 0.5f), iy = 1.0f / (F32(mSize.y) * 0.5f);
  for (S32 i = 0; i < mSize.x; i++)
    for (S32 j = 0; j < mSize.y; j++) {
      // This is the squared distance, with 1 on the rim. For size 5 the factor is 1 / 2.5 = 0.4:
      // the corner gives 0.64 + 0.64 = 1.28 and is dropped, while the middle of a side gives 0.64
      // and stays.
      const F32 d = (hx - F32(i)) * (hx - F32(i)) * ix * ix + (hy - F32(j)) * (hy - F32(j)) * iy * iy;
      if (d > 1.0f)
        continue;
      GridInfo info;
      mEditor->getGridInfo(Point2I(S32(F32(mGridPos.x + i) - hx), S32(F32(mGridPos.y + j) - hy)), info);
      // The filter is read at the squared distance, so the weight changes slowly near the middle
      // and faster towards the rim.
      if (mEditor->mEnableSoftBrushes)
        info.weight = filter.getValue(d);
      addInMap(info);
    }
}

// ---- the editor ----

IMPLEMENT_CONOBJECT(TerrainEditor);

// Each material group starts with 100 for variant 0 and 0 for the others, which satisfies the rule
// that a group sums to 100.
TerrainEditor::TerrainEditor()
{
  for (auto &group : mDetailProbabilities)
    for (S32 i = 0; i < TerrainFile::TileVariants; i++)
      group[i] = i == 0 ? 100 : 0;
  mSoftSelectFilter = StringTable->insert("1.000000 0.833333 0.666667 0.500000 0.333333 0.166667 0.000000");
  mSoftSelectDefaultFilter = mSoftSelectFilter;
  mPaintMaterialName = StringTable->insert("");
  // There is no brush yet for the new one to copy its size from, so it starts as 1 by 1.
  mBrush = std::make_unique<BoxBrush>(this);
  // The order of these two calls fixes the indices that getActionName uses. The first action made
  // becomes the current one.
  TerrainActions::createAll(this, mActions);
  TerrainCliffs::createAll(this, mActions);
  mCurrentAction = mActions.empty() ? nullptr : mActions.front().get();
}

// Detaching here keeps the block from holding on to an editor that no longer exists.
TerrainEditor::~TerrainEditor() { attachTerrain(nullptr); }

void TerrainEditor::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("isDirty", TypeBool, Offset(mIsDirty, TerrainEditor));
  addField("isMissionDirty", TypeBool, Offset(mIsMissionDirty, TerrainEditor));
  addField("renderBorder", TypeBool, Offset(mRenderBorder, TerrainEditor));
  addField("borderHeight", TypeF32, Offset(mBorderHeight, TerrainEditor));
  addField("borderFillColor", TypeColorI, Offset(mBorderFillColor, TerrainEditor));
  addField("borderFrameColor", TypeColorI, Offset(mBorderFrameColor, TerrainEditor));
  addField("borderLineMode", TypeBool, Offset(mBorderLineMode, TerrainEditor));
  addField("selectionHidden", TypeBool, Offset(mSelectionHidden, TerrainEditor));
  addField("enableSoftBrushes", TypeBool, Offset(mEnableSoftBrushes, TerrainEditor));
  addField("renderVertexSelection", TypeBool, Offset(mRenderVertexSelection, TerrainEditor));
  addField("processUsesBrush", TypeBool, Offset(mProcessUsesBrush, TerrainEditor));
  addField("adjustHeightVal", TypeF32, Offset(mAdjustHeightVal, TerrainEditor));
  addField("setHeightVal", TypeF32, Offset(mSetHeightVal, TerrainEditor));
  addField("scaleVal", TypeF32, Offset(mScaleVal, TerrainEditor));
  addField("smoothFactor", TypeF32, Offset(mSmoothFactor, TerrainEditor));
  addField("materialGroup", TypeS32, Offset(mMaterialGroup, TerrainEditor));
  addField("softSelectRadius", TypeF32, Offset(mSoftSelectRadius, TerrainEditor));
  addField("softSelectFilter", TypeString, Offset(mSoftSelectFilter, TerrainEditor));
  addField("softSelectDefaultFilter", TypeString, Offset(mSoftSelectDefaultFilter, TerrainEditor));
  addField("adjustHeightMouseScale", TypeF32, Offset(mAdjustHeightMouseScale, TerrainEditor));
  addField("paintMaterial", TypeCaseString, Offset(mPaintMaterialName, TerrainEditor));
  endGroup("Misc");
}

// The cursor object named EditorArrowCursor must exist before the editor is registered, or
// registration fails.
bool TerrainEditor::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mArrowCursor = dynamic_cast<GuiCursor *>(Sim::findObject("EditorArrowCursor"));
  if (!mArrowCursor) {
    Con::errorf("TerrainEditor::onAdd: failed to load cursor");
    return false;
  }
  return true;
}

void TerrainEditor::onRemove()
{
  attachTerrain(nullptr);
  Parent::onRemove();
}

// Changes the block being edited, or detaches when given null. Selection, brush, undo and redo
// lists and dirty marks are dropped, because they describe points of the old block. Attaching the
// same block again clears them too.
void TerrainEditor::attachTerrain(TerrainBlock *block)
{
  // The old block is released only if it still names this editor, so another editor that has taken
  // it over meanwhile is not cut off.
  if (TerrainBlock *old = mTerrain)
    if (TerrainGameData::getAttachedEditor(old) == this)
      TerrainGameData::attachEditor(old, nullptr);
  mTerrain = block;
  mActiveZone = nullptr;
  mDirty = mMaterialDirty = mEmptySquaresChanged = false;
  mSelection.reset();
  if (mBrush)
    mBrush->reset();
  mUndoList.clear();
  mRedoList.clear();
  mCurrentUndo.reset();
  if (block) {
    TerrainGameData::attachEditor(block, this);
    // The stored probabilities are read from the block when it has a file; otherwise the editor
    // keeps those it had.
    if (block->getFile())
      block->getMaterialSettings(mDetailProbabilities);
  }
}

namespace {
bool inBlock(const Point2I &p)
{
  return p.x >= 0 && p.y >= 0 && p.x < TerrainFile::BlockSize && p.y < TerrainFile::BlockSize;
}
} // namespace

// A stored side outside 1 to 256 counts as 256: 128 gives 128, while 0 or 300 gives 256. The same
// 256 by 256 is returned without a terrain.
Point2I TerrainEditor::getMapSize() const
{
  TerrainBlock *block = mTerrain;
  if (!block || !block->getFile())
    return Point2I(256, 256);
  const TerrainFile *file = block->getFile();
  return Point2I(file->sizeX > 0 && file->sizeX <= 256 ? file->sizeX : 256,
                 file->sizeY > 0 && file->sizeY <= 256 ? file->sizeY : 256);
}

// Widens the dirty rectangle to take in a point. Its extent holds the far corner, not a width and
// height: after (10, 20) and (12, 5) the point is (10, 5) and the extent (12, 20), both inclusive.
// rebuildDirtyRegion relies on this form.
void TerrainEditor::growDirty(const Point2I &p)
{
  if (!mDirty) {
    mDirtyRect = RectI(p.x, p.y, p.x, p.y);
    mDirty = true;
    return;
  }
  RectI &r = mDirtyRect;
  r.point.x = p.x < r.point.x ? p.x : r.point.x;
  r.point.y = p.y < r.point.y ? p.y : r.point.y;
  r.extent.x = p.x > r.extent.x ? p.x : r.extent.x;
  r.extent.y = p.y > r.extent.y ? p.y : r.extent.y;
}

// Reads the raw file data of a point. On failure it returns false and leaves the record untouched.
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
  // A slot without an alpha map reads as 0.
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

// Writes the raw record back. Unlike the GridInfo form it neither clamps the height through the
// block nor copies the far edge of a smaller map.
void TerrainEditor::setGridInfo(const TerrainGridInfo &info)
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file || !inBlock(info.point))
    return;
  const S32 index = TerrainFile::pointIndex(info.point.x, info.point.y);
  file->heightMap[index] = info.height;
  file->materialMap[index] = info.material;
  // An alpha of 0 for a slot without a map is skipped, as a missing map already reads as 0. This
  // avoids asking for a map that would hold nothing.
  for (S32 k = 0; k < TerrainFile::MaterialSlots; k++)
    if (file->materialAlphaMaps[k] || info.alphas[k])
      file->getMaterialAlphaMap(k)[index] = info.alphas[k];
  TerrainSquare *square = file->findSquare(0, info.point.x, info.point.y);
  square->tileVariant = info.tileVariant;
  square->cliffLevel = info.cliffLevel;
  square->waterKind = info.waterKind;
  square->editorWord = info.editorWord;
  square->editorByte = info.editorByte;
  growDirty(info.point);
  // The mark is only added to here, so an earlier material change in the same region is not lost;
  // rebuildDirtyRegion clears it.
  mMaterialDirty = mMaterialDirty || info.materialChanged;
}

// Reads a point into the record used by brushes, selections and undo. For a point outside the
// block only gridPoint is set, so the caller should check the result or have filled the rest.
bool TerrainEditor::getGridInfo(const Point2I &point, GridInfo &info)
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  info.gridPoint = point;
  // Nothing is read for a point outside the block.
  if (!file || !inBlock(point))
    return false;
  const S32 index = TerrainFile::pointIndex(point.x, point.y);
  info.materialFlags = file->materialMap[index].flags;
  info.height = block->getHeightAtGridPoint(point);
  info.weight = 1.0f;
  info.primarySelect = true;
  info.materialChanged = false;
  info.baseMaterial = file->baseMaterialMap[index];
  block->getMaterialAlphas(point.x, point.y, info.materialAlpha);
  TerrainSquare *square = file->findSquare(0, point.x, point.y);
  info.detailIndex = square->tileVariant;
  // This points at the square's own zone list, not a copy, so addZone and removeZone on the record
  // change the terrain at once.
  info.squareZones = &square->zoneList;
  info.cliffLevel = square->cliffLevel;
  // The square's water and game words are carried, so a write gives back
  // what was read.
  info.waterType = info.waterWord = square->waterKind;
  // Marked water on the square gives its kind.
  char name[32];
  // Water objects are found by name: the square (3, 12) is looked up as "water003012". When marked
  // water is found, waterType takes its kind while waterWord keeps the stored word, which
  // processUndo needs.
  dSprintf(name, sizeof(name), "water%.3d%.3d", point.x, point.y);
  if (TSWater *water = dynamic_cast<TSWater *>(Sim::findObject(name)); water && water->mark)
    info.waterType = water->getWaterType();
  info.extraWord = square->editorWord;
  info.extraByte = square->editorByte;
  return true;
}

// The point is pulled into the block before it is marked dirty, so the rebuilt region matches the
// point that was really written.
void TerrainEditor::setGridHeight(const Point2I &point, F32 height)
{
  TerrainBlock *block = mTerrain;
  if (!block || !block->getFile())
    return;
  Point2I p = point;
  TerrainBlock::clampGridPoint(p);
  growDirty(p);
  block->setHeight(p, height); // clamped to 0..65535 / 32
}

// Stores the low eight bits of the flags. It does not widen the dirty rectangle; setGridInfo gets
// that from setGridHeight.
void TerrainEditor::setGridMaterialFlags(const Point2I &point, U16 flags)
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file)
    return;
  Point2I p = point;
  TerrainBlock::clampGridPoint(p);
  MaterialMapEntry &entry = file->materialMap[TerrainFile::pointIndex(p.x, p.y)];
  // The exclusive or leaves the bits that differ, so the empty masks are marked for rebuilding
  // only when the empty bit really changes.
  if ((entry.flags ^ flags) & MaterialMapEntry::MaterialEmpty)
    mEmptySquaresChanged = true;
  entry.flags = U8(flags);
}

// Writes a record through the block. Height, flags and square words are stored in any case, the
// material alphas only when the record says they changed.
void TerrainEditor::setGridInfo(const GridInfo &info)
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file || !inBlock(info.gridPoint))
    return;
  setGridHeight(info.gridPoint, info.height);
  setGridMaterialFlags(info.gridPoint, info.materialFlags);
  TerrainSquare *square = file->findSquare(0, info.gridPoint.x, info.gridPoint.y);
  square->tileVariant = info.detailIndex;
  square->cliffLevel = info.cliffLevel;
  square->waterKind = info.waterType;
  square->editorWord = info.extraWord;
  square->editorByte = info.extraByte;
  // The base material is read, never written back: the far edge copy of a
  // smaller map keeps its own.
  if (info.materialChanged) {
    // A slot that is about to get a nonzero alpha needs its map first, so it is requested before
    // the alphas are handed over.
    for (S32 k = 0; k < TerrainFile::MaterialSlots; k++)
      if (info.materialAlpha[k] && !file->materialAlphaMaps[k])
        file->getMaterialAlphaMap(k);
    block->setMaterialAlphas(info.gridPoint.x, info.gridPoint.y, info.materialAlpha);
    mMaterialDirty = true;
  }
  // On a map smaller than the block the last row and column are repeated one point further out.
  // With size 128, writing (127, 5) also writes (128, 5). The copy has x = 128, which no longer
  // equals 127, so the recursion ends. At size 256 no such point exists in the block.
  const Point2I size = getMapSize();
  if (info.gridPoint.x == size.x - 1 && size.x != 256) {
    GridInfo copy = info;
    copy.gridPoint.x++;
    setGridInfo(copy);
  }
  if (info.gridPoint.y == size.y - 1 && size.y != 256) {
    GridInfo copy = info;
    copy.gridPoint.y++;
    setGridInfo(copy);
  }
}

// Writes the height alone, together with its far edge copy on a smaller map. Flags, square words
// and materials stay as they are.
void TerrainEditor::setGridHeightWithEdge(const GridInfo &info)
{
  setGridHeight(info.gridPoint, info.height);
  const Point2I size = getMapSize();
  if (info.gridPoint.x == size.x - 1 && size.x != 256)
    setGridHeight(Point2I(info.gridPoint.x + 1, info.gridPoint.y), info.height);
  if (info.gridPoint.y == size.y - 1 && size.y != 256)
    setGridHeight(Point2I(info.gridPoint.x, info.gridPoint.y + 1), info.height);
}

// Hands the collected region to the block and clears the marks, so a second call without new
// writes does nothing. Material data is updated only if a write marked it changed.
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

bool TerrainEditor::gridToWorld(const Point2I &point, Point3F &out) const
{
  TerrainBlock *block = mTerrain;
  if (!block || !block->getFile()) {
    out.set(0, 0, 0);
    return false;
  }
  return block->gridToWorld(point, out);
}

// Casts a ray 1000 times the event's direction vector long. The cast runs in the block's own
// frame, but the fraction t is the same along the world segment: t = 0.25 gives the point 250
// vectors from the start.
bool TerrainEditor::collide(const Gui3DMouseEvent &event, Point3F &out) const
{
  TerrainBlock *block = mTerrain;
  if (!block || !block->getFile())
    return false;
  Point3F start = event.pos, end = event.pos + event.vec * 1000.0f;
  const MatrixF &toObj = block->getWorldTransform();
  toObj.mulP(start);
  toObj.mulP(end);
  F32 t;
  Point3F normal;
  if (!block->castRayTerrain(start, end, t, normal))
    return false;
  out = event.pos + (event.vec * 1000.0f) * t;
  return true;
}

// With false the selection keeps its points, but their primary marks are cleared and weights set
// to 1. With true the points that are not primary are dropped, and the rest get weight 1.
void TerrainEditor::resetSelWeights(bool keepPrimaryOnly)
{
  if (!keepPrimaryOnly) {
    for (S32 i = 0; i < mSelection.size(); i++) {
      mSelection[i].primarySelect = false;
      mSelection[i].weight = 1.0f;
    }
    return;
  }
  // The points to keep are collected apart, because removing them during the walk would move later
  // records into places already passed.
  Selection kept;
  for (S32 i = 0; i < mSelection.size(); i++)
    if (mSelection[i].primarySelect) {
      GridInfo info = mSelection[i];
      info.weight = 1.0f;
      kept.add(info);
    }
  mSelection.reset();
  for (S32 i = 0; i < kept.size(); i++)
    mSelection.add(kept[i]);
}

// Tells whether a cliff piece stands on one of the four squares that meet at the point. For (5,
// 12) it looks for "cliff004011", "cliff005011", "cliff004012" and "cliff005012".
bool TerrainEditor::isCliffBound(const Point2I &p)
{
  char name[32];
  const Point2I squares[4] = {{p.x - 1, p.y - 1}, {p.x, p.y - 1}, {p.x - 1, p.y}, {p.x, p.y}};
  for (const Point2I &s : squares) {
    std::snprintf(name, sizeof(name), "cliff%.3d%.3d", s.x, s.y);
    if (Sim::findObject(name))
      return true;
  }
  return false;
}

// Draws a detail variant at random by the material's percentages. With 50, 30, 20, 0, 0 and a
// target of 60 the running sum goes 50, 80, so index 1 is chosen. Material numbers out of range
// give 0.
U8 TerrainEditor::pickDetailIndex(S32 material)
{
  TerrainBlock *block = mTerrain;
  if (!block || !block->getFile() || material < 0 || material >= TerrainFile::MaterialSlots)
    return 0;
  const U8 *probabilities = block->getFile()->tileProbabilities[material];
  // The unsigned cast keeps the remainder from being negative, and the added 1 makes the range 1
  // to 100, so a leading variant with probability 0 is not chosen.
  const S32 target = S32(U32(gGlobalRandom.randI()) % 100u) + 1;
  S32 sum = 0;
  // The last index when the values fall short of the target.
  for (S32 i = 0; i < TerrainFile::TileVariants; i++) {
    sum += probabilities[i];
    if (sum >= target)
      return U8(i);
  }
  return U8(TerrainFile::TileVariants - 1);
}

// Takes a group's percentages from text. The group is replaced as a whole or left as it was: 50,
// 30, 20, 0, 0 is accepted, while a sum of 90 or a value such as "12a" is refused.
bool TerrainEditor::setDetailProbabilities(S32 group, const char *const values[5])
{
  if (group < 0 || group >= TerrainFile::MaterialSlots) {
    Con::errorf("Incorrect materialGroup. Can not be greater or equal than %d", TerrainFile::MaterialSlots);
    return false;
  }
  U8 parsed[TerrainFile::TileVariants];
  S32 sum = 0;
  bool valid = true;
  for (S32 i = 0; i < TerrainFile::TileVariants; i++) {
    char *end = nullptr;
    const long v = std::strtol(values[i], &end, 10);
    // The end pointer catches both text without digits and text after them. Once one value fails,
    // valid stays false and the remaining ones count as 0.
    valid = valid && end != values[i] && *end == '\0' && v >= 0 && v <= 100;
    parsed[i] = valid ? U8(v) : 0;
    sum += valid ? S32(v) : 0;
  }
  valid = valid && sum == 100;
  if (valid)
    std::copy(parsed, parsed + TerrainFile::TileVariants, mDetailProbabilities[group]);
  else
    Con::errorf("Probability must be an integer from 0 to 100 and their sum must be equal to 100");
  // The table of all groups is copied to the file after a refused input too; in that case it
  // carries the values held before.
  if (TerrainBlock *block = mTerrain)
    if (TerrainFile *file = block->getFile())
      std::memcpy(file->tileProbabilities, mDetailProbabilities, sizeof(mDetailProbabilities));
  return valid;
}

const U8 *TerrainEditor::getDetailProbabilities(S32 group) const
{
  return group >= 0 && group < TerrainFile::MaterialSlots ? mDetailProbabilities[group] : nullptr;
}

// ---- tile sets ----

ConsoleMethod(TerrainEditor, setTileSet, void, 6, 6, "(name, property, weight, index)")
{
  // The script's own arguments begin at argv[2], so the index, given last, is argv[5].
  TileSet *set = getTileSet(dAtoi(argv[5]));
  if (!set) {
    Con::errorf("TerrainEditor::setTileSet: index %s is not 0 to 7", argv[5]);
    return;
  }
  // The copy may fill the buffer without a terminator when the name is long, so the last byte is
  // set by hand.
  dStrncpy(set->name, argv[2], TileSet::NameSize - 1);
  set->name[TileSet::NameSize - 1] = '\0';
  set->property = dAtoi(argv[3]);
  set->weight = F32(dAtof(argv[4]));
}

// Returns "-1" both for an index without a tile set and for a set that has no name.
ConsoleMethod(TerrainEditor, getTSName, const char *, 3, 3, "(index)")
{
  TileSet *set = getTileSet(dAtoi(argv[2]));
  return set && set->name[0] ? set->name : "-1";
}

ConsoleMethod(TerrainEditor, getTSWeight, F32, 3, 3, "(index)")
{
  TileSet *set = getTileSet(dAtoi(argv[2]));
  return set ? set->weight : 0.0f;
}

ConsoleMethod(TerrainEditor, getTSProp, S32, 3, 3, "(index)")
{
  TileSet *set = getTileSet(dAtoi(argv[2]));
  return set ? set->property : 0;
}

ConsoleMethod(TerrainEditor, setTSWeight, void, 4, 4, "(index, weight)")
{
  if (TileSet *set = getTileSet(dAtoi(argv[2])))
    set->weight = F32(dAtof(argv[3]));
}

// ---- zones ----

void GridInfo::addZone(Zone *zone) const
{
  // Records the link on both sides: the square lists the zone and the zone lists the square. Zones
  // are compared by id, so adding one twice changes nothing. A record that was not read from a
  // square has no list and is left alone.
  if (!zone || !squareZones)
    return;
  for (S32 i = 0; i < squareZones->size(); i++)
    if ((*squareZones)[i]->id == zone->id)
      return;
  squareZones->push_back(zone);
  zone->addTile(gridPoint.x, gridPoint.y);
}

// Undoes addZone on both sides. The last zone takes the freed place, so the order of the list may
// change.
void GridInfo::removeZone(Zone *zone) const
{
  if (!zone || !squareZones)
    return;
  for (S32 i = 0; i < squareZones->size();) {
    // The index is not advanced after a removal, since the zone moved into this place has not been
    // looked at yet.
    if ((*squareZones)[i]->id == zone->id) {
      (*squareZones)[i]->removeTile(gridPoint.x, gridPoint.y);
      (*squareZones)[i] = squareZones->last();
      squareZones->pop_back();
    } else
      i++;
  }
}

ZoneList *TerrainEditor::getZoneList() const
{
  TerrainBlock *block = mTerrain;
  return block && block->getFile() ? block->getFile()->zones : nullptr;
}

// ---- brush and actions ----

bool TerrainEditor::setBrushType(const char *type)
{
  // The new brush is built while the old one is still in place, because the Brush constructor
  // reads the size from it. An unknown type returns false and leaves the current brush alone.
  std::unique_ptr<Brush> brush;
  if (!dStricmp(type, "box"))
    brush = std::make_unique<BoxBrush>(this);
  else if (!dStricmp(type, "ellipse"))
    brush = std::make_unique<EllipseBrush>(this);
  else if (!dStricmp(type, "selection"))
    brush = std::make_unique<SelectionBrush>(this);
  else
    return false;
  brush->setSize(mBrushSize);
  mBrush = std::move(brush);
  return true;
}

// Sizes outside 1 to MaxBrushSize are refused whole, so neither the stored size nor the brush
// changes. The stored size is what setBrushType gives to the next brush.
bool TerrainEditor::setBrushSize(S32 w, S32 h)
{
  if (w < 1 || w > MaxBrushSize || h < 1 || h > MaxBrushSize) {
    Con::errorf("TerrainEditor::cSetBrushSize: invalid brush dimension. [1-%d].", MaxBrushSize);
    return false;
  }
  mBrushSize.set(w, h);
  mBrush->setSize(mBrushSize);
  return true;
}

// The name wins over the number: the stored index is used only while no name is set. Without a
// terrain file the result is -1.
S32 TerrainEditor::getPaintMaterialIndex() const
{
  TerrainBlock *block = mTerrain;
  if (!block || !block->getFile())
    return -1;
  if (!mPaintMaterialName || !*mPaintMaterialName)
    return mPaintMaterial;
  return block->getMaterialIndex(mPaintMaterialName);
}

// A number that is not a slot becomes -1. A valid slot without a name keeps its number, which
// getPaintMaterialIndex then falls back on.
void TerrainEditor::setPaintMaterialIndex(S32 index)
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  const bool slot = index >= 0 && index < TerrainFile::MaterialSlots;
  mPaintMaterial = slot ? index : -1;
  const char *name = slot && file && file->materialNames[index] ? file->materialNames[index] : "";
  mPaintMaterialName = StringTable->insert(name);
}

// Compares names without regard to case and returns the first match. The editor keeps ownership of
// the action.
TerrainAction *TerrainEditor::findAction(const char *name) const
{
  for (auto &action : mActions)
    if (!dStricmp(action->getName(), name))
      return action.get();
  return nullptr;
}

bool TerrainEditor::setAction(const char *name)
{
  TerrainAction *action = findAction(name);
  if (action)
    mCurrentAction = action;
  return action != nullptr;
}

const char *TerrainEditor::getActionName(S32 index) const
{
  return index >= 0 && index < getActionCount() ? mActions[size_t(index)]->getName() : "";
}

// Lets the open undo record take note of a square's pieces. Outside a stroke or processAction no
// record is open, and nothing is kept for undo.
void TerrainEditor::noteSquarePieces(const Point2I &square)
{
  if (mCurrentUndo)
    mCurrentUndo->notePieces(square);
}

void TerrainEditor::noteSquareZones(const GridInfo &info)
{
  if (mCurrentUndo)
    mCurrentUndo->noteZones(info);
}

// Closes the open undo record. Points that ended as they began are dropped first, and a record
// left with nothing is thrown away, so an idle click neither adds an undo step nor clears the redo
// list.
void TerrainEditor::commitUndo()
{
  if (mCurrentUndo)
    mCurrentUndo->dropUnchanged(*this);
  if (mCurrentUndo && !mCurrentUndo->nothing()) {
    addUndo(mUndoList, std::move(mCurrentUndo));
    mRedoList.clear();
  }
  mCurrentUndo.reset();
}

// Rebuilding covers the whole block, so it waits until a write has changed an empty bit.
void TerrainEditor::rebuildEmptyMasks()
{
  if (mEmptySquaresChanged && mTerrain) {
    mTerrain->buildEmptyMasks();
    mTerrain->packEmptySquares();
    mEmptySquaresChanged = false;
  }
}

// Runs an action once over the selection or the brush as a single undo step. Without a name the
// current action is used. True is also returned when there is nothing to work on; false means no
// terrain or an unknown name.
bool TerrainEditor::processAction(const char *name)
{
  if (!mTerrain) {
    Con::errorf("TerrainEditor::%s: not attached to a terrain block!", "processAction");
    return false;
  }
  TerrainAction *action = mCurrentAction;
  if (name && *name) {
    action = findAction(name);
    if (!action) {
      Con::errorf("TerrainEditor::cProcessAction: invalid action name '%s'.", name);
      return false;
    }
  }
  if (!action || (mSelection.empty() && !mProcessUsesBrush))
    return true;
  // The record must be open before the action runs, since noteSquarePieces and noteSquareZones
  // drop what they are told without one.
  mCurrentUndo = std::make_unique<TerrainUndo>();
  Gui3DMouseEvent event;
  action->process(mProcessUsesBrush ? static_cast<Selection *>(mBrush.get()) : &mSelection, event, true,
                  TerrainAction::Process);
  rebuildEmptyMasks();
  commitUndo();
  return true;
}

namespace {
// The repeat of a held stroke.
class TerrainProcessActionEvent : public SimEvent {
public:
  // Carries the number of the stroke it was posted for, so a late event can be told apart from
  // those of the current stroke.
  explicit TerrainProcessActionEvent(S32 sequence) : mSequence(sequence) {}
  void process(SimObject *object) override
  {
    if (auto *editor = dynamic_cast<TerrainEditor *>(object))
      editor->processActionTick(mSequence);
  }

private:
  S32 mSequence;
};
constexpr SimTime RepeatMs = 30;
} // namespace

// Starts a stroke: opens its undo record, runs the action's Begin step and posts the first repeat.
// The new sequence number makes events left from an earlier stroke void.
void TerrainEditor::beginStroke(const Gui3DMouseEvent &event)
{
  if (!mTerrain || !mCurrentAction)
    return;
  mMouseDown = true;
  mBrushLocked = false;
  mActionSequence++;
  mCurrentUndo = std::make_unique<TerrainUndo>();
  mCurrentAction->process(mBrush.get(), event, true, TerrainAction::Begin);
  // The repeat is posted only for a registered editor, as the event queue addresses objects by
  // their registration.
  if (isProperlyAdded())
    Sim::postEvent(this, new TerrainProcessActionEvent(mActionSequence), Sim::getCurrentTime() + RepeatMs);
}

// Repeats the action every 30 ms while the button is held, even if the mouse rests. A stroke begun
// with number 5 ends by raising it to 6, so an event still carrying 5 stops here and posts no
// successor.
void TerrainEditor::processActionTick(S32 sequence)
{
  if (sequence != mActionSequence || !mMouseDown || !mCurrentAction)
    return;
  Sim::postEvent(this, new TerrainProcessActionEvent(sequence), Sim::getCurrentTime() + RepeatMs);
  mCurrentAction->process(mBrush.get(), mLastEvent, false, TerrainAction::Update);
}

void TerrainEditor::updateStroke(const Gui3DMouseEvent &event, bool selectionChanged)
{
  if (!mMouseDown || !mCurrentAction)
    return;
  mCurrentAction->process(mBrush.get(), event, selectionChanged, TerrainAction::Update);
}

// Ends the stroke. The undo record is closed after the action's End step, so changes made there
// belong to the same undo step.
void TerrainEditor::endStroke(const Gui3DMouseEvent &event)
{
  if (!mMouseDown)
    return;
  mMouseDown = false;
  mActionSequence++;
  if (mCurrentAction)
    mCurrentAction->process(mBrush.get(), event, false, TerrainAction::End);
  mCursor = mArrowCursor;
  commitUndo();
  rebuildEmptyMasks();
}

// The mouse is locked first, because dragging and release are ignored without the lock. If the ray
// misses the terrain, the stroke still begins, with the brush as it was.
void TerrainEditor::on3DMouseDown(const Gui3DMouseEvent &event)
{
  if (!mTerrain)
    return;
  mouseLock();
  Point3F hit;
  if (collide(event, hit)) {
    mMousePos = hit;
    mBrush->setPosition(hit);
  }
  beginStroke(event);
}

// Moves the brush along with a held stroke. When the ray leaves the terrain the brush is emptied,
// so repeats in the meantime find no points to change.
void TerrainEditor::on3DMouseDragged(const Gui3DMouseEvent &event)
{
  if (!mTerrain || !isMouseLocked() || mBrushLocked)
    return;
  Point3F hit;
  if (!collide(event, hit)) {
    mBrush->reset();
    return;
  }
  Point2I before, after;
  mTerrain->worldToGridPoint(Point2F(mMousePos.x, mMousePos.y), before);
  mTerrain->worldToGridPoint(Point2F(hit.x, hit.y), after);
  mMousePos = hit;
  mBrush->setPosition(hit);
  // The action is told of a new selection only when the mouse reaches another grid point; smaller
  // movements update just the position.
  if (!(before == after))
    updateStroke(event, true);
}

void TerrainEditor::on3DMouseUp(const Gui3DMouseEvent &event)
{
  if (!mTerrain || !isMouseLocked())
    return;
  mouseUnlock();
  endStroke(event);
}

void TerrainEditor::on3DMouseMove(const Gui3DMouseEvent &event)
{
  if (!mTerrain)
    return;
  Point3F hit;
  // Over the terrain the cursor is hidden for actions that show the mouse brush. Off the terrain
  // the brush is emptied and the cursor comes back.
  if (collide(event, hit)) {
    if (mCurrentAction && mCurrentAction->useMouseBrush())
      mCursorShown = false;
    mMousePos = hit;
    mBrush->setPosition(hit);
  } else {
    mBrush->reset();
    mCursorShown = true;
  }
}

void TerrainEditor::on3DRightMouseDown(const Gui3DMouseEvent &) { Con::executeFunctionV(2, "setFreeRotate", "1"); }

void TerrainEditor::on3DRightMouseUp(const Gui3DMouseEvent &) { Con::executeFunctionV(2, "setFreeRotate", "0"); }

void TerrainEditor::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &)
{
  cursor = mCursor;
  showCursor = mCursorShown;
}

// Sends the script four values parted by blanks: brush point count, brush mean height, selection
// count and selection mean height. Nine points at 12.5 with nothing selected give "9 12.5 0 0".
void TerrainEditor::updateGuiInfo()
{
  char text[128];
  dSprintf(text, sizeof(text), "%d %g %d %g", mBrush->size(), mBrush->getAvgHeight(), mSelection.size(),
           mSelection.getAvgHeight());
  Con::executeMethodV(this, 2, "onGuiUpdate", text);
}

// ---- undo ----

void TerrainEditor::addUndo(UndoList &list, std::unique_ptr<TerrainUndo> record)
{
  // The newest record stands in front. The oldest is dropped as soon as the list reaches
  // UndoLimit, so it holds at most UndoLimit - 1 records between calls.
  list.insert(list.begin(), std::move(record));
  if (S32(list.size()) == UndoLimit)
    list.pop_back();
  mIsDirty = true;
}

// Undo and redo are the same work with the lists exchanged. Before a point is restored its present
// state goes into an inverse record, which then joins the other list, so the step can be taken
// back again.
bool TerrainEditor::processUndo(bool redo)
{
  UndoList &from = redo ? mRedoList : mUndoList;
  UndoList &to = redo ? mUndoList : mRedoList;
  if (from.empty() || !mTerrain)
    return false;
  std::unique_ptr<TerrainUndo> taken = std::move(from.front());
  from.erase(from.begin());
  auto inverse = std::make_unique<TerrainUndo>();
  for (S32 i = 0; i < taken->size(); i++) {
    GridInfo now;
    getGridInfo((*taken)[i].gridPoint, now);
    inverse->add(now);
    GridInfo before = (*taken)[i];
    // Without this mark setGridInfo would skip the material alphas and leave the painted state in
    // place.
    before.materialChanged = true;
    // The word as it was, not the kind of the water standing there.
    before.waterType = before.waterWord;
    setGridInfo(before);
  }
  // The pieces after the heights they stand on.
  taken->restoreScene(*this, *inverse);
  if (!taken->pieces().empty())
    mIsMissionDirty = true;
  rebuildDirtyRegion();
  // Filed through addUndo rather than commitUndo, which would clear the redo list and break a
  // chain of undo steps.
  addUndo(to, std::move(inverse));
  rebuildEmptyMasks();
  return true;
}

// ---- script methods ----

namespace {
bool attached(TerrainEditor *editor, const char *what)
{
  if (editor->getTerrainBlock())
    return true;
  Con::errorf("TerrainEditor::%s: not attached to a terrain block!", what);
  return false;
}
} // namespace

namespace {
// Searches the set depth first and returns the first terrain in order, going into a nested set
// before the objects that follow it. Returns null if there is none.
TerrainBlock *firstTerrain(SimSet *set)
{
  for (SimObject *obj : *set) {
    if (auto *block = dynamic_cast<TerrainBlock *>(obj))
      return block;
    if (auto *inner = dynamic_cast<SimSet *>(obj))
      if (TerrainBlock *block = firstTerrain(inner))
        return block;
  }
  return nullptr;
}
} // namespace

// Attaches the named terrain, or the first one in the mission when no name is given. The old
// terrain is released before the checks, so a failure leaves the editor without one.
ConsoleMethod(TerrainEditor, attachTerrain, void, 2, 3, "([TerrainBlock])")
{
  object->attachTerrain(nullptr);
  SimSet *mission = dynamic_cast<SimSet *>(Sim::findObject("MissionGroup"));
  if (!mission) {
    Con::errorf("TerrainEditor::attach: no mission group found");
    return;
  }
  TerrainBlock *block = nullptr;
  if (argc == 2) {
    block = firstTerrain(mission);
    if (!block) {
      Con::errorf("TerrainEditor::attach: no TerrainBlock objects found!");
      return;
    }
  } else {
    block = dynamic_cast<TerrainBlock *>(Sim::findObject(argv[2]));
    if (!block) {
      Con::errorf("TerrainEditor::attach: failed to attach to object '%s'", argv[2]);
      return;
    }
  }
  if (block->isClientObject()) {
    Con::errorf("TerrainEditor::attach: cannot attach to client TerrainBlock");
    return;
  }
  object->attachTerrain(block);
}

ConsoleMethod(TerrainEditor, setBrushType, void, 3, 3, "(type)") { object->setBrushType(argv[2]); }

ConsoleMethod(TerrainEditor, setBrushSize, void, 4, 4, "(w, h)") { object->setBrushSize(dAtoi(argv[2]), dAtoi(argv[3])); }

// Accepts one string "x y" or two separate numbers. A part that cannot be read from the string
// stays 0.
ConsoleMethod(TerrainEditor, setBrushPos, void, 3, 4, "(\"x y\" | x, y)")
{
  Point2I p(0, 0);
  if (argc == 3)
    std::sscanf(argv[2], "%d %d", &p.x, &p.y);
  else
    p.set(dAtoi(argv[2]), dAtoi(argv[3]));
  // Far past the block the brush covers nothing, and its corners stay
  // within an integer.
  p.set(std::clamp(p.x, -65536, 65536), std::clamp(p.y, -65536, 65536));
  object->getBrush()->setPosition(p);
}

// Two integers of at most 11 characters, a blank and the terminator need 24 bytes, so 32 are
// enough.
ConsoleMethod(TerrainEditor, getBrushPos, const char *, 2, 2, "")
{
  char *buf = Con::getReturnBuffer(32);
  std::snprintf(buf, 32, "%d %d", object->getBrush()->getPosition().x, object->getBrush()->getPosition().y);
  return buf;
}

ConsoleMethod(TerrainEditor, setAction, void, 3, 3, "(name)") { object->setAction(argv[2]); }

ConsoleMethod(TerrainEditor, getActionName, const char *, 3, 3, "(index)") { return object->getActionName(dAtoi(argv[2])); }

ConsoleMethod(TerrainEditor, getNumActions, S32, 2, 2, "") { return object->getActionCount(); }

ConsoleMethod(TerrainEditor, getCurrentAction, const char *, 2, 2, "")
{
  return object->getCurrentAction() ? object->getCurrentAction()->getName() : "";
}

ConsoleMethod(TerrainEditor, processAction, void, 2, 3, "([action])") { object->processAction(argc == 3 ? argv[2] : ""); }

ConsoleMethod(TerrainEditor, buildMaterialMap, void, 2, 2, "")
{
  if (attached(object, "buildMaterialMap"))
    object->getTerrainBlock()->refreshMaterials();
}

ConsoleMethod(TerrainEditor, markEmptySquares, void, 2, 2, "")
{
  if (attached(object, "markEmptySquares"))
    object->markEmptySquares();
}

ConsoleMethod(TerrainEditor, setTerraformOverlay, void, 3, 3, "(on)") {}

ConsoleMethod(TerrainEditor, setFootprintVisibility, void, 3, 3, "(visible)") { (void)dAtob(argv[2]); }

ConsoleMethod(TerrainEditor, resetSelWeights, void, 3, 3, "(clear)") { object->resetSelWeights(dAtob(argv[2])); }

ConsoleMethod(TerrainEditor, clearSelection, void, 2, 2, "") { object->getSelection().reset(); }

ConsoleMethod(TerrainEditor, undo, void, 2, 2, "")
{
  if (attached(object, "undoAction"))
    object->processUndo(false);
}

ConsoleMethod(TerrainEditor, redo, void, 2, 2, "")
{
  if (attached(object, "redoAction"))
    object->processUndo(true);
}

ConsoleMethod(TerrainEditor, setPaintMaterial, void, 3, 3, "(index)") { object->setPaintMaterialIndex(dAtoi(argv[2])); }

// ---- whole-terrain operations ----

void TerrainEditor::rebuildWholeFile()
{
  // The block is used without a check here, so callers must have made sure that a terrain with a
  // file is attached. The bounds are inclusive corners, and 0 to 255 covers the whole block.
  TerrainBlock *block = mTerrain;
  block->rebuildRegion(0, 0, 255, 255);
  block->buildEmptyMasks();
  block->packEmptySquares();
  mEmptySquaresChanged = false;
}

// Copies one half of the block over the other across one of eight axes. Heights, base materials
// and material flags are mirrored; other square data stays. The result is one undo step.
void TerrainEditor::mirrorTerrain(S32 index)
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file)
    return;
  mIsDirty = true;
  // Brings any index into 0 to 7, negative ones included: 9 becomes 1 and -1 becomes 7.
  const S32 kind = ((index % 8) + 8) % 8;
  auto record = std::make_unique<TerrainUndo>();
  // The source of each destination point, or false off the destination.
  auto sourceOf = [kind](S32 x, S32 y, Point2I &src) {
    // Kinds 4 to 7 use the axes of 0 to 3 in the other direction. With kind 0 the point (10, 20)
    // takes its values from (10, 235), and with kind 4 it is the reverse.
    switch (kind) {
    case 0: src.set(x, 255 - y); return y <= 127;
    case 1: src.set(y, x); return y <= x;
    case 2: src.set(255 - x, y); return x >= 128;
    case 3: src.set(255 - y, 255 - x); return x + y >= 255;
    case 4: src.set(x, 255 - y); return y >= 128;
    case 5: src.set(y, x); return y >= x;
    case 6: src.set(255 - x, y); return x <= 127;
    default: src.set(255 - y, 255 - x); return x + y <= 255;
    }
  };
  for (S32 y = 0; y < 256; y++)
    for (S32 x = 0; x < 256; x++) {
      Point2I src;
      // Points on a diagonal axis are their own source and are skipped. The other sources lie
      // outside the destination half, so copying in place does not read a value already
      // overwritten.
      if (!sourceOf(x, y, src) || (src.x == x && src.y == y))
        continue;
      GridInfo before;
      getGridInfo(Point2I(x, y), before);
      record->add(before);
      const S32 d = TerrainFile::pointIndex(x, y), s = TerrainFile::pointIndex(src.x, src.y);
      file->heightMap[d] = file->heightMap[s];
      file->baseMaterialMap[d] = file->baseMaterialMap[s];
      file->materialMap[d].flags = file->materialMap[s].flags;
    }
  rebuildWholeFile();
  addUndo(mUndoList, std::move(record));
  // The undo record is filed directly, not through commitUndo, so the redo list has to be cleared
  // here.
  mRedoList.clear();
}

namespace {
constexpr U32 InteriorObjectType = 0x80;
constexpr U8 EmptyFlag = MaterialMapEntry::MaterialEmpty;
} // namespace

// Sets the empty bit on squares that an interior object reaches into, so the terrain has holes
// there. No undo record is made for this.
void TerrainEditor::markEmptySquares()
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file)
    return;
  std::vector<SceneObject *> interiors;
  gServerContainer.findAllObjects(
      InteriorObjectType, [](SceneObject *obj, void *key) { static_cast<std::vector<SceneObject *> *>(key)->push_back(obj); },
      &interiors);
  // Without interiors the scan is skipped altogether, though the block is still rebuilt at the
  // end.
  for (S32 y = 0; y < TerrainFile::BlockSize && !interiors.empty(); y++)
    for (S32 x = 0; x < TerrainFile::BlockSize; x++) {
      U8 &flags = file->materialMap[TerrainFile::pointIndex(x, y)].flags;
      // Cliff pieces and painted holes keep their empty bit.
      if (flags & EmptyFlag)
        continue;
      // The square in the block's own frame, then once into the world.
      const F32 size = block->getSquareSize();
      const F32 za = block->getHeightAtGridPoint(Point2I(x, y));
      // The mask wraps the far corner, so the last column and row take their height from column or
      // row 0. Only two opposite corners of the square are read, and the box gets 1 unit of
      // headroom above the higher one.
      const F32 zb = block->getHeightAtGridPoint(Point2I((x + 1) & TerrainFile::BlockMask, (y + 1) & TerrainFile::BlockMask));
      Box3F box(Point3F(size * F32(x), size * F32(y), std::min(za, zb)),
                Point3F(size * F32(x + 1), size * F32(y + 1), std::max(za, zb) + 1.0f));
      block->getTransform().mul(box);
      SphereF sphere;
      sphere.center = (box.min + box.max) * 0.5f;
      // The sphere around the box reaches from its centre to a corner: a box of 8 by 8 by 6 gives
      // the length of (4, 4, 3), about 6.4.
      sphere.radius = (box.max - sphere.center).len();
      for (SceneObject *interior : interiors) {
        ConcretePolyList list;
        if (interior->buildPolyList(&list, box, sphere) && !list.isEmpty()) {
          Con::printf("%d %d", x, y);
          flags |= EmptyFlag;
          // One interior that yields polygons is enough to empty the square.
          break;
        }
      }
    }
  rebuildWholeFile();
}

void TerrainEditor::clearModifiedFlags()
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  if (!file)
    return;
  // Clears this one bit at every point and leaves the others. The cast is needed because the
  // complement is computed as a wider integer.
  for (S32 i = 0; i < TerrainFile::PointCount; i++)
    file->materialMap[i].flags &= U8(~MaterialMapEntry::MaterialKeep);
}

// Reads one material name per line, the line number being the slot. An empty line clears its slot,
// and so does a text that ends early: "a\n\nb" fills slots 0 and 2 and clears the rest. Lines
// beyond the last slot are ignored.
void TerrainEditor::setTerrainMaterials(const char *text)
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  if (!file)
    return;
  const char *p = text;
  for (S32 i = 0; i < TerrainFile::MaterialSlots; i++) {
    const char *end = p ? std::strchr(p, '\n') : nullptr;
    const std::string line = p ? (end ? std::string(p, size_t(end - p)) : std::string(p)) : std::string();
    file->materialNames[i] = line.empty() ? nullptr : StringTable->insert(line.c_str());
    p = end ? end + 1 : nullptr;
  }
  mTerrain->refreshMaterials();
}

// Writes one line per slot, empty ones included, so the text can go back into setTerrainMaterials
// with the slots unchanged.
std::string TerrainEditor::getTerrainMaterials() const
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  std::string out;
  if (!file)
    return out;
  for (StringTableEntry name : file->materialNames) {
    if (name)
      out += name;
    out += '\n';
  }
  return out;
}

S32 TerrainEditor::getNumTextures() const
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  S32 count = 0;
  if (file)
    for (StringTableEntry name : file->materialNames)
      count += name && *name ? 1 : 0;
  return count;
}

// Counts named slots only, so n is not a slot number: with names in slots 0 and 2, n = 1 gives the
// name of slot 2.
const char *TerrainEditor::getTextureName(S32 n) const
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  if (!file || n < 0 || n > 7)
    return "";
  // The order of the tests matters: n is counted down only when the slot has a name.
  for (StringTableEntry name : file->materialNames)
    if (name && *name && n-- == 0)
      return name;
  return "";
}

// Puts the name in slot 0 and points the whole base material map at that slot. The names in the
// other slots stay.
void TerrainEditor::setLoneBaseMaterial(const char *name)
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  if (!file)
    return;
  file->materialNames[0] = StringTable->insert(name);
  std::memset(file->baseMaterialMap, 0, sizeof(file->baseMaterialMap));
  rebuildWholeFile();
}

// Saves names and base material map on a stack; popBaseMaterialInfo restores the latest first. The
// names are string table entries, so copying the pointers is enough.
void TerrainEditor::pushBaseMaterialInfo()
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  if (!file)
    return;
  MaterialInfo info;
  std::copy(std::begin(file->materialNames), std::end(file->materialNames), info.names);
  info.baseMaterials.assign(file->baseMaterialMap, file->baseMaterialMap + TerrainFile::PointCount);
  mMaterialInfoStack.push_back(std::move(info));
}

// Does nothing when the stack is empty. The block is rebuilt afterwards, because the base
// materials of the whole file may have changed.
void TerrainEditor::popBaseMaterialInfo()
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  if (!file || mMaterialInfoStack.empty())
    return;
  const MaterialInfo &info = mMaterialInfoStack.back();
  std::copy(std::begin(info.names), std::end(info.names), file->materialNames);
  std::copy(info.baseMaterials.begin(), info.baseMaterials.end(), file->baseMaterialMap);
  mMaterialInfoStack.pop_back();
  rebuildWholeFile();
}

ConsoleMethod(TerrainEditor, setDetailProbabilities, void, 8, 8, "(group, p0, p1, p2, p3, p4)")
{
  // The group is taken as a byte, so negative numbers are out of range too.
  object->setDetailProbabilities(S32(U8(dAtoi(argv[2]))), argv + 3);
}

ConsoleMethod(TerrainEditor, getDetailProbabilities, const char *, 3, 3, "(group)")
{
  const U8 *p = object->getDetailProbabilities(S32(U8(dAtoi(argv[2]))));
  if (!p)
    return "";
  char *buf = Con::getReturnBuffer(64);
  std::snprintf(buf, 64, "%u %u %u %u %u", p[0], p[1], p[2], p[3], p[4]);
  return buf;
}

ConsoleMethod(TerrainEditor, getZoneNum, S32, 2, 2, "")
{
  ZoneList *zones = object->getZoneList();
  return zones ? zones->size() : 0;
}

// Makes a zone, visible from the start, and returns its id, or -1 when there is no terrain file or
// no zone could be made.
ConsoleMethod(TerrainEditor, newZone, S32, 2, 3, "([name])")
{
  ZoneList *zones = object->getZoneList();
  if (!zones)
    return -1;
  Zone *zone = argc == 3 ? zones->addNamedZone(argv[2]) : zones->addZone();
  if (!zone)
    return -1;
  zone->visible = 1;
  return zone->id;
}

ConsoleMethod(TerrainEditor, setActiveZone, void, 3, 3, "(zone)")
{
  ZoneList *zones = object->getZoneList();
  Con::printf("c setActiveZone(%s)", argv[2]);
  // The first character decides: a letter means a zone name, anything else an id. If nothing
  // matches, no zone is active afterwards; only the id form reports this.
  if (dIsAlpha(U8(argv[2][0]))) {
    Con::printf("dIsAlpha was true. setActiveZone((char*)dAtoi(argv[2]))");
    object->setActiveZone(zones ? zones->findByName(argv[2]) : nullptr);
    return;
  }
  Con::printf("dIsAlpha was false. setActiveZone((S32)argv[2])");
  Zone *zone = zones ? zones->findById(dAtoi(argv[2])) : nullptr;
  if (!zone)
    Con::errorf("Not such zone. Please select an existing zone");
  object->setActiveZone(zone);
}

ConsoleMethod(TerrainEditor, getActiveZone, S32, 2, 2, "")
{
  return object->getActiveZone() ? object->getActiveZone()->id : -1;
}

ConsoleMethod(TerrainEditor, deleteActiveZone, void, 2, 2, "")
{
  ZoneList *zones = object->getZoneList();
  if (!zones || !object->getActiveZone())
    return;
  // The id is saved and the active zone cleared before the removal, so the editor is not left
  // pointing at a removed zone.
  const S32 id = object->getActiveZone()->id;
  object->setActiveZone(nullptr);
  zones->removeZone(id);
}

ConsoleMethod(TerrainEditor, hideAllZones, void, 2, 2, "")
{
  if (ZoneList *zones = object->getZoneList())
    for (S32 i = 0; i < zones->size(); i++)
      (*zones)[i]->visible = 0;
}

ConsoleMethod(TerrainEditor, showAllZones, void, 2, 2, "")
{
  if (ZoneList *zones = object->getZoneList())
    for (S32 i = 0; i < zones->size(); i++)
      (*zones)[i]->visible = 1;
}

// The index is a position in the list, from 0 to getZoneNum() - 1, and not the zone's id.
// getZoneId translates one into the other.
ConsoleMethod(TerrainEditor, getZoneName, const char *, 3, 3, "(index)")
{
  ZoneList *zones = object->getZoneList();
  const S32 i = dAtoi(argv[2]);
  return zones && i >= 0 && i < zones->size() ? (*zones)[i]->name : "-1";
}

ConsoleMethod(TerrainEditor, getZoneId, S32, 3, 3, "(index)")
{
  ZoneList *zones = object->getZoneList();
  const S32 i = dAtoi(argv[2]);
  return zones && i >= 0 && i < zones->size() ? (*zones)[i]->id : -1;
}

namespace {
// Finds the zone for a method whose id argument is optional: without it the active zone is meant,
// which may be null. An id that matches no zone gives null as well.
Zone *zoneOf(TerrainEditor *editor, S32 argc, const char **argv, S32 idArg)
{
  if (argc <= idArg)
    return editor->getActiveZone();
  ZoneList *zones = editor->getZoneList();
  return zones ? zones->findById(dAtoi(argv[idArg])) : nullptr;
}
} // namespace

ConsoleMethod(TerrainEditor, getZoneVisible, bool, 2, 3, "([id])")
{
  Zone *zone = zoneOf(object, argc, argv, 2);
  return zone && zone->visible;
}

// The optional id comes after the flag and so stands at argv[3], one place further than in
// getZoneVisible.
ConsoleMethod(TerrainEditor, setZoneVisible, void, 3, 4, "(visible, [id])")
{
  if (Zone *zone = zoneOf(object, argc, argv, 3))
    zone->visible = dAtob(argv[2]) ? 1 : 0;
}

ConsoleMethod(TerrainEditor, mirrorTerrain, void, 3, 3, "(index)")
{
  if (attached(object, "mirrorTerrain"))
    object->mirrorTerrain(dAtoi(argv[2]));
}

ConsoleMethod(TerrainEditor, clearModifiedFlags, void, 2, 2, "")
{
  if (attached(object, "clearModifiedFlags"))
    object->clearModifiedFlags();
}

ConsoleMethod(TerrainEditor, setTerrainMaterials, void, 3, 3, "(names)") { object->setTerrainMaterials(argv[2]); }

ConsoleMethod(TerrainEditor, getTerrainMaterials, const char *, 2, 2, "")
{
  const std::string text = object->getTerrainMaterials();
  // The local string ends with this call, so the text is copied to the console's return buffer.
  // Text beyond 4095 characters is cut off.
  char *buf = Con::getReturnBuffer(4096);
  dStrncpy(buf, text.c_str(), 4095);
  buf[4095] = '\0';
  return buf;
}

ConsoleMethod(TerrainEditor, getNumTextures, S32, 2, 2, "")
{
  return attached(object, "getNumTextures") ? object->getNumTextures() : 0;
}

ConsoleMethod(TerrainEditor, getTextureName, const char *, 3, 3, "(n)")
{
  return attached(object, "getTextureName") ? object->getTextureName(dAtoi(argv[2])) : "";
}

ConsoleMethod(TerrainEditor, setLoneBaseMaterial, void, 3, 3, "(name)")
{
  if (attached(object, "setLoneBaseMaterial"))
    object->setLoneBaseMaterial(argv[2]);
}

ConsoleMethod(TerrainEditor, pushBaseMaterialInfo, void, 2, 2, "")
{
  if (attached(object, "pushMaterialInfo"))
    object->pushBaseMaterialInfo();
}

ConsoleMethod(TerrainEditor, popBaseMaterialInfo, void, 2, 2, "")
{
  if (attached(object, "popMaterialInfo"))
    object->popBaseMaterialInfo();
}
