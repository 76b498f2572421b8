// The HUD's questions to the components: a character's progress to its next
// level (the experience bar) and a damaged building's repair needs (the
// cursor highlight panel).
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/HUD/kvCursorHighlight.h"
#include "game/HUD/kvHudStates.h"
#include "game/Utilities/componentIds.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"

namespace KVG {

namespace {

// Null covers a null object, an absent manager and a component that is not a T, so callers need a
// single test.
template <class T> T *componentOf(KVGameObj *object, S32 cid)
{
  ObjectMan *manager = ObjectMan::Find();
  return object && manager ? dynamic_cast<T *>(manager->QueryInterface(object->getId(), cid)) : nullptr;
}

// The two outputs are written only when the answer is true; on false they keep whatever the caller
// put there.
bool levelProgress(KVGameObj *target, F32 *progress, bool *maxLevel)
{
  ICmpCharacter *character = componentOf<ICmpCharacter>(target, CID_CHARACTER);
  if (!character)
    return false;
  *progress = character->GetExperienceFraction();
  *maxLevel = character->IsAtMaximumLevel();
  return true;
}

bool repairNeeds(KVGameObj *object, F32 *repairAmount, F32 costs[RESOURCE_COUNT])
{
  ICmpBuilding *building = componentOf<ICmpBuilding>(object, CID_BUILDING);
  if (!building)
    building = componentOf<ICmpBuilding>(object, CID_TARGETBUILDING);
  ICmpBuildingData *data = building ? building->GetData() : nullptr;
  // A null building leaves data null as well, so testing data first also guards the GetState call.
  if (!data || building->GetState() != 2)
    return false;
  *repairAmount = data->mRepairAmount;
  // The caller's array needs room for RESOURCE_COUNT costs, indexed by resource type.
  for (S32 type = 0; type < RESOURCE_COUNT; ++type)
    costs[type] = data->GetRepairCost(type);
  return true;
}

struct Registration {
  // Constructing the static object below sets both hooks as the program's statics are initialised.
  Registration()
  {
    KVExperienceBarState::SetProgressHook(levelProgress);
    KVCursorHighlight::smRepairHook = repairNeeds;
  }
} gRegistration;

} // namespace

} // namespace KVG
