// What an AI component perceives: the threats a settler sees, allies and
// enemies on the pathing grid round the owner, whether it may react, where
// it runs from the threats, and fires in its home and workplace.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "console/core/console.h"
#include "game/AI/Combat/cCmpCombat.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvLinkObj.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "terrain/terGrid.h"

namespace KVG {

namespace {

// Bits of the character state, tested with &: a state of 3 contains 2 and so counts as drunk.
constexpr S32 kDrunk = 2, kPossessed = 16;

// Within the viewer's sight range plus the other's radius.
bool Sees(KVGameObj *viewer, KVGameObj *other)
{
  // Measured between the positions and compared squared, which saves a root: sight 20 and radius 3
  // reach 23, so a squared distance up to 529 passes.
  const F32 reach = viewer->GetSightRange() + other->getWorldSphere().radius;
  return (other->getPosition() - viewer->getPosition()).lenSquared() <= reach * reach;
}

IComponent *InterfaceOf(U32 id, S32 iid)
{
  ObjectMan *objects = ObjectMan::Find();
  return objects && id ? objects->GetInterface(id, iid) : nullptr;
}

bool InBattle(U32 id)
{
  CombatMan *combat = CombatMan::Find();
  return combat && combat->IsUnderAttack(id);
}

// A team that may be fought: not neutral and no animal.
bool Fightable(S32 team) { return team != OST_NEUTRAL && team != OST_ANIMAL; }

// The result points into the vector and is good only while that vector is unchanged.
const AIBuildingInfo *BuildingInfo(const std::vector<AIBuildingInfo> &buildings, S32 id)
{
  for (const AIBuildingInfo &b : buildings)
    if (b.id == id)
      return &b;
  return nullptr;
}

Point2F Flat(const Point3F &p) { return Point2F(p.x, p.y); }

} // namespace

// Clears the list before its checks, so an owner that is dead, invisible or not on the player's
// team gets an empty list, not an old one.
void CCmpAI::FindThreats(std::vector<KVGameObj *> &out)
{
  out.clear();
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  KVObjectDatabase *database = KVObjectDatabase::Find();
  if (!owner || owner->GetTeam() != OST_PLAYER || owner->IsDead() || !owner->IsVisible() || !database)
    return;
  KVGameObjList *characters = database->GetList(KVObjectDatabase::ServerCharacters);
  for (U32 i = 0; characters && i < characters->GetSize(); i++) {
    KVGameObj *other = nullptr;
    if (characters->GetObject(i, &other) && other && KVGameObj::IsHostileTeam(other->GetTeam()) &&
        !other->IsDead() && other->IsVisible() && Sees(owner, other))
      out.push_back(other);
  }
}

// Returns the first match in the grid's order, not the nearest, and 0 for none. Grid occupants are
// tried first; finished buildings are a second pass for three of the queries.
S32 CCmpAI::SearchGrid(GridQuery query)
{
  AIMan *manager = AIMan::Find();
  AIPathingGrid *grid = mPathing && manager ? manager->GetPathingGrid(mPathing->GetGridName().CStr()) : nullptr;
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  if (!grid || !owner)
    return 0;
  const bool threatPair = query == kEnemyThreat || query == kThreatEnemy;
  ICmpCombat *combat = dynamic_cast<ICmpCombat *>(InterfaceOf(GetOwnerId(), IID_COMBAT));
  // The threat queries limit their range by the weapon, so without a combat interface they find
  // nothing.
  if (threatPair && !combat)
    return 0;
  const Point3F p = owner->getPosition();
  F32 r = owner->GetSightRange();
  if (threatPair)
    r = std::min(r, combat->GetAttribute(CA_WeaponRange));
  const S32 team = owner->GetTeam();

  std::vector<AIBuildingInfo> buildings;
  // The building list is fetched for kThreatEnemy, which needs doors, and for the queries and
  // teams that may reach the second pass.
  if (gServerBuildings && (query == kThreatEnemy || (query != kAllyUnderAttack && query != kAttackingAlly &&
                                                     query != kSeenEnemy && team != OST_PLAYER &&
                                                     team != OST_ANIMAL)))
    gServerBuildings(OST_NONE, buildings);

  // The search area is a square, so its corners lie beyond r: with r 10, an occupant offset by 9
  // and 9 is about 12.7 away and still a candidate. Queries that need true sight also call Sees.
  const Point2I low = worldToDetailCell(p.x - r, p.y - r), high = worldToDetailCell(p.x + r, p.y + r);
  std::vector<SimObjectId> candidates;
  grid->GetOccupantsInRect(low.x, low.y, high.x, high.y, candidates);
  for (SimObjectId id : candidates) {
    KVGameObj *other = ObjectMan::LookupKVGameObj(U32(id));
    if (!other)
      continue;
    const S32 side = other->GetTeam();
    const bool ally = side == team && other != owner;
    // Animals count as enemies here; the two threat queries rule them out themselves, while
    // kSeeEnemy and kSeenEnemy accept an armed one.
    const bool enemy = side != team && team != OST_NEUTRAL && side != OST_NEUTRAL;
    const bool armed = InterfaceOf(U32(id), IID_COMBAT) != nullptr;
    const bool standing = !other->IsDead() && !other->IsHealing();
    bool passes = false;
    switch (query) {
    case kAllyUnderAttack: passes = ally && InBattle(U32(id)); break;
    case kAttackingAlly: {
      ICmpAI *ai = dynamic_cast<ICmpAI *>(InterfaceOf(U32(id), IID_AI));
      passes = ally && ai && strcasecmp(ai->GetCurrentActionName(), "attack") == 0;
      break;
    }
    case kEnemyThreat:
      passes = other->IsVisible() && enemy && side != OST_ANIMAL && armed && standing && Sees(owner, other);
      break;
    case kThreatEnemy: {
      if (!enemy || side == OST_ANIMAL || !armed || !standing)
        break;
      // A building is tested for a path to its door, other occupants for a path to their own
      // position.
      Point2F target = Flat(other->getPosition());
      if (const AIBuildingInfo *b = BuildingInfo(buildings, S32(id)))
        target = b->door;
      passes = mPathing->PathConnected(target) && Sees(owner, other);
      break;
    }
    case kSeeEnemy: passes = enemy && armed && standing; break;
    case kSeenEnemy: passes = enemy && armed; break;
    }
    if (passes)
      return S32(id);
  }

  // Bandits and the like also go for finished buildings of other sides.
  if (team == OST_PLAYER || team == OST_ANIMAL || team == OST_NEUTRAL ||
      (query != kEnemyThreat && query != kThreatEnemy && query != kSeeEnemy))
    return 0;
  // Reached when no occupant passed. kSeeEnemy measures to the building's position without adding
  // its radius: with sight 20, a building of radius 5 at distance 22 passes Sees but not this
  // test.
  for (const AIBuildingInfo &b : buildings) {
    KVGameObj *building = ObjectMan::LookupKVGameObj(U32(b.id));
    if (!building || b.state != 2 || building->GetTeam() == team || !Fightable(building->GetTeam()))
      continue;
    bool passes = false;
    if (query == kEnemyThreat)
      passes = b.vulnerable && Sees(owner, building);
    else if (query == kThreatEnemy)
      passes = building->CanBeDamaged() && Sees(owner, building);
    else
      passes = b.vulnerable && (building->getPosition() - p).lenSquared() <= r * r;
    if (passes)
      return b.id;
  }
  return 0;
}

// These six hand on SearchGrid's first match; the bool ones ask only whether an id came back.
S32 CCmpAI::GetAllyUnderAttack() { return SearchGrid(kAllyUnderAttack); }
S32 CCmpAI::GetAttackingAlly() { return SearchGrid(kAttackingAlly); }
bool CCmpAI::EnemyIsThreat() { return SearchGrid(kEnemyThreat) != 0; }
S32 CCmpAI::GetThreatEnemy() { return SearchGrid(kThreatEnemy); }
bool CCmpAI::CanSeeEnemy() { return SearchGrid(kSeeEnemy) != 0; }
S32 CCmpAI::GetSeenEnemy() { return SearchGrid(kSeenEnemy); }

// Checks run from the owner's condition to its current behaviour and then to the front of its
// action queue; the first that applies decides.
bool CCmpAI::CanReactToThreat()
{
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  AICharacterInfo info;
  if (!owner || !gCharacterInfo || !gCharacterInfo(GetOwnerId(), info) || owner->GetTeam() != OST_PLAYER ||
      !owner->IsVisible())
    return false;
  // -1 stands for no known state. It has all bits set, so without the test for >= 0 it would read
  // as drunk and possessed.
  const S32 states = sCharacterStateOf ? sCharacterStateOf(GetOwnerId()) : -1;
  if (states >= 0 && (states & (kDrunk | kPossessed)))
    return false;
  if (mCurrentBehaviour) {
    // A selected character may react whatever its behaviour's script would say.
    if (IsSelected(GetOwnerId()))
      return true;
    if (!mCurrentBehaviour->GetStateMachine())
      return false;
    return dAtob(Con::executeFunctionV(2, "AICanReactInBehavior", mCurrentBehaviour->GetStateMachineName()));
  }
  // With neither behaviour nor queued action, only a reaction already under way prevents another.
  if (mQueue.empty())
    return !mActiveReaction;
  AIActionDef *def = AIMan::Find() ? AIMan::Find()->GetAction(mQueue.front().action.CStr()) : nullptr;
  AIState *state = GetActionState(mQueue.front().machine.CStr());
  if (!def || !state)
    return true;
  if (!def->reacts)
    return false;
  AIStateMachineNode *node = state->GetCurrentNode();
  if (!node)
    return true;
  return dAtob(Con::executeFunctionV(3, "AINodeCanReact", mQueue.front().action.CStr(), node->GetName().CStr()));
}

// On success out is an offset from the owner, not a position. Use it only when true is returned: a
// failed search for a reachable point leaves the unreachable offset in it.
bool CCmpAI::ComputeRunFromThreatVector(const Point3F &direction, F32 distance, Point3F &out)
{
  out.set(0, 0, 0);
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  if (!mPathing || !owner)
    return false;
  std::vector<KVGameObj *> threats;
  FindThreats(threats);
  const Point3F p = owner->getPosition();
  Point3F m(0, 0, 0), v(0, 0, 0);
  F32 nearest = 500000.0f;
  for (KVGameObj *t : threats) {
    m += t->getPosition();
    // Sums the vectors away from each threat, so farther threats weigh more. Equal threats on
    // opposite sides, such as 3 to the left and 3 to the right, cancel to zero and no run is
    // found.
    v += p - t->getPosition();
    nearest = std::min(nearest, (p - t->getPosition()).lenSquared());
  }
  AIMan *manager = AIMan::Find();
  AIPathingGrid *grid = manager ? manager->GetPathingGrid(mPathing->GetGridName().CStr()) : nullptr;
  if (!grid || threats.empty())
    return false;
  m /= F32(threats.size());
  // The mean may fall in another region, for instance across an obstacle, yet it is the centre for
  // the reachable point search below.
  if (!grid->IsSameRegion(Flat(p), Flat(m))) {
    Point3F step = p - m;
    step.normalizeSafe();
    // Walk the mean toward the owner until it shares the owner's region.
    for (S32 guard = 0; guard < 100000 && !grid->IsSameRegion(Flat(p), Flat(m)); guard++) {
      const Point3F next = m + step;
      // A step that reaches or passes the owner ends the walk on the owner: from 2.5 away, two
      // unit steps leave 0.5 and the third would overshoot.
      if (mDot(p - next, p - m) <= 0.0f) {
        m = p;
        break;
      }
      m = next;
    }
  }
  if (v.isZero())
    return false;
  // Enough to end beyond sight of the nearest threat by the given distance when running straight
  // away from it: sight 20, threat at 8 and distance 5 give 17, ending 25 away.
  const F32 d = owner->GetSightRange() - std::sqrt(nearest) + distance;
  // A wanted direction that leads toward the threats is replaced by its perpendicular on the side
  // away from them. For direction (1,0,0) and v (-2,1,0) the result is (0,1,0); for v (-2,-1,0) it
  // is (0,-1,0).
  if (!direction.isZero() && mDot(direction, v) < 0.0f) {
    const Point3F old = v;
    v.set(-direction.y, direction.x, direction.z);
    if (mDot(old, v) < 0.0f)
      v.set(direction.y, -direction.x, -direction.z);
  }
  v.normalizeSafe();
  out = v * d;
  const Point3F target = p + out;
  // If the straight run ends in another region, a reachable point on a square round the mean
  // replaces it.
  if (!grid->IsSameRegion(Flat(p), Flat(target))) {
    Point3F reachable;
    if (!grid->FindReachablePointOnSquare(m, distance + owner->GetSightRange(), reachable))
      return false;
    out = reachable - p;
  }
  return true;
}

// Acts only for an unselected owner with an empty queue, so it does not interrupt orders or queued
// work. A which other than home or work gives id 0 and nothing happens.
void CCmpAI::CheckBuildingFire(S32 which)
{
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  AICharacterInfo info;
  if (!mQueue.empty() || !owner || IsSelected(GetOwnerId()) || !gCharacterInfo ||
      !gCharacterInfo(GetOwnerId(), info))
    return;
  const S32 id = which == kHomeBuilding ? info.home : which == kWorkBuilding ? info.work : 0;
  KVGameObj *building = id ? ObjectMan::LookupKVGameObj(U32(id)) : nullptr;
  if (!building || !gServerBuildings)
    return;
  std::vector<AIBuildingInfo> buildings;
  gServerBuildings(OST_NONE, buildings);
  // Starts "fightfire" with the building's position and id, provided the building is listed and
  // burning.
  auto fightFireAt = [&](KVGameObj *at) {
    const AIBuildingInfo *b = BuildingInfo(buildings, S32(at->getId()));
    if (!b || !b->onFire)
      return;
    AIParams params;
    params.isUsed = 1;
    params.x = at->getPosition().x;
    params.y = at->getPosition().y;
    params.target = S32(at->getId());
    PerformAction("fightfire", &params);
  };
  fightFireAt(building);
  // A part of linked buildings also answers for the fire of its root.
  if (building->IsLinkObj() && !building->IsRootLinkObj())
    if (KVLinkObj *root = static_cast<KVLinkObj *>(building)->FindRootLinkObj(); root && root != building)
      fightFireAt(root);
}

} // namespace KVG
