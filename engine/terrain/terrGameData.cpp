/*
 * Keeps game data beside each terrain block in a table keyed by the block's address: border
 * pieces, native trees, prop skins and the attached editor. An entry appears the first time a
 * block is asked about and lasts until release drops it. onBlockAdd fills the lists, while
 * onBlockUpdate and the field validators redo just the parts whose fields changed. renderBorder
 * then draws the laid-out pieces through hooks, and applyMapSize carries a new map size through
 * the file, the grids, the mission area and the placed objects. Cliffs and water are built through
 * factory pointers, configured as text fields and then registered into mission groups.
 */
#include "terrain/terrGameData.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "console/sim/simDatablock.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "math/mRandom.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "platform/hookList.h"

// While a factory is null, the matching add function, addTSCliff or addWater, returns null without
// creating anything.
SceneObject *(*TerrainGameData::smCliffFactory)(S32 kind) = nullptr;
SceneObject *(*TerrainGameData::smWaterFactory)(S32 kind, F32 squareSize) = nullptr;

namespace {
// One block's side data. treeWeightSum has to stay the sum of the weights in trees, because
// chooseNativeTree scales its random draw by it.
struct BlockLists {
  std::vector<TerrainGameData::BorderPiece> border;
  std::vector<TerrainGameData::NativeTree> trees;
  F32 treeWeightSum = 0.0f;
  std::vector<TerrainGameData::NativePropSkin> propSkins;
  SimObjectPtr<SimObject> borderDatablock;
  TerrainGridEditor *editor = nullptr;
  // The border's shape, an instance of it for each piece drawn so far (what
  // a batch keeps of an instance stays with it), and the data block they
  // were made for.
  Resource<TSShape> borderShape;
  // Slot i belongs to border[i] and stays null until that piece first comes into view. The vector
  // can be longer than border after the border shrinks.
  std::vector<std::unique_ptr<TSShapeInstance>> borderInstances;
  // Compared by address only, never dereferenced, so it may outlive the data block it names.
  const SimObject *instanceFor = nullptr;
  // Tells "looked up, found no shape" from "not looked up yet"; a null instanceFor alone could
  // mean either.
  bool instanceMade = false;
  S32 piecesDrawn = 0;
};

// A std::map leaves references to its entries valid while others are inserted, so callers may hold
// a BlockLists reference across calls that touch other blocks.
std::map<const TerrainBlock *, BlockLists> &lists()
{
  static std::map<const TerrainBlock *, BlockLists> all;
  return all;
}

// Creates an empty entry for an unknown block, so the getters built on it always have something to
// return, even after release.
BlockLists &listsOf(const TerrainBlock *block) { return lists()[block]; }

// Null for kinds 4 to 7, whose file cliffPieceFile picks at random, and for kinds outside 0 to 29.
const char *kindName(S32 kind)
{
  // Kinds 14 to 29 are four ramp shapes at four turns each. rampBottomLeft, for example, is kinds
  // 14, 20, 25 and 27, which cliffTurn sets at 0, 90, 180 and 270 degrees. The order here must
  // therefore match the lists in cliffTurn and cliffHeightCorner.
  static const char *const names[30] = {
      "cliffCorner.dts",        "cliffCorner.dts",        "cliffCorner.dts",        "cliffCorner.dts",
      nullptr,                  nullptr,                  nullptr,                  nullptr,
      "cliffReverseCorner.dts", "cliffReverseCorner.dts", "cliffReverseCorner.dts", "cliffReverseCorner.dts",
      "cliffDoubleCorner.dts",  "cliffDoubleCorner.dts",  "rampBottomLeft.dts",     "rampBottomRight.dts",
      "rampTopLeft.dts",        "rampTopRight.dts",       "rampBottomRight.dts",    "rampTopRight.dts",
      "rampBottomLeft.dts",     "rampTopLeft.dts",        "rampTopRight.dts",       "rampTopLeft.dts",
      "rampBottomRight.dts",    "rampBottomLeft.dts",     "rampTopLeft.dts",        "rampBottomLeft.dts",
      "rampTopRight.dts",       "rampBottomRight.dts",
  };
  return kind >= 0 && kind < 30 ? names[kind] : nullptr;
}

bool inList(S32 kind, std::initializer_list<S32> kinds)
{
  for (S32 k : kinds)
    if (k == kind)
      return true;
  return false;
}

// Finds the named group or creates it inside MissionGroup. Returns null when there is no mission
// group or the new group cannot be registered; callers then leave their object ungrouped.
SimGroup *missionSubGroup(const char *name)
{
  SimGroup *group = dynamic_cast<SimGroup *>(Sim::findObject(name));
  if (group)
    return group;
  SimGroup *mission = dynamic_cast<SimGroup *>(Sim::findObject("MissionGroup"));
  if (!mission)
    return nullptr;
  group = new SimGroup;
  if (!group->registerObjectWithName(name)) {
    // A group that failed to register has no other owner, so it is freed here.
    delete group;
    return nullptr;
  }
  mission->addObject(group);
  return group;
}
} // namespace

