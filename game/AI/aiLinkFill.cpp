// What combat does to the game objects and the stimuli, and the game
// objects' entries the AI answers (paths, blocked cells, moves, rescues):
// the AI fills these itself (slots a test or a higher area already filled
// stay).
#include "game/AI/aiLinkFill.h"

#include "game/AI/Combat/combatLinks.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/aiStimulusList.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjDB.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "game/ObjectSystem/objectMan.h"
#include "terrain/terGrid.h"

namespace KVG {

namespace {

KVGameObj *GameObj(U32 id) { return id ? ObjectMan::LookupKVGameObj(id) : nullptr; }

// Attacking or attacked in some battle.
bool InCombat(KVGameObj *object)
{
  CombatMan *combat = CombatMan::Find();
  return object && combat && (combat->IsUnderAttack(object->getId()) || combat->IsAttacker(object->getId()));
}

// The AI component that ordered a game object's straight move.
CCmpAI *Mover(S32 id) { return id ? dynamic_cast<CCmpAI *>(Sim::findObjectById(SimObjectId(id))) : nullptr; }

CCmpAI *AIOf(KVGameObj *object)
{
  ObjectMan *manager = ObjectMan::Find();
  return object && manager ? dynamic_cast<CCmpAI *>(manager->QueryInterface(object->getId(), CID_AI)) : nullptr;
}

AIPathingGrid *Land()
{
  // The grid is looked up on each call and not kept, since AIMan::ResizePathingGrids puts a new
  // grid object in place of the old one and a kept pointer would dangle.
  AIMan *manager = AIMan::Find();
  return manager ? manager->GetPathingGrid("land") : nullptr;
}

// Without grid "land" every path connects.
bool PathConnected(const Point2F &from, const Point2F &to) { return !Land() || AIPathing::PathConnected(from, to); }

// Without grid "land" a cell of detail-grid weight 0 is blocked.
bool IsCellBlocked(S32 x, S32 y)
{
  if (AIPathingGrid *land = Land())
    return land->IsCellBlocked(x, y);
  detGrid *grid = ::getDetailGrid();
  // A cell outside the detail grid, or a missing detail grid, counts as free here.
  return grid && grid->contains(x, y) && grid->getTile(x, y)->weight <= 0.0f;
}

bool ReadyForRescue(KVGameObj *object)
{
  CCmpAI *ai = AIOf(object);
  // Ready means that "move" is not disabled, no action is listed and a pathing object exists; an
  // object without an AI component is not ready.
  return ai && !ai->IsActionDisabled("move") && ai->GetActionList().empty() && ai->GetPathing();
}

void LeaveCells(KVGameObj *object, const Point2F &from, const Point2F &to)
{
  AIPathingGrid *land = Land();
  if (!land)
    return;
  const Point2I here = land->WorldToCell(from);
  land->RemoveOccupant(here.x, here.y, object->getId());
  // A target of exactly (0, 0) stands for no target, so only the cell of from is released; (0, 5)
  // still releases both.
  if (to.x != 0.0f || to.y != 0.0f) {
    const Point2I there = land->WorldToCell(to);
    land->RemoveOccupant(there.x, there.y, object->getId());
  }
}

void MoveTo(KVGameObj *object, const Point2F &target)
{
  if (CCmpAI *ai = AIOf(object))
    ai->FindPath(target, false);
}

template <class Slot, class F> void Fill(Slot &slot, F answer)
{
  // A filled slot is left as it is, so FillAILinks can run again without undoing an entry that was
  // set before it.
  if (!slot)
    slot = answer;
}

// The comma expression is there for its side effect: initialising this constant runs FillAILinks
// at start-up.
const bool gFilled = (FillAILinks(), true);

} // namespace

F32 CombatHealth(U32 id)
{
  KVGameObj *object = id ? ObjectMan::LookupKVGameObj(id) : nullptr;
  // An unknown id reads as health 0, the same as an object whose health is 0.
  return object ? object->GetHealth() : 0.0f;
}

void AddCombatHealth(U32 id, F32 delta)
{
  if (KVGameObj *object = id ? ObjectMan::LookupKVGameObj(id) : nullptr)
    object->AddHealth(delta);
}

void PlayCombatVocal(U32 id, const char *list)
{
  if (KVGameObj *object = id ? ObjectMan::LookupKVGameObj(id) : nullptr)
    object->PlayVocal(list);
}

void AddCombatThreat(U32 id, F32 radius)
{
  KVGameObj *object = id ? ObjectMan::LookupKVGameObj(id) : nullptr;
  AIStimulusList *stimuli = AIStimulusList::Find();
  if (!object || !stimuli)
    return;
  AIStimulus threat(S32(id), "threat", radius, object->getPosition().x, object->getPosition().y, false);
  threat.SetState(0);
  stimuli->AddStimulus(threat);
}

void RemoveCombatStimuli(U32 id)
{
  if (AIStimulusList *stimuli = AIStimulusList::Find())
    stimuli->RemoveStimuliOf(S32(id));
}

// The unnamed F32 plays no part: the attacker gets the defender's perCycleXpReward whatever that
// value is.
void AwardHitExperience(U32 defender, F32, U32 attacker)
{
  KVGameObj *from = defender ? ObjectMan::LookupKVGameObj(defender) : nullptr;
  KVGameObj *to = attacker ? ObjectMan::LookupKVGameObj(attacker) : nullptr;
  KVGameObjData *data = from ? from->GetData() : nullptr;
  bool atMaximum = false;
  F32 experience = 0.0f;
  // The tests run left to right, so both hooks are known to be set before experienceGainer is
  // called. Its return value decides whether the award is made; the two out values are not used
  // further.
  if (!data || data->perCycleXpReward == 0.0f || !to || !gUpgradeHooks.experienceGainer ||
      !gUpgradeHooks.increaseExperience || !gUpgradeHooks.experienceGainer(to, &atMaximum, &experience))
    return;
  gUpgradeHooks.increaseExperience(to, data->perCycleXpReward);
}

void FillAILinks()
{
  // The pathing grids take their queued region changes before each walk.
  KVGameObjDB::SetBeforeWalkHook([] {
    // This hook is set outright, not through Fill, so a repeated call replaces it. The manager and
    // the grid are found afresh at each walk, as either may be gone by then.
    if (AIMan *ai = AIMan::Find())
      if (AIPathingGrid *grid = ai->GetPathingGrid("land"))
        grid->ProcessRegionQueue();
  });
  Fill(gGameObjHooks.inCombat, InCombat);
  Fill(gGameObjHooks.pathConnected, PathConnected);
  Fill(gGameObjHooks.isCellBlocked, IsCellBlocked);
  Fill(gGameObjHooks.aiReadyForRescue, ReadyForRescue);
  Fill(gGameObjHooks.aiMoveTo, MoveTo);
  Fill(gGameObjHooks.leaveCells, LeaveCells);
  // Arrived: the follower takes the new position before its next waypoint.
  Fill(gGameObjHooks.aiContinuePath, [](S32 mover) {
    // The id is that of the AI component itself, not of the game object, so the position has to
    // come from the owner found through GetOwnerId.
    CCmpAI *ai = Mover(mover);
    KVGameObj *owner = ai ? GameObj(ai->GetOwnerId()) : nullptr;
    if (!owner)
      return;
    ai->UpdatePathPosition(Point2F(owner->getPosition().x, owner->getPosition().y));
    ai->ContinuePath();
  });
  // The void pointer handed out is a CCmpAI pointer, which the entries below cast back with
  // static_cast. Passing them a SimObject pointer instead could give a wrong address, and they do
  // not check for null.
  Fill(gGameObjHooks.aiMoverComponent, [](SimObject *mover) -> void * { return dynamic_cast<CCmpAI *>(mover); });
  Fill(gGameObjHooks.aiUpdatePathPosition, [](void *mover, const Point3F &p) {
    static_cast<CCmpAI *>(mover)->UpdatePathPosition(Point2F(p.x, p.y));
  });
  Fill(gGameObjHooks.aiPrefetchMover, [](const void *mover, S32 stage) {
    static_cast<const CCmpAI *>(mover)->PrefetchPathing(stage);
  });
  Fill(gGameObjHooks.aiStopPathing, [](S32 mover) {
    if (CCmpAI *ai = Mover(mover))
      ai->StopPathing();
  });
}

} // namespace KVG
