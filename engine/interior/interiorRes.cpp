#include "interior/interiorRes.h"

#include "console/core/console.h"

ResourceInstance *interiorResourceLoader(Stream &)
{
  Con::errorf("interiorResourceLoader: interior files cannot be read yet.");
  return nullptr;
}

ResourceInstance *brushMapLoader(Stream &)
{
  Con::errorf("brushMapLoader: brush maps cannot be read yet.");
  return nullptr;
}
