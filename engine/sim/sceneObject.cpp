/*
 * Places an object in the world and keeps everything derived from that place in step. setTransform
 * is the centre: position, scale and inspector changes pass through it, and it rebuilds the
 * inverse, the world box and sphere, the zones, the container bins and the render copies. The
 * field validators repair values before they are used. Scene graph, zone and light work is reached
 * through sceneObjectHooks(), whose entries are tested before each call. The collision, render and
 * portal methods here are plain defaults for derived classes.
 */
#include "sim/sceneObject.h"

#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "console/core/typeValidators.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "console/core/mathTypes.h"
#include "platform/platformAssert.h"
#include "sim/netConnection.h"

#include <cmath>
#include <cstring>
#include <string>
#include "platform/hookList.h"

IMPLEMENT_CONOBJECT(SceneObject);

namespace {

// Field texts (a mission file's, a script's) that are no finite transform
// are refused with a line that names the object: what is not a finite
// number becomes 0 in a position and 1 in a scale, a scale is kept within
// +-MaxFieldScale, and a rotation that is not finite becomes none.
constexpr F32 MaxFieldScale = 1e6f;

// An object without a name is reported by its class name.
void refuseField(SimObject *object, const char *field, const char *what)
{
  Con::errorf("%s: the %s field %s.", object->getName() ? object->getName() : object->getClassName(), field, what);
}

// After every write of "position" the object moves there.
class PositionValidator : public TypeValidator {
public:
  // typePtr is the object's own matrix, already overwritten by the field. The position is checked
  // on a copy, and setPosition then runs even for a good value, because the inverse, the boxes and
  // the bins still belong to the old place.
  void validateType(SimObject *object, void *typePtr) override
  {
    SceneObject *scene = static_cast<SceneObject *>(object);
    const MatrixF *mat = static_cast<const MatrixF *>(typePtr);
    Point3F position = mat->getPosition();
    bool bad = false;
    for (F32 *c : {&position.x, &position.y, &position.z})
      if (!std::isfinite(*c)) {
        *c = 0.0f;
        bad = true;
      }
    if (bad)
      refuseField(object, "position", "holds a number that is not finite; 0 is taken for it");
    scene->setPosition(position);
  }
};
PositionValidator posValidator;

class RotationValidator : public TypeValidator {
public:
  // Repairs the matrix in place and goes no further; onAdd and inspectPostApply rebuild what
  // derives from it.
  void validateType(SimObject *object, void *typePtr) override
  {
    MatrixF *mat = static_cast<MatrixF *>(typePtr);
    for (S32 r = 0; r < 3; r++)
      for (S32 c = 0; c < 3; c++)
        if (!std::isfinite((*mat)(r, c))) {
          // identity() also wipes the translation, so the position is saved first and put back
          // after.
          const Point3F position = mat->getPosition();
          mat->identity();
          mat->setPosition(position);
          refuseField(object, "rotation", "is not a finite rotation; none is taken");
          return;
        }
  }
};
RotationValidator rotValidator;

class ScaleValidator : public TypeValidator {
public:
  // NaN or an infinity becomes 1 and 2000000 becomes 1000000. Zero and negative scales within the
  // limit pass unchanged.
  void validateType(SimObject *object, void *typePtr) override
  {
    Point3F *scale = static_cast<Point3F *>(typePtr);
    bool bad = false;
    for (F32 *c : {&scale->x, &scale->y, &scale->z}) {
      if (!std::isfinite(*c))
        *c = 1.0f, bad = true;
      else if (*c > MaxFieldScale)
        *c = MaxFieldScale, bad = true;
      else if (*c < -MaxFieldScale)
        *c = -MaxFieldScale, bad = true;
    }
    if (bad)
      refuseField(object, "scale", "holds a number that is not finite or past 1000000; it is kept within range");
  }
};
ScaleValidator scaleValidator;

const char *const PureZoneMessage = "Pure virtual (essentially) function called.  Should never execute this";
const char *const PurePortalMessage = "Error, (essentially) pure virtual function called.  Any object this is "
                                      "called on should override this function";

} // namespace

SceneObject::SceneObject() = default;

SceneObject::~SceneObject()
{
  // Out of every bin as well as the list, so no search meets a freed object.
  if (mContainer)
    mContainer->removeObject(this);
  else
    Container::Link::unlink();
}

