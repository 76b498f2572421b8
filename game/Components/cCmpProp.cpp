/*
 * Runs the harvest pools, collectors and growth of a prop, and hooks the component into the object
 * system during static initialization. Field writes and the setters fill the pools; the take
 * methods draw them down by a share or by an amount, following the collect settings of the data
 * block. Growth is split: the server draws random limits and sets the owner's rates, while the
 * ghost watches the owner reach those limits and finishes. Update ticks growth first, then sends
 * the one-time callbacks, then runs either the script's update or the built-in server or client
 * one.
 */
#include "game/Components/cCmpProp.h"

#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "game/AI/cCmpAI.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Utilities/namespaceLink.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/componentFactory.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "sim/netConnection.h"
#include "terrain/objectSearch.h"

namespace KVG {

namespace {

constexpr F32 kEpsilon = 0.0001f;

KVGameObj *gameObject(U32 id) { return id ? ObjectMan::LookupKVGameObj(id) : nullptr; }

// The "pool%s" fields: the written slot is found from the field's address.
class PoolValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *typePtr) override
  {
    // Subtracting the start of mCurrent turns the field's address into a slot index, so this works
    // only for fields registered at elements of that array.
    if (ICmpProp *prop = dynamic_cast<ICmpProp *>(object))
      prop->OnPoolField(S32(static_cast<S32 *>(typePtr) - prop->mCurrent));
  }
} gPoolValidator;

class CarryValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *) override
  {
    if (ICmpProp *prop = dynamic_cast<ICmpProp *>(object))
      prop->OnCarryChanged();
  }
} gCarryValidator;

// What other areas ask of props.
bool isCollectableProp(S32 objectId)
{
  ICmpProp *prop = objectId > 0 ? GetPropCmp(U32(objectId)) : nullptr;
  return prop && prop->IsCollectable();
}

// Ready means fully grown with at least one non-zero pool; an object without a prop component is
// not ready.
bool isPropReady(KVGameObj *object)
{
  ICmpProp *prop = object ? GetPropCmp(object->getId()) : nullptr;
  return prop && !prop->IsGrowing() && !prop->IsEmpty();
}

// The lambda runs as a side effect of initializing this constant. It also fills the function
// pointers through which the AI and game object code query props.
const bool gPropRegistration = [] {
  ObjectMan::SetTypeRegistration(CID_PROP, &CCmpProp::RegisterComponent);
  CCmpAI::sIsCollectableProp = isCollectableProp;
  KVGameObj::sIsPropReady = isPropReady;
  return true;
}();

} // namespace

bool PropCollectInfo(U32 ownerId, F32 *collectTime, S32 *collectCount)
{
  ICmpProp *prop = ownerId ? GetPropCmp(ownerId) : nullptr;
  ICmpPropData *data = prop ? prop->GetData() : nullptr;
  if (!data)
    return false;
  *collectTime = data->mCollectTime;
  *collectCount = S32(data->mCollectCount + kEpsilon);
  return true;
}

// Null when there is no object manager, no such component, or a component of another class.
ICmpProp *GetPropCmp(U32 ownerId)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager ? dynamic_cast<ICmpProp *>(manager->QueryInterface(ownerId, CID_PROP)) : nullptr;
}

IMPLEMENT_CO_NETOBJECT_V1(ICmpProp);
IMPLEMENT_CO_NETOBJECT_V1(CCmpProp);

ICmpProp::ICmpProp() { mCarry = StringTable->insert(""); }

ICmpProp::~ICmpProp() = default;

