#include "game/UI/uiGameQuery.h"

#include <cmath>

#include "console/sim/simBase.h"
#include "game/World/ObjectSystem/kvGameObj.h"
#include "game/World/ObjectSystem/objectMan.h"
#include "sim/sceneObject.h"

namespace KVG {

namespace {

bool hasComponent(U32 id, S32 cid)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && manager->QueryInterface(id, cid) != nullptr;
}

KVGameObj *gameObject(U32 id) { return dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))); }

UIGameQuery defaults()
{
  UIGameQuery q{};
  q.isGameObject = [](U32 id) { return gameObject(id) != nullptr; };
  q.hasBuilding = [](U32 id) { return hasComponent(id, CID_BUILDING) || hasComponent(id, CID_TARGETBUILDING); };
  q.hasCharacter = [](U32 id) { return hasComponent(id, CID_CHARACTER); };
  q.hasProp = [](U32 id) { return hasComponent(id, CID_PROP); };
  q.hasCombat = [](U32 id) { return hasComponent(id, CID_COMBAT); };
  q.team = [](U32 id) {
    KVGameObj *object = gameObject(id);
    return object ? object->GetTeam() : -1;
  };
  q.firstChainPiece = [](U32 id) { return id; };
  q.buildingGhostAt = [](const Point3F &) -> SceneObject * { return nullptr; };
  q.gridCellPoint = [](S32, const Point2F &xy) { return Point3F(xy.x, xy.y, 0.0f); };
  q.terrainHeightAt = [](const Point2F &) { return 0.0f; };
  q.canPlace = [](SceneObject *) { return true; };
  q.placementInfo = [](SceneObject *, S32 *, bool *, Point2F *, F32 *) { return false; };
  q.findSnapTarget = [](SceneObject *, const Point3F &, F32 *, bool *) -> SceneObject * { return nullptr; };
  q.setRotationZ = [](SceneObject *, F32) {};
  q.setAttachedObject = [](SceneObject *, U32) {};
  q.sameKindCandidates = [](U32, std::vector<U32> &) {};
  q.targetObjectsInRadius = [](U32, F32, std::vector<U32> &) {};
  return q;
}

UIGameQuery gQuery = defaults();

template <class F> void take(F &to, F from)
{
  if (from)
    to = from;
}

} // namespace

const UIGameQuery &GetUIGameQuery() { return gQuery; }

void SetUIGameQuery(const UIGameQuery &q)
{
  take(gQuery.isGameObject, q.isGameObject);
  take(gQuery.hasBuilding, q.hasBuilding);
  take(gQuery.hasCharacter, q.hasCharacter);
  take(gQuery.hasProp, q.hasProp);
  take(gQuery.hasCombat, q.hasCombat);
  take(gQuery.team, q.team);
  take(gQuery.firstChainPiece, q.firstChainPiece);
  take(gQuery.buildingGhostAt, q.buildingGhostAt);
  take(gQuery.gridCellPoint, q.gridCellPoint);
  take(gQuery.terrainHeightAt, q.terrainHeightAt);
  take(gQuery.canPlace, q.canPlace);
  take(gQuery.placementInfo, q.placementInfo);
  take(gQuery.findSnapTarget, q.findSnapTarget);
  take(gQuery.setRotationZ, q.setRotationZ);
  take(gQuery.setAttachedObject, q.setAttachedObject);
  take(gQuery.sameKindCandidates, q.sameKindCandidates);
  take(gQuery.targetObjectsInRadius, q.targetObjectsInRadius);
}

void ResetUIGameQuery() { gQuery = defaults(); }

} // namespace KVG