void SceneObject::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Transform");
  // Position and rotation are two views of one matrix, so each validator has to leave the other's
  // part alone.
  addFieldWithValidator("position", TypeMatrixPosition, Offset(mObjToWorld, SceneObject), &posValidator);
  addFieldWithValidator("rotation", TypeMatrixRotation, Offset(mObjToWorld, SceneObject), &rotValidator);
  addFieldWithValidator("scale", TypePoint3F, Offset(mObjScale, SceneObject), &scaleValidator);
  addProtectedField("showMesh", TypeBool, Offset(mMeshShown, SceneObject), &setMeshShownField,
                    &passThroughFieldGet, 1, nullptr,
                    "When true, the object mesh will be rendered; otherwise, it will not be rendered.");
  endGroup("Transform");
}

bool SceneObject::setMeshShownField(void *object, const char *data)
{
  // setMeshShown stores the value and marks it for sending. Returning false tells the field system
  // not to write the member a second time.
  static_cast<SceneObject *>(object)->setMeshShown(dAtob(data));
  return false;
}

bool SceneObject::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Fields loaded before this point may have written the matrix and scale directly, so the
  // inverse, the box and the render copies are all made afresh here.
  mWorldToObj = mObjToWorld;
  mWorldToObj.inverse();
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  setStaticField("receiveSunLight", "1");
  setStaticField("useAdaptiveSelfIllumination", "1");
  setStaticField("customAmbientSelfIllumination", "0");
  receiveSunLight = true;
  return true;
}

void SceneObject::onRemove() { Parent::onRemove(); }

void SceneObject::inspectPostApply()
{
  // Server objects alone are re-applied. The fields have changed the members already; these calls
  // bring the derived state and the scale's dirty bit up to date.
  if (isServerObject()) {
    setTransform(mObjToWorld);
    setScale(mObjScale);
  }
  Parent::inspectPostApply();
}

// Collision disables are counted, so every lock needs its own unlock: two locks and one unlock
// leave collision off.
void SceneObject::setLocked(bool locked)
{
  Parent::setLocked(locked);
  if (locked)
    disableCollision();
  else
    enableCollision();
}

U32 SceneObject::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  U32 result = Parent::packUpdate(connection, mask, stream);
  // The first flag says whether the visibility is in this update, and the second is its value.
  // unpackUpdate must read them in the same order, right after the parent's data.
  if (stream->writeFlag(mask & MeshShownMask))
    stream->writeFlag(mMeshShown);
  return result;
}

void SceneObject::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    mMeshShown = stream->readFlag();
    // A hidden ghost does not collide; showing it clears every disable.
    if (!mMeshShown && mCollisionCount == 0)
      mCollisionCount = 1;
    else if (mMeshShown && mCollisionCount != 0)
      mCollisionCount = 0;
  }
}

bool SceneObject::isMeshShown() const { return mMeshShown; }

// Leaves the collision count alone at this end; the receiving end adjusts its own in unpackUpdate.
// Container::findObjects skips hidden objects by this flag.
void SceneObject::setMeshShown(bool shown)
{
  mMeshShown = shown;
  setDirtyBits(MeshShownMask);
}

void SceneObject::disableCollision() { mCollisionCount++; }

void SceneObject::enableCollision()
{
  // Stops at 0, so an enable without a matching disable does not cancel a later one.
  if (mCollisionCount > 0)
    mCollisionCount--;
}

void SceneObject::setTransform(const MatrixF &mat)
{
  mWorldToObj = mat;
  mObjToWorld = mat;
  mWorldToObj.inverse();
  // Has to come before the zones and the bins are updated, since updateBins files the object by
  // the new world box.
  resetWorldBox();
  const SceneObjectHooks &hooks = sceneObjectHooks();
  // The object leaves its old zones before it is put into those of its new place. An object in no
  // zone is not rezoned here.
  if (mSceneManager && mNumCurrZones != 0 && hooks.removeFromZones && hooks.rezone) {
    hooks.removeFromZones(mSceneManager, this);
    hooks.rezone(mSceneManager, this);
  }
  // Re-filed whether or not the object is zoned, so searches see the move.
  if (mContainer)
    mContainer->updateBins(this);
  // Marks the ghost's ground light as out of date, since it was sampled at the old place.
  if (isGhost())
    mGroundLightStale = true;
  // The render transform is the same matrix: its inverse and box are the
  // ones just made.
  mRenderObjToWorld = mObjToWorld;
  mRenderWorldToObj = mWorldToObj;
  mRenderWorldBox = mWorldBox;
  mRenderWorldSphere = mWorldSphere;
}