void ICmpProp::initPersistFields()
{
  Parent::initPersistFields();
  char name[64];
  for (S32 slot = 0; slot < POOL_COUNT; ++slot) {
    // Slots below RESOURCE_CAP_COUNT are named after resource caps and the rest after items; a
    // slot without a name gets no field.
    const char *slotName = slot < RESOURCE_CAP_COUNT ? CapIndexToString(slot) : ItemTypeToString(slot);
    if (!slotName)
      continue;
    dSprintf(name, sizeof(name), "pool%s", slotName);
    // The name buffer is reused on each pass, so the field is given an interned copy. The offset
    // must address the slot's own element, because gPoolValidator computes the slot from it.
    addFieldWithValidator(StringTable->insert(name), TypeS32, Offset(mCurrent, ICmpProp) + slot * sizeof(S32),
                          &gPoolValidator,
                          slot < RESOURCE_CAP_COUNT
                            ? "This is how much of the resource is available to harvest from the prop."
                            : "This is how much of the item is available to harvest from the prop.");
  }
  addFieldWithValidator("carry", TypeString, Offset(mCarry, ICmpProp), &gCarryValidator,
                        "Used to specify the Carry Image Mount");
}

void CCmpProp::initPersistFields() { Parent::initPersistFields(); }

void CCmpProp::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(IID_PROP, CID_PROP);
  manager->RegisterComponentType(CID_PROP, CreateComponentOf<CCmpProp>, DestroyComponentOf<CID_PROP>, _StringTable::hashString("Prop"));
}

ICmpPropData *ICmpProp::GetData() const { return dynamic_cast<ICmpPropData *>(mDataBlock); }

KVGameObj *ICmpProp::GetOwner() const { return gameObject(mOwnerId); }

S32 ICmpProp::ResourceSlot(S32 type) { return ResourceToCapIndex(type); }

S32 ICmpProp::ItemSlot(S32 item) { return IsItemType(item) ? item : -1; }

void ICmpProp::OwnerArg(char *buffer, U32 size) const
{
  dSprintf(buffer, size, "%d %d", S32(mOwnerId), S32(getId()));
}

// A missing script method counts as success. The SimObjectPtr turns null if the callback deletes
// this component, so a caller that gets false must return without touching any member.
bool ICmpProp::Notify(const char *method, const char *arg)
{
  if (!hasMethod(method))
    return true;
  SimObjectPtr<SimObject> self(this);
  if (arg)
    Con::executeMethodV(this, 2, method, arg);
  else
    Con::executeMethodV(this, 1, method);
  return !self.isNull();
}

// ---- life ----------------------------------------------------------------------------------

bool ICmpProp::onAdd()
{
  if (!Parent::onAdd())
    return false;
  assignName(isGhost() ? "PropClient" : "PropServer");
  Namespace *ns = nullptr;
  if (LinkObjectNamespace(this, &ns) && ns)
    mNameSpace = ns;
  // Looked up once, after the name and namespace are set, because script methods are found through
  // them. Update reads the cached flag.
  mScriptUpdate = hasMethod("onUpdate");
  if (ICmpPropData *data = GetData()) {
    // The data block's carry text replaces the one on the instance, and the type mask below
    // depends on it.
    mCarry = data->mCarry;
    setDirtyBits(CarryMask);
  }
  RefreshTypeMask();
  scriptOnAdd();
  return true;
}

void ICmpProp::onRemove()
{
  Parent::onRemove();
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(getId()));
  // The script callback must run before the namespace is unlinked, since its method is found
  // there.
  if (hasMethod("onRemove"))
    Con::executeMethodV(this, 2, "onRemove", id);
  UnlinkObjectNamespace(this);
}

void ICmpProp::Update(F32 dt, S32)
{
  if (!mAttached)
    return;
  // On a ghost, GrowthTick can end the growth and call the script's "OnGrowthEnd", which may
  // delete this component; hence the check right after it.
  SimObjectPtr<SimObject> self(this);
  GrowthTick(dt);
  if (self.isNull())
    return;
  char arg[32];
  OwnerArg(arg, sizeof(arg));
  if (mInitializePending) {
    // Cleared before the call, so a nested update cannot send the callback twice. "onInitialize"
    // comes before "onAdd", and both are sent even when dt is 0.
    mInitializePending = false;
    if (!Notify("onInitialize", arg))
      return;
  }
  if (mAddPending) {
    mAddPending = false;
    if (!Notify("onAdd", arg))
      return;
  }
  if (dt <= 0.0f)
    return;
  // A script "onUpdate" replaces the built-in update instead of adding to it.
  if (mScriptUpdate)
    Notify("onUpdate", arg);
  else if (isGhost())
    ClientUpdate();
  else
    ServerUpdate();
}

