/*
 * Runs the game side of a character component: its home, work, cover and props, its states and
 * hunger, and its skills and experience levels. References are held as object ids and looked up
 * when needed, so a vanished target must be expected at each use. Setters store a value and raise
 * a dirty bit, and many also call a script method through Notify, which can destroy the component.
 * Update delivers the pending initialisation first, then hands over to a script onUpdate if there
 * is one, or else to the server or client update. The server update keeps the timers that drive
 * producing, consuming and collecting.
 */
#include "game/Components/cCmpCharacter.h"

#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "game/Components/cCmpProp.h"
#include "game/Message/kvMsgRouter.h"
#include "game/UI/cCmpPortraitCam.h"
#include "game/UI/kvMinimap.h"
#include "game/Disasters/kvDisaster.h"
#include "game/Message/msgBuilder.h"
#include "game/Utilities/namespaceLink.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/ObjectSystem/kvLinkObj.h"
#include "game/ObjectSystem/kvGameObjSave.h"
#include "game/ObjectSystem/componentFactory.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimer.h"
#include "math/mRandom.h"

namespace KVG {

F32 ICmpCharacter::smExperienceMod = 1.0f;

namespace {

// Id 0 stands for no reference and gives null without a lookup. Callers must test the result,
// because an id can outlive the object it named.
KVGameObj *gameObject(U32 id) { return id ? ObjectMan::LookupKVGameObj(id) : nullptr; }

// The name of a building's data block (its link root's), or null.
const char *buildingDataName(KVGameObj *building)
{
  // An object that is not a link object, or that has no root, falls back to itself, and a null
  // building ends as a null name.
  KVLinkObj *link = dynamic_cast<KVLinkObj *>(building);
  KVGameObj *root = link && link->FindRootLinkObj() ? link->FindRootLinkObj() : building;
  return root ? root->GetDataBlockName() : nullptr;
}

// A registered game timer of that total time whose update listener (none
// for null) and fire listener call the methods on the target; 0 on failure.
SimObjectId makeTimer(F32 totalTime, const char *updateMethod, const char *fireMethod, SimObject *target)
{
  KVTimer *timer = new KVTimer;
  timer->SetTotalTime(totalTime);
  if (!timer->registerObject()) {
    // The object never got registered, so it is deleted directly. The 0 returned tells the caller
    // there is no timer.
    delete timer;
    return 0;
  }
  // In a group, as the buildings' timers are, so a running one goes at shutdown.
  Sim::getRootGroup()->addObject(timer);
  if (updateMethod)
    timer->AddNotify(KVTimer::kUpdateList, updateMethod, target);
  if (fireMethod)
    timer->AddNotify(KVTimer::kFireList, fireMethod, target);
  return timer->getId();
}

// True only when the object still exists and also has a prop component. This is the test for
// whether a stored collection or carry id is still usable.
bool hasProp(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  return gameObject(id) && manager && manager->HasPropCmp(id);
}

bool nearZero(F32 value) { return std::fabs(value) < 0.0001f; }

class ExperienceValidator : public TypeValidator {
public:
  // typePtr points at the experience value being assigned through the console field. Passing it to
  // SetExperience gives console writes the same clamping and callback as calls from code.
  void validateType(SimObject *object, void *typePtr) override
  {
    if (ICmpCharacter *character = dynamic_cast<ICmpCharacter *>(object))
      character->SetExperience(*static_cast<F32 *>(typePtr));
  }
} gExperienceValidator;

// The comma expression does the registration and then yields true, so initialising this constant
// at program start is what makes the component type known. The hook constants further down work
// the same way.
const bool gCharacterRegistration =
  (ObjectMan::SetTypeRegistration(CID_CHARACTER, &CCmpCharacter::RegisterComponent), true);

// What the minimap and the portrait camera ask of a character.
ICmpCharacter *characterOf(KVGameObj *object)
{
  ObjectMan *manager = ObjectMan::Find();
  return object && manager ? AsCharacter(manager->QueryInterface(object->getId(), CID_CHARACTER)) : nullptr;
}

bool isHero(KVGameObj *object)
{
  ICmpCharacter *character = characterOf(object);
  return character && character->HasAbility(CA_HERO);
}

// Returns false and leaves the outputs untouched when the object has no character. Since it asks
// GetWorkObj, a prop being collected can be reported as the work, and a character without data
// reports gender 0.
bool characterWork(KVGameObj *object, bool *hasWork, KVGameObj **work, S32 *gender)
{
  ICmpCharacter *character = characterOf(object);
  if (!character)
    return false;
  *work = character->GetWorkObj();
  *hasWork = *work != nullptr;
  const ICmpCharacterData *data = character->GetData();
  *gender = data ? data->mGender : 0;
  return true;
}

const bool gCharacterViewHooks = (KVMinimap::smIsHero = isHero, CCmpPortraitCam::smCharacterWork = characterWork, true);

// What a game object's saved record asks of its character.
ICmpCharacter *serverCharacterOf(KVGameObj *object)
{
  ObjectMan *manager = ObjectMan::Find();
  return object && manager ? AsCharacter(manager->QueryInterface(object->getId(), CID_CHARACTER)) : nullptr;
}

// The saved-record code gets its answers through these hooks. An object without a character, or a
// character without data, answers false instead of failing.
const bool gCharacterSaveHooks = [] {
  gGameObjSaveHooks.revivesOnLoad = [](KVGameObj *object) {
    ICmpCharacter *character = serverCharacterOf(object);
    ICmpCharacterData *data = character ? character->GetData() : nullptr;
    return data && data->HasAbility(1u << 8);
  };
  gGameObjSaveHooks.isCarrying = [](KVGameObj *object) {
    ICmpCharacter *character = serverCharacterOf(object);
    return character && character->IsCarrying();
  };
  return true;
}();

void registerStateConstants()
{
  // The position in this list decides the bit, so the order must not change: Repair is 1 << 0 = 1,
  // Drunk is 1 << 1 = 2, and Scared, the last, is 1 << 15 = 32768. Scripts use these values as the
  // masks for character states.
  const char *const names[16] = {"Repair",         "Drunk",          "Sick",           "Cursed",
                                 "Possessed",      "HomeProtest",    "WorkProtest",    "NoHomeStageOne",
                                 "NoHomeStageTwo", "NoWorkStageOne", "NoWorkStageTwo", "NoWorkStageThree",
                                 "Reform",         "RemoveCurse",    "Build",          "Scared"};
  char name[64];
  for (S32 i = 0; i < 16; ++i) {
    dSprintf(name, sizeof(name), "$CharacterState::%s", names[i]);
    Con::setIntVariable(name, 1 << i);
  }
}

} // namespace

IMPLEMENT_CO_NETOBJECT_V1(ICmpCharacter);
IMPLEMENT_CO_NETOBJECT_V1(CCmpCharacter);

ICmpCharacter::ICmpCharacter() = default;

ICmpCharacter::~ICmpCharacter() = default;

void ICmpCharacter::initPersistFields()
{
  Parent::initPersistFields();
  registerStateConstants();
  addFieldWithValidator("experience", TypeF32, Offset(mExperience, ICmpCharacter), &gExperienceValidator,
                        "This sets the amount of experience the character have.");
}

void CCmpCharacter::initPersistFields()
{
  Parent::initPersistFields();
  addField("produceTimer", TypeS32, Offset(mProduceTimer, CCmpCharacter), 1, nullptr,
           "This is the produceTimer server-side object for resource production.");
  addField("consumeTimer", TypeS32, Offset(mConsumeTimer, CCmpCharacter), 1, nullptr,
           "This is the consumeTimer server-side object for resource consumption.");
  addField("collectTimer", TypeS32, Offset(mCollectTimer, CCmpCharacter), 1, nullptr,
           "This is the collectTimer server-side object for collecting resource.");
}

void CCmpCharacter::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(IID_CHARACTER, CID_CHARACTER);
  manager->RegisterComponentType(CID_CHARACTER, CreateComponentOf<CCmpCharacter>, DestroyComponentOf<CID_CHARACTER>,
                                 _StringTable::hashString("Character"));
  LinkCharacterDisasterHooks(DisasterWorld());
}

