/*
 * Turns a placed object into a decal on the surface its z axis points at, with the ray cast on the
 * server and the decal made on each client. Moves, edits and the first pack run project(), which
 * stores the hit and marks the object dirty; packUpdate() sends the hit and unpackUpdate() passes
 * it to placeDecal(). The decal is filed under the object's id, so it can be replaced or removed
 * without a handle to it. The two console functions add decals directly, with no projector and no
 * key.
 */
#include "game/lighting/lkDecalProjector.h"

#include <cstdio>

#include "collision/collision.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "game/fx/fxCommon.h"
#include "dgl/dgl.h"
#include "game/missionMarker.h"
#include "platform/platformGL.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/sceneState.h"

IMPLEMENT_CO_NETOBJECT_V1(lkDecalProjector);

namespace {
// Terrain and interiors take decals.
constexpr U32 kDecalMask = 0xA0;

// Components that fail to parse keep the value the caller put in v, so callers preset their
// defaults: "2" read into a scale of (1, 1, 1) gives (2, 1, 1).
void readVector(const char *text, Point3F &v) { std::sscanf(text, "%f %f %f", &v.x, &v.y, &v.z); }

U32 ownerKey(const lkDecalProjector *projector) { return U32(projector->getId()); }
} // namespace

lkDecalProjector::lkDecalProjector()
{
  mTypeMask |= 0x1;
  addNetFlags(ScopeAlways | Ghostable);
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
}

void lkDecalProjector::initPersistFields()
{
  Parent::initPersistFields();
  addField("dataBlock", TypeDecalDataPtr, Offset(mDecalData, lkDecalProjector));
}

bool lkDecalProjector::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  return true;
}

void lkDecalProjector::onRemove()
{
  if (isClientObject() && gDecalManager)
    gDecalManager->removeDecalsByKey(ownerKey(this));
  removeFromScene();
  Parent::onRemove();
}

void lkDecalProjector::setTransform(const MatrixF &mat)
{
  // Nothing is cast before the object is registered; the first packUpdate() makes up for that.
  Parent::setTransform(mat);
  if (isProperlyAdded())
    project();
}

void lkDecalProjector::inspectPostApply()
{
  Parent::inspectPostApply();
  project();
}

void lkDecalProjector::project()
{
  // The old hit is cleared first, so a miss leaves mHasHit false rather than keeping a stale
  // point.
  mHasHit = false;
  mHitPoint.set(0, 0, 0);
  mHitNormal.set(0, 0, 0);
  if (!isServerObject())
    return;
  const Point3F start = getPosition();
  Point3F along(0, 0, 100);
  // mulV rotates without translating, so this is an offset of 100 units along the object's own z
  // axis, to be added to its position.
  getTransform().mulVInPlace(along);
  RayHit hit;
  if (!gServerContainer.castRay(start, start + along, kDecalMask, &hit)) {
    Con::errorf("Error in _lkDropDecal: no drop object found.");
    // A miss is sent as well, so that clients take away the decal of the previous hit.
    setDirtyBits(0xFFFFFFFF);
    return;
  }
  mHitPoint = hit.point;
  mHitNormal = hit.normal;
  mHasHit = true;
  setDirtyBits(0xFFFFFFFF);
}

U32 lkDecalProjector::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // onAdd() casts no ray, so the server does it here, before mHasHit is written below. The flag
  // belongs to the object, not the connection: later clients get the stored hit.
  if (mFirstPack && isServerObject()) {
    mFirstPack = false;
    project();
  }
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The mask is not consulted: each update carries the transform, the hit and the data block, and
  // unpackUpdate() must read them in this order.
  stream->writeAffineTransform(mObjToWorld);
  if (stream->writeFlag(mHasHit))
    for (F32 v : {mHitPoint.x, mHitPoint.y, mHitPoint.z, mHitNormal.x, mHitNormal.y, mHitNormal.z})
      stream->write(v);
  writeFxDataBlockRef(stream, mDecalData);
  return retMask;
}

