// ShapeBase's queries through its shape: ray casts against the
// line-of-sight details, polygon lists and hulls of the collision details,
// eye, mount and camera transforms, scoping and the collision callbacks.
#include <cmath>

#include "collision/abstractPolyList.h"
#include "console/core/consoleRegistration.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "game/shapeCollision.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/sky.h"
#include "ts/tsShapeInstance.h"

// ---------------------------------------------------------------------------
// ShapeBaseConvex

ShapeBaseConvex::ShapeBaseConvex() { mType = ShapeBaseConvexType; }

TSShapeInstance *ShapeBaseConvex::shapeInstance() const { return shapeBase->getShapeInstance(); }

// hullIndex selects an entry in the data block's list of collision details, and the result is the
// shape's own detail number. With indices {4, 6}, hullIndex 1 gives 6. A missing data block or an
// index outside the list gives -1.
S32 ShapeBaseConvex::detail() const
{
  const ShapeBaseData *data = shapeBase->getShapeData();
  return data && hullIndex >= 0 && hullIndex < data->collisionDetailIndices.size()
             ? data->collisionDetailIndices[hullIndex]
             : -1;
}

// ---------------------------------------------------------------------------
// Queries

bool ShapeBase::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  if (!mShapeData)
    return false;
  return ShapeCollision::castRay(mShapeInstance, mShapeData->losDetailIndices, start, end, info, this);
}

bool ShapeBase::buildPolyList(AbstractPolyList *polyList, const Box3F &, const SphereF &)
{
  if (!mShapeData)
    return false;
  return ShapeCollision::buildPolyList(mShapeInstance, mShapeData->collisionDetailIndices, polyList, this);
}

// Adds one hull to the caller's working list for each collision detail whose world box overlaps
// the query box. Several hulls can belong to the same object, told apart by hullIndex.
void ShapeBase::buildConvex(const Box3F &box, Convex *convex)
{
  if (!mShapeInstance || !mShapeData)
    return;
  // Old hulls are collected before new ones are linked, so repeated queries do not keep growing
  // the list.
  mConvexList.collectGarbage();
  if (!ShapeCollision::queryBoxOverlaps(this, box))
    return;
  for (S32 i = 0; i < mShapeData->collisionDetailIndices.size(); i++) {
    // The stored bounds are in unscaled object space. A copy is scaled per axis and then
    // transformed, in that order, because the scale applies along the object's axes and not the
    // world's.
    Box3F world = mShapeData->collisionDetailBounds[i];
    world.min.convolve(mObjScale);
    world.max.convolve(mObjScale);
    mObjToWorld.mul(world);
    // A hull already in the working list for this object and detail is not added again, so calling
    // this repeatedly with the same list creates no duplicates.
    if (!world.isOverlapped(box) ||
        ShapeCollision::inWorkingList(convex, ShapeBaseConvexType, this, &ShapeBaseConvex::hullIndex, i))
      continue;
    ShapeBaseConvex *hull = new ShapeBaseConvex;
    hull->mObject = this;
    hull->shapeBase = this;
    hull->hullIndex = i;
    // The hull keeps the unscaled object-space bounds, not the world box used for the overlap test
    // above.
    hull->box = mShapeData->collisionDetailBounds[i];
    hull->nodeTransform = ShapeCollision::hullNodeTransform(mShapeInstance, mShapeData->collisionDetailIndices[i]);
    // The hull is linked into the object's own list as well as the caller's working list. Nothing
    // here deletes it; the collectGarbage call at the start of a later query works on this list.
    mConvexList.linkConvex(hull);
    convex->addToWorkingList(hull);
  }
}

// ---------------------------------------------------------------------------
// Eye, mount and camera

static bool nodeMatrix(TSShapeInstance *si, S32 node, MatrixF &out)
{
  // Covers a missing instance, an unset node index such as -1 and an index past the end. On
  // failure out is left untouched, so callers must use the result before reading the matrix.
  if (!si || node < 0 || node >= si->mNodeTransforms.size())
    return false;
  out = si->mNodeTransforms[node];
  return true;
}

void ShapeBase::getEyeTransform(MatrixF *mat)
{
  MatrixF node;
  if (mShapeData && nodeMatrix(mShapeInstance, mShapeData->eyeNodeIndex, node))
    mat->mul(getTransform(), node);
  else
    *mat = getTransform();
}