ICmpCharacterData *ICmpCharacter::GetData() const { return dynamic_cast<ICmpCharacterData *>(mDataBlock); }

KVGameObj *ICmpCharacter::GetOwner() const { return gameObject(mOwnerId); }

// Packs two ids into one script argument: owner 12 and component 34 become the single string "12
// 34". A script has to split it to get either.
void ICmpCharacter::OwnerArg(char *buffer, U32 size) const
{
  dSprintf(buffer, size, "%d %d", S32(mOwnerId), S32(getId()));
}

// Returns whether this component still exists after the call, not what the script returned. A
// missing method counts as success. After false the caller must return at once without touching a
// member, since the script has deleted the object.
bool ICmpCharacter::Notify(const char *method, std::initializer_list<const char *> args)
{
  if (!hasMethod(method))
    return true;
  SimObjectPtr<SimObject> self(this);
  // argc starts at 1 to count the method name, so the first argument goes to argv[0] and two
  // arguments give argc 3. Arguments past the fourth are dropped.
  const char *argv[4] = {};
  S32 argc = 1;
  for (const char *arg : args)
    if (argc <= 4)
      argv[argc++ - 1] = arg;
  Con::executeMethodV(this, argc, method, argv[0], argv[1], argv[2], argv[3]);
  return !self.isNull();
}

