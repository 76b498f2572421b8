#include "game/World/ObjectSystem/kvGameObj.h"

#include "game/Saving/kvSaveManager.h"

namespace KVG {

namespace {
S32 gLastSaveID = 0;
} // namespace

IMPLEMENT_CONOBJECT(KVGameObj);

bool KVGameObj::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (!mUnsaved) {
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

S32 KVGameObj::GetLastSaveID() { return gLastSaveID; }

} // namespace KVG
