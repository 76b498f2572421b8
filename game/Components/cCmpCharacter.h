// The character component of settlers, heroes, bandits and animals, and its
// data block.
//
// KVG::ICmpCharacterData holds what one kind of character shares: ability
// bits, special production, skill-upgrade constraints and the experience
// level table; KVG::CCmpCharacterData (script class) adds gender, the
// production and consumption times and the happiness modifiers.
// KVG::ICmpCharacter (component id 6, interface 3) keeps home, work, cover,
// collection and carried props, state bits, hunger, skills, experience and
// level; it replicates them in groups and saves them in the component
// section. KVG::CCmpCharacter is the registered class with the timer fields.
//
// Its sim object is named "CharacterServer" or "CharacterClient", so the
// script callbacks are methods of those names.
#pragma once

#include <typeinfo>
#include <vector>

#include "game/Economy/resourceTypes.h"
#include "game/ObjectSystem/iComponent.h"

namespace KVG {

class KVGameObj;
class ObjectMan;

// $CharacterState:: bits.
enum CharacterState : U32 {
  CS_REPAIR = 1,
  CS_DRUNK = 2,
  CS_SICK = 4,
  CS_CURSED = 8,
  CS_POSSESSED = 16,
  CS_HOME_PROTEST = 32,
  CS_WORK_PROTEST = 64,
  CS_NO_HOME_ONE = 128,
  CS_NO_HOME_TWO = 256,
  CS_NO_WORK_ONE = 512,
  CS_NO_WORK_TWO = 1024,
  CS_NO_WORK_THREE = 2048,
  CS_REFORM = 4096,
  CS_REMOVE_CURSE = 8192,
  CS_BUILD = 16384,
  CS_SCARED = 32768,
};

// Ability bits of the data block.
enum CharacterAbility : U32 {
  CA_DRINK = 1,
  CA_REFORM_DRUNK = 2,
  CA_WORK = 4,
  CA_HERO = 8,
  CA_QUICK_JOB = 16,
  CA_REPAIR = 32,
  CA_BUILD = 64,
  CA_FIGHT_FIRE = 128,
  CA_ANIMAL = 256,
};

enum { COMBAT_ATTRIBUTE_COUNT = 5, MAX_EXPERIENCE_LEVELS = 10 };

struct SkillConstraint {
  S32 minTarget = 0, maxTarget = 0;
  S32 minProduction = 0, maxProduction = 0;
  S32 minConsumption = 0, maxConsumption = 0;
  F32 chance = 1.0f;
  StringTableEntry skill = nullptr;
  std::vector<StringTableEntry> buildings;
};

struct ExperienceLevel {
  F32 maxExperience = 0.0f;
  S32 resourceBonus[RESOURCE_CAP_COUNT] = {};
  F32 combatBonus[COMBAT_ATTRIBUTE_COUNT] = {};
  F32 health = 0.0f;
};

struct SkillRequirement {
  S32 target = 0;
  S32 production = 0;
  S32 consumption = 0;
  F32 chance = 1.0f;
  std::vector<StringTableEntry> buildings;
};

struct Skill {
  StringTableEntry name = nullptr;
  S32 progress = 0;
  bool upgraded = false;
  std::vector<SkillRequirement> requirements;
};

class ICmpCharacterData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;

  ICmpCharacterData();
  DECLARE_CONOBJECT(ICmpCharacterData);
  static void initPersistFields();
  const char *GetComponentName() const override { return "Character"; }

  bool HasAbility(U32 bits) const { return (mAbilities & bits) != 0; }
  const ExperienceLevel *GetLevel(S32 level) const
  {
    return level >= 1 && level <= S32(mLevels.size()) ? &mLevels[level - 1] : nullptr;
  }
  S32 GetLevelCount() const { return S32(mLevels.size()); }

  // The text formats of the validated fields.
  void SetSpecialProduction(const char *text);
  void AddSkillConstraint(const char *text);
  void SetMaxExperienceLevel(S32 count);
  void SetLevelValue(S32 level, S32 kind, S32 index, const char *text);

