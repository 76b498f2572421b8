#include "terrain/terrData.h"

#include "console/console.h"

ResourceInstance *terrainFileLoader(Stream &)
{
  Con::errorf("terrainFileLoader: terrain files cannot be read yet.");
  return nullptr;
}