void SceneObject::setScale(const Point3F &scale)
{
  // Set before setTransform, which reaches resetWorldBox and multiplies the object box by this
  // scale.
  mObjScale = scale;
  // setTransform takes a reference and writes mObjToWorld; the copy keeps its argument apart from
  // what it changes.
  MatrixF copy(mObjToWorld);
  setTransform(copy);
  onScaleChanged();
  setDirtyBits(ScaleMask);
}

// Changes the render side alone, so an object can be drawn away from its real place while searches
// and collision still use the world box.
void SceneObject::setRenderTransform(const MatrixF &mat)
{
  mRenderWorldToObj = mat;
  mRenderObjToWorld = mat;
  mRenderWorldToObj.inverse();
  resetRenderWorldBox();
}

void SceneObject::buildConvex(const Box3F &, Convex *) {}

// The base class has no geometry and adds nothing, so containerBoxEmpty does not see an object
// whose class leaves this as it is.
bool SceneObject::buildPolyList(AbstractPolyList *, const Box3F &, const SphereF &) { return false; }

CollisionTreeNode *SceneObject::buildCollisionTree(DataChunker *, const Box3F &) { return nullptr; }

bool SceneObject::castRay(const Point3F &, const Point3F &, RayHit *) { return false; }

bool SceneObject::testSelectionVolume(const PlaneF[4], const Point3F[4]) { return false; }

// Start and end are in object space, and the box is unscaled. Each axis narrows the stretch of the
// segment that is inside, and the latest entry names the face hit. With a box of -1 to 1 and a
// segment along x from -3 to 3, x gives entry 1/3 and exit 2/3, so t is 1/3 and the normal is (-1,
// 0, 0) before rotation. On a miss, info is left untouched.
bool SceneObject::castRayOnBox(const Point3F &start, const Point3F &end, RayHit *info)
{
  F32 enter = -1.0f, exit = 1.0f;
  S32 face = 0;
  for (S32 a = 0; a < 3; a++) {
    const F32 s = start[a], e = end[a], mn = mObjBox.min[a], mx = mObjBox.max[a];
    F32 entryT, exitT;
    S32 side;
    if (e > s) {
      if (mn > e || mx < s)
        return false;
      // -1 means the segment starts within the box's range on this axis, so this axis names no
      // face.
      entryT = mn > s ? (mn - s) / (e - s) : -1.0f;
      exitT = mx < e ? (mx - s) / (e - s) : 1.0f;
      side = 1;
    } else {
      // Takes equal ends as well. Those that pass this test lie within the range, so neither
      // division below is reached with a zero divisor.
      if (mn > s || mx < e)
        return false;
      entryT = mx < s ? (s - mx) / (s - e) : -1.0f;
      exitT = mn > e ? (s - mn) / (s - e) : 1.0f;
      side = 0;
    }
    if (entryT > enter) {
      enter = entryT;
      // Matches the order of faceNormals: moving up an axis meets its low face, whose normal is
      // negative and has the odd index.
      face = 2 * a + side;
    }
    if (exitT < exit)
      exit = exitT;
    if (exit < enter)
      return false;
  }
  // Also refuses a segment that starts inside the box. NaN fails every
  // comparison above and ends here too.
  if (!(enter >= 0.0f))
    return false;
  static const Point3F faceNormals[6] = {Point3F(1, 0, 0),  Point3F(-1, 0, 0), Point3F(0, 1, 0),
                                         Point3F(0, -1, 0), Point3F(0, 0, 1),  Point3F(0, 0, -1)};
  info->t = enter;
  info->object = this;
  // mulV turns the normal as a direction, without the translation.
  mObjToWorld.mulV(faceNormals[face], info->normal);
  info->material = 0;
  return true;
}

void SceneObject::setPosition(const Point3F &pos)
{
  MatrixF mat(mObjToWorld);
  // Column 3 is the translation, so the rotation is kept.
  mat.setColumn(3, pos);
  setTransform(mat);
}

Point3F SceneObject::getVelocity() const { return Point3F(0.0f, 0.0f, 0.0f); }

void SceneObject::setVelocity(const Point3F &) {}

bool SceneObject::getOverlappingZones(SceneObject *, U32 *, U32 *numZones)
{
  // Reached when an object that is asked for its zones does not override this; the portal methods
  // below fail in the same way.
  AssertISV(false, PureZoneMessage);
  *numZones = 0;
  return false;
}

U32 SceneObject::getPointZone(const Point3F &)
{
  AssertISV(false, PurePortalMessage);
  return 0;
}