  S32 mInitPeople = 0;
  S32 mSpecialAmount = 0;
  std::vector<StringTableEntry> mSpecialBuildings;
  std::vector<SkillConstraint> mConstraints;
  S32 mMaxExperienceLevel = 0;
  std::vector<ExperienceLevel> mLevels;
  U32 mAbilities = 0;
  S32 mGender = 0;
  F32 mConsumeTime = 0.0f;
  F32 mProduceTime = 0.0f;
  F32 mDrunkHappiness = 0.0f;
  F32 mJoblessHappiness = 0.0f;
  F32 mHomelessHappiness = 0.0f;
  // The one text value every text-valued field writes.
  StringTableEntry mScratch = nullptr;
};

class CCmpCharacterData : public ICmpCharacterData {
public:
  typedef ICmpCharacterData Parent;
  DECLARE_CONOBJECT(CCmpCharacterData);
  static void initPersistFields();
};

class ICmpCharacter : public IDataComponent {
public:
  typedef IDataComponent Parent;

  enum MaskBits {
    HomeMask = 0x40,
    WorkMask = 0x80,
    CoverMask = 0x100,
    CollectionMask = 0x200,
    StatesMask = 0x400,
    HungerMask = 0x800,
    SkillsMask = 0x1000,
    SkillFlagsMask = 0x2000,
    CarryMask = 0x4000,
    ExperienceMask = 0x8000,
  };

  ICmpCharacter();
  ~ICmpCharacter() override;
  DECLARE_CONOBJECT(ICmpCharacter);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void Update(F32 dt, S32 flag) override;
  S32 GetComponentId() const override { return CID_CHARACTER; }
  void InheritFrom(IComponent *other) override;
  void CopyFrom(IComponent *other) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  // The character data block, or null.
  ICmpCharacterData *GetData() const;
  KVGameObj *GetOwner() const;

  // ---- references ----
  void SetHome(U32 id);
  void LeaveHome();
  KVGameObj *GetHomeObj() const;
  bool HasHome() const { return GetHomeObj() != nullptr; }
  void SetWork(U32 id);
  void LeaveWork(bool flag);
  void SetOldWork(KVGameObj *object);
  void SetOldWorkId(U32 id);
  KVGameObj *GetOldWorkObj() const;
  void SetCover(U32 id);
  void ClearCover();
  KVGameObj *GetCoverObj() const;
  bool HasCover() const { return GetCoverObj() != nullptr; }
  void SetCollectionProp(U32 id);
  KVGameObj *GetCollectionPropObj();
  bool IsCollecting() const { return mCollecting; }
  void Carry(U32 id);
  void DropObject();
  bool IsCarrying() const { return mCarryProp != 0; }
  KVGameObj *GetCarryPropObj() const;
  KVGameObj *GetWorkObj();
  bool HasWork() { return GetWorkObj() != nullptr; }
  bool CanEmploy();
  U32 GetHomeId() const { return mHome; }
  U32 GetWorkId() const { return mWork; }
  U32 GetOldWorkId() const { return mOldWork; }
  U32 GetCoverId() const { return mCover; }
  U32 GetCollectionPropId() const { return mCollectionProp; }
  U32 GetCarryPropId() const { return mCarryProp; }

  // ---- states and hunger ----
  void SetState(U32 bits);
  void ClearState(U32 bits);
  bool InState(U32 bits) const { return (mStates & bits) != 0; }
  U32 GetStates() const { return mStates; }
  void SetHunger(F32 value);
  F32 GetHunger() const { return mHunger; }
  bool IsHungry() const { return mHunger != 0.0f; }

  // ---- abilities and bonuses ----
  bool HasAbility(U32 bit) const;
  bool IsEmployable() const { return HasAbility(CA_WORK); }
  bool IsShelterable() const;
  S32 GetWorkBonus();
  S32 GetSkillWorkProductionBonus();
  S32 GetSkillWorkConsumptionBonus();
  S32 GetLevelResourceBonus(S32 capIndex) const;
  F32 GetLevelCombatBonus(S32 attribute) const;

