// ShapeBase in the scene traversal: detail choice and render images for the
// shape and each mounted image, then drawing with fog, fade, environment
// map and polygon offset, and the dynamic shadow. Client objects only.
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "game/shadow.h"
#include "game/shadowBatch.h"
#include "game/shapeBatch.h"
#include "game/shapeImage.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneState.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

// Global switch read by setupEnvironmentMap; when false, no shape or mounted image gets an
// environment map, whatever its data block asks for.
bool gRenderEnvironmentMaps = true;

bool ShapeBase::usesSmallTextures(const Box3F &objBox, const Box3F &renderWorldBox, const Point3F &camera,
                                  F32 factor)
{
  const Point3F size = objBox.max - objBox.min;
  // The mean of the three box sides serves as the radius: a 2 by 2 by 5 box gives 3. The distance
  // runs to the nearest point of the world box, so a camera inside the box has distance zero,
  // which never selects small textures and never reaches the projection.
  const F32 radius = (size.x + size.y + size.z) / 3.0f;
  const F32 dist = (renderWorldBox.getClosestPoint(camera) - camera).len();
  return dist != 0.0f && dglProjectRadius(dist, radius) * factor < 0.0625f;
}

namespace {
bool isControlObject(ShapeBase *object)
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  return connection && connection->getControlObject() == object;
}

void installShadowDrawer()
{
  // The static initializer runs the installation on the first call only, so callers can invoke
  // this before each use of the shadow set.
  static const bool installed = (Shadow::installShadowDrawer(), true);
  (void)installed;
}

// A translucent image that carries only the shape's shadow is dropped on a
// frame no shadow of it falls (its sun shadow in the light maps, say).
bool shadowCarrierEmpty(const SceneRenderImage &image)
{
  ShapeBase *object = static_cast<ShapeBase *>(image.obj);
  return object->carriesOnlyShadow(image) && !object->drawsShadow();
}

// The same for a carrier queued while its shape carried only its shadow and
// was a caster in the light maps (emptyKey their stamp): empty while no
// light the maps do not hold casts, asked once a pass, with no look at the
// object while the light-map casters stay.
bool lightMapCarrierEmpty(const SceneRenderImage &image)
{
  static U64 pass = 0;
  static bool beside = true;
  // The answer about other lights is kept for the whole pass and refreshed when the pass number
  // changes, so many carriers share one query.
  if (pass != SceneState::emptyPass()) {
    pass = SceneState::emptyPass();
    beside = lkObjectShadows::lightsBesideLightMaps();
  }
  // The stamp was copied into the image when it was queued. If the light-map casters have changed
  // since, the stamps differ and the full test on the object decides instead.
  if (!beside && image.emptyKey == lkObjectShadows::lightMapCastersStamp())
    return true;
  return shadowCarrierEmpty(image);
}

// castsShadow: the object's own shape queues a translucent image even when
// it is opaque, because the shadow is drawn with the translucent image.
void queueImages(ShapeBase *object, SceneState *state, TSShapeInstance *si, F32 fade, S32 slot, U32 key,
                 S32 sortType, bool castsShadow = false)
{
  // The opaque image exists only at full fade. An unfaded shape with solid and translucent parts
  // queues two images; at fade 0.5 it queues just the translucent one, which then draws
  // everything.
  if (si->hasSolid() && fade == 1.0f) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = object;
    image->isTranslucent = false;
    image->textureSortKey = key;
    // A slot of -1 marks the object's own shape, and zero or above a mounted image. The render
    // functions branch on this sign.
    image->ownerIndex = slot;
    // The object's own shape may wait in the shape batch.
    image->mayDefer = slot < 0;
    if (slot < 0)
      image->warm = ShapeBase::warmRender;
    state->insertRenderImage(image);
  }
  if (fade != 1.0f || si->hasTranslucency() || castsShadow) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = object;
    image->isTranslucent = true;
    image->sortType = sortType;
    image->textureSortKey = key;
    image->ownerIndex = slot;
    image->mayDefer = castsShadow;
    if (castsShadow && slot < 0) {
      image->isEmpty = shadowCarrierEmpty;
      // carriesOnlyShadow reads isTranslucent and ownerIndex from the image, so both must be
      // filled in before this call. The cheaper emptiness test is used only if the object is
      // already a light-map caster; other carriers keep the general one.
      if (object->carriesOnlyShadow(*image) && object->getShadowSet().casterInLightMaps(object)) {
        image->isEmpty = lightMapCarrierEmpty;
        image->emptyKey = lkObjectShadows::lightMapCastersStamp();
      }
    }
    state->setImageSortPoint(object, image);
    state->insertRenderImage(image);
  }
}
} // namespace

