/*
 * Helpers that effect objects call to queue a translucent image, to start and release particle
 * emitters, and to render a shape with fog and fade.
 */
#include "game/fx/fxCommon.h"

#include <cstdint>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "game/fx/particleEmitter.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"
#include "ts/tsShapeInstance.h"

void insertFxRenderImage(SceneState *state, SceneObject *obj, const void *sortKey)
{
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = obj;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Point;
  // The key is the low 32 bits of the address, so images that share a block get equal keys.
  image->textureSortKey = U32(reinterpret_cast<uintptr_t>(sortKey));
  state->setImageSortPoint(obj, image);
  state->insertRenderImage(image);
}

void startFxEmitters(SimObjectPtr<ParticleEmitter> *emitters, ParticleEmitterData *const *blocks, U32 count,
                     const char *owner)
{
  for (U32 i = 0; i < count; i++) {
    if (!blocks[i])
      continue;
    ParticleEmitter *emitter = new ParticleEmitter;
    emitter->onNewDataBlock(blocks[i]);
    // The slot is filled after registration succeeds; on failure the emitter is deleted here and
    // the slot keeps what it held.
    if (!emitter->registerObject()) {
      Con::warnf("Could not register emitter for particle of class: %s", owner);
      delete emitter;
      continue;
    }
    emitters[i] = emitter;
  }
}

void releaseFxEmitters(SimObjectPtr<ParticleEmitter> *emitters, U32 count)
{
  for (U32 i = 0; i < count; i++)
    if (emitters[i]) {
      emitters[i]->deleteWhenEmpty();
      emitters[i] = nullptr;
    }
}

void renderFxShape(TSShapeInstance *shape, SceneState *state, const RectI &viewport, F32 fog, F32 fade)
{
  shape->animate();
  shape->selectCurrentDetail();
  if (fade == 1.0f) {
    shape->setupFog(fog, state->getFogColor());
    shape->setAlphaAlways(1.0f);
  } else {
    // A fading shape takes the fog through its alpha instead of the fog colour: fog 0.25 and fade
    // 0.5 give an alpha of 0.375.
    shape->setupFog(0.0f, state->getFogColor());
    shape->setAlphaAlways((1.0f - fog) * fade);
  }
  shape->render();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  state->endObjectRender(viewport);
  dglResetRenderState();
}
