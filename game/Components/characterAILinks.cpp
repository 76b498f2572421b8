// What the AI and its commands ask of a character: its home, work, hunger
// and state bits, its abilities, and its workplace; what the disasters ask
// of a character and its AI component.
#include "game/AI/Commands/aiCommands.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/cCmpAI.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Disasters/kvDisaster.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/objectMan.h"

namespace KVG {

namespace {

// Gives null for id 0 or a missing object manager; the wrappers below turn null into their own
// failure value.
ICmpCharacter *CharacterOf(U32 id)
{
  ObjectMan *objects = ObjectMan::Find();
  return objects && id ? AsCharacter(objects->GetInterface(id, IID_CHARACTER)) : nullptr;
}

U32 IdOf(KVGameObj *object) { return object ? object->getId() : 0; }

// On false, out is left as it was, so read it only after true. A character with no home or work
// object reports 0 there.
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

// A result of -1 means no character. That value has every bit set, so callers must test for it
// before masking state bits.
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

// The constant exists to run this lambda during static initialization, which fills the function
// pointers the AI code calls.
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

ICmpCharacter *CharacterOf(KVGameObj *object) { return CharacterOf(IdOf(object)); }
S32 StatesOf(KVGameObj *object) { return CharacterState(IdOf(object)); }

} // namespace

void LinkCharacterDisasterHooks(DisasterWorldHooks &world)
{
  world.characterState = StatesOf;
  world.unemploy = [](KVGameObj *worker) { UnemployObject(IdOf(worker), false); };
  world.employ = [](KVGameObj *worker, KVGameObj *building) {
    if (!worker || !building)
      return;
    EmployObject(worker->getId(), building->getId());
    // The command takes a list of workers, so one holding just this worker is built on the stack.
    // It dies on return, so the command must not keep the pointer.
    KVGameObjList only;
    only.AddObject(worker->getId());
    AICmd_EmployWorkers(building->getId(), &only);
  };
  world.workObject = [](KVGameObj *worker) { return S32(WorkObject(IdOf(worker))); };
  // Both outputs are optional and are written only while the character is collecting; on false
  // they keep their old values. A character can be collecting with no collection prop, which
  // hasProp reports as false.
  world.collecting = [](KVGameObj *worker, S32 *oldWork, bool *hasProp) {
    ICmpCharacter *character = CharacterOf(worker);
    if (!character || !character->IsCollecting())
      return false;
    if (oldWork)
      *oldWork = S32(character->GetOldWorkId());
    if (hasProp)
      *hasProp = character->GetCollectionPropObj() != nullptr;
    return true;
  };
  world.setOldWorkObject = [](KVGameObj *worker, S32 id) {
    if (ICmpCharacter *character = CharacterOf(worker))
      character->SetOldWorkId(U32(id));
  };
}

} // namespace KVG
