/*
 * Keeps the instance pointer and the component flags, which are off until SetAllComponentFlags
 * runs. An id outside 0 to 10 reads as off.
 */
#include "game/World/ObjectSystem/kvObjectDatabase.h"

namespace KVG {

KVObjectDatabase *KVObjectDatabase::smInstance = nullptr;

KVObjectDatabase::KVObjectDatabase() { smInstance = this; }

KVObjectDatabase::~KVObjectDatabase()
{
  // When a newer database has taken the pointer, destroying the older leaves it alone.
  if (smInstance == this)
    smInstance = nullptr;
}

void KVObjectDatabase::Update(F32) {}

void KVObjectDatabase::RebuildObjectCells() {}

void KVObjectDatabase::SetAllComponentFlags()
{
  for (bool &flag : mComponentFlags)
    flag = true;
}

bool KVObjectDatabase::GetComponentFlag(S32 componentId) const
{
  return componentId >= 0 && componentId < 11 && mComponentFlags[componentId];
}

// No object list exists yet.
void KVObjectDatabase::ReleaseObjectLists() {}

} // namespace KVG
