// The building component of every building of the town, its data blocks and
// the target building whose workers harvest objects around it.
//
// KVG::ICmpBuildingData holds what one kind of building shares: people
// capacities, per-resource production, consumption, global production and
// repair tables, tool-item production, named produce, props, damage skins,
// work items and flags. KVG::ICmpBuilding keeps the building's people
// (hiders, tenants, employees), its life-cycle state, production state,
// item stock, fire, repair and status; it produces on its production timer,
// replicates in groups and saves in the component section.
// KVG::CCmpBuilding (component id 4) adds the message handler;
// KVG::CCmpTargetBuilding (id 5) sends its workers to targets in reach.
//
// Its sim object is named "BuildingServer" or "BuildingClient", so the
// script callbacks are methods of those names.
#pragma once

#include <map>
#include <vector>

#include "game/Economy/resourceTypes.h"
#include "game/ObjectSystem/iComponent.h"

class ShapeBase;

namespace KVG {

class KVGameObj;
class KVGameObjList;
struct DisasterWorldHooks;
class KVGameObjData;
class KVResource;
class KVResourceStack;
class ObjectMan;

// $BuildingStatus:: values.
enum BuildingStatus : S32 {
  BS_NORMAL = 0,
  BS_DAMAGED = 1,
  BS_FIRE = 2,
  BS_PLAGUE = 3,
  BS_DROUGHT = 4,
  BS_NEED_WATER = 5,
  BS_NEED_STONE = 6,
  BS_NO_GOLD = 7,
  BS_NO_WOOD = 8,
  BS_NO_STONE = 9,
  BS_NO_FOOD = 10,
  BS_UPGRADING = 11,
};

// Building flag word bits.
enum BuildingFlag : U32 {
  BF_FLAMMABLE = 1,
  BF_VULNERABLE = 2,
  BF_PRODUCE_SELECT = 4,
  BF_CAN_WALK_TO = 8,
  BF_CAN_LOCATE = 16,
  BF_CAN_WALK_ON = 32,
};

struct ProducePoint {
  F32 x = 0.0f, y = 0.0f, z = 0.0f, rotation = -1.0f;
  bool random = true;
};

struct NamedProduce {
  StringTableEntry name = nullptr;
  F32 productionTime = 0.0f, fadeTime = 0.0f, growthTime = 0.0f;
  std::vector<S32> rates;
  std::vector<ProducePoint> points;
  StringTableEntry dataBlock = nullptr;
};

struct DropTemplate {
  StringTableEntry data = nullptr;
  F32 values[4] = {};
  S32 minimum = 0, maximum = 0;
  bool reset = false;
  StringTableEntry produce = nullptr;
};

struct ProduceDrop {
  StringTableEntry produce = nullptr;
  S32 minimum = 0, maximum = 0;
  StringTableEntry data = nullptr;
  F32 values[4] = {};
  S32 counter = 0, threshold = 0;
  bool reset = false;
};

struct DamageEntry {
  F32 upper = 0.0f, happiness = 0.0f;
  StringTableEntry skin = nullptr;
};

struct BuildingPropEntry {
  F32 x = 0.0f, y = 0.0f, z = 0.0f, rotation = 0.0f, scale = 1.0f;
  S32 level = 0;
  F32 chance = 1.0f;
  StringTableEntry type = nullptr, file = nullptr;
};

struct ActivePropEntry {
  StringTableEntry data = nullptr;
  F32 x = 0.0f, y = 0.0f, z = 0.0f, rotation = -1.0f;
  S32 level = 0;
};

struct WorkItem {
  S32 mount = 0;
  S32 gender = 0;
  char name[32] = {};
};

class ICmpBuildingData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;

