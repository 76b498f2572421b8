/*
 * Turns object ids and scene objects into typed game objects and answers queries from them. Ids
 * are resolved through the Sim lookup or the object manager, while objects are narrowed with
 * dynamic_cast, so null and the wrong type look alike to the callers. The file's own state is one
 * function pointer that the building data fills; static initialisation also hands the preview's
 * snap object to two hook tables. Chain snapping and the setters change the objects they are
 * given, the other queries just read.
 */
#include "game/UI/uiGameQuery.h"

#include <cmath>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/UI/kvControl.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "sim/sceneObject.h"
#include "terrain/gridObject.h"
#include "terrain/objectSearch.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "src/kvg/HookList.h"

namespace KVG {

namespace GameQuery {

namespace {

// False when there is no object manager yet, as well as when the object lacks the component.
bool hasComponent(U32 id, S32 cid)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && manager->QueryInterface(id, cid) != nullptr;
}

// Null both for an unknown id and for an object of another type, since dynamic_cast passes null
// through.
KVGameObj *gameObject(U32 id) { return dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))); }

// The ids the terrain's disc search reports, each once.
class IdCollector : public bf2terr::GridObjectList {
public:
  explicit IdCollector(std::vector<U32> &out) : mOut(out) {}
  bool containsGridObject(S32 id) override
  {
    // A linear scan over the caller's vector, so ids that were in it before the search also count
    // as duplicates.
    for (U32 have : mOut)
      if (have == U32(id))
        return true;
    return false;
  }
  void addGridObject(bf2terr::GridObject *object) override
  {
    if (object && !containsGridObject(object->getGridId()))
      mOut.push_back(U32(object->getGridId()));
  }

private:
  std::vector<U32> &mOut;
};

// The placement test and the footprint colour read the preview's snap object.
SimObject *snapObject() { return KVControl::GetSnapObject(); }
// The comma expression sets both hooks as a side effect of initialising this constant; its value,
// true, is not used. Removing the constant as unused would leave both hooks unset.
const bool gSnapHooks = (gGameObjHooks.snapObject = snapObject, bf2terr::gGridGameHooks.snapObject = snapObject, true);

} // namespace

SceneObject *(*gFindSnapTarget)(SceneObject *, const Point3F &, F32 *, bool *) = nullptr;
KV_DECLARE_HOOK(GameQuery::gFindSnapTarget);

bool IsGameObject(U32 id) { return gameObject(id) != nullptr; }

bool HasBuilding(U32 id) { return hasComponent(id, CID_BUILDING) || hasComponent(id, CID_TARGETBUILDING); }

bool HasCharacter(U32 id) { return hasComponent(id, CID_CHARACTER); }

bool HasProp(U32 id) { return hasComponent(id, CID_PROP); }

bool HasCombat(U32 id) { return hasComponent(id, CID_COMBAT); }

S32 Team(U32 id)
{
  KVGameObj *object = gameObject(id);
  return object ? object->GetTeam() : -1;
}

U32 FirstChainPiece(U32 id)
{
  KVChainObj *chain = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(id)));
  return chain ? U32(chain->FindFirstPiece()->getId()) : id;
}

bool ChainCentreOffset(SceneObject *object, Point2F *offset)
{
  KVChainObj *chain = dynamic_cast<KVChainObj *>(object);
  if (chain)
    *offset = chain->CalcCenterOffset();
  return chain != nullptr;
}

// Moves the chain itself through SnapToPoint, then reports how that went. The path-blocked flag is
// updated just when a selected object exists and both end doors are known; in the other cases it
// keeps its earlier value.
S32 ChainEndSnap(SceneObject *object, const Point3F &hit, Point3F *position)
{
  KVChainObj *chain = dynamic_cast<KVChainObj *>(object);
  if (!chain)
    return -1;
  const bool snapped = chain->SnapToPoint(hit);
  // Set before the early return, so a preview that has come loose loses its snapped flag too.
  chain->SetSnapState(snapped);
  if (!snapped)
    return 0;
  *position = chain->getPosition();
  // The selection belongs to the scripts, so it is asked for by calling a script function. Without
  // that function, or with an empty answer, the snap counts as a plain success (1).
  const char *picked = Con::isFunction("getSelectedObject") ? Con::executeFunctionV(2, "getSelectedObject", "0") : "";
  KVGameObj *selected = picked && picked[0] ? dynamic_cast<KVGameObj *>(Sim::findObject(picked)) : nullptr;
  if (!selected)
    return 1;
  KVChainObj *first = chain->FindFirstPiece(), *last = chain->FindLastPiece();
  Point3F firstDoor, lastDoor;
  const GameObjHooks &hooks = gGameObjHooks;
  // An unset door hook is treated like an end without a door position: the result is 2 and no path
  // is tested.
  if (!hooks.doorPosition || !hooks.doorPosition(first, firstDoor) || !hooks.doorPosition(last, lastDoor)) {
    *position = object->getPosition();
    return 2;
  }
  const Point2F from(selected->getPosition().x, selected->getPosition().y);
  // One reachable door is enough. Without a path hook the chain counts as not connected, so its
  // first piece is marked blocked.
  const bool connected = hooks.pathConnected && (hooks.pathConnected(from, Point2F(firstDoor.x, firstDoor.y)) ||
                                                 hooks.pathConnected(from, Point2F(lastDoor.x, lastDoor.y)));
  first->SetPathBlocked(!connected);
  return 1;
}