bool ShapeBase::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // A repeated call with the same state and key queues nothing, so the images are not inserted
  // twice. Both values are recorded before the visibility test, which means a rejected object is
  // not tested again either.
  if (mLastPrepState == state && mLastPrepKey == stateKey)
    return false;
  mLastPrepState = state;
  mLastPrepKey = stateKey;
  const bool control = isControlObject(this);
  // The screen error is a global shared by all shape instances, so each way out below must restore
  // it.
  const F32 savedError = TSShapeInstance::smScreenError;
  // The player's own control object gets a very small error tolerance while its detail levels are
  // chosen.
  if (control)
    TSShapeInstance::smScreenError = 0.001f;
  if (!state->isObjectRendered(this)) {
    TSShapeInstance::smScreenError = savedError;
    return false;
  }
  mLastRenderFrame = renderFrameNumber;
  Point3F offset = getRenderPosition() - state->getCameraPosition();
  F32 dist = offset.len();
  // Keeps the distance used for fog and detail selection above zero when the camera sits on the
  // object.
  if (dist < 0.01f)
    dist = 0.01f;
  const F32 fog = state->computeFogFactor(dist, getRenderPosition().z - state->getCameraPosition().z);
  const F32 largest = getMax(mObjScale.x, getMax(mObjScale.y, mObjScale.z));
  // The largest axis decides: a scale of (1, 2, 4) gives 0.25. A scale with no positive axis
  // counts as 1, which avoids a division by zero.
  const F32 invScale = largest > 0.0f ? 1.0f / largest : 1.0f;
  if (mShapeInstance) {
    selectShapeDetail(mShapeInstance, dist, invScale);
    mShapeInstance->animate();
  }
  // This must follow selectShapeDetail, which picks the level tested here. Nearly full fog hides
  // other objects but never the control object; a negative detail means there is no level to draw,
  // and mounted images are then skipped along with the shape.
  if ((fog > 0.99f && !control) || !mShapeInstance || mShapeInstance->getCurrentDetail() < 0) {
    TSShapeInstance::smScreenError = savedError;
    return false;
  }
  // The shift ends the loop after the highest used slot. For the bits 101 it visits slots 0, 1 and
  // 2, and the test below skips slot 1 if it holds nothing to draw.
  for (U32 i = 0; mImageSlotsInUse >> i; i++) {
    MountedImage &image = mMountedImageList[i];
    if (!image.dataBlock || !image.shapeInstance)
      continue;
    // Mounted images use the distance and scale of the carrying shape, not ones of their own.
    selectShapeDetail(image.shapeInstance, dist, invScale);
    queueImages(this, state, image.shapeInstance, mFadeValue, S32(i), U32(uintptr_t(image.dataBlock)),
                getSortType());
  }
  TSShapeInstance::smScreenError = savedError;
  // Mixing the skin hash with the shape data's address gives shapes sharing both the same sort
  // key, so they can be grouped by texture. The last argument queues a shadow carrier even for a
  // fully opaque shape.
  queueImages(this, state, mShapeInstance, mFadeValue, -1, mSkinHash ^ U32(uintptr_t(mShapeData)), getSortType(),
              mShapeData && mShapeData->shadowEnable);
  onPrepRenderImageDone();
  return false;
}