bool SceneObject::scopeObject(const Point3F &, F32, bool *) { return false; }

void SceneObject::renderObject(SceneState *, SceneRenderImage *) {}

bool SceneObject::prepRenderImage(SceneState *, U32, U32, bool) { return false; }

SceneObjectHooks &sceneObjectHooks()
{
  // Made on first use, so it exists even when start-up code in another file asks for it.
  static SceneObjectHooks hooks;
  return hooks;
}

bool SceneObject::onSceneAdd(SceneGraph *graph)
{
  // Set before rezone, so the hook already finds the object tied to its graph. onSceneRemove goes
  // the other way and clears it last.
  mSceneManager = graph;
  if (sceneObjectHooks().rezone)
    sceneObjectHooks().rezone(graph, this);
  return true;
}

void SceneObject::onSceneRemove()
{
  if (mSceneManager && sceneObjectHooks().removeFromZones)
    sceneObjectHooks().removeFromZones(mSceneManager, this);
  mSceneManager = nullptr;
}

void SceneObject::onScaleChanged() {}

void SceneObject::transformPortalView(U32, const MatrixF &, MatrixF *) { AssertISV(false, PurePortalMessage); }

void SceneObject::transformPortalPoint(U32, const Point3F &, Point3F *) { AssertISV(false, PurePortalMessage); }

bool SceneObject::computePortalFrustum(U32, const F64 *, F64, F64, const RectI &, F64 *, RectI &, bool)
{
  AssertISV(false, PurePortalMessage);
  return false;
}

void SceneObject::openPortal(U32, SceneState *, SceneState *) { AssertISV(false, PurePortalMessage); }

void SceneObject::closePortal(U32, SceneState *, SceneState *) { AssertISV(false, PurePortalMessage); }

void SceneObject::getPortalPlane(U32, PlaneF *) { AssertISV(false, PurePortalMessage); }

// sampleGroundLight: groundLight.cpp

LightInfo *SceneObject::getLightingCategory(LightManager *manager)
{
  return sceneObjectHooks().specialLight ? sceneObjectHooks().specialLight(manager, 1) : nullptr;
}

// Scales the object box first and then turns and moves it; the result is a box along the world
// axes that encloses the turned one. A box of -1 to 1 with scale (2, 1, 1) at x 10 and no rotation
// runs from 8 to 12 in x, and the sphere's radius is its half diagonal, about 2.45.
void SceneObject::resetWorldBox()
{
  Box3F box(mObjBox.min.x * mObjScale.x, mObjBox.min.y * mObjScale.y, mObjBox.min.z * mObjScale.z,
            mObjBox.max.x * mObjScale.x, mObjBox.max.y * mObjScale.y, mObjBox.max.z * mObjScale.z);
  mObjToWorld.mul(box);
  mWorldBox = box;
  mWorldSphere.center = mWorldBox.getCenter();
  mWorldSphere.radius = (mWorldBox.max - mWorldSphere.center).len();
}

void SceneObject::resetRenderWorldBox()
{
  Box3F box(mObjBox.min.x * mObjScale.x, mObjBox.min.y * mObjScale.y, mObjBox.min.z * mObjScale.z,
            mObjBox.max.x * mObjScale.x, mObjBox.max.y * mObjScale.y, mObjBox.max.z * mObjScale.z);
  mRenderObjToWorld.mul(box);
  mRenderWorldBox = box;
  mRenderWorldSphere.center = mRenderWorldBox.getCenter();
  mRenderWorldSphere.radius = (mRenderWorldBox.max - mRenderWorldSphere.center).len();
}

void SceneObject::setTypeMask(U32 mask)
{
  if (mask == mTypeMask)
    return;
  mTypeMask = mask;
  // Each bin reference keeps a copy of the mask, and searches test that copy first. Without the
  // recount a search for the new type would pass the object over.
  if (mContainer)
    mContainer->recountRefs(this);
}

Point3F SceneObject::getPosition() const { return mObjToWorld.getPosition(); }

Point3F SceneObject::getRenderPosition() const { return mRenderObjToWorld.getPosition(); }

void SceneObject::addToScene()
{
  // The container comes first and does not depend on the hooks, so searches find the object even
  // when no scene graph is set up. removeFromScene undoes the two in reverse order.
  Container *container = isGhost() ? &gClientContainer : &gServerContainer;
  container->addObject(this);
  const SceneObjectHooks &hooks = sceneObjectHooks();
  SceneGraph *graph = hooks.sceneGraphOf ? hooks.sceneGraphOf(isGhost()) : nullptr;
  if (graph && hooks.addObjectToScene)
    hooks.addObjectToScene(graph, this);
}

