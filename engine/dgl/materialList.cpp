#include "dgl/materialList.h"

#include "console/console.h"

ResourceInstance *materialListLoader(Stream &)
{
  Con::errorf("materialListLoader: material lists cannot be read yet.");
  return nullptr;
}
