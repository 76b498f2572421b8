/*
 * Starts a fire at one building, lets it spread and damages what burns until nothing does. onAdd
 * lights the first building and makes two endless timers, whose script callbacks lead to
 * FireSpread and FireDamage; CheckBurning drops buildings that stopped burning and deletes both
 * timers once the list is empty. The methods share mBurning, which holds object references that
 * turn null when a building is deleted. Lighting a building can delete it or the fire itself, so
 * both are checked again afterwards.
 */
#include "game/Disasters/kvFire.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerKinds.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVFire);
KVG_IMPLEMENT_DISASTER_KIND(Fire, DT_FIRE)

void KVFireBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"startStrength", TypeF32, Offset(mStartStrength, KVFireBase), "This is the fire strength of a building that just catches fire."},
    {"spreadCount", TypeS32, Offset(mSpreadCount, KVFireBase), "The maximum number of buildings that a fire can spread to in one spread timer iteration."},
    {"spreadTime", TypeF32, Offset(mSpreadTime, KVFireBase), "The duration of the spread timer (in seconds)."},
    {"spreadChance", TypeF32, Offset(mSpreadChance, KVFireBase), "The percentage (0-100) chance that a fire spreads to another building in one spread timer iteration."},
    {"spreadRadius", TypeF32, Offset(mSpreadRadius, KVFireBase), "The radius of effect a fire has, relating to spreading the fire to other buildings."},
    {"spreadStrength", TypeF32, Offset(mSpreadStrength, KVFireBase), "How much strength a fire gets every time the fire spreads."},
    {"burnTime", TypeF32, Offset(mBurnTime, KVFireBase), "This is how much time should pass before the fire gets harder to put out. (strength of fire)"},
    {"burnStrength", TypeF32, Offset(mBurnStrength, KVFireBase), "This is how much harder the fire gets to put out. (strength of fire)"},
    {"burnMax", TypeF32, Offset(mBurnMax, KVFireBase), "This is the hardest a fire can be to put out. (strength of fire)"},
    {"damageTime", TypeF32, Offset(mDamageTime, KVFireBase), "The duration of the damage timer."},
    {"damageStrength", TypeF32, Offset(mDamageStrength, KVFireBase), "How much damage is physically dealt to a building."},
  });
}

namespace {
struct Registration {
  Registration() { SetDisasterKind(DT_FIRE, KVDisasterKind{NewDisaster<KVFire>, LoadFire}); }
} gRegistration;

// A building that may catch fire: standing, vulnerable, the player's,
// flammable and not burning.
bool CanCatchFire(KVGameObj *o) { return IsPlayerBuilding(o) && IsVulnerable(o) && IsFlammable(o) && !IsOnFire(o); }
} // namespace

KVGameObj *PickFireTarget(KVFireData *data, KVGameObj *target)
{
  // The qualified call runs only the base requirements. A virtual call would reach
  // KVFireData::CanCreate, which calls this function, and the two would recurse without end.
  if (!data || !data->KVDisasterData::CanCreate(target))
    return nullptr;
  return PickAmong(TargetOr(target, ServerBuildings), CanCatchFire);
}

// The pick made here is thrown away: onAdd picks again, so a fire may start at a building other
// than the one that passed this test.
bool KVFireData::CanCreate(KVGameObj *target) { return PickFireTarget(this, target) != nullptr; }

void KVFire::Ignite(KVGameObj *building)
{
  // The catch-fire callback may delete the building or this fire.
  SimCallbackWatch self(this);
  SimCallbackWatch watched(building);
  AddFire(building, GetFireData()->mKind.mStartStrength);
  if (!self.gone() && !watched.gone())
    mBurning.emplace_back(building);
}

