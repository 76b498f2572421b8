// The script methods of "CCmpAI".
#include <cstdio>
#include <strings.h>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"

using KVG::AIMan;
using KVG::CCmpAI;

namespace {

// A queued swap of the owner to the prototype decides; else the name.
bool InState(CCmpAI *ai, const char *prototype, const char *undo = nullptr)
{
  // A queued swap is tested first because the prototype name still shows the old state until the
  // swap is carried out. Without a manager the name alone decides.
  if (AIMan *manager = AIMan::Find()) {
    if (manager->IsComponentSwapQueued(S32(ai->GetOwnerId()), prototype))
      return true;
    // Lets a pending cure count at once. An owner still named com_drunk with a swap to com_settler
    // queued is reported as not drunk. Callers that pass no undo name keep getting true until the
    // prototype name itself changes.
    if (undo && manager->IsComponentSwapQueued(S32(ai->GetOwnerId()), undo))
      return false;
  }
  return strcasecmp(ai->GetPrototypeName().CStr(), prototype) == 0;
}

// Moves text into the console's return buffer, so that the string handed to script does not depend
// on the AI's own storage. Null becomes an empty string, and a text of 600 characters is cut to
// its first 511.
const char *Copy(const char *text)
{
  char *buffer = Con::getReturnBuffer(512);
  dStrncpy(buffer, text ? text : "", 511);
  // dStrncpy writes no terminator when the source fills the whole count, so the last byte is set
  // by hand.
  buffer[511] = '\0';
  return buffer;
}

// Only logs. performAction carries on after this call, and its result still comes from
// PerformAction.
void ReportUnknownAction(CCmpAI *ai, const char *name)
{
  if (!ai->HasActionDefinition(name))
    Con::errorf("CCmpAI::performAction - %s has no action \"%s\"", ai->GetPrototypeName().CStr(), name);
}

} // namespace