void ICmpProp::CopyFrom(IComponent *other)
{
  ICmpProp *from = dynamic_cast<ICmpProp *>(other);
  if (!from || from == this)
    return;
  // What was taken from the old prop is taken from the new one.
  for (S32 i = 0; i < POOL_COUNT; ++i) {
    // With 10 initial and 4 left, 6 were taken; a new prop with 8 keeps 2, and one with 5 is held
    // at 0. The new prop keeps its own initial amounts.
    const S32 taken = from->mInitial[i] - from->mCurrent[i];
    mCurrent[i] = mInitial[i] - taken > 0 ? mInitial[i] - taken : 0;
    mRemainder[i] = from->mRemainder[i];
  }
  mCarry = from->mCarry;
  mSpecialStarted = from->mSpecialStarted;
  setDirtyBits(ResourcesMask | ItemsMask | CarryMask);
  RefreshTypeMask();
}

// ---- pools ---------------------------------------------------------------------------------

void ICmpProp::MarkPool(S32 slot)
{
  if (!isGhost())
    setDirtyBits(slot >= ITEM_FIRST ? ItemsMask : ResourcesMask);
}

// The first non-zero amount also becomes the initial one. Setting 20 and later 5 leaves 5 in the
// pool, but shares are still computed from 20.
void ICmpProp::SetResourcePool(S32 type, S32 amount)
{
  const S32 slot = ResourceSlot(type);
  if (slot < 0)
    return;
  mCurrent[slot] = amount;
  if (mInitial[slot] == 0)
    mInitial[slot] = amount;
  MarkPool(slot);
}

void ICmpProp::SetItemPool(S32 item, S32 amount)
{
  const S32 slot = ItemSlot(item);
  if (slot < 0)
    return;
  mCurrent[slot] = amount;
  if (mInitial[slot] == 0)
    mInitial[slot] = amount;
  MarkPool(slot);
}

void ICmpProp::OnPoolField(S32 slot)
{
  if (slot < 0 || slot >= POOL_COUNT)
    return;
  // A pool set up in a mission file must be harvestable: it also gives the
  // initial amount the shares are computed from.
  if (mInitial[slot] == 0)
    mInitial[slot] = mCurrent[slot];
  MarkPool(slot);
}

// The initial amounts stay, so a pool refilled later still uses its old non-zero initial for
// shares. A pending "onInitialize" is cancelled as well.
void ICmpProp::ClearPools()
{
  for (S32 i = 0; i < POOL_COUNT; ++i) {
    mCurrent[i] = 0;
    mRemainder[i] = 0.0f;
  }
  mInitializePending = false;
  setDirtyBits(ResourcesMask | ItemsMask);
}

bool ICmpProp::IsEmpty() const
{
  for (S32 value : mCurrent)
    if (value != 0)
      return false;
  return true;
}

bool ICmpProp::IsCollectable() const
{
  ICmpPropData *data = GetData();
  return data && data->IsCollectableData();
}

bool ICmpProp::IsPickup() const
{
  ICmpPropData *data = GetData();
  return data && data->IsPickupData();
}

S32 ICmpProp::TakeShare(S32 type) { return TakeSlot(ResourceSlot(type)); }

S32 ICmpProp::TakeItemShare(S32 item) { return TakeSlot(ItemSlot(item)); }

// Takes one collection cycle's worth from a slot, capped at what is left; returns 0 for a bad slot
// or without prop data.
S32 ICmpProp::TakeSlot(S32 slot)
{
  ICmpPropData *data = GetData();
  if (slot < 0 || !data)
    return 0;
  // Without a positive collect time and count there are no cycles to divide by, so the whole pool
  // goes at once.
  if (data->mCollectCount <= kEpsilon || data->mCollectTime <= kEpsilon) {
    const S32 all = mCurrent[slot];
    mCurrent[slot] = 0;
    return all;
  }
  // The share comes from the initial amount, so it stays equal as the pool drains. Fractions
  // gather in the remainder: 10 over 3 cycles is 3.33 each, giving 3, 3 and then 4, when the
  // remainder reaches 1. The epsilon absorbs float error in that last step.
  const F32 share = F32(mInitial[slot]) / data->mCollectCount;
  S32 result = S32(share);
  mRemainder[slot] += share - F32(result);
  if (mRemainder[slot] >= 1.0f - kEpsilon) {
    mRemainder[slot] -= 1.0f;
    ++result;
  }
  if (result > mCurrent[slot])
    result = mCurrent[slot];
  if (result < 0)
    result = 0;
  mCurrent[slot] -= result;
  return result;
}