// Redoes the part of the border that depends on the changed field: 0 and 1 lay out the pieces, 2
// looks up the data block, 3 turns the pieces.
class TerrainBlock::BorderValidator : public TypeValidator {
public:
  explicit BorderValidator(S32 index) : mIndex(index) {}
  void validateType(SimObject *object, void *) override
  {
    TerrainBlock *block = dynamic_cast<TerrainBlock *>(object);
    if (!block)
      return;
    if (mIndex <= 1)
      TerrainGameData::layoutBorder(block);
    else if (mIndex == 2)
      TerrainGameData::findBorderDatablock(block);
    else
      TerrainGameData::turnBorderPieces(block);
  }

private:
  S32 mIndex;
};

// Parses the prop skin text again whenever the field is validated, replacing the former list.
class TerrainBlock::PropSkinValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *) override
  {
    if (TerrainBlock *block = dynamic_cast<TerrainBlock *>(object))
      TerrainGameData::parseNativePropSkins(block, block->mNativePropSkin);
  }
};

// The validators are static and hold no block, so all blocks share them and the returned pointers
// stay good. An index outside 0 to 3 gives null.
TypeValidator *TerrainGameData::borderValidator(S32 index)
{
  static TerrainBlock::BorderValidator validators[4] = {TerrainBlock::BorderValidator(0),
                                                        TerrainBlock::BorderValidator(1),
                                                        TerrainBlock::BorderValidator(2),
                                                        TerrainBlock::BorderValidator(3)};
  return index >= 0 && index < 4 ? &validators[index] : nullptr;
}

TypeValidator *TerrainGameData::propSkinValidator()
{
  static TerrainBlock::PropSkinValidator validator;
  return &validator;
}

// The object must have become a void pointer from a SimObject pointer, or the static_cast is
// invalid. Each call adds to the tree list, because parseNativeTrees appends. True is returned
// even when nothing was parsed.
bool TerrainGameData::setNativeTreeData(void *object, const char *data)
{
  TerrainBlock *block = dynamic_cast<TerrainBlock *>(static_cast<SimObject *>(object));
  if (block && data)
    parseNativeTrees(block, data);
  return true;
}

// Accepts a data block whose class is ShapeBaseImageData or derives from it, by walking up the
// class chain and comparing names. An empty, unknown or unsuitable name clears the stored data
// block.
void TerrainGameData::findBorderDatablock(TerrainBlock *block)
{
  if (!block)
    return;
  SimObject *found = nullptr;
  if (block->mBorderDatablock && block->mBorderDatablock[0]) {
    SimDataBlock *candidate = dynamic_cast<SimDataBlock *>(Sim::findObject(block->mBorderDatablock));
    for (AbstractClassRep *rep = candidate ? candidate->getClassRep() : nullptr; rep; rep = rep->getParentClass())
      if (!dStrcmp(rep->getClassName(), "ShapeBaseImageData")) {
        found = candidate;
        break;
      }
  }
  listsOf(block).borderDatablock = found;
}

SimObject *TerrainGameData::getBorderDatablock(const TerrainBlock *block)
{
  return listsOf(block).borderDatablock;
}

// One table serves all blocks, indexed by material slot. An index outside the slots gives null.
TerrainTileSet *getTerrainTileSet(S32 index)
{
  static TerrainTileSet table[TerrainFile::MaterialSlots];
  return index >= 0 && index < TerrainFile::MaterialSlots ? &table[index] : nullptr;
}

// Slots without a material name keep whatever the shared tile table already held. The layout has
// to come before the turning, which works on the pieces laid.
void TerrainGameData::onBlockAdd(TerrainBlock *block)
{
  if (const TerrainFile *file = block->getFile())
    for (S32 k = 0; k < TerrainFile::MaterialSlots; k++)
      if (const char *name = file->materialNames[k]) {
        TerrainTileSet *set = getTerrainTileSet(k);
        dStrncpy(set->name, name, TerrainTileSet::NameSize - 1);
        // dStrncpy leaves no terminator when the name fills the buffer, so the last byte is set by
        // hand.
        set->name[TerrainTileSet::NameSize - 1] = '\0';
        set->property = 3;
        set->weight = 1.0f;
      }
  findBorderDatablock(block);
  layoutBorder(block);
  turnBorderPieces(block);
  // The default trees are used only on the server, and only when the block's own data has not
  // filled the list already.
  if (block->isServerObject() && listsOf(block).trees.empty())
    parseNativeTrees(block, Con::getVariable("$PlantTool::DefaultNativeTreeData"));
}