// argv[0] is the method name and argv[1] the object, so script arguments start at argv[2] and the
// limits 4, 4 mean exactly two of them. Here x and y are separate arguments, not one "x y" string.
ConsoleMethod(CCmpAI, pathingDistanceToLocation, F32, 4, 4, "")
{
  return object->GetPathLength(Point2F(F32(dAtof(argv[2])), F32(dAtof(argv[3]))), true);
}
// Inferred from a standstill: waypoints are still left on the path, yet the object is not moving.
// An AI without pathing, or one whose waypoint list is empty, gives false.
ConsoleMethod(CCmpAI, isCrowded, bool, 2, 2, "")
{
  KVG::AIPathing *pathing = object->GetPathing();
  return pathing && !object->IsMoving() && !pathing->GetWaypoints().empty();
}
ConsoleMethod(CCmpAI, isDrunk, bool, 2, 2, "") { return InState(object, "com_drunk", "com_settler"); }
ConsoleMethod(CCmpAI, isPossessed, bool, 2, 2, "") { return InState(object, "com_possessed"); }
ConsoleMethod(CCmpAI, isSick, bool, 2, 2, "") { return InState(object, "com_sick"); }
ConsoleMethod(CCmpAI, isCursed, bool, 2, 2, "") { return InState(object, "com_cursed"); }
ConsoleMethod(CCmpAI, ignoreHigherPriorityActions, void, 3, 3, "")
{
  object->ignoreHigherPriority = dAtob(argv[2]) ? 1 : 0;
}
// A false result can mean a reaction that did not start or a name that does not exist. The lookup
// after a failed start separates the two, so that only the unknown name is logged.
ConsoleMethod(CCmpAI, StartReaction, bool, 4, 4, "")
{
  const bool started = object->StartReaction(argv[2], F32(dAtof(argv[3])));
  if (!started && !object->GetReactions().FindReactionState(argv[2], 1.0f))
    Con::errorf("CCmpAI::StartReaction - %s has no reaction \"%s\"", object->GetPrototypeName().CStr(), argv[2]);
  return started;
}
ConsoleMethod(CCmpAI, StopReaction, void, 2, 2, "") { object->StopReaction(); }
ConsoleMethod(CCmpAI, getActionCount, S32, 2, 2, "") { return S32(object->GetActionList().size()); }
// Entry 0 of the queue is the front one, so the next action is entry 1. With none or one queued
// the result is an empty string.
ConsoleMethod(CCmpAI, getNextAction, const char *, 2, 2, "")
{
  const auto &queue = object->GetActionList();
  return queue.size() < 2 ? "" : Copy(queue[1].action.CStr());
}
// Without a name this asks whether anything is queued at all. With a name it searches the entire
// queue, front entry included, ignoring case.
ConsoleMethod(CCmpAI, hasAction, bool, 2, 3, "")
{
  if (argc < 3)
    return !object->GetActionList().empty();
  for (const KVG::CCmpAI_Action &a : object->GetActionList())
    if (strcasecmp(a.action.CStr(), argv[2]) == 0)
      return true;
  return false;
}
// The argument count selects the form: a name alone runs the action without parameters, one more
// argument is a target object, and two more are an x and y position. The limits 3 to 5 leave no
// other case.
ConsoleMethod(CCmpAI, performAction, bool, 3, 5, "")
{
  ReportUnknownAction(object, argv[2]);
  if (argc == 3)
    return object->PerformAction(argv[2], nullptr);
  KVG::AIParams params;
  params.isUsed = 1;
  if (argc == 4) {
    // The cast turns both a failed lookup and an object of another class into null, and then the
    // action is not attempted at all.
    SceneObject *target = dynamic_cast<KVG::KVGameObj *>(Sim::findObject(argv[3]));
    if (!target)
      return false;
    params.target = S32(target->getId());
    // The position is read once, at the time of the call, so these coordinates do not follow a
    // target that moves later. The id is passed along as well.
    params.x = target->getPosition().x;
    params.y = target->getPosition().y;
  } else {
    params.x = F32(dAtof(argv[3]));
    params.y = F32(dAtof(argv[4]));
  }
  return object->PerformAction(argv[2], &params);
}
ConsoleMethod(CCmpAI, IsHoldingGround, bool, 2, 2, "") { return object->GetHoldGround(); }
ConsoleMethod(CCmpAI, HoldGround, bool, 3, 3, "") { return object->SetHoldGround(dAtob(argv[2])); }
namespace {
// The battle of the owner's side (as defender when asked so).
U32 BattleOf(CCmpAI *ai, S32 argc, const char **argv, bool attacker)
{
  // The result is an object id, not a battle: someone attacking id when attacker is true,
  // otherwise the object that id attacks. 0 means there is none, or no combat manager.
  KVG::CombatMan *combat = KVG::CombatMan::Find();
  if (!combat)
    return 0;
  // The optional script argument replaces the owner, so one AI can ask about another object. With
  // argc 2 the owner's id is used, with argc 3 the number in argv[2].
  const U32 id = argc > 2 ? U32(dAtoi(argv[2])) : ai->GetOwnerId();
  return attacker ? combat->GetAttackerOf(id) : combat->GetDefenderOf(id);
}
} // namespace
ConsoleMethod(CCmpAI, getDefenderOf, S32, 2, 3, "") { return S32(BattleOf(object, argc, argv, false)); }
ConsoleMethod(CCmpAI, getAttackerOf, S32, 2, 3, "") { return S32(BattleOf(object, argc, argv, true)); }
ConsoleMethod(CCmpAI, isUnderAttack, bool, 2, 2, "")
{
  KVG::CombatMan *combat = KVG::CombatMan::Find();
  return combat && combat->IsUnderAttack(object->GetOwnerId());
}
// Judges by the name of the current action and not by the battle list, so it can differ from what
// CombatMan reports. The two names are the same ones that CombatMan::IsInAttackAction accepts.
ConsoleMethod(CCmpAI, isAttacking, bool, 2, 2, "")
{
  const char *name = object->GetCurrentActionName();
  return strcasecmp(name, "attack") == 0 || strcasecmp(name, "attackdisaster") == 0;
}
ConsoleMethod(CCmpAI, IsInReaction, bool, 2, 2, "") { return object->IsInReaction(); }
ConsoleMethod(CCmpAI, allyIsAttacking, bool, 2, 2, "") { return object->AllyIsAttacking(); }
ConsoleMethod(CCmpAI, getAttackingAlly, S32, 2, 2, "") { return object->GetAttackingAlly(); }
ConsoleMethod(CCmpAI, allyIsUnderAttack, bool, 2, 2, "") { return object->AllyIsUnderAttack(); }
ConsoleMethod(CCmpAI, getAllyUnderAttack, S32, 2, 2, "") { return object->GetAllyUnderAttack(); }
ConsoleMethod(CCmpAI, EnemyIsThreat, bool, 2, 2, "") { return object->EnemyIsThreat(); }
ConsoleMethod(CCmpAI, GetThreatEnemy, S32, 2, 2, "") { return object->GetThreatEnemy(); }
ConsoleMethod(CCmpAI, CanSeeEnemy, bool, 2, 2, "") { return object->CanSeeEnemy(); }
ConsoleMethod(CCmpAI, getSeenEnemy, S32, 2, 2, "") { return object->GetSeenEnemy(); }
// An owner that can no longer be found counts as not dead, so false does not prove that the object
// exists.
ConsoleMethod(CCmpAI, isDead, bool, 2, 2, "")
{
  KVG::KVGameObj *owner = KVG::ObjectMan::LookupKVGameObj(object->GetOwnerId());
  return owner && owner->IsDead();
}
ConsoleMethod(CCmpAI, getCurrAction, const char *, 2, 2, "") { return Copy(object->GetCurrentActionName()); }
ConsoleMethod(CCmpAI, getCurrentStateMachine, const char *, 2, 2, "")
{
  const auto &queue = object->GetActionList();
  return queue.empty() ? "" : Copy(queue.front().machine.CStr());
}
// Switches one flag for the whole component. EnableMonitor and DisableMonitor further down address
// a single monitor by name instead.
ConsoleMethod(CCmpAI, enableMonitors, void, 2, 2, "") { object->monitorsEnabled = 1; }
ConsoleMethod(CCmpAI, disableMonitors, void, 2, 2, "") { object->monitorsEnabled = 0; }
ConsoleMethod(CCmpAI, endingCurrentState, bool, 2, 2, "") { return object->endingState != 0; }
ConsoleMethod(CCmpAI, disableToolActions, void, 2, 2, "")
{
  object->toolsDisabled = 1;
  // The dirty bit has to follow each change of toolsDisabled, here and in enableToolActions. The
  // monitor, behaviour, reaction and action switches set their flag without one.
  object->setDirtyBits(CCmpAI::ToolMask);
}
ConsoleMethod(CCmpAI, enableToolActions, void, 2, 2, "")
{
  object->toolsDisabled = 0;
  object->setDirtyBits(CCmpAI::ToolMask);
}
ConsoleMethod(CCmpAI, toolActionsDisabled, bool, 2, 2, "") { return object->toolsDisabled != 0; }
ConsoleMethod(CCmpAI, popAllActions, void, 2, 2, "") { object->PopAllActions(); }
ConsoleMethod(CCmpAI, CanReactToThreat, bool, 2, 2, "") { return object->CanReactToThreat(); }
// The direction is one string of three numbers and the distance is a second argument. An empty
// string means that no vector could be computed, so scripts should test for it before reading
// coordinates.
ConsoleMethod(CCmpAI, GetRunFromThreatVector, const char *, 4, 4, "(direction, distance)")
{
  Point3F direction(0, 0, 0), out;
  // Components that sscanf cannot read keep their starting value of 0. For example, "1 0" gives
  // the direction (1, 0, 0).
  std::sscanf(argv[2], "%f %f %f", &direction.x, &direction.y, &direction.z);
  if (!object->ComputeRunFromThreatVector(direction, F32(dAtof(argv[3])), out))
    return "";
  char *buffer = Con::getReturnBuffer(128);
  dSprintf(buffer, 128, "%f %f %f", double(out.x), double(out.y), double(out.z));
  return buffer;
}
ConsoleMethod(CCmpAI, IsActionDisabled, bool, 3, 3, "") { return object->IsActionDisabled(argv[2]); }
ConsoleMethod(CCmpAI, DisableAction, void, 3, 3, "") { object->DisableAction(argv[2]); }
ConsoleMethod(CCmpAI, EnableAction, void, 3, 3, "") { object->EnableAction(argv[2]); }
ConsoleMethod(CCmpAI, DisableBehaviors, void, 2, 2, "") { object->behavioursEnabled = 0; }
ConsoleMethod(CCmpAI, EnableBehaviors, void, 2, 2, "") { object->behavioursEnabled = 1; }
ConsoleMethod(CCmpAI, DisableReactions, void, 2, 2, "") { object->reactionsEnabled = 0; }
ConsoleMethod(CCmpAI, EnableReactions, void, 2, 2, "") { object->reactionsEnabled = 1; }
// These two switch one flag for the whole component, while DisableAction and EnableAction above
// work on a single action by name.
ConsoleMethod(CCmpAI, DisableActions, void, 2, 2, "") { object->actionsEnabled = 0; }
ConsoleMethod(CCmpAI, EnableActions, void, 2, 2, "") { object->actionsEnabled = 1; }
ConsoleMethod(CCmpAI, EndBehavior, void, 2, 2, "") { object->EndBehaviour(); }
ConsoleMethod(CCmpAI, EnableMonitor, void, 3, 3, "") { object->SetMonitorEnabled(argv[2], true); }
ConsoleMethod(CCmpAI, DisableMonitor, void, 3, 3, "") { object->SetMonitorEnabled(argv[2], false); }
ConsoleMethod(CCmpAI, CanPerformAction, bool, 3, 3, "") { return object->CanPerformAction(argv[2]); }
ConsoleMethod(CCmpAI, BackupRetainedActionList, void, 2, 2, "") { object->BackupRetainedActionList(); }
ConsoleMethod(CCmpAI, RestoreRetainedActionList, void, 2, 2, "") { object->RestoreRetainedActionList(); }
// Only raises a flag and leaves the list as it is for now, unlike RestoreRetainedActionList, which
// calls the restore directly.
ConsoleMethod(CCmpAI, RestoreRetainedActionListOnNextUpdate, void, 2, 2, "") { object->SetRestoreRetained(true); }
ConsoleMethod(CCmpAI, PopCurrentAction, void, 2, 2, "") { object->PopCurrentAction(); }

namespace KVG {

// The prototype name of the object's AI component ("com_settler").
ConsoleMethod(KVGameObj, GetAIName, const char *, 2, 2, "")
{
  ObjectMan *manager = ObjectMan::Find();
  // The cast passes null through, so a missing manager, a missing component and a component of
  // another class all end in the fallback text below. That text is not empty, so scripts cannot
  // use an empty string as the test.
  CCmpAI *ai = dynamic_cast<CCmpAI *>(manager ? manager->QueryInterface(object->getId(), CID_AI) : nullptr);
  return ai ? ai->GetPrototypeName().CStr() : "Object has no AI";
}

} // namespace KVG
