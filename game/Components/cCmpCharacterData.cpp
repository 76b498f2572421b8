/*
 * Turns script field assignments into the settings of a character data block. Plain numbers go
 * directly to their members, while text-valued fields all land in one shared member, mScratch, and
 * a validator run after the write parses that text at once into the special production, the skill
 * constraints or the level table. The level count has to be assigned before the level values,
 * because values for a level outside the table are dropped. Ability flags take another path: a
 * setter and getter pair per bit works on one common mask.
 */
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "game/Components/cCmpCharacter.h"

namespace KVG {

namespace {

// The position is the index into ExperienceLevel::combatBonus and the text becomes part of a
// script field name, so reordering or renaming entries changes what existing scripts set.
const char *const kCombatNames[COMBAT_ATTRIBUTE_COUNT] = {"WeaponRange", "WeaponStrength", "WeaponAccuracy",
                                                           "ArmorRating", "RateOfFire"};

// Up to the first 511 characters, split at blanks, tabs and line feeds.
std::vector<std::string> tokens(const char *text)
{
  std::vector<std::string> out;
  if (!text)
    return out;
  // strnlen stops at the terminator or the limit, whichever comes first; a word that straddles the
  // limit keeps only its leading part.
  std::string head(text, strnlen(text, 511));
  size_t at = 0;
  while (at < head.size()) {
    // Skipping the whole run of separators means repeated or leading blanks give no empty words: "
    // 5  Farm" yields "5" and "Farm". Text with only separators ends here with an empty list.
    const size_t start = head.find_first_not_of(" \t\n", at);
    if (start == std::string::npos)
      break;
    const size_t end = head.find_first_of(" \t\n", start);
    out.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? head.size() : end;
  }
  return out;
}

// Selects which member of a level record SetLevelValue writes; HEALTH has no case of its own there
// and is taken by the default branch.
enum ValueKind { MAX_XP = 0, RESOURCE_BONUS = 1, COMBAT_BONUS = 2, HEALTH = 3 };

// Carries the level, kind and index that the shared text slot cannot tell, so each level field
// needs its own instance.
class LevelValidator : public TypeValidator {
public:
  S32 level = 0, kind = 0, index = 0;
  void validateType(SimObject *object, void *typePtr) override
  {
    if (ICmpCharacterData *data = dynamic_cast<ICmpCharacterData *>(object))
      data->SetLevelValue(level, kind, index, *static_cast<StringTableEntry *>(typePtr));
  }
};

// Static storage, because the registered fields keep pointers to these validators. Each row has
// one slot for the maximum experience, one per resource cap, one per combat attribute and one for
// health, matching the number of add calls per level in initPersistFields.
LevelValidator gLevelValidators[MAX_EXPERIENCE_LEVELS][1 + RESOURCE_CAP_COUNT + COMBAT_ATTRIBUTE_COUNT + 1];

class TextValidator : public TypeValidator {
public:
  explicit TextValidator(S32 kind) : mKind(kind) {}
  void validateType(SimObject *object, void *typePtr) override
  {
    ICmpCharacterData *data = dynamic_cast<ICmpCharacterData *>(object);
    if (!data)
      return;
    // The kind also fixes the type behind typePtr: kinds 0 and 1 belong to string fields, the
    // remaining one to an S32 field. Attaching a validator to a field of the other type would
    // misread the memory.
    if (mKind == 0)
      data->SetSpecialProduction(*static_cast<StringTableEntry *>(typePtr));
    else if (mKind == 1)
      data->AddSkillConstraint(*static_cast<StringTableEntry *>(typePtr));
    else
      data->SetMaxExperienceLevel(*static_cast<S32 *>(typePtr));
  }

private:
  S32 mKind;
};

TextValidator gSpecialValidator(0);
TextValidator gConstraintValidator(1);
TextValidator gMaxLevelValidator(2);

// The ability flags: the text sets or clears one bit; the field write itself
// is suppressed.
template <U32 Bit> bool setAbility(void *object, const char *data)
{
  // Empty text leaves the bit as it was rather than clearing it.
  if (!data || !*data)
    return false;
  ICmpCharacterData *block = static_cast<ICmpCharacterData *>(static_cast<SimObject *>(object));
  // "true" in any letter case or a nonzero number turns the bit on; other words parse as 0 and
  // turn it off, "yes" included.
  const bool on = !dStricmp(data, "true") || dAtoi(data) != 0;
  // Touches only its own bit: with a mask of 5 (CA_DRINK and CA_WORK), setting canWork to "0"
  // gives 5 & ~4 = 1, so CA_DRINK stays.
  block->mAbilities = on ? block->mAbilities | Bit : block->mAbilities & ~Bit;
  return false;
}

template <U32 Bit> const char *getAbility(void *object, const char *)
{
  const ICmpCharacterData *block = static_cast<ICmpCharacterData *>(static_cast<SimObject *>(object));
  return block->HasAbility(Bit) ? "1" : "0";
}

} // namespace

IMPLEMENT_CO_DATABLOCK_V1(ICmpCharacterData);
IMPLEMENT_CO_DATABLOCK_V1(CCmpCharacterData);

ICmpCharacterData::ICmpCharacterData() = default;

void ICmpCharacterData::initPersistFields()
{
  Parent::initPersistFields();
  addField("initPeople", TypeS32, Offset(mInitPeople, ICmpCharacterData), 1, nullptr, "");
  // mScratch holds only the last text assigned to any of the text fields, so reading this field
  // back does not return the parsed production.
  addFieldWithValidator("specialProduction", TypeString, Offset(mScratch, ICmpCharacterData), &gSpecialValidator,
                        "This sets any special production that the character will provide when employed at a "
                        "specific set of buildings.");
  addFieldWithValidator("skillUpgradeConstraint", TypeString, Offset(mScratch, ICmpCharacterData),
                        &gConstraintValidator,
                        "This adds a skill upgrade constraint that contains the limits for values generated in the "
                        "skill upgrade requirements.");
  // The raw number is stored in mMaxExperienceLevel before the validator sizes mLevels. With -1
  // the member keeps -1 while the table becomes empty, so GetLevelCount is the count to rely on
  // for lookups.
  addFieldWithValidator("maxExperienceLevel", TypeS32, Offset(mMaxExperienceLevel, ICmpCharacterData),
                        &gMaxLevelValidator,
                        "This sets the number of experience level this character component can gain");
  char name[96];
  // Fields belong to the class, not to one block, so names for all ten levels are registered
  // whatever count a block later chooses.
  for (S32 n = 1; n <= MAX_EXPERIENCE_LEVELS; ++n) {
    LevelValidator *validators = gLevelValidators[n - 1];
    S32 slot = 0;
    // Takes the next free validator of this level's row and binds it to one field; slot must start
    // at 0 for each level.
    auto add = [&](const char *fieldName, S32 kind, S32 index, const char *docs) {
      LevelValidator &v = validators[slot++];
      v.level = n;
      v.kind = kind;
      v.index = index;
      // The name buffer is overwritten for the next field, so the field gets the string table's
      // lasting copy.
      addFieldWithValidator(StringTable->insert(fieldName), TypeString, Offset(mScratch, ICmpCharacterData), &v,
                            docs);
    };
    dSprintf(name, sizeof(name), "experienceLevel%dMaxXp", n);
    add(name, MAX_XP, 0, "Sets the maximum experience that is obtainable at this level.");
    for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
      dSprintf(name, sizeof(name), "experienceLevel%d%sBonus", n, CapIndexToString(i));
      add(name, RESOURCE_BONUS, i, "Sets the amount of a resource bonus that this level can gain");
    }
    for (S32 i = 0; i < COMBAT_ATTRIBUTE_COUNT; ++i) {
      // For n = 2 and i = 3 this builds "experienceLevel2ArmorRatingBonus".
      dSprintf(name, sizeof(name), "experienceLevel%d%sBonus", n, kCombatNames[i]);
      add(name, COMBAT_BONUS, i, "Sets the amount of combat bonus that this level can gain");
    }
    dSprintf(name, sizeof(name), "experienceLevel%dHealth", n);
    add(name, HEALTH, 0, "Sets the health that this level can gain");
  }
}

