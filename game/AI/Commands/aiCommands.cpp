/*
 * Turns a target and a selection into an AIParams, a point plus a target id, and hands it with an
 * action name to the objects' AI components. The command listeners read both from the dispatcher's
 * state, and the script functions from their text arguments. Ids and names are resolved to live
 * objects first, and where a building's door matters its point replaces the object's own position.
 * Nearly every path ends in perform; group moves go to AI_Flock::MoveGroup instead. The listeners
 * answer the dispatcher only once kvgAIRegisterCommands has run, and link slots are tested before
 * use because they may still be empty.
 */
#include "game/AI/Commands/aiCommands.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/AI/Combat/combatLinks.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/aiFlocking.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/Utilities/Exception.h"
#include "game/Command/cmdManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/objectMan.h"
#include "src/kvg/HookList.h"

namespace KVG {

AICommandLinks &GetAICommandLinks()
{
  // Built on the first call, so start-up code elsewhere can fill the slots whatever the order of
  // static initialisation.
  static AICommandLinks links;
  return links;
}
KV_DECLARE_HOOK_TABLE(GetAICommandLinks(), getDoor, isUnstaffedWorkplace, isAnimal, hasAbility, getWorkObject, setWorkBuilding);

namespace {
KVGameObj *gameObject(U32 id)
{
  KVGameObj *object = nullptr;
  // Id 0 means no object and is turned away before the lookup; an id that no longer resolves also
  // gives null.
  return id && Sim::findObject(SimObjectId(id), object) ? object : nullptr;
}

// The object's AI component, or null.
ICmpAI *aiOf(U32 object)
{
  ObjectMan *objects = ObjectMan::Find();
  return objects && object ? dynamic_cast<ICmpAI *>(objects->GetInterface(object, IID_AI)) : nullptr;
}

// The object's AI component performs the action.
bool perform(U32 object, const char *action, const AIParams &params)
{
  ICmpAI *ai = aiOf(object);
  // The parameters go by address and are locals or temporaries of the caller, so an action must
  // copy what it needs after the call returns.
  return ai && ai->PerformAction(action, &params);
}

bool defines(U32 object, const char *action)
{
  ICmpAI *ai = aiOf(object);
  return ai && ai->HasActionDefinition(action);
}

// The action an outside entity performs on the object ("aicmd_tar"), or null.
const char *interactAction(KVGameObj *object)
{
  KVGameObjData *data = object ? object->GetData() : nullptr;
  return data && data->aicmd_tar && data->aicmd_tar[0] ? data->aicmd_tar : nullptr;
}

// False when the slot is empty or the link finds no door. Move and attack seed the point with the
// target's position and ignore the result; build, repair, employ and fight fire give up on false.
bool door(U32 object, Point3F *at)
{
  const AICommandLinks &links = GetAICommandLinks();
  return links.getDoor && links.getDoor(object, at);
}

void vocal(U32 object, const char *list)
{
  if (object)
    PlayCombatVocal(object, list);
}

bool hasComponent(U32 object, S32 iid)
{
  ObjectMan *objects = ObjectMan::Find();
  return objects && objects->GetInterface(object, iid) != nullptr;
}

// Takes a snapshot of ids, so an action that changes the list or removes an object cannot upset
// the caller's loop. A null list gives an empty result, and entries that yield no object are
// skipped.
std::vector<SimObjectId> members(KVGameObjList *list)
{
  std::vector<SimObjectId> ids;
  for (U32 i = 0; list && i < list->GetSize(); ++i) {
    KVGameObj *object = nullptr;
    if (list->GetObject(i, &object))
      ids.push_back(object->getId());
  }
  return ids;
}

// The object's own path follower reaches the point.
bool reachable(U32 object, const Point2F &point)
{
  AIPathingAgent *agent = FindPathingAgent(SimObjectId(object));
  AIPathing *pathing = agent ? agent->GetPathing() : nullptr;
  // An object without a path follower counts as unable to reach the point.
  return pathing && pathing->PathConnected(point);
}

// A random object of the list says no.
void deny(KVGameObjList *list)
{
  KVGameObj *object = nullptr;
  if (list && list->GetRandomObject(&object))
    vocal(object->getId(), "DNY");
}
} // namespace

bool AICmd_Move(CmdStateData *data, NetConnection *)
{
  try {
    if (!data || data->GetCommand() != CSC_MOVE || !data->HasTarget())
      return false;
    const AICommandLinks &links = GetAICommandLinks();
    const char *action = "move";
    AIParams params;
    // A ground point wins over an object target when the state carries both.
    if (const Point3F *point = data->GetLocTarget()) {
      params.x = point->x;
      params.y = point->y;
    } else if (KVGameObj *target = data->GetObjTarget()) {
      Point3F at = target->getPosition();
      if (hasComponent(target->getId(), IID_BUILDING))
        door(target->getId(), &at);
      params.x = at.x;
      params.y = at.y;
      const char *interact = interactAction(target);
      const bool unstaffed = links.isUnstaffedWorkplace && links.isUnstaffedWorkplace(target->getId());
      // The target's own action replaces the plain move unless the target is a workplace without
      // staff; then the selection just walks there.
      if (interact && interact[0] && !unstaffed)
        action = interact;
    } else {
      return false;
    }
    // The object's id is passed on even when a ground point supplied the coordinates; 0 stands for
    // no object.
    params.target = data->HasObjTarget() && data->GetObjTarget() ? S32(data->GetObjTarget()->getId()) : 0;
    const std::vector<SimObjectId> ids = members(data->GetSelection());
    if (ids.empty())
      return false;
    // A special action is only for a single selected object. One object runs the target's action
    // itself, while three objects with the same target move as a group and the action name is
    // dropped. "move" and "movebandit" take the group path even for one object.
    if (dStricmp(action, "move") != 0 && dStricmp(action, "movebandit") != 0 && ids.size() == 1) {
      // An AI that does not define the target's action falls back to walking there.
      return perform(ids[0], defines(ids[0], action) ? action : "move", params);
    }
    return !AI_Flock::MoveGroup(ids, Point3F(params.x, params.y, 0.0f), params.target).empty();
  } catch (Exception *e) {
    KVG_RETHROW("KVG::AICmd_Move", e);
  }
}

bool AICmd_Attack(CmdStateData *data, NetConnection *)
{
  try {
    if (!data)
      KVG_THROW("KVG::AICmd_Attack", "NULL command state data.", 1);
    KVGameObjList *list = data->GetSelection();
    if (data->GetCommand() != CSC_ATTACK || !list || list->IsEmpty())
      return false;
    const AICommandLinks &links = GetAICommandLinks();
    KVGameObj *target = data->GetObjTarget();
    // Without a target the team reads as OST_NONE, which the test below refuses anyway.
    const S32 team = target ? target->GetTeam() : S32(OST_NONE);
    ObjectMan *objects = ObjectMan::Find();
    const bool character = target && objects && objects->HasCharacterCmp(target->getId());
    // Refuses targets that cannot take damage and those of the neutral, player or no team. A
    // character must also have a combat component; other targets, such as buildings, need none.
    if (!target || !target->CanBeDamaged() || team == OST_NEUTRAL ||
        team == OST_PLAYER || team == OST_NONE || (character && !hasComponent(target->getId(), IID_COMBAT))) {
      deny(list);
      return false;
    }
    AIParams params;
    Point3F at = target->getPosition();
    if (objects && objects->HasBuildingCmp(target->getId()))
      door(target->getId(), &at);
    params.x = at.x;
    params.y = at.y;
    params.target = S32(target->getId());
    bool any = false;
    for (SimObjectId id : members(list)) {
      KVGameObj *object = gameObject(id);
      // The object is looked up again because an earlier attack order may have removed it. Members
      // of the target's own team, and those lacking an AI or combat component, are passed over.
      if (!object || object->GetTeam() == team || !hasComponent(id, IID_AI) || !hasComponent(id, IID_COMBAT))
        continue;
      // Measured to the point the attacker will walk to, which for a building with a door is the
      // door.
      if (!reachable(id, Point2F(at.x, at.y)))
        continue;
      // The call stands left of the "or" so that it runs for each remaining attacker; the other
      // way round, the first success would stop further orders.
      any = perform(id, "attack", params) || any;
    }
    if (!any) {
      deny(list);
      return false;
    }
    KVGameObj *first = nullptr;
    // The list's first object acknowledges the order unless it is an animal; with the isAnimal
    // slot empty it speaks regardless.
    if (list->GetObject(0, &first) && !(links.isAnimal && links.isAnimal(first->getId())))
      vocal(first->getId(), "ATT");
    return true;
  } catch (Exception *e) {
    KVG_RETHROW("KVG::AICmd_Attack", e);
  }
}

namespace {
// An empty list counts as no list, so a non-null result holds at least one entry.
KVGameObjList *listArg(const char *text)
{
  KVGameObjList *list = nullptr;
  return Sim::findObject(text, list) && list && !list->IsEmpty() ? list : nullptr;
}

// Takes an object's name as well as its id, unlike the callers that go through dAtoi and accept
// numbers only.
KVGameObj *namedObject(const char *text) { return dynamic_cast<KVGameObj *>(Sim::findObject(text)); }
} // namespace

ConsoleFunction(kvgAIRegisterCommands, void, 1, 1, "()")
{
  CmdManager *commands = CmdManager::GetSingleton();
  // Each listener is removed before it is added, so a repeated call does not stack a second copy.
  commands->RemoveCmdListener(CSC_MOVE, AICmd_Move);
  commands->AddCmdListener(CSC_MOVE, AICmd_Move);
  commands->RemoveCmdListener(CSC_ATTACK, AICmd_Attack);
  commands->AddCmdListener(CSC_ATTACK, AICmd_Attack);
  CombatMan::GetSingleton()->RegisterForMsgs();
}

// The first list object's AI builds at the object's door.
namespace {
// A new chain of the given piece's kind, made ready for placing: the first
// piece's data block, length and turn, team 1; its head, or its last piece
// when the given piece is not a head, takes the given start direction.
KVChainObj *newChainPiece(KVChainObj *given)
{
  KVChainObj *first = given->FindFirstPiece();
  if (!first || !first->GetData())
    return nullptr;
  KVChainObj *chain = new KVChainObj;
  chain->setDataBlock(first->GetData());
  chain->mLoadLength = first->GetLoadLength();
  chain->setPosition(first->getPosition());
  chain->ChangeTeam(OST_PLAYER, false);
  // Until registration succeeds the chain belongs to this function, so a failure deletes it here;
  // afterwards it is a simulation object found by id.
  if (!chain->registerObject()) {
    delete chain;
    return nullptr;
  }
  if (SimGroup *group = first->getGroup() ? first->getGroup() : Sim::getRootGroup())
    group->addObject(chain);
  chain->SetRotationZ(first->GetAdjustAngle(), true);
  // Set again after the turn, so the chain ends at the first piece's position whatever the
  // rotation did to it.
  chain->setPosition(first->getPosition());
  KVChainObj *piece = given->IsChainHead() ? chain : chain->FindLastPiece();
  if (!piece)
    return nullptr;
  piece->mStartDirection = given->mStartDirection;
  char id[16];
  // The id is kept as text because it serves both as the script's argument and for the fresh
  // lookup afterwards; the pointer may be stale by then.
  dSprintf(id, sizeof(id), "%d", S32(piece->getId()));
  CallFunctionIfDefined("UpdateObjectToPlace", {id});
  // The script may have removed it.
  return dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(id))));
}
} // namespace