// Draws one queued image, by one of three routes: shadow only, handed to the shape batch, or drawn
// directly. The direct route changes global GL, texture and mesh state and has to put all of it
// back before returning.
void ShapeBase::renderObject(SceneState *state, SceneRenderImage *image)
{
  // The translucent image of an unfaded shape with nothing translucent only
  // carries its shadow, which draws unlit: no lights to set up and reset.
  if (carriesOnlyShadow(*image)) {
    renderShadowOnly(state);
    return;
  }
  static const bool batchInstalled = (ShapeBatch::install(), true);
  (void)batchInstalled;
  // Only the opaque image of the object's own shape may join the batch. True means the image needs
  // no further work here; false means it must be drawn below.
  if (!image->isTranslucent && image->ownerIndex < 0 && queueInShapeBatch(state))
    return;
  // Waiting batches are drawn before this object changes lights and projection, so they neither
  // pick up its state nor lose their place in the order.
  ShapeBatch::flush();
  ShadowBatch::flush();
  state->flushDeferredDraws(); // a terrain waiting for the batch goes first
  beginObjectLights(this);
  const RectI viewport = state->beginObjectProjection(this);
  if (usesSmallTextures(mObjBox, getRenderWorldBox(), state->getCameraPosition()))
    TextureManager::useSmallTextures = true;
  const F32 alpha = mFadeValue;
  if (mShapeData && mShapeData->renderPolygonOffset) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(mShapeData->polygonOffsetLevel, mShapeData->polygonOffsetLevel);
  }
  // Unfaded, the opaque image draws the opaque parts and the translucent
  // image the translucent ones; fading draws everything at once.
  if (alpha == 1.0f) {
    TSShapeInstance::smRenderTranslucentOnly = image->isTranslucent;
    TSShapeInstance::smRenderSolidOnly = !image->isTranslucent;
  }
  // The global alpha of the instance this image draws: the shape's or the
  // mounted image's.
  TSShapeInstance *drawn = mShapeInstance;
  // An owner index beyond the slot array yields null, so the alpha calls around the drawing are
  // skipped.
  if (image->ownerIndex >= 0)
    drawn = image->ownerIndex < S32(MaxMountedImages) ? mMountedImageList[image->ownerIndex].shapeInstance : nullptr;
  if (alpha != 1.0f && drawn)
    drawn->setAlphaAlways(alpha);
  if (image->ownerIndex < 0)
    renderShape(state, image);
  else
    renderMountedImage(state, image);
  // The instance outlives this image, so its alpha is put back to 1 or the fade would carry over
  // into later draws.
  if (drawn)
    drawn->setAlphaAlways(1.0f);
  // These flags are static and affect every shape instance, so they are cleared even when the fade
  // left them unset.
  TSShapeInstance::smRenderTranslucentOnly = false;
  TSShapeInstance::smRenderSolidOnly = false;
  glDisable(GL_POLYGON_OFFSET_FILL);
  state->endObjectProjection(viewport);
  endObjectLights();
  dglResetRenderState();
  TextureManager::useSmallTextures = false;
}

// Sets the object's lights and copies the light manager's self-illumination settings into the mesh
// render state. Each call needs a matching endObjectLights, which switches the override off again.
void ShapeBase::beginObjectLights(SceneObject *object)
{
  gClientLightManager().setupObjectLights(object);
  TSMesh::RenderState &r = TSMesh::smRender;
  r.selfIlluminationOverride = LightManager::smAdaptiveSelfIllumination;
  if (r.selfIlluminationOverride)
    r.selfIlluminationColor = LightManager::smSelfIlluminationColor;
}

void ShapeBase::endObjectLights()
{
  TSMesh::smRender.selfIlluminationOverride = false;
  gClientLightManager().resetLights();
}