void ShapeBase::getRenderEyeTransform(MatrixF *mat)
{
  MatrixF node;
  if (mShapeData && nodeMatrix(mShapeInstance, mShapeData->eyeNodeIndex, node))
    mat->mul(getRenderTransform(), node);
  else
    *mat = getRenderTransform();
}

// Only the node's position is scaled here, so the axes of the result keep their length. An invalid
// mount point or absent node falls back to the object's own transform.
void ShapeBase::getMountTransform(U32 mountPoint, MatrixF *mat)
{
  MatrixF node;
  if (mShapeData && mountPoint < ShapeBaseData::NumMountPoints &&
      nodeMatrix(mShapeInstance, mShapeData->mountNodeIndices[mountPoint], node)) {
    Point3F p = node.getPosition();
    p.convolve(mObjScale);
    node.setPosition(p);
    mat->mul(getTransform(), node);
    return;
  }
  *mat = getTransform();
}

void ShapeBase::getRenderMountTransform(U32 mountPoint, MatrixF *mat)
{
  MatrixF node;
  if (mShapeData && mountPoint < ShapeBaseData::NumMountPoints &&
      nodeMatrix(mShapeInstance, mShapeData->mountNodeIndices[mountPoint], node)) {
    Point3F p = node.getPosition();
    p.convolve(mObjScale);
    node.setPosition(p);
    // Unlike getMountTransform, the axes are scaled too, so geometry drawn with this matrix takes
    // on the object's scale. Each column is multiplied component by component, which applies the
    // scale after the node's rotation: with scale (2, 1, 1), the axis (1, 0, 0) becomes (2, 0, 0).
    for (S32 c = 0; c < 3; c++) {
      Point3F axis;
      node.getColumn(c, axis);
      axis.convolve(mObjScale);
      node.setColumn(c, axis);
    }
    mat->mul(getRenderTransform(), node);
    return;
  }
  *mat = getRenderTransform();
}

Point3F ShapeBase::getAIRepairPoint()
{
  // Tested here because getMountTransform would otherwise fall back to the object's transform. A
  // shape with no such node therefore reports the zero point and not its own position.
  if (!mShapeData || mShapeData->mountNodeIndices[ShapeBaseData::AIRepairNode] == -1)
    return Point3F(0.0f, 0.0f, 0.0f);
  MatrixF mat;
  getMountTransform(ShapeBaseData::AIRepairNode, &mat);
  return mat.getPosition();
}

void ShapeBase::getCameraParameters(F32 *min, F32 *max, Point3F *offset, MatrixF *rot)
{
  *min = mShapeData ? mShapeData->cameraMinDist : 0.2f;
  *max = mShapeData ? mShapeData->cameraMaxDist : 0.0f;
  offset->set(0.0f, 0.0f, 0.0f);
  rot->identity();
}

// A *pos of zero gives the eye view. Other values pull the camera back along the eye's forward
// axis by that share of max - min, then shorten the distance if something is in the way.
void ShapeBase::getCameraTransform(F32 *pos, MatrixF *mat)
{
  // On the server the node transforms are animated first, because the eye and camera nodes are
  // read from them below.
  if (isServerObject() && mShapeInstance)
    mShapeInstance->animateNodeSubtrees(true);
  if (*pos == 0.0f) {
    getRenderEyeTransform(mat);
    return;
  }
  F32 min, max;
  Point3F offset;
  MatrixF rot, eye;
  getCameraParameters(&min, &max, &offset, &rot);
  getRenderEyeTransform(&eye);
  mat->mul(eye, rot);
  Point3F forward;
  eye.getColumn(1, forward);
  // Column 1 of the eye matrix is its forward axis, and the minus sign points the offset
  // backwards. With min 2, max 10 and *pos 0.5, the camera moves back 4 units.
  const Point3F vp = forward * -((max - min) * *pos);
  Point3F start = getRenderPosition();
  MatrixF node;
  // The ray starts at the camera node when the shape has one, scaled like the mount points, and
  // otherwise at the object's render position.
  if (mShapeData && nodeMatrix(mShapeInstance, mShapeData->cameraNodeIndex, node)) {
    Point3F p = node.getPosition();
    p.convolve(mObjScale);
    getRenderTransform().mulP(p, start);
  }
  // The object's own collision is off during the cast, or the ray could strike the very shape it
  // starts in. The matching enableCollision must run whether or not anything was hit.
  disableCollision();
  RayHit hit;
  const Point3F end = start + vp + offset;
  const bool struck = getContainer() && getContainer()->castRay(start, end, ~(0x40u | 0x2u), &hit);
  enableCollision();
  if (struck) {
    const F32 len = vp.len();
    // The camera stops short of the surface. For a head-on hit at 0.5 along a vp of length 10, the
    // dot product is -10, so t becomes 0.5 - 0.1 = 0.4 and the camera sits 4 units back. At a
    // glancing angle the dot product nears zero and so does the correction.
    const F32 t = len > 0.0f ? hit.t + 0.1f * mDot(vp, hit.normal) / len : hit.t;
    // The correction can push t to zero or below when the obstacle is very close. The camera then
    // goes to the eye position and does not end up in front of the start point.
    if (t <= 0.0f)
      mat->setPosition(eye.getPosition());
    else
      mat->setPosition(start + offset + vp * t);
  } else {
    mat->setPosition(end);
  }
}