// The first word is the amount and the rest are building names: "5 Farm Mill" gives 5 and two
// buildings. A new assignment replaces the former list, so "5" alone leaves no buildings, while
// blank text changes nothing.
void ICmpCharacterData::SetSpecialProduction(const char *text)
{
  const std::vector<std::string> list = tokens(text);
  if (list.empty())
    return;
  mSpecialAmount = dAtoi(list[0].c_str());
  mSpecialBuildings.clear();
  for (size_t i = 1; i < list.size(); ++i)
    mSpecialBuildings.push_back(StringTable->insert(list[i].c_str()));
}

// Expects skill, chance, then minimum and maximum for target, production and consumption, followed
// by any number of buildings. Each accepted assignment appends one more constraint, so a block can
// repeat the field.
void ICmpCharacterData::AddSkillConstraint(const char *text)
{
  const std::vector<std::string> list = tokens(text);
  // The eight leading words are required; a shorter text is ignored whole, which also keeps the
  // fixed indices below in range.
  if (list.size() < 8)
    return;
  SkillConstraint c;
  c.skill = StringTable->insert(list[0].c_str());
  c.chance = F32(dAtof(list[1].c_str()));
  c.minTarget = dAtoi(list[2].c_str());
  c.maxTarget = dAtoi(list[3].c_str());
  c.minProduction = dAtoi(list[4].c_str());
  c.maxProduction = dAtoi(list[5].c_str());
  c.minConsumption = dAtoi(list[6].c_str());
  c.maxConsumption = dAtoi(list[7].c_str());
  for (size_t i = 8; i < list.size(); ++i)
    c.buildings.push_back(StringTable->insert(list[i].c_str()));
  mConstraints.push_back(c);
}

