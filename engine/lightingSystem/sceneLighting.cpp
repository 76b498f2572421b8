#include "lightingSystem/sceneLighting.h"

#include "console/core/console.h"

bool SceneLighting::lightScene(StringTableEntry, S32)
{
  Con::errorf("SceneLighting::lightScene: there is no lighting pass yet.");
  return false;
}
