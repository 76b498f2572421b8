/*
 * Runs the life of a building component: its construction, production and destruction states, its
 * hiders, tenants and employees, and its fire, status and repair values. SetState only records a
 * request; Update later compares it with the current state, calls the script's exit and enter
 * callbacks and makes the switch. The server sets dirty bits when a value changes, so that clients
 * get it. Script callbacks can delete the component or its owner, so Notify reports whether both
 * still exist and the code stops when they do not. People are kept as ids and looked up at each
 * use, since an object may vanish while it is listed.
 */
#include "game/Components/cCmpBuilding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Message/kvMsg.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/kvResourceStack.h"
#include "game/Utilities/charStream.h"
#include "console/core/consoleInternal.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjDB.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/componentFactory.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "terrain/terGrid.h"
#include "ts/tsShape.h"

namespace KVG {

namespace {

// Callers take null to mean that the object no longer exists; id 0 stands for nobody and skips the
// lookup.
KVGameObj *gameObject(U32 id) { return id ? ObjectMan::LookupKVGameObj(id) : nullptr; }

// A person of a building: a game object with a character component.
bool qualifies(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  KVGameObj *object = gameObject(id);
  return manager && object && manager->IsCharacter(object);
}

// The state of the object's building or target building, -1 without one.
S32 buildingState(KVGameObj *object)
{
  ObjectMan *manager = ObjectMan::Find();
  if (!manager || !object)
    return -1;
  // The target building component counts only when the object has no building component.
  IComponent *component = manager->QueryInterface(object->getId(), CID_BUILDING);
  if (!component)
    component = manager->QueryInterface(object->getId(), CID_TARGETBUILDING);
  ICmpBuilding *building = dynamic_cast<ICmpBuilding *>(component);
  return building ? building->GetState() : -1;
}

// Runs during static initialization. The comma chain makes the two registrations and sets the
// state hook, and the final true only gives the constant a value.
const bool gBuildingRegistration =
  (ObjectMan::SetTypeRegistration(CID_BUILDING, &CCmpBuilding::RegisterComponent),
   ObjectMan::SetTypeRegistration(CID_TARGETBUILDING, &CCmpTargetBuilding::RegisterComponent),
   KVGameObj::sBuildingState = buildingState, true);

// The position in this table is both the script constant and the bit number in mStatus: "Fire" is
// 2 and uses bit value 4. Position 0, "Normal", has no bit; it means that none is set. Reordering
// the names changes both meanings.
const char *const kStatusNames[12] = {"Normal",    "Damaged", "Fire",   "Plague", "Drought", "NeedWater",
                                      "NeedStone", "NoGold",  "NoWood", "NoStone", "NoFood", "Upgrading"};

// Ends the link from the person's side, by the call that fits the list. Anything other than hiders
// or tenants is treated as employees.
void releasePerson(S32 list, U32 id)
{
  if (!id)
    return;
  if (list == ICmpBuilding::HIDERS)
    UnhideObject(id);
  else if (list == ICmpBuilding::TENANTS)
    UnhouseObject(id);
  else
    UnemployObject(id, false);
}

// Field writes that clients must see mark their group; the builder is set
// on the server only.
bool setProduceField(void *object, const char *data)
{
  // The console hands over a SimObject as a void pointer, so the cast goes through that type
  // before going down to the component. Returning false keeps the console from writing the field
  // again after the setter.
  static_cast<ICmpBuilding *>(static_cast<SimObject *>(object))->SetProduceName(data);
  return false;
}

bool setVulnerableField(void *object, const char *data)
{
  static_cast<ICmpBuilding *>(static_cast<SimObject *>(object))->SetVulnerable(data && dAtob(data));
  return false;
}

bool setBuilderField(void *object, const char *data)
{
  ICmpBuilding *building = static_cast<ICmpBuilding *>(static_cast<SimObject *>(object));
  // On a client the write is ignored, and it is still reported as handled so the console does not
  // store it either.
  if (building->isServerObject())
    building->SetBuilder(U32(dAtoi(data ? data : "0")));
  return false;
}

} // namespace

void LinkBuildingHooks();
void LinkBuildingSnapTargets();

IMPLEMENT_CO_NETOBJECT_V1(ICmpBuilding);
IMPLEMENT_CO_NETOBJECT_V1(CCmpBuilding);
IMPLEMENT_CO_NETOBJECT_V1(CCmpTargetBuilding);

// Finds only the building component. An object that has just a target building component gives
// null, so linked state changes pass it by.
ICmpBuilding *GetBuildingCmp(U32 ownerId)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager ? dynamic_cast<ICmpBuilding *>(manager->QueryInterface(ownerId, CID_BUILDING)) : nullptr;
}

ICmpBuilding::ICmpBuilding()
{
  mTypeMask |= 0x4000000;
  mProduceName = mCurrentTax = StringTable->insert("");
}

ICmpBuilding::~ICmpBuilding() = default;

