// What the components ask of the game objects, their data blocks and the
// game timers: the data-block name of a building's link root, character
// timers, and the character states the drag selection leaves out.
#include <vector>

#include "console/sim/simBase.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Utilities/componentIds.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvLinkObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimer.h"

namespace KVG {

namespace {

const char *buildingDataName(KVGameObj *building)
{
  KVLinkObj *link = dynamic_cast<KVLinkObj *>(building);
  KVGameObj *root = link && link->FindRootLinkObj() ? link->FindRootLinkObj() : building;
  return root ? root->GetDataBlockName() : nullptr;
}

SimObjectId makeTimer(F32 totalTime, const char *updateMethod, const char *fireMethod, SimObject *target)
{
  KVTimer *timer = new KVTimer;
  timer->SetTotalTime(totalTime);
  if (!timer->registerObject()) {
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

// An unselected character's shadow follows it.
void clientUpdate(KVGameObj *owner)
{
  if (owner && owner->HasShadow() && !ObjectMan::IsSelected(owner->getId()))
    owner->UpdateShadow();
}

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
    ICmpCharacter::Hooks &character = ICmpCharacter::GetHooks();
    character.buildingDataName = buildingDataName;
    character.makeTimer = makeTimer;
    character.clientUpdate = clientUpdate;
    KVGameObj::sExcludedFromSelection = excludedFromSelection;
  }
} gRegistration;

} // namespace

} // namespace KVG
