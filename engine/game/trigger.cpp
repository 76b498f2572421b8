/*
 * Detects game objects entering, staying in and leaving a convex volume and reports this to
 * script. The volume arrives as a script field, an interior record or a network update, and
 * setTriggerPolyhedron turns it into a bounding box and clipping planes. Each server tick tests
 * nearby objects for entry, while departures are checked only once per period. Events go to the
 * data block, whose default script methods pass them on to the other members of the trigger's
 * group. The occupant list is shared by these steps and is changed before each event is sent.
 */
#include "game/trigger.h"

#include <algorithm>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "interior/interiorInstance.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_DATABLOCK_V1(TriggerData);
IMPLEMENT_CO_NETOBJECT_V1(Trigger);

// ---- TypeTriggerPolyhedron ---------------------------------------------------------------

namespace {

// The edges of a box built from a corner and three vectors, as face 0,
// face 1, vertex 0, vertex 1.
constexpr S32 kBoxEdges[12][4] = {{0, 1, 0, 1}, {0, 4, 1, 5}, {0, 3, 5, 3}, {0, 2, 3, 0},
                                  {3, 2, 3, 6}, {2, 5, 6, 2}, {2, 1, 2, 0}, {4, 1, 1, 4},
                                  {1, 5, 4, 2}, {4, 5, 4, 7}, {3, 4, 5, 7}, {3, 5, 7, 6}};

// Through the point with the normal as given (not normalised).
PlaneF planeThrough(const Point3F &point, const Point3F &normal)
{
  // Because the normal keeps its length, distances to this plane are scaled by it. Point (0, 0, 2)
  // with normal (0, 0, 3) gives d = -6, so a point at z = 3 measures 3 rather than 1. The sign is
  // still right, and setTriggerPolyhedron needs only that.
  PlaneF plane;
  plane.x = normal.x;
  plane.y = normal.y;
  plane.z = normal.z;
  plane.d = -mDot(point, normal);
  return plane;
}

} // namespace

ConsoleType(TriggerPolyhedron, TypeTriggerPolyhedron, sizeof(Polyhedron))

ConsoleGetType(TypeTriggerPolyhedron)
{
  const Polyhedron *poly = static_cast<const Polyhedron *>(dptr);
  if (poly->pointList.empty())
    return "";
  const Point3F origin = poly->pointList[0];
  Point3F vecs[3] = {};
  U32 found = 0;
  // Recovers the three box vectors from the first three edges that touch vertex 0, whichever end
  // it is on. If fewer are found, the remaining vectors stay zero.
  for (const Polyhedron::Edge &edge : poly->edgeList) {
    if (found == 3)
      break;
    S32 other = -1;
    if (edge.vertex[0] == 0)
      other = edge.vertex[1];
    else if (edge.vertex[1] == 0)
      other = edge.vertex[0];
    if (other >= 0 && other < S32(poly->pointList.size()))
      vecs[found++] = poly->pointList[other] - origin;
  }
  char *buffer = Con::getReturnBuffer(1024);
  // In kBoxEdges the edges at vertex 0 lead to vertices 1, 3 and 2, so vecs holds u, w, v.
  // Printing 0, 2, 1 restores the u, v, w order that the setter reads.
  dSprintf(buffer, 1024, "%7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f", origin.x,
           origin.y, origin.z, vecs[0].x, vecs[0].y, vecs[0].z, vecs[2].x, vecs[2].y, vecs[2].z, vecs[1].x,
           vecs[1].y, vecs[1].z);
  return buffer;
}

