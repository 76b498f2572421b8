// The terrain's border pieces show the shape of an image data block.
#include "game/shapeImage.h"
#include "terrain/terrGameData.h"

namespace {

bool imageShape(SimObject *datablock, Resource<TSShape> &shape)
{
  const ShapeBaseImageData *image = dynamic_cast<ShapeBaseImageData *>(datablock);
  if (!image || !image->shapeResource.isValid())
    return false;
  shape = image->shapeResource;
  return true;
}

struct BorderShapeHook {
  BorderShapeHook() { TerrainGameData::borderHooks().imageShape = imageShape; }
} gBorderShapeHook;

} // namespace
