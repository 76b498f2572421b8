/*
 * Draws animated, fading shapes for effects on the client, and gives a networked static shape the
 * means to report itself to a choreographer. A vfxModelData loads the shape and carries the
 * settings; a vfxModel builds its own instance of that shape in onAdd, so the data block must be
 * set by then. Each frame prepRenderImage picks a detail level and queues one or two images, and
 * renderObject draws them with the same alpha rule. A vfxStaticShape sends its choreographer's id
 * and a name in the first update, and its client side keeps looking until that choreographer is
 * found.
 */
#include "vfx/choreo/vfxModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/fxCommon.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneState.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"
#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxEffectData.h"
#include "vfx/vfx.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxModelData);
IMPLEMENT_CO_NETOBJECT_V1(vfxModel);
IMPLEMENT_CO_NETOBJECT_V1(vfxStaticShape);

S32 TypevfxModelDataPtr = -1;
static DataBlockPtrType<vfxModelData> gModelPtr(&TypevfxModelDataPtr, "TypevfxModelDataPtr", "vfxModelData");

vfxModelData::vfxModelData() { shapeFile = sequence = vfx::noName(); }

void vfxModelData::initPersistFields()
{
  Parent::initPersistFields();
  addField("shapeFile", TypeFilename, Offset(shapeFile, vfxModelData));
  addField("sequence", TypeFilename, Offset(sequence, vfxModelData));
  addField("sequenceRate", TypeF32, Offset(sequenceRate, vfxModelData));
  addField("alphaMult", TypeF32, Offset(alphaMult, vfxModelData));
  addField("useVertexAlpha", TypeBool, Offset(useVertexAlpha, vfxModelData));
  addField("forceOnMaterialFlags", TypeS32, Offset(forceOnMaterialFlags, vfxModelData));
  addField("forceOffMaterialFlags", TypeS32, Offset(forceOffMaterialFlags, vfxModelData));
  addField("receiveSunLight", TypeBool, Offset(receiveSunLight, vfxModelData));
  addField("receiveLMLighting", TypeBool, Offset(receiveLMLighting, vfxModelData));
  addField("useAdaptiveSelfIllumination", TypeBool, Offset(useAdaptiveSelfIllumination, vfxModelData));
  addField("useCustomAmbientLighting", TypeBool, Offset(useCustomAmbientLighting, vfxModelData));
  addField("customAmbientSelfIllumination", TypeBool, Offset(customAmbientSelfIllumination, vfxModelData));
  addField("customAmbientLighting", TypeColorF, Offset(customAmbientLighting, vfxModelData));

  // Scripts can combine these for the two force fields: SelfIlluminating with Additive is 32 + 8 =
  // 40. AuxiliaryMap is the three map-only bits together.
  const struct {
    const char *name;
    U32 value;
  } flags[] = {{"S_Wrap", 1},
               {"T_Wrap", 2},
               {"Translucent", 4},
               {"Additive", 8},
               {"Subtractive", 16},
               {"SelfIlluminating", 32},
               {"NeverEnvMap", 64},
               {"NoMipMap", 128},
               {"MipMap_ZeroBorder", 256},
               {"IflMaterial", 0x8000000},
               {"IflFrame", 0x10000000},
               {"DetailMapOnly", 0x20000000},
               {"BumpMapOnly", 0x40000000},
               {"ReflectanceMapOnly", 0x80000000},
               {"AuxiliaryMap", 0xE0000000}};
  for (const auto &f : flags) {
    char name[64];
    dSprintf(name, sizeof(name), "$MaterialFlags::%s", f.name);
    // The top bit makes ReflectanceMapOnly and AuxiliaryMap negative as script integers. The bits
    // are kept, and onAdd casts the fields back to unsigned before using them.
    Con::setIntVariable(name, S32(f.value));
  }
}

bool vfxModelData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // The server needs no geometry, an empty name is allowed and gives a model without a shape, and
  // a shape already loaded is not loaded again.
  if (server || !shapeFile || !*shapeFile || shape.isValid())
    return true;
  shape.assign(ResourceManager->load(shapeFile));
  if (!shape.isValid() || !(TSShape *)shape) {
    dSprintf(errorBuffer, 256, "vfxModelData::load: Couldn't load shape \"%s\"", shapeFile);
    return false;
  }
  delete new TSShapeInstance(shape, true); // loads its materials
  return true;
}