ConsoleFunction(AICmd_Build, bool, 3, 4, "(object, list[, newChainPiece])")
{
  KVGameObjList *list = listArg(argv[2]);
  KVGameObj *object = gameObject(U32(dAtoi(argv[1])));
  Point3F at;
  if (!list || !object || !door(object->getId(), &at))
    return false;
  AIParams params;
  params.x = at.x;
  params.y = at.y;
  params.target = S32(object->getId());
  // With the third argument true, a chain object gets a new piece as build target, while the walk
  // still goes to the given object's door. If no piece can be made, the given object stays the
  // target.
  if (argc > 3 && dAtob(argv[3]) && object->IsChainObj())
    if (KVChainObj *piece = newChainPiece(static_cast<KVChainObj *>(object)))
      params.target = S32(piece->getId());
  KVGameObj *first = nullptr;
  // Only the first object of the list is sent, however many are selected.
  return list->GetObject(0, &first) && perform(first->getId(), "build", params);
}

ConsoleFunction(AICmd_Repair, bool, 3, 3, "(building, list)")
{
  KVGameObjList *list = listArg(argv[2]);
  KVGameObj *building = gameObject(U32(dAtoi(argv[1])));
  Point3F at;
  if (!list || !building || !door(building->getId(), &at))
    return false;
  AIParams params;
  params.x = at.x;
  params.y = at.y;
  params.target = S32(building->getId());
  KVGameObj *first = nullptr;
  return list->GetObject(0, &first) && perform(first->getId(), "repair", params);
}

