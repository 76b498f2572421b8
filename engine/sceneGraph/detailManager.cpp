#include "sceneGraph/detailManager.h"

#include "platform/platformAssert.h"

DetailManager *DetailManager::smDetailManager = nullptr;

DetailManager::DetailManager() = default;

DetailManager::~DetailManager()
{
  if (smDetailManager == this)
    smDetailManager = nullptr;
}

void DetailManager::create()
{
  AssertFatal(!smDetailManager, "DetailManager::create: the manager exists already");
  smDetailManager = new DetailManager;
}