ConsoleSetType(TypeTriggerPolyhedron)
{
  if (argc != 1) {
    Con::printf("(TypeTriggerPolyhedron) multiple args not supported for polyhedra");
    return;
  }
  Point3F o, u, v, w;
  // Parsing goes into locals and needs all twelve numbers, so a malformed string leaves the
  // existing polyhedron untouched.
  if (dSscanf(argv[0], "%g %g %g %g %g %g %g %g %g %g %g %g", &o.x, &o.y, &o.z, &u.x, &u.y, &u.z, &v.x, &v.y,
              &v.z, &w.x, &w.y, &w.z) != 12) {
    Con::printf("Bad polyhedron!");
    return;
  }
  Polyhedron *poly = static_cast<Polyhedron *>(dptr);
  // The corner numbering is fixed, since kBoxEdges refers to it: 1 to 3 are one vector away from
  // o, 4 to 6 two vectors, and 7 is the opposite corner.
  poly->pointList.setSize(8);
  poly->pointList[0] = o;
  poly->pointList[1] = o + u;
  poly->pointList[2] = o + v;
  poly->pointList[3] = o + w;
  poly->pointList[4] = o + u + v;
  poly->pointList[5] = o + u + w;
  poly->pointList[6] = o + v + w;
  poly->pointList[7] = o + u + v + w;
  const Point3F &far = poly->pointList[7];
  poly->planeList.setSize(6);
  // Three planes pass through o and three through the far corner, in the face order kBoxEdges
  // uses. They face inward when u, v, w are right-handed: with u = x, v = y, w = z, w cross u is
  // +y, into the box. Turning v to -y leaves that normal at +y, now pointing outward, which is why
  // setTriggerPolyhedron checks each side itself.
  poly->planeList[0] = planeThrough(o, mCross(w, u));
  poly->planeList[1] = planeThrough(o, mCross(u, v));
  poly->planeList[2] = planeThrough(o, mCross(v, w));
  poly->planeList[3] = planeThrough(far, mCross(v, u));
  poly->planeList[4] = planeThrough(far, mCross(w, v));
  poly->planeList[5] = planeThrough(far, mCross(u, w));
  poly->edgeList.setSize(12);
  for (S32 i = 0; i < 12; i++) {
    poly->edgeList[i].face[0] = kBoxEdges[i][0];
    poly->edgeList[i].face[1] = kBoxEdges[i][1];
    poly->edgeList[i].vertex[0] = kBoxEdges[i][2];
    poly->edgeList[i].vertex[1] = kBoxEdges[i][3];
  }
}

// ---- TriggerData ----------------------------------------------------------------------

void TriggerData::initPersistFields()
{
  Parent::initPersistFields();
  addField("tickPeriodMS", TypeS32, Offset(tickPeriodMS, TriggerData));
}

void TriggerData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(tickPeriodMS);
}

void TriggerData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&tickPeriodMS);
}

namespace {

SimObject *findTrigger(const char *name) { return dynamic_cast<Trigger *>(Sim::findObject(name)); }

// Calls the method on every other member of the trigger's group.
void callOnGroup(SimObject *trigger, const char *method, const char *state)
{
  // A trigger outside any group has nobody to notify. The count given to executeMethodV includes
  // the method name, so it is 3 with a state and 2 without.
  SimGroup *group = trigger->getGroup();
  if (!group)
    return;
  const char *id = trigger->getIdString();
  for (SimObject *member : *group) {
    if (member == trigger)
      continue;
    if (state)
      Con::executeMethodV(member, 3, method, id, state);
    else
      Con::executeMethodV(member, 2, method, id);
  }
}

} // namespace

ConsoleMethod(TriggerData, onEnterTrigger, void, 4, 4, "(trigger, object)")
{
  // Sent for each object that enters, even when others are already inside; onLeaveTrigger reports
  // "0" only once the trigger is empty.
  if (SimObject *trigger = findTrigger(argv[2]))
    callOnGroup(trigger, "onTrigger", "1");
}

ConsoleMethod(TriggerData, onLeaveTrigger, void, 4, 4, "(trigger, object)")
{
  Trigger *trigger = dynamic_cast<Trigger *>(findTrigger(argv[2]));
  // The leaving object has been taken off the list before this is called, so a count of zero means
  // the last one has gone.
  if (trigger && trigger->getNumTriggeringObjects() == 0)
    callOnGroup(trigger, "onTrigger", "0");
}

ConsoleMethod(TriggerData, onTickTrigger, void, 3, 3, "(trigger)")
{
  if (SimObject *trigger = findTrigger(argv[2]))
    callOnGroup(trigger, "onTriggerTick", nullptr);
}

