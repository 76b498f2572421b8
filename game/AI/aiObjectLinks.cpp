#include "game/AI/aiObjectLinks.h"

#include "console/sim/simBase.h"
#include "game/Saving/kvSaveManager.h"
#include "game/World/Object System/kvGameObj.h"

namespace KVG {

AIPathingAgent *(*gFindPathingAgent)(SimObjectId) = nullptr;
void (*gRepathAroundRect)(S32, S32, S32, S32) = nullptr;

S32 SaveIdOfObject(S32 objectId)
{
  KVGameObj *object = objectId ? dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(objectId))) : nullptr;
  return object ? object->GetSaveID() : 0;
}

S32 ObjectOfSaveId(S32 saveId)
{
  KVGameObj *object = saveId ? KVSaveManager::FindSavedGameObject(saveId) : nullptr;
  return object ? S32(object->getId()) : 0;
}

} // namespace KVG