// The data block name is looked up on every update, whatever the flags say. After a size change,
// applyMapSize has already laid the border, so a second layoutBorder finds the count unchanged and
// returns.
void TerrainGameData::onBlockUpdate(TerrainBlock *block, bool mapSizeChanged, bool borderMoved, bool turnChanged)
{
  if (mapSizeChanged)
    applyMapSize(block);
  findBorderDatablock(block);
  if (borderMoved)
    layoutBorder(block);
  if (turnChanged)
    turnBorderPieces(block);
}

// The editor is not owned. Pass null before it is destroyed, because applyMapSize calls through
// this pointer.
void TerrainGameData::attachEditor(const TerrainBlock *block, TerrainGridEditor *editor)
{
  if (block)
    listsOf(block).editor = editor;
}

// Searches instead of using listsOf, so that asking does not create an entry.
TerrainGridEditor *TerrainGameData::getAttachedEditor(const TerrainBlock *block)
{
  auto found = lists().find(block);
  return found == lists().end() ? nullptr : found->second.editor;
}

namespace {
// The old far corner's information on every point of the columns and rows a
// grown map adds (up to one past the new corner, within the block).
void fillNewPoints(TerrainGridEditor *editor, S32 oldX, S32 oldY, S32 newX, S32 newY)
{
  // A map that grew on neither axis has no new points. The old sizes come in as arguments because
  // applyMapSize has already overwritten those in the file.
  if (newX <= oldX && newY <= oldY)
    return;
  TerrainGridInfo corner;
  if (!editor->getGridInfo(Point2I(oldX, oldY), corner))
    return;
  corner.materialChanged = true;
  const S32 last = TerrainFile::BlockSize - 1; // further points wrap onto the map
  auto fill = [&](S32 x0, S32 x1, S32 y0, S32 y1) {
    for (S32 y = y0; y <= y1 && y <= last; y++)
      for (S32 x = x0; x <= x1 && x <= last; x++) {
        corner.point.set(x, y);
        editor->setGridInfo(corner);
      }
  };
  // Growing from 64 x 64 to 128 x 100 fills columns 65 to 129 over rows 0 to 101 here, then
  // columns 0 to 65 over rows 65 to 101 below. Column 65 is written twice there, with the same
  // values.
  if (newX > oldX)
    fill(oldX + 1, newX + 1, 0, newY + 1);
  if (newY > oldY)
    fill(0, oldX + 1, oldY + 1, newY + 1);
  // Rebuilding once after both fills avoids a rebuild for each point.
  editor->rebuildDirtyRegion();
}
} // namespace

// Brings everything that depends on the map size into line with the block's mapSizeX and mapSizeY.
// Placed water and cliffs that no longer fit are deleted for good.
void TerrainGameData::applyMapSize(TerrainBlock *block)
{
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file)
    return;
  const S32 sizeX = block->mapSizeX, sizeY = block->mapSizeY;
  // A size outside 1 to 256 is refused before anything is touched, so the file keeps its old size.
  if (sizeX < 1 || sizeY < 1 || sizeX > 256 || sizeY > 256) {
    Con::errorf("TerrainBlock: a map of %d x %d squares does not fit the 256 x 256 block", sizeX, sizeY);
    return;
  }
  const S32 square = S32(block->getSquareSize());
  const Point3F origin = block->getOrigin();
  // The origin is cut to whole units just as in the setArea arguments, so the rectangle used for
  // deleting objects matches the mission area.
  const F32 areaX = F32(S32(origin.x)), areaY = F32(S32(origin.y));
  const F32 areaW = F32(square * sizeX), areaH = F32(square * sizeY);
  if (SimObject *area = Sim::findObject("MissionArea")) {
    char x[32], y[32], w[32], h[32];
    dSprintf(x, sizeof(x), "%d", S32(origin.x));
    dSprintf(y, sizeof(y), "%d", S32(origin.y));
    dSprintf(w, sizeof(w), "%d", square * sizeX);
    dSprintf(h, sizeof(h), "%d", square * sizeY);
    // The count of 5 covers the method name and its four arguments.
    Con::executeMethodV(area, 5, "setArea", x, y, w, h);
  }
  const S32 oldX = file->sizeX, oldY = file->sizeY;
  file->sizeX = sizeX;
  file->sizeY = sizeY;
  resizeTerrainGrids(sizeX, sizeY);
  if (TerrainGridEditor *editor = getAttachedEditor(block))
    fillNewPoints(editor, oldX, oldY, sizeX, sizeY);
  for (const char *name : {"WaterGroup", "CliffGroup"}) {
    SimGroup *group = dynamic_cast<SimGroup *>(Sim::findObject(name));
    if (!group)
      continue;
    // Members are collected first and deleted afterwards, since deleting one takes it out of the
    // group being walked.
    std::vector<SimObject *> outside;
    for (SimObject *member : *group) {
      const SceneObject *placed = dynamic_cast<SceneObject *>(member);
      if (!placed)
        continue;
      // The mission-area test: the object's box within the rectangle.
      const Box3F &box = placed->getWorldBox();
      // Keeps objects flush with the edge from being deleted over rounding. With the edge at 1024,
      // a box reaching 1024.005 stays and one reaching 1024.02 goes.
      const F32 slack = 0.01f;
      if (box.min.x < areaX - slack || box.max.x > areaX + areaW + slack || box.min.y < areaY - slack ||
          box.max.y > areaY + areaH + slack)
        outside.push_back(member);
    }
    for (SimObject *member : outside)
      member->deleteObject();
  }
  BlockLists &l = listsOf(block);
  // layoutBorder returns early when the piece count is unchanged, so the list is emptied to make
  // it place the pieces round the new map centre.
  l.border.clear();
  layoutBorder(block);
  turnBorderPieces(block);
  block->setTransform(block->getTransform());
}