// True only for the unfaded translucent image of the object's own shape when the instance has
// nothing for the translucent pass. During a fade the same image draws the whole shape, so it does
// not qualify.
bool ShapeBase::carriesOnlyShadow(const SceneRenderImage &image) const
{
  return image.isTranslucent && image.ownerIndex < 0 && mFadeValue == 1.0f && mShapeInstance && drawsOnlyInstance() &&
         !mShapeInstance->drawsInTranslucentPass();
}

// Applies the same early conditions as renderShadow, so a carrier is not kept for a shape whose
// shadow would be refused there.
bool ShapeBase::drawsShadow()
{
  if (!mShapeData || !mShapeData->shadowEnable || !mShapeInstance)
    return false;
  installShadowDrawer();
  return mShadowSet.drawsAny(this, mShapeData->shadowCutoffLevel, SceneState::emptyPass());
}

// Prefetches, in steps, the memory that drawing will read. The order matters: step 1 follows
// pointers stored in the object, whose cache lines step 0 has requested. Later steps go to the
// shape batch, renumbered from zero.
void ShapeBase::warmRender(const SceneRenderImage &image, U32 step)
{
  const ShapeBase *object = static_cast<const ShapeBase *>(image.obj);
  if (step == 0) {
    const void *lines[] = {object,
                           &object->mTypeMask,
                           &object->mObjScale,
                           &object->mObjBox.max,
                           &object->mRenderObjToWorld,
                           &object->mRenderObjToWorld.m[12],
                           &object->mWorldBox,
                           &object->mRenderWorldBox,
                           &object->mGroundLightValid,
                           &object->mGroundLightCurrent,
                           &object->mGroundLightTime,
                           &object->mZoneRefHead,
                           &object->mNumCurrZones,
                           &object->mShapeData,
                           &object->mImageSlotsInUse,
                           &object->mShapeInstance};
    for (const void *line : lines)
      __builtin_prefetch(line);
    return;
  }
  const TSShapeInstance *instance = object->mShapeInstance;
  if (step == 1 && object->mZoneRefHead)
    __builtin_prefetch(object->mZoneRefHead);
  if (!instance)
    return;
  if (step == 1) {
    // One prefetch per 64 bytes covers the whole instance: a size of 200 would touch offsets 0,
    // 64, 128 and 192.
    for (size_t at = 0; at < sizeof(TSShapeInstance); at += 64)
      __builtin_prefetch(reinterpret_cast<const char *>(instance) + at);
    return;
  }
  ShapeBatch::warm(*instance, step - 2);
}

void ShapeBase::warmPrep(const SceneObject *sceneObject, U32 step)
{
  // The type mask must be checked before the cast, since the argument may be any scene object.
  if (!(sceneObject->getTypeMask() & ShapeBaseObjectType))
    return;
  const ShapeBase *object = static_cast<const ShapeBase *>(sceneObject);
  if (step == 0) {
    const void *lines[] = {&object->mNumCurrZones,    &object->mZoneRefHead,   &object->mTraversalState,
                           &object->mRenderObjToWorld.m[12], &object->mObjScale, &object->mShapeData,
                           &object->mImageSlotsInUse, &object->mShapeInstance, &object->mLastRenderFrame,
                           &object->mLastPrepState,   &object->mSkinHash,      &object->mShadowSet,
                           &object->mObjToWorld,      &object->mObjToWorld.m[12], &object->mWorldToObj,
                           &object->mWorldToObj.m[12], &object->mObjBox.max};
    for (const void *line : lines)
      __builtin_prefetch(line);
    return;
  }
  const TSShapeInstance *instance = object->mShapeInstance;
  if (step == 1) {
    if (object->mZoneRefHead)
      __builtin_prefetch(object->mZoneRefHead);
    if (instance)
      for (size_t at = 0; at < sizeof(TSShapeInstance); at += 64)
        __builtin_prefetch(reinterpret_cast<const char *>(instance) + at);
    return;
  }
  // This step reads members of the instance and so comes after step 1, which requested the
  // instance's memory.
  if (step == 2) {
    if (instance && instance->mDetailData)
      __builtin_prefetch(instance->mDetailData);
    if (object->mShapeData)
      __builtin_prefetch(&object->mShapeData->shadowEnable);
  }
}

