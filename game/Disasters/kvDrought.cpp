/*
 * Lists the ids of player buildings for a drought, and refuses to add one outside a ghost when the
 * world has no resource object. Static set-up registers its maker and loader, through which
 * droughts are created and read back.
 */
#include "game/Disasters/kvDrought.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVDrought);
KVG_IMPLEMENT_DISASTER_KIND(Drought, DT_DROUGHT)

void KVDroughtBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"cost", TypeF32, Offset(mCost, KVDroughtBase), "This sets the rate that water increases at when this disaster is in-effect."},
  });
}

namespace {
struct Registration {
  Registration() { SetDisasterKind(DT_DROUGHT, KVDisasterKind{NewDisaster<KVDrought>, LoadDrought}); }
} gRegistration;

// The hook is optional; while it is not set, the answer is no.
bool HasResourceObject() { return DisasterWorld().hasResourceObject && DisasterWorld().hasResourceObject(); }
} // namespace

// ---- drought ----

bool KVDrought::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Ghosts, the client-side copies, skip the resource test but still need a drought datablock.
  if (!dynamic_cast<KVDroughtData *>(getDataBlock()) || (!isGhost() && !HasResourceObject()))
    return FailAdd();
  return true;
}

S32 KVDrought::GetAffectedCount()
{
  // The list is rebuilt on each count, so ask for the count before reading entries by index; the
  // entries stay as they were at that call.
  mAffected = BuildingIds(IsPlayerBuilding);
  return S32(mAffected.size());
}

S32 KVDrought::GetAffectedObject(S32 index) { return IdAt(mAffected, index); }

KVDisaster *LoadDrought(FileStream &stream, KVDisasterData *datablock)
{
  return LoadTimerRecord<KVDrought>(stream, datablock);
}

} // namespace KVG