// Takes x and y relative to the block, as no origin is subtracted. Without normalize the result
// has the square size as its z, except on the early returns, which give a unit vector pointing
// straight up.
Point3F TerrainGameData::getNormalFromDetailGrid(const TerrainBlock *block, F32 x, F32 y, bool normalize)
{
  Point3F normal(0.0f, 0.0f, 1.0f);
  const TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file)
    return normal;
  const S32 square = block->mSquareSize;
  const F32 s = F32(square);
  const F32 gx = x / s, gy = y / s;
  // floor keeps the fractions between 0 and 1 for negative positions too: -0.25 squares gives
  // square -1 and fraction 0.75.
  const S32 xs = S32(std::floor(gx)), ys = S32(std::floor(gy));
  const F32 fx = gx - F32(xs), fy = gy - F32(ys);
  // Detail cells and their heights on this block (cells of a quarter square).
  const S32 edge = square >> 2 > 0 ? square >> 2 : 1;
  const Point2I cell((xs * square) / edge, (ys * square) / edge);
  const Point2I centre(cell.x + square / 2, cell.y + square / 2);
  const S32 step = square / 4;
  auto cellHeight = [&](S32 cx, S32 cy) { return block->getHeight(F32(cx * edge), F32(cy * edge)); };
  const F32 centreHeight = cellHeight(centre.x, centre.y);
  const Point2I offsets[4] = {{-step, -step}, {step, -step}, {-step, step}, {step, step}};
  F32 heights[4];
  detGrid *grid = getDetailGrid();
  // One blocked sample is replaced by the centre height; a second one ends the search with the
  // straight-up normal.
  bool flatFound = false;
  for (U32 i = 0; i < 4; i++) {
    const Point2I at(centre.x + offsets[i].x, centre.y + offsets[i].y);
    if (grid && grid->contains(at.x, at.y) && grid->getTile(at.x, at.y)->blocked == 1) {
      if (flatFound)
        return normal;
      flatFound = true;
      heights[i] = centreHeight;
    } else {
      heights[i] = cellHeight(at.x, at.y);
    }
  }
  const F32 h00 = heights[0], h10 = heights[1], h01 = heights[2], h11 = heights[3];
  // Masking wraps positions off the block onto it, so square -1 reads the flags of square 255.
  const TerrainSquare *sq = file->findSquare(0, xs & TerrainFile::BlockMask, ys & TerrainFile::BlockMask);
  // The flag tells which diagonal cuts the square, and the fractions tell which side the point is
  // on. At (0.5, 0.25) a split square uses corners 00, 10 and 11, while an unsplit one uses 00, 10
  // and 01.
  if (sq && (sq->flags & TerrainSquare::SquareSplit))
    normal = fy < fx ? Point3F(h00 - h10, h10 - h11, s) : Point3F(h01 - h11, h00 - h01, s);
  else
    normal = fy < 1.0f - fx ? Point3F(h00 - h10, h00 - h01, s) : Point3F(h01 - h11, h10 - h11, s);
  if (normalize)
    normal.normalize();
  return normal;
}