// Tries to hand the opaque shape to the batch. False leaves the drawing to renderObject; true
// means it was taken, or that there was nothing to draw.
bool ShapeBase::queueInShapeBatch(SceneState *state)
{
  if (!ShapeBatch::deferring() || mFadeValue != 1.0f || !mShapeInstance || !drawsOnlyInstance() ||
      (mShapeData && mShapeData->renderPolygonOffset))
    return false;
  // One mounted image with something to draw is enough to keep the shape out of the batch.
  for (U32 i = 0; mImageSlotsInUse >> i; i++)
    if (mMountedImageList[i].dataBlock && mMountedImageList[i].shapeInstance)
      return false;
  if (!applyShapeDetail(mShapeInstance))
    return true; // nothing of the shape to draw
  // Run only to learn whether an environment map would apply. The flag is cleared at once and such
  // a shape is refused; renderShape then sets the map up again for itself.
  setupEnvironmentMap(mShapeInstance, state, mShapeData && mShapeData->emap);
  const bool environmentMap = mShapeInstance->mEnvironmentMapOn;
  mShapeInstance->mEnvironmentMapOn = false;
  if (environmentMap)
    return false;
  const Point3F offset = getRenderPosition() - state->getCameraPosition();
  // Fog has to be set before tsFogAmount is read further down.
  mShapeInstance->setupFog(state->computeFogFactor(offset.len(), offset.z), state->getFogColor());

  // The lights the object would get, as GL would hold them.
  LightManager &manager = gClientLightManager();
  manager.chooseObjectLights(this);
  const std::vector<LightInfo *> &best = manager.getBestLightList();
  ShapeBatch::Light lights[ShapeBatch::MaxLights];
  // Lights beyond the batch's limit are dropped, which also keeps the loop inside the fixed array.
  const U32 count = U32(std::min<size_t>(best.size(), ShapeBatch::MaxLights));
  bool directional = true;
  for (U32 i = 0; i < count; i++) {
    const LightInfo &light = *best[i];
    directional = directional && (light.mType == LightInfo::Vector || light.mType == LightInfo::Ambient);
    F32 ambient[4], diffuse[4];
    LightingModel::glColors(light, ambient, diffuse);
    // The stored direction is reversed so that it points from the surface to the light: a light
    // shining along (0, 0, -1) is held as (0, 0, 1).
    lights[i].toLight = -light.mDirection;
    lights[i].toLight.normalizeSafe();
    for (U32 k = 0; k < 3; k++) {
      lights[i].ambient[k] = ambient[k];
      lights[i].diffuse[k] = diffuse[k];
    }
  }
  // The chosen lights are released before either outcome, once their values have been copied. A
  // single light that is neither Vector nor Ambient sends the shape back to direct drawing.
  manager.clearObjectLights();
  if (!directional)
    return false;

  const F32 fog = TSShapeInstance::smSkipFog ? 0.0f : tsFogAmount();
  mShapeInstance->animate();
  MatrixF toWorld = getRenderTransform();
  toWorld.scale(mObjScale);
  const ShapeBatch::View view = ShapeBatch::currentView(state, this);
  return ShapeBatch::add(*mShapeInstance, view, toWorld, lights, count, fog,
                         usesSmallTextures(mObjBox, getRenderWorldBox(), state->getCameraPosition()));
}