void ICmpBuilding::initPersistFields()
{
  // The three protected fields go through setters, and so through the component's own methods. The
  // others are plain memory writes, which set no dirty bits.
  Parent::initPersistFields();
  addProtectedField("produce", TypeString, Offset(mProduceName, ICmpBuilding), &setProduceField, nullptr,
                    1, nullptr,
                    "This is the name of the production tag that refers to the produce that is being created.");
  addField("produceRate", TypeF32, Offset(mProduceRate, ICmpBuilding), 1, nullptr,
           "This sets the production rate for the rate of increase for the building.  This is building-specific.");
  addProtectedField("vulnerable", TypeBool, Offset(mVulnerable, ICmpBuilding), &setVulnerableField,
                    nullptr, 1, nullptr,
                    "The building is vulnerable to disasters if this is true; otherwise, fire, earthquakes, and "
                    "tornados will not damage the building.");
  addProtectedField("builder", TypeS32, Offset(mBuilder, ICmpBuilding), &setBuilderField, nullptr, 1,
                    nullptr, "Sets the builder for the building");
  addField("timer", TypeS32, Offset(mTimer, ICmpBuilding), 1, nullptr,
           "This is the Timer server-side object for updating resource.");
  addField("housing", TypeS32, Offset(mHousing, ICmpBuilding), 1, nullptr,
           "This is the Timer server-side object for updating house.");
  addField("currentTax", TypeString, Offset(mCurrentTax, ICmpBuilding), 1, nullptr, "This is integer amount of tax.");
  addField("damageHappiness", TypeF32, Offset(mDamageHappiness, ICmpBuilding), 1, nullptr,
           "This is happiness based on the change in damage states.");
  addField("upgraded", TypeBool, Offset(mUpgraded, ICmpBuilding), 1, nullptr, "This is flag if building is upgraded.");
}

void ICmpBuilding::consoleInit()
{
  char name[64];
  for (S32 i = 0; i < 12; ++i) {
    // Gives script names such as $BuildingStatus::Fire, with the table position as value.
    dSprintf(name, sizeof(name), "$BuildingStatus::%s", kStatusNames[i]);
    Con::setIntVariable(name, i);
  }
}

// Also does the set-up that both component classes share: the status constants, the hooks and the
// snap target search. The target building's registration leaves these out and subscribes to no
// messages.
void CCmpBuilding::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(IID_BUILDING, CID_BUILDING);
  manager->RegisterComponentType(CID_BUILDING, CreateComponentOf<CCmpBuilding>, DestroyComponentOf<CID_BUILDING>,
                                 _StringTable::hashString("Building"));
  manager->RegisterToMsgType(CID_BUILDING, MSG_KVGOBJDESTROY);
  manager->RegisterToMsgType(CID_BUILDING, MSG_KVGOBJQUIT);
  ICmpBuilding::consoleInit();
  LinkBuildingHooks();
  LinkBuildingSnapTargets();
}

void CCmpTargetBuilding::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(IID_BUILDING, CID_TARGETBUILDING);
  manager->RegisterComponentType(CID_TARGETBUILDING, CreateComponentOf<CCmpTargetBuilding>,
                                 DestroyComponentOf<CID_TARGETBUILDING>, _StringTable::hashString("TargetBuilding"));
}

S32 CCmpBuilding::HandleMsg(KVMsg *msg)
{
  // The result is 2 for a message this component does not handle and 0 for one passed to script.
  if (!msg || (msg->GetType() != MSG_KVGOBJDESTROY && msg->GetType() != MSG_KVGOBJQUIT))
    return 2;
  CharStream text(255);
  msg->WriteArgs(text);
  // Nothing of the component is used after this call, since the callback may have deleted it.
  Notify(msg->GetType() == MSG_KVGOBJDESTROY ? "OnDestroyMsg" : "OnQuitMsg", {text.GetBuffer()});
  return 0;
}

// Null when there is no data block or it is of another type, which is why callers test the result.
ICmpBuildingData *ICmpBuilding::GetData() const { return dynamic_cast<ICmpBuildingData *>(mDataBlock); }

KVGameObj *ICmpBuilding::GetOwner() const { return gameObject(mOwnerId); }

void ICmpBuilding::OwnerArg(char *buffer, U32 size) const
{
  dSprintf(buffer, size, "%d %d", S32(mOwnerId), S32(getId()));
}

// True means that the caller may go on, also when script has no such method; false means that the
// component or its owner was deleted. After false no member may be touched.
bool ICmpBuilding::Notify(const char *method, std::initializer_list<const char *> args)
{
  if (!hasMethod(method))
    return true;
  // The callback may delete the component or its building: the caller stops.
  SimCallbackWatch self(this);
  SimCallbackWatch owner(GetOwner());
  // Slot 1 is left for the object, so the arguments start at slot 2. At most ten fit, and further
  // ones are dropped.
  const char *argv[12] = {method, nullptr};
  S32 argc = 2;
  for (const char *arg : args)
    if (argc < 12)
      argv[argc++] = arg;
  Con::execute(this, argc, argv);
  return !self.gone() && !owner.gone();
}

// Packs the numbers into one space-separated argument: owner 12 and component 34 give "12 34", or
// "12 34 1" with a flag of 1. A negative flag is left out.
bool ICmpBuilding::NotifyState(const char *method, S32 componentId, S32 flag)
{
  char arg[48];
  if (flag < 0)
    dSprintf(arg, sizeof(arg), "%d %d", S32(mOwnerId), componentId);
  else
    dSprintf(arg, sizeof(arg), "%d %d %d", S32(mOwnerId), componentId, flag);
  return Notify(method, {arg});
}

// ---- life ----------------------------------------------------------------------------------

