/*
 * Loads a shape, puts it in the scene and serves collision, ray casts and drawing from it. onAdd
 * turns the shape name into a resource, an instance and two lists of detail numbers; the collision
 * and ray methods work from those lists, and drawing from the instance. A ghost's name, transform
 * and skin come from unpackUpdate, which can run before onAdd and again after it. Drawing takes
 * two steps: prepRenderImage picks a detail and queues images, and renderObject later draws each
 * one.
 */
#include "game/tsStatic.h"

#include "collision/abstractPolyList.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "game/gameConnection.h"
#include "game/objectLighting.h"
#include "game/shapeBase.h"
#include "game/shapeCollision.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "terrain/terrLightingProxy.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_NETOBJECT_V1(TSStatic);

// ---------------------------------------------------------------------------
// TSStaticConvex

TSStaticConvex::TSStaticConvex() { mType = TSStaticConvexType; }

TSShapeInstance *TSStaticConvex::shapeInstance() const { return pStatic->mShapeInstance; }

// Turns the hull's place in the owner's list into the shape's detail number: with collision
// details 2 and 5, index 1 gives 5 and index 2 gives -1.
S32 TSStaticConvex::detail() const
{
  return hullIndex >= 0 && hullIndex < pStatic->mCollisionDetails.size() ? pStatic->mCollisionDetails[hullIndex]
                                                                         : -1;
}

// ---------------------------------------------------------------------------
// TSStatic

TSStatic::TSStatic()
{
  mNetFlags |= Ghostable | ScopeAlways;
  mTypeMask |= StaticObjectType;
  mDirectionalGroundLight = false;
  mShapeName = StringTable->insert("");
}

TSStatic::~TSStatic()
{
  // The list owns the hulls linked in buildConvex, so they are freed here. After onRemove
  // mShapeInstance is already null and its delete does nothing.
  mConvexList.deleteList();
  delete mShapeInstance;
}

void TSStatic::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Media");
  addField("shapeName", TypeFilename, Offset(mShapeName, TSStatic));
  endGroup("Media");
  ObjectLighting::addFields<TSStatic>();
}

bool TSStatic::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (!mShapeName || !mShapeName[0]) {
    Con::errorf("TSStatic::onAdd: no shape name!");
    return false;
  }
  mShapeNameHash = _StringTable::hashString(mShapeName);
  mShapeHandle.assign(ResourceManager->load(mShapeName));
  if (!mShapeHandle.isValid() || !(TSShape *)mShapeHandle) {
    Con::errorf("TSStatic::onAdd: unable to load shape: %s", mShapeName);
    return false;
  }
  // A client fails on missing materials only if files were downloaded; otherwise it carries on
  // without them. The server never gets as far as the preload call.
  if (isClientObject() && !mShapeHandle->preloadMaterialList() && NetConnection::filesWereDownloaded())
    return false;
  mObjBox = mShapeHandle->bounds;
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  mShapeInstance = new TSShapeInstance(mShapeHandle, isClientObject());
  // A skin that arrived before the instance existed has waited in the handle; it is applied now
  // and the handle emptied.
  if (!mSkinNameHandle.isNull()) {
    if (mSkinNameHandle.getString())
      mShapeInstance->reSkin(mSkinNameHandle.getString());
    mSkinNameHandle = NetStringHandle();
  }
  findCollisionDetails(mShapeHandle, mCollisionDetails, mLOSDetails);
  // Asks for each accelerator up front, because buildConvex skips a detail whose accelerator slot
  // is still empty.
  for (S32 dl : mCollisionDetails)
    mShapeHandle->getAccelerator(dl);
  addToScene();
  TerrainLightingProxy::noteCasterUpdate(this, {});
  setDataField(StringTable->insert("receiveLMLighting"), nullptr, "0");
  return true;
}

