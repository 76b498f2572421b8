#include "ts/tsShape.h"

#include "console/console.h"

ResourceInstance *TSShape::createFromStream(Stream &)
{
  Con::errorf("TSShape::createFromStream: shape files cannot be read yet.");
  return nullptr;
}
