// What the components ask of the game objects, their data blocks and the
// game timers: chain and link members, upgrade targets, the data-block name
// of a building's link root, character timers, and the character states the
// drag selection leaves out.
#include <vector>

#include "console/sim/simBase.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Utilities/componentIds.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/ObjectSystem/kvLinkObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimer.h"

namespace KVG {

namespace {

// The pieces from the first one on.
bool chainMembers(KVGameObj *owner, std::vector<U32> &out)
{
  KVChainObj *chain = dynamic_cast<KVChainObj *>(owner);
  out.clear();
  for (KVChainObj *piece = chain ? chain->FindFirstPiece() : nullptr; piece; piece = piece->GetNext()) {
    if (out.size() > 100000)
      break;
    out.push_back(piece->getId());
  }
  return !out.empty();
}

// The root and its parts.
bool linkMembers(KVGameObj *owner, std::vector<U32> &out)
{
  KVLinkObj *link = dynamic_cast<KVLinkObj *>(owner);
  KVLinkObj *root = link ? link->FindRootLinkObj() : nullptr;
  out.clear();
  if (!root)
    return false;
  out.push_back(root->getId());
  for (S32 i = 0; i < root->GetLinkCount(); ++i)
    if (KVGameObj *part = root->GetLinkObj(i))
      out.push_back(part->getId());
  return true;
}

// The name itself, or the target of an object upgrade of the data block.
bool upgradesTo(KVGameObjData *data, const char *name)
{
  if (!data || !name)
    return false;
  if (data->getName() && !dStricmp(data->getName(), name))
    return true;
  for (const auto &[id, entry] : data->GetUpgrades().GetEntries())
    for (const auto &[from, to] : entry.pairs)
      if (from && to && data->getName() && !dStricmp(from, data->getName()) && !dStricmp(to, name))
        return true;
  return false;
}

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
    ICmpBuilding::Hooks &building = ICmpBuilding::GetHooks();
    building.chainMembers = chainMembers;
    building.linkMembers = linkMembers;
    building.upgradesTo = upgradesTo;
    ICmpCharacter::Hooks &character = ICmpCharacter::GetHooks();
    character.buildingDataName = buildingDataName;
    character.makeTimer = makeTimer;
    character.clientUpdate = clientUpdate;
    KVGameObj::sExcludedFromSelection = excludedFromSelection;
  }
} gRegistration;

} // namespace

} // namespace KVG