void SceneObject::removeFromScene()
{
  if (mSceneManager && sceneObjectHooks().removeObjectFromScene)
    sceneObjectHooks().removeObjectFromScene(mSceneManager, this);
  if (mContainer)
    mContainer->removeObject(this);
}

void SceneObject::clampToMissionArea()
{
  SimObject *area = Sim::findObject("MissionArea");
  if (!area)
    return;
  // The area's rectangle is read from its "area" field ("x y width height").
  const char *text = area->getDataField(StringTable->insert("area"), nullptr);
  S32 x = 0, y = 0, width = 0, height = 0;
  // All four numbers are required; with fewer the object stays where it is.
  if (!text || dSscanf(text, "%d %d %d %d", &x, &y, &width, &height) != 4)
    return;
  Point3F p = getPosition();
  // The reach of the scaled box on each side of the position. Rotation is not counted in.
  const F32 sxMax = mObjScale.x * mObjBox.max.x, syMax = mObjScale.y * mObjBox.max.y;
  const F32 sxMin = mObjScale.x * mObjBox.min.x, syMin = mObjScale.y * mObjBox.min.y;
  // An object wider than the area on an axis (the terrain, a sea) cannot be
  // held by it and keeps its place on that axis.
  const Point3F at = p;
  if (sxMax - sxMin <= F32(width)) {
    // For an area from 0 to 100 and a reach of 2 each way, x 99 would touch 101 and moves to 98,
    // while x -5 moves to 2.
    if (p.x + sxMax > F32(x + width))
      p.x = F32(x + width) - sxMax;
    if (p.x + sxMin < F32(x))
      p.x = F32(x) - sxMin;
  }
  if (syMax - syMin <= F32(height)) {
    if (p.y + syMax > F32(y + height))
      p.y = F32(y + height) - syMax;
    if (p.y + syMin < F32(y))
      p.y = F32(y) - syMin;
  }
  // An object already inside is left alone, which saves rebuilding its boxes and bins.
  if (p != at)
    setPosition(p);
}

// Turns the names in lightGroupName, split at semicolons, into ghost indices for one connection.
// The list is rebuilt on each call, so mLightIds fits the connection passed last.
void SceneObject::resolveLightGroupGhosts(NetConnection *connection)
{
  auto isLight = [](SimObject *object) {
    return sceneObjectHooks().isLightObject && sceneObjectHooks().isLightObject(object);
  };
  mLightIds.clear();
  if (!lightGroupName || !lightGroupName[0])
    return;
  std::string names(lightGroupName);
  size_t start = 0;
  // "a;;b" gives "a", an empty piece that is skipped, and "b". After the last piece start is the
  // size plus 1, which ends the loop.
  while (start <= names.size()) {
    size_t stop = names.find(';', start);
    if (stop == std::string::npos)
      stop = names.size();
    const std::string piece = names.substr(start, stop - start);
    start = stop + 1;
    if (piece.empty())
      continue;
    SimObject *found = Sim::findObject(piece.c_str());
    if (!found)
      continue;
    Vector<NetObject *> lights;
    // A group gives its direct members that are lights. A group nested inside it is not opened.
    if (SimGroup *group = dynamic_cast<SimGroup *>(found)) {
      for (SimObject *member : *group) {
        if (isLight(member))
          lights.push_back(static_cast<NetObject *>(member));
      }
    } else if (isLight(found)) {
      lights.push_back(static_cast<NetObject *>(found));
    }
    for (NetObject *light : lights) {
      const S32 index = connection->getGhostIndex(light);
      // A negative index means the light has no ghost on this connection, so it is left out.
      if (index >= 0)
        mLightIds.push_back(index);
    }
  }
}

// The range has meaning only when the result is true; without bin references it may be left from
// an earlier filing. An end may lie past BinCount when the object crosses the grid's edge.
bool SceneObject::getBinRange(U32 &minX, U32 &maxX, U32 &minY, U32 &maxY) const
{
  minX = mBinMinX, maxX = mBinMaxX, minY = mBinMinY, maxY = mBinMaxY;
  return mBinRefHead != nullptr;
}

KV_DECLARE_HOOK_TABLE(sceneObjectHooks(), sceneGraphOf, addObjectToScene, removeObjectFromScene, rezone, removeFromZones, specialLight, isLightObject);
