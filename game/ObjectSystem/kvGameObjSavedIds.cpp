// The script look-ups of game objects by the ids a saved game stores.
#include "console/core/consoleRegistration.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/kvGameObj.h"

using KVG::KVSaveManager;

ConsoleFunction(kvgGetGameObject, S32, 2, 2, "")
{
  KVG::KVGameObj *object = KVSaveManager::FindSavedGameObject(dAtoi(argv[1]));
  return object ? static_cast<S32>(object->getId()) : 0;
}

ConsoleFunction(kvgGetCarryObject, S32, 2, 2, "")
{
  KVG::KVGameObj *object = KVSaveManager::FindCarriedGameObject(dAtoi(argv[1]));
  return object ? static_cast<S32>(object->getId()) : 0;
}