ConsoleFunction(AICmd_Dynamite, bool, 3, 3, "(worker, target)")
{
  KVGameObj *worker = namedObject(argv[1]);
  KVGameObj *target = namedObject(argv[2]);
  if (!worker || !target)
    return false;
  AIParams params;
  params.x = target->getPosition().x;
  params.y = target->getPosition().y;
  params.target = S32(target->getId());
  return perform(worker->getId(), "dynamite", params);
}

bool AICmd_EmployWorkers(U32 building, KVGameObjList *list)
{
  const AICommandLinks &links = GetAICommandLinks();
  Point3F at;
  // Both work links are required up front because the loop calls them without further tests.
  if (!list || !links.getWorkObject || !links.setWorkBuilding || !door(building, &at))
    return false;
  AIParams params;
  params.x = at.x;
  params.y = at.y;
  params.target = S32(building);
  bool any = false;
  for (SimObjectId id : members(list)) {
    if (!hasComponent(id, IID_CHARACTER) || !hasComponent(id, IID_AI) || links.getWorkObject(id) != building)
      continue;
    // The assignment is cleared before the "employ" action starts and put back afterwards, whether
    // or not the AI took it, so a refusal does not cost the worker its job. Keep the three calls
    // in this order.
    links.setWorkBuilding(id, 0);
    any = perform(id, "employ", params) || any;
    links.setWorkBuilding(id, building);
  }
  return any;
}