void vfxModelData::packData(BitStream *stream)
{
  // The fields go out in the order unpackData reads them. Some booleans use writeBool and others
  // writeFlag, so a field moved or changed here must be changed the same way there;
  // receiveLMLighting goes last, apart from its neighbours in the field list.
  Parent::packData(stream);
  stream->writeString(shapeFile);
  stream->writeString(sequence);
  stream->write(sequenceRate);
  stream->write(alphaMult);
  vfxWire::writeBool(stream, useVertexAlpha);
  stream->write(forceOnMaterialFlags);
  stream->write(forceOffMaterialFlags);
  stream->writeFlag(receiveSunLight);
  stream->writeFlag(useAdaptiveSelfIllumination);
  stream->writeFlag(useCustomAmbientLighting);
  stream->writeFlag(customAmbientSelfIllumination);
  vfxWire::writeColourBytes(stream, customAmbientLighting);
  stream->writeFlag(receiveLMLighting);
}

void vfxModelData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  vfxWire::readString(stream, shapeFile);
  vfxWire::readString(stream, sequence);
  stream->read(&sequenceRate);
  stream->read(&alphaMult);
  useVertexAlpha = vfxWire::readBool(stream);
  stream->read(&forceOnMaterialFlags);
  stream->read(&forceOffMaterialFlags);
  receiveSunLight = stream->readFlag();
  useAdaptiveSelfIllumination = stream->readFlag();
  useCustomAmbientLighting = stream->readFlag();
  customAmbientSelfIllumination = stream->readFlag();
  vfxWire::readColourBytes(stream, customAmbientLighting);
  receiveLMLighting = stream->readFlag();
}

// ---- the model ------------------------------------------------------------------------------

vfxModel::vfxModel() { setNetFlags((getNetFlags() & ~U32(Ghostable)) | IsGhost); }

// The instance lives until here rather than until onRemove. It owns its threads, so mThread needs
// no delete.
vfxModel::~vfxModel() { delete mShapeInstance; }

bool vfxModel::onAdd()
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection || !Parent::onAdd())
    return false;
  if (mModelData)
    copyLightingFields(); // the scene object's start-up set its own
  TSShape *shape = mModelData ? (TSShape *)mModelData->shape : nullptr;
  if (shape) {
    mObjBox = shape->bounds;
    mShapeInstance = new TSShapeInstance(mModelData->shape, true);
    if (mModelData->sequence && *mModelData->sequence) {
      const S32 seq = shape->findSequence(mModelData->sequence);
      // An unknown sequence name is not an error: no thread is made and the model stands still.
      if (seq >= 0) {
        mThread = mShapeInstance->addThread();
        mShapeInstance->setTimeScale(mThread, mModelData->sequenceRate * mRateFactor);
        mShapeInstance->setSequence(mThread, seq, 0);
        const auto &vis = shape->sequences[seq].visMatters;
        // Remembered for getAlphaMode, which then fades through forced alpha.
        mSeqAnimatesVis = vis.testAll();
      }
    }
    if (mModelData->forceOnMaterialFlags || mModelData->forceOffMaterialFlags) {
      // The material list is shared with the shape, so the instance takes its own copy before
      // changing flags; otherwise every user of the shape would change. The "on" bits go in first
      // and the "off" bits come out after, so a bit in both ends up off: flags 4 with on 32 and
      // off 4 give 32.
      mShapeInstance->cloneMaterialList();
      if (TSMaterialList *list = mShapeInstance->getMaterialList())
        for (U32 i = 0; i < list->size(); ++i)
          list->setFlags(i, (list->getFlags(i) | U32(mModelData->forceOnMaterialFlags)) &
                              ~U32(mModelData->forceOffMaterialFlags));
    }
  } else {
    // Without a shape the model still needs bounds to stand in the scene, so it gets a box two
    // units wide.
    mObjBox.min.set(-1, -1, -1);
    mObjBox.max.set(1, 1, 1);
  }
  // Works from mObjBox, so it must follow both branches above, and it comes before the scene is
  // given the object.
  resetWorldBox();
  addToScene();
  connection->addObject(this);
  return true;
}

void vfxModel::onRemove()
{
  removeFromScene();
  Parent::onRemove();
}

bool vfxModel::onNewDataBlock(GameBaseData *dataBlock)
{
  auto *data = dynamic_cast<vfxModelData *>(dataBlock);
  if (!data || !Parent::onNewDataBlock(dataBlock))
    return false;
  mModelData = data;
  copyLightingFields();
  return true;
}