// ---- life ----------------------------------------------------------------------------------

bool ICmpCharacter::onAdd()
{
  if (!Parent::onAdd())
    return false;
  assignName(isGhost() ? "CharacterClient" : "CharacterServer");
  Namespace *ns = nullptr;
  // The namespace has to be linked before the onUpdate lookup below, which searches it. That
  // lookup is done once and its answer kept, so Update need not search on each call.
  if (LinkObjectNamespace(this, &ns) && ns)
    mNameSpace = ns;
  mScriptUpdate = hasMethod("onUpdate");
  // Skills are rolled before scriptOnAdd so that the script already finds them.
  BuildSkills();
  scriptOnAdd();
  return true;
}

// Rebuilds the skill list from the data block and discards earlier progress and upgrades.
// Constraints whose skill names match, ignoring case, become one skill with several requirements:
// two entries "Cook" and "cook" give one skill with two requirements. The ranges are rolled anew
// here, so two characters with the same data can differ.
void ICmpCharacter::BuildSkills()
{
  ICmpCharacterData *data = GetData();
  if (!data)
    return;
  mSkills.clear();
  for (const SkillConstraint &c : data->mConstraints) {
    // Searched afresh for each constraint, because adding to mSkills can move its elements and
    // leave an older pointer dangling.
    Skill *skill = nullptr;
    for (Skill &s : mSkills)
      if (!dStricmp(s.name, c.skill))
        skill = &s;
    if (!skill) {
      mSkills.emplace_back();
      skill = &mSkills.back();
      skill->name = c.skill;
    }
    SkillRequirement r;
    r.production = mRandomInt(c.minProduction, c.maxProduction);
    r.consumption = mRandomInt(c.minConsumption, c.maxConsumption);
    r.target = mRandomInt(c.minTarget, c.maxTarget);
    r.chance = c.chance;
    r.buildings = c.buildings;
    skill->requirements.push_back(r);
  }
}

void ICmpCharacter::onRemove()
{
  Parent::onRemove();
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(getId()));
  if (hasMethod("onRemove"))
    Con::executeMethodV(this, 2, "onRemove", id);
  // Unlinking comes after the script's onRemove, which is found through that namespace.
  UnlinkObjectNamespace(this);
}

void ICmpCharacter::Update(F32 dt, S32)
{
  if (!mAttached)
    return;
  // The callbacks' argument, made only for a callback.
  char arg[32];
  auto argument = [&] {
    OwnerArg(arg, sizeof(arg));
    return arg;
  };
  // Checked before the dt test, so initialisation is delivered even on an update with no elapsed
  // time. The flag is cleared before the call so that the callback cannot be delivered twice, and
  // normal updating waits for the next call.
  if (mInitializePending) {
    mInitializePending = false;
    Notify("onInitialize", {argument()});
    return;
  }
  if (dt <= 0.0f)
    return;
  SimObjectPtr<SimObject> self(this);
  // Runs before the script or the native update, so both see whether the collection prop is still
  // there.
  RefreshCollecting();
  // A script onUpdate replaces the native update entirely. For such a character ServerUpdate does
  // not run from here, so it creates no timers.
  if (mScriptUpdate) {
    Notify("onUpdate", {argument()});
    return;
  }
  if (isGhost())
    ClientUpdate();
  else
    ServerUpdate();
}

