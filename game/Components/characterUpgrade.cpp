// The character component's part in upgrades and kills: its level and
// experience for class changes, the level-object changes of its owner's data
// block, and the kill experience combat shares out.
#include <vector>

#include "console/sim/simBase.h"
#include "game/AI/Combat/combatLinks.h"
#include "game/Components/cCmpCharacter.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "game/ObjectSystem/objectMan.h"

namespace KVG {

namespace {

ICmpCharacter *characterOf(KVGameObj *object)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && object ? dynamic_cast<ICmpCharacter *>(manager->QueryInterface(object->getId(), CID_CHARACTER))
                           : nullptr;
}

bool character(KVGameObj *object, S32 *level, F32 *experience, S32 *levelCount)
{
  ICmpCharacter *character = characterOf(object);
  if (!character)
    return false;
  *level = character->GetLevel();
  *experience = character->GetExperience();
  *levelCount = character->GetData() ? character->GetData()->GetLevelCount() : 0;
  return true;
}

void setLevel(KVGameObj *object, S32 level, F32 experience)
{
  if (ICmpCharacter *character = characterOf(object)) {
    character->SetLevel(level);
    character->SetExperience(experience);
  }
}

S32 levelUpgradeId(KVGameObj *owner, S32 level)
{
  return owner && owner->GetData() ? owner->GetData()->GetUpgrades().GetLevelObjectChange(level) : 0;
}

bool upgrade(KVGameObj *owner, S32 id) { return owner && owner->Upgrade(id); }

// The level's health reaches the owner through these; without them a level
// change applies no level-object change either.
bool ownerHealth(KVGameObj *owner, F32 *healthMax, F32 *healthMaxMod)
{
  if (!owner || !owner->GetData())
    return false;
  *healthMax = owner->GetData()->GetHealthMax();
  *healthMaxMod = owner->GetHealthMaxMod();
  return true;
}

void setHealthMaxMod(KVGameObj *owner, F32 value)
{
  if (owner)
    owner->SetHealthMaxMod(value);
}

void addHealth(KVGameObj *owner, F32 amount)
{
  if (owner)
    owner->AddHealth(amount);
}

bool experienceGainer(KVGameObj *object, bool *atMaximum, F32 *experience)
{
  ICmpCharacter *character = characterOf(object);
  if (!character || !character->CanGainExperience())
    return false;
  *atMaximum = character->IsAtMaximumExperience();
  *experience = character->GetExperience();
  return true;
}

F32 experienceScalar() { return ICmpCharacter::GetExperienceMod(); }

void increaseExperience(KVGameObj *object, F32 amount)
{
  if (ICmpCharacter *character = characterOf(object))
    character->IncreaseExperience(amount);
}

void awardKillExperience(U32 defender, const U32 *attackers, S32 count)
{
  KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(defender)));
  if (object && attackers && count > 0)
    object->AwardKillExperience(std::vector<S32>(attackers, attackers + count));
}

} // namespace

void RegisterCharacterUpgradeHooks()
{
  gUpgradeHooks.character = character;
  gUpgradeHooks.setLevel = setLevel;
  ICmpCharacter::Hooks &hooks = ICmpCharacter::GetHooks();
  hooks.levelUpgradeId = levelUpgradeId;
  hooks.upgrade = upgrade;
  if (!hooks.ownerHealth) {
    hooks.ownerHealth = ownerHealth;
    hooks.setHealthMaxMod = setHealthMaxMod;
    hooks.addHealth = addHealth;
  }
  gUpgradeHooks.experienceGainer = experienceGainer;
  gUpgradeHooks.experienceScalar = experienceScalar;
  gUpgradeHooks.increaseExperience = increaseExperience;
  GetCombatLinks().awardKillExperience = awardKillExperience;
}

namespace {
const bool gRegistered = [] {
  RegisterCharacterUpgradeHooks();
  return true;
}();
} // namespace

} // namespace KVG