bool ICmpBuilding::onAdd()
{
  if (!Parent::onAdd())
    return false;
  ICmpBuildingData *data = GetData();
  // Rebuilt from the data block, so the drops of an earlier registration do not pile up.
  mDrops.clear();
  if (data)
    for (const DropTemplate &d : data->mDrops)
      AddProduceDrop(d.data, d.values, d.produce, d.minimum, d.maximum, d.reset);
  // The sign of mFire carries the rule: -1 means that the building cannot burn, 0 that it is not
  // burning, and a positive value is the strength of the fire.
  mFire = data && !data->HasFlag(BF_FLAMMABLE) ? -1.0f : 0.0f;
  mVulnerable = !data || data->HasFlag(BF_VULNERABLE);
  // Both component classes share the two names, so the names hang below
  // their common class.
  const char *name = isGhost() ? "BuildingClient" : "BuildingServer";
  assignName(name);
  // The link is remembered so that onRemove undoes it only when it was made.
  if (Con::linkNamespaces("ICmpBuilding", name)) {
    mNamespaceLinked = true;
    Namespace::trashCache();
    if (Namespace *ns = Con::lookupNamespace(name))
      mNameSpace = ns;
  }
  // Looked up once, to spare Update the search. It must follow the namespace link, or methods
  // defined on the linked names would be missed.
  mScriptUpdate = hasMethod("onProductionUpdate");
  scriptOnAdd();
  return true;
}

void ICmpBuilding::onRemove()
{
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(getId()));
  // Script is told first, while the object is still registered and its namespaces are still
  // linked.
  if (hasMethod("onRemove"))
    Con::executeMethodV(this, 2, "onRemove", id);
  scriptOnRemove();
  Parent::onRemove();
  if (mNamespaceLinked) {
    Con::unlinkNamespaces("ICmpBuilding", isGhost() ? "BuildingClient" : "BuildingServer");
    mNamespaceLinked = false;
  }
}

// Resizes the three lists to the data block's capacities. With a capacity of 2 and the living
// people a, b and c, a and b stay in order and c is released; ids whose object is gone are
// dropped.
void ICmpBuilding::BuildLists()
{
  ICmpBuildingData *data = GetData();
  const S32 maxima[3] = {data ? data->mHiderMax : 0, data ? data->mTenantMax : 0, data ? data->mEmployeeMax : 0};
  for (S32 list = 0; list < 3; ++list) {
    std::vector<U32> old;
    old.swap(mPeople[list]);
    mPeopleMax[list] = maxima[list] < 0 ? 0 : maxima[list];
    mHaveList[list] = true;
    mPeople[list].reserve(size_t(mPeopleMax[list]));
    // The people up to the new capacity stay; the others are released, so
    // that no character keeps a link its building no longer lists.
    std::vector<U32> released;
    for (U32 id : old) {
      if (!gameObject(id))
        continue;
      if (S32(mPeople[list].size()) < mPeopleMax[list])
        mPeople[list].push_back(id);
      else
        released.push_back(id);
    }
    // Only the server releases people, and it does so after the new list is complete, working from
    // a separate vector.
    if (!old.empty() && isServerObject()) {
      MarkList(list);
      for (U32 id : released)
        releasePerson(list, id);
    }
  }
}

bool ICmpBuilding::onNewDataBlock(GameBaseData *dataBlock)
{
  // A block of another type is refused before the parent sees it.
  ICmpBuildingData *data = dynamic_cast<ICmpBuildingData *>(dataBlock);
  if (!data || !Parent::onNewDataBlock(dataBlock))
    return false;
  // Follows the parent's call, because the capacities are read through GetData, which needs the
  // new block in place.
  BuildLists();
  if (data->HasFlag(BF_PRODUCE_SELECT))
    mProduceMask = 0;
  scriptOnNewDataBlock();
  return true;
}

void ICmpBuilding::onDeleteNotify(SimObject *object)
{
  // Only the owner's deletion takes the component's full path. Another object goes straight to
  // SimObject, and a prop entry with its id gets id 0 while the entry itself stays.
  if (object && object->getId() == mOwnerId) {
    Parent::onDeleteNotify(object);
    return;
  }
  SimObject::onDeleteNotify(object);
  if (object)
    for (auto &prop : mProps)
      if (prop.first == object->getId())
        prop.first = 0;
}

void ICmpBuilding::Attach(U32 ownerId)
{
  // The parent goes first, since GetOwner below looks up the owner id.
  Parent::Attach(ownerId);
  ICmpBuildingData *data = GetData();
  if (data && data->HasFlag(BF_CAN_WALK_ON))
    if (KVGameObj *owner = GetOwner())
      owner->SetWalkingType();
}

// ---- state ---------------------------------------------------------------------------------