// Shared by InheritFrom and CopyFrom. The former workplace and the timer ids are taken over only
// when inheriting, where this component replaces the other. A plain copy leaves them out, so that
// two characters do not end up holding the same timer.
void ICmpCharacter::CopyState(const ICmpCharacter &from, bool inherit)
{
  mHome = from.mHome;
  mWork = from.mWork;
  mCover = from.mCover;
  mCollectionProp = from.mCollectionProp;
  mStates = from.mStates;
  mHunger = from.mHunger;
  mCollecting = from.mCollecting;
  mInitializePending = from.mInitializePending;
  if (inherit) {
    mOldWork = from.mOldWork;
    mProduceTimer = from.mProduceTimer;
    mConsumeTimer = from.mConsumeTimer;
    mCollectTimer = from.mCollectTimer;
  }
  mSkills = from.mSkills;
  mLevel = from.mLevel;
  mExperience = from.mExperience;
}

void ICmpCharacter::InheritFrom(IComponent *other)
{
  ICmpCharacter *from = dynamic_cast<ICmpCharacter *>(other);
  if (!from || from == this)
    return;
  CopyState(*from, true);
  // The flag has just been copied from the other component. If it is still set, the next Update
  // delivers onInitialize, and if not, the call is made here, so the new component gets it either
  // way.
  if (!mInitializePending) {
    char arg[32];
    OwnerArg(arg, sizeof(arg));
    Notify("onInitialize", {arg});
  }
}

void ICmpCharacter::CopyFrom(IComponent *other)
{
  ICmpCharacter *from = dynamic_cast<ICmpCharacter *>(other);
  if (!from || from == this)
    return;
  CopyState(*from, false);
  setDirtyBits(HomeMask | WorkMask | CoverMask | CollectionMask | StatesMask | HungerMask | SkillsMask |
               ExperienceMask);
}

// ---- references ----------------------------------------------------------------------------

void ICmpCharacter::SetHome(U32 id)
{
  mHome = id;
  setDirtyBits(HomeMask);
}

void ICmpCharacter::LeaveHome()
{
  if (isGhost() || !mHome)
    return;
  char owner[16], home[16];
  dSprintf(owner, sizeof(owner), "%d", S32(mOwnerId));
  dSprintf(home, sizeof(home), "%d", S32(mHome));
  // The callback runs while mHome is still set, so the script can still ask for the home being
  // left. Clearing comes afterwards, and only if the component survived. LeaveWork and DropObject
  // follow the same order.
  if (!Notify("onLeaveHome", {owner, home}))
    return;
  mHome = 0;
  setDirtyBits(HomeMask);
}

KVGameObj *ICmpCharacter::GetHomeObj() const { return gameObject(mHome); }

void ICmpCharacter::SetWork(U32 id)
{
  mWork = id;
  // The dirty bit is raised before the callback because nothing may be touched after it: the
  // script may have deleted this component.
  setDirtyBits(WorkMask);
  char owner[16], work[16];
  dSprintf(owner, sizeof(owner), "%d", S32(mOwnerId));
  dSprintf(work, sizeof(work), "%d", S32(id));
  Notify("onSetWork", {owner, work});
}

void ICmpCharacter::LeaveWork(bool flag)
{
  if (isGhost())
    return;
  // Progress towards skills not yet gained is lost on leaving, and this happens even when there is
  // no workplace to leave. Upgraded skills are kept.
  for (Skill &skill : mSkills)
    if (!skill.upgraded)
      skill.progress = 0;
  if (!mWork)
    return;
  char owner[16], work[16];
  dSprintf(owner, sizeof(owner), "%d", S32(mOwnerId));
  dSprintf(work, sizeof(work), "%d", S32(mWork));
  if (!Notify("onLeaveWork", {owner, work, flag ? "1" : "0"}))
    return;
  mWork = 0;
  setDirtyBits(WorkMask);
}

void ICmpCharacter::SetOldWork(KVGameObj *object)
{
  if (!object)
    return;
  mOldWork = object->getId();
  setDirtyBits(WorkMask);
}

void ICmpCharacter::SetOldWorkId(U32 id)
{
  mOldWork = id;
  setDirtyBits(WorkMask);
}

KVGameObj *ICmpCharacter::GetOldWorkObj() const { return gameObject(mOldWork); }

void ICmpCharacter::SetCover(U32 id)
{
  mCover = id;
  setDirtyBits(CoverMask);
}

void ICmpCharacter::ClearCover()
{
  if (!mCover)
    return;
  mCover = 0;
  setDirtyBits(CoverMask);
}

KVGameObj *ICmpCharacter::GetCoverObj() const { return gameObject(mCover); }

void ICmpCharacter::SetCollectionProp(U32 id)
{
  if (hasProp(id)) {
    mCollectionProp = id;
    setDirtyBits(CollectionMask);
  } else {
    mCollectionProp = 0;
  }
}

