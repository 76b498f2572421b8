// The prop component of trees, rocks, pickups and carried things, and its
// data block.
//
// KVG::ICmpPropData says how a prop is harvested (all at once, over a
// number of collection cycles, or not at all), who may collect from it,
// the work items and animations of its collectors and the random limits of
// its growth; KVG::CCmpPropData (script class) adds the collect time and
// count and the idle special effect.
// KVG::ICmpProp (component id 7, interface 4) holds 28 pools (the resource
// caps in cap order at 0-20, 21 unused, the tool items at 22-27) with their
// initial amounts and remainders, the collectors and the growth state; it
// replicates them in groups and saves them in the component section.
//
// Its sim object is named "PropServer" or "PropClient", so the script
// callbacks are methods of those names.
#pragma once

#include <vector>

#include "game/Economy/resourceTypes.h"
#include "game/ObjectSystem/iComponent.h"

namespace KVG {

class KVGameObj;
class ObjectMan;

struct PropWorkItem {
  char name[32] = {};
  S32 mount = 0;
  // 2 female, 1 male, 0 either.
  S32 gender = 0;
};

class ICmpPropData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;

  ICmpPropData();
  DECLARE_CONOBJECT(ICmpPropData);
  static void initPersistFields();
  const char *GetComponentName() const override { return "Prop"; }

  // A pickup is taken at once (no collect time, a count); a collectable
  // prop over count cycles of the collect time.
  bool IsPickupData() const { return mCollectTime <= 0.0f && mCollectCount > 0.0f; }
  bool IsCollectableData() const { return mCollectTime > 0.0f && mCollectCount > 0.0f; }
  bool HasCarryMount() const { return mCarry && *mCarry; }
  F32 GetCollectCycleTime() const { return mCollectCount != 0.0f ? mCollectTime / mCollectCount : 0.0f; }

  // The text formats of the validated fields.
  void AddWorkItem(const char *text);
  void AddCollectorTypes(const char *text);
  // The index-th work item for the gender (0: of all items), or null.
  const PropWorkItem *GetWorkItem(S32 index, S32 gender) const;

  S32 mCollectorMax = 1;
  std::vector<PropWorkItem> mWorkItems;
  std::vector<StringTableEntry> mCollectorTypes;
  StringTableEntry mDeathAnimation;
  StringTableEntry mDeathProp;
  StringTableEntry mWorkAnimation;
  StringTableEntry mCarry;
  F32 mStartScale = 0.0f, mStartScaleOffset = 0.0f;
  F32 mEndScale = 0.0f, mEndScaleOffset = 0.0f;
  F32 mStartTranslateTime = 0.0f, mStopTranslateTime = 0.0f;
  F32 mStartScaleTime = 0.0f, mStopScaleTime = 0.0f;
  F32 mStartTranslateTimeOffset = 0.0f, mStopTranslateTimeOffset = 0.0f;
  F32 mStartScaleTimeOffset = 0.0f, mStopScaleTimeOffset = 0.0f;
  F32 mOneTimeXpReward = 0.0f;
  F32 mPerCycleXpReward = 0.0f;
  // Registered by CCmpPropData.
  F32 mCollectTime = 0.0f;
  F32 mCollectCount = 0.0f;
  bool mIdleEffectSpecial = false;
  // The one text value "workItem" and "collectorType" write.
  StringTableEntry mScratch;
};

class CCmpPropData : public ICmpPropData {
public:
  typedef ICmpPropData Parent;
  DECLARE_CONOBJECT(CCmpPropData);
  static void initPersistFields();
};

class ICmpProp : public IDataComponent {
public:
  typedef IDataComponent Parent;

  enum MaskBits {
    ResourcesMask = 0x40,
    ItemsMask = 0x80,
    GrowthMask = 0x100,
    CollectorsMask = 0x200,
    CarryMask = 0x400,
  };
  enum { POOL_COUNT = PRODUCTION_INDEX_COUNT, PropObjectType = 0x20000 };

  ICmpProp();
  ~ICmpProp() override;
  DECLARE_CONOBJECT(ICmpProp);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void Update(F32 dt, S32 flag) override;
  S32 GetComponentId() const override { return CID_PROP; }
  void CopyFrom(IComponent *other) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  ICmpPropData *GetData() const;
  KVGameObj *GetOwner() const;

  // A resource type's pool slot (its cap index), -1 without one; an item
  // number 22-27 is its own slot.
  static S32 ResourceSlot(S32 type);
  static S32 ItemSlot(S32 item);

