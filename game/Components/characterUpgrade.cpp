// The character component's part in upgrades: its level and experience for
// class changes, and the level-object changes of its owner's data block.
#include "game/Components/cCmpCharacter.h"
#include "game/World/ObjectSystem/kvGameObj.h"
#include "game/World/ObjectSystem/kvUpgrade.h"
#include "game/World/ObjectSystem/objectMan.h"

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

} // namespace

void RegisterCharacterUpgradeHooks()
{
  gUpgradeHooks.character = character;
  gUpgradeHooks.setLevel = setLevel;
  ICmpCharacter::GetHooks().levelUpgradeId = levelUpgradeId;
  ICmpCharacter::GetHooks().upgrade = upgrade;
}

namespace {
const bool gRegistered = [] {
  RegisterCharacterUpgradeHooks();
  return true;
}();
} // namespace

} // namespace KVG