// Brings mCollecting in line with whether the collection prop still exists. The dirty bit is
// raised only on a change, so calling this on each update costs no needless network traffic.
// Ghosts leave the flag alone.
void ICmpCharacter::RefreshCollecting()
{
  if (isGhost())
    return;
  const bool valid = hasProp(mCollectionProp);
  if (valid != mCollecting) {
    mCollecting = valid;
    setDirtyBits(CollectionMask);
  }
}

KVGameObj *ICmpCharacter::GetCollectionPropObj()
{
  RefreshCollecting();
  return gameObject(mCollectionProp);
}

void ICmpCharacter::Carry(U32 id)
{
  if (hasProp(id)) {
    mCarryProp = id;
    setDirtyBits(CarryMask);
  } else {
    mCarryProp = 0;
  }
}

void ICmpCharacter::DropObject()
{
  if (isGhost() || !mCarryProp)
    return;
  char owner[16], prop[16];
  dSprintf(owner, sizeof(owner), "%d", S32(mOwnerId));
  dSprintf(prop, sizeof(prop), "%d", S32(mCarryProp));
  if (!Notify("OnDropObject", {owner, prop}))
    return;
  mCarryProp = 0;
  setDirtyBits(CarryMask);
}

KVGameObj *ICmpCharacter::GetCarryPropObj() const { return gameObject(mCarryProp); }

// A prop being collected takes precedence over the regular workplace, but only while it reports a
// positive time and count. A prop that is gone or has nothing left to collect falls back to mWork.
KVGameObj *ICmpCharacter::GetWorkObj()
{
  if (mCollecting) {
    RefreshCollecting();
    KVGameObj *prop = gameObject(mCollectionProp);
    F32 time = 0.0f;
    S32 count = 0;
    if (prop && hasProp(mCollectionProp) && PropCollectInfo(mCollectionProp, &time, &count) &&
        time > 0.0f && count > 0)
      return prop;
  }
  return gameObject(mWork);
}

// While collecting, GetWorkObj may return the prop, so the former workplace decides instead: the
// character can be employed only if no such object exists.
bool ICmpCharacter::CanEmploy()
{
  if (!mCollecting)
    return !HasWork();
  return GetOldWorkObj() == nullptr;
}

// ---- states and hunger -----------------------------------------------------------------------

void ICmpCharacter::SetState(U32 bits)
{
  // The callback fires only if none of the given bits was set before, and it receives the whole
  // mask. With mStates 2, SetState(3) gives 3 but makes no call, because bit 2 was already on.
  const bool wasAny = (mStates & bits) != 0;
  mStates |= bits;
  setDirtyBits(StatesMask);
  if (!wasAny) {
    char text[16];
    dSprintf(text, sizeof(text), "%d", S32(bits));
    Notify("onStateChange", {text, "1"});
  }
}

void ICmpCharacter::ClearState(U32 bits)
{
  // One set bit among those given is enough for the callback. With mStates 2, ClearState(3) leaves
  // 0 and reports "3", including the bit that was not set.
  const bool wasAny = (mStates & bits) != 0;
  mStates &= ~bits;
  setDirtyBits(StatesMask);
  if (wasAny) {
    char text[16];
    dSprintf(text, sizeof(text), "%d", S32(bits));
    Notify("onStateChange", {text, "0"});
  }
}

void ICmpCharacter::SetHunger(F32 value)
{
  if (isGhost())
    return;
  mHunger = value;
  setDirtyBits(HungerMask);
}

// ---- abilities and bonuses -----------------------------------------------------------------

bool ICmpCharacter::HasAbility(U32 bit) const
{
  ICmpCharacterData *data = GetData();
  return data && data->HasAbility(bit);
}

// A character whose owner has a combat interface cannot be sheltered. With no object manager the
// answer is true.
bool ICmpCharacter::IsShelterable() const
{
  ObjectMan *manager = ObjectMan::Find();
  return !(manager && manager->HasInterface(mOwnerId, IID_COMBAT));
}

namespace {
bool nameListed(const char *name, const std::vector<StringTableEntry> &list)
{
  if (!name)
    return false;
  for (StringTableEntry entry : list)
    if (!dStricmp(entry, name))
      return true;
  return false;
}
} // namespace