namespace {
// The object's AI performs a parameterless action.
bool bare(const char *object, const char *action)
{
  // Text that is not a number reads as 0, which gameObject refuses.
  KVGameObj *o = gameObject(U32(dAtoi(object)));
  return o && perform(o->getId(), action, AIParams());
}

// The worker's AI performs the action at the target.
bool onTarget(const char *worker, const char *target, const char *action)
{
  KVGameObj *w = namedObject(worker);
  KVGameObj *t = namedObject(target);
  if (!w || !t)
    return false;
  AIParams params;
  params.x = t->getPosition().x;
  params.y = t->getPosition().y;
  params.target = S32(t->getId());
  return perform(w->getId(), action, params);
}

// The second object's AI acts on the first, then the first's on the second.
bool pair(const char *first, const char *second, const char *action, const char *selfAction)
{
  KVGameObj *a = gameObject(U32(dAtoi(first)));
  KVGameObj *b = gameObject(U32(dAtoi(second)));
  if (!a || !b)
    return false;
  // Both parameter sets are filled before either object acts, so each heads for where the other
  // stood at the time of the call.
  AIParams towardA, towardB;
  towardA.x = a->getPosition().x;
  towardA.y = a->getPosition().y;
  towardA.target = S32(a->getId());
  towardB.x = b->getPosition().x;
  towardB.y = b->getPosition().y;
  towardB.target = S32(b->getId());
  // Stored in separate variables so that both actions are performed even when the first one
  // succeeds.
  const bool other = perform(b->getId(), action, towardA);
  const bool self = perform(a->getId(), selfAction, towardB);
  return other || self;
}
} // namespace

ConsoleFunction(AICmd_Employ, bool, 3, 3, "(building, list)")
{
  KVGameObj *building = gameObject(U32(dAtoi(argv[1])));
  return building && AICmd_EmployWorkers(building->getId(), listArg(argv[2]));
}

ConsoleFunction(AICmd_QuitJob, bool, 2, 2, "(object)") { return bare(argv[1], "quitjob"); }

ConsoleFunction(AICmd_DoNothing, bool, 2, 2, "(object)") { return bare(argv[1], "donothing"); }

ConsoleFunction(AICmd_DropObject, bool, 2, 2, "(object)")
{
  KVGameObj *object = gameObject(U32(dAtoi(argv[1])));
  if (!object)
    return false;
  AIParams params;
  params.x = object->getPosition().x;
  params.y = object->getPosition().y;
  return perform(object->getId(), "dropobject", params);
}

ConsoleFunction(AICmd_Pickup, bool, 3, 3, "(prop, list)")
{
  KVGameObj *prop = gameObject(U32(dAtoi(argv[1])));
  KVGameObjList *list = listArg(argv[2]);
  const AICommandLinks &links = GetAICommandLinks();
  if (!prop || !list)
    return false;
  AIParams params;
  params.x = prop->getPosition().x;
  params.y = prop->getPosition().y;
  params.target = S32(prop->getId());
  bool any = false;
  for (SimObjectId id : members(list))
    if (hasComponent(id, IID_CHARACTER) && links.hasAbility && links.hasAbility(id, 16))
      any = perform(id, "pickup", params) || any;
  return any;
}

ConsoleFunction(AICmd_PlantTree, bool, 3, 3, "(worker, target)") { return onTarget(argv[1], argv[2], "plant"); }

ConsoleFunction(AICmd_IrrigateLand, bool, 3, 3, "(worker, target)")
{
  return onTarget(argv[1], argv[2], "irrigation");
}

ConsoleFunction(AICmd_FightFire, bool, 3, 3, "(building, list)")
{
  KVGameObj *building = gameObject(U32(dAtoi(argv[1])));
  KVGameObjList *list = listArg(argv[2]);
  Point3F at;
  if (!building || !list || !door(building->getId(), &at))
    return false;
  AIParams params;
  params.x = at.x;
  params.y = at.y;
  params.target = S32(building->getId());
  bool any = false;
  // No component test is needed here, since perform answers false for an object without an AI.
  for (SimObjectId id : members(list))
    any = perform(id, "fightfire", params) || any;
  return any;
}

ConsoleFunction(AICmd_ReformDrunk, bool, 3, 3, "(first, second)")
{
  // With arguments 12 and 15, object 15 performs "reformdrunk" at 12, then 12 performs
  // "reformself" at 15.
  return pair(argv[1], argv[2], "reformdrunk", "reformself");
}

ConsoleFunction(AICmd_RemoveCurse, bool, 3, 3, "(first, second)")
{
  return pair(argv[1], argv[2], "removecurse", "removecurseself");
}

} // namespace KVG