  ICmpBuildingData();
  DECLARE_CONOBJECT(ICmpBuildingData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  const char *GetComponentName() const override { return "Building"; }
  bool GetRepairSlots(F32 *&amount, F32 *costs[3]) override;

  bool HasFlag(U32 bit) const { return (mFlags & bit) != 0; }
  // The production list of an index with no named produce; null for none.
  const std::vector<S32> *ProduceList(S32 index) const;
  // The production list of (index, produce name): the named produce's rates
  // when the index is the produceType, else none.
  const std::vector<S32> *ProduceList(S32 index, const char *produce) const;
  const std::vector<S32> *ConsumeList(S32 index) const;
  const NamedProduce *FindProduce(const char *name) const;
  F32 GetDamageHappiness(F32 percentage) const;
  const char *GetDamageTexture(F32 percentage) const;
  F32 GetRepairCost(S32 type) const;
  void SetRepairCost(S32 type, F32 value);
  S32 GetGlobal(S32 type) const;
  void SetGlobal(S32 type, S32 value);
  // The tenant-type tokens.
  bool IsTenantTypeValid(const char *name) const;
  bool IsEmployeeTypeValid(const char *name) const;

  // ---- text formats of the list fields ----
  void SetProduceList(S32 index, const char *text, bool consume);
  void AddProducePoint(const char *text);
  void SetProduceTime(const char *text);
  void SetProduceDatablock(const char *text);
  void SetProduceRates(const char *text);
  void AddDamage(const char *text);
  void AddProp(std::vector<BuildingPropEntry> &list, const char *text, bool production);
  void AddActiveProp(const char *text);
  void AddWorkItem(const char *text);
  void AddEmployeeTypes(const char *text);
  void SetTenantType(const char *text);
  void AddSnapPlacement(const char *text);
  void AddDropTemplate(const char *text);
  NamedProduce &ProduceRecord(const char *name);

  S32 mHiderMax = 0, mTenantMax = 0, mEmployeeMax = 0;
  bool mCombatTenants = false;
  F32 mProduceTime = 0.0f;
  S32 mGlobal[RESOURCE_CAP_COUNT] = {};
  // By production index (resource type or item number).
  std::vector<S32> mProduce[PRODUCTION_INDEX_COUNT];
  std::vector<S32> mConsume[RESOURCE_COUNT];
  std::vector<F32> mBuildHappiness;
  S32 mItemMax[ITEM_COUNT];
  StringTableEntry mItemReq[ITEM_COUNT];
  U32 mFlags = BF_FLAMMABLE | BF_VULNERABLE | BF_CAN_WALK_TO | BF_CAN_LOCATE;
  // The flag fields' own values (the flag word holds them as bits).
  bool mFlagFields[6] = {true, true, false, true, true, false};
  Point3F mDoor{0, 0, 0};
  F32 mRepairTime = 0.0f, mRepairAmount = 0.0f;
  F32 mRepair[RESOURCE_CAP_COUNT];
  StringTableEntry mWorkUniform = nullptr, mWorkerAI = nullptr;
  StringTableEntry mTenantType = nullptr;
  std::vector<StringTableEntry> mTenantTokens;
  std::vector<StringTableEntry> mEmployeeTypes;
  std::vector<SimObjectId> mSnapPlacement;
  F32 mSnapRadius = 0.0f;
  bool mSnapRotation = false;
  S32 mFacingDir = 1;
  StringTableEntry mInterestRate = nullptr;
  F32 mHousingOffset = 0.0f;
  S32 mProduceType = RESOURCE_FOOD;
  F32 mConstructionXpReward = 0.0f, mPerCycleXpReward = 0.0f;
  std::vector<ActivePropEntry> mActiveProps;
  std::map<StringTableEntry, NamedProduce> mNamedProduce;
  std::vector<DropTemplate> mDrops;
  std::vector<DamageEntry> mDamage;
  std::vector<BuildingPropEntry> mConstructionProps, mDestructionProps, mProductionProps;
  std::vector<WorkItem> mWorkItems;
  std::vector<StringTableEntry> mWorkAnimations;
  // The one text value every validated text field writes.
  StringTableEntry mScratch = nullptr;
};

class CCmpBuildingData : public ICmpBuildingData {
public:
  typedef ICmpBuildingData Parent;
  DECLARE_CONOBJECT(CCmpBuildingData);
};

class CCmpTargetBuildingData : public ICmpBuildingData {
public:
  typedef ICmpBuildingData Parent;
  DECLARE_CONOBJECT(CCmpTargetBuildingData);
  static void initPersistFields();
  bool onAdd() override;
  const char *GetComponentName() const override { return "TargetBuilding"; }
  void AddTargetDatablock(const char *name);

  std::vector<SimObjectId> mTargetData;
  F32 mTargetRadius = 0.0f;
  F32 mConfiguredRadius = 0.0f;
  bool mProviderDependent = false;
};

class ICmpBuilding : public IDataComponent {
public:
  typedef IDataComponent Parent;

  enum MaskBits : U32 {
    StateMask = 0x40,
    HiderMask = 0x80,
    TenantMask = 0x100,
    EmployeeMask = 0x200,
    InheritMask = 0x400,
    RepairMask = 0x800,
    FireMask = 0x1000,
    ProduceMask = 0x2000,
    CurrentStateMask = 0x4000,
    ProductionMask = 0x8000,
    StatusMask = 0x10000,
    VulnerableMask = 0x20000,
    BuilderMask = 0x40000,
    ItemMask = 0x80000,
  };
  enum PeopleList { HIDERS = 0, TENANTS = 1, EMPLOYEES = 2 };