S32 ICmpCharacter::GetWorkBonus()
{
  ICmpCharacterData *data = GetData();
  // Reads mWork directly instead of through GetWorkObj, so a prop being collected never earns the
  // building bonus.
  KVGameObj *work = gameObject(mWork);
  if (!data || !work)
    return 0;
  return nameListed(buildingDataName(work), data->mSpecialBuildings) ? data->mSpecialAmount : 0;
}

// An empty building list accepts any workplace, yet a character without work matches nothing. The
// name compared is that of the link root's data block, so any part of a linked building counts as
// the building.
bool ICmpCharacter::RequirementMatches(const SkillRequirement &requirement) const
{
  KVGameObj *work = gameObject(mWork);
  if (!work)
    return false;
  if (requirement.buildings.empty())
    return true;
  return nameListed(buildingDataName(work), requirement.buildings);
}

// Adds up each matching requirement of the upgraded skills, not just the first: matches worth 5
// and 3 give 8. GetSkillWorkConsumptionBonus does the same for consumption.
S32 ICmpCharacter::GetSkillWorkProductionBonus()
{
  S32 sum = 0;
  for (const Skill &skill : mSkills)
    if (skill.upgraded)
      for (const SkillRequirement &r : skill.requirements)
        if (RequirementMatches(r))
          sum += r.production;
  return sum;
}

S32 ICmpCharacter::GetSkillWorkConsumptionBonus()
{
  S32 sum = 0;
  for (const Skill &skill : mSkills)
    if (skill.upgraded)
      for (const SkillRequirement &r : skill.requirements)
        if (RequirementMatches(r))
          sum += r.consumption;
  return sum;
}

S32 ICmpCharacter::GetLevelResourceBonus(S32 capIndex) const
{
  ICmpCharacterData *data = GetData();
  const ExperienceLevel *record = data ? data->GetLevel(mLevel) : nullptr;
  // The index is checked before the array is read, so an unknown resource or a level without a
  // record gives 0.
  return record && capIndex >= 0 && capIndex < RESOURCE_CAP_COUNT ? record->resourceBonus[capIndex] : 0;
}

F32 ICmpCharacter::GetLevelCombatBonus(S32 attribute) const
{
  ICmpCharacterData *data = GetData();
  const ExperienceLevel *record = data ? data->GetLevel(mLevel) : nullptr;
  return record && attribute >= 0 && attribute < COMBAT_ATTRIBUTE_COUNT ? record->combatBonus[attribute] : 0.0f;
}

// ---- skills ----------------------------------------------------------------------------------

const char *ICmpCharacter::GetSkillIdByIndex(S32 index) const
{
  const Skill *skill = GetSkill(index);
  return skill ? skill->name : nullptr;
}

bool ICmpCharacter::IsSkillUpgraded(S32 index) const
{
  const Skill *skill = GetSkill(index);
  return skill && skill->upgraded;
}

bool ICmpCharacter::IsSkillUpgradedStr(const char *name) const
{
  // Names are compared with case here and in the other lookups by string, while BuildSkills groups
  // them without it.
  for (const Skill &skill : mSkills)
    if (skill.upgraded && name && skill.name && !strcmp(skill.name, name))
      return true;
  return false;
}

bool ICmpCharacter::DoesIdExistInAnySkill(const char *name) const
{
  for (const Skill &skill : mSkills)
    if (name && skill.name && !strcmp(skill.name, name))
      return true;
  return false;
}

void ICmpCharacter::UpgradeSkillStr(const char *name)
{
  SimObjectPtr<SimObject> self(this);
  // Goes by index and rereads the size on each round, since the script run by MarkSkillUpgraded
  // may change the list, which would break an iterator.
  for (S32 i = 0; i < S32(mSkills.size()); ++i) {
    if (mSkills[i].upgraded || !name || !mSkills[i].name || strcmp(mSkills[i].name, name))
      continue;
    MarkSkillUpgraded(i);
    if (self.isNull())
      return;
  }
}

S32 ICmpCharacter::GetUpgradedSkillCount() const
{
  S32 count = 0;
  for (const Skill &skill : mSkills)
    count += skill.upgraded ? 1 : 0;
  return count;
}