// The circumference divided by the spacing, rounded: radius 100 at spacing 10 gives 62.83 + 0.5,
// so 63 pieces. A spacing of 0 counts as 1.
S32 TerrainGameData::borderPieceCount(F32 radius, F32 spacing)
{
  if (spacing == 0.0f)
    spacing = 1.0f;
  const F64 count = (F64(radius) / F64(spacing)) * 6.2831855 + 0.5;
  // Negative or no number: no border is laid out.
  if (!(count > -1.0))
    return -1;
  // One above the limit tells the caller the count was cut, and testing before the cast keeps a
  // huge value from overflowing S32.
  return count > F64(MaxBorderPieces) ? MaxBorderPieces + 1 : S32(count);
}

// Spreads the pieces evenly on a circle round the map centre, at terrain height. Nothing is laid
// while getTerrainBlock returns null.
void TerrainGameData::layoutBorder(TerrainBlock *block)
{
  if (!block || !getTerrainBlock())
    return;
  BlockLists &l = listsOf(block);
  S32 count = borderPieceCount(block->mBorderRadius, block->mBorderDiff);
  if (count > MaxBorderPieces) {
    Con::warnf("TerrainBlock: a border of radius %g at spacing %g has more than %d pieces; %d are laid.",
               block->mBorderRadius, block->mBorderDiff, S32(MaxBorderPieces), S32(MaxBorderPieces));
    count = MaxBorderPieces;
  }
  // A count of -1 leaves the existing pieces alone, whereas 0 goes on and empties the list. An
  // unchanged count keeps the pieces where they are.
  if (count < 0 || count == S32(l.border.size()))
    return;
  while (S32(l.border.size()) > count)
    l.border.pop_back();
  // Only added pieces get a turn here; the others keep theirs until turnBorderPieces runs.
  while (S32(l.border.size()) < count) {
    BorderPiece piece;
    piece.turn = block->mBorderRandomRotate ? gGlobalRandom.randF() * 360.0f : 0.0f;
    l.border.push_back(piece);
  }
  const F32 square = block->getSquareSize();
  const Point3F origin = block->getOrigin();
  const F32 cx = origin.x + square * F32(block->mapSizeX) * 0.5f;
  const F32 cy = origin.y + square * F32(block->mapSizeY) * 0.5f;
  for (S32 i = 0; i < count; i++) {
    const F32 angle = F32(i) * 6.2831855f / F32(count);
    BorderPiece &piece = l.border[size_t(i)];
    piece.x = cx + block->mBorderRadius * std::cos(angle);
    piece.y = cy + block->mBorderRadius * std::sin(angle);
    piece.z = getTerrainHeightAt(piece.x, piece.y);
  }
}

// Gives every piece a random turn, or turns in even steps: four pieces get 90, 180, 270 and 360
// degrees. With no pieces the loop does not run, so the zero count is never divided by.
void TerrainGameData::turnBorderPieces(TerrainBlock *block)
{
  if (!block)
    return;
  std::vector<BorderPiece> &pieces = listsOf(block).border;
  const F32 count = F32(pieces.size());
  for (size_t i = 0; i < pieces.size(); i++)
    pieces[i].turn = block->mBorderRandomRotate ? gGlobalRandom.randF() * 360.0f : F32(i + 1) * 360.0f / count;
}

// The hooks are shared by all blocks, and renderBorder tests each one before calling it.
TerrainGameData::BorderHooks &TerrainGameData::borderHooks()
{
  static BorderHooks hooks;
  return hooks;
}