// ---- Trigger --------------------------------------------------------------------------

Trigger::Trigger() : mConvexList(new Convex)
{
  // Triggers are not sent to clients by default; onEditorEnable sets the flag again so they can be
  // seen there.
  mNetFlags &= ~U32(Ghostable);
}

Trigger::~Trigger() { delete mConvexList; }

void Trigger::initPersistFields()
{
  Parent::initPersistFields();
  addField("polyhedron", TypeTriggerPolyhedron, Offset(mTriggerPolyhedron, Trigger));
}

bool Trigger::onAdd()
{
  if (!Parent::onAdd())
    return false;
  Con::executeMethodV(this, 2, "onAdd", getIdString());
  // The script field writes the polyhedron directly, without updating the box or the clipping
  // planes, so it is put through the setter before the object enters the scene. The copy avoids
  // assigning the member to itself through the reference parameter.
  const Polyhedron copy = mTriggerPolyhedron;
  setTriggerPolyhedron(copy);
  addToScene();
  return true;
}

void Trigger::onRemove()
{
  Con::executeMethodV(this, 2, "onRemove", getIdString());
  // The boxes linked by buildConvex point back at this trigger, so they are deleted before it goes
  // away.
  mConvexList->deleteList();
  removeFromScene();
  Parent::onRemove();
}

void Trigger::setListBaseTransform()
{
  // Maps world space to the unscaled space of the polyhedron: the world-to-object transform
  // applies first, then the inverse scale. With a scale of 2, a point 3 units along the object's x
  // axis lands at 1.5. No scale component may be zero.
  MatrixF base(true);
  base.scale(Point3F(1.0f / mObjScale.x, 1.0f / mObjScale.y, 1.0f / mObjScale.z));
  base.mul(mWorldToObj);
  mClippedList.setBaseTransform(base);
}

namespace {
// Triggers made from an interior's records take the record's volume.
const bool gInteriorTriggerHook = [] {
  // Runs during static initialisation, so the hook is set without an explicit call. Objects that
  // are not triggers are ignored.
  InteriorInstance::entityHooks().setTriggerPolyhedron = [](SceneObject *object, const Polyhedron &volume) {
    if (auto *trigger = dynamic_cast<Trigger *>(object))
      trigger->setTriggerPolyhedron(volume);
  };
  return true;
}();
} // namespace

void Trigger::setTriggerPolyhedron(const Polyhedron &polyhedron)
{
  mTriggerPolyhedron = polyhedron;
  if (mTriggerPolyhedron.pointList.size()) {
    // The box starts inside out, so the first point replaces both corners. Without points a unit
    // cube around the origin is used instead.
    mObjBox.min.set(1e10f, 1e10f, 1e10f);
    mObjBox.max.set(-1e10f, -1e10f, -1e10f);
    for (const Point3F &p : mTriggerPolyhedron.pointList) {
      mObjBox.min.setMin(p);
      mObjBox.max.setMax(p);
    }
  } else {
    mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  }
  // The pose is unchanged, but setting it again runs the full transform path with the new box,
  // which on the server also marks the object for sending.
  const MatrixF xform = getTransform();
  setTransform(xform);

  mClippedList.clear();
  // The planes are emptied separately: testObject calls clear() before each test and relies on the
  // planes still being there.
  mClippedList.mPlaneList.clear();
  // The clipped list keeps what lies on the inner side of each plane (a
  // negative distance); the box planes face inward, so turn every plane that
  // has the volume's centre on its outer side.
  Point3F centre(0.0f, 0.0f, 0.0f);
  for (const Point3F &p : mTriggerPolyhedron.pointList)
    centre += p;
  if (mTriggerPolyhedron.pointList.size())
    centre /= F32(mTriggerPolyhedron.pointList.size());
  for (const PlaneF &plane : mTriggerPolyhedron.planeList) {
    PlaneF clip = plane;
    // For a unit box from 0 to 1, a plane with normal (0, 0, 1) and d = 0 puts the centre at +0.5,
    // so it is negated and the centre then measures -0.5.
    if (clip.distToPlane(centre) > 0.0f) {
      clip.x = -clip.x;
      clip.y = -clip.y;
      clip.z = -clip.z;
      clip.d = -clip.d;
    }
    mClippedList.mPlaneList.push_back(clip);
  }
  // Needed on clients, where setTransform does not update the list's base transform.
  setListBaseTransform();
}

