/*
 * Answers spatial questions from the object and detail grids: which objects lie near a point, how
 * high the ground is, what is inside the round world and whether a chain's cells are free. The two
 * searches append to a list the caller owns and leave it alone on bad input. markWorldBorderRing
 * sets the terrain's world radius, which isInWorld tests against, and zeroes weights that the
 * target search treats as barriers. Grid bounds are used with an exclusive high corner throughout.
 */
#include "terrain/objectSearch.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

#include "collision/collision.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "platform/platform.h"
#include "sim/netConnection.h"
#include "sim/sceneObject.h"
#include "terrain/footPrint.h"
#include "terrain/gridObject.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"

namespace bf2terr {

namespace {
constexpr U32 kWalkingObjectType = 0x2000000;

S32 clampInto(S32 v, S32 low, S32 high) { return v < low ? low : (v > high ? high : v); }
} // namespace

// Candidates come from the object cells under the sphere's square, and each is then tested by its
// own bounding sphere, so an object registered on none of those cells is not found.
void getObjectsInSphere(const Point3F &centre, F32 radius, GridObjectList *list)
{
  objGrid *grid = getObjectGrid();
  if (!list || !grid || radius < 0.0f)
    return;
  const RectI &b = grid->bounds;
  const Point2I lo = worldToObjectCell(centre.x - radius, centre.y - radius);
  const Point2I hi = worldToObjectCell(centre.x + radius, centre.y + radius);
  // Both corners are clamped to the same range, so a sphere wholly off the grid gives an empty
  // loop instead of a bad tile access.
  const S32 x0 = clampInto(lo.x, b.point.x, b.extent.x), y0 = clampInto(lo.y, b.point.y, b.extent.y);
  const S32 x1 = clampInto(hi.x, b.point.x, b.extent.x), y1 = clampInto(hi.y, b.point.y, b.extent.y);
  std::vector<S32> looked;
  for (S32 x = x0; x < x1; ++x)
    for (S32 y = y0; y < y1; ++y)
      for (S32 id : grid->getTile(x, y)->objectIds) {
        // An object is listed on every cell it covers; remembering the ids tests it once.
        bool seen = false;
        for (S32 other : looked)
          seen = seen || other == id;
        if (seen)
          continue;
        looked.push_back(id);
        GridObject *object = findGridObject(id);
        if (!object)
          continue;
        const SphereF sphere = object->getGridBoundingSphere();
        const F32 reach = sphere.radius + radius;
        // Squared lengths avoid a root, and spheres that just touch count: radii 3 and 4 reach a
        // distance of 7.
        if ((sphere.center - centre).lenSquared() <= reach * reach)
          list->addGridObject(object);
      }
}

// Marks a disc of detail cells, then floods outwards from the building's cell through the marked
// ones. An object is therefore found when a walkable path inside the disc leads to one of its
// cells, not by distance alone.
void getTargetObjectsInRadius(GridObject *building, F32 radius, GridObjectList *list)
{
  detGrid *grid = getDetailGrid();
  if (!building || !list || !grid || !building->isTargetBuilding())
    return;
  const S32 r = S32(radius);
  if (r < 0)
    return;
  const S32 n = 2 * r + 1;
  std::vector<S32> limit(static_cast<size_t>(n));
  for (S32 i = 0; i < n; ++i) {
    const F64 angle = n > 1 ? F64(i) * M_PI / F64(n - 1) : 0.0;
    // Each entry is the first column marked in its row, mirrored at the other end. For radius 4
    // there are 9 rows: the middle one gets 4 - 4 + 1 = 1 and marks columns 1 to 7, while row 2
    // gets 4 - 2 + 1 = 3 and marks 3 to 5.
    limit[size_t(i)] = r - S32(F64(radius) * std::sin(angle) + 0.0001) + 1;
  }
  const Point3F pos = building->getGridPosition();
  const Point2I c = worldToDetailCell(pos.x, pos.y);
  Point2I min = worldToDetailCell(pos.x - radius, pos.y - radius);
  Point2I max = worldToDetailCell(pos.x + radius, pos.y + radius);
  if (!(r & 1))
    min = min + Point2I(1, 1);
  const RectI &b = grid->bounds;
  max.x = clampInto(max.x, b.point.x + 1, b.extent.x - 2), max.y = clampInto(max.y, b.point.y + 1, b.extent.y - 2);
  min.x = clampInto(min.x, b.point.x + 1, b.extent.x - 2), min.y = clampInto(min.y, b.point.y + 1, b.extent.y - 2);
  // Rows outside the table (a clamped or tiny disc) select nothing.
  auto rowLimit = [&](S32 y) -> S32 {
    const S32 k = r + y - c.y;
    return k >= 0 && k < n ? limit[size_t(k)] : n;
  };
  auto setLimit = [&](S32 y, S32 value) {
    const S32 k = r + y - c.y;
    if (k >= 0 && k < n)
      limit[size_t(k)] = value;
  };
  // A limit of r + 1 selects no column, so the first and last rows are written as zeros and the
  // flood cannot pass through them to tiles whose marks this search did not set.
  setLimit(min.y, r + 1);
  setLimit(max.y, r + 1);
  for (S32 y = min.y; y <= max.y; ++y) {
    if (!grid->contains(min.x, y))
      continue;
    const S32 l = rowLimit(y);
    // Zeros are written as well as ones, which clears marks left in these cells by an earlier
    // search.
    for (S32 k = 0; k < n && grid->contains(min.x + k, y); ++k)
      grid->getTile(min.x + k, y)->searchMark = (l <= k && k < n - l) ? 1 : 0;
  }
  if (c.x < min.x || c.x > max.x || c.y < min.y || c.y > max.y || !grid->contains(c.x, c.y))
    return;
  const S32 self = building->getGridId();
  std::deque<Point2I> queue;
  // The start cell is taken whatever its mark or weight. Marks are cleared on queueing, so a cell
  // enters the queue once.
  grid->getTile(c.x, c.y)->searchMark = 0;
  queue.push_back(c);
  while (!queue.empty()) {
    const Point2I cell = queue.front();
    queue.pop_front();
    for (const bf2terr::detailTile::Occupant &occupant : grid->getTile(cell.x, cell.y)->occupants) {
      if (list->containsGridObject(occupant.objectId))
        continue;
      GridObject *object = findGridObject(occupant.objectId);
      if (!object || !building->targetAccepts(object))
        continue;
      if (object->isBuilding() || (object->hasPropComponent() && object->isPropReady()))
        list->addGridObject(object);
    }
    const Point2I steps[4] = {Point2I(1, 0), Point2I(0, 1), Point2I(-1, 0), Point2I(0, -1)};
    for (const Point2I &step : steps) {
      const Point2I next = cell + step;
      if (!grid->contains(next.x, next.y))
        continue;
      bf2terr::detailTile *tile = grid->getTile(next.x, next.y);
      // Weight 0 blocks the flood, except on the building's own cells, which it must cross to get
      // out of the footprint.
      if (tile->searchMark && (tile->weight != 0.0f || tile->hasOccupant(self))) {
        tile->searchMark = 0;
        queue.push_back(next);
      }
    }
  }
}

// A ray from 1000 above to 1000 below the terrain looks for an object of the masked type; a hit
// replaces the terrain height, otherwise that height stands.
F32 getGroundHeightAt(F32 x, F32 y)
{
  const F32 h = getTerrainHeightAt(x, y);
  RayHit hit;
  if (gClientContainer.castRay(Point3F(x, y, h + 1000.0f), Point3F(x, y, h - 1000.0f), kWalkingObjectType, &hit))
    return hit.point.z;
  return h;
}

bool isInWorld(const Point3F &position)
{
  TerrainBlock *terrain = getTerrainBlock();
  if (!terrain)
    return false;
  const F32 radius = terrain->getWorldRadius();
  return (position - getWorldCenterPoint()).lenSquared() <= radius * radius;
}

// Sorts cells by squared distance from the centre. With inner 10 and width 2, up to 100 stays as
// it is, 101 to 144 becomes passable but not placeable, and anything beyond is blocked.
void markWorldBorderRing(F32 width)
{
  TerrainBlock *terrain = getTerrainBlock();
  const F32 inner = getTerrainBorderRadius();
  if (terrain)
    terrain->setWorldRadius(inner + width);
  detGrid *grid = getDetailGrid();
  if (!grid)
    return;
  const TerrainWorldRect rect = getWorldRect();
  const Point2I c = worldToDetailCell((rect.minX + rect.maxX) / 2.0f, (rect.minY + rect.maxY) / 2.0f);
  const S64 innerSq = S64(inner * inner), outerSq = S64((inner + width) * (inner + width));
  for (S32 y = 0; y < grid->height; ++y)
    for (S32 x = 0; x < grid->width; ++x) {
      const S64 dx = x - c.x, dy = y - c.y, d2 = dx * dx + dy * dy;
      if (d2 <= innerSq)
        continue;
      bf2terr::detailTile *tile = grid->getTile(x, y);
      if (d2 > outerSq) {
        // The pathing grid keeps its weights out here.
        if (tile->state != 0) {
          tile->state = 0;
          tile->weight = 0.0f;
        }
      } else {
        tile->state = 1;
      }
    }
}

// Joins the footprints of the object and its following pieces into one rectangle and fails if a
// character stands in it. Without a character list the area counts as free.
bool isChainAreaFree(GridObject *object)
{
  footPrint *footprint = object ? object->getGridFootprint() : nullptr;
  if (!object || !object->hasGameObjData() || !footprint)
    return false;
  const Point2I origin = footprintOrigin(object->getGridPosition(), *footprint);
  S32 x = origin.x, y = origin.y, w = footprint->width, h = footprint->height;
  const bool alongX = object->getChainDirection() != 0;
  S32 hops = 0;
  // The hop limit ends a chain that loops back to a piece other than the first.
  for (GridObject *piece = object->getNextChainPiece(); piece && piece != object && hops < 65536;
       piece = piece->getNextChainPiece(), ++hops) {
    const footPrint *more = piece->getGridFootprint();
    if (!more)
      continue;
    if (alongX) {
      // Each piece extends the low side: a width of 2 at x = 10 with two more pieces of width 2
      // becomes x = 6, w = 6.
      w += more->width;
      x -= more->width;
    } else {
      y -= more->height;
      h += more->height;
    }
  }
  const std::vector<Point2I> *cells = gGridGameHooks.characterCells ? gGridGameHooks.characterCells() : nullptr;
  if (!cells)
    return true;
  for (const Point2I &cell : *cells)
    if (cell.x >= x && cell.x < x + w && cell.y >= y && cell.y < y + h)
      return false;
  return true;
}

S32 getBuildingGhostAtPoint(S32 x, S32 y)
{
  detGrid *grid = getDetailGrid();
  if (!grid || !grid->contains(x, y) || grid->getTile(x, y)->state == 3)
    return -1;
  NetConnection *connection = NetConnection::getLocalClientConnection();
  for (const bf2terr::detailTile::Occupant &occupant : grid->getTile(x, y)->occupants) {
    GridObject *object = findGridObject(occupant.objectId);
    if (!object || !object->isBuilding())
      continue;
    const S32 state = object->getBuildingState();
    if (state != 0 && state != 1)
      continue;
    NetObject *net = dynamic_cast<NetObject *>(object->getGridSimObject());
    // The first building in state 0 or 1 decides the answer, even when that is -1 for want of a
    // connection or net object.
    return connection && net ? connection->getGhostIndex(net) : -1;
  }
  return -1;
}

} // namespace bf2terr

using namespace bf2terr;

ConsoleFunction(GetObjects, void, 4, 4, "(\"x y z\", radius, list) - game objects touching the sphere")
{
  GridObjectList *list = findGridObjectList(argv[3]);
  Point3F centre(0.0f, 0.0f, 0.0f);
  // All three coordinates must parse, or the list is left untouched.
  if (!list || std::sscanf(argv[1], "%f %f %f", &centre.x, &centre.y, &centre.z) != 3)
    return;
  getObjectsInSphere(centre, F32(dAtof(argv[2])), list);
}

ConsoleFunction(GetTargetObjects, void, 4, 4, "(building, radius, list) - objects the building reaches")
{
  GridObject *building = findGridObject(argv[1]);
  GridObjectList *list = findGridObjectList(argv[3]);
  if (building && list)
    getTargetObjectsInRadius(building, F32(dAtof(argv[2])), list);
}

ConsoleFunction(KVGIsInWorld, bool, 2, 2, "(object) - whether the object is inside the round world")
{
  SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObject(argv[1]));
  return object && isInWorld(object->getPosition());
}