void ICmpBuilding::Update(F32 dt, S32)
{
  // With a time step of zero, or before the component is attached, no state is run or changed.
  // Otherwise one call either runs the current state's update or makes one transition; the new
  // state's first update comes with a later call.
  if (dt == 0.0f || !mAttached)
    return;
  if (mCurrentState == mRequestedState) {
    // The owner and id for the script's update, written only when it is called.
    char arg[32] = "";
    if (mCurrentState != 2 || mScriptUpdate)
      OwnerArg(arg, sizeof(arg));
    // The states are 0 none, 1 construction, 2 production and 3 destruction. In production a
    // script onProductionUpdate replaces ProductionUpdate entirely; without one, the built-in
    // version runs on the server only.
    switch (mCurrentState) {
    case 0:
      Notify("onNoStateUpdate", {arg});
      break;
    case 1:
      Notify("onConstructionUpdate", {arg});
      break;
    case 2:
      if (mScriptUpdate)
        Notify("onProductionUpdate", {arg});
      else if (isServerObject())
        ProductionUpdate();
      break;
    case 3:
      Notify("onDestructionUpdate", {arg});
      break;
    default:
      break;
    }
    return;
  }
  const S32 id = S32(getId());
  // The exit callbacks run while mCurrentState still holds the old state. When one deletes the
  // building, the method returns without touching members.
  if (mCurrentState == 1 && !NotifyState("onConstructionExit", id))
    return;
  if (mCurrentState == 2 && !NotifyState("onProductionExit", id, 0))
    return;
  // The request is read after the exit callbacks, so a SetState made inside them decides the state
  // entered here.
  mCurrentState = mRequestedState;
  ICmpBuildingData *data = GetData();
  // With no employee places there is no first or last employee to switch lights and animation, so
  // the state does it.
  const bool noStaff = data && data->mEmployeeMax == 0;
  if (mCurrentState == 1) {
    if (!NotifyState("onConstructionEnter", id))
      return;
    if (noStaff)
      StopActivity();
  } else if (mCurrentState == 2) {
    if (!NotifyState("onProductionEnter", id))
      return;
    if (isServerObject())
      FindTargets();
    // A burning building stays inactive; ExtinguishFire starts it once the fire is out.
    if (noStaff && !OnFire())
      StartActivity();
  } else if (mCurrentState == 3) {
    if (!NotifyState("onDestructionEnter", id))
      return;
    if (noStaff)
      StopActivity();
  }
  if ((mCurrentState == 2 || mCurrentState == 3) && isServerObject())
    ApplyBoosts(GetOwner());
}

// Records the request and passes it to the linked buildings. The recursion ends because each
// component stores the state before passing it on, and only members with a different request are
// called: A asks B, B asks C, and C finds nobody left to ask.
void ICmpBuilding::SetState(S32 state)
{
  mRequestedState = state;
  if (isServerObject())
    setDirtyBits(StateMask);
  std::vector<U32> members;
  KVGameObj *owner = GetOwner();
  if (owner && owner->IsLinkObj() && LinkMembers(owner, members))
    for (U32 member : members)
      if (ICmpBuilding *other = GetBuildingCmp(member))
        if (other != this && other->mRequestedState != state)
          other->SetState(state);
}

// Sets both states at once, so Update sees no difference and makes no exit or enter callbacks. A
// linked member is skipped only when both of its states already match, which also ends the
// recursion.
void ICmpBuilding::ForceState(S32 state)
{
  mCurrentState = mRequestedState = state;
  if (isServerObject())
    setDirtyBits(StateMask | CurrentStateMask);
  std::vector<U32> members;
  KVGameObj *owner = GetOwner();
  if (owner && owner->IsLinkObj() && LinkMembers(owner, members))
    for (U32 member : members)
      if (ICmpBuilding *other = GetBuildingCmp(member))
        if (other != this && (other->mRequestedState != state || other->mCurrentState != state))
          other->ForceState(state);
}

// ---- take-over -----------------------------------------------------------------------------

void ICmpBuilding::CopyProduction(const ICmpBuilding &from)
{
  // Takes over the running values, including both states, so an unfinished transition is carried
  // along.
  mProduceName = from.mProduceName;
  mProduceMask = from.mProduceMask;
  mProduceRate = from.mProduceRate;
  mRemainder = from.mRemainder;
  mCurrentState = from.mCurrentState;
  mRequestedState = from.mRequestedState;
  mFire = from.mFire;
  mRepair = from.mRepair;
  mStatus = from.mStatus;
  memcpy(mLastProduction, from.mLastProduction, sizeof(mLastProduction));
  memcpy(mLastConsumption, from.mLastConsumption, sizeof(mLastConsumption));
  memcpy(mHappinessProduction, from.mHappinessProduction, sizeof(mHappinessProduction));
  mRateBoost = from.mRateBoost;
  // The tables were replaced as a whole, so every change bit goes up along with the masks. The
  // three people masks are included because both callers fill the lists just before.
  mChangeBits = 0xffffffffu;
  setDirtyBits(StateMask | CurrentStateMask | ProduceMask | ProductionMask | FireMask | RepairMask | StatusMask |
              ItemMask | InheritMask | HiderMask | TenantMask | EmployeeMask);
}

void ICmpBuilding::InheritFrom(IComponent *other)
{
  ICmpBuilding *from = dynamic_cast<ICmpBuilding *>(other);
  if (!from || from == this || !GetData())
    return;
  ICmpBuildingData *data = GetData();
  for (U32 id : from->mPeople[HIDERS])
    if (Count(HIDERS) < Max(HIDERS) && gameObject(id))
      mPeople[HIDERS].push_back(id);
  for (S32 list = TENANTS; list <= EMPLOYEES; ++list) {
    // A copy, because releasing a person may change the list being walked.
    const std::vector<U32> old = from->mPeople[list];
    for (U32 id : old) {
      KVGameObj *person = gameObject(id);
      if (!person)
        continue;
      const char *name = person->GetDataBlockName();
      // Both tests must pass: a free place here, and a character type that this building's data
      // accepts for the list. Others lose their link.
      const bool fits = Count(list) < Max(list) &&
                        (list == TENANTS ? data->IsTenantTypeValid(name) : data->IsEmployeeTypeValid(name));
      if (fits)
        mPeople[list].push_back(id);
      else
        releasePerson(list, id);
    }
  }
  CopyProduction(*from);
  memcpy(mItems, from->mItems, sizeof(mItems));
  const S32 oldId = S32(from->getId());
  // The states were copied, not reached through Update, so the callbacks are made here. The exit
  // carries the old component's id, and its production form has flag 1 where Update passes 0.
  if (from->mRequestedState == 1)
    NotifyState("onConstructionExit", oldId);
  else if (from->mRequestedState == 2)
    NotifyState("onProductionExit", oldId, 1);
  const S32 id = S32(getId());
  if (mRequestedState == 1)
    NotifyState("onConstructionEnter", id);
  else if (mRequestedState == 2)
    NotifyState("onProductionEnter", id);
  else if (mRequestedState == 3)
    NotifyState("onDestructionEnter", id);
}