void Trigger::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  if (isServerObject()) {
    setListBaseTransform();
    setDirtyBits(ExtendedInfoMask);
  }
}

bool Trigger::onNewDataBlock(GameBaseData *dataBlock)
{
  // A null or differently typed block is refused before the parent sees it.
  mTriggerData = dynamic_cast<TriggerData *>(dataBlock);
  if (!mTriggerData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

void Trigger::onEditorEnable()
{
  mNetFlags |= Ghostable;
  setScopeAlways();
}

void Trigger::onEditorDisable()
{
  mNetFlags &= ~U32(Ghostable);
  clearScopeAlways();
}

bool Trigger::testObject(GameBase *object)
{
  // An object is inside when any of its polygons survive clipping against the planes, so partial
  // overlap is enough. Without points nothing can be inside.
  if (mTriggerPolyhedron.pointList.empty())
    return false;
  mClippedList.clear();
  SphereF sphere;
  // The sphere encloses the world box: for a box 2 units on each side the radius is about 1.73.
  sphere.center = (mWorldBox.min + mWorldBox.max) * 0.5f;
  sphere.radius = (mWorldBox.max - sphere.center).len();
  object->buildPolyList(&mClippedList, mWorldBox, sphere);
  return !mClippedList.isEmpty();
}

void Trigger::potentialEnterObject(GameBase *object)
{
  // Triggers do not set each other off, and an object already listed is passed over so that it
  // gets no second enter event.
  if (object == this || dynamic_cast<Trigger *>(object))
    return;
  for (GameBase *occupant : mObjects)
    if (occupant == object)
      return;
  if (!testObject(object))
    return;
  // The object is listed before script hears of it, so getNumObjects already counts it. The delete
  // notification lets onDeleteNotify remove the pointer if the object is destroyed while inside.
  mObjects.push_back(object);
  deleteNotify(object);
  if (mDataBlock)
    Con::executeMethodV(mDataBlock, 3, "onEnterTrigger", getIdString(), object->getIdString());
}

namespace {
// The container passes back the trigger as key; scene objects that are not game objects are
// skipped.
void enterCandidate(SceneObject *object, void *key)
{
  if (GameBase *game = dynamic_cast<GameBase *>(object))
    static_cast<Trigger *>(key)->potentialEnterObject(game);
}
} // namespace

void Trigger::processTick(const Move *move)
{
  Parent::processTick(move);
  if (!isServerObject())
    return;
  // Objects whose boxes reach the volume are tested for entry every tick.
  if (getContainer())
    getContainer()->findObjects(mWorldBox, GameBaseObjectType, enterCandidate, this);
  // The period clock stands still while nobody is inside.
  if (mObjects.empty())
    return;
  const U32 period = mTriggerData ? U32(mTriggerData->tickPeriodMS) : 100u;
  // Waits until the accumulated time exceeds the period. With a period of 100 and ticks of 32 ms,
  // counting from zero, the clock reads 0, 32, 64 and 96 on waiting ticks, and the fifth, at 128,
  // does the work and resets it. A leave event can therefore come up to a period late.
  if (period + mLastThink >= mCurrTick) {
    mCurrTick += ProcessList::TickMs;
    return;
  }
  mLastThink = mCurrTick = 0;
  // Walking from the back keeps erase from shifting entries not yet tested.
  for (S32 i = S32(mObjects.size()) - 1; i >= 0; i--) {
    GameBase *object = mObjects[i];
    if (testObject(object))
      continue;
    // Removal comes before the event, because onLeaveTrigger looks at the remaining count.
    mObjects.erase(U32(i));
    clearNotify(object);
    if (mDataBlock)
      Con::executeMethodV(mDataBlock, 3, "onLeaveTrigger", getIdString(), object->getIdString());
  }
  if (!mObjects.empty() && mDataBlock)
    Con::executeMethodV(mDataBlock, 2, "onTickTrigger", getIdString());
}

void Trigger::onDeleteNotify(SimObject *object)
{
  if (GameBase *game = dynamic_cast<GameBase *>(object)) {
    // A destroyed object produces the same leave event as one that walks out. Entry refuses
    // duplicates, so the search can stop at the first match.
    for (U32 i = 0; i < U32(mObjects.size()); i++) {
      if (mObjects[i] != game)
        continue;
      mObjects.erase(i);
      if (mDataBlock)
        Con::executeMethodV(mDataBlock, 3, "onLeaveTrigger", getIdString(), game->getIdString());
      break;
    }
  }
  Parent::onDeleteNotify(object);
}

bool Trigger::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  // Clips the segment against the object box one axis at a time, not against the polyhedron's
  // planes. entry is the latest fraction at which an axis is entered and exit the earliest at
  // which one is left. On an axis spanning 0 to 1, a ray from -1 to 3 gives 0.25 and 0.5.
  F32 entry = 0.0f, exit = 1.0f;
  for (S32 axis = 0; axis < 3; axis++) {
    const F32 s = start[axis], e = end[axis];
    const F32 lo = mObjBox.min[axis], hi = mObjBox.max[axis];
    F32 in, out;
    if (s < e) {
      if (s > hi || e < lo)
        return false;
      in = s < lo ? (lo - s) / (e - s) : 0.0f;
      out = e > hi ? (hi - s) / (e - s) : 1.0f;
    } else {
      // Also takes s equal to e: such a ray is rejected unless it lies within the slab, and then
      // neither division runs.
      if (e > hi || s < lo)
        return false;
      in = s > hi ? (hi - s) / (e - s) : 0.0f;
      out = e < lo ? (lo - s) / (e - s) : 1.0f;
    }
    entry = std::max(entry, in);
    exit = std::min(exit, out);
  }
  // Each axis may overlap at a different time; entering one at 0.6 after leaving another at 0.4 is
  // a miss.
  if (exit < entry)
    return false;
  // A ray that starts inside the box hits at t = 0. The point stays in the space of start and end,
  // while the normal is turned to world space and points back along the ray rather than out of the
  // face struck.
  info->t = entry;
  info->point = start + (end - start) * entry;
  Point3F normal = start - end;
  normal.normalizeSafe();
  mObjToWorld.mulV(normal, info->normal);
  info->material = 0;
  info->object = this;
  return true;
}

void Trigger::buildConvex(const Box3F &box, Convex *convex)
{
  mConvexList->collectGarbage();
  // The world box is brought into unscaled object space so that it can be compared with mObjBox.
  Box3F realBox = box;
  mWorldToObj.mul(realBox);
  realBox.min.convolveInverse(mObjScale);
  realBox.max.convolveInverse(mObjScale);
  if (!realBox.isOverlapped(mObjBox))
    return;
  CollisionWorkingList &wl = convex->getWorkingList();
  // One box per trigger is enough in a working list, so an existing entry ends the call.
  for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl; itr = itr->wLink[0])
    if (itr->mConvex->getType() == BoxConvexType && itr->mConvex->getObject() == this)
      return;
  BoxConvex *cp = new BoxConvex;
  mConvexList->linkConvex(cp);
  convex->addToWorkingList(cp);
  cp->mObject = this;
  // The box is described by its centre and half extents in object space: a side from 0 to 4 gives
  // centre 2 and size 2.
  cp->mCenter = (mObjBox.max + mObjBox.min) * 0.5f;
  cp->mSize = (mObjBox.max - mObjBox.min) * 0.5f;
}

