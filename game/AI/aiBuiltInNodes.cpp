// The node updates built into the AI component: a node without a script
// "Update" method whose name is one of these runs them (aiStructures.h binds
// them by name).
#include <cstdlib>
#include <strings.h>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"

namespace KVG {

namespace {

// False when no character hook is installed or the hook reports failure; callers then do not read
// the info.
bool CharacterOf(U32 owner, AICharacterInfo &info) { return gCharacterInfo && gCharacterInfo(owner, info); }

F32 TimeInNode(CCmpAI *ai)
{
  StateTracker *tracker = ai->GetActiveTracker();
  return tracker ? tracker->GetTimeInState() : 0.0f;
}

} // namespace

// The node methods return an exit number, with -1 to stay. SetReturnValue passes it on as the
// component's return value, which AIStateMachineNode::Update then reads from the tracker.
void CCmpAI::RunBuiltInNode(S32 builtIn)
{
  S32 exit = -1;
  switch (builtIn) {
  case AIStateMachineNode::kWork: exit = NodeWork(); break;
  case AIStateMachineNode::kGatherWorkObject: exit = NodeGatherWorkObject(); break;
  case AIStateMachineNode::kIdleTime: exit = NodeIdleTime(); break;
  case AIStateMachineNode::kCitizenLookForThreat: exit = NodeCitizenLookForThreat(); break;
  case AIStateMachineNode::kMonitorHungerNormal: exit = NodeMonitorHungerNormal(); break;
  case AIStateMachineNode::kMonitorHomeNormal: exit = NodeMonitorHomeNormal(); break;
  case AIStateMachineNode::kMonitorJobNormal: exit = NodeMonitorJobNormal(); break;
  case AIStateMachineNode::kMonitorHealth: exit = NodeMonitorHealth(); break;
  case AIStateMachineNode::kMonitorThreats: exit = NodeMonitorThreats(); break;
  default: exit = NodeDefault(); break;
  }
  SetReturnValue(exit);
}

// Leaves by exit 0 at once without work. Otherwise it stays up to and including time 10, then
// clears "stopAnimation" on the owner and leaves by the same exit.
S32 CCmpAI::NodeWork()
{
  AICharacterInfo info;
  if (!CharacterOf(GetOwnerId(), info) || !info.work)
    return 0;
  if (TimeInNode(this) <= 10.0f)
    return -1;
  if (KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId()))
    owner->setDataField(StringTable->insert("stopAnimation"), nullptr, "false");
  return 0;
}

S32 CCmpAI::NodeGatherWorkObject()
{
  AICharacterInfo info;
  AIState *state = GetActiveState();
  // An unset variable 0 reads as -1, so the node waits until something sets it above zero. Exit 0
  // covers that and a missing job or state; exit 1 is the timeout at 20.
  if (!CharacterOf(GetOwnerId(), info) || !info.work || !state || state->GetStateVariable(0) > 0.0f)
    return 0;
  return TimeInNode(this) >= 20.0f ? 1 : -1;
}

S32 CCmpAI::NodeIdleTime()
{
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  if (!owner)
    return 0;
  const char *time = owner->getDataField(StringTable->insert("animationTime"), nullptr);
  // The comparison is strict: with an animation time of 3, the node stays at 3 and leaves just
  // after.
  return F32(std::atof(time ? time : "")) < TimeInNode(this) ? 0 : -1;
}

S32 CCmpAI::NodeCitizenLookForThreat()
{
  std::vector<KVGameObj *> threats;
  FindThreats(threats);
  return threats.empty() ? -1 : 0;
}

S32 CCmpAI::NodeMonitorHungerNormal()
{
  AICharacterInfo info;
  if (!CharacterOf(GetOwnerId(), info))
    return 0;
  // Both conditions must hold to leave: some hunger, and the script variable switched on.
  return info.hunger > 0.0f && Con::getBoolVariable("$AI_MONITORHUNGER", false) ? 0 : -1;
}

S32 CCmpAI::NodeMonitorHomeNormal()
{
  // The fire check comes first so that it runs on each update, whatever the home test decides.
  CheckBuildingFire(kHomeBuilding);
  AICharacterInfo info;
  if (!CharacterOf(GetOwnerId(), info))
    return 0;
  return info.home || !Con::getBoolVariable("$AI_MONITORHOME", false) ? -1 : 0;
}

S32 CCmpAI::NodeMonitorJobNormal()
{
  CheckBuildingFire(kWorkBuilding);
  AICharacterInfo info;
  if (!CharacterOf(GetOwnerId(), info))
    return 0;
  // Having work, or the script variable being off, keeps the node in place; only a jobless
  // character with monitoring on leaves.
  return info.work || !Con::getBoolVariable("$AI_MONITORJOB", false) ? -1 : 0;
}

S32 CCmpAI::NodeMonitorHealth()
{
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  // An owner that no longer exists is treated like one without health.
  return !owner || owner->GetHealth() <= 0.0f ? 0 : -1;
}

// Tests run from most to least urgent and the first match picks the exit: 0 for an attack on the
// owner, 1 for an attack on an ally, 2 for a visible enemy character, 3 for another visible enemy.
S32 CCmpAI::NodeMonitorThreats()
{
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  if (!owner || owner->IsDead() || !owner->IsVisible())
    return -1;
  const char *action = GetCurrentActionName();
  // A busy owner is not interrupted; only no action at all, or "movebandit" in any letter case,
  // lets the checks go on.
  if (action[0] && strcasecmp(action, "movebandit") != 0)
    return -1;
  CombatMan *combat = CombatMan::Find();
  if (combat && combat->IsUnderAttack(GetOwnerId()))
    return 0;
  // Animals stop here, so they respond to a direct attack but not to attacks on allies or to a
  // threat enemy.
  if (owner->GetTeam() == OST_ANIMAL)
    return -1;
  if (combat && AllyIsUnderAttack()) {
    KVGameObj *attacker = ObjectMan::LookupKVGameObj(combat->GetAttackerOf(U32(GetAllyUnderAttack())));
    // When the ally's attacker is an animal or cannot be found, control falls through to the
    // threat enemy test.
    if (attacker && attacker->GetTeam() != OST_ANIMAL)
      return 1;
  }
  KVGameObj *enemy = ObjectMan::LookupKVGameObj(U32(GetThreatEnemy()));
  if (enemy && enemy->IsVisible())
    return enemy->HasComponentId(CID_CHARACTER) ? 2 : 3;
  return -1;
}

} // namespace KVG
