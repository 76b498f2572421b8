// The AI manager's side of the disasters: which objects are disasters, the
// attackers of an attack, where a disaster sits among the managers, and the
// target choice that sends an attack's attackers against the town.
#include <cmath>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/Disasters/kvAttackDisaster.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"

namespace KVG {

namespace {

// An id of 0 gives null without a lookup, and so does an object of another class, because the cast
// is checked.
template <class T> T *Find(S32 id) { return id ? dynamic_cast<T *>(Sim::findObjectById(SimObjectId(id))) : nullptr; }

// Replaces the contents of out with the attack's ids; when id is no attack it returns false and
// leaves out untouched.
bool Attackers(S32 id, std::vector<S32> &out)
{
  KVAttackDisaster *attack = Find<KVAttackDisaster>(id);
  if (!attack)
    return false;
  out.clear();
  for (S32 i = 0; i < attack->GetAttackerCount(); i++)
    out.push_back(attack->GetAttacker(i));
  return true;
}

// Every attacker with an AI goes for the building the draw gives it.
template <class Draw> void SendAttackers(KVAttackDisaster *attack, Draw draw)
{
  // The loop runs over a copy of the ids, so attackers lost while PerformAction runs can't upset
  // the iteration.
  ObjectMan *objects = ObjectMan::Find();
  std::vector<S32> attackers;
  Attackers(S32(attack->getId()), attackers);
  for (S32 id : attackers) {
    ICmpAI *ai = objects ? dynamic_cast<ICmpAI *>(objects->GetInterface(U32(id), IID_AI)) : nullptr;
    if (!ai)
      continue;
    AIParams params;
    params.target = draw();
    ai->PerformAction("attackdisaster", &params);
  }
}

// Filters the candidates into two lists, all and stealable, then sends the attackers by one of
// them. True means a target was available, even if no attacker had an AI to receive it.
bool AssignAttackTargets(S32 id)
{
  KVAttackDisaster *attack = Find<KVAttackDisaster>(id);
  KVAttackDisasterData *data = attack ? dynamic_cast<KVAttackDisasterData *>(attack->getDataBlock()) : nullptr;
  KVAttackDisasterBase *block = data ? data->GetAttackBlock() : nullptr;
  if (!block)
    return false;
  // An attack with its own target object considers that one alone, and it still has to pass every
  // filter below.
  std::vector<KVGameObj *> candidates;
  if (KVGameObj *target = attack->GetTargetObject())
    candidates.push_back(target);
  else
    candidates = DisasterKinds::ServerBuildings();
  // The first attacker stands for the whole group: if the block lists targets for it, those names
  // restrict everyone's choice.
  const S32 first = attack->GetAttacker(0);
  const bool restricted = first && block->GetTarget(first);
  // One roll decides for the whole attack: with a chance of 30, a draw of 12.5 tries to steal and
  // a draw of 30 does not.
  const bool steal = mRandomFloat(0.0f, 100.0f) < block->mStealChance;

  std::vector<S32> all, stealable;
  for (KVGameObj *building : candidates) {
    if (!building || dynamic_cast<KVChainObj *>(building) || building->GetTeam() != OST_PLAYER)
      continue;
    // Skips a building at the world origin, meaning within about 0.01 on all three axes (0.01
    // squared is 0.0001). One at (0, 0, 5) is kept.
    const Point3F p = building->getPosition();
    if (p.x * p.x <= 0.0001f && p.y * p.y <= 0.0001f && p.z * p.z <= 0.0001f)
      continue;
    if (!DisasterKinds::IsBuilding(building) || DisasterKinds::BuildingState(building) != 2 ||
        !DisasterKinds::IsVulnerable(building) || !block->CanReachBuilding(building))
      continue;
    // Either name is enough, the datablock's or the building's own.
    if (restricted) {
      SimObject *blockData = building->getDataBlock();
      const bool byData = blockData && blockData->getName() && block->ValidTarget(first, blockData->getName());
      if (!byData && !(building->getName() && block->ValidTarget(first, building->getName())))
        continue;
    }
    all.push_back(S32(building->getId()));
    if (steal && block->IsStealTarget(building))
      stealable.push_back(S32(building->getId()));
  }
  // The target is drawn once, outside the lambda, so all attackers go for the same building. The
  // steal flag is set before any of them starts its action.
  if (steal && !stealable.empty()) {
    attack->SetSteal(true);
    const S32 target = stealable[size_t(mRandomInt(0, S32(stealable.size()) - 1))];
    SendAttackers(attack, [&] { return target; });
    return true;
  }
  // A chance of 100 or more means steal or nothing. With a lower chance, a winning roll without a
  // stealable building falls through to a plain attack.
  if (block->mStealChance >= 100.0f || all.empty())
    return false;
  attack->SetSteal(false);
  // Here the draw sits inside the lambda, so each attacker gets its own building and the group may
  // split up.
  SendAttackers(attack, [&] { return all[size_t(mRandomInt(0, S32(all.size()) - 1))]; });
  return true;
}

// Writes manager and index only when the disaster is found; on false they keep the caller's
// values.
bool FindInManagers(S32 id, S32 *manager, S32 *index)
{
  KVDisasterGlobal *global = KVDisasterGlobal::GetSingleton();
  for (S32 m = 0; m < global->GetManagerCount(); m++)
    if (KVDisasterManager *each = global->GetManager(m))
      if (const S32 at = each->FindDisasterIndex(SimObjectId(id)); at >= 0) {
        *manager = m;
        *index = at;
        return true;
      }
  return false;
}

S32 DisasterAt(S32 manager, S32 index)
{
  KVDisasterGlobal *global = KVDisasterGlobal::GetSingleton();
  KVDisasterManager *each = manager >= 0 && manager < global->GetManagerCount() ? global->GetManager(manager) : nullptr;
  return each ? each->GetDisasterId(index) : 0;
}

// The constant exists to run this lambda during static initialisation, which fills the AI
// manager's table of callbacks. AIMan::Disasters() must therefore be usable that early.
const bool gLinked = [] {
  AIMan::DisasterLinks &links = AIMan::Disasters();
  links.isDisaster = [](S32 id) { return Find<KVDisaster>(id) != nullptr; };
  links.assignAttackTargets = AssignAttackTargets;
  links.attackers = Attackers;
  links.isBanditAttack = [](S32 id) { return Find<KVBanditAttack>(id) != nullptr; };
  links.steal = [](S32 id) {
    if (KVAttackDisaster *attack = Find<KVAttackDisaster>(id))
      attack->Steal();
  };
  links.dataBlockOf = [](S32 id) {
    KVDisaster *disaster = Find<KVDisaster>(id);
    SimObject *data = disaster ? disaster->getDataBlock() : nullptr;
    return data ? S32(data->getId()) : 0;
  };
  links.find = FindInManagers;
  links.disasterAt = DisasterAt;
  return true;
}();

} // namespace

} // namespace KVG