bool KVFire::onAdd()
{
  if (!Parent::onAdd())
    return false;
  KVFireData *data = GetFireData();
  if (!data)
    return FailAdd();
  if (isGhost())
    return true;
  // Only a fresh fire lights a building here. The timers below are made either way, since LoadFire
  // applies the saved times to them.
  if (mFresh) {
    KVGameObj *first = PickFireTarget(data, GetTargetObject());
    if (!first)
      return FailAdd();
    SimCallbackWatch self(this);
    Ignite(first);
    // Deleted by the callback: its creator sees it gone.
    if (self.gone())
      return true;
  }
  KVEndlessTimer *spread = MakeTimer<KVEndlessTimer>(data->mKind.mSpreadTime, this, "OnFireSpread", nullptr);
  KVEndlessTimer *damage = MakeTimer<KVEndlessTimer>(data->mKind.mDamageTime, this, "OnFireDamage", nullptr);
  mSpreadTimer = spread;
  mDamageTimer = damage;
  OwnTimer(spread);
  OwnTimer(damage);
  return true;
}

void KVFire::onRemove()
{
  if (!isGhost()) {
    // The timers go first so that no spread or damage tick can come while the fires are put out.
    DeleteTimer(mSpreadTimer);
    DeleteTimer(mDamageTimer);
    // The list is taken first: putting a fire out may call scripts.
    std::vector<SimObjectPtr<KVGameObj>> burning;
    burning.swap(mBurning);
    // Each fire is put out in steps of 100 until IsOnFire turns false. The step limit keeps a fire
    // that will not go out from hanging the removal, and IsLive is asked before each step because
    // a callback may delete the building.
    for (auto &entry : burning)
      for (S32 step = 0; step < 100000 && IsLive(entry) && IsOnFire(entry); step++)
        RemoveFire(entry, 100.0f);
  }
  Parent::onRemove();
}

std::vector<KVGameObj *> KVFire::PickSpreadTargets(KVGameObj *source, S32 budget)
{
  std::vector<KVGameObj *> result;
  KVFireData *data = GetFireData();
  if (budget <= 0 || !IsLive(source) || !data || data->mKind.mSpreadCount < 1)
    return result;
  const F32 radius2 = data->mKind.mSpreadRadius * data->mKind.mSpreadRadius;
  const Point3F at = source->getPosition();
  std::vector<KVGameObj *> candidates = ServerBuildings();
  std::erase_if(candidates, [&](KVGameObj *o) {
    return !CanCatchFire(o) || DistanceSquared(o->getPosition(), at) > radius2;
  });
  // A roll comes before each pick, and the first failure ends the picking. At a chance of 20, at
  // least one target comes about 20% of the time and a second about 4% (0.2 x 0.2), given enough
  // candidates and budget.
  const F32 chance = data->mKind.mSpreadChance;
  if (mRandomFloat(0.0f, 100.0f) > chance)
    return result;
  for (;;) {
    if (candidates.empty())
      break;
    const S32 pick = mRandomInt(0, S32(candidates.size()) - 1);
    result.push_back(candidates[pick]);
    candidates.erase(candidates.begin() + pick);
    if (candidates.empty() || --budget == 0)
      break;
    if (mRandomFloat(0.0f, 100.0f) > chance)
      break;
  }
  return result;
}

void KVFire::FireSpread()
{
  KVFireData *data = GetFireData();
  if (isGhost() || !data)
    return;
  SimObjectPtr<SimObject> self(this);
  // The count limits the whole step, not each source: with 3 allowed and 2 lit from the first
  // source, the next may light 1, and at 0 PickSpreadTargets returns nothing.
  S32 budget = data->mKind.mSpreadCount;
  // Buildings that catch fire in this step do not spread in it.
  const std::vector<SimObjectPtr<KVGameObj>> sources = mBurning;
  for (const auto &source : sources) {
    KVGameObj *building = source;
    // A fire weaker than mSpreadStrength goes on burning but does not spread yet.
    if (!IsBuilding(building) || FireStrength(building) < data->mKind.mSpreadStrength)
      continue;
    const std::vector<KVGameObj *> targets = PickSpreadTargets(building, budget);
    budget -= S32(targets.size());
    for (KVGameObj *target : targets) {
      SimObjectPtr<KVGameObj> alive(target);
      AddFire(target, data->mKind.mStartStrength);
      if (IsLive(alive))
        CallWithId(this, "onAddObject", S32(target->getId()));
      // The script may have deleted this fire, and adding to mBurning would then write to freed
      // memory.
      if (self.isNull())
        return;
      if (IsLive(alive))
        mBurning.emplace_back(target);
    }
  }
}

