// Target buildings: the candidate targets around the building, one target
// per employee slot, and the harvest that takes production from the
// targets' stocks.
#include <cmath>
#include <vector>

#include "console/core/console.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpProp.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/kvResourceStack.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "terrain/terGrid.h"

namespace KVG {

namespace {

KVGameObj *gameObject(U32 id) { return id ? ObjectMan::LookupKVGameObj(id) : nullptr; }

bool hasProp(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && gameObject(id) && manager->HasPropCmp(id);
}

bool propHasStock(U32 id)
{
  ICmpProp *prop = gameObject(id) ? GetPropCmp(id) : nullptr;
  return prop && !prop->IsEmpty();
}

// Every server prop and building within the radius of detail cells.
void objectsInReach(const Point3F &centre, S32 radius, std::vector<U32> &out)
{
  KVObjectDatabase *db = KVObjectDatabase::Find();
  if (!db)
    return;
  const Point3F a = detailCellToWorld(0, 0), b = detailCellToWorld(1, 0);
  // Measures the world width of one detail cell to convert the radius. A 2-unit cell and radius 5
  // give a reach of 10, so an object offset by 6 and 8 is just included: 36 + 64 = 100. Height is
  // ignored.
  F32 cell = b.x - a.x;
  if (!(cell > 0.0f))
    cell = 1.0f;
  const F32 reach = F32(radius) * cell;
  for (S32 list : {S32(KVObjectDatabase::ServerProps), S32(KVObjectDatabase::ServerBuildings)}) {
    KVGameObjList *objects = db->GetList(list);
    for (U32 i = 0; objects && i < objects->GetSize(); ++i) {
      U32 id = 0;
      KVGameObj *object = objects->GetId(i, id) ? gameObject(id) : nullptr;
      if (!object)
        continue;
      const Point3F p = object->getPosition();
      const F32 dx = p.x - centre.x, dy = p.y - centre.y;
      if (dx * dx + dy * dy <= reach * reach)
        out.push_back(id);
    }
  }
}

} // namespace

CCmpTargetBuildingData *CCmpTargetBuilding::GetTargetData() const
{
  return dynamic_cast<CCmpTargetBuildingData *>(mDataBlock);
}

bool CCmpTargetBuilding::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mCandidates = new KVGameObjList;
  if (!mCandidates->registerObject()) {
    delete mCandidates;
    mCandidates = nullptr;
    return false;
  }
  return true;
}

void CCmpTargetBuilding::onRemove()
{
  mTargets.clear();
  if (mCandidates) {
    mCandidates->deleteObject();
    mCandidates = nullptr;
  }
  Parent::onRemove();
}

bool CCmpTargetBuilding::onNewDataBlock(GameBaseData *dataBlock)
{
  if (!Parent::onNewDataBlock(dataBlock))
    return false;
  // Entry i belongs to the employee at index i in mPeople, so the two must be reordered together.
  mTargets.assign(size_t(GetEmployeeMax()), 0);
  return true;
}

// Returns 0 for a stale id too, so a slot whose target was deleted reads as free before mTargets
// has been cleaned up.
U32 CCmpTargetBuilding::GetSlotTarget(S32 slot) const
{
  if (slot < 0 || slot >= S32(mTargets.size()))
    return 0;
  return gameObject(mTargets[size_t(slot)]) ? mTargets[size_t(slot)] : 0;
}

U32 CCmpTargetBuilding::GetEmployeeTarget(U32 employee) const
{
  for (S32 i = 0; i < GetEmployeeCount(); ++i)
    if (mPeople[EMPLOYEES][size_t(i)] == employee)
      return GetSlotTarget(i);
  return 0;
}

// Not a pure test: a listed prop with no stock gets its onDestroy script called. That script may
// delete objects, this component included, so callers must check that they still exist afterwards.
bool CCmpTargetBuilding::IsTarget(U32 id)
{
  CCmpTargetBuildingData *data = GetTargetData();
  KVGameObj *object = gameObject(id);
  if (!data || !object || !object->GetData())
    return false;
  bool listed = false;
  for (SimObjectId block : data->mTargetData)
    listed = listed || block == object->GetData()->getId();
  if (!listed)
    return false;
  if (hasProp(id)) {
    if (propHasStock(id))
      return true;
    CallMethodIfDefined(object, "onDestroy", {});
    return false;
  }
  return GetBuildingCmp(id) != nullptr;
}