// Short path for shadow carriers: it sets up projection, texture size and detail, but no lights,
// alpha or polygon offset.
void ShapeBase::renderShadowOnly(SceneState *state)
{
  ShapeBatch::flush(); // the shapes the shadows may fall on come first
  const RectI viewport = state->beginObjectProjection(this);
  if (usesSmallTextures(mObjBox, getRenderWorldBox(), state->getCameraPosition()))
    TextureManager::useSmallTextures = true;
  const Point3F offset = getRenderPosition() - state->getCameraPosition();
  const F32 fog = state->computeFogFactor(offset.len(), offset.z);
  applyShapeDetail(mShapeInstance);
  renderShadow(offset.len(), fog);
  state->endObjectProjection(viewport);
  dglResetRenderState();
  TextureManager::useSmallTextures = false;
}

void ShapeBase::renderShape(SceneState *state, SceneRenderImage *image)
{
  if (!mShapeInstance)
    return;
  const Point3F offset = getRenderPosition() - state->getCameraPosition();
  const F32 fog = state->computeFogFactor(offset.len(), offset.z);
  if (applyShapeDetail(mShapeInstance)) {
    glPushMatrix();
    // The scale is multiplied in after the transform, so vertices are scaled along the object's
    // own axes before being rotated and moved.
    dglMultMatrix(&getRenderTransform());
    glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
    setupEnvironmentMap(mShapeInstance, state, mShapeData && mShapeData->emap);
    mShapeInstance->setupFog(fog, state->getFogColor());
    mShapeInstance->animate();
    mShapeInstance->render();
    // Cleared after drawing so that a later draw of this instance does not inherit the map.
    mShapeInstance->mEnvironmentMapOn = false;
    glPopMatrix();
  }
  // Outside the detail test, so the shadow is still attempted when the shape itself has nothing to
  // draw. The matrix has been popped by now, so the shape's transform and scale do not apply to
  // it.
  if (image->isTranslucent) {
    renderShadow(offset.len(), fog);
    ShadowBatch::flush(); // drawn in the state the shape left
  }
}

void ShapeBase::setupEnvironmentMap(TSShapeInstance *instance, SceneState *state, bool emap)
{
  // Switched off first, so each early return leaves the instance without a map and not with one
  // from an earlier draw.
  instance->mEnvironmentMapOn = false;
  instance->mEnvironmentMapAlpha = 1.0f;
  if (!emap || !gRenderEnvironmentMaps)
    return;
  TextureHandle map = state->getEnvironmentMap();
  if (!map)
    return;
  instance->mEnvironmentMap = map;
  instance->mEnvironmentMapOn = true;
}

void ShapeBase::renderMountedImage(SceneState *state, SceneRenderImage *image)
{
  const U32 slot = U32(image->ownerIndex);
  MountedImage &mounted = mMountedImageList[slot];
  if (!mounted.dataBlock || !mounted.shapeInstance || !applyShapeDetail(mounted.shapeInstance))
    return;
  const Point3F offset = getRenderPosition() - state->getCameraPosition();
  const F32 fog = state->computeFogFactor(offset.len(), offset.z);
  MatrixF mat;
  // This matrix supplies the image's whole placement; no separate scale call follows, unlike in
  // renderShape.
  getImageTransform(slot, &mat);
  glPushMatrix();
  dglMultMatrix(&mat);
  setupEnvironmentMap(mounted.shapeInstance, state, mounted.dataBlock->emap);
  mounted.shapeInstance->setupFog(fog, state->getFogColor());
  mounted.shapeInstance->animate();
  mounted.shapeInstance->render();
  mounted.shapeInstance->mEnvironmentMapOn = false;
  glPopMatrix();
}

void ShapeBase::renderShadow(F32 dist, F32 fogAmount)
{
  if (!mShapeData || !mShapeData->shadowEnable || !mShapeInstance)
    return;
  // The drawer must be installed before the shadow set renders. drawsShadow makes the same call,
  // so whichever comes first does the work.
  installShadowDrawer();
  mShadowSet.render(this, mShapeInstance, dist, fogAmount, mShapeData->shadowSimpleLevel,
                    mShapeData->shadowCutoffLevel, mShapeData->shadowNodeIndex, mShapeData->shadowCanMove,
                    mShapeData->shadowCanAnimate, SceneState::emptyPass());
}