F32 ICmpProp::TakeAmount(S32 type, F32 amount)
{
  const S32 slot = ResourceSlot(type);
  if (slot < 0 || (mCurrent[slot] == 0 && mRemainder[slot] == 0.0f))
    return amount;
  // The remainder counts as supply here. With 5 plus 0.5 available, asking for 7 empties both and
  // returns 1.5; asking for 2.2 leaves 3 plus 0.3 and returns 0.
  const F32 available = F32(mCurrent[slot]) + mRemainder[slot];
  F32 result = 0.0f;
  if (amount > available) {
    mCurrent[slot] = 0;
    mRemainder[slot] = 0.0f;
    result = amount - available;
  } else {
    const F32 rest = available - amount;
    mCurrent[slot] = S32(rest + kEpsilon);
    mRemainder[slot] = rest - F32(mCurrent[slot]);
    if (mRemainder[slot] < 0.0f)
      mRemainder[slot] = 0.0f;
  }
  // Ghosts, and props that are neither pickup nor collectable, skip both the dirty mark and the
  // report.
  if (isGhost() || (!IsPickup() && !IsCollectable()))
    return result;
  setDirtyBits(ResourcesMask);
  ReportTake(S32(amount - result + kEpsilon), ResourceToString(type), -1);
  return result;
}

// Reports to the first collector only, and only if the owner has mRewardProp set. A negative item
// means a resource, which skips the inventory call.
void ICmpProp::ReportTake(S32 amount, const char *name, S32 item)
{
  KVGameObj *owner = GetOwner();
  if (!owner || !owner->mRewardProp || mCollectors.empty() || !name)
    return;
  char collector[16], text[64];
  dSprintf(collector, sizeof(collector), "%d", S32(mCollectors.front()));
  dSprintf(text, sizeof(text), "%i %s", amount, name);
  Con::executeFunctionV(3, "SendProductionToClient", collector, text);
  if (item >= 0) {
    char index[16];
    dSprintf(index, sizeof(index), "%d", item);
    Con::executeFunctionV(2, "InvForceItemInInventory", index);
  }
}

// ---- collectors ----------------------------------------------------------------------------

bool ICmpProp::IsCollectorTypeValid(const char *name) const
{
  ICmpPropData *data = GetData();
  if (!data)
    return false;
  // An empty list admits every collector; otherwise the name must match exactly, including case.
  if (data->mCollectorTypes.empty())
    return true;
  for (StringTableEntry type : data->mCollectorTypes)
    if (name && !std::strcmp(type, name))
      return true;
  return false;
}

// The candidate is judged by the name of its data block, so an object without one is refused.
bool ICmpProp::CanAddCollector(U32 id) const
{
  ICmpPropData *data = GetData();
  if (!data || HasMaxCollector())
    return false;
  KVGameObj *object = gameObject(id);
  GameBaseData *block = object ? object->getDataBlock() : nullptr;
  return block && IsCollectorTypeValid(block->getName());
}

bool ICmpProp::HasMaxCollector() const
{
  ICmpPropData *data = GetData();
  return data && S32(mCollectors.size()) >= data->mCollectorMax;
}

bool ICmpProp::AddCollector(U32 id)
{
  if (!CanAddCollector(id) || !gameObject(id))
    return false;
  // An id is held once, so a repeated add returns false and marks nothing.
  for (U32 existing : mCollectors)
    if (existing == id)
      return false;
  mCollectors.push_back(id);
  if (!isGhost())
    setDirtyBits(CollectorsMask);
  return true;
}

