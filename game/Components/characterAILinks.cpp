// What the AI and its commands ask of a character: its home, work, hunger
// and state bits, its abilities, and its workplace.
#include "game/AI/Commands/aiCommands.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/cCmpAI.h"
#include "game/Components/cCmpCharacter.h"
#include "game/World/ObjectSystem/kvGameObj.h"
#include "game/World/ObjectSystem/objectMan.h"

namespace KVG {

namespace {

ICmpCharacter *CharacterOf(U32 id)
{
  ObjectMan *objects = ObjectMan::Find();
  return objects && id ? dynamic_cast<ICmpCharacter *>(objects->GetInterface(id, IID_CHARACTER)) : nullptr;
}

U32 IdOf(KVGameObj *object) { return object ? object->getId() : 0; }

bool CharacterInfo(U32 ownerId, AICharacterInfo &out)
{
  ICmpCharacter *character = CharacterOf(ownerId);
  if (!character)
    return false;
  out.work = S32(IdOf(character->GetWorkObj()));
  out.home = S32(IdOf(character->GetHomeObj()));
  out.hunger = character->GetHunger();
  return true;
}

S32 CharacterState(U32 ownerId)
{
  ICmpCharacter *character = CharacterOf(ownerId);
  return character ? S32(character->GetStates()) : -1;
}

bool HasAbility(U32 id, U32 bits)
{
  ICmpCharacter *character = CharacterOf(id);
  return character && character->HasAbility(bits);
}

bool IsAnimal(U32 id) { return HasAbility(id, CA_ANIMAL); }

U32 WorkObject(U32 id)
{
  ICmpCharacter *character = CharacterOf(id);
  return character ? IdOf(character->GetWorkObj()) : 0;
}

void SetWorkBuilding(U32 id, U32 building)
{
  if (ICmpCharacter *character = CharacterOf(id))
    character->SetWork(building);
}

const bool gCharacterLinks = [] {
  gCharacterInfo = CharacterInfo;
  CCmpAI::sCharacterStateOf = CharacterState;
  AICommandLinks &commands = GetAICommandLinks();
  commands.hasAbility = HasAbility;
  commands.isAnimal = IsAnimal;
  commands.getWorkObject = WorkObject;
  commands.setWorkBuilding = SetWorkBuilding;
  return true;
}();

} // namespace

} // namespace KVG