// Releases the entries from index keep onward: with five people and keep 3, those at 3 and 4. They
// are gathered first, so the loop does not depend on what a release does to the source list.
void ICmpBuilding::ReleaseOverflow(const ICmpBuilding &from, S32 list, S32 keep)
{
  std::vector<U32> release;
  const std::vector<U32> &old = from.mPeople[list];
  for (size_t i = size_t(keep); i < old.size(); ++i)
    if (old[i])
      release.push_back(old[i]);
  for (U32 id : release)
    releasePerson(list, id);
}

void ICmpBuilding::CopyFrom(IComponent *other)
{
  // Unlike InheritFrom, this checks no character types and makes no state callbacks, and it also
  // takes over the builder and the vulnerability.
  ICmpBuilding *from = dynamic_cast<ICmpBuilding *>(other);
  if (!from || from == this)
    return;
  // The people up to this component's capacity move over; only the
  // overflow is released.
  for (S32 list = 0; list < 3; ++list) {
    // Counts the leading entries looked at, not the people added, because ReleaseOverflow uses it
    // as an index into the source list. A vanished or already listed id therefore still counts.
    S32 kept = 0;
    for (U32 id : from->mPeople[list]) {
      if (kept >= Max(list))
        break;
      ++kept;
      if (gameObject(id) && std::find(mPeople[list].begin(), mPeople[list].end(), id) == mPeople[list].end())
        mPeople[list].push_back(id);
    }
    MarkList(list);
    ReleaseOverflow(*from, list, kept);
  }
  CopyProduction(*from);
  mVulnerable = from->mVulnerable;
  mBuilder = from->mBuilder;
  setDirtyBits(VulnerableMask | BuilderMask);
}

// ---- people --------------------------------------------------------------------------------

void ICmpBuilding::MarkList(S32 list)
{
  if (isServerObject())
    setDirtyBits(list == HIDERS ? HiderMask : list == TENANTS ? TenantMask : EmployeeMask);
}

// A result of 0 covers both a bad index and a listed person whose object is gone, so a caller
// looping up to Count must expect zeros in between.
U32 ICmpBuilding::GetPerson(S32 list, S32 index) const
{
  if (list < 0 || list > 2 || index < 0 || index >= Count(list))
    return 0;
  const U32 id = mPeople[list][size_t(index)];
  return gameObject(id) ? id : 0;
}

bool ICmpBuilding::AddPerson(S32 list, U32 id)
{
  // The list must have been set up by BuildLists, have room, and the id must be that of a living
  // character.
  if (!HasList(list) || Count(list) >= Max(list) || !qualifies(id))
    return false;
  mPeople[list].push_back(id);
  MarkList(list);
  return true;
}

// Fills the gap with the last entry, so the order is not kept: removing 5 from 5, 7, 9 leaves 9, 7
// and returns 0, the place where it was. The result is -1 when the id is not listed or is no
// longer a character. Marking the list is left to the caller.
S32 ICmpBuilding::RemovePerson(S32 list, U32 id)
{
  if (!qualifies(id))
    return -1;
  std::vector<U32> &people = mPeople[list];
  for (size_t i = 0; i < people.size(); ++i)
    if (people[i] == id) {
      people[i] = people.back();
      people.pop_back();
      return S32(i);
    }
  return -1;
}

bool ICmpBuilding::AddHider(U32 id) { return AddPerson(HIDERS, id); }

void ICmpBuilding::RemoveHider(U32 id)
{
  if (RemovePerson(HIDERS, id) >= 0)
    MarkList(HIDERS);
}

void ICmpBuilding::RemoveAllHiders()
{
  // The loop runs over a copy, so it holds even if unhiding a person alters the list. The clear
  // afterwards also removes ids whose object is gone.
  const std::vector<U32> people = mPeople[HIDERS];
  if (isServerObject())
    for (U32 id : people)
      if (gameObject(id))
        UnhideObject(id);
  mPeople[HIDERS].clear();
  MarkList(HIDERS);
}

bool ICmpBuilding::AddTenant(U32 id)
{
  if (!AddPerson(TENANTS, id))
    return false;
  // Script hears of a new tenant on the server only, whereas OnAddEmployee is called on either
  // side.
  if (isServerObject())
    Notify("onAddTenant");
  return true;
}

void ICmpBuilding::RemoveTenant(U32 id)
{
  if (RemovePerson(TENANTS, id) < 0)
    return;
  if (isServerObject()) {
    MarkList(TENANTS);
    Notify("onRemoveTenant");
  }
}

void ICmpBuilding::RemoveAllTenants()
{
  // Copied for the same reason as the hiders.
  const std::vector<U32> people = mPeople[TENANTS];
  if (isServerObject())
    for (U32 id : people)
      if (gameObject(id))
        UnhouseObject(id);
  mPeople[TENANTS].clear();
  MarkList(TENANTS);
}