void ICmpCharacter::UpgradeSkill()
{
  // One draw serves the whole pass, and a requirement goes ahead when its chance is at least r.
  // With r 0.4, a chance of 0.3 is skipped and 0.5 passes. The lower bound above zero means that a
  // chance of 0 never succeeds.
  const F32 r = mRandomFloat(0.0001f, 1.0f);
  SimObjectPtr<SimObject> self(this);
  for (S32 i = 0; i < S32(mSkills.size()); ++i) {
    Skill &skill = mSkills[i];
    if (skill.upgraded)
      continue;
    for (const SkillRequirement &requirement : skill.requirements) {
      if (requirement.chance < r || !RequirementMatches(requirement))
        continue;
      // Progress belongs to the skill, not the requirement. With a target of 3, the third
      // successful pass upgrades it, and a target of 0 or less is met on the first.
      if (++skill.progress >= requirement.target) {
        MarkSkillUpgraded(i);
        if (self.isNull())
          return;
      }
      // Only the first requirement that passes counts, so a skill gains at most one step per call.
      // Leaving here also avoids using the skill reference after the script callback.
      break;
    }
  }
}

void ICmpCharacter::MarkSkillUpgraded(S32 index)
{
  // An upgraded skill is turned away here, so the message and the callback go out once per skill.
  if (index < 0 || index >= S32(mSkills.size()) || mSkills[index].upgraded)
    return;
  mSkills[index].upgraded = true;
  setDirtyBits(SkillsMask);
  KVGameObj *owner = GetOwner();
  // Without an owner the skill stays upgraded, but there is nobody to name in the message or the
  // callback.
  if (!owner)
    return;
  if (KVMsgRouter *router = KVMsgRouter::Find())
    if (MsgBuilder *builder = router->GetBuilder())
      if (KVMsg *msg = builder->BuildSkilledMsg(owner))
        router->SendMsg(msg, MRT_LOCAL);
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(mOwnerId));
  Notify("OnSkillUpgraded", {id, mSkills[index].name ? mSkills[index].name : ""});
}

// ---- experience and levels -------------------------------------------------------------------

F32 ICmpCharacter::GetMaximumExperience() const
{
  ICmpCharacterData *data = GetData();
  const ExperienceLevel *record = data ? data->GetLevel(mLevel) : nullptr;
  return record ? record->maxExperience : 0.0f;
}

F32 ICmpCharacter::GetExperienceFraction() const
{
  const F32 maximum = GetMaximumExperience();
  // A level with no record has a maximum of 0, and the test avoids dividing by it.
  return maximum > 0.0f ? mExperience / maximum : 0.0f;
}

bool ICmpCharacter::CanGainExperience() const
{
  ICmpCharacterData *data = GetData();
  return data && data->mMaxExperienceLevel > 1;
}

bool ICmpCharacter::IsLevelDefined(S32 level) const
{
  ICmpCharacterData *data = GetData();
  // Level 0 is never accepted, so LevelDown from level 1 is refused by SetLevel and changes
  // nothing.
  return level != 0 && data && data->GetLevel(level);
}

void ICmpCharacter::SetExperience(F32 value)
{
  if (!CanGainExperience())
    return;
  mExperience = value;
  if (mExperience < 0.0f)
    mExperience = 0.0f;
  // The cap is that of the current level: with a maximum of 100, setting 150 stores 100 and
  // setting -5 stores 0. Reaching the cap does not raise the level here, and a level without a
  // record holds experience at 0.
  const F32 maximum = GetMaximumExperience();
  if (mExperience > maximum)
    mExperience = maximum;
  if (isGhost())
    return;
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(mOwnerId));
  if (!Notify("OnExperienceChanged", {id}))
    return;
  setDirtyBits(ExperienceMask);
}

bool ICmpCharacter::SetLevel(S32 level)
{
  if (isGhost() || !IsLevelDefined(level))
    return false;
  mLevel = level;
  setDirtyBits(ExperienceMask);
  // The level's health reaches the owner's game-object data; an owner
  // without it takes the level alone.
  KVGameObj *owner = GetOwner();
  if (!owner || !owner->GetData())
    return true;
  // Both values are read before anything is changed, because the health sums below need the old
  // modifier.
  F32 healthMax = owner->GetData()->GetHealthMax(), healthMaxMod = owner->GetHealthMaxMod();
  if (const S32 upgrade = owner->GetData()->GetUpgrades().GetLevelObjectChange(level)) {
    // An upgrade that changes the owner's data block replaces this component.
    SimObjectPtr<ICmpCharacter> self(this);
    const bool upgraded = owner->Upgrade(upgrade);
    if (!self)
      return true;
    if (upgraded) {
      if (!owner->GetData())
        return true;
      // A successful upgrade can give the owner other data, so the base health and modifier must
      // be read again or the sums would use the former ones.
      healthMax = owner->GetData()->GetHealthMax();
      healthMaxMod = owner->GetHealthMaxMod();
    }
  }
  const ExperienceLevel *record = GetData() ? GetData()->GetLevel(level) : nullptr;
  const F32 health = record ? record->health : 0.0f;
  if (!nearZero(health)) {
    // The modifier makes base plus modifier equal the level's health, and the owner gains the
    // difference from its former maximum. With base 100, modifier 20 and level health 150, the
    // modifier becomes 50 and 150 - 100 - 20 = 30 health is added. A lower level health gives a
    // negative amount.
    owner->SetHealthMaxMod(health - healthMax);
    owner->AddHealth(health - healthMax - healthMaxMod);
  } else if (!nearZero(healthMax)) {
    owner->SetHealthMaxMod(0.0f);
    owner->AddHealth(0.0f);
  }
  return true;
}