void ICmpProp::RemoveCollector(U32 id)
{
  for (auto it = mCollectors.begin(); it != mCollectors.end(); ++it)
    if (*it == id) {
      // Erasing invalidates the iterator, so the loop must end here. Order is kept, and the next
      // collector moves to the front if the first one leaves.
      mCollectors.erase(it);
      setDirtyBits(CollectorsMask);
      return;
    }
}

// ---- growth --------------------------------------------------------------------------------

namespace {

// Uniform within the offset on either side of the base: base 10 with offset 2 gives 8 to 12.
F32 draw(F32 base, F32 offset) { return base + (2.0f * gGlobalRandom.randF() - 1.0f) * offset; }

// Raises a negative start to 0 and an end below the start up to it, so durations and rates never
// come out negative.
void order(F32 &start, F32 &end)
{
  if (start < 0.0f)
    start = 0.0f;
  if (end < start)
    end = start;
}

void setZ(KVGameObj *object, F32 z)
{
  MatrixF transform = object->getTransform();
  Point3F position = transform.getPosition();
  position.z = z;
  transform.setPosition(position);
  object->setTransform(transform);
}

} // namespace

F32 ICmpProp::StartGrowth()
{
  ICmpPropData *data = GetData();
  if (isGhost() || !data)
    return 0.0f;
  KVGameObj *owner = GetOwner();
  if (!owner) {
    Con::errorf("Failed to find prop object");
    Con::errorf("Aborting the growth of the prop");
    return 0.0f;
  }
  owner->SetDamageable(false);
  F32 ts = draw(data->mStartTranslateTime, data->mStartTranslateTimeOffset);
  F32 te = draw(data->mStopTranslateTime, data->mStopTranslateTimeOffset);
  order(ts, te);
  F32 ss = draw(data->mStartScaleTime, data->mStartScaleTimeOffset);
  F32 se = draw(data->mStopScaleTime, data->mStopScaleTimeOffset);
  order(ss, se);
  F32 s0 = draw(data->mStartScale, data->mStartScaleOffset);
  F32 s1 = draw(data->mEndScale, data->mEndScaleOffset);
  order(s0, s1);
  owner->setScale(Point3F(s0, s0, s0));
  owner->SetRotationZ(gGlobalRandom.randF() * 6.2831855f, false);
  const Box3F &box = owner->getObjBox();
  const F32 h = box.max.z - box.min.z;
  // The resting height must be read before the owner is lowered by its box height, since the
  // ghost's rise ends at this value.
  mFinalHeight = owner->getPosition().z;
  setZ(owner, mFinalHeight - h);
  // A box 4 high rising from time 2 to 10 gets rate 0.5. For a near-zero duration the full
  // distance serves as the rate, which avoids dividing by zero.
  mVerticalRate = te - ts > kEpsilon ? h / (te - ts) : h;
  mScaleRate = se - ss > kEpsilon ? (s1 - s0) / (se - ss) : s1 - s0;
  mEndScale = s1;
  mTranslateStart = ts;
  mScaleStart = ss;
  mGrowing = true;
  mTranslateClock = mScaleClock = 0.0f;
  setDirtyBits(GrowthMask);
  return se;
}

// Snaps to the exact end scale and stops the rate. It does nothing once mGrowing is off, so it
// must run before ResetGrowth.
void ICmpProp::EndScalePhase(KVGameObj *owner)
{
  if (!mGrowing || !mScalePending)
    return;
  owner->setScale(Point3F(mEndScale, mEndScale, mEndScale));
  owner->setScaleRate(0.0f);
  mScalePending = false;
}

void ICmpProp::EndRisePhase(KVGameObj *owner)
{
  if (!mGrowing || !mTranslatePending)
    return;
  const Point3F position = owner->getPosition();
  // The final snap uses the terrain height under the owner, not mFinalHeight.
  setZ(owner, bf2terr::getGroundHeightAt(position.x, position.y));
  owner->setVerticalRate(0.0f);
  mTranslatePending = false;
}