// Needs mModelData to be set; both callers make sure of it.
void vfxModel::copyLightingFields()
{
  receiveSunLight = mModelData->receiveSunLight;
  receiveLMLighting = mModelData->receiveLMLighting;
  useAdaptiveSelfIllumination = mModelData->useAdaptiveSelfIllumination;
  useCustomAmbientLighting = mModelData->useCustomAmbientLighting;
  customAmbientSelfIllumination = mModelData->customAmbientSelfIllumination;
  customAmbientLighting = mModelData->customAmbientLighting;
}

void vfxModel::advanceTime(F32 dt)
{
  // A thread exists only if onAdd made an instance, so testing it covers both pointers.
  if (mThread)
    mShapeInstance->advanceTime(dt, mThread);
}

void vfxModel::setSequenceRateFactor(F32 factor)
{
  // Stored even when there is no thread yet, so a factor set before onAdd is used there. A
  // sequenceRate of 2 with a factor of 0.5 plays at 1.
  mRateFactor = factor;
  if (mThread && mModelData)
    mShapeInstance->setTimeScale(mThread, factor * mModelData->sequenceRate);
}

// The product may pass 1: an alphaMult of 1.5 with a fade of 0.8 gives 1.2, which counts as
// unfaded until the fade falls below two thirds.
F32 vfxModel::getAlpha() const { return (mModelData ? mModelData->alphaMult : 1.0f) * mFade; }

vfxModel::AlphaMode vfxModel::getAlphaMode() const
{
  // ForcedAlpha is chosen when the sequence or the block's vertex alpha already varies the alpha;
  // otherwise the mesh fade override does the work.
  return mSeqAnimatesVis || (mModelData && mModelData->useVertexAlpha) ? ForcedAlpha : MeshFade;
}

bool vfxModel::usesSmallTextures(const Box3F &objBox, const Box3F &renderWorldBox, const Point3F &camera)
{
  return ShapeBase::usesSmallTextures(objBox, renderWorldBox, camera, 1.0f / 350.0f);
}

LightInfo *vfxModel::getLightingCategory(LightManager *manager)
{
  LightInfo *sun = Parent::getLightingCategory(manager);
  // The manager's default light counts as no sun, and special light 0 takes its place.
  return sun && sun != &LightManager::smDefaultLight ? sun : manager->getSpecialLight(0);
}

// Faded, one translucent image draws the whole shape; unfaded, an opaque
// image draws its solid objects and a translucent one its translucent ones.
bool vfxModel::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // Cleared first, so a model skipped by one of the exits below shows no images for the frame.
  mLastImages[0] = mLastImages[1] = 0;
  if (!mVisible || !takeRenderPass(state, stateKey) || !mShapeInstance || !state->isObjectRendered(this))
    return false;
  const Point3F offset = getRenderPosition() - state->getCameraPosition();
  // The floor keeps the distance above zero when the camera stands at the model's origin.
  const F32 d = std::max(offset.len(), 0.01f);
  // A model more than 99 percent lost in fog isn't worth drawing.
  if (state->computeFogFactor(d, offset.z) > 0.99f)
    return false;
  const Point3F &s = getScale();
  const F32 largest = std::max({s.x, s.y, s.z});
  // The largest axis decides: a scale of (1, 4, 2) passes 0.25. If no axis is above zero, 1 is
  // passed, which avoids a division by zero.
  selectShapeDetail(mShapeInstance, d, largest > 0.0f ? 1.0f / largest : 1.0f);
  // A negative detail means the shape has no level to draw at this size.
  if (mShapeInstance->getCurrentDetail() < 0)
    return false;
  const bool faded = getAlpha() < 1.0f;
  if (!faded && mShapeInstance->hasSolid()) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = this;
    // Only a sorting hint: models of the same data block get the same key and can be drawn
    // together. Losing the upper half of a 64-bit address does no harm to that.
    image->textureSortKey = U32(uintptr_t(mModelData));
    state->insertRenderImage(image);
    mLastImages[0] = 1;
  }
  if (faded || mShapeInstance->hasTranslucency()) {
    insertFxRenderImage(state, this, mModelData);
    mLastImages[1] = 1;
  }
  // False even when images were queued; the images carry the drawing, not the result.
  return false;
}