void KVFire::FireDamage()
{
  KVFireData *data = GetFireData();
  if (isGhost() || !data)
    return;
  // Damage is the same for each building, whatever the strength of its fire. The loop walks a
  // copy, so changes that SetHealth may cause to mBurning cannot upset the iteration.
  const std::vector<SimObjectPtr<KVGameObj>> burning = mBurning;
  for (const auto &entry : burning)
    if (KVGameObj *building = entry; IsLive(building) && IsBuilding(building))
      building->SetHealth(building->GetHealth() - data->mKind.mDamageStrength);
}

bool KVFire::ApplyFire(KVGameObj *building)
{
  // CanCatchFire refuses a building already alight, so mBurning gets no second entry for it. True
  // means that the building was lit, not that it outlived the callback.
  if (isGhost() || !GetFireData() || !IsBuilding(building) || !CanCatchFire(building))
    return false;
  Ignite(building);
  return true;
}

bool KVFire::CheckBurning()
{
  if (isGhost())
    return true;
  const bool swept = SweepList(
      this, mBurning,
      [](KVGameObj *building) {
        const bool burns = IsOnFire(building) && BuildingState(building) == 2 && building->GetHealth() > 0.0f;
        return burns ? Sweep::Keep : Sweep::Leave;
      },
      [](KVGameObj *) {});
  if (!swept)
    return false;
  if (!mBurning.empty())
    return true;
  // Nothing burns any more: without the timers no further tick reaches a fire that is only waiting
  // to be ended.
  DeleteTimer(mSpreadTimer);
  DeleteTimer(mDamageTimer);
  return false;
}

std::vector<KVGameObj *> KVFire::GetBurning() { return Live(mBurning); }
S32 KVFire::GetAffectedCount() { return S32(GetBurning().size()); }
S32 KVFire::GetAffectedObject(S32 index) { return IdAt(GetBurning(), index); }

bool KVFire::SaveToFile(FileStream &stream)
{
  // LoadFire reads the timers and ids in this same order, so a change here needs the same change
  // there.
  WriteTimer(stream, mSpreadTimer);
  WriteTimer(stream, mDamageTimer);
  WriteSaveIds(stream, mBurning);
  return Parent::SaveToFile(stream);
}

KVDisaster *LoadFire(FileStream &stream, KVDisasterData *datablock)
{
  return LoadKindRecord(new KVFire, stream, datablock, [&](KVFire *fire) {
    const TimerValues spread = ReadTimer(stream);
    const TimerValues damage = ReadTimer(stream);
    return ApplyTimer(spread, fire->mSpreadTimer) && ApplyTimer(damage, fire->mDamageTimer) &&
           ReadSaveIds(stream, [&](KVGameObj *building) {
             // Saved ids that no longer give a building are skipped, and loading goes on.
             if (building && IsBuilding(building))
               fire->mBurning.emplace_back(building);
           });
  });
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVFire, onFireSpread, void, 2, 3, "") { object->FireSpread(); }
ConsoleMethod(KVFire, onFireDamage, void, 2, 3, "") { object->FireDamage(); }
// The argument names the building component; the fire takes its owner.
ConsoleMethod(KVFire, applyFire, bool, 3, 3, "(building component)")
{
  IComponent *component = dynamic_cast<IComponent *>(Sim::findObject(argv[2]));
  if (!component || (component->GetComponentId() != CID_BUILDING && component->GetComponentId() != CID_TARGETBUILDING))
    return false;
  return object->ApplyFire(ObjectMan::LookupKVGameObj(component->GetOwnerId()));
}