void lkDecalProjector::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  MatrixF transform;
  stream->readAffineTransform(transform);
  // The qualified call skips this class's setTransform(), whose project() does nothing on a client
  // but clear the hit.
  Parent::setTransform(transform);
  mHasHit = stream->readFlag();
  if (mHasHit)
    for (F32 *v : {&mHitPoint.x, &mHitPoint.y, &mHitPoint.z, &mHitNormal.x, &mHitNormal.y, &mHitNormal.z})
      stream->read(v);
  mDecalDataId = readFxDataBlockRef(stream);
  mDecalData = findFxDataBlock<DecalData>(mDecalDataId);
  placeDecal();
}

void lkDecalProjector::placeDecal()
{
  if (!mDecalData || !gDecalManager)
    return;
  // The old decal goes before the hit is tested, so an update without a hit ends with no decal.
  gDecalManager->removeDecalsByKey(ownerKey(this));
  if (!mHasHit)
    return;
  Point3F tangent;
  // Column 0 is the object's x axis; turning the projector about its z axis therefore turns the
  // decal on the surface.
  getTransform().getColumn(0, tangent);
  const Point3F scale = getScale();
  gDecalManager->addKeyedDecal(&mHitPoint, &tangent, mHitNormal, &scale, mDecalData, ownerKey(this));
}

bool lkDecalProjector::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // The projector has no shape of its own in play; only the mission editor gets the guide line.
  if (!gEditingMission || !takeRenderPass(state, stateKey) || !state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::End;
  state->insertRenderImage(image);
  return false;
}

void lkDecalProjector::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectProjection(this);
  glPushMatrix();
  dglMultMatrix(&getRenderTransform());
  glEnable(GL_BLEND);
  // ONE, ZERO overwrites what is behind, so the line is opaque although the image is queued as
  // translucent. It shows the ray's direction, not its reach: 10 units against 100.
  glBlendFunc(GL_ONE, GL_ZERO);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 1, 0, 1);
  glBegin(GL_LINES);
  glVertex3f(0, 0, 0);
  glVertex3f(0, 0, 10);
  glEnd();
  glDisable(GL_BLEND);
  glPopMatrix();
  state->endObjectProjection(viewport);
}

ConsoleFunction(_lkCreateDecal, void, 6, 6, "(position, tangent, normal, scale, decalData)")
{
  (void)argc;
  // An unknown name or an object of another class gives null, and the call then does nothing.
  DecalData *data = dynamic_cast<DecalData *>(Sim::findObject(argv[5]));
  if (!data || !gDecalManager)
    return;
  Point3F position(0, 0, 0), tangent(1, 0, 0), normal(0, 0, 1), scale(1, 1, 1);
  readVector(argv[1], position);
  readVector(argv[2], tangent);
  readVector(argv[3], normal);
  readVector(argv[4], scale);
  gDecalManager->addDecal(&position, &tangent, normal, &scale, data);
}

ConsoleFunction(_lkDropDecal, void, 6, 6, "(position, tangent, normal, scale, decalData)")
{
  (void)argc;
  DecalData *data = dynamic_cast<DecalData *>(Sim::findObject(argv[5]));
  if (!data || !gDecalManager)
    return;
  Point3F position(0, 0, 0), tangent(1, 0, 0), normal(0, 0, 1), scale(1, 1, 1);
  readVector(argv[1], position);
  readVector(argv[2], tangent);
  readVector(argv[3], normal);
  readVector(argv[4], scale);
  RayHit hit;
  // Casts straight down the world's z axis in the client's container; the decal takes the point
  // and normal of the surface found.
  if (!gClientContainer.castRay(position, position - Point3F(0, 0, 100), kDecalMask, &hit)) {
    Con::errorf("Error in _lkDropDecal: no drop object found.");
    return;
  }
  gDecalManager->addDecal(&hit.point, &tangent, hit.normal, &scale, data);
}