// With its own lights, projection and the scene's environment map; the
// part switches, the alpha and the small textures are put back after.
void vfxModel::renderObject(SceneState *state, SceneRenderImage *image)
{
  // Leaves before any lights, projection or matrix are set up, so there is nothing to undo.
  if (!mShapeInstance || !applyShapeDetail(mShapeInstance) || mShapeInstance->getCurrentDetail() < 0)
    return;
  LightManager &lights = gClientLightManager();
  lights.setupObjectLights(this);
  const RectI viewport = state->beginObjectProjection(this);
  if (usesSmallTextures(mObjBox, getRenderWorldBox(), state->getCameraPosition()))
    TextureManager::useSmallTextures = true;
  const F32 alpha = getAlpha();
  mShapeInstance->animate();
  glPushMatrix();
  dglMultMatrix(&getRenderTransform());
  // Scaling comes after the transform in the calls, so it acts on the vertices first, along the
  // model's own axes.
  glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  ShapeBase::setupEnvironmentMap(mShapeInstance, state, true);
  const Point3F offset = getRenderPosition() - state->getCameraPosition();
  const F32 fog = state->computeFogFactor(offset.len(), offset.z);
  // Unfaded, each of the two images draws only its own kind of object. Faded, both switches stay
  // off, so the single image draws solid and translucent objects together.
  if (alpha >= 1.0f) {
    TSShapeInstance::smRenderTranslucentOnly = image->isTranslucent;
    TSShapeInstance::smRenderSolidOnly = !image->isTranslucent;
  }
  const bool forced = getAlphaMode() == ForcedAlpha;
  // Alpha may lie outside 0 to 1, so 1.2 is drawn as 1.
  const F32 drawn = std::clamp(alpha, 0.0f, 1.0f);
  if (forced)
    mShapeInstance->setAlphaAlways(drawn);
  else
    TSMesh::smRender.overrideFade = drawn;
  mShapeInstance->setupFog(fog, state->getFogColor());
  mShapeInstance->render();
  // The mode was worked out once above, so the undo always matches what was set. The fade override
  // and the switches below are static and shared by all shapes; left set, they would alter the
  // next one drawn.
  if (forced)
    mShapeInstance->setAlphaAlways(1.0f);
  else
    TSMesh::smRender.overrideFade = 1.0f;
  mShapeInstance->mEnvironmentMapOn = false;
  TSShapeInstance::smRenderTranslucentOnly = false;
  TSShapeInstance::smRenderSolidOnly = false;
  TextureManager::useSmallTextures = false;
  glPopMatrix();
  state->endObjectProjection(viewport);
  lights.resetLights();
  dglResetRenderState();
}

// ---- the effect static shape ----------------------------------------------------------------

vfxStaticShape::vfxStaticShape() { mGhostName = vfx::noName(); }

// Call this before the object is first sent to a client: the id and name travel only with the
// initial update, so a later change would not reach existing ghosts.
void vfxStaticShape::init(U32 choreographerId, StringTableEntry ghostName)
{
  mChoreoId = choreographerId;
  mGhostName = ghostName ? ghostName : vfx::noName();
}

bool vfxStaticShape::onNewDataBlock(GameBaseData *dataBlock)
{
  auto *data = dynamic_cast<StaticShapeData *>(dataBlock);
  if (!data || !Parent::onNewDataBlock(dataBlock))
    return false;
  // Read by name, as "sequence" may be a field added in script. This follows the parent's call,
  // which makes the shape instance; a missing or unknown sequence leaves the threads alone.
  const char *seqName = data->getDataField(StringTable->insert("sequence"), nullptr);
  if (seqName && *seqName && mShapeInstance) {
    const S32 seq = mShapeInstance->getShape()->findSequence(seqName);
    if (seq >= 0)
      setThreadSequence(0, seq, true);
  }
  return true;
}

void vfxStaticShape::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  if (!mGhostPending)
    return;
  // The ghost may arrive before its choreographer does, so the search is repeated each frame and
  // the flag is cleared only once the shape has been handed over.
  if (vfxChoreographer *choreo = vfx::findClientChoreographer(mChoreoId)) {
    choreo->setGhostConstraintObject(this, mGhostName);
    mGhostPending = false;
  }
}

bool vfxStaticShape::prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState)
{
  return mVisible && Parent::prepRenderImage(state, stateKey, startZone, modifyBaseZoneState);
}

U32 vfxStaticShape::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // The parent's part goes first, as in unpackUpdate, and its leftover mask is returned unchanged.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->write(mChoreoId);
    stream->writeString(mGhostName);
  }
  return retMask;
}

void vfxStaticShape::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    stream->read(&mChoreoId);
    vfxWire::readString(stream, mGhostName);
    // With no id or an empty name there is nothing to report, and advanceTime never searches.
    mGhostPending = mChoreoId != 0 && *mGhostName;
  }
}