// ---------------------------------------------------------------------------
// Scoping

F32 ShapeBase::getUpdatePriority(ScopeQuery *camInfo, U32 updateMask, S32 updateSkips)
{
  // onScopeQuery stores this object as the query's camera, so the object a connection views from
  // gets a fixed priority and bypasses the parent's calculation.
  if (camInfo->camera == this)
    return 10.0f;
  return Parent::getUpdatePriority(camInfo, updateMask, updateSkips);
}

namespace {
struct ScopeKey {
  NetConnection *connection;
};
void scopeFound(SceneObject *object, void *key)
{
  // Objects that cannot be ghosted and those flagged ScopeAlways are passed over, so neither is
  // put in scope by this search.
  if (object->isGhostable() && !(object->getNetFlags() & NetObject::ScopeAlways))
    static_cast<ScopeKey *>(key)->connection->objectInScope(object);
}
} // namespace

void ShapeBase::onScopeQuery(NetConnection *connection, ScopeQuery *query)
{
  query->camera = this;
  if (GameConnection *game = dynamic_cast<GameConnection *>(connection)) {
    F32 fov;
    if (game->getControlCameraFov(&fov)) {
      // The query holds the half angle in radians: a field of view of 90 degrees becomes 45
      // degrees, about 0.785, with sine and cosine both near 0.707. If no field of view is
      // available, these three fields keep the values they came with.
      query->fov = mDegToRad(fov * 0.5f);
      query->sinFov = std::sin(query->fov);
      query->cosFov = std::cos(query->fov);
    }
  }
  MatrixF eye;
  getEyeTransform(&eye);
  query->pos = eye.getPosition();
  eye.getColumn(1, query->orientation);
  Sky *sky = gServerSceneGraph ? gServerSceneGraph->getCurrentSky() : nullptr;
  query->visibleDistance = sky ? sky->getVisibleDistance() : 1000.0f;
  // The viewing object is put in scope explicitly, so this does not depend on the scene search
  // finding it.
  connection->objectInScope(this);
  if (getSceneManager()) {
    getSceneManager()->scopeScene(query->pos, query->visibleDistance, connection);
  } else {
    ScopeKey key{connection};
    // With no scene manager, the server container's objects go through scopeFound with no distance
    // test, so visibleDistance does not limit this path.
    gServerContainer.findAllObjects(0xFFFFFFFF, scopeFound, &key);
  }
}

// ---------------------------------------------------------------------------
// Collision callbacks

void ShapeBase::onCollision(ShapeBase *object, const Point3F &velocity)
{
  if (isClientObject() || !mDataBlock || !object)
    return;
  char vel[100], len[32];
  dSprintf(vel, sizeof(vel), "%g %g %g", velocity.x, velocity.y, velocity.z);
  dSprintf(len, sizeof(len), "%g", velocity.len());
  char other[16];
  dSprintf(other, sizeof(other), "%d", object->getId());
  // The 5 counts the method name and the four strings after it, so it must change together with
  // the argument list. The data block receives the callback, and the object's id goes along to
  // identify the instance.
  Con::executeMethodV(mDataBlock, 5, "onCollision", getIdString(), other, vel, len);
}