void ICmpProp::ResetGrowth()
{
  mGrowing = false;
  mScalePending = mTranslatePending = true;
  mFinalHeight = mEndScale = mVerticalRate = mScaleRate = 0.0f;
  mTranslateClock = mScaleClock = 0.0f;
  mTranslateStart = mScaleStart = -1.0f;
}

void ICmpProp::EndGrowth()
{
  if (!mGrowing)
    return;
  if (KVGameObj *owner = GetOwner()) {
    owner->SetDamageable(true);
    EndScalePhase(owner);
    EndRisePhase(owner);
  }
  // State is reset before the script hears of it, so "OnGrowthEnd" sees a prop that is no longer
  // growing. The callback may delete this component, so nothing may follow it.
  ResetGrowth();
  if (isGhost())
    Notify("OnGrowthEnd");
  else
    setDirtyBits(GrowthMask);
}

bool ICmpProp::IsGrowingAndScaling() const
{
  if (!mGrowing)
    return false;
  KVGameObj *client = ObjectMan::GetClientObject(mOwnerId);
  return client && client->getScaleRate() != 0.0f;
}

void ICmpProp::GrowthTick(F32 dt)
{
  if (!mGrowing)
    return;
  KVGameObj *owner = GetOwner();
  if (!owner) {
    EndGrowth();
    return;
  }
  if (!isGhost()) {
    // A start of -1 means the rate was already set; the clock then stops, so each rate is set once
    // per growth.
    if (mTranslateStart >= 0.0f) {
      mTranslateClock += dt;
      if (mTranslateClock >= mTranslateStart) {
        mTranslateStart = -1.0f;
        owner->setVerticalRate(mVerticalRate);
      }
    }
    if (mScaleStart >= 0.0f) {
      mScaleClock += dt;
      if (mScaleClock >= mScaleStart) {
        mScaleStart = -1.0f;
        owner->setScaleRate(mScaleRate);
      }
    }
    return;
  }
  // The ghost tests the owner's actual scale and height instead of a clock. Growth ends only when
  // both phases are done, whichever finishes first.
  if (mScalePending && mEndScale <= owner->getScale().x)
    EndScalePhase(owner);
  if (mTranslatePending && owner->getPosition().z >= mFinalHeight)
    EndRisePhase(owner);
  if (!mScalePending && !mTranslatePending)
    EndGrowth();
}

// ---- updates -------------------------------------------------------------------------------

void ICmpProp::ServerUpdate()
{
  KVGameObj *owner = GetOwner();
  if (!owner || mSpecialStarted || !Con::getBoolVariable("$MissionLoaded"))
    return;
  NetConnection *local = NetConnection::getLocalClientConnection();
  // Waits until the owner is ghosted to the local client; -1 means it is not yet.
  if (!local || local->getGhostIndex(owner) == -1)
    return;
  // Set before the conditions are tested, so the decision is made once even if no effect starts.
  mSpecialStarted = true;
  ICmpPropData *data = GetData();
  if (data && (((!IsEmpty() && (IsPickup() || IsCollectable())) || data->HasCarryMount() || data->mIdleEffectSpecial)))
    if (KVEffectManager *effects = KVEffectManager::Find())
      effects->StartNamedEffect(owner, "special");
}

void ICmpProp::ClientUpdate()
{
  KVGameObj *owner = GetOwner();
  if (!owner)
    return;
  // The owner's shadow follows a growing prop's scale.
  if (mGrowing && !IsGrowingAndScaling()) {
    owner->DeleteShadow();
    return;
  }
  owner->UpdateShadow();
  if (mGrowing && owner->HasShadow())
    owner->UpdateShadowScale();
}

void ICmpProp::OnCarryChanged()
{
  if (!isGhost())
    setDirtyBits(CarryMask);
  RefreshTypeMask();
}

// Must be called again whenever the carry text changes; nothing here updates the bit by itself.
void ICmpProp::RefreshTypeMask()
{
  if (IsCarryProp() || IsPickup() || IsCollectable())
    mTypeMask |= PropObjectType;
  else
    mTypeMask &= ~U32(PropObjectType);
}

} // namespace KVG
