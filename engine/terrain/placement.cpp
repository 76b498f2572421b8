/*
 * Decides whether an object may stand on the map and writes its footprint into, or takes it out
 * of, the detail and object grids. Each detail cell holds a two-bit state, bit 1 for walkable and
 * bit 2 for placeable, plus a path weight and a list of occupants with the footprint value each
 * one wrote. Marking masks the state cell by cell, while removal rebuilds it from the remaining
 * occupants and the ground. Testing, marking and removal share footprintOrigin, so an object has
 * to keep its position from marking until removal. Both marking and removal end by updating the
 * path regions.
 */
#include "terrain/placement.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "platform/platform.h"
#include "terrain/fogScene.h"
#include "terrain/footPrint.h"
#include "terrain/gridObject.h"
#include "terrain/terGrid.h"
#include "terrain/texFootprint.h"
#include "platform/hookList.h"

namespace bf2terr {

// Each hook is tested before it is called. With snapObject unset, a building that has snap
// placements is refused; with missionLoading unset, the code acts as if no mission were loading;
// with scatterFromRect unset, placing goes on without the notice.
GridGameHooks gGridGameHooks;

namespace {
// Starts false, so an object with texture changes and no verdict of its own is refused until
// setLastPlacementResult has stored true.
bool gLastPlacementResult = false;

// "true" in any case or a non-zero number.
bool scriptBool(const char *text) { return !dStricmp(text, "true") || dAtoi(text) != 0; }

// Whether another object's footprint cell over detail cell (x, y) is bound
// to the road texture.
bool occupantOnRoad(S32 id, S32 x, S32 y)
{
  GridObject *other = findGridObject(id);
  footPrint *footprint = other ? other->getGridFootprint() : nullptr;
  if (!footprint || !footprint->hasCells())
    return false;
  // The origin comes from the other object's current position, so (i, j) is the footprint cell it
  // marked here only while it has not moved since.
  const Point2I origin = footprintOrigin(other->getGridPosition(), *footprint);
  const S32 i = x - origin.x, j = y - origin.y;
  if (i < 0 || j < 0 || i >= footprint->width || j >= footprint->height)
    return false;
  return other->getBoundTexture(footprint->getCell(i, j)->value) == getRoadTextureIndex();
}
} // namespace

S32 GridObject::getGridId()
{
  SimObject *object = getGridSimObject();
  // 0 stands for an object without a SimObject.
  return object ? S32(object->getId()) : 0;
}

GridObject *findGridObject(const char *idOrName)
{
  // The cast gives null both for a name that is not found and for a SimObject that is not a
  // GridObject, so callers need one null test.
  return idOrName ? dynamic_cast<GridObject *>(Sim::findObject(idOrName)) : nullptr;
}

GridObject *findGridObject(S32 id) { return dynamic_cast<GridObject *>(Sim::findObjectById(SimObjectId(id))); }

GridObjectList *findGridObjectList(const char *idOrName)
{
  return idOrName ? dynamic_cast<GridObjectList *>(Sim::findObject(idOrName)) : nullptr;
}

bool getLastPlacementResult() { return gLastPlacementResult; }
void setLastPlacementResult(bool placeable) { gLastPlacementResult = placeable; }

Point2I footprintOrigin(const Point3F &position, const footPrint &footprint)
{
  // Floor rather than truncation keeps the remainder between 0 and 1 for negative centres too. A
  // centre of -1.5 splits into -2 and 0.5: the position is shifted by 0.5 before the cell lookup,
  // and then 2 is added to the cell.
  const F32 wholeX = std::floor(footprint.center.x), wholeY = std::floor(footprint.center.y);
  const Point2I cell = worldToDetailCell(position.x - (footprint.center.x - wholeX),
                                         position.y - (footprint.center.y - wholeY));
  return Point2I(cell.x - S32(wholeX), cell.y - S32(wholeY));
}

// Stops at the first cell that fails. A cell outside the grid or an inactive footprint cell fails
// the whole test, although marking merely skips such cells.
bool testFootprintOnDetailGrid(S32 x0, S32 y0, const footPrint &footprint, S32 mode)
{
  detGrid *grid = getDetailGrid();
  for (S32 j = 0; j < footprint.height; ++j)
    for (S32 i = 0; i < footprint.width; ++i) {
      const S32 x = x0 + i, y = y0 + j;
      if (!grid || !grid->contains(x, y))
        return false;
      const footPrintCell *cell = footprint.getCell(i, j);
      if (!cell->active)
        return false;
      switch (grid->getTile(x, y)->state) {
      case 0:
        // A closed cell accepts only a value with both low bits set. Such a value takes nothing
        // away when it is masked in: 3 and 7 pass, 1 and 2 do not.
        if (cell->value % 4 != 3)
          return false;
        break;
      case 1:
        // On a walkable-only cell, anything but a character must leave the cell walkable, so its
        // value needs bit 1.
        if (mode != 1 && !(cell->value & 1))
          return false;
        break;
      case 2:
        // The reverse case: a character on a placeable-only cell needs bit 1 in its value, while
        // other objects pass with any value.
        if (mode != 2 && !(cell->value & 1))
          return false;
        break;
      default:
        break;
      }
    }
  return true;
}

// Goes from the special cases to the general one. A chain object answers for itself, and a link
// object needs its linked objects to pass before it is tested in turn. After that come the
// object's own verdict, the preview result for objects that change textures, and last the
// footprint test.
bool canPlaceObject(GridObject *object)
{
  if (!object)
    return false;
  if (object->isChainObj())
    return object->getChainCanPlace();
  if (object->isLinkObj()) {
    for (S32 k = 0; k < object->getLinkCount(); ++k)
      if (!canPlaceObject(object->getLinkObj(k)))
        return false;
  }
  if (!object->hasGameObjData())
    return false;
  // An object that checks its own placement is checked here and now; the
  // preview's last verdict only colours the preview.
  const S32 own = object->computeGridPlacement();
  // A negative result means the object has no verdict of its own and the general tests below
  // decide; 0 refuses it and a positive value accepts it, subject to the snap check for buildings.
  if (own >= 0) {
    if (own == 0)
      return false;
    if (object->isBuilding() && object->getSnapPlacementCount() > 0)
      return gGridGameHooks.snapObject && gGridGameHooks.snapObject();
    return true;
  }
  if (object->hasTextureChanges())
    return gLastPlacementResult;
  footPrint *footprint = object->getGridFootprint();
  if (!footprint)
    return false;
  const Point2I origin = footprintOrigin(object->getGridPosition(), *footprint);
  if (object->isBuilding()) {
    // A building is tested on its own footprint, not on whatever the
    // preview showed last.
    if (!testFootprintOnDetailGrid(origin.x, origin.y, *footprint, 2))
      return false;
    if (object->getSnapPlacementCount() > 0)
      return gGridGameHooks.snapObject && gGridGameHooks.snapObject();
    return true;
  }
  return testFootprintOnDetailGrid(origin.x, origin.y, *footprint, object->isCharacter() ? 1 : 2);
}

void placeObjectOnGrids(GridObject *object, bool notifyAI)
{
  if (!object)
    return;
  if (object->isLinkObj()) {
    if (object->isLinkPlaced())
      return;
    // Set before the recursion, so objects linked in a circle come back to a placed object and
    // stop, and placing a link object twice marks it once.
    object->setLinkPlaced(true);
    for (S32 k = 0; k < object->getLinkCount(); ++k)
      placeObjectOnGrids(object->getLinkObj(k), false);
  }
  footPrint *footprint = object->getGridFootprint();
  if (!object->hasGameObjData() || !footprint)
    return;
  const Point2I origin = footprintOrigin(object->getGridPosition(), *footprint);
  markFootprintOnGrids(origin.x, origin.y, object, *footprint);
  object->setPlaceFootprint(true);
  if (notifyAI && !object->isChainObj() && gGridGameHooks.scatterFromRect) {
    // A building is left by its door, so the scatter starts from there; other objects use their
    // own position. Linked objects were placed with notifyAI false, which leaves one notice for
    // the whole group.
    const Point3F from = object->isBuilding() ? object->getDoorPosition() : object->getGridPosition();
    gGridGameHooks.scatterFromRect(RectI(origin.x, origin.y, footprint->width, footprint->height),
                                   worldToDetailCell(from.x, from.y), 1, 0, 0);
  }
  unfogGameObject(object);
}

void markFootprintOnGrids(S32 x0, S32 y0, GridObject *object, const footPrint &footprint)
{
  detGrid *grid = getDetailGrid();
  if (!object || !object->hasGameObjData() || !grid)
    return;
  const S32 roadVariable = readRoadTextureVariable();
  const S32 id = object->getGridId();
  const bool chain = object->isChainObj();
  const bool builtOver = object->canBeBuiltOver();
  const bool clearOccupants = !(object->hasPropComponent() && object->hasPropText());
  objGrid *objects = getObjectGrid();
  // Ids already looked at anywhere under this footprint. An occupant that spans several cells is
  // judged at the first one and passed over at the rest.
  std::unordered_set<S32> seen;
  for (S32 j = 0; j < footprint.height; ++j)
    for (S32 i = 0; i < footprint.width; ++i) {
      const S32 x = x0 + i, y = y0 + j;
      const footPrintCell *cell = footprint.getCell(i, j);
      if (!grid->contains(x, y) || !cell->active)
        continue;
      bf2terr::detailTile *tile = grid->getTile(x, y);
      const S32 v = cell->value;
      if (clearOccupants) {
        for (size_t k = 0; k < tile->occupants.size();) {
          const S32 other = tile->occupants[k].objectId;
          if (other == id || !seen.insert(other).second) {
            ++k;
            continue;
          }
          GridObject *occupant = findGridObject(other);
          // While a mission loads, occupants stay even if they can be built over.
          const bool loading = gGridGameHooks.missionLoading && gGridGameHooks.missionLoading();
          if (!occupant || !occupant->canBeBuiltOver() || loading) {
            ++k;
            continue;
          }
          // Its removal shrinks this list: the same position is looked at again.
          removeObjectFromGrids(occupant, false);
          // Deleted only after it has left the grids, because the removal still needs its
          // footprint, position and id.
          if (SimObject *sim = occupant->getGridSimObject())
            sim->deleteObject();
        }
      }
      const S32 bound = object->getBoundTexture(v);
      if (chain) {
        // A chain object sets the state outright. The other branches only mask it, so they can
        // take bits away but never give any back.
        tile->state = v;
      } else if (bound == getRoadTextureIndex()) {
        // Road keeps the walkable bit and drops the placeable one: state 3 becomes 1, and state 2
        // becomes 0.
        tile->state &= 1;
        tile->onRoad = 1;
      } else {
        // For an object that can be built over, bit 2 is left as it was. A value of 1 on state 3
        // then gives 3 & 3 = 3, where another object would give 3 & 1 = 1.
        tile->state &= builtOver ? (v | 2) : v;
        tile->onRoad = 0;
      }
      // The value is stored with the id because clearFootprintFromGrids rebuilds the state from
      // the values of the occupants that stay.
      tile->occupants.insert(tile->occupants.begin(), {id, v});
      const bool passable = (tile->state & 1) || bound == roadVariable;
      tile->weight = !passable ? 0.0f : (tile->onRoad ? kRoadWeight : 1.0f);
      if (!chain)
        updatePathingCell(x, y, tile->weight);
      // An object cell covers two by two detail cells: (6, 4) and (7, 5) both fall on (3, 2). The
      // search keeps the id from being listed up to four times there.
      if (objects && objects->contains(x >> 1, y >> 1)) {
        std::vector<S32> &ids = objects->getTile(x >> 1, y >> 1)->objectIds;
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
          ids.push_back(id);
      }
    }
  const RectI area(x0, y0, footprint.width, footprint.height);
  if (chain)
    object->extendPathRegion(area);
  else
    rebuildPathingRegions(area);
}

void removeObjectFromGrids(GridObject *object, bool restoreTextures)
{
  if (!object)
    return;
  if (object->isLinkObj()) {
    if (!object->isLinkPlaced())
      return;
    object->setLinkPlaced(false);
    for (S32 k = 0; k < object->getLinkCount(); ++k)
      removeObjectFromGrids(object->getLinkObj(k), false);
  }
  footPrint *footprint = object->getGridFootprint();
  if (!object->hasGameObjData() || !footprint)
    return;
  // Computed afresh from the current position, so the object has to be removed before it is moved;
  // otherwise the cells it marked keep its id and state.
  const Point2I origin = footprintOrigin(object->getGridPosition(), *footprint);
  clearFootprintFromGrids(origin.x, origin.y, object, *footprint, restoreTextures);
  object->setPlaceFootprint(false);
}

// Builds a new tile for each covered cell instead of undoing the mark, since a masked-out bit does
// not tell which object cleared it. Remaining occupants are masked in first, then the lasting
// terrain flags, then the kind of the ground texture.
void clearFootprintFromGrids(S32 x0, S32 y0, GridObject *object, const footPrint &footprint, bool restoreTextures)
{
  detGrid *grid = getDetailGrid();
  if (!object || !object->hasGameObjData() || !getTerrainBlock() || !grid)
    return;
  const S32 id = object->getGridId();
  const bool chain = object->isChainObj();
  const bool chainEnd = chain && object->isChainEnd();
  const bool restores = restoreTextures && object->hasTextureChanges();
  objGrid *objects = getObjectGrid();
  bool repainted = false;
  for (S32 j = 0; j < footprint.height; ++j)
    for (S32 i = 0; i < footprint.width; ++i) {
      const S32 x = x0 + i, y = y0 + j;
      if (!grid->contains(x, y) || !footprint.getCell(i, j)->active)
        continue;
      bf2terr::detailTile *tile = grid->getTile(x, y);
      bf2terr::detailTile fresh;
      for (const bf2terr::detailTile::Occupant &occupant : tile->occupants) {
        if (occupant.objectId != id) {
          fresh.state &= occupant.footprint;
          fresh.occupants.insert(fresh.occupants.begin(), occupant);
          // An occupant without bit 1 keeps an unwalkable cell at weight 0. Otherwise a non-zero
          // old weight is carried over, so a road weight is not reset to 1.
          if (!(occupant.footprint & 1) && tile->weight == 0.0f)
            fresh.weight = 0.0f;
          else if (fresh.weight == 1.0f && tile->weight != 0.0f)
            fresh.weight = tile->weight;
          if (occupantOnRoad(occupant.objectId, x, y))
            fresh.onRoad = 1;
        } else if (chain) {
          // Marking a chain object overwrote the state, so its removal sets one again: 3 for a
          // chain end, 1 for other pieces, and 0 where the terrain blocks the cell.
          if (tile->blocked) {
            fresh.state = 0;
            fresh.weight = 0.0f;
          } else {
            fresh.weight = 1.0f;
            fresh.state = chainEnd ? 3 : 1;
          }
        }
      }
      // What cliffs and water tiles put here outlives the object.
      fresh.blocked = tile->blocked;
      fresh.walkOnly = tile->walkOnly;
      fresh.water = tile->water;
      if (fresh.blocked) {
        fresh.state = 0;
        fresh.weight = 0.0f;
      } else if (fresh.walkOnly) {
        fresh.state &= 1;
      }
      if (tile->weight != 0.0f && tile->onRoad) {
        fresh.onRoad = 1;
        fresh.weight = kRoadWeight;
      }
      const Point2I point = detailCellToTerrainCell(x, y);
      S32 kind = getTextureFootprintKind(getTerrainTextureAt(point.x, point.y));
      if (restores && !tile->blocked && !tile->walkOnly) {
        bool painted = false;
        kind = restoreFootprintTexture(x, y, object, painted);
        repainted = repainted || painted;
      }
      fresh.groundKind = kind;
      // The ground has the last word: state 3 on ground of kind 1 becomes 1. A cell left without
      // bit 1 must also lose its weight.
      fresh.state &= kind;
      if (!(fresh.state & 1))
        fresh.weight = 0.0f;
      // Read before the tile is overwritten, so that pathing hears only of cells whose weight has
      // changed.
      const F32 oldWeight = tile->weight;
      *tile = fresh;
      if (tile->weight != oldWeight)
        updatePathingCell(x, y, tile->weight);
      if (objects && objects->contains(x >> 1, y >> 1)) {
        std::vector<S32> &ids = objects->getTile(x >> 1, y >> 1)->objectIds;
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
      }
    }
  const RectI area(x0, y0, footprint.width, footprint.height);
  if (chain)
    object->extendPathRegion(area);
  else
    rebuildPathingRegions(area);
  // Done once after the loop, and only if at least one cell was repainted.
  if (repainted)
    refreshTerrainMaterials(detailCellToTerrainCell(x0, y0),
                            detailCellToTerrainCell(x0 + footprint.width + 3, y0 + footprint.height + 3));
}

void unfogGameObject(GridObject *object)
{
  if (object && object->getTeam() == 1)
    FogScene::GetSingleton()->unfogObject(object);
}

} // namespace bf2terr

