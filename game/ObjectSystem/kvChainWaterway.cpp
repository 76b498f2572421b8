// Fitting a chain across a waterway, and the chain's path region.
#include <cmath>

#include "console/sim/simBase.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "terrain/terGrid.h"

namespace KVG {

namespace {

// A step of an axis component: rounded with its sign, so that minus x and
// minus y give -1 as plus x and plus y give 1.
S32 stepOf(F32 component)
{
  // The cast truncates toward zero, so the small push only rescues values just short of a whole
  // step: 0.99995 becomes 1.00005 and gives 1, while a diagonal 0.7071 gives 0.
  return S32(component + (component < 0.0f ? -0.0001f : 0.0001f));
}

// at() dereferences the tile without a test, so each caller asks inside() for the cell first.
struct DetailWalk {
  detGrid *grid;
  bool inside(const Point2I &c) const { return grid->contains(c.x, c.y); }
  bf2terr::detailTile &at(const Point2I &c) const { return *grid->getTile(c.x, c.y); }
};

Point3F detailCentre(const Point2I &c)
{
  const Point3F low = ::detailCellToWorld(c.x, c.y);
  const Point3F high = ::detailCellToWorld(c.x + 1, c.y + 1);
  return Point3F((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, 0.0f);
}

F32 heightAt(const Point2I &c)
{
  const Point3F p = detailCentre(c);
  return ::getTerrainHeightAt(p.x, p.y);
}

// Occupant ids that no longer resolve to a game object are passed over, here and in allBuildOver.
bool holdsChain(const bf2terr::detailTile &tile)
{
  for (const auto &occupant : tile.occupants) {
    KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(occupant.objectId)));
    if (object && object->IsChainObj())
      return true;
  }
  return false;
}

bool allBuildOver(const bf2terr::detailTile &tile)
{
  for (const auto &occupant : tile.occupants) {
    KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(occupant.objectId)));
    if (object && !object->CanBuildOver())
      return false;
  }
  return true;
}

// Walks from the first water cell while the cells are water or free; the
// last cell before the stop, false when the walk leaves the grid or meets
// something it may not cross.
bool walkAcross(const DetailWalk &walk, Point2I from, const Point2I &step, Point2I &last)
{
  Point2I c = from;
  // Set before the loop so that last is defined even when the walk ends on its first cell.
  last = from;
  for (;;) {
    if (!walk.inside(c))
      return false;
    const bf2terr::detailTile &tile = walk.at(c);
    // A dry cell that is occupied or has a nonzero state is the far bank and ends the walk
    // successfully.
    if (!(tile.water || (tile.occupants.empty() && tile.state == 0)))
      return true;
    // Dry cells that get here have no occupants, so both tests matter on water only: another
    // chain, or anything that can't be built over, makes the crossing fail.
    if (holdsChain(tile) || (tile.water && !allBuildOver(tile)))
      return false;
    last = c;
    c = c + step;
  }
}

// Both sides of an end are dry, free and as high as the end, for the width
// of a middle piece; and one cell six away diagonally is water.
bool bankBeside(const DetailWalk &walk, const Point2I &end, const Point2I &step, S32 width)
{
  // Swapping the components turns an axis step sideways: (1, 0) gives (0, 1).
  const Point2I side(step.y, step.x);
  const S32 p = width - 1;
  const F32 h = heightAt(end);
  for (S32 sign : {1, -1}) {
    // The halves differ when width is even, and each reaches one cell past the piece. Width 4
    // gives p = 3, so 2 cells are tested on the plus side and 3 on the minus side.
    const S32 reach = sign > 0 ? p / 2 + 1 : p - p / 2 + 1;
    for (S32 k = 1; k <= reach; ++k) {
      const Point2I c(end.x + side.x * k * sign, end.y + side.y * k * sign);
      if (!walk.inside(c))
        return false;
      const bf2terr::detailTile &tile = walk.at(c);
      // Heights are compared exactly, so the slightest slope beside the end rejects it.
      if (tile.water || !tile.occupants.empty() || heightAt(c) != h)
        return false;
    }
  }
  for (S32 a : {6, -6})
    for (S32 b : {6, -6}) {
      const Point2I c(end.x + step.x * a + side.x * b, end.y + step.y * a + side.y * b);
      if (walk.inside(c) && walk.at(c).water)
        return true;
    }
  return false;
}

} // namespace

