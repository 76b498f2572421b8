// Building production and consumption: the production-state update, the
// production cycle with its arithmetic, the global tables of the building
// complex (resource rates, boosts, special production), items, drops and
// the building's props.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/kvResourceStack.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimer.h"
#include "game/Timer/kvTimerKinds.h"
#include "game/staticShape.h"
#include "math/mRandom.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace KVG {

namespace {

// Per-index multipliers for the whole game, where 1 means no change. ProduceFromLists adds the
// distance from 1 to its rate sum and does not multiply by the entry, so 1.5 contributes +0.5.
F32 gResourceRate[PRODUCTION_INDEX_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Keyed by the id of the building data, so one entry covers each building that shares that data.
// GetBoost hands out pointers into this map, and they become invalid when the map is cleared.
std::map<SimObjectId, ICmpBuilding::Boost> gBoosts;
// A single extra rate for one building data and one production index. The default index of -1
// matches no index of the cycle's loop, so a reset value adds nothing.
struct Special {
  SimObjectId data = 0;
  S32 index = -1;
  F32 value = 0.0f;
} gSpecial;

// Truncation toward 0 after adding the tolerance.
S32 whole(F32 value) { return S32(value + 0.0001f); }

// Employee lists hold object ids, not pointers. An id of 0, a missing manager or an object without
// a character component gives null, which the callers skip.
ICmpCharacter *characterOf(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && id ? dynamic_cast<ICmpCharacter *>(manager->QueryInterface(id, CID_CHARACTER)) : nullptr;
}

KVResourceStack *serverStack()
{
  static SimObjectPtr<KVResourceStack> cached;
  // The cached pointer clears itself when the stack is deleted, so the search below runs again
  // only after that or if the cached object is not a server object.
  if (!cached.isNull() && cached->isServerObject())
    return cached;
  SimGroup *root = Sim::getRootGroup();
  if (!root)
    return nullptr;
  // Every building asks every tick: the live stacks tell without a walk of
  // the root group unless more than one server stack sits in it.
  KVResourceStack *only = nullptr;
  S32 inRoot = 0;
  for (KVResourceStack *stack : KVResourceStack::GetLiveServerStacks())
    if (stack->getGroup() == root && stack->isServerObject()) {
      only = stack;
      ++inRoot;
    }
  if (inRoot == 0)
    return nullptr;
  if (inRoot == 1) {
    cached = only;
    return only;
  }
  // With several server stacks in the root group, the first one in the group's own order wins, so
  // the choice does not depend on the order of the live list.
  for (SimObject *object : *root)
    if (KVResourceStack *stack = dynamic_cast<KVResourceStack *>(object))
      if (stack->isServerObject()) {
        cached = stack;
        return stack;
      }
  return nullptr;
}

bool isStopTrack(KVGameObj *owner) { return owner && owner->GetData() && owner->GetData()->GetTrackType() == 4; }

// Reads a per-staffing table where the position is the number of employees. With {0, 4, 7}, one
// employee gives 4 and five employees give 7, because counts past the end use the last entry. A
// missing or empty list gives 0.
S32 atLevel(const std::vector<S32> *list, S32 employees)
{
  if (!list || list->empty())
    return 0;
  if (employees < 0)
    employees = 0;
  return size_t(employees) < list->size() ? (*list)[size_t(employees)] : list->back();
}

} // namespace

// ---- global tables -------------------------------------------------------------------------

void ICmpBuilding::SetProductionBoost(ICmpBuildingData *data, F32 boost, F32 radius, const char *type)
{
  if (!data)
    return;
  Boost &entry = gBoosts[data->getId()];
  entry.boost = boost;
  entry.radius = radius;
  entry.type = StringTable->insert(type ? type : "");
  // The radius is computed from the configured value, not from the current one, so repeated calls
  // do not compound: a factor of 2 on a configured 30 gives 60 each time. A factor of 0 or less
  // restores the configured radius.
  if (CCmpTargetBuildingData *target = dynamic_cast<CCmpTargetBuildingData *>(data))
    target->mTargetRadius = radius > 0.0f ? radius * target->mConfiguredRadius : target->mConfiguredRadius;
}

void ICmpBuilding::ClearProductionBoosts() { gBoosts.clear(); }

const ICmpBuilding::Boost *ICmpBuilding::GetBoost(const ICmpBuildingData *data)
{
  if (!data)
    return nullptr;
  auto it = gBoosts.find(data->getId());
  return it == gBoosts.end() ? nullptr : &it->second;
}

void ICmpBuilding::SetSpecialProduction(const char *name, S32 index, F32 value)
{
  // Resetting first means that a null or unknown name leaves no special production in force, not
  // the previous one.
  gSpecial = Special();
  if (ICmpBuildingData *data = name ? dynamic_cast<ICmpBuildingData *>(Sim::findObject(name)) : nullptr)
    gSpecial = {data->getId(), index, value};
}

void ICmpBuilding::ClearSpecialProduction() { gSpecial = Special(); }

void ICmpBuilding::SetBuildingResourceRate(S32 index, F32 value)
{
  if (index >= 0 && index < PRODUCTION_INDEX_COUNT)
    gResourceRate[index] = value;
}

F32 ICmpBuilding::GetBuildingResourceRate(S32 index)
{
  // An index outside the table reads as 1, the neutral rate, so callers need no range check of
  // their own.
  return index >= 0 && index < PRODUCTION_INDEX_COUNT ? gResourceRate[index] : 1.0f;
}

void ICmpBuilding::ResetGlobals()
{
  for (F32 &rate : gResourceRate)
    rate = 1.0f;
  gBoosts.clear();
  gSpecial = Special();
}

// ---- lookups -------------------------------------------------------------------------------

S32 ICmpBuilding::ListAmount(S32 index, const char *produce) const
{
  ICmpBuildingData *data = GetData();
  return data ? atLevel(data->ProduceList(index, produce), GetEmployeeCount()) : 0;
}

S32 ICmpBuilding::ConsumptionAmount(S32 index) const
{
  ICmpBuildingData *data = GetData();
  return data ? atLevel(data->ConsumeList(index), GetEmployeeCount()) : 0;
}

// The bit in the produce mask is required first. After that, either a global amount or a
// production amount other than zero is enough.
bool ICmpBuilding::DoesProduce(S32 index) const
{
  ICmpBuildingData *data = GetData();
  if (!data || !IsProducing(index))
    return false;
  return data->GetGlobal(index) != 0 || GetProduction(index) != 0;
}

bool ICmpBuilding::DoesConsume(S32 index) const
{
  ICmpBuildingData *data = GetData();
  const std::vector<S32> *list = data ? data->ConsumeList(index) : nullptr;
  return list && !list->empty() && ConsumptionAmount(index) != 0;
}

bool ICmpBuilding::DoesProduceResources() const
{
  // The loop counts cap positions, which are numbered differently from resources, so each one is
  // converted before it is tested.
  for (S32 r = 0; r < RESOURCE_CAP_COUNT; ++r)
    if (DoesProduce(CapIndexToResource(r)))
      return true;
  return false;
}

void ICmpBuilding::StartProduce(S32 index)
{
  // The mask has 32 bits, and shifting by a negative count or by 32 and more is undefined, so such
  // indices are refused.
  if (index < 0 || index >= 32)
    return;
  mProduceMask |= 1u << index;
  if (isServerObject())
    setDirtyBits(ProduceMask);
}

void ICmpBuilding::StartExclusiveProduce(S32 index)
{
  if (index < 0 || index >= 32)
    return;
  // Assigns the mask instead of adding to it, so whatever was being produced before stops in the
  // same step.
  mProduceMask = 1u << index;
  if (isServerObject())
    setDirtyBits(ProduceMask);
}

void ICmpBuilding::StopProduce(S32 index)
{
  // A bit that is already clear returns early, which avoids marking the mask for the network
  // without a change.
  if (index < 0 || index >= 32 || !(mProduceMask & (1u << index)))
    return;
  mProduceMask &= ~(1u << index);
  if (isServerObject())
    setDirtyBits(ProduceMask);
}

void ICmpBuilding::SetProduceName(const char *name)
{
  // Null is stored as an interned empty string, so after this call the name can be dereferenced
  // and compared without a null test.
  mProduceName = StringTable->insert(name ? name : "");
  if (isServerObject())
    setDirtyBits(ProduceMask);
}

void ICmpBuilding::SetProductionRate(F32 value)
{
  if (std::fabs(value - mProduceRate) >= 0.0001f)
    mProduceRate = value;
}

F32 ICmpBuilding::GetProductionTime() const
{
  ICmpBuildingData *data = GetData();
  if (!data)
    return 0.0f;
  // The time of the named product takes precedence. The general time of the building data applies
  // only when no record matches the name.
  if (const NamedProduce *record = data->FindProduce(mProduceName))
    return record->productionTime;
  return data->mProduceTime;
}

S32 ICmpBuilding::GetHappinessProduction(S32 index) const
{
  return index >= 0 && index < PRODUCTION_INDEX_COUNT ? mHappinessProduction[index] : 0;
}

S32 ICmpBuilding::GetTrueProduction(S32 index) const
{
  return index >= 0 && index < PRODUCTION_INDEX_COUNT ? mLastProduction[index] : 0;
}

S32 ICmpBuilding::GetTrueConsumption(S32 index) const
{
  return index >= 0 && index < PRODUCTION_INDEX_COUNT ? mLastConsumption[index] : 0;
}

void ICmpBuilding::SetProductionBit(S32 bit)
{
  mChangeBits |= 1u << (bit % 32);
  setDirtyBits(ProductionMask);
}

// Keeps the last cycle's result on both sides. The server marks the index for sending, while a
// client raises the script event, and only once the object is fully added. An equal value returns
// early, so neither happens without a change.
void ICmpBuilding::SetTrueProduction(S32 index, S32 value)
{
  if (index < 0 || index >= PRODUCTION_INDEX_COUNT || mLastProduction[index] == value)
    return;
  mLastProduction[index] = value;
  if (isServerObject())
    SetProductionBit(index);
  else if (isProperlyAdded())
    Notify("onLastProduceChange");
}

void ICmpBuilding::SetTrueConsumption(S32 index, S32 value)
{
  if (index < 0 || index >= PRODUCTION_INDEX_COUNT || mLastConsumption[index] == value)
    return;
  mLastConsumption[index] = value;
  if (isServerObject())
    SetProductionBit(index + 28);
  else if (isProperlyAdded())
    Notify("onLastConsumeChange");
}

// ---- items ---------------------------------------------------------------------------------

S32 ICmpBuilding::GetItemCount(S32 item) const { return IsItemType(item) ? mItems[item - ITEM_FIRST] : 0; }

S32 ICmpBuilding::GetItemMax(S32 item) const
{
  ICmpBuildingData *data = GetData();
  return data && IsItemType(item) ? data->mItemMax[item - ITEM_FIRST] : 0;
}

S32 ICmpBuilding::GetItem(S32 item, S32 count)
{
  if (!IsItemType(item) || count <= 0)
    return 0;
  S32 &stock = mItems[item - ITEM_FIRST];
  // Hands out no more than is there: asking for 5 with 3 in stock returns 3 and leaves 0. Callers
  // must use the returned amount, not the requested one.
  const S32 taken = count < stock ? count : stock;
  stock -= taken;
  if (taken && isServerObject())
    setDirtyBits(ItemMask);
  return taken;
}

// ---- the production cycle ------------------------------------------------------------------

F32 ICmpBuilding::Consume(S32 count, S32 *consumption)
{
  KVResource *resource = KVResourceStack::GetServerResource();
  if (!resource || !GetData())
    return 0.0f;
  resource->ClearHappinessRates();
  S64 required = 0, consumed = 0;
  for (S32 i = 0; i < count; ++i) {
    consumption[i] = 0;
    S64 b = ConsumptionAmount(i);
    KVResourceCap *cap = IsResourceCap(i) ? resource->GetCap(i) : nullptr;
    if (b == 0 || !cap)
      continue;
    // The employees' consumption bonus is added only to resources the building already consumes,
    // since a base amount of 0 has been skipped above.
    for (U32 id : mPeople[EMPLOYEES])
      if (ICmpCharacter *character = characterOf(id))
        b += character->GetSkillWorkConsumptionBonus();
    // The demand is summed before it is cut to the stock. Adding it afterwards would make the
    // returned share 1 even in a shortage.
    required += b;
    const S64 have = S64(U32(cap->GetCount() & 0xffffffff));
    if (b > have)
      b = have;
    if (b < 0)
      b = 0;
    consumed += b;
    consumption[i] = S32(b);
    cap->DecreaseCount(b);
  }
  return required != 0 ? F32(double(consumed) / double(required)) : 1.0f;
}

// Makes the output that depends on the staffing tables. The listed amount is scaled by the
// consumed fraction, then multiplied by the sum of all rates. With a listed 10, a fraction of 0.5,
// a production rate of 1 and a resource rate of 1.5, the result is 5 * 1.5 = 7.5: 7 units go to
// the cap and 0.5 is carried over.
void ICmpBuilding::ProduceFromLists(F32 fraction, S32 count, S32 *production)
{
  KVResource *resource = KVResourceStack::GetServerResource();
  ICmpBuildingData *data = GetData();
  KVGameObj *owner = GetOwner();
  if (!resource || !data || !owner)
    return;
  // Counts the units due to the boost in this cycle alone, so it starts again from 0 before the
  // loop.
  mRateBoost = 0;
  const bool isStop = isStopTrack(owner);
  const Boost *boostEntry = GetBoost(data);
  const F32 boost = boostEntry ? boostEntry->boost : 0.0f;
  for (S32 i = 0; i < count; ++i) {
    KVResourceCap *cap = IsProducing(i) && IsResourceCap(i) ? resource->GetCap(i) : nullptr;
    if (!cap)
      continue;
    const F32 r = gResourceRate[i] - 1.0f;
    resource->ClearHappinessRates();
    const F32 c = cap->GetProductionRate() - 1.0f;
    F32 e = 0.0f;
    // The cap's rate is read twice: above with the happiness rates cleared, here with them
    // updated. Clearing them again afterwards keeps them from staying in force for later readers.
    // Without employees, or on a stop track, the happiness part stays 0.
    if (GetEmployeeCount() > 0 && !isStop) {
      resource->UpdateHappinessRates();
      e = cap->GetProductionRate() - 1.0f;
      resource->ClearHappinessRates();
    }
    F32 amount = F32(ListAmount(i, mProduceName));
    F32 rate = boost + mProduceRate;
    // Both the building data and the index must match, so the special value raises one resource of
    // one kind of building.
    if (gSpecial.data == data->getId() && gSpecial.index == i)
      rate += gSpecial.value;
    amount *= fraction;
    // The boost's own share is worked out separately for display in the rate boost counter. A
    // boost of 0.5 on an amount of 5 counts as 2. The units themselves come from the full rate sum
    // below.
    const S32 b = whole(boost * amount);
    if (b != 0) {
      mRateBoost += b;
      setDirtyBits(ProductionMask);
    }
    const F32 w = (rate + e + c + r) * amount;
    S32 n = S32(w);
    if (n > 0)
      cap->IncreaseCount(n);
    // The part lost to truncation is kept for later. The carry belongs to the building, not to one
    // resource, and ProduceGlobal uses it too. With a single resource making 7.5 per cycle, the
    // first cycle yields 7 and the second 8, and the carry returns to 0.
    mRemainder += w - F32(n);
    if (mRemainder + 0.0001f >= 1.0f) {
      mRemainder -= 1.0f;
      cap->IncreaseCount(1);
      n += 1;
      if (mRateBoost > 0)
        mRateBoost += 1;
    }
    production[i] += n;
    // Records how many of the units are owed to happiness, truncated on its own. It is a figure
    // for GetHappinessProduction and is not added to the cap again.
    mHappinessProduction[i] = whole(amount * e);
  }
}

void ICmpBuilding::Produce(F32 fraction, S32 count, S32 *production) { ProduceFromLists(fraction, count, production); }

// Adds the fixed amounts of the building data, which depend neither on the staffing tables nor on
// the rates, only on the consumed fraction. The building must have an employee unless its data
// allows none at all.
void ICmpBuilding::ProduceGlobal(F32 fraction, S32 count, S32 *production)
{
  KVResource *resource = KVResourceStack::GetServerResource();
  ICmpBuildingData *data = GetData();
  if (!resource || !data || !(GetEmployeeCount() > 0 || data->mEmployeeMax == 0))
    return;
  resource->ClearHappinessRates();
  for (S32 i = 0; i < count; ++i) {
    KVResourceCap *cap = IsProducing(i) && IsResourceCap(i) ? resource->GetCap(i) : nullptr;
    const S32 g = cap ? data->GetGlobal(i) : 0;
    if (!g)
      continue;
    const F32 b = F32(g) * fraction;
    S32 n = S32(b);
    if (n > 0)
      cap->IncreaseCount(n);
    mRemainder += b - F32(n);
    if (mRemainder + 0.0001f >= 1.0f) {
      mRemainder -= 1.0f;
      cap->IncreaseCount(1);
      n += 1;
    }
    production[i] += n;
  }
}

// Adds the employees' flat bonuses to the resources that this cycle has already produced. It must
// run after Produce and ProduceGlobal, because an entry still at 0 gets no bonus. The sum is not
// scaled by the consumed fraction.
void ICmpBuilding::ProduceEmployeeBonus(S32 count, S32 *production)
{
  KVResource *resource = KVResourceStack::GetServerResource();
  ICmpBuildingData *data = GetData();
  if (!resource || !data || !(GetEmployeeCount() > 0 || data->mEmployeeMax == 0))
    return;
  resource->ClearHappinessRates();
  for (S32 i = 0; i < count; ++i) {
    KVResourceCap *cap = IsResourceCap(i) ? resource->GetCap(i) : nullptr;
    if (!cap || !IsProducing(i) || production[i] <= 0)
      continue;
    const S32 capIndex = ResourceToCapIndex(i);
    S32 sum = 0;
    for (U32 id : mPeople[EMPLOYEES])
      if (ICmpCharacter *character = characterOf(id))
        sum += character->GetWorkBonus() + character->GetSkillWorkProductionBonus() +
               character->GetLevelResourceBonus(capIndex);
    if (sum != 0) {
      cap->IncreaseCount(sum);
      production[i] += sum;
    }
  }
}

void ICmpBuilding::ProduceItems(S32 count, S32 *production)
{
  ICmpBuildingData *data = GetData();
  if (!data)
    return;
  // Items have their own numbering: k addresses the item arrays, while index is the position in
  // the shared production table.
  for (S32 k = 0; k < count && k < ITEM_COUNT; ++k) {
    const S32 index = ITEM_FIRST + k;
    if (!IsProducing(index))
      continue;
    // An item without a named requirement is skipped, just like one whose requirement has not been
    // sold.
    const char *req = data->mItemReq[k];
    if (!req || !*req || !ExperienceSold(req))
      continue;
    S32 b = ListAmount(index, mProduceName);
    if (b == 0)
      continue;
    for (U32 id : mPeople[EMPLOYEES])
      if (ICmpCharacter *character = characterOf(id))
        b += character->GetSkillWorkProductionBonus();
    if (isServerObject())
      setDirtyBits(ItemMask);
    const S32 before = mItems[k];
    S32 stock = before + b;
    // A negative maximum means no limit.
    if (data->mItemMax[k] >= 0 && stock > data->mItemMax[k])
      stock = data->mItemMax[k];
    // A stock already above its maximum is left as it is, not cut down. With 12 held, a maximum of
    // 10 and 3 new ones, the stock stays at 12 and the cycle reports 0.
    if (stock < before)
      stock = before;
    mItems[k] = stock;
    production[index] += stock - before;
  }
}

void ICmpBuilding::UpdateWorkerRank()
{
  ICmpBuildingData *data = GetData();
  if (!data)
    return;
  // Iterates over a copy, so a change to the employee list during the loop does not break the
  // iteration.
  const std::vector<U32> employees = mPeople[EMPLOYEES];
  for (U32 id : employees) {
    ICmpCharacter *character = characterOf(id);
    if (!character)
      continue;
    character->UpgradeSkill();
    if (!character->CanGainExperience() || character->IsAtMaximumExperience())
      continue;
    const F32 before = character->GetExperience();
    const F32 gain = character->GetExperienceIncrease(data->mPerCycleXpReward);
    // Only whole points are announced. Going from 2.75 to 3.25 crosses one boundary and reports 1
    // skillpoint, while 3.25 to 3.75 reports nothing. The comparison has to come before the
    // experience is actually increased.
    const F32 diff = std::floor(before + gain) - std::floor(before);
    if (std::fabs(diff) >= 0.0001f) {
      char who[16], text[48];
      dSprintf(who, sizeof(who), "%d", S32(id));
      dSprintf(text, sizeof(text), "%i skillpoint", S32(diff));
      CallFunctionIfDefined("SendProductionToClient", {who, text});
    }
    character->IncreaseExperience(data->mPerCycleXpReward);
  }
}

// Runs one full cycle for a building of the player's team on the server: consume, reward the
// workers, produce, tick the drops, publish the results. The order matters, because the consumed
// fraction scales the production and the employee bonus looks at what was produced before it.
// Force only overrides the exclusion of stop tracks.
void ICmpBuilding::ProduceResources(bool force)
{
  KVGameObj *owner = GetOwner();
  if (!owner || !owner->IsOnTeam(OST_PLAYER) || isGhost())
    return;
  if (!force && isStopTrack(owner))
    return;
  S32 consumption[PRODUCTION_INDEX_COUNT] = {};
  S32 production[PRODUCTION_INDEX_COUNT] = {};
  const F32 fraction = Consume(RESOURCE_COUNT, consumption);
  // Workers gain experience only if some input was met or none was needed.
  if (fraction > 0.0f)
    UpdateWorkerRank();
  SimObjectPtr<SimObject> self(this);
  Produce(fraction, RESOURCE_COUNT, production);
  ProduceGlobal(fraction, RESOURCE_COUNT, production);
  ProduceEmployeeBonus(RESOURCE_COUNT, production);
  ProduceItems(ITEM_COUNT, production);
  if (self.isNull())
    return;
  // Drops advance only in cycles with some output. A building starved of its inputs does not move
  // its drop counters.
  bool produced = false;
  for (S32 v : production)
    produced = produced || v != 0;
  // A cycle that produced nothing still reports what it took.
  if (produced)
    TickDrops();
  if (self.isNull())
    return;
  for (S32 i = 0; i < RESOURCE_COUNT; ++i) {
    SetTrueConsumption(i, consumption[i]);
    SetTrueProduction(i, production[i]);
  }
  std::string diffs;
  char number[24];
  for (S32 i = 0; i < PRODUCTION_INDEX_COUNT; ++i) {
    // Builds one space-separated list of net amounts over all production indices. Producing 5 and
    // consuming 2 of a resource writes "3 ".
    dSprintf(number, sizeof(number), "%i ", production[i] - consumption[i]);
    diffs += number;
  }
  char frac[32];
  dSprintf(frac, sizeof(frac), "%g", fraction);
  Notify("SendProduction", {diffs.c_str(), frac});
}

// ---- the production-state update -----------------------------------------------------------

namespace {

void commandToClient(NetConnection *connection, const char *command, const std::vector<std::string> &args)
{
  if (!connection || !Con::isFunction("commandToClient"))
    return;
  char tag[24];
  // The command name goes out as a tagged string: the byte 1 followed by the id in the net string
  // table, which the engine recognizes as a tag.
  dSprintf(tag, sizeof(tag), "%c%d", 1, gNetStringTable ? S32(NetStringTable::internString(command)) : 0);
  const char *argv[10] = {"commandToClient"};
  char connectionId[16];
  dSprintf(connectionId, sizeof(connectionId), "%d", S32(connection->getId()));
  argv[1] = connectionId;
  argv[2] = tag;
  S32 argc = 3;
  // Three of the ten slots are taken by the function name, the connection and the tag, so seven
  // arguments fit and later ones are dropped.
  for (const std::string &a : args)
    if (argc < 10)
      argv[argc++] = a.c_str();
  Con::executeFunction(argc, argv);
}

// Sends the command to every client, its own ghost index of the building
// first; false when a command's script deleted the building.
bool commandToEveryClient(NetObject *building, const char *command, const std::vector<std::string> &args)
{
  SimGroup *clients = Sim::getClientGroup();
  if (!clients)
    return true;
  SimObjectPtr<SimObject> self(building);
  // The connections are gathered first, in pointers that clear themselves. A command's script may
  // then remove clients without breaking the walk, and a deleted connection is skipped below.
  std::vector<SimObjectPtr<NetConnection>> connections;
  for (SimObject *member : *clients)
    if (NetConnection *connection = dynamic_cast<NetConnection *>(member))
      connections.push_back(connection);
  for (NetConnection *connection : connections) {
    if (!connection)
      continue;
    // Ghost indices differ per connection, so the argument list is rebuilt for each client and not
    // shared.
    std::vector<std::string> all{std::to_string(connection->getGhostIndex(building))};
    all.insert(all.end(), args.begin(), args.end());
    commandToClient(connection, command, all);
    if (self.isNull())
      return false;
  }
  return true;
}

} // namespace

// Creates the timer for the next tenant or extends the running one. False tells ProductionUpdate
// to stop, as the building may be gone.
bool ICmpBuilding::KeepHousingTimer(ICmpBuildingData *data, KVResourceStack *stack)
{
  const F32 h = stack->GetHouseTime();
  if (!stack->CanHouse() || h < 0.0f)
    return Notify("deleteHouseTimer");
  // The timer is the town's, whatever clients there are; each client hears
  // of it with its own ghost of the house.
  const F32 total = data->mHousingOffset + h;
  KVTimer *timer = mHousing ? dynamic_cast<KVTimer *>(Sim::findObjectById(SimObjectId(mHousing))) : nullptr;
  bool created = false, lengthened = false;
  if (timer) {
    // A running timer is only ever lengthened. With 40 seconds set, a new total of 50 extends it,
    // while 30 leaves it alone and sends nothing.
    if (timer->GetTotalTime() < total) {
      timer->SetTotalTime(total);
      lengthened = true;
    }
  } else {
    timer = new KVTimer;
    timer->SetTotalTime(total);
    timer->AddNotify(KVTimer::kFireList, "addNewTenant", this);
    if (timer->registerObject()) {
      mHousing = S32(timer->getId());
      Sim::getRootGroup()->addObject(timer);
      created = true;
    } else {
      delete timer;
    }
  }
  // This also catches a failed registration, where the timer has just been deleted, so it must
  // stay ahead of the read of its total time below.
  if (!created && !lengthened)
    return true;
  char seconds[32];
  dSprintf(seconds, sizeof(seconds), "%g", timer->GetTotalTime());
  const std::string tenants = std::to_string(GetTenantCount());
  return created ? commandToEveryClient(this, "CreateHouseBmpTimer", {seconds, "0", tenants})
                 : commandToEveryClient(this, "UpdateHouseBmpTimer", {seconds, tenants});
}

// Brings the building in line with its present state: housing, effects, timers, fire, damage
// happiness, skin and finally destruction. It starts the production timer but does not run the
// cycle itself. Many steps call script that may delete the building, so after each of them the
// update checks for that before it touches members again.
void ICmpBuilding::ProductionUpdate()
{
  KVGameObj *owner = GetOwner();
  ICmpBuildingData *data = GetData();
  if (!owner || !data)
    return;
  SimObjectPtr<SimObject> self(this);
  const bool team1 = owner->IsOnTeam(OST_PLAYER);
  const bool housable = CanAddTenant() && team1;
  // The ids are written only for a script that is there to read them.
  if (data->mEmployeeMax == 0 && data->mTenantMax == 0 && Con::isFunction("PlaceActiveProps")) {
    char ids[16], ownerId[16], dataId[16];
    dSprintf(ids, sizeof(ids), "%d", S32(getId()));
    dSprintf(ownerId, sizeof(ownerId), "%d", S32(mOwnerId));
    dSprintf(dataId, sizeof(dataId), "%d", S32(data->getId()));
    CallFunctionIfDefined("PlaceActiveProps", {ids, ownerId, dataId});
    if (self.isNull())
      return;
  }
  if (housable && HousePeople()) {
    if (self.isNull() || !Notify("deleteHouseTimer"))
      return;
  }
  if (self.isNull())
    return;
  // A building whose data allows no employees or no tenants counts as staffed or inhabited, so
  // that it can run without people.
  const bool staffed = data->mEmployeeMax == 0 || GetEmployeeCount() > 0;
  const bool inhabited = data->mTenantMax == 0 || GetTenantCount() > 0;
  // The effect is started or stopped only when its running state disagrees with the staffing, so
  // repeated updates do not restart it.
  if (owner->HasGameEffect("produce")) {
    KVEffectManager *effects = KVEffectManager::Find();
    const bool running = owner->IsEffectRunning("produce");
    if (effects && !running && staffed && inhabited)
      effects->StartNamedEffect(owner, "produce");
    else if (effects && running && (!staffed || !inhabited))
      effects->StopNamedEffect(owner, "produce");
  }
  if (!team1 && data->mEmployeeMax == 0 && data->mTenantMax == 0)
    PlayAmbient(owner, true);
  if (OnFire()) {
    // Fire ends the current production run. The props are shrunk only while a timer still exists,
    // so this happens once and not on each update during the fire. Clearing the id lets a later
    // update start afresh once the fire is out.
    if (SimObject *timer = mTimer ? Sim::findObjectById(SimObjectId(mTimer)) : nullptr) {
      timer->deleteObject();
      mTimer = 0;
      for (const auto &entry : mActiveProps)
        if (StaticShape *shape = dynamic_cast<StaticShape *>(Sim::findObjectById(SimObjectId(entry.first)))) {
          shape->setScaleRate(0.0f);
          shape->setScale(Point3F(0.0f, 0.0f, 0.0f));
        }
    }
    if (!Notify("deleteHouseTimer"))
      return;
  } else {
    if (staffed) {
      const F32 t = GetProductionTime();
      // An id whose object no longer exists counts as no timer, so a finished or deleted timer is
      // replaced on the next update.
      if (t > 0.0f && !(mTimer && Sim::findObjectById(SimObjectId(mTimer)))) {
        // With a product name set, starting the run is left to the script's setProduce. The timer
        // is created here only for buildings without one.
        if (mProduceName && *mProduceName) {
          if (!Notify("setProduce", {mProduceName}))
            return;
        } else {
          KVTimer *timer = new KVTimer;
          timer->SetTotalTime(t);
          timer->AddNotify(KVTimer::kFireList, "updateResources", this);
          if (timer->registerObject()) {
            mTimer = S32(timer->getId());
            Sim::getRootGroup()->addObject(timer);
          } else {
            // A timer that failed to register is not owned by the simulation, so it has to be
            // freed here.
            delete timer;
          }
        }
      }
    }
    KVResourceStack *stack = serverStack();
    if (KVResourceStack::GetServerResource() && stack && housable && CanHouseTemporaryTenants() &&
        !KeepHousingTimer(data, stack))
      return;
  }
  if (self.isNull())
    return;
  // Damage happiness and skin; an owner without a health maximum counts as
  // undamaged.
  const F32 healthMax = owner->GetData() ? owner->GetData()->healthMax : 0.0f;
  const F32 p = healthMax > 0.0f ? owner->GetHealth() * 100.0f / healthMax : 100.0f;
  const F32 v = data->GetDamageHappiness(p);
  if (v != mDamageHappiness && team1) {
    // Only the difference goes to the town's happiness, so the building's contribution follows its
    // current value. Going from 0 to -5 applies -5, and a full repair later applies +5.
    const F32 diff = v - mDamageHappiness;
    if (KVResource *resource = KVResourceStack::GetServerResource())
      if (KVResourceSlider *slider = resource->GetSlider())
        slider->IncreaseCount(diff);
    char text[32];
    dSprintf(text, sizeof(text), "%g", diff);
    CallFunctionIfDefined("ModifyHappyModValueSvr", {Con::getVariable("HMOD_DAMAGEBLDG"), text});
    if (self.isNull())
      return;
    mDamageHappiness = v;
    // Every client hears of the new damage happiness.
    char value[32];
    dSprintf(value, sizeof(value), "%g", v);
    if (!commandToEveryClient(this, "OnDamageHappinessChange", {value}))
      return;
    if (v != 0.0f)
      SetStatus(BS_DAMAGED, true);
    else
      ClearStatus(BS_DAMAGED);
    if (self.isNull())
      return;
    char owned[16], happy[48];
    dSprintf(owned, sizeof(owned), "%d", S32(mOwnerId));
    dSprintf(happy, sizeof(happy), "%g happiness", diff);
    CallFunctionIfDefined("SendProductionToClient", {owned, happy});
    if (self.isNull())
      return;
  }
  if (!data->mDamage.empty()) {
    const char *skin = data->GetDamageTexture(p);
    const char *current = owner->getSkinName();
    // The skin is set only if it differs, ignoring case, so an undamaged state does not reapply it
    // at each update.
    if (!current || !*current || dStricmp(current, skin))
      owner->setSkinName(skin);
  }
  if (p <= 0.0f) {
    const char *name = owner->GetDataBlockName();
    // The comparison gives nonzero for different names, so every building except these two data
    // blocks takes the destroyed state and ends the update here. The two are turned into a
    // platform below instead.
    if (!name || (dStricmp(name, "trainstation") && dStricmp(name, "Outpost"))) {
      SetState(3);
      return;
    }
    if (!mUpgraded) {
      // The employees are walked on a copy, so dismissing them may change the real list during the
      // loop.
      const std::vector<U32> employees = mPeople[EMPLOYEES];
      for (U32 id : employees)
        UnemployObject(id, false);
      if (self.isNull())
        return;
      char ids[16];
      dSprintf(ids, sizeof(ids), "%d", S32(getId()));
      CallFunctionIfDefined("UpgradeBuilding", {ids, "Platform"});
      if (KVGameObj *still = GetOwner())
        still->PlaySFX("destruction");
    }
  }
}

// ---- drops ---------------------------------------------------------------------------------

void ICmpBuilding::AddProduceDrop(const char *data, const F32 values[4], const char *produce, S32 minimum,
                                  S32 maximum, bool reset)
{
  ProduceDrop d;
  d.data = StringTable->insert(data ? data : "");
  d.produce = StringTable->insert(produce ? produce : "");
  memcpy(d.values, values, sizeof(d.values));
  d.minimum = minimum;
  d.maximum = maximum;
  d.reset = reset;
  // The number of cycles until the drop is drawn from the range right away. A maximum of 0 means
  // no draw and a threshold of 0, so the drop is due on each pass that reaches it.
  d.threshold = maximum != 0 ? mRandomInt(minimum, maximum) : 0;
  mDrops.push_back(d);
}

void ICmpBuilding::RemoveProduceDrop(const char *data, const char *produce)
{
  if (!data || !produce)
    return;
  // Going backwards keeps the remaining positions valid after an erase, so adjacent duplicates are
  // all removed.
  for (size_t i = mDrops.size(); i-- > 0;)
    if (!dStricmp(mDrops[i].data, data) && !dStricmp(mDrops[i].produce, produce))
      mDrops.erase(mDrops.begin() + std::ptrdiff_t(i));
}

// Counts one productive cycle for each drop and creates those that are due. With a threshold of 3,
// the third matching cycle triggers the drop, and a new threshold is then drawn.
void ICmpBuilding::TickDrops()
{
  SimObjectPtr<SimObject> self(this);
  for (size_t i = 0; i < mDrops.size(); ++i) {
    ProduceDrop &d = mDrops[i];
    if (!d.produce || !d.data)
      return;
    // A drop without a product name counts in every cycle, while a named one counts only while the
    // building makes that product.
    if (!*d.produce || !dStricmp(d.produce, mProduceName))
      ++d.counter;
    if (d.counter < d.threshold)
      continue;
    // Counter and threshold are renewed before the script call, since the script may change the
    // list of drops and leave the reference d dangling. For the same reason the name and values
    // are copied first and d is not used afterwards.
    d.counter = d.threshold = 0;
    if (d.maximum != 0)
      d.threshold = mRandomInt(d.minimum, d.maximum);
    char v[4][32];
    for (S32 k = 0; k < 4; ++k)
      dSprintf(v[k], sizeof(v[k]), "%g", d.values[k]);
    const std::string name = d.data;
    if (!Notify("CreateDropProp", {name.c_str(), v[0], v[1], v[2], v[3]}) || self.isNull())
      return;
  }
}

void ICmpBuilding::ResetDrops()
{
  // Only drops marked for reset start over with a new threshold. The others keep the progress they
  // have made.
  for (ProduceDrop &d : mDrops)
    if (d.reset) {
      d.counter = 0;
      d.threshold = d.maximum != 0 ? mRandomInt(d.minimum, d.maximum) : 0;
    }
}

// ---- props ---------------------------------------------------------------------------------

bool ICmpBuilding::AddProp(U32 id, S32 level, bool active)
{
  SimObject *object = id ? Sim::findObjectById(SimObjectId(id)) : nullptr;
  if (!object)
    return false;
  (active ? mActiveProps : mProps).push_back({id, level});
  // Delete notifications are registered only for the inactive props. Active ones are looked up by
  // id at each use, so a deleted one is simply not found.
  if (!active)
    deleteNotify(object);
  return true;
}

void ICmpBuilding::ClearProps(bool active)
{
  std::vector<std::pair<U32, S32>> list;
  // The member list is emptied before anything is deleted, so callbacks from the deletions cannot
  // alter the list being walked.
  list.swap(active ? mActiveProps : mProps);
  for (const auto &entry : list)
    if (SimObject *object = entry.first ? Sim::findObjectById(SimObjectId(entry.first)) : nullptr) {
      // Undoes the registration made in AddProp, so the building is not notified of a deletion it
      // performs itself.
      if (!active)
        clearNotify(object);
      object->deleteObject();
    }
}

void ICmpBuilding::UpdateProps(S32 level, bool active)
{
  // The stored level is the lowest at which the prop shows: a prop of level 2 is hidden at 1 and
  // visible at 2 and 3.
  for (const auto &entry : active ? mActiveProps : mProps)
    if (SceneObject *object =
          entry.first ? dynamic_cast<SceneObject *>(Sim::findObjectById(SimObjectId(entry.first))) : nullptr)
      object->setMeshShown(level >= entry.second);
}

// Moves the active props along with the progress value. Each prop carries its own thresholds as
// data fields: past fadeTime it may be marked as fading, past endTime its growth is stopped at
// full size, and from animationOffset on it plays its ambient animation and gets an idle timer.
void ICmpBuilding::UpdateProduceSub(F32 value)
{
  const StringTableEntry endTime = StringTable->insert("endTime"), fadeTime = StringTable->insert("fadeTime");
  const StringTableEntry fading = StringTable->insert("fading"), offset = StringTable->insert("animationOffset");
  // The list is copied because the calls in the loop can change the props or delete the building,
  // which the check at the end of each turn catches.
  const std::vector<std::pair<U32, S32>> props = mActiveProps;
  SimObjectPtr<SimObject> self(this);
  for (const auto &entry : props) {
    StaticShape *shape = dynamic_cast<StaticShape *>(Sim::findObjectById(SimObjectId(entry.first)));
    if (!shape)
      continue;
    StaticShapeData *data = dynamic_cast<StaticShapeData *>(shape->getDataBlock());
    if (value > F32(atof(shape->getDataField(fadeTime, nullptr)))) {
      if (data && data->reloadProduce && !dAtob(shape->getDataField(fading, nullptr)))
        shape->setDataField(fading, nullptr, "1");
    } else if (value > F32(atof(shape->getDataField(endTime, nullptr))) && shape->getScaleRate() != 0.0f) {
      // Stopping the scale rate before setting the scale fixes the prop at full size. The test for
      // a nonzero rate makes this happen once.
      shape->setScaleRate(0.0f);
      shape->setScale(Point3F(1.0f, 1.0f, 1.0f));
    }
    if (value < F32(atof(shape->getDataField(offset, nullptr))) || !PlayAmbient(shape, true))
      continue;
    // One live idle timer per prop is enough. An id whose timer is gone does not block a new one.
    if (shape->getPropTimerId() && Sim::findObjectById(SimObjectId(shape->getPropTimerId())))
      continue;
    KVPropTimer *timer = new KVPropTimer;
    const F32 low = data ? data->animationLowTime : 0.0f, high = data ? data->animationHighTime : 0.0f;
    // The delay is random so that props do not animate in step: with bounds 2 and 6, a draw of
    // 0.25 gives 3. If the upper bound is not above the lower one, the lower one is used as it is.
    timer->SetTotalTime(high > low ? low + (high - low) * gGlobalRandom.randF() : low);
    // The timer is its own notification target, unlike the production and housing timers, which
    // notify the building. The prop and the building are attached to it below.
    timer->AddNotify(KVTimer::kFireList, "IdleAnimateProp", timer);
    timer->SetProp(shape);
    timer->SetOwner(this);
    if (timer->registerObject()) {
      Sim::getRootGroup()->addObject(timer);
      shape->setPropTimerId(S32(timer->getId()));
    } else {
      delete timer;
    }
    if (self.isNull())
      return;
  }
}

} // namespace KVG