// Rebuilds mCandidates from the objects in reach, updates the shortage statuses, then takes out
// targets that a slot already holds. False means missing data or a component deleted on the way.
bool CCmpTargetBuilding::FindTargets()
{
  KVGameObj *owner = GetOwner();
  CCmpTargetBuildingData *data = GetTargetData();
  if (!owner || !data || !mCandidates)
    return false;
  mCandidates->Clear();
  std::vector<U32> reach;
  const S32 radius = S32(data->mTargetRadius);
  objectsInReach(owner->getPosition(), radius, reach);
  SimObjectPtr<SimObject> self(this);
  for (U32 id : reach) {
    if (mCandidates->Contains(id) || id == mOwnerId)
      continue;
    if (IsTarget(id))
      mCandidates->AddObject(id);
    if (self.isNull())
      return false;
  }
  // What the building makes with all its slots staffed.
  std::vector<U32> saved = mPeople[EMPLOYEES];
  // DoesProduce is asked while the employee list is resized to the full staff, and the swap puts
  // the real list back. Nothing may return between the two.
  mPeople[EMPLOYEES].resize(size_t(GetEmployeeMax()), 0);
  const bool produces[4] = {DoesProduce(RESOURCE_GOLD), DoesProduce(RESOURCE_WOOD), DoesProduce(RESOURCE_STONE),
                            DoesProduce(RESOURCE_FOOD)};
  mPeople[EMPLOYEES].swap(saved);
  const S32 statuses[4] = {BS_NO_GOLD, BS_NO_WOOD, BS_NO_STONE, BS_NO_FOOD};
  // Runs before held targets are removed, so a building whose last targets are all in use does not
  // count as short. One candidate is enough to clear all four statuses; an empty list sets just
  // those of the resources it makes.
  for (S32 k = 0; k < 4; ++k) {
    if (mCandidates->IsEmpty()) {
      if (produces[k])
        SetStatus(statuses[k], true);
    } else {
      ClearStatus(statuses[k]);
    }
    if (self.isNull())
      return false;
  }
  for (U32 target : mTargets)
    if (target)
      mCandidates->RemoveObject(target);
  return true;
}

// Gives the slot a random free candidate or, when none is free, a target that another slot holds.
// True means the attempt ran, not that a target was found; Produce checks GetSlotTarget for that.
bool CCmpTargetBuilding::AssignTarget(S32 slot)
{
  if ((!mCandidates || mCandidates->IsEmpty()) && !FindTargets())
    return false;
  if (slot < 0 || slot >= GetEmployeeCount() || slot >= S32(mTargets.size()))
    return false;
  for (U32 &target : mTargets)
    if (target && !propHasStock(target))
      target = 0;
  if (!mCandidates->IsEmpty()) {
    U32 id = 0;
    mCandidates->GetId(U32(mRandomInt(0, S32(mCandidates->GetSize()) - 1)), id);
    mTargets[size_t(slot)] = id;
    mCandidates->RemoveObject(id);
    return true;
  }
  mTargets[size_t(slot)] = 0;
  std::vector<U32> held;
  for (U32 target : mTargets)
    if (target)
      held.push_back(target);
  if (!held.empty())
    mTargets[size_t(slot)] = held[size_t(mRandomInt(0, S32(held.size()) - 1))];
  return true;
}

bool CCmpTargetBuilding::AddEmployee(U32 id)
{
  if (!Parent::AddEmployee(id))
    return false;
  const S32 slot = GetEmployeeCount() - 1;
  if (slot >= 0 && slot < S32(mTargets.size())) {
    mTargets[size_t(slot)] = 0;
    AssignTarget(slot);
  }
  return true;
}

void CCmpTargetBuilding::RemoveEmployee(U32 id)
{
  S32 a = -1;
  SimObjectPtr<SimObject> self(this);
  const bool alive = DetachEmployee(id, &a);
  if (!alive || self.isNull() || a < 0 || a >= S32(mTargets.size()))
    return;
  // After the detach the count equals the index of the former last slot. With 4 employees and slot
  // 1 removed, last is 3 and the target of slot 3 moves into slot 1. This relies on DetachEmployee
  // filling the gap with the last employee.
  const S32 last = GetEmployeeCount();
  if (mTargets[size_t(a)] && mCandidates && !mCandidates->Contains(mTargets[size_t(a)]))
    mCandidates->AddObject(mTargets[size_t(a)]);
  mTargets[size_t(a)] = 0;
  if (a != last && last < S32(mTargets.size())) {
    mTargets[size_t(a)] = mTargets[size_t(last)];
    mTargets[size_t(last)] = 0;
  }
}

void CCmpTargetBuilding::SearchForTargets()
{
  std::vector<U32> remembered = mTargets;
  // Slots are emptied first so that FindTargets does not strip their targets from the candidates;
  // each old target can then be found and claimed again below.
  for (U32 &target : mTargets)
    target = 0;
  if (!FindTargets())
    return;
  CCmpTargetBuildingData *data = GetTargetData();
  if (!data || data->mProviderDependent)
    return;
  // Keeps a slot on its former target where that is still valid. A target shared by two slots goes
  // to the first, since claiming removes it from the list, and the second is left for
  // AssignTarget.
  for (size_t i = 0; i < remembered.size(); ++i)
    if (remembered[i] && mCandidates->Contains(remembered[i])) {
      mTargets[i] = remembered[i];
      mCandidates->RemoveObject(remembered[i]);
    }
  for (S32 i = 0; i < S32(mTargets.size()); ++i)
    if (!mTargets[size_t(i)])
      AssignTarget(i);
}