void TSStatic::onRemove()
{
  mConvexList.collectGarbage();
  // The caster state is read while the object is still in the scene with its instance, since both
  // are gone a few lines later.
  if (const TerrainLightingProxy::CasterState state = TerrainLightingProxy::casterState(this); state.casts)
    TerrainLightingProxy::noteCasterChange(state.box);
  removeFromScene();
  delete mShapeInstance;
  mShapeInstance = nullptr;
  Parent::onRemove();
}

void TSStatic::inspectPostApply()
{
  if (isServerObject())
    setDirtyBits(0xFFFFFFFFu);
  clampToMissionArea();
}

void TSStatic::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  setRenderTransform(mat);
}

void TSStatic::setSkinName(const char *name)
{
  if (isGhost())
    return;
  // Byte 1 followed by 42 looks up tagged string 42. An id of zero, or one the table does not
  // know, empties the handle.
  if (name && name[0] == 1) {
    const U32 id = U32(dAtoi(name + 1));
    mSkinNameHandle = id && gNetStringTable->lookupString(id) ? NetStringHandle(id) : NetStringHandle();
  } else if (name && name[0]) {
    mSkinNameHandle = NetStringHandle(name);
  } else {
    mSkinNameHandle = NetStringHandle();
  }
  setDirtyBits(SkinMask);
}

U32 TSStatic::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Transform, scale and name go out in every update whatever the mask; only lighting and skin
  // have flags. unpackUpdate must read the same fields in the same order or the rest of the stream
  // is misread.
  for (U32 i = 0; i < 16; i++)
    stream->write(mObjToWorld.m[i]);
  stream->write(mObjScale.x);
  stream->write(mObjScale.y);
  stream->write(mObjScale.z);
  stream->writeString(mShapeName);
  if (stream->writeFlag(mask & LightingMask)) {
    ObjectLighting::pack(*this, mLightIds, connection, stream);
  }
  if (stream->writeFlag(mask & SkinMask))
    connection->packTaggedString(stream, mSkinNameHandle);
  return retMask;
}

void TSStatic::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  // Created before anything changes and alive until the method returns, so it spans the whole
  // update.
  const TerrainLightingProxy::CasterUpdate watch(this);
  Parent::unpackUpdate(connection, stream);
  MatrixF mat;
  for (U32 i = 0; i < 16; i++)
    stream->read(&mat.m[i]);
  Point3F scale;
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
  char buffer[256];
  stream->readString(buffer);
  // A remote server's name is read on this machine: it stays inside the game folders.
  if (buffer[0] && connection->isNetworkConnection() && !ResManager::isValidWriteFileName(buffer)) {
    Con::errorf("TSStatic: the server's shape name '%s' leaves the game folders; ignored.", buffer);
    // Only the name is dropped: reading goes on, so the stream stays in step. An object not yet
    // added will then fail in onAdd for want of a name.
    buffer[0] = 0;
  }
  mShapeName = StringTable->insert(buffer);
  setScale(scale);
  setTransform(mat);
  if (stream->readFlag()) {
    ObjectLighting::unpack(*this, mLightIds, stream);
  }
  if (stream->readFlag()) {
    mSkinNameHandle = connection->unpackTaggedString(stream);
    if (isProperlyAdded() && mShapeInstance) {
      if (mSkinNameHandle.getString())
        mShapeInstance->reSkin(mSkinNameHandle.getString());
      mSkinNameHandle = NetStringHandle();
    }
  }
}

bool TSStatic::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  return ShapeCollision::castRay(mShapeInstance, mLOSDetails, start, end, info, this);
}

bool TSStatic::buildPolyList(AbstractPolyList *polyList, const Box3F &, const SphereF &)
{
  return ShapeCollision::buildPolyList(mShapeInstance, mCollisionDetails, polyList, this);
}

