// The character component's part in upgrades and kills: its level and
// experience for class changes, and the kill experience combat shares out.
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

// The three outputs must be valid pointers and are set only when the result is true. A character
// without a data block reports a level count of 0.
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
    // Experience is set last, so the passed value stands whatever SetLevel does to it.
    character->SetLevel(level);
    character->SetExperience(experience);
  }
}

// False covers both a missing character and one that cannot gain experience, and leaves the
// outputs unset.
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
  // Tested before the copy, because the pointer range needs a valid start and a positive length.
  // The attackers go into a vector of S32 ids, the type AwardKillExperience is given.
  if (object && attackers && count > 0)
    object->AwardKillExperience(std::vector<S32>(attackers, attackers + count));
}

} // namespace

// These are plain assignments, so a second call just stores the same pointers again.
void RegisterCharacterUpgradeHooks()
{
  gUpgradeHooks.character = character;
  gUpgradeHooks.setLevel = setLevel;
  gUpgradeHooks.experienceGainer = experienceGainer;
  gUpgradeHooks.experienceScalar = experienceScalar;
  gUpgradeHooks.increaseExperience = increaseExperience;
  GetCombatLinks().awardKillExperience = awardKillExperience;
}

namespace {
// Installs the hooks during static initialization; the bool is there to give the lambda something
// to initialize. Initializers in other source files must not count on the hooks being set yet.
const bool gRegistered = [] {
  RegisterCharacterUpgradeHooks();
  return true;
}();
} // namespace

} // namespace KVG