void ShapeBase::onImpact(const Point3F &velocity)
{
  if (isClientObject() || !mDataBlock)
    return;
  char vel[100], len[32];
  dSprintf(vel, sizeof(vel), "%g %g %g", velocity.x, velocity.y, velocity.z);
  dSprintf(len, sizeof(len), "%g", velocity.len());
  // The "0" stands where onImpactObject passes the other object's id. Both call the same script
  // method, so its argument positions must match.
  Con::executeMethodV(mDataBlock, 5, "onImpact", getIdString(), "0", vel, len);
}

void ShapeBase::onImpactObject(SceneObject *object, const Point3F &velocity)
{
  if (isClientObject() || !mDataBlock || !object)
    return;
  char vel[100], len[32], other[16];
  dSprintf(vel, sizeof(vel), "%g %g %g", velocity.x, velocity.y, velocity.z);
  dSprintf(len, sizeof(len), "%g", velocity.len());
  dSprintf(other, sizeof(other), "%d", object->getId());
  Con::executeMethodV(mDataBlock, 5, "onImpact", getIdString(), other, vel, len);
}

// ---------------------------------------------------------------------------
// Script methods

static const char *formatTransform(const MatrixF &mat, U32 size)
{
  AngAxisF aa;
  aa.setFromMatrix(mat);
  const Point3F p = mat.getPosition();
  // The text goes into a console return buffer because a local array would be gone once the
  // function returns.
  char *buffer = Con::getReturnBuffer(size);
  dSprintf(buffer, size, "%g %g %g %g %g %g %g", p.x, p.y, p.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
  return buffer;
}

static const char *formatPoint(const Point3F &p, U32 size)
{
  char *buffer = Con::getReturnBuffer(size);
  dSprintf(buffer, size, "%g %g %g", p.x, p.y, p.z);
  return buffer;
}

ConsoleMethod(ShapeBase, getEyeVector, const char *, 2, 2, "()")
{
  MatrixF mat;
  object->getEyeTransform(&mat);
  Point3F v;
  mat.getColumn(1, v);
  return formatPoint(v, 100);
}

ConsoleMethod(ShapeBase, getEyePoint, const char *, 2, 2, "()")
{
  MatrixF mat;
  object->getEyeTransform(&mat);
  return formatPoint(mat.getPosition(), 100);
}

ConsoleMethod(ShapeBase, getEyeTransform, const char *, 2, 2, "()")
{
  MatrixF mat;
  object->getEyeTransform(&mat);
  return formatTransform(mat, 100);
}

ConsoleMethod(ShapeBase, getSlotTransform, const char *, 3, 3, "(slot)")
{
  const S32 slot = dAtoi(argv[2]);
  // The matrix starts as identity, so a slot outside the range yields the identity transform and
  // not an error.
  MatrixF mat(true);
  if (slot >= 0 && slot < ShapeBase::MaxMountedImages)
    object->getMountTransform(U32(slot), &mat);
  return formatTransform(mat, 200);
}

ConsoleMethod(ShapeBase, getAIRepairPoint, const char *, 2, 2, "()")
{
  return formatPoint(object->getAIRepairPoint(), 200);
}

ConsoleMethod(ShapeBase, getVelocity, const char *, 2, 2, "()") { return formatPoint(object->getVelocity(), 100); }

ConsoleMethod(ShapeBase, setVelocity, bool, 3, 3, "(velocity)")
{
  // The components start at zero because the scan leaves unread ones alone: "5" sets the velocity
  // to (5, 0, 0).
  Point3F v(0.0f, 0.0f, 0.0f);
  dSscanf(argv[2], "%g %g %g", &v.x, &v.y, &v.z);
  object->setVelocity(v);
  return true;
}

ConsoleMethod(ShapeBase, applyImpulse, bool, 4, 4, "(position, vector)")
{
  Point3F pos(0.0f, 0.0f, 0.0f), vec(0.0f, 0.0f, 0.0f);
  dSscanf(argv[2], "%g %g %g", &pos.x, &pos.y, &pos.z);
  dSscanf(argv[3], "%g %g %g", &vec.x, &vec.y, &vec.z);
  object->unusedHook(0);
  return true;
}

ConsoleMethod(ShapeBase, getCameraFov, F32, 2, 2, "()")
{
  // Client objects report 0, and setCameraFov likewise does nothing on them.
  return object->isServerObject() ? object->getCameraFov() : 0.0f;
}

ConsoleMethod(ShapeBase, setCameraFov, void, 3, 3, "(fov)")
{
  if (object->isServerObject())
    object->setCameraFov(F32(dAtof(argv[2])));
}