void TSStatic::buildConvex(const Box3F &box, Convex *convex)
{
  if (!mShapeInstance)
    return;
  mConvexList.collectGarbage();
  if (!ShapeCollision::queryBoxOverlaps(this, box))
    return;
  const TSShape *shape = mShapeInstance->getShape();
  for (S32 i = 0; i < mCollisionDetails.size(); i++) {
    const S32 dl = mCollisionDetails[i];
    // Skips details without an accelerator and hulls this caller's working list already holds, so
    // repeated queries add no duplicates.
    if (dl >= shape->detailCollisionAccelerators.size() || !shape->detailCollisionAccelerators[dl] ||
        ShapeCollision::inWorkingList(convex, TSStaticConvexType, this, &TSStaticConvex::hullIndex, i))
      continue;
    TSStaticConvex *hull = new TSStaticConvex;
    hull->mObject = this;
    hull->pStatic = this;
    hull->hullIndex = i;
    hull->box = mObjBox;
    hull->nodeTransform = ShapeCollision::hullNodeTransform(mShapeInstance, dl);
    mConvexList.linkConvex(hull);
    convex->addToWorkingList(hull);
  }
}

// Queues its images itself and returns false on every path. A shape with both solid and
// translucent parts gets two images, and the second is sorted by its own point so that it can
// blend in order.
bool TSStatic::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!mShapeInstance || !state->isObjectRendered(this))
    return false;
  const Point3F offset = getPosition() - state->getCameraPosition();
  F32 dist = offset.len();
  if (dist < 0.01f)
    dist = 0.01f;
  if (state->computeFogFactor(dist, offset.z) > 0.99f)
    return false;
  const F32 largest = getMax(mObjScale.x, getMax(mObjScale.y, mObjScale.z));
  // The inverse of the largest scale axis goes in: scale 1, 2, 4 passes 0.25. A largest axis of
  // zero or less passes 1, which avoids a division by zero.
  selectShapeDetail(mShapeInstance, dist, largest > 0.0f ? 1.0f / largest : 1.0f);
  if (mShapeInstance->getCurrentDetail() < 0)
    return false;
  if (mShapeInstance->hasSolid()) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = this;
    image->textureSortKey = mShapeNameHash;
    state->insertRenderImage(image);
  }
  if (mShapeInstance->hasTranslucency()) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = this;
    image->isTranslucent = true;
    image->sortType = SceneRenderImage::Point;
    image->textureSortKey = mShapeNameHash;
    state->setImageSortPoint(this, image);
    state->insertRenderImage(image);
  }
  return false;
}

void TSStatic::renderObject(SceneState *state, SceneRenderImage *image)
{
  if (!mShapeInstance || !applyShapeDetail(mShapeInstance))
    return;
  ShapeBase::beginObjectLights(this);
  const RectI viewport = state->beginObjectProjection(this);
  if (ShapeBase::usesSmallTextures(mObjBox, getWorldBox(), state->getCameraPosition()))
    TextureManager::useSmallTextures = true;
  glPushMatrix();
  dglMultMatrix(&mObjToWorld);
  glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  mShapeInstance->mEnvironmentMap = state->getEnvironmentMap();
  mShapeInstance->mEnvironmentMapOn = true;
  mShapeInstance->mEnvironmentMapAlpha = 1.0f;
  mShapeInstance->setAlphaAlways(1.0f);
  const Point3F offset = getPosition() - state->getCameraPosition();
  mShapeInstance->setupFog(state->computeFogFactor(offset.len(), offset.z), state->getFogColor());
  // These switches are static, shared by all instances: the image chooses which half is drawn, and
  // both must be cleared afterwards or the next shape would lose a half.
  TSShapeInstance::smRenderTranslucentOnly = image->isTranslucent;
  TSShapeInstance::smRenderSolidOnly = !image->isTranslucent;
  mShapeInstance->animate();
  mShapeInstance->render();
  TSShapeInstance::smRenderTranslucentOnly = false;
  TSShapeInstance::smRenderSolidOnly = false;
  TextureManager::useSmallTextures = false;
  glPopMatrix();
  ShapeBase::endObjectLights();
  dglResetRenderState();
  state->endObjectProjection(viewport);
}

ConsoleMethod(TSStatic, setSkinName, void, 3, 3, "(name)") { object->setSkinName(argv[2]); }
