// What the game objects ask of the character component: the character
// states the drag selection leaves out.
#include <vector>

#include "game/Components/cCmpCharacter.h"
#include "game/Utilities/componentIds.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"

namespace KVG {

namespace {

// Drunk (2) and possessed (16) characters stay out of a drag selection.
bool excludedFromSelection(KVGameObj *object)
{
  ObjectMan *manager = ObjectMan::Find();
  ICmpCharacter *character =
      object && manager ? dynamic_cast<ICmpCharacter *>(manager->QueryInterface(object->getId(), CID_CHARACTER)) : nullptr;
  return character && character->InState(2 | 16);
}

struct Registration {
  Registration()
  {
    KVGameObj::sExcludedFromSelection = excludedFromSelection;
  }
} gRegistration;

} // namespace

} // namespace KVG