// The message and the callback follow only a level that changed.
bool ICmpCharacter::LevelUp()
{
  // Kept for the message, since SetLevel overwrites mLevel.
  const S32 oldLevel = mLevel;
  SimObjectPtr<ICmpCharacter> self(this);
  const bool changed = SetLevel(mLevel + 1);
  if (!self)
    return changed; // an upgrade of the owner replaced this component
  // Experience counts within a level, so it starts again from zero after a rise. LevelDown leaves
  // it as it was.
  if (changed)
    mExperience = 0.0f;
  if (isGhost())
    return changed;
  KVGameObj *owner = GetOwner();
  if (!owner)
    return false;
  if (!changed)
    return false;
  if (KVMsgRouter *router = KVMsgRouter::Find())
    if (MsgBuilder *builder = router->GetBuilder())
      if (KVMsg *msg = builder->BuildXpLevelUpMsg(owner, U32(mLevel), U32(oldLevel)))
        router->SendMsg(msg, MRT_LOCAL);
  char id[16], level[16];
  dSprintf(id, sizeof(id), "%d", S32(mOwnerId));
  dSprintf(level, sizeof(level), "%d", mLevel);
  if (!Notify("OnLevelUp", {id, level}))
    return changed;
  setDirtyBits(ExperienceMask);
  return changed;
}

bool ICmpCharacter::LevelDown()
{
  SimObjectPtr<ICmpCharacter> self(this);
  const bool result = SetLevel(mLevel - 1);
  if (self && !isGhost())
    setDirtyBits(ExperienceMask);
  return result;
}

// ---- updates ---------------------------------------------------------------------------------

void ICmpCharacter::ServerUpdate()
{
  KVGameObj *owner = GetOwner();
  ICmpCharacterData *data = GetData();
  if (!owner || owner->GetTeam() != OST_PLAYER || !data)
    return;
  // A time of 0 in the data means that this character does not produce. The timer is looked up by
  // id on each update and made again once it no longer exists. The consume timer follows the same
  // rule.
  if (data->mProduceTime != 0.0f && !Sim::findObjectById(SimObjectId(mProduceTimer)))
    mProduceTimer = S32(makeTimer(data->mProduceTime, nullptr, "onProduce", this));
  if (data->mConsumeTime != 0.0f && !Sim::findObjectById(SimObjectId(mConsumeTimer)))
    mConsumeTimer = S32(makeTimer(data->mConsumeTime, nullptr, "onConsume", this));
  // An id of 0 counts as no timer, so if makeTimer fails, the next update tries again.
  SimObject *collectTimer = mCollectTimer ? Sim::findObjectById(SimObjectId(mCollectTimer)) : nullptr;
  if (mCollecting && !collectTimer) {
    KVGameObj *prop = gameObject(mCollectionProp);
    F32 time = 0.0f;
    S32 count = 0;
    if (prop && hasProp(mCollectionProp) && PropCollectInfo(mCollectionProp, &time, &count))
      mCollectTimer = S32(makeTimer(count ? time / F32(count) : 0.0f, "onCheckCollect", "onCollect", this));
  } else if (!mCollecting && collectTimer) {
    // Collecting has stopped, so the timer is removed before it can call onCollect again, and the
    // id is cleared so that a later collection starts a new one.
    collectTimer->deleteObject();
    mCollectTimer = 0;
  }
}

void ICmpCharacter::ClientUpdate()
{
  KVGameObj *owner = GetOwner();
  // An unselected character's shadow follows it.
  if (owner && owner->HasShadow() && !ObjectMan::IsSelected(owner->getId()))
    owner->UpdateShadow();
}

} // namespace KVG