// Without building data each type is accepted; the employee test follows the same rule.
bool ICmpBuilding::IsTenantTypeValid(const char *name) const
{
  ICmpBuildingData *data = GetData();
  return !data || data->IsTenantTypeValid(name);
}

bool ICmpBuilding::IsEmployeeTypeValid(const char *name) const
{
  ICmpBuildingData *data = GetData();
  return !data || data->IsEmployeeTypeValid(name);
}

// Tests place and type only. That the object is a character is checked by AddPerson.
bool ICmpBuilding::CanAddEmployee(U32 id) const
{
  KVGameObj *object = gameObject(id);
  return HasList(EMPLOYEES) && Count(EMPLOYEES) != Max(EMPLOYEES) && object &&
         IsEmployeeTypeValid(object->GetDataBlockName());
}

bool ICmpBuilding::AddEmployee(U32 id)
{
  if (!CanAddEmployee(id) || !AddPerson(EMPLOYEES, id))
    return false;
  // The first employee switches the building on, unless it is burning; later ones find it running.
  if (Count(EMPLOYEES) == 1 && !OnFire())
    StartActivity();
  Notify("OnAddEmployee");
  return true;
}

// The return value tells only whether the component survived its callbacks. Whether somebody was
// removed is told by index, which is -1 if not.
bool ICmpBuilding::DetachEmployee(U32 id, S32 *index)
{
  const S32 was = RemovePerson(EMPLOYEES, id);
  if (index)
    *index = was;
  if (was >= 0 && isServerObject()) {
    MarkList(EMPLOYEES);
    if (!Notify("OnRemoveEmployee"))
      return false;
    // When the last employee leaves a building with a chosen produce, script is asked to take the
    // produce away.
    if (Count(EMPLOYEES) == 0 && mProduceName && *mProduceName) {
      char arg[32];
      OwnerArg(arg, sizeof(arg));
      if (!Notify("removeProduce", {arg}))
        return false;
    }
  }
  if (Count(EMPLOYEES) == 0) {
    StopActivity();
    ResetDrops();
  }
  return true;
}

void ICmpBuilding::RemoveEmployee(U32 id)
{
  S32 index = -1;
  if (!DetachEmployee(id, &index))
    return;
  if (Count(EMPLOYEES) == 0) {
    StopActivity();
    ResetDrops();
    // With nobody left the production and consumption figures go to zero, which DetachEmployee
    // does not do by itself.
    for (S32 i = 0; i < PRODUCTION_INDEX_COUNT; ++i) {
      SetTrueProduction(i, 0);
      SetTrueConsumption(i, 0);
    }
  }
}

void ICmpBuilding::RemoveAllEmployees()
{
  const std::vector<U32> people = mPeople[EMPLOYEES];
  // Unemploying somebody can run script that deletes this component, so the pointer is tested
  // after each person and before members are used again.
  SimObjectPtr<SimObject> self(this);
  if (isServerObject())
    for (U32 id : people)
      if (gameObject(id)) {
        UnemployObject(id, false);
        if (self.isNull())
          return;
      }
  mPeople[EMPLOYEES].clear();
  MarkList(EMPLOYEES);
  // One callback covers the whole clearing and comes when the list is already empty.
  if (!Notify("OnRemoveEmployee"))
    return;
  StopActivity();
}

bool ICmpBuilding::PlayAmbient(ShapeBase *shape, bool play)
{
  TSShape *model = shape ? shape->getShape() : nullptr;
  // A shape without an "ambient" sequence gives -1, and the method returns false without touching
  // the thread.
  const S32 sequence = model ? model->findSequence("ambient") : -1;
  if (sequence < 0 || !shape->setThreadSequence(0, sequence))
    return false;
  return play ? shape->setThreadPlaying(0) : shape->setThreadPaused(0);
}

// Turns on the owner's light and plays its ambient animation. Fire and staffing are not checked
// here, so callers must do that first.
void ICmpBuilding::StartActivity()
{
  KVGameObj *owner = GetOwner();
  if (!owner)
    return;
  if (KVLightManager *lights = KVLightManager::Find())
    lights->TurnLightOn(owner, nullptr);
  PlayAmbient(owner, true);
}

void ICmpBuilding::StopActivity()
{
  KVGameObj *owner = GetOwner();
  if (!owner)
    return;
  if (KVLightManager *lights = KVLightManager::Find())
    lights->TurnLightOff(owner, nullptr);
  PlayAmbient(owner, false);
}