bool Trigger::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // The same state and key may ask more than once; only the first request may queue an image, or
  // the volume would be drawn twice.
  if (mLastPrepState == state && mLastPrepKey == stateKey)
    return false;
  mLastPrepState = state;
  mLastPrepKey = stateKey;
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Point;
  state->setImageSortPoint(this, image);
  state->insertRenderImage(image);
  return false;
}

void Trigger::renderObject(SceneState *state, SceneRenderImage *)
{
  // The viewport returned here has to be handed back to endObjectRender after drawing.
  const RectI viewport = state->beginObjectRender(this, mObjToWorld, mObjScale);
  mTriggerPolyhedron.render();
  state->endObjectRender(viewport);
}

U32 Trigger::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The mask is not consulted: pose, scale and the whole polyhedron go out in each update. Every
  // list is preceded by its count, and unpackUpdate depends on this exact order.
  stream->writeAffineTransform(mObjToWorld);
  stream->write(mObjScale.x);
  stream->write(mObjScale.y);
  stream->write(mObjScale.z);
  stream->write(U32(mTriggerPolyhedron.pointList.size()));
  for (const Point3F &p : mTriggerPolyhedron.pointList) {
    stream->write(p.x);
    stream->write(p.y);
    stream->write(p.z);
  }
  stream->write(U32(mTriggerPolyhedron.planeList.size()));
  for (const PlaneF &plane : mTriggerPolyhedron.planeList) {
    stream->write(plane.x);
    stream->write(plane.y);
    stream->write(plane.z);
    stream->write(plane.d);
  }
  stream->write(U32(mTriggerPolyhedron.edgeList.size()));
  for (const Polyhedron::Edge &edge : mTriggerPolyhedron.edgeList) {
    stream->write(edge.face[0]);
    stream->write(edge.face[1]);
    stream->write(edge.vertex[0]);
    stream->write(edge.vertex[1]);
  }
  return retMask;
}

