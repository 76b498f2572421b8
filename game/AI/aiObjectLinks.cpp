#include "game/AI/aiObjectLinks.h"

#include <map>
#include <memory>
#include <typeinfo>

#include "console/sim/simBase.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/cCmpAI.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mMatrix.h"
#include "sim/sceneObject.h"
#include "terrain/terGrid.h"
#include "src/kvg/HookList.h"

namespace KVG {

namespace {

class StandInAgent : public AIPathingAgent {
public:
  explicit StandInAgent(SceneObject *object) : mObject(object), mId(object->getId())
  {
    mPathing.SetOwner(mId);
    mPathing.SetGridName("land");
  }
  bool Alive() const { return !mObject.isNull(); }
  SimObjectId GetAgentId() const override { return mId; }
  Point2F GetPosition() const override
  {
    const Point3F p = mObject ? mObject->getPosition() : Point3F(0, 0, 0);
    return Point2F(p.x, p.y);
  }
  // Stores the move; the object itself changes position in Advance.
  void MoveToDestination(const Point2F &point, F32 speed) override
  {
    mTarget = point;
    mSpeed = speed;
    mMoving = true;
  }
  void ClearMove() override { mMoving = false; }
  void HoldPosition() override { mMoving = false; }
  AIPathing *GetPathing() override { return &mPathing; }
  void PerformMove(const Point2F &point, S32) override { mPathing.FindPath(point); }

  // Spends speed times seconds as a walking budget that may span several moves. With speed 2 and
  // 0.5 seconds the budget is 1: a target 3 away is approached by a third of the way, while one
  // 0.4 away is reached and 0.6 is left for a move set by AdvanceWaypoint.
  void Advance(F32 seconds)
  {
    F32 distance = mSpeed * seconds;
    // A target already reached uses up no distance, so the step cap is what ends a chain of such
    // moves.
    for (S32 steps = 0; mMoving && distance > 0.0f && steps < 4096 && Alive(); steps++) {
      const Point2F at = GetPosition(), d = mTarget - at;
      const F32 length = d.len();
      Point2F next = mTarget;
      if (length > distance)
        next = at + d * (distance / length);
      distance -= length > distance ? distance : length;
      mObject->setPosition(Point3F(next.x, next.y, getTerrainHeightAt(next.x, next.y)));
      mPathing.OnPositionChanged(next);
      if (next == mTarget)
        mPathing.AdvanceWaypoint();
    }
  }

private:
  SimObjectPtr<SceneObject> mObject;
  SimObjectId mId;
  AIPathing mPathing;
  Point2F mTarget{0, 0};
  F32 mSpeed = 0.0f;
  bool mMoving = false;
};

std::map<SimObjectId, std::unique_ptr<StandInAgent>> &StandIns()
{
  static std::map<SimObjectId, std::unique_ptr<StandInAgent>> agents;
  return agents;
}

// Agents their owners keep, by id.
std::map<SimObjectId, AIPathingAgent *> &Listed()
{
  static std::map<SimObjectId, AIPathingAgent *> agents;
  return agents;
}

// Drops the entry of a vanished object on the way, so a returned pointer holds until its entry is
// erased or the table cleared.
AIPathingAgent *FindStandIn(SimObjectId id)
{
  auto it = StandIns().find(id);
  if (it == StandIns().end())
    return nullptr;
  if (!it->second->Alive()) {
    StandIns().erase(it);
    return nullptr;
  }
  return it->second.get();
}

} // namespace

AIPathingAgent *FindComponentAgent(SimObjectId id)
{
  ObjectMan *objects = ObjectMan::Find();
  IComponent *component = objects ? objects->QueryInterface(U32(id), CID_AI) : nullptr;
  if (!component)
    return nullptr;
  // The plain AI component by its type alone.
  CCmpAI *ai = typeid(*component) == typeid(CCmpAI) ? static_cast<CCmpAI *>(component) : dynamic_cast<CCmpAI *>(component);
  return ai ? ai->GetAgent() : nullptr;
}

AIPathingAgent *FindPathingAgent(SimObjectId id)
{
  if (AIPathingAgent *agent = FindComponentAgent(id))
    return agent;
  auto listed = Listed().find(id);
  return listed != Listed().end() ? listed->second : FindStandIn(id);
}

// Listing an id again replaces its agent. The pointer is not owned, so the owner must unlist it
// before destroying the agent.
void ListPathingAgent(AIPathingAgent *agent)
{
  if (agent)
    Listed()[agent->GetAgentId()] = agent;
}

void UnlistPathingAgent(SimObjectId id) { Listed().erase(id); }

AIPathingAgent *MakeStandInAgent(SimObjectId id)
{
  if (AIPathingAgent *agent = FindComponentAgent(id))
    return agent;
  if (AIPathingAgent *agent = FindStandIn(id))
    return agent;
  SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObjectById(id));
  if (!object || object->isClientObject())
    return nullptr;
  auto &slot = StandIns()[id];
  slot = std::make_unique<StandInAgent>(object);
  return slot.get();
}

void AdvanceStandInAgents(F32 seconds)
{
  for (auto it = StandIns().begin(); it != StandIns().end();) {
    if (!it->second->Alive()) {
      // erase hands back the next entry, so the loop must not step again here.
      it = StandIns().erase(it);
      continue;
    }
    it->second->Advance(seconds);
    ++it;
  }
}

void ClearStandInAgents() { StandIns().clear(); }
void RepathAroundRect(S32 column, S32 row, S32 width, S32 height)
{
  if (ObjectMan *manager = ObjectMan::Find())
    manager->RepathAIAroundRect(RectI(column, row, width, height));
}

// Both hooks stay null until a component fills them, so test them before a call.
bool (*gCharacterInfo)(U32, AICharacterInfo &) = nullptr;
KV_DECLARE_HOOK(gCharacterInfo);
void (*gServerBuildings)(S32, std::vector<AIBuildingInfo> &) = nullptr;
KV_DECLARE_HOOK(gServerBuildings);

S32 SaveIdOfObject(S32 objectId)
{
  KVGameObj *object = objectId ? dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(objectId))) : nullptr;
  // An object that is not saved (save id below 1) is written as none.
  return object && object->GetSaveID() > 0 ? object->GetSaveID() : 0;
}

S32 ObjectOfSaveId(S32 saveId)
{
  KVGameObj *object = saveId ? KVSaveManager::FindSavedGameObject(saveId) : nullptr;
  return object ? S32(object->getId()) : 0;
}

} // namespace KVG