bool ICmpBuilding::HousePeople()
{
  ICmpBuildingData *data = GetData();
  S32 c = Count(TENANTS);
  // Without building data the limit is 0, so the test below returns at once.
  const S32 m = data ? Max(TENANTS) : 0;
  if (c >= m)
    return false;
  KVObjectDatabase *db = KVObjectDatabase::Find();
  KVGameObjList *characters = db ? db->GetList(KVObjectDatabase::ServerCharacters) : nullptr;
  if (!characters || !data)
    return false;
  bool housed = false;
  // The ids are copied out first, because housing somebody runs callbacks that may change the
  // character list.
  std::vector<U32> ids;
  for (U32 i = 0; i < characters->GetSize(); ++i) {
    U32 id = 0;
    if (characters->GetId(i, id))
      ids.push_back(id);
  }
  for (U32 id : ids) {
    if (c >= m)
      break;
    KVGameObj *person = gameObject(id);
    ObjectMan *manager = ObjectMan::Find();
    if (!person || !manager || !person->IsOnTeam(OST_PLAYER))
      continue;
    ICmpCharacter *character = dynamic_cast<ICmpCharacter *>(manager->QueryInterface(id, CID_CHARACTER));
    // Only characters with a positive mInitPeople and no home yet are candidates.
    ICmpCharacterData *cdata = character ? character->GetData() : nullptr;
    if (!cdata || cdata->mInitPeople <= 0 || character->HasHome())
      continue;
    bool matches = false;
    // A token fits when it equals the character's data block name, ignoring case, or when that
    // data block upgrades to it.
    for (StringTableEntry token : data->mTenantTokens) {
      const char *name = person->GetDataBlockName();
      if ((name && !dStricmp(name, token)) ||
          (person->GetData() && UpgradesTo(person->GetData(), token))) {
        matches = true;
        break;
      }
    }
    if (!matches)
      continue;
    // The tenant callback may delete the building or the settler.
    SimCallbackWatch self(this);
    SimCallbackWatch tenant(person);
    HouseObject(id, mOwnerId);
    // Only local values may be used from here on if the component is gone, so the result so far is
    // returned.
    if (self.gone())
      return housed;
    if (tenant.gone())
      continue;
    // The component is fetched again after the callbacks, and a place is counted only if the
    // character's home really is this building.
    character = dynamic_cast<ICmpCharacter *>(manager->QueryInterface(id, CID_CHARACTER));
    if (character && character->GetHomeId() == mOwnerId) {
      ++c;
      housed = true;
    }
  }
  return housed;
}

// Gender 0 indexes the full list. Another gender counts only its own items and those marked 0:
// with items of gender 1, 0, 2, asking for gender 2 and index 1 gives the third. The mount is 0
// when nothing is found.
const char *ICmpBuilding::GetWorkItem(S32 index, S32 gender, S32 *mount) const
{
  if (mount)
    *mount = 0;
  ICmpBuildingData *data = GetData();
  if (!data || index < 0)
    return nullptr;
  const WorkItem *found = nullptr;
  if (gender == 0) {
    if (index < S32(data->mWorkItems.size()))
      found = &data->mWorkItems[size_t(index)];
  } else {
    S32 n = 0;
    for (const WorkItem &item : data->mWorkItems)
      if (item.gender == 0 || item.gender == gender) {
        if (n++ == index) {
          found = &item;
          break;
        }
      }
  }
  if (!found)
    return nullptr;
  if (mount)
    *mount = found->mount;
  return found->name;
}

bool ICmpBuilding::GetDoor(Point3F &door) const
{
  door.set(0, 0, 0);
  ICmpBuildingData *data = GetData();
  KVGameObj *owner = GetOwner();
  if (!data || !owner)
    return false;
  // Turns the door point from the building's own space into world space.
  owner->getTransform().mulP(data->mDoor, door);
  // The centre of its detail cell, on the ground.
  if (getDetailGrid()) {
    const Point2I cell = worldToDetailCell(door.x, door.y);
    // The centre is the middle between this cell's corner and the next one's: corners at 10 and 12
    // give 11. Without a detail grid the exact point is kept.
    const Point3F low = detailCellToWorld(cell.x, cell.y), high = detailCellToWorld(cell.x + 1, cell.y + 1);
    door.x = (low.x + high.x) * 0.5f;
    door.y = (low.y + high.y) * 0.5f;
    door.z = getTerrainHeightAt(door.x, door.y);
  }
  return true;
}

S32 ICmpBuilding::GetFacingDir() const
{
  ICmpBuildingData *data = GetData();
  KVGameObj *owner = GetOwner();
  if (!data || !owner)
    return 0;
  const F32 first = owner->getTransform()(0, 0);
  // Rounding can push the matrix entry slightly past 1, where acos has no result, so it is
  // clamped. The angle is 0 only when the entry is 1; then the data block's direction applies, and
  // a turned building gives 1.
  const F32 yaw = std::acos(first < -1.0f ? -1.0f : first > 1.0f ? 1.0f : first);
  return yaw > 0.0f ? 1 : data->mFacingDir;
}

// Counts the player's buildings with the same data block that are in production, including this
// one if it qualifies.
S32 ICmpBuilding::GetDuplicateCount() const
{
  KVObjectDatabase *db = KVObjectDatabase::Find();
  KVGameObjList *list =
    db ? db->GetList(isGhost() ? KVObjectDatabase::ClientBuildings : KVObjectDatabase::ServerBuildings) : nullptr;
  if (!list)
    return 0;
  S32 n = 0;
  for (U32 i = 0; i < list->GetSize(); ++i) {
    U32 id = 0;
    KVGameObj *object = list->GetId(i, id) ? gameObject(id) : nullptr;
    if (!object || !object->IsOnTeam(OST_PLAYER))
      continue;
    ICmpBuilding *other = GetBuildingCmp(id);
    if (!other || other->mCurrentState != 2 || other->mDataBlock != mDataBlock)
      continue;
    // A building with employee places but no employees is not counted, and the next test does the
    // same for tenants. A building without such places passes.
    if (other->GetEmployeeMax() != 0 && other->GetEmployeeCount() == 0)
      continue;
    if (other->Max(TENANTS) != 0 && other->GetTenantCount() == 0)
      continue;
    ++n;
  }
  return n;
}