// Draws the pieces near the view, creating shape instances as they are needed. It returns before
// changing any GL state when the shape, the pieces or the view corners are missing.
void TerrainGameData::renderBorder(TerrainBlock *block, SceneState *state)
{
  BlockLists &l = listsOf(block);
  l.piecesDrawn = 0;
  SimObject *datablock = l.borderDatablock;
  // A failed lookup is remembered as well, so it is not repeated each frame until the data block
  // changes or releaseBorderShape is called.
  if (!l.instanceMade || datablock != l.instanceFor) {
    l.borderInstances.clear();
    l.borderShape = Resource<TSShape>();
    l.instanceFor = datablock;
    l.instanceMade = true;
    Resource<TSShape> shape;
    if (datablock && borderHooks().imageShape && borderHooks().imageShape(datablock, shape) && bool(shape))
      l.borderShape = shape;
  }
  Point3F corners[4];
  if (!datablock || !bool(l.borderShape) || l.border.empty() || !borderHooks().viewCorners ||
      !borderHooks().viewCorners(corners))
    return;
  // The circle round the view's ground rectangle, grown by the shape's
  // width and depth.
  const Point2F centre((corners[0].x + corners[1].x + corners[2].x + corners[3].x) * 0.25f,
                       (corners[0].y + corners[1].y + corners[2].y + corners[3].y) * 0.25f);
  // A 60 x 80 ground rectangle gives a radius of 50. With a shape 10 wide and 6 deep the reach is
  // 60, so a piece 61 from the centre is skipped.
  F32 radius = 0.0f;
  for (const Point3F &c : corners)
    radius = std::max(radius, Point2F(c.x - centre.x, c.y - centre.y).len());
  const Box3F &bounds = l.borderShape->bounds;
  const F32 reach = radius + std::max(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y);
  // Growing moves only the owning pointers; the instances keep their addresses, so whatever still
  // refers to one stays valid.
  if (l.borderInstances.size() < l.border.size())
    l.borderInstances.resize(l.border.size());
  glMatrixMode(GL_MODELVIEW);
  for (size_t i = 0; i < l.border.size(); i++) {
    const BorderPiece &piece = l.border[i];
    if (Point2F(piece.x - centre.x, piece.y - centre.y).len() > reach)
      continue;
    std::unique_ptr<TSShapeInstance> &made = l.borderInstances[i];
    if (!made)
      made = std::make_unique<TSShapeInstance>(l.borderShape, true);
    TSShapeInstance *instance = made.get();
    const Point3F offset = Point3F(piece.x, piece.y, piece.z) - state->getCameraPosition();
    // Fog and animation are set before the hook is tried, so that a queued piece has them as well
    // as one drawn directly.
    instance->setupFog(state->computeFogFactor(offset.len(), offset.z), state->getFogColor());
    instance->setCurrentDetail(0);
    instance->animate();
    ++l.piecesDrawn;
    // A true result means the hook has taken the piece, so the direct drawing is skipped. Both
    // kinds count as drawn.
    if (borderHooks().queuePiece && borderHooks().queuePiece(*instance, piece, block, state))
      continue;
    glPushMatrix();
    // GL applies these to the vertices in reverse: the shape is scaled, turned about its own z
    // axis and then moved into place.
    glTranslatef(piece.x, piece.y, piece.z);
    glRotatef(piece.turn, 0.0f, 0.0f, 1.0f);
    glScalef(piece.scale, piece.scale, piece.scale);
    instance->render();
    glPopMatrix();
  }
  dglResetRenderState();
}

// Drops the instances and then the shape they were made from. The piece positions stay, and the
// next renderBorder looks the shape up again.
void TerrainGameData::releaseBorderShape(const TerrainBlock *block)
{
  BlockLists &l = listsOf(block);
  l.borderInstances.clear();
  l.borderShape = Resource<TSShape>();
  l.instanceMade = false;
  l.instanceFor = nullptr;
}

S32 TerrainGameData::getBorderPiecesDrawn(const TerrainBlock *block) { return listsOf(block).piecesDrawn; }

// The reference is good until release is called for this block; a new layout changes what it
// holds.
const std::vector<TerrainGameData::BorderPiece> &TerrainGameData::getBorderPieces(const TerrainBlock *block)
{
  return listsOf(block).border;
}

// Reads groups of three words, a weight and two names, and appends them to the list. An incomplete
// group at the end is dropped, and a weight that is not a number counts as 0.
void TerrainGameData::parseNativeTrees(TerrainBlock *block, const char *text)
{
  if (!block || !text)
    return;
  BlockLists &l = listsOf(block);
  std::istringstream words{std::string(text)};
  std::string weight, first, second;
  while (words >> weight >> first >> second) {
    const F32 w = F32(std::atof(weight.c_str()));
    l.trees.push_back({first, second, w});
    l.treeWeightSum += w;
  }
}

std::string TerrainGameData::chooseNativeTree(const TerrainBlock *block)
{
  const BlockLists &l = listsOf(block);
  if (l.trees.empty())
    return "";
  // The first tree whose running sum reaches the draw wins. With weights 1 and 3, a draw of 2.5
  // passes the sum 1 and stops at 4, choosing the second. The front tree stands if no sum reaches
  // it.
  const F32 r = gGlobalRandom.randF() * l.treeWeightSum;
  F32 sum = 0.0f;
  const NativeTree *chosen = &l.trees.front();
  for (const NativeTree &tree : l.trees) {
    sum += tree.weight;
    if (sum >= r) {
      chosen = &tree;
      break;
    }
  }
  return chosen->first + " " + chosen->second;
}