using namespace bf2terr;

ConsoleFunction(CanPlaceObject, bool, 2, 2, "(object) - whether the object's footprint may be placed")
{
  GridObject *object = findGridObject(argv[1]);
  return object && canPlaceObject(object);
}

ConsoleFunction(PlaceObject, void, 2, 3, "(object, [notifyAI=true]) - marks the object on the tile grids")
{
  // argc counts the function name, so fewer than three arguments means notifyAI was left out and
  // counts as true.
  if (GridObject *object = findGridObject(argv[1]))
    placeObjectOnGrids(object, argc < 3 || scriptBool(argv[2]));
}

ConsoleFunction(RemoveObject, void, 2, 3, "(object, [restoreTextures=false]) - takes the object off the tile grids")
{
  if (GridObject *object = findGridObject(argv[1]))
    removeObjectFromGrids(object, argc >= 3 && scriptBool(argv[2]));
}

ConsoleFunction(UnfogObject, void, 2, 2, "(object) - reveals the fog round a player object")
{
  unfogGameObject(findGridObject(argv[1]));
}

ConsoleFunction(KVGCanPlaceObject, bool, 1, 1, "() - the placement preview's last result")
{
  return getLastPlacementResult();
}

KV_DECLARE_HOOK_TABLE(bf2terr::gGridGameHooks, scatterFromRect, missionLoading, snapObject, characterCells);
