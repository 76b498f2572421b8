// The play view's snap targets from the building data: a preview whose
// building data lists snap-placement data blocks snaps to the first prop or
// other game object of its own side (client or server) of such a block whose position, with the
// preview's footprint offset turned by the object's rotation, lies within
// the snap radius of the point under the mouse. "First" is the object
// database's order: props before other objects, each list in index order.
#include "game/Components/cCmpBuilding.h"
#include "game/UI/kvControl.h"
#include "game/UI/uiGameQuery.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "sim/sceneObject.h"

namespace KVG {

namespace {

enum : U64 { NotListed = U64(2) << 32 };

// The search in progress (main thread only).
SimObjectId gTargetData = 0;
const KVGameObjList *gLists[2] = {nullptr, nullptr};

U64 listOrder(SceneObject *candidate)
{
  const U32 id = candidate->getId();
  for (U64 rank = 0; rank < 2; ++rank) {
    U32 member;
    for (U32 i = 0; gLists[rank] && gLists[rank]->GetId(i, member); ++i)
      if (member == id)
        return (rank << 32) | i;
  }
  return NotListed;
}

bool isTarget(SceneObject *candidate, void *)
{
  KVGameObj *object = dynamic_cast<KVGameObj *>(candidate);
  return object && object->getDataBlock() && object->getDataBlock()->getId() == gTargetData &&
         listOrder(candidate) != NotListed;
}

F32 zRotation(SceneObject *candidate) { return static_cast<KVGameObj *>(candidate)->ComputeZRotation(); }

SceneObject *findSnapTarget(SceneObject *preview, const Point3F &hit, F32 *rotation, bool *snapRotation)
{
  KVGameObj *game = dynamic_cast<KVGameObj *>(preview);
  ICmpBuilding *building = game ? GetBuildingCmp(game->getId()) : nullptr;
  ICmpBuildingData *data = building ? building->GetData() : nullptr;
  KVObjectDatabase *database = KVObjectDatabase::Find();
  if (!data || !database)
    return nullptr;
  *snapRotation = data->mSnapRotation;
  // A client's preview snaps to client objects, a server's to server ones.
  const bool client = preview->isClientObject();
  gLists[0] = database->GetList(client ? KVObjectDatabase::ClientProps : KVObjectDatabase::ServerProps);
  gLists[1] = database->GetList(client ? KVObjectDatabase::ClientOthers : KVObjectDatabase::ServerOthers);
  Container &container = client ? gClientContainer : gServerContainer;
  KVControl::SnapSearch search;
  search.hit = hit;
  search.radius = data->mSnapRadius;
  search.offset = game->GetFootprint().offset;
  search.mask = KVGameObj::GameObjectType;
  search.matches = isTarget;
  search.zRotation = zRotation;
  search.order = listOrder;
  SceneObject *found = nullptr;
  for (SimObjectId target : data->mSnapPlacement) {
    gTargetData = target;
    if (target && (found = KVControl::FindSnapTarget(container, search)) != nullptr)
      break;
  }
  gTargetData = 0;
  gLists[0] = gLists[1] = nullptr;
  if (KVGameObj *object = dynamic_cast<KVGameObj *>(found))
    *rotation = object->GetFootprint().rotation;
  return found;
}

} // namespace

void LinkBuildingSnapTargets() { GameQuery::gFindSnapTarget = findSnapTarget; }

} // namespace KVG