void Trigger::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  MatrixF mat;
  stream->readAffineTransform(mat);
  Point3F scale;
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);

  // The volume is read into a local, so a rejected packet returns before this trigger's
  // polyhedron, scale or pose changes.
  Polyhedron poly;
  U32 count = 0;
  stream->read(&count);
  // Checked before setSize, so a count from the wire cannot request an arbitrarily large list.
  if (count > MaxWirePoints) {
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  poly.pointList.setSize(count);
  for (Point3F &p : poly.pointList) {
    stream->read(&p.x);
    stream->read(&p.y);
    stream->read(&p.z);
  }
  stream->read(&count);
  if (count > MaxWirePlanes) {
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  poly.planeList.setSize(count);
  for (PlaneF &plane : poly.planeList) {
    stream->read(&plane.x);
    stream->read(&plane.y);
    stream->read(&plane.z);
    stream->read(&plane.d);
  }
  stream->read(&count);
  if (count > MaxWireEdges) {
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  poly.edgeList.setSize(count);
  for (Polyhedron::Edge &edge : poly.edgeList) {
    stream->read(&edge.face[0]);
    stream->read(&edge.face[1]);
    stream->read(&edge.vertex[0]);
    stream->read(&edge.vertex[1]);
    // Edges index the two lists read above, so each index must fall within them: with 8 points,
    // vertices 0 to 7 pass and 8 rejects the packet.
    const S32 points = S32(poly.pointList.size()), planes = S32(poly.planeList.size());
    if (edge.vertex[0] < 0 || edge.vertex[0] >= points || edge.vertex[1] < 0 || edge.vertex[1] >= points ||
        edge.face[0] < 0 || edge.face[0] >= planes || edge.face[1] < 0 || edge.face[1] >= planes) {
      NetConnection::setLastError("Invalid packet.");
      return;
    }
  }
  // setTriggerPolyhedron reapplies the present pose, so the received scale and transform follow
  // it; the last call leaves the new pose in force with the new box and scale.
  setTriggerPolyhedron(poly);
  setScale(scale);
  setTransform(mat);
}

// ---- script methods -------------------------------------------------------------------

ConsoleMethod(Trigger, getNumObjects, S32, 2, 2, "")
{
  return object->getNumTriggeringObjects();
}

ConsoleMethod(Trigger, getObject, S32, 3, 3, "(index)")
{
  const S32 index = dAtoi(argv[2]);
  // An index outside the occupant list gives -1 instead of an object id.
  if (index < 0 || index >= object->getNumTriggeringObjects())
    return -1;
  return S32(object->getObject(index)->getId());
}