  ICmpBuilding();
  ~ICmpBuilding() override;
  DECLARE_CONOBJECT(ICmpBuilding);
  static void initPersistFields();
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void Update(F32 dt, S32 flag) override;
  S32 GetComponentId() const override { return CID_BUILDING; }
  void Attach(U32 ownerId) override;
  void InheritFrom(IComponent *other) override;
  void CopyFrom(IComponent *other) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  ICmpBuildingData *GetData() const;
  KVGameObj *GetOwner() const;

  // ---- people ----
  bool AddHider(U32 id);
  void RemoveHider(U32 id);
  void RemoveAllHiders();
  bool CanAddHider() const { return HasList(HIDERS) && Count(HIDERS) != Max(HIDERS); }
  bool AddTenant(U32 id);
  void RemoveTenant(U32 id);
  void RemoveAllTenants();
  bool CanAddTenant() const { return HasList(TENANTS) && Count(TENANTS) != Max(TENANTS); }
  bool IsTenantTypeValid(const char *name) const;
  virtual bool AddEmployee(U32 id);
  virtual bool DetachEmployee(U32 id, S32 *index);
  virtual void RemoveEmployee(U32 id);
  virtual void RemoveAllEmployees();
  bool CanAddEmployee(U32 id) const;
  bool IsEmployeeTypeValid(const char *name) const;
  // A deleted person reads 0.
  U32 GetPerson(S32 list, S32 index) const;
  S32 Count(S32 list) const { return S32(mPeople[list].size()); }
  S32 Max(S32 list) const { return mHaveList[list] ? mPeopleMax[list] : 0; }
  bool HasList(S32 list) const { return mHaveList[list]; }
  S32 GetEmployeeCount() const { return Count(EMPLOYEES); }
  S32 GetEmployeeMax() const { return Max(EMPLOYEES); }
  S32 GetTenantCount() const { return Count(TENANTS); }
  bool HousePeople();
  bool CanHouseTemporaryTenants() const;
  const char *GetWorkItem(S32 index, S32 gender, S32 *mount) const;
  bool GetDoor(Point3F &door) const;
  S32 GetFacingDir() const;
  S32 GetDuplicateCount() const;
  void StartActivity();
  void StopActivity();
  // Thread 0 of the shape plays or pauses its "ambient" sequence; false
  // when the shape has none.
  static bool PlayAmbient(ShapeBase *shape, bool play);

  // ---- targets ----
  virtual void SearchForTargets() {}
  virtual bool HasTargets() { return false; }
  virtual bool FindTargets() { return false; }
  virtual U32 GetEmployeeTarget(U32) const { return 0; }

  // ---- state ----
  void SetState(S32 state);
  void ForceState(S32 state);
  S32 GetState() const { return mRequestedState; }
  S32 GetCurrentState() const { return mCurrentState; }