// Works on the first piece whichever piece is called. It finds a crossing cell, walks both ways to
// the banks, checks the ground there, then places the head and derives the chain length from the
// span.
bool KVChainObj::FitToWaterway(const Point3F &position)
{
  KVChainObj *head = FindFirstPiece();
  KVChainObjData *data = head->GetChainData();
  detGrid *grid = ::getDetailGrid();
  // This test has to come before fail is used, because fail reads minChainCount through data.
  if (!data || !grid)
    return false;
  auto fail = [&] {
    head->SetChainLength(data->minChainCount);
    return false;
  };
  const DetailWalk walk{grid};

  // The point snapped to the centre of a cell of the data block's grid.
  Point3F snapped = position;
  {
    Point2I cell;
    Point3F low, high;
    switch (data->snapGrid) {
    case 1:
      cell = ::worldToObjectCell(position.x, position.y);
      low = ::objectCellToWorld(cell.x, cell.y), high = ::objectCellToWorld(cell.x + 1, cell.y + 1);
      break;
    case 2:
      cell = ::worldToTerrainCell(position.x, position.y);
      low = ::terrainCellToWorld(cell.x, cell.y), high = ::terrainCellToWorld(cell.x + 1, cell.y + 1);
      break;
    default:
      cell = ::worldToDetailCell(position.x, position.y);
      low = ::detailCellToWorld(cell.x, cell.y), high = ::detailCellToWorld(cell.x + 1, cell.y + 1);
      break;
    }
    // The cell's centre is the mean of its own low corner and that of its diagonal neighbour. Only
    // x and y are used afterwards.
    snapped.set((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, position.z);
  }
  const Point2I start = ::worldToDetailCell(snapped.x, snapped.y);

  Point3F forward;
  head->getTransform().getColumn(1, forward);
  const Point2I step(stepOf(forward.x), stepOf(forward.y));
  // A zero step would keep the walks below on one cell for ever. It arises when the forward axis
  // is not close to a grid axis.
  if (step.x == 0 && step.y == 0)
    return fail();

  // Starting on an occupied dry cell, the search moves forward until it meets water or an empty
  // cell, so the point may lie on a built-up bank.
  Point2I water = start;
  while (walk.inside(water) && !walk.at(water).occupants.empty() && !walk.at(water).water)
    water = water + step;
  if (!walk.inside(water) || !(walk.at(water).water || walk.at(water).state == 0))
    return fail();

  Point2I front, back;
  // Both walks begin at the same cell and go opposite ways, so front and back are the last
  // passable cells at the two ends, inclusive.
  if (!walkAcross(walk, water, step, front) || !walkAcross(walk, water, Point2I(-step.x, -step.y), back))
    return fail();

  KVGameObjData *middle = data->middleData;
  const S32 width = middle ? std::abs(middle->footprintXSize * step.y) + std::abs(middle->footprintYSize * step.x) : 0;
  if (!bankBeside(walk, front, step, width) || !bankBeside(walk, back, step, width))
    return fail();

  // The bank cells lie one step beyond the walked cells, and the two banks must have exactly the
  // same height.
  const Point2I frontBank = front + step, backBank = back - step;
  if (!walk.inside(frontBank) || !walk.inside(backBank) || heightAt(frontBank) != heightAt(backBank))
    return fail();

  // The box between the banks grows by this many cells on all sides. With a footprint of 6 it is
  // 2, so banks at (10, 5) and (20, 5) give x 8 to 22 and y 3 to 7.
  const S32 widen = data->footprintXSize - 4;
  const S32 x0 = std::min(frontBank.x, backBank.x) - widen, x1 = std::max(frontBank.x, backBank.x) + widen;
  const S32 y0 = std::min(frontBank.y, backBank.y) - widen, y1 = std::max(frontBank.y, backBank.y) + widen;
  for (S32 x = x0; x <= x1; ++x)
    for (S32 y = y0; y <= y1; ++y)
      if (grid->contains(x, y)) {
        const bf2terr::detailTile &tile = *grid->getTile(x, y);
        // An occupied cell is accepted only if bit 2 of its state is set; empty cells pass
        // whatever their state.
        if (!tile.occupants.empty() && !(tile.state & 2))
          return fail();
      }

  const Point2I place = front - step;
  const Point3F centre = detailCentre(place);
  const F32 h = ::getTerrainHeightAt(centre.x, centre.y);
  // The height goes to a multiple of 5, upward unless the ground is less than 0.5 above the lower
  // one: 7 gives trunc(2.3) = 2 and so 10, while 5.2 gives trunc(1.94) = 1 and so 5.
  head->setPosition(Point3F(centre.x, centre.y, 5.0f * std::trunc((h + 4.5f) * 0.2f)));

  // Projecting on the step gives the length along the chain, and the 1 counts both end cells:
  // front 20 and back 11 make 10.
  const S32 span = std::abs((front.x - back.x) * step.x + (front.y - back.y) * step.y) + 1;
  const S32 m = middle ? middle->footprintYSize : 0;
  S32 count = 2;
  if (span > 2 * m) {
    if (m <= 0)
      return fail();
    // Two pieces cover 2 * m cells, and the rest is divided by m rounding up. With m = 4 and span
    // 13 the remainder 5 gives (5 + 3) / 4 = 2, so count is 4.
    count += (span - 2 * m + m - 1) / m;
  }
  if (count > data->maxChainCount)
    return fail();
  head->SetChainLength(count);
  return true;
}

// ---- path region ---------------------------------------------------------------------------------

void KVChainObj::ExtendPathRegion(const RectI &rect)
{
  // The region lives on the first piece, so rectangles added through different pieces join into
  // one.
  KVChainObj *head = FindFirstPiece();
  if (head->mClearRegion) {
    head->mRegion = rect;
    head->mClearRegion = false;
  } else {
    // The result is the bounding box of both rectangles: (2, 3) sized 4 by 4 with (5, 1) sized 2
    // by 3 becomes (2, 1) sized 5 by 6.
    const S32 x0 = std::min(head->mRegion.point.x, rect.point.x), y0 = std::min(head->mRegion.point.y, rect.point.y);
    const S32 x1 = std::max(head->mRegion.point.x + head->mRegion.extent.x, rect.point.x + rect.extent.x);
    const S32 y1 = std::max(head->mRegion.point.y + head->mRegion.extent.y, rect.point.y + rect.extent.y);
    head->mRegion = RectI(x0, y0, x1 - x0, y1 - y0);
  }
  head->mUpdateRegion = head->mRegion.point;
}

// Only the flag changes; the old rectangle stays in mRegion until ExtendPathRegion replaces it.
void KVChainObj::ClearPathRegion() { FindFirstPiece()->mClearRegion = true; }

namespace {
bool landGrid() { return gChainPathHooks.hasLandGrid && gChainPathHooks.hasLandGrid(); }
void setPathCell(S32 x, S32 y, F32 weight)
{
  if (gChainPathHooks.setCell)
    gChainPathHooks.setCell(x, y, weight, weight == 0.0f);
}
} // namespace

void KVChainObj::InitializePathRegion()
{
  KVChainObj *head = FindFirstPiece();
  detGrid *grid = ::getDetailGrid();
  // Once weights are saved a second call must do nothing, or it would save the values written
  // below in place of the real ones.
  if (head->mClearRegion || !landGrid() || head->mWeightsSaved)
    return;
  const RectI &r = head->mRegion;
  head->mSavedWeights.clear();
  for (S32 x = r.point.x; x < r.point.x + r.extent.x; ++x)
    for (S32 y = r.point.y; y < r.point.y + r.extent.y; ++y) {
      const bool inside = grid && grid->contains(x, y);
      // Cells off the grid get an entry too, because PlacePathRegion finds weights by counting
      // cells in this same order. The region must therefore not change between the two calls.
      head->mSavedWeights.push_back(inside ? grid->getTile(x, y)->weight : 0.0f);
      if (!inside)
        continue;
      bf2terr::detailTile &tile = *grid->getTile(x, y);
      tile.state = tile.blocked ? 0 : 1;
      tile.weight = tile.blocked ? 0.0f : 1.0f;
      setPathCell(x, y, tile.weight);
    }
  head->mWeightsSaved = true;
}

void KVChainObj::BlockPathRegion()
{
  KVChainObj *head = FindFirstPiece();
  detGrid *grid = ::getDetailGrid();
  // Runs only after InitializePathRegion has saved the weights, since it overwrites them.
  if (head->mClearRegion || !landGrid() || !head->mWeightsSaved || !grid)
    return;
  const RectI &r = head->mRegion;
  for (S32 x = r.point.x; x < r.point.x + r.extent.x; ++x)
    for (S32 y = r.point.y; y < r.point.y + r.extent.y; ++y)
      if (grid->contains(x, y)) {
        bf2terr::detailTile &tile = *grid->getTile(x, y);
        if (tile.blocked || tile.water) {
          tile.weight = 0.0f;
          tile.state = 0;
          setPathCell(x, y, 0.0f);
        }
      }
  if (gChainPathHooks.rebuildRegions)
    gChainPathHooks.rebuildRegions(r);
  Point3F door = getPosition();
  // The position is read again on failure because the hook received door itself and may have
  // changed it.
  if (!(gGameObjHooks.doorPosition && gGameObjHooks.doorPosition(head, door)))
    door = getPosition();
  const Point2I doorCell = ::worldToDetailCell(door.x, door.y);
  const F32 turn = std::fmod(std::fabs(GetFootprintRotation()), F32(2.0 * M_PI));
  // A rotation of 0 or half a turn either way counts as along x; a quarter turn gives the other
  // axis.
  const bool alongX = std::fabs(turn) < 0.0001f || std::fabs(turn - F32(M_PI)) < 0.0001f;
  if (gChainPathHooks.scatter)
    gChainPathHooks.scatter(r, doorCell, alongX, !alongX);
}

void KVChainObj::PlacePathRegion()
{
  KVChainObj *head = FindFirstPiece();
  detGrid *grid = ::getDetailGrid();
  if (head->mClearRegion || !landGrid())
    return;
  const RectI &r = head->mRegion;
  if (head->mWeightsSaved && grid) {
    size_t i = 0;
    for (S32 x = r.point.x; x < r.point.x + r.extent.x; ++x)
      for (S32 y = r.point.y; y < r.point.y + r.extent.y; ++y, ++i)
        if (grid->contains(x, y) && i < head->mSavedWeights.size()) {
          // The weights go back before rebuildRegions is called, so the rebuild sees the restored
          // values.
          grid->getTile(x, y)->weight = head->mSavedWeights[i];
          setPathCell(x, y, head->mSavedWeights[i]);
        }
  }
  head->mSavedWeights.clear();
  head->mWeightsSaved = false;
  if (gChainPathHooks.rebuildRegions)
    gChainPathHooks.rebuildRegions(r);
  // Marking the region empty makes the other path methods return early until ExtendPathRegion is
  // called again.
  head->mClearRegion = true;
}

void KVChainObj::RemovePathRegion()
{
  KVChainObj *head = FindFirstPiece();
  if (head->mClearRegion || !landGrid())
    return;
  if (gChainPathHooks.rebuildRegions)
    gChainPathHooks.rebuildRegions(head->mRegion);
  head->mClearRegion = true;
}

} // namespace KVG