// The table takes exactly n records: a second assignment does not add more.
void ICmpCharacterData::SetMaxExperienceLevel(S32 count) { mLevels.resize(count > 0 ? size_t(count) : 0); }

// Levels count from 1, records from 0. The index is not checked here: it must fit the array its
// kind selects, as the loops in initPersistFields ensure.
void ICmpCharacterData::SetLevelValue(S32 level, S32 kind, S32 index, const char *text)
{
  if (level < 1 || level > S32(mLevels.size()) || !text)
    return;
  ExperienceLevel &record = mLevels[level - 1];
  switch (kind) {
  case MAX_XP: {
    const F32 value = F32(dAtof(text));
    // A negative maximum keeps the previous value; the bonuses and health below accept negative
    // numbers.
    if (value >= 0.0f)
      record.maxExperience = value;
    break;
  }
  case RESOURCE_BONUS: record.resourceBonus[index] = dAtoi(text); break;
  case COMBAT_BONUS: record.combatBonus[index] = F32(dAtof(text)); break;
  default: record.health = F32(dAtof(text)); break;
  }
}

void CCmpCharacterData::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("CmpCharacterData Group");
  addField("gender", TypeS32, Offset(mGender, CCmpCharacterData), 1, nullptr,
           "The gender of the character. 0=both, 1=male, 2=female");
  addField("consumeTime", TypeF32, Offset(mConsumeTime, CCmpCharacterData), 1, nullptr,
           "This is the time it takes for the resource consumption to update the resources.");
  addField("produceTime", TypeF32, Offset(mProduceTime, CCmpCharacterData), 1, nullptr,
           "This is the time it takes for the resource production to update the resources.");
  addField("drunkHappiness", TypeF32, Offset(mDrunkHappiness, CCmpCharacterData), 1, nullptr,
           "Drunk happiness modifier");
  addField("joblessHappiness", TypeF32, Offset(mJoblessHappiness, CCmpCharacterData), 1, nullptr,
           "Jobless happiness modifier");
  addField("homelessHappiness", TypeF32, Offset(mHomelessHappiness, CCmpCharacterData), 1, nullptr,
           "Homeless happiness modifier");
  // All ability fields share this one offset; the bit comes from the template argument of the
  // callbacks, which reach the mask through the object itself.
  const dsize_t at = Offset(mAbilities, CCmpCharacterData);
  addProtectedField("canDrink", TypeS32, at, setAbility<CA_DRINK>, getAbility<CA_DRINK>, 1, nullptr,
                    "Sets whether or not the character can get drunk");
  addProtectedField("canReformDrunk", TypeS32, at, setAbility<CA_REFORM_DRUNK>, getAbility<CA_REFORM_DRUNK>, 1,
                    nullptr, "Sets whether or not the character can reform drunks");
  addProtectedField("canWork", TypeS32, at, setAbility<CA_WORK>, getAbility<CA_WORK>, 1, nullptr,
                    "Sets whether or not the character can work");
  addProtectedField("isHero", TypeS32, at, setAbility<CA_HERO>, getAbility<CA_HERO>, 1, nullptr,
                    "Sets whether or not the character is a hero");
  addProtectedField("canQuickJob", TypeS32, at, setAbility<CA_QUICK_JOB>, getAbility<CA_QUICK_JOB>, 1, nullptr,
                    "Sets whether or not the character can do quick jobs");
  addProtectedField("canRepair", TypeS32, at, setAbility<CA_REPAIR>, getAbility<CA_REPAIR>, 1, nullptr,
                    "Sets whether or not the character can do quick jobs");
  addProtectedField("canBuild", TypeS32, at, setAbility<CA_BUILD>, getAbility<CA_BUILD>, 1, nullptr,
                    "Sets whether or not the character can do quick jobs");
  addProtectedField("canFightFire", TypeS32, at, setAbility<CA_FIGHT_FIRE>, getAbility<CA_FIGHT_FIRE>, 1, nullptr,
                    "Sets whether or not the character can fight fire");
  addProtectedField("isAnimal", TypeS32, at, setAbility<CA_ANIMAL>, getAbility<CA_ANIMAL>, 1, nullptr,
                    "Sets whether or not the character is an animal");
  endGroup("CmpCharacterData Group");
}

} // namespace KVG