  // ---- production ----
  virtual F32 Consume(S32 count, S32 *consumption);
  virtual void Produce(F32 fraction, S32 count, S32 *production);
  virtual void ProduceItems(S32 count, S32 *production);
  virtual void ProduceGlobal(F32 fraction, S32 count, S32 *production);
  virtual void ProduceEmployeeBonus(S32 count, S32 *production);
  void ProduceResources(bool force);
  void UpdateWorkerRank();
  void ProductionUpdate();
  // The newcomers' housing timer for the stack's house time: dropped when the
  // town houses no more, else made or lengthened and every client told.
  // False once a callback ended the update.
  bool KeepHousingTimer(ICmpBuildingData *data, KVResourceStack *stack);
  S32 ListAmount(S32 index, const char *produce) const;
  S32 GetProduction(S32 index) const { return ListAmount(index, mProduceName); }
  S32 ConsumptionAmount(S32 index) const;
  bool DoesProduce(S32 index) const;
  bool DoesConsume(S32 index) const;
  bool DoesProduceResources() const;
  void StartProduce(S32 index);
  void StartExclusiveProduce(S32 index);
  void StopProduce(S32 index);
  bool IsProducing(S32 index) const { return index >= 0 && index < 32 && (mProduceMask & (1u << index)); }
  void SetProductionRate(F32 value);
  F32 GetProductionRate() const { return mProduceRate; }
  F32 GetProductionTime() const;
  const char *GetProductionName() const { return mProduceName; }
  void SetProduceName(const char *name);
  S32 GetProductionRateBoost() const { return mRateBoost; }
  S32 GetHappinessProduction(S32 index) const;
  S32 GetTrueProduction(S32 index) const;
  S32 GetTrueConsumption(S32 index) const;
  void SetTrueProduction(S32 index, S32 value);
  void SetTrueConsumption(S32 index, S32 value);
  F32 GetRemainder() const { return mRemainder; }
  U32 GetProduceMask() const { return mProduceMask; }
  U32 GetChangeBits() const { return mChangeBits; }
  S32 GetItemCount(S32 item) const;
  S32 GetItemMax(S32 item) const;
  S32 GetItem(S32 item, S32 count);
  void AddProduceDrop(const char *data, const F32 values[4], const char *produce, S32 minimum, S32 maximum,
                      bool reset);
  void RemoveProduceDrop(const char *data, const char *produce);
  void TickDrops();
  void ResetDrops();
  const std::vector<ProduceDrop> &GetDrops() const { return mDrops; }
  bool AddProp(U32 id, S32 level, bool active);
  void ClearProps(bool active);
  void UpdateProps(S32 level, bool active);
  // Growth and idle animation of the active props by production progress.
  void UpdateProduceSub(F32 value);
  const std::vector<std::pair<U32, S32>> &GetProps(bool active) const { return active ? mActiveProps : mProps; }

  // ---- fire, status, repair ----
  void CatchFire(F32 strength);
  void ExtinguishFire(F32 strength);
  F32 GetFireStrength() const { return mFire; }
  bool OnFire() const { return mFire > 0.0f; }
  bool IsFlammable() const { return mFire >= 0.0f && mVulnerable; }
  bool IsVulnerable() const { return mVulnerable; }
  void SetVulnerable(bool on);
  void SetStatus(S32 value, bool notify = true);
  void ClearStatus(S32 value);
  void ClearAllStatus();
  bool HasStatus(S32 value) const;
  U32 GetStatusBits() const { return mStatus; }
  void SetRepair(bool on);
  bool UnderRepair() const { return mRepair && mCurrentState == 2; }
  void SetBuilder(U32 id);
  U32 GetBuilder() const { return U32(mBuilder); }

  // ---- global state of the building complex ----
  struct Boost {
    F32 boost = 0.0f, radius = 0.0f;
    StringTableEntry type = nullptr;
  };
  static void SetProductionBoost(ICmpBuildingData *data, F32 boost, F32 radius, const char *type);
  static void ClearProductionBoosts();
  static const Boost *GetBoost(const ICmpBuildingData *data);
  static void SetSpecialProduction(const char *name, S32 index, F32 value);
  static void ClearSpecialProduction();
  static void SetBuildingResourceRate(S32 index, F32 value);
  static F32 GetBuildingResourceRate(S32 index);
  // The complex's global record (resource rates, boosts, "global%s" values).
  static bool SaveBuildingData(FileStream &stream);
  static bool LoadBuildingData(FileStream &stream);
  // Rates back to 1, no boosts and no special production (new game, tests).
  static void ResetGlobals();

  // Script-visible fields.
  StringTableEntry mProduceName = nullptr;
  F32 mProduceRate = 1.0f;
  bool mVulnerable = true;
  S32 mBuilder = 0;
  S32 mTimer = 0;
  S32 mHousing = 0;
  StringTableEntry mCurrentTax = nullptr;
  F32 mDamageHappiness = 0.0f;
  bool mUpgraded = false;

protected:
  // Calls a script method on the component; false when the callback
  // deleted the component (nothing of it may run then).
  bool Notify(const char *method, std::initializer_list<const char *> args = {});
  bool NotifyState(const char *method, S32 componentId, S32 flag = -1);
  void OwnerArg(char *buffer, U32 size) const;
  bool AddPerson(S32 list, U32 id);
  // The index it had, or -1.
  S32 RemovePerson(S32 list, U32 id);
  void MarkList(S32 list);
  void BuildLists();
  void ReportStatus(U32 before, U32 after, bool notify, bool carriedState);
  void SetStatusBit(S32 value, bool on, bool notify);
  void CopyProduction(const ICmpBuilding &from);
  // Harvest step of target buildings; production step of a building.
  void ProduceFromLists(F32 fraction, S32 count, S32 *production);
  void ReleaseOverflow(const ICmpBuilding &from, S32 list, S32 keep);
  bool WritePeople(FileStream &stream) const;
  bool ReadPeople(FileStream &stream, S32 list);
  void SetProductionBit(S32 bit);

