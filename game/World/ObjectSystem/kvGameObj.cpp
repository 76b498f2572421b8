/*
 * Gives game objects their save ids and records their components as bits. All objects share
 * gLastSaveID, which onAdd keeps at or above each id it meets, so the next one handed out is new.
 * The unsaved flag must be set before onAdd to have effect here.
 */
#include "game/World/ObjectSystem/kvGameObj.h"

#include "game/Saving/kvSaveManager.h"

namespace KVG {

namespace {
S32 gLastSaveID = 0;

U32 typeBitOf(S32 cid)
{
  switch (cid) {
  case 0:
    return KVGameObj::AIObjectType;
  case 4:
  case 5:
    return KVGameObj::BuildingObjectType;
  case 6:
    return KVGameObj::CharacterObjectType;
  case 7:
    return KVGameObj::PropObjectType;
  case 8:
    return KVGameObj::CombatObjectType;
  default:
    return 0;
  }
}
} // namespace

IMPLEMENT_CO_NETOBJECT_V1(KVGameObj);

KVGameObj::KVGameObj() { mTypeMask |= GameObjectType; }

bool KVGameObj::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (!mUnsaved) {
    // With the counter at 7, an object without an id gets 8; one bringing 12 keeps it, and the
    // next gets 13.
    if (mSaveID < 1)
      mSaveID = ++gLastSaveID;
    else if (mSaveID > gLastSaveID)
      gLastSaveID = mSaveID;
    KVSaveManager::RegisterLoadedObject(this);
  }
  return true;
}

void KVGameObj::SetCarryOverID(S32 id)
{
  mCarryOverID = id;
  if (id >= 1)
    KVSaveManager::MapCarryOverId(this);
}

void KVGameObj::AddComponentId(S32 cid)
{
  if (cid < 0 || cid >= 32)
    return;
  mComponentIds |= 1u << cid;
  mTypeMask |= typeBitOf(cid);
}

void KVGameObj::RemoveComponentId(S32 cid)
{
  if (cid < 0 || cid >= 32)
    return;
  mComponentIds &= ~(1u << cid);
  // The combat bit stays; a building bit stays while the other building id does.
  if (cid == 8)
    return;
  // Ids 4 and 5 share one type bit, so it goes only with the last of them.
  if ((cid == 4 && HasComponentId(5)) || (cid == 5 && HasComponentId(4)))
    return;
  mTypeMask &= ~typeBitOf(cid);
}

S32 KVGameObj::GetLastSaveID() { return gLastSaveID; }

} // namespace KVG
