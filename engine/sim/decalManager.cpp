/*
 * Registers the decal manager class and sets its type mask to 8.
 */
#include "sim/decalManager.h"

IMPLEMENT_CONOBJECT(DecalManager);

DecalManager *gDecalManager = nullptr;

DecalManager::DecalManager() { mTypeMask = 8; } // $TypeMasks::DecalManagerObjectType