// Reads groups of type, skin and chance, replacing the old list. That list is cleared before the
// length check, so an overlong text leaves it empty and returns false, while a null text empties
// it and returns true.
bool TerrainGameData::parseNativePropSkins(TerrainBlock *block, const char *text)
{
  if (!block)
    return false;
  BlockLists &l = listsOf(block);
  l.propSkins.clear();
  if (!text)
    return true;
  if (std::strlen(text) > 511) {
    Con::errorf("TerrainBlock: nativePropSkin text of %u characters is longer than 511; ignored",
                U32(std::strlen(text)));
    return false;
  }
  std::istringstream words{std::string(text)};
  std::string word;
  S32 position = 0;
  while (words >> word) {
    // New entries go to the front, where the next two words find them, so the list ends up in
    // reverse text order. An incomplete last group stays, with an empty skin or a chance of 0.
    if (position == 0)
      l.propSkins.insert(l.propSkins.begin(), NativePropSkin{word, "", 0.0f});
    else if (position == 1)
      l.propSkins.front().skin = word;
    else
      l.propSkins.front().chance = F32(std::atof(word.c_str()));
    position = (position + 1) % 3;
  }
  return true;
}

// Chooses among the entries of this type in proportion to their chances. Returns an empty string
// when the type is null or nothing matches.
std::string TerrainGameData::chooseNativePropSkin(const TerrainBlock *block, const char *propType)
{
  std::vector<const NativePropSkin *> matching;
  F32 sum = 0.0f;
  for (const NativePropSkin &entry : listsOf(block).propSkins)
    if (propType && entry.propType == propType) {
      matching.push_back(&entry);
      sum += entry.chance;
    }
  F32 r = gGlobalRandom.randF() * sum;
  for (const NativePropSkin *entry : matching) {
    if (entry->chance >= r)
      return entry->skin;
    // With chances 1 and 3 and a draw of 2.5, the first entry lowers the draw to 1.5, which the
    // second entry covers.
    r -= entry->chance;
  }
  return "";
}

const std::vector<TerrainGameData::NativePropSkin> &TerrainGameData::getNativePropSkins(const TerrainBlock *block)
{
  return listsOf(block).propSkins;
}

// Edge kinds take file 1 for picks 0 and 1, file 2 for 2 and 3, and file 3 for 4, so repeated
// calls can give different files. An unknown kind gives an empty string.
const char *TerrainGameData::cliffPieceFile(S32 kind)
{
  if (kind >= 4 && kind <= 7) {
    const S32 pick = mRandomInt(0, 4);
    return pick <= 1 ? "cliffEdge1.dts" : pick <= 3 ? "cliffEdge2.dts" : "cliffEdge3.dts";
  }
  const char *name = kindName(kind);
  return name ? name : "";
}

// Degrees about the z axis. Whatever the three lists leave out, namely 3, 7, 11 and 26 to 29, gets
// 270, as would a kind out of range.
F32 TerrainGameData::cliffTurn(S32 kind)
{
  if (inList(kind, {0, 4, 8, 12, 14, 15, 16, 17}))
    return 0.0f;
  if (inList(kind, {1, 5, 9, 13, 18, 19, 20, 21}))
    return 90.0f;
  if (inList(kind, {2, 6, 10, 22, 23, 24, 25}))
    return 180.0f;
  return 270.0f;
}

// The corner of the cliff's square whose terrain height the piece stands at. Kind 12 on square
// (10, 20) reads grid point (11, 21).
Point2I TerrainGameData::cliffHeightCorner(S32 kind)
{
  if (inList(kind, {2, 3, 6, 10, 13, 21, 22}))
    return Point2I(0, 1);
  if (inList(kind, {7, 11, 12, 23, 25, 28, 29}))
    return Point2I(1, 1);
  if (inList(kind, {8, 17, 26}))
    return Point2I(1, 0);
  return Point2I(0, 0);
}

SimObject *TerrainGameData::addCliff(TerrainBlock *block, const Point2I &grid, S32 kind, const char *name)
{
  if (kind < 0 || kind > 29)
    return nullptr;
  return addTSCliff(block, grid, kind, cliffTurn(kind), name, false);
}

