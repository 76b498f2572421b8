// The terrain's border pieces show the shape of an image data block, and
// wait in the shape batch while the scene defers its draws.
#include <cmath>

#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "game/shapeBatch.h"
#include "game/shapeImage.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"
#include "ts/tsShapeInstance.h"

namespace {

bool imageShape(SimObject *datablock, Resource<TSShape> &shape)
{
  const ShapeBaseImageData *image = dynamic_cast<ShapeBaseImageData *>(datablock);
  if (!image || !image->shapeResource.isValid())
    return false;
  shape = image->shapeResource;
  return true;
}

// The piece as the terrain draws it: moved, turned about z as GL turns by
// degrees, scaled; unlit (GL lighting off), which the batch gets as an
// ambient of half, the colour the shape sends unlit.
bool queuePiece(TSShapeInstance &instance, const TerrainGameData::BorderPiece &piece, const TerrainBlock *block,
                SceneState *state)
{
  if (!ShapeBatch::deferring() || glIsEnabled(GL_LIGHTING))
    return false;
  const F32 radians = F32(F64(piece.turn) * M_PI / 180.0);
  const F32 c = std::cos(radians), s = std::sin(radians), k = piece.scale;
  MatrixF toWorld(true);
  toWorld.m[0] = c * k, toWorld.m[1] = -s * k, toWorld.m[3] = piece.x;
  toWorld.m[4] = s * k, toWorld.m[5] = c * k, toWorld.m[7] = piece.y;
  toWorld.m[10] = k, toWorld.m[11] = piece.z;
  ShapeBatch::Light unlit;
  unlit.toLight.set(0.0f, 0.0f, 1.0f);
  for (U32 i = 0; i < 3; i++) {
    unlit.ambient[i] = 0.5f;
    unlit.diffuse[i] = 0.0f;
  }
  const ShapeBatch::View view = ShapeBatch::currentView(state, block);
  const F32 fog = TSShapeInstance::smSkipFog ? 0.0f : tsFogAmount();
  return ShapeBatch::add(instance, view, toWorld, &unlit, 1, fog, TextureManager::useSmallTextures);
}

struct BorderShapeHook {
  BorderShapeHook()
  {
    TerrainGameData::borderHooks().imageShape = imageShape;
    TerrainGameData::borderHooks().queuePiece = queuePiece;
  }
} gBorderShapeHook;

} // namespace