bool ICmpBuilding::CanHouseTemporaryTenants() const
{
  ICmpBuildingData *data = GetData();
  KVResource *resource = KVResourceStack::GetServerResource();
  if (!resource || !data)
    return false;
  // Held in 64 bits, so that adding the counts below cannot overflow.
  const S64 a = Con::getIntVariable("$TemporaryCombatTenants");
  const S64 v = Con::getIntVariable("$TemporaryCivilianTenants");
  KVResourceCap *combat = resource->GetCap(RESOURCE_COMBAT);
  KVResourceCap *civilian = resource->GetCap(RESOURCE_CIVILIAN);
  KVResourceCap *people = resource->GetCap(RESOURCE_PEOPLE);
  if (data->mCombatTenants) {
    if (!combat || !(combat->GetCount() + a < combat->GetMax()))
      return false;
  } else if (!civilian || !(civilian->GetCount() + v < civilian->GetMax())) {
    return false;
  }
  // The comparison is strict, so one more place must be free: 8 people with 1 and 1 temporary
  // tenants do not fit under a limit of 10.
  return people && people->GetCount() + a + v < people->GetLimit();
}

// ---- fire, status, repair ------------------------------------------------------------------

void ICmpBuilding::CatchFire(F32 strength)
{
  // A negative mFire marks a building that cannot burn. The negated comparison also turns away a
  // strength that is not a number.
  if (mFire < 0.0f || !(strength > 0.0f))
    return;
  // Only the step from no fire to fire calls script and stops the activity; later calls just add
  // strength.
  if (!(mFire > 0.0f)) {
    if (!Notify("onCatchFire"))
      return;
    StopActivity();
  }
  mFire += strength;
  if (isServerObject())
    setDirtyBits(FireMask);
}

void ICmpBuilding::ExtinguishFire(F32 strength)
{
  if (!(mFire > 0.0f) || !(strength > 0.0f))
    return;
  mFire -= strength;
  if (isServerObject())
    setDirtyBits(FireMask);
  if (mFire <= 0.0f) {
    // Strength 5 against a fire of 3 leaves -2, which must become 0, because a negative value
    // would make the building unable to burn again.
    mFire = 0.0f;
    if (!Notify("onExtinguishFire"))
      return;
    ICmpBuildingData *data = GetData();
    // The building resumes only if it needs no employees or has some.
    if ((data && data->mEmployeeMax == 0) || GetEmployeeCount() > 0)
      StartActivity();
  }
}

void ICmpBuilding::SetVulnerable(bool on)
{
  mVulnerable = on;
  if (isServerObject())
    setDirtyBits(VulnerableMask);
}

// Makes one callback per changed bit among the twelve named ones. Going from 4 to 2 reports status
// 1 as set and then status 2 as cleared. The third argument is 1 when notify is off or the state
// was carried over.
void ICmpBuilding::ReportStatus(U32 before, U32 after, bool notify, bool carriedState)
{
  SimObjectPtr<SimObject> self(this);
  const U32 changed = (before ^ after) & 0xfffu;
  for (S32 i = 0; i < 12; ++i) {
    if (!(changed & (1u << i)))
      continue;
    char value[8], set[4], third[4];
    dSprintf(value, sizeof(value), "%d", i);
    dSprintf(set, sizeof(set), "%d", (after & (1u << i)) ? 1 : 0);
    dSprintf(third, sizeof(third), "%d", (!notify || carriedState) ? 1 : 0);
    // The callback may delete the component, so the remaining bits are then not reported.
    if (!Notify("onStatusChange", {value, set, third}) || self.isNull())
      return;
  }
}

void ICmpBuilding::SetStatusBit(S32 value, bool on, bool notify)
{
  // 0 is refused because it means that no bit is set; above 31 the shift would leave the 32-bit
  // word.
  if (value <= 0 || value > 31)
    return;
  const U32 bit = 1u << value;
  const U32 before = mStatus;
  // Setting a bit that is already set, or clearing a clear one, sends nothing and calls no script.
  if (on == ((mStatus & bit) != 0))
    return;
  mStatus = on ? mStatus | bit : mStatus & ~bit;
  if (isServerObject()) {
    setDirtyBits(StatusMask);
    ReportStatus(before, mStatus, notify, false);
  }
}

void ICmpBuilding::SetStatus(S32 value, bool notify) { SetStatusBit(value, true, notify); }

void ICmpBuilding::ClearStatus(S32 value) { SetStatusBit(value, false, true); }

void ICmpBuilding::ClearAllStatus()
{
  // Kept from before the reset, so that ReportStatus can tell which bits went away.
  const U32 before = mStatus;
  if (!before)
    return;
  mStatus = 0;
  if (isServerObject()) {
    setDirtyBits(StatusMask);
    ReportStatus(before, 0, true, false);
  }
}

bool ICmpBuilding::HasStatus(S32 value) const
{
  // Status 0 asks whether the building is normal, that is, whether no bit is set.
  if (value == 0)
    return mStatus == 0;
  return value > 0 && value < 32 && (mStatus & (1u << value)) != 0;
}

void ICmpBuilding::SetRepair(bool on)
{
  // An equal value returns early, so repeated calls cause no network traffic.
  if (mRepair == on)
    return;
  mRepair = on;
  if (isServerObject())
    setDirtyBits(RepairMask);
}

void ICmpBuilding::SetBuilder(U32 id)
{
  mBuilder = S32(id);
  if (isServerObject())
    setDirtyBits(BuilderMask);
}

} // namespace KVG