bool CCmpTargetBuilding::HasTargets()
{
  if (!mCandidates)
    return false;
  if (!mCandidates->IsEmpty())
    return true;
  for (S32 i = 0; i < GetEmployeeMax() && i < S32(mTargets.size()); ++i)
    if (GetSlotTarget(i))
      return true;
  return false;
}

void CCmpTargetBuilding::Produce(F32 fraction, S32 count, S32 *production)
{
  CCmpTargetBuildingData *data = GetTargetData();
  if (data && data->mProviderDependent) {
    ProduceFromLists(fraction, count, production);
    return;
  }
  KVResource *resource = KVResourceStack::GetServerResource();
  if (!resource || !data || GetEmployeeCount() == 0)
    return;
  SimObjectPtr<SimObject> self(this);
  if (!FindTargets() || self.isNull())
    return;
  mRateBoost = 0;
  const Boost *boostEntry = GetBoost(data);
  const F32 boost = boostEntry ? boostEntry->boost : 0.0f;
  for (S32 i = 0; i < count; ++i) {
    KVResourceCap *cap = IsProducing(i) && IsResourceCap(i) ? resource->GetCap(i) : nullptr;
    if (!cap)
      continue;
    const F32 r = GetBuildingResourceRate(i) - 1.0f;
    F32 amount = F32(ListAmount(i, mProduceName));
    F32 rate = boost + mProduceRate;
    amount *= fraction;
    resource->UpdateHappinessRates();
    const F32 m = cap->GetProductionRate() - 1.0f;
    // The cap and building rates have 1 subtracted, so just their bonus parts add up. With a cap
    // rate of 1.25, a building rate of 1.5, boost 0.25 and mProduceRate 1, the factor is 0.25 +
    // 1.25 + 0.5 = 2, and an amount of 5 yields 10.
    F32 total = (m + rate + r) * amount;
    F32 collected = 0.0f;
    // Each pass splits the total evenly over the slots with a target and retries what was left.
    // Take 10 over two slots sharing a stock of 8: the first gets 5, the second 3, so 8 is
    // collected and 2 left. With no new target to find, the next pass has k = 0 and ends.
    while (total > 0.0f) {
      S32 k = 0;
      // Records which slots were counted in k, so the shares add up to the total even if
      // assignments change during the harvest.
      std::vector<bool> held(mTargets.size(), false);
      for (S32 j = 0; j < S32(mTargets.size()) && j < GetEmployeeCount(); ++j) {
        if (!GetSlotTarget(j))
          AssignTarget(j);
        if (self.isNull())
          return;
        if (GetSlotTarget(j)) {
          held[size_t(j)] = true;
          ++k;
        }
      }
      if (GetEmployeeCount() == 0 || k == 0)
        break;
      const F32 share = total / F32(k);
      F32 leftover = 0.0f;
      for (S32 j = 0; j < S32(mTargets.size()) && j < GetEmployeeCount(); ++j) {
        F32 wanted = share;
        if (!held[size_t(j)])
          continue;
        while (wanted > 0.0f) {
          const U32 target = GetSlotTarget(j);
          if (!target) {
            leftover += wanted;
            break;
          }
          KVGameObj *prop = gameObject(target);
          ICmpProp *propCmp = prop ? GetPropCmp(target) : nullptr;
          if (!propCmp) {
            wanted = 0.0f;
            break;
          }
          // TakeAmount returns the part it could not supply. Anything above 0 means the target is
          // spent: its pools are cleared, the slots sharing it are released, and the loop goes on
          // with a new target for the rest.
          wanted = propCmp->TakeAmount(i, wanted);
          if (wanted > 0.0f) {
            propCmp->ClearPools();
            CallMethodIfDefined(prop, "onDestroy", {});
            if (self.isNull())
              return;
            for (U32 &t : mTargets)
              if (t == target)
                t = 0;
            AssignTarget(j);
          }
          if (GetEmployeeCount() == 0) {
            leftover += wanted;
            break;
          }
        }
      }
      collected += total - leftover;
      // The pass collected nothing, so repeating it would never end.
      if (leftover >= total)
        break;
      total = leftover;
    }
    if (collected != 0.0f) {
      mRateBoost += S32(boost * amount + 0.0001f);
      resource->ClearHappinessRates();
      S32 n = S32(collected);
      if (n > 0)
        cap->IncreaseCount(n);
      // Fractions are carried between calls. With 0.5 carried and 2.6 collected, n is 2 and the
      // remainder 1.1, so one more unit is added and 0.1 stays. Carry and fraction are each below
      // 1, so one extra unit is enough.
      mRemainder += collected - F32(n);
      if (mRemainder + 0.0001f >= 1.0f) {
        mRemainder -= 1.0f;
        cap->IncreaseCount(1);
        n += 1;
      }
      resource->UpdateHappinessRates();
      production[i] += n;
      mHappinessProduction[i] = S32(m * amount + 0.0001f);
    }
  }
  resource->ClearHappinessRates();
}

} // namespace KVG