// Returns null, with nothing left behind, for a bad kind, an overlong shape name or a failed
// registration. raiseCorner reads the height one grid point further along y.
SimObject *TerrainGameData::addTSCliff(TerrainBlock *block, const Point2I &grid, S32 kind, F32 turn,
                                       const char *name, bool raiseCorner)
{
  if (!block || kind < 0 || kind > 29 || !smCliffFactory)
    return nullptr;
  const char *path = Con::getVariable("CliffModelPath");
  const char *skin = block->mCliffSkin ? block->mCliffSkin : "rock";
  char shapeName[1024];
  const S32 written = dSprintf(shapeName, sizeof(shapeName), "%s/%s_%s", path, skin, cliffPieceFile(kind));
  // A cut-off name would point to the wrong file, so it is refused before any object is created.
  if (written < 0 || written >= S32(sizeof(shapeName))) {
    Con::errorf("addTSCliff: shape name too long for cliff skin \"%s\"", skin);
    return nullptr;
  }
  Point2I corner = grid + cliffHeightCorner(kind);
  if (raiseCorner)
    corner.y += 1;
  // The grid's squares are squareSize apart (as gridToWorld places them).
  const F32 square = F32(block->getSquareSizeField());
  const Point3F origin = block->getOrigin();
  const F32 height = block->getFile() ? block->getHeightAtGridPoint(corner) : 0.0f;
  SceneObject *cliff = smCliffFactory(kind);
  char text[256];
  cliff->setDataField(StringTable->insert("shapeName"), nullptr, shapeName);
  // The piece stands at the centre of its square although its height comes from a corner: with
  // squares of 8 and the origin at 0, square (3, 5) gives 28, 44.
  dSprintf(text, sizeof(text), "%f %f %f", origin.x + square * F32(grid.x) + square * 0.5f,
           origin.y + square * F32(grid.y) + square * 0.5f, height);
  cliff->setDataField(StringTable->insert("position"), nullptr, text);
  // A quarter of the square size, so a piece has scale 1 on squares of 4 units and scale 2 on
  // squares of 8.
  dSprintf(text, sizeof(text), "%f %f %f", square * 0.25f, square * 0.25f, square * 0.25f);
  cliff->setDataField(StringTable->insert("scale"), nullptr, text);
  dSprintf(text, sizeof(text), "0 0 1 %f", turn);
  cliff->setDataField(StringTable->insert("rotation"), nullptr, text);
  cliff->setLocked(true);
  // Registration comes after the fields are set, because it runs the object's onAdd, which can
  // then read them. An object that fails to register still belongs to this function and is
  // deleted.
  if (!(name && name[0] ? cliff->registerObjectWithName(name) : cliff->registerObject())) {
    Con::errorf("addTSCliff: could not register addTSCliff");
    delete cliff;
    return nullptr;
  }
  if (SimGroup *group = missionSubGroup("CliffGroup"))
    group->addObject(cliff);
  return cliff;
}

SimObject *TerrainGameData::addWater(TerrainBlock *block, const Point2I &grid, F32 height, S32 kind,
                                     const char *name, bool mark)
{
  if (!block || kind < 1 || kind > 3 || !smWaterFactory)
    return nullptr;
  // Kind 3 lies at the block's fixed water height and ignores the height passed in; kinds 1 and 2
  // add the block's water depth to it.
  const F32 z = kind == 3 ? block->mWaterHeight : height + block->mWaterDepth;
  const F32 square = F32(block->getSquareSizeField());
  SceneObject *water = smWaterFactory(kind, square);
  if (!water)
    return nullptr;
  const Point3F origin = block->getOrigin();
  char text[256];
  // Water is placed at the lower corner of its square, not at the centre as cliffs are.
  dSprintf(text, sizeof(text), "%f %f %f", origin.x + square * F32(grid.x), origin.y + square * F32(grid.y), z);
  water->setDataField(StringTable->insert("position"), nullptr, text);
  water->setDataField(StringTable->insert("mark"), nullptr, mark ? "1" : "0");
  if (!(name && name[0] ? water->registerObjectWithName(name) : water->registerObject())) {
    Con::errorf("addWater: could not register TSWater");
    delete water;
    return nullptr;
  }
  if (SimGroup *group = missionSubGroup("WaterGroup"))
    group->addObject(water);
  return water;
}

// Call this when a block goes away, or a later block at the same address would inherit its lists.
// References returned by the getters become invalid.
void TerrainGameData::release(const TerrainBlock *block) { lists().erase(block); }

ConsoleMethod(TerrainBlock, chooseNativeTree, const char *, 2, 2, "()")
{
  const std::string tree = TerrainGameData::chooseNativeTree(object);
  // The local string dies on return, so the console is given the string table's lasting copy.
  return StringTable->insert(tree.c_str());
}

ConsoleMethod(TerrainBlock, chooseNativePropSkin, const char *, 3, 3, "(propType)")
{
  // argv[2] is the first script argument; the method name and the object come before it.
  const std::string skin = TerrainGameData::chooseNativePropSkin(object, argv[2]);
  return StringTable->insert(skin.c_str());
}

// The result is dropped, so a script learns of an overlong text only from the console error.
ConsoleMethod(TerrainBlock, ParseNativePropSkinStr, void, 3, 3, "(text)")
{
  TerrainGameData::parseNativePropSkins(object, argv[2]);
}

KV_DECLARE_HOOK_TABLE(TerrainGameData::borderHooks(), imageShape, viewCorners, queuePiece);
