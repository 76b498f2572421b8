#include "sim/pathManager.h"

#include "platform/platformAssert.h"

PathManager *gServerPathManager = nullptr;
PathManager *gClientPathManager = nullptr;

void PathManager::create()
{
  AssertFatal(!gServerPathManager && !gClientPathManager, "PathManager::create: the managers exist already");
  gServerPathManager = new PathManager(true);
  gClientPathManager = new PathManager(false);
}

void PathManager::destroy()
{
  delete gServerPathManager;
  delete gClientPathManager;
  gServerPathManager = nullptr;
  gClientPathManager = nullptr;
}