  std::vector<U32> mPeople[3];
  S32 mPeopleMax[3] = {};
  bool mHaveList[3] = {};
  std::vector<std::pair<U32, S32>> mProps, mActiveProps;
  U32 mProduceMask = 0xffffffffu;
  F32 mRemainder = 0.0f;
  std::vector<ProduceDrop> mDrops;
  S32 mItems[ITEM_COUNT] = {};
  S32 mCurrentState = 0;
  S32 mRequestedState = 0;
  F32 mFire = 0.0f;
  bool mRepair = false;
  U32 mStatus = 0;
  S32 mLastProduction[PRODUCTION_INDEX_COUNT] = {};
  S32 mLastConsumption[PRODUCTION_INDEX_COUNT] = {};
  U32 mChangeBits = 0;
  S32 mHappinessProduction[PRODUCTION_INDEX_COUNT] = {};
  S32 mRateBoost = 0;
  bool mScriptUpdate = false;
  bool mNamespaceLinked = false;
};

class CCmpBuilding : public ICmpBuilding {
public:
  typedef ICmpBuilding Parent;
  DECLARE_CONOBJECT(CCmpBuilding);
  S32 HandleMsg(KVMsg *msg) override;
  static void RegisterComponent(ObjectMan *manager);
};

class CCmpTargetBuilding : public ICmpBuilding {
public:
  typedef ICmpBuilding Parent;
  DECLARE_CONOBJECT(CCmpTargetBuilding);

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  S32 GetComponentId() const override { return CID_TARGETBUILDING; }
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  bool AddEmployee(U32 id) override;
  void RemoveEmployee(U32 id) override;
  void SearchForTargets() override;
  bool HasTargets() override;
  bool FindTargets() override;
  void Produce(F32 fraction, S32 count, S32 *production) override;
  U32 GetEmployeeTarget(U32 employee) const override;

  bool AssignTarget(S32 slot);
  CCmpTargetBuildingData *GetTargetData() const;
  // An object is a target of this building (may call "onDestroy" on an
  // empty target prop).
  bool IsTarget(U32 id);
  KVGameObjList *GetCandidates() const { return mCandidates; }
  U32 GetSlotTarget(S32 slot) const;

  static void RegisterComponent(ObjectMan *manager);

private:
  std::vector<U32> mTargets;
  KVGameObjList *mCandidates = nullptr;
};

// ---- work, home and shelter (the object manager's operations) ----
void EmployObject(U32 characterId, U32 workId);
void UnemployObject(U32 characterId, bool keepSkills);
void HouseObject(U32 characterId, U32 buildingId);
void UnhouseObject(U32 characterId);
void HideObject(U32 characterId, U32 buildingId);
void UnhideObject(U32 characterId);

// ---- building boosts ----
struct Booster {
  StringTableEntry sourceName = nullptr, targetName = nullptr;
  U32 sourceKey = 0, targetKey = 0;
  F32 boostValue = 0.0f, boostRadius = 0.0f;
};
void AddBooster(const char *sourceName, const char *targetName, F32 boostValue, F32 boostRadius);
void ClearBoosters();
// Records of every game-object data block's "boostObject" not yet listed.
void CollectBoosters();
void GetBoosters(KVGameObj *object, std::vector<const Booster *> &out);
void ApplyBoosts(KVGameObj *object);
void UpdateObjectTargetRadius(const char *targetName);
void OnBoost(const Booster *record);

// The building interface of an owner (either component), or null.
ICmpBuilding *GetBuildingCmp(U32 ownerId);

// The pieces of a chain from its first one on, or a linked object's root
// and its parts; false for none.
bool ChainMembers(KVGameObj *owner, std::vector<U32> &out);
bool LinkMembers(KVGameObj *owner, std::vector<U32> &out);
// The data block is named so, or one of its object upgrades leads to it.
bool UpgradesTo(KVGameObjData *data, const char *name);
// The experience item of that object name (else the manager's item of that
// item name) has been bought.
bool ExperienceSold(const char *name);

// Fills the disasters' building questions (state, flags, fire) from the
// building component; registering the component does it.
void LinkFireHooks(DisasterWorldHooks &world);
// Their production and employee questions (the plague, the cave-in).
void LinkWorkHooks(DisasterWorldHooks &world);
// The town's resource object: counts, removals, the experience earned.
void LinkResourceHooks(DisasterWorldHooks &world);

} // namespace KVG