  // ---- pools ----
  void SetResourcePool(S32 type, S32 amount);
  void SetItemPool(S32 item, S32 amount);
  void ClearPools();
  bool IsEmpty() const;
  bool IsCollectable() const;
  bool IsPickup() const;
  bool IsCarryProp() const { return mCarry && *mCarry; }
  S32 TakeShare(S32 type);
  S32 TakeItemShare(S32 item);
  // What of the amount the prop could not supply.
  F32 TakeAmount(S32 type, F32 amount);
  S32 GetCurrent(S32 slot) const { return slot >= 0 && slot < POOL_COUNT ? mCurrent[slot] : 0; }
  S32 GetInitial(S32 slot) const { return slot >= 0 && slot < POOL_COUNT ? mInitial[slot] : 0; }
  F32 GetRemainder(S32 slot) const { return slot >= 0 && slot < POOL_COUNT ? mRemainder[slot] : 0.0f; }
  // The "pool%s" field write of a slot: the initial amount follows while it is 0.
  void OnPoolField(S32 slot);

  // ---- collectors ----
  S32 GetCollectorCount() const { return S32(mCollectors.size()); }
  U32 GetCollector(S32 index) const
  {
    return index >= 0 && index < S32(mCollectors.size()) ? mCollectors[index] : 0;
  }
  bool IsCollectorTypeValid(const char *name) const;
  bool CanAddCollector(U32 id) const;
  bool HasMaxCollector() const;
  bool AddCollector(U32 id);
  void RemoveCollector(U32 id);

  // ---- growth ----
  // The scale end time; 0 when nothing started.
  F32 StartGrowth();
  void EndGrowth();
  bool IsGrowing() const { return mGrowing; }
  bool IsGrowingAndScaling() const;
  F32 GetScaleRate() const { return mScaleRate; }
  F32 GetVerticalRate() const { return mVerticalRate; }
  F32 GetEndScale() const { return mEndScale; }
  F32 GetFinalHeight() const { return mFinalHeight; }
  F32 GetTranslateStart() const { return mTranslateStart; }
  F32 GetScaleStart() const { return mScaleStart; }

  // Whether the first update calls "onInitialize" (the owner's compInit).
  bool IsInitializePending() const { return mInitializePending; }
  void SetInitializePending(bool pending) { mInitializePending = pending; }

  // ---- updates ----
  void ServerUpdate();
  void ClientUpdate();
  // The carry field's validator and the type-mask rule.
  void OnCarryChanged();
  void RefreshTypeMask();

  S32 mInitial[POOL_COUNT] = {};
  S32 mCurrent[POOL_COUNT] = {};
  F32 mRemainder[POOL_COUNT] = {};
  StringTableEntry mCarry;

protected:
  // Calls a script method on the component; false when the callback deleted
  // the component (nothing of it may run then).
  bool Notify(const char *method, const char *arg = nullptr);
  void OwnerArg(char *buffer, U32 size) const;
  void GrowthTick(F32 dt);
  void EndScalePhase(KVGameObj *owner);
  void EndRisePhase(KVGameObj *owner);
  void ResetGrowth();
  void MarkPool(S32 slot);
  S32 TakeSlot(S32 slot);
  void ReportTake(S32 amount, const char *name, S32 item);
  friend struct PropScript;

  bool mAddPending = true;
  bool mInitializePending = true;
  std::vector<U32> mCollectors;
  bool mGrowing = false;
  bool mScalePending = true;
  bool mTranslatePending = true;
  F32 mFinalHeight = 0.0f;
  F32 mEndScale = 0.0f;
  F32 mTranslateStart = -1.0f;
  F32 mScaleStart = -1.0f;
  F32 mVerticalRate = 0.0f;
  F32 mScaleRate = 0.0f;
  F32 mTranslateClock = 0.0f;
  F32 mScaleClock = 0.0f;
  bool mScriptUpdate = false;
  // The owner's idle special effect has been started.
  bool mSpecialStarted = false;
};

class CCmpProp : public ICmpProp {
public:
  typedef ICmpProp Parent;
  DECLARE_CONOBJECT(CCmpProp);
  static void initPersistFields();

  static void RegisterComponent(ObjectMan *manager);
};

// The prop component of a game object, or null.
ICmpProp *GetPropCmp(U32 ownerId);

// The prop component's collect time and count from its prop data; false
// for an object without one.
bool PropCollectInfo(U32 ownerId, F32 *collectTime, S32 *collectCount);

} // namespace KVG
