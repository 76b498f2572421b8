// The render traversal of one scene state: the traversal-root chain from the
// camera's zone outward, the frustum query of the client container, each
// found object prepared after the managers of its zones, and transform
// portals followed into child states.
#include "console/core/console.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"

namespace {

// The frustum of the state being traversed and the objects found in it.
struct FrustumQuery {
  Point3F corners[4]; // far corners: left-top, left-bottom, right-top, right-bottom
  Point3F camera;
  Box3F box;
  Vector<SceneObject *> found;
  PlaneF planes[5]; // four sides, then the far plane
  SceneState *state = nullptr;

  // The box starts as the camera point and grows by each far corner, so it encloses the whole view
  // pyramid. It reads the state's base zone frustum, which must hold the full view at this moment.
  void setup(SceneState *s)
  {
    state = s;
    camera = s->getCameraPosition();
    s->getFarCorners(s->getBaseZoneState().frustum, corners);
    box.min = box.max = camera;
    for (const Point3F &corner : corners) {
      box.min.setMin(corner);
      box.max.setMax(corner);
    }
    SceneState::computeClipPlanes(camera, corners[0], corners[1], corners[2], corners[3], planes);
  }

  // Global-bounds objects skip the tests. The rest face the cheap sphere test, then the tighter
  // box test. The far plane in planes[4] is left out, so depth is limited only by the query box.
  void testObject(SceneObject *object)
  {
    if (!object->isGlobalBounds()) {
      const SphereF &sphere = object->getWorldSphere();
      for (S32 i = 0; i < 4; i++) {
        // Rejects a sphere wholly behind one plane: with radius 2, a distance of -2 is out, while
        // -1.9 goes on to the box test.
        if (planes[i].distToPlane(sphere.center) <= -sphere.radius)
          return;
      }
      const Box3F &worldBox = object->getWorldBox();
      const Point3F centre = worldBox.getCenter();
      const Point3F half = (worldBox.max - worldBox.min) * 0.5f;
      const Point3F ax(half.x, 0.0f, 0.0f), ay(0.0f, half.y, 0.0f), az(0.0f, 0.0f, half.z);
      for (S32 i = 0; i < 4; i++) {
        if (planes[i].whichSide(centre, ax, ay, az) == PlaneF::Back)
          return;
      }
    }
    found.push_back(object);
  }

  static void callback(SceneObject *object, void *key) { static_cast<FrustumQuery *>(key)->testObject(object); }
};

FrustumQuery gFrustumQuery;

} // namespace