  // ---- skills ----
  S32 GetSkillCount() const { return S32(mSkills.size()); }
  const Skill *GetSkill(S32 index) const
  {
    return index >= 0 && index < S32(mSkills.size()) ? &mSkills[index] : nullptr;
  }
  const char *GetSkillIdByIndex(S32 index) const;
  bool IsSkillUpgraded(S32 index) const;
  bool IsSkillUpgradedStr(const char *name) const;
  bool DoesIdExistInAnySkill(const char *name) const;
  void UpgradeSkillStr(const char *name);
  S32 GetUpgradedSkillCount() const;
  bool IsSkilled() const { return GetUpgradedSkillCount() > 0; }
  void UpgradeSkill();
  void MarkSkillUpgraded(S32 index);

  // ---- experience and levels ----
  F32 GetExperience() const { return mExperience; }
  S32 GetLevel() const { return mLevel; }
  F32 GetMaximumExperience() const;
  bool IsAtMaximumExperience() const { return GetMaximumExperience() <= mExperience; }
  F32 GetExperienceFraction() const;
  bool CanGainExperience() const;
  bool IsLevelDefined(S32 level) const;
  bool IsAtMaximumLevel() const { return !IsLevelDefined(mLevel + 1); }
  bool CanLevelUp() const { return IsLevelDefined(mLevel + 1) && GetMaximumExperience() <= mExperience; }
  void SetExperience(F32 value);
  void IncreaseExperience(F32 amount) { SetExperience(mExperience + smExperienceMod * amount); }
  F32 GetExperienceIncrease(F32 amount) const { return smExperienceMod * amount; }
  bool SetLevel(S32 level);
  bool LevelUp();
  bool LevelDown();
  static F32 GetExperienceMod() { return smExperienceMod; }
  static void SetExperienceMod(F32 mod) { smExperienceMod = mod; }

  // Whether the first update calls "onInitialize" (the owner's compInit).
  bool IsInitializePending() const { return mInitializePending; }
  void SetInitializePending(bool pending) { mInitializePending = pending; }

  // ---- updates ----
  void ServerUpdate();
  void ClientUpdate();

  // Timer ids (registered as fields by CCmpCharacter).
  S32 mProduceTimer = 0;
  S32 mConsumeTimer = 0;
  S32 mCollectTimer = 0;
  F32 mExperience = 0.0f;

protected:
  // Calls a script method on the component with the arguments; false when
  // the callback deleted the component (nothing of it may run then).
  bool Notify(const char *method, std::initializer_list<const char *> args);
  bool Notify(const char *method) { return Notify(method, {}); }
  void RefreshCollecting();
  bool RequirementMatches(const SkillRequirement &requirement) const;
  void BuildSkills();
  void CopyState(const ICmpCharacter &from, bool inherit);
  void OwnerArg(char *buffer, U32 size) const;

  U32 mHome = 0;
  U32 mWork = 0;
  U32 mCover = 0;
  U32 mCollectionProp = 0;
  U32 mOldWork = 0;
  U32 mCarryProp = 0;
  F32 mHunger = 0.0f;
  U32 mStates = 0;
  bool mCollecting = false;
  bool mInitializePending = true;
  bool mScriptUpdate = false;
  std::vector<Skill> mSkills;
  S32 mLevel = 1;

  static F32 smExperienceMod;
};

class CCmpCharacter : public ICmpCharacter {
public:
  typedef ICmpCharacter Parent;
  DECLARE_CONOBJECT(CCmpCharacter);
  static void initPersistFields();

  static void RegisterComponent(ObjectMan *manager);
};

// The component as a character, or null: the plain character component by
// its type alone, any other through the full cast.
inline ICmpCharacter *AsCharacter(IComponent *component)
{
  if (component && typeid(*component) == typeid(CCmpCharacter))
    return static_cast<CCmpCharacter *>(component);
  return dynamic_cast<ICmpCharacter *>(component);
}

struct DisasterWorldHooks;
// Fills the disasters' questions of characters: the AI component's actions,
// the character state, work and collecting (illness, curse, cave-in);
// registering the character component does it.
void LinkCharacterDisasterHooks(DisasterWorldHooks &world);

// Fills the upgrade hooks of the character (level, experience) and combat's
// kill experience; also run at start-up.
void RegisterCharacterUpgradeHooks();

} // namespace KVG