// The client's ghost of the first building being placed or built (states 0
// and 1) on the detail cell under the point.
SceneObject *BuildingGhostAt(const Point3F &point)
{
  const Point2I cell = worldToDetailCell(point.x, point.y);
  const S32 index = bf2terr::getBuildingGhostAtPoint(cell.x, cell.y);
  NetConnection *connection = NetConnection::getConnectionToServer();
  // The grid gives a ghost index, which means something only to the connection to the server; a
  // negative index means no building on the cell.
  if (index < 0 || !connection)
    return nullptr;
  return dynamic_cast<SceneObject *>(connection->resolveGhost(index));
}

// The three grid modes snap to a cell of their own grid and take the height from its conversion. A
// mode outside the enum keeps xy unsnapped and gets its height from a ground ray.
Point3F GridCellPoint(S32 mode, const Point2F &xy)
{
  switch (mode) {
  case SnapGridDetail: {
    const Point2I cell = worldToDetailCell(xy.x, xy.y);
    return detailCellToWorld(cell.x, cell.y);
  }
  case SnapGridObject: {
    const Point2I cell = worldToObjectCell(xy.x, xy.y);
    return objectCellToWorld(cell.x, cell.y);
  }
  case SnapGridTerrain: {
    const Point2I cell = worldToTerrainCell(xy.x, xy.y);
    return terrainCellToWorld(cell.x, cell.y);
  }
  default:
    return Point3F(xy.x, xy.y, getTerrainHeightAt(xy.x, xy.y));
  }
}

F32 TerrainHeightAt(const Point2F &xy) { return getTerrainHeightAt(xy.x, xy.y); }

bool CanPlace(SceneObject *object) { return bf2terr::canPlaceObject(dynamic_cast<KVGameObj *>(object)); }

// The outputs are written only on success, so a caller must not read them after false.
bool PlacementInfo(SceneObject *object, S32 *snapGrid, bool *waterPlace, Point2F *offset, F32 *rotation)
{
  KVGameObj *game = dynamic_cast<KVGameObj *>(object);
  if (!game || !game->GetData())
    return false;
  *snapGrid = game->GetData()->snapGrid;
  *waterPlace = game->GetData()->waterPlace;
  *offset = game->GetFootprint().offset;
  *rotation = game->GetFootprint().rotation;
  return true;
}

SceneObject *FindSnapTarget(SceneObject *preview, const Point3F &hit, F32 *rotation, bool *snapRotation)
{
  // Until the hook is filled the answer is null, and rotation and snapRotation stay as the caller
  // left them.
  return gFindSnapTarget ? gFindSnapTarget(preview, hit, rotation, snapRotation) : nullptr;
}

void SetRotationZ(SceneObject *object, F32 rotation)
{
  if (KVGameObj *game = dynamic_cast<KVGameObj *>(object))
    game->SetRotationZ(rotation, true);
}

void SetAttachedObject(SceneObject *preview, U32 attachedId)
{
  if (KVGameObj *game = dynamic_cast<KVGameObj *>(preview))
    game->SetAttachedObject(S32(attachedId));
}

void SameKindCandidates(U32 id, std::vector<U32> &out)
{
  // Cleared before the checks, so a missing database or an unknown id yields an empty list and not
  // the previous result.
  out.clear();
  KVObjectDatabase *database = KVObjectDatabase::Find();
  if (!database || !gameObject(id))
    return;
  // A later kind replaces an earlier one.
  S32 list = -1;
  // The tests are separate ifs on purpose of order: an object with both a building and a character
  // component ends up with the character list. With none of the three, list stays -1 and out stays
  // empty.
  if (HasBuilding(id))
    list = KVObjectDatabase::ClientBuildings;
  if (HasCharacter(id))
    list = KVObjectDatabase::ClientCharacters;
  if (HasProp(id))
    list = KVObjectDatabase::ClientProps;
  const KVGameObjList *objects = list >= 0 ? database->GetList(list) : nullptr;
  // GetId returning false marks the end of the list, so no count is needed.
  for (U32 i = 0, member; objects && objects->GetId(i, member); ++i)
    out.push_back(member);
}

// Unlike SameKindCandidates this does not clear out: found ids are appended to what the caller
// passes in.
void TargetObjectsInRadius(U32 target, F32 radius, std::vector<U32> &out)
{
  IdCollector collector(out);
  bf2terr::getTargetObjectsInRadius(gameObject(target), radius, &collector);
}

} // namespace GameQuery

} // namespace KVG