void SceneGraph::buildStateTree(SceneState *state, SceneObject *manager, U32 zone, U32 depth, U32 mask)
{
  // Each traversal, nested ones included, takes a fresh key and hands it to every prepRenderImage
  // call it makes.
  const U32 key = ++smStateKey;
  const SceneState::ZoneState savedBase = state->getBaseZoneState();
  // Only the top state rewinds the pool. A child state must not, because its parent's images are
  // already filed and not yet drawn.
  if (depth == 1)
    SceneState::rewindRenderImagePool();

  // Climbs outward while the manager answers true: the next zone is the first one the manager
  // itself lies in, and the next manager is that zone's owner. The last manager reached bounds the
  // query below.
  while (manager->prepRenderImage(state, key, zone, true)) {
    if (manager->mNumCurrZones != 1)
      Con::errorf("Error, must have one and only one zone to be a traversal root.  %s has %d",
                  manager->getName() ? manager->getName() : "", S32(manager->mNumCurrZones));
    const ZoneRef *first = manager->mZoneRefHead;
    if (!first || first->zone >= U32(mZoneLists.size()) || !mZoneLists[first->zone])
      break;
    zone = first->zone;
    manager = mZoneLists[zone]->object;
  }
  // Managers in the chain may have changed the base zone, and the query must start from the
  // state's own frustum again.
  state->getBaseZoneState() = savedBase;

  FrustumQuery &query = gFrustumQuery;
  query.setup(state);
  query.found.clear();
  const Box3F &limit = manager->getWorldBox();
  // Intersects the box with the last manager's bounds: 0 to 1000 against -500 to 600 leaves 0 to
  // 600.
  query.box.min.setMax(limit.min);
  query.box.max.setMin(limit.max);
  if (state->getViewCamera() && hooks().viewFootprint)
    hooks().viewFootprint(state->getViewCamera(), query.box);
  (mIsClient ? gClientContainer : gServerContainer).findObjects(query.box, mask, FrustumQuery::callback, &query);

  // A copy: preparing objects may start nested traversals that reuse the query.
  Vector<SceneObject *> found = query.found;
  // All marks are set before the first visit, so a manager late in the list is still recognised
  // when an object inside it comes up first.
  for (SceneObject *object : found)
    object->mTraversalState = SceneObject::Pending;
  void (*warm)(const SceneObject *, U32) = hooks().warmObject;
  for (S32 i = 0; i < found.size(); i++) {
    // Step 0 goes to the object c_warmSteps places ahead and the last step to the next one.
    // Objects at the head of the list miss the early steps.
    for (U32 step = 0; warm && step < c_warmSteps; step++) {
      const S32 ahead = i + S32(c_warmSteps - step);
      if (ahead < found.size())
        warm(found[ahead], step);
    }
    // An object may already be done, having been visited as the manager of an earlier one.
    if (found[i]->mTraversalState == SceneObject::Pending)
      visitObject(found[i], state, key);
  }

  // Ends the recursion for portals that see each other; portals at the deepest level get no child
  // state.
  if (depth >= U32(MaxTraversalDepth))
    return;
  const Vector<SceneState::TransformPortal> portals = state->mTransformPortals;
  for (const SceneState::TransformPortal &portal : portals) {
    if (portal.globalZone >= state->getZoneCount())
      continue;
    SceneState::ZoneState &zoneState = state->getZoneState(portal.globalZone);
    Point3F camera;
    portal.owner->transformPortalPoint(portal.portalIndex, state->getCameraPosition(), &camera);
    MatrixF current, modelview;
    // Reads the matrix from GL, so the current model-view must still be this state's; the push and
    // pop below restore it for the next portal.
    dglGetModelview(&current);
    portal.owner->transformPortalView(portal.portalIndex, current, &modelview);
    F64 frustum[4];
    RectI viewport;
    // Narrows from the frustum of the portal's zone, not of the whole state. A portal that is not
    // visible there gets no child.
    if (!portal.owner->computePortalFrustum(portal.portalIndex, zoneState.frustum, state->getNearPlane(),
                                            state->getFarPlane(), zoneState.viewport, frustum, viewport,
                                            state->isFlipCull()))
      continue;
    SceneState *child = new SceneState(state, mZoneEnd, frustum[0], frustum[1], frustum[2], frustum[3],
                                       state->getNearPlane(), state->getFarPlane(), viewport, camera, modelview,
                                       mFogDistance, mVisibleDistance, mFogColor, mFogVolumeCount, mFogVolumes,
                                       state->getEnvironmentMap(),
                                       Con::getFloatVariable("$pref::visibleDistanceMod", 1.0f));
    // Two flips cancel out: a flipping portal seen in a flipped state gives an unflipped child.
    child->setFlipCull(portal.flipCull != state->isFlipCull());
    child->setPortal(portal.owner, S32(portal.portalIndex));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    dglLoadMatrix(&modelview);
    SceneObject *startManager;
    U32 startZone;
    // The search starts from the portal's own start point, since a mirrored camera position can
    // lie behind the mirror. Without a manager there the child is still kept, but nothing is
    // prepared for it.
    findZone(portal.traverseStart, startManager, startZone);
    if (startManager)
      buildStateTree(child, startManager, startZone, depth + 1, mask);
    glPopMatrix();
    state->mChildren.push_back(child);
  }
}

// Prepares the managers of the object's zones first, recursively, then the object. Managers that
// the query did not find are not pulled in.
void SceneGraph::visitObject(SceneObject *object, SceneState *state, U32 key)
{
  if (object->mNumCurrZones == 0 || !object->mZoneRefHead) {
    object->mTraversalState = SceneObject::Done;
    return;
  }
  // Breaks cycles: if A and B manage each other's zones, visiting A visits B, which finds A
  // Working, skips it and is prepared first.
  object->mTraversalState = SceneObject::Working;
  for (const ZoneRef *ref = object->mZoneRefHead; ref; ref = ref->nextOfObject) {
    if (ref->zone >= U32(mZoneLists.size()) || !mZoneLists[ref->zone])
      continue;
    SceneObject *manager = mZoneLists[ref->zone]->object;
    if (manager != object && manager->mTraversalState == SceneObject::Pending)
      visitObject(manager, state, key);
  }
  object->mTraversalState = SceneObject::Done;
  object->prepRenderImage(state, key, 0xFFFFFFFF, false);
}
