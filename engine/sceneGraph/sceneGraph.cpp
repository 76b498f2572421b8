#include "sceneGraph/sceneGraph.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "platform/platformGL.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneRoot.h"
#include "sim/netConnection.h"
#include "sim/objectTypes.h"
#include "sim/sceneObject.h"
#include "platform/hookList.h"

SceneGraph *gClientSceneGraph = nullptr;
SceneGraph *gServerSceneGraph = nullptr;
U32 SceneGraph::smStateKey = 0;
U32 SceneGraph::smFrameNumber = 0;
bool SceneGraph::smRenderScene = true;

namespace {

// Scene objects reach their side's scene graph through these.
const bool gSceneObjectHooksFilled = [] {
  SceneObjectHooks &hooks = sceneObjectHooks();
  hooks.sceneGraphOf = [](bool ghost) { return ghost ? gClientSceneGraph : gServerSceneGraph; };
  hooks.addObjectToScene = [](SceneGraph *graph, SceneObject *object) { graph->addObjectToScene(object); };
  hooks.removeObjectFromScene = [](SceneGraph *graph, SceneObject *object) { graph->removeObjectFromScene(object); };
  hooks.rezone = [](SceneGraph *graph, SceneObject *object) { graph->rezone(object); };
  hooks.removeFromZones = [](SceneGraph *graph, SceneObject *object) { graph->removeFromZones(object); };
  // The light manager's zone filter reads an object's zone references.
  lightingHooks().objectZone = [](SceneObject *object, U32 index) -> S32 {
    const ZoneRef *ref = SceneGraph::getZoneRefs(object);
    for (; ref && index; --index)
      ref = ref->nextOfObject;
    return ref ? S32(ref->zone) : -1;
  };
  return true;
}();

// Type bits of the environment objects.
constexpr U32 c_decalManagerType = 0x8;
constexpr U32 c_environmentType = 0x10;
constexpr U32 c_waterType = 0x40;

bool isClassOrDerived(const SceneObject *object, const char *className)
{
  for (AbstractClassRep *rep = object->getClassRep(); rep; rep = rep->getParentClass()) {
    if (dStrcmp(rep->getClassName(), className) == 0)
      return true;
  }
  return false;
}

Container &containerOf(bool isClient) { return isClient ? gClientContainer : gServerContainer; }

struct OverlapSearch {
  SceneObject *manager;
  Vector<SceneObject *> found;
};

void collectOverlapping(SceneObject *object, void *key)
{
  OverlapSearch *search = static_cast<OverlapSearch *>(key);
  if (object != search->manager)
    search->found.push_back(object);
}

} // namespace

SceneGraph::Hooks &SceneGraph::hooks()
{
  static Hooks hooks;
  return hooks;
}

ConsoleFunction(KVGRenderScene, void, 2, 2, "") { SceneGraph::smRenderScene = dAtob(argv[1]); }

// ---- construction ---------------------------------------------------------------------

SceneGraph::SceneGraph(bool isClient) : mIsClient(isClient)
{
  growRefPool();
  if (isClient)
    setClientLightManager(&mLightManager);
}

SceneGraph::~SceneGraph()
{
  if (mIsClient && &gClientLightManager() == &mLightManager)
    setClientLightManager(nullptr);
  for (ZoneRef *block : mRefBlocks)
    delete[] block;
  for (ZoneRef *head : mZoneLists)
    delete head;
}

namespace {

TextureHandle gFogTexture;
GBitmap *gFogBitmap = nullptr;
F32 gFogKey[3] = {-1, -1, -1};

} // namespace

TextureHandle SceneGraph::getFogTexture(const SceneState *state)
{
  const ColorF &c = state->getFogColor();
  const F32 key[3] = {state->getFogDistance(), state->getVisibleDistance(), c.red + 2 * c.green + 4 * c.blue};
  if (gFogTexture && key[0] == gFogKey[0] && key[1] == gFogKey[1] && key[2] == gFogKey[2])
    return gFogTexture;
  std::copy(key, key + 3, gFogKey);
  if (!gFogBitmap || !gFogTexture)
    gFogBitmap = new GBitmap(64, 4, false, GBitmap::FormatRGBA32);
  for (U32 i = 0; i < 64; ++i) {
    const F32 s = (F32(i) + 0.5f) / 64.0f;
    const F32 fog = state->computeFogFactor(state->getVisibleDistance() * (1.0f - s), 0.0f);
    for (U32 j = 0; j < 4; ++j) {
      U8 *p = gFogBitmap->getAddress(i, j);
      p[0] = U8(c.red * 255.0f + 0.5f);
      p[1] = U8(c.green * 255.0f + 0.5f);
      p[2] = U8(c.blue * 255.0f + 0.5f);
      p[3] = U8(std::clamp(fog, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  if (gFogTexture)
    gFogTexture.refresh();
  else
    gFogTexture = TextureHandle(nullptr, gFogBitmap, TexKeepBitmap, true);
  if (!gFogTexture) { // not taken (no texture manager): made again next time
    delete gFogBitmap;
    gFogBitmap = nullptr;
  }
  return gFogTexture;
}

F32 SceneGraph::fogTextureS(const SceneState *state, F32 distance)
{
  const F32 visible = state->getVisibleDistance();
  return visible > 0.0f ? (visible - distance) / visible : 0.0f;
}

void SceneGraph::freeFogTexture()
{
  gFogTexture = TextureHandle(); // the texture manager owns the bitmap
  gFogBitmap = nullptr;
}

void SceneGraph::setFogVolumes(U32 count, const FogVolume *volumes)
{
  mFogVolumeCount = count < U32(MaxFogVolumes) ? count : U32(MaxFogVolumes);
  for (U32 i = 0; i < mFogVolumeCount; i++)
    mFogVolumes[i] = volumes[i];
}

bool SceneGraph::addObjectToScene(SceneObject *object)
{
  const U32 type = object->getTypeMask();
  if (type & TerrainObjectType)
    mTerrain = object;
  if ((type & c_environmentType) && isClassOrDerived(object, "Sky"))
    mSky = reinterpret_cast<Sky *>(object);
  if (type & c_decalManagerType) {
    if (DecalManager *decals = dynamic_cast<DecalManager *>(object))
      mDecalManager = decals;
  }
  if (type & c_waterType)
    mWaterObjects.push_back(object);
  return object->onSceneAdd(this);
}

void SceneGraph::removeObjectFromScene(SceneObject *object)
{
  if (!object->getSceneManager())
    return;
  const U32 type = object->getTypeMask();
  if ((type & TerrainObjectType) && mTerrain == object)
    mTerrain = nullptr;
  if ((type & c_environmentType) && reinterpret_cast<SceneObject *>(mSky) == object)
    mSky = nullptr;
  if ((type & c_decalManagerType) && static_cast<SceneObject *>(mDecalManager) == object)
    mDecalManager = nullptr;
  if (type & c_waterType) {
    for (U32 i = 0; i < U32(mWaterObjects.size()); i++) {
      if (mWaterObjects[i] == object) {
        mWaterObjects.erase(i);
        break;
      }
    }
  }
  object->onSceneRemove();
}

// ---- zone references ------------------------------------------------------------------

void SceneGraph::growRefPool()
{
  ZoneRef *block = new ZoneRef[RefBlockSize];
  for (U32 i = 0; i < U32(RefBlockSize); i++)
    block[i].nextOfObject = i + 1 < U32(RefBlockSize) ? &block[i + 1] : mFreeRefs;
  mFreeRefs = block;
  mRefBlocks.push_back(block);
}

ZoneRef *SceneGraph::allocRef()
{
  if (!mFreeRefs)
    growRefPool();
  ZoneRef *ref = mFreeRefs;
  mFreeRefs = ref->nextOfObject;
  ref->nextOfObject = nullptr;
  return ref;
}

void SceneGraph::freeRef(ZoneRef *ref)
{
  ref->object = nullptr;
  ref->zone = 0xFFFFFFFF;
  ref->scopeable = false;
  ref->nextInZone = nullptr;
  ref->prevInZone = nullptr;
  ref->nextOfObject = mFreeRefs;
  mFreeRefs = ref;
}

U32 SceneGraph::getFreeRefCount() const
{
  U32 count = 0;
  for (const ZoneRef *ref = mFreeRefs; ref; ref = ref->nextOfObject)
    count++;
  return count;
}

void SceneGraph::unlinkObjectRefs(SceneObject *object)
{
  ZoneRef *ref = object->mZoneRefHead;
  while (ref) {
    ZoneRef *next = ref->nextOfObject;
    if (ref->scopeable)
      mScopeLinks++;
    if (ref->prevInZone)
      ref->prevInZone->nextInZone = ref->nextInZone;
    if (ref->nextInZone)
      ref->nextInZone->prevInZone = ref->prevInZone;
    freeRef(ref);
    ref = next;
  }
  object->mZoneRefHead = nullptr;
}

const ZoneRef *SceneGraph::getZoneRefs(const SceneObject *object) { return object->mZoneRefHead; }

void SceneGraph::getZoneMembers(U32 zone, Vector<SceneObject *> &out) const
{
  out.clear();
  if (zone >= U32(mZoneLists.size()) || !mZoneLists[zone])
    return;
  for (const ZoneRef *ref = mZoneLists[zone]->nextInZone; ref; ref = ref->nextInZone)
    out.push_back(ref->object);
}

// ---- zones ----------------------------------------------------------------------------

void SceneGraph::reinsertOverlapping(SceneObject *manager, bool sameGraphOnly)
{
  OverlapSearch search{manager, {}};
  containerOf(mIsClient).findObjects(manager->getWorldBox(), 0xFFFFFFFF, collectOverlapping, &search);
  for (SceneObject *object : search.found) {
    SceneGraph *graph = object->getSceneManager();
    if (!graph || (sameGraphOnly && graph != this))
      continue;
    insertIntoZones(object);
  }
}

void SceneGraph::registerZones(SceneObject *manager, U32 count)
{
  const U32 rangeStart = mZoneEnd;
  mZoneEnd += count;
  mActiveZoneCount += count;
  for (U32 i = 0; i < count; i++) {
    ZoneRef *head = new ZoneRef;
    head->object = manager;
    head->zone = rangeStart + i;
    mZoneLists.push_back(head);
  }
  mZoneManagers.push_back({manager, rangeStart, count});
  mScopeLinks++;
  manager->mZoneRangeStart = S32(rangeStart);
  reinsertOverlapping(manager, false);
}

void SceneGraph::unregisterZones(SceneObject *manager)
{
  U32 index = 0;
  while (index < U32(mZoneManagers.size()) && mZoneManagers[index].object != manager)
    index++;
  if (index == U32(mZoneManagers.size()))
    return;
  const ZoneManagerEntry entry = mZoneManagers[index];
  mScopeLinks++;
  for (U32 zone = entry.zoneRangeStart; zone < entry.zoneRangeStart + entry.numZones; zone++) {
    ZoneRef *head = mZoneLists[zone];
    mZoneLists[zone] = nullptr;
    ZoneRef *member = head ? head->nextInZone : nullptr;
    delete head;
    while (member) {
      ZoneRef *nextMember = member->nextInZone;
      // Out of its object's list of references.
      SceneObject *object = member->object;
      ZoneRef **link = &object->mZoneRefHead;
      while (*link && *link != member)
        link = &(*link)->nextOfObject;
      if (*link)
        *link = member->nextOfObject;
      freeRef(member);
      member = nextMember;
    }
  }
  mActiveZoneCount -= entry.numZones;
  mZoneManagers.erase(index);
  manager->mZoneRangeStart = -1;
  SceneRoot *ownRoot = mIsClient ? gClientSceneRoot : gServerSceneRoot;
  if (manager != ownRoot)
    reinsertOverlapping(manager, false);
}

void SceneGraph::insertIntoZones(SceneObject *object)
{
  if (object->mZoneRefHead)
    unlinkObjectRefs(object);

  U32 collected[MaxObjectZones];
  U32 count = 0;
  const Box3F &box = object->getWorldBox();
  for (S32 i = S32(mZoneManagers.size()) - 1; i >= 0; i--) {
    SceneObject *manager = mZoneManagers[i].object;
    if (manager == object)
      continue;
    const bool isRoot = i == 0;
    if (!isRoot && !(manager->getWorldBox().isOverlapped(box) && !box.isContained(manager->getWorldBox())))
      continue;
    U32 zones[MaxObjectZones];
    U32 numZones = 0;
    const bool outside = manager->getOverlappingZones(object, zones, &numZones);
    if (count + numZones > U32(MaxObjectZones)) {
      Con::errorf("Zone Overflow!  Object will NOT render correctly.  Copying out as many as possible");
      numZones = U32(MaxObjectZones) - count;
    }
    for (U32 z = 0; z < numZones; z++)
      collected[count++] = zones[z];
    if (!outside)
      break;
  }

  object->mNumCurrZones = count;
  for (U32 i = 0; i < count; i++) {
    const U32 zone = collected[i];
    if (zone >= U32(mZoneLists.size()) || !mZoneLists[zone])
      continue;
    ZoneRef *ref = allocRef();
    ref->object = object;
    ref->zone = zone;
    ref->scopeable = object->isScopeable();
    if (ref->scopeable)
      mScopeLinks++;
    ZoneRef *head = mZoneLists[zone];
    ref->prevInZone = head;
    ref->nextInZone = head->nextInZone;
    if (head->nextInZone)
      head->nextInZone->prevInZone = ref;
    head->nextInZone = ref;
    ref->nextOfObject = object->mZoneRefHead;
    object->mZoneRefHead = ref;
  }
}

void SceneGraph::removeFromZones(SceneObject *object)
{
  object->mNumCurrZones = 0;
  unlinkObjectRefs(object);
}

void SceneGraph::rezone(SceneObject *object)
{
  insertIntoZones(object);
  if (object->mZoneRangeStart != -1)
    reinsertOverlapping(object, true);
}

void SceneGraph::findZone(const Point3F &point, SceneObject *&manager, U32 &zone)
{
  zone = 0;
  manager = mZoneManagers.empty() ? nullptr : mZoneManagers[0].object;
  bool found = true;
  while (found) {
    found = false;
    for (U32 i = 1; i < U32(mZoneManagers.size()); i++) {
      SceneObject *candidate = mZoneManagers[i].object;
      const ZoneRef *first = candidate->mZoneRefHead;
      if (!first || first->zone != zone)
        continue;
      const U32 pointZone = candidate->getPointZone(point);
      if (pointZone != 0) {
        zone = pointZone;
        manager = candidate;
        found = true;
        break;
      }
    }
  }
}

// ---- scoping --------------------------------------------------------------------------

void SceneGraph::scopeScene(const Point3F &point, F32 distance, NetConnection *connection)
{
  SceneObject *manager;
  U32 zone;
  findZone(point, manager, zone);
  Vector<bool> scopeState;
  scopeState.setSize(mZoneEnd);
  for (bool &marked : scopeState)
    marked = false;
  const U32 key = ++smStateKey;

  // The traversal-root chain: in scope whatever the distance.
  while (manager) {
    if (manager->isScopeable())
      connection->objectInScope(manager);
    manager->mLastStateKey = key;
    if (!manager->scopeObject(point, distance, scopeState.address()))
      break;
    if (manager->mNumCurrZones != 1)
      Con::errorf("Error, must have one and only one zone to be a traversal root.  %s has %d",
                  manager->getName() ? manager->getName() : "", S32(manager->mNumCurrZones));
    const ZoneRef *first = manager->mZoneRefHead;
    if (!first || first->zone >= U32(mZoneLists.size()) || !mZoneLists[first->zone])
      break;
    manager = mZoneLists[first->zone]->object;
  }

  for (U32 i = 1; i < U32(mZoneManagers.size()); i++) {
    SceneObject *candidate = mZoneManagers[i].object;
    if (candidate->mLastStateKey == key)
      continue;
    const ZoneRef *first = candidate->mZoneRefHead;
    if (first && first->zone < mZoneEnd && scopeState[first->zone]) {
      candidate->mLastStateKey = key;
      candidate->scopeObject(point, distance, scopeState.address());
    }
  }

  // The members in range, in zone order. When they may not all find a ghost
  // record, the nearest take the free ones first: the objects round the
  // viewer are the ones seen whole.
  // The always-scoped (most of a town) are not in the list of members.
  if (mListedLinks != mScopeLinks || mListedEpoch != NetObject::scopeEpoch())
    listScopeMembers();
  static Vector<std::pair<F32, SceneObject *>> inRange;
  inRange.clear();
  for (const ScopeMember &member : mScopeMembers) {
    if (member.zone >= mZoneEnd || !scopeState[member.zone])
      continue;
    SceneObject *object = member.object;
    if (object->mLastStateKey == key)
      continue;
    object->mLastStateKey = key;
    const SphereF &sphere = object->getWorldSphere();
    const Point3F delta = sphere.center - point;
    const F32 centreDistance = delta.len();
    if (delta.lenSquared() < distance * distance || centreDistance - sphere.radius < distance)
      inRange.push_back({centreDistance, object});
  }
  if (connection->getGhostUsedCount() + U32(inRange.size()) > U32(NetConnection::MaxGhostCount))
    std::stable_sort(inRange.begin(), inRange.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &entry : inRange)
    connection->objectInScope(entry.second);
  inRange.clear();
}

void SceneGraph::listScopeMembers()
{
  mScopeMembers.clear();
  for (U32 z = 0; z < U32(mZoneLists.size()); z++) {
    if (!mZoneLists[z])
      continue;
    for (ZoneRef *ref = mZoneLists[z]->nextInZone; ref; ref = ref->nextInZone) {
      ref->scopeable = ref->object->isScopeable();
      if (ref->scopeable)
        mScopeMembers.push_back({z, ref->object});
    }
  }
  mListedLinks = mScopeLinks;
  mListedEpoch = NetObject::scopeEpoch();
}

// ---- frames ---------------------------------------------------------------------------

SceneState *SceneGraph::makeTopState(KVG::ICmpCamera *viewCamera)
{
  F32 mod = Con::getFloatVariable("$pref::visibleDistanceMod", 1.0f);
  // A value that is no number ("nan") would pass the clamp and blank the view.
  mod = !std::isfinite(mod) ? 1.0f : mod < 0.5f ? 0.5f : (mod > 1.0f ? 1.0f : mod);
  Con::setFloatVariable("$pref::visibleDistanceMod", mod);

  MatrixF modelview;
  dglGetModelview(&modelview);
  MatrixF inverse(modelview);
  inverse.inverse();
  const Point3F camera = inverse.getPosition();
  RectI viewport;
  dglGetViewport(&viewport);
  F64 left, right, bottom, top, nearPlane, farPlane;
  dglGetFrustum(&left, &right, &bottom, &top, &nearPlane, &farPlane);

  TextureHandle environment;
  if (mSky && hooks().skyEnvironmentMap)
    environment = hooks().skyEnvironmentMap(mSky);
  SceneState *state = new SceneState(nullptr, mZoneEnd, left, right, bottom, top, nearPlane, mVisibleDistance * mod,
                                     viewport, camera, modelview, mFogDistance * mod, mVisibleDistance * mod,
                                     mFogColor, mFogVolumeCount, mFogVolumes, environment, mod);
  state->setViewCamera(viewCamera);
  return state;
}

void SceneGraph::renderScene(KVG::ICmpCamera *viewCamera, U32 objectMask)
{
  if (!smRenderScene || (hooks().gameRenderOn && !hooks().gameRenderOn()))
    return;

  // With the preference on, the first frame draws shapes without fog.
  static bool firstCall = true, skipFog = false;
  if (firstCall) {
    firstCall = false;
    skipFog = Con::getBoolVariable("$pref::TS::skipFirstFog");
  }
  if (skipFog && hooks().setShapeFogSuppressed && hooks().isShapeFogSuppressed) {
    if (hooks().isShapeFogSuppressed()) {
      hooks().setShapeFogSuppressed(false);
      skipFog = false;
    } else {
      hooks().setShapeFogSuppressed(true);
    }
  }
  for (U32 i = 0; i < 4; i++) {
    gGLCaps.triCount[i] = 0;
    gGLCaps.primCount[i] = 0;
  }
  gGLCaps.metricsBucket = 0;

  dglBeginPrefsFrame();
  ++smFrameNumber;
  SceneState *state = makeTopState(viewCamera);
  SceneObject *manager;
  U32 zone;
  findZone(state->getCameraPosition(), manager, zone);
  if (gDetailManager)
    gDetailManager->begin();
  if (manager)
    buildStateTree(state, manager, zone, 1, objectMask);
  if (gDetailManager)
    gDetailManager->end();
  mLightManager.collectLights();
  // From inside an interior with the outside out of view nothing draws the
  // backdrop (the sky is outside): the view is cleared to the fog colour.
  if (manager && state->getZoneCount() && !state->getZoneState(0).render) {
    RectI viewport;
    dglGetViewport(&viewport);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport.point.x, viewport.point.y, viewport.extent.x, viewport.extent.y);
    const ColorF &fog = state->getFogColor();
    glClearColor(fog.red, fog.green, fog.blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor)
      glDisable(GL_SCISSOR_TEST);
  }
  renderStateTree(state);
  delete state;
  dglEndPrefsFrame();
}

void SceneGraph::renderStateTree(SceneState *state)
{
  for (SceneState *child : state->mChildren)
    renderStateTree(child);
  if (!state->mPortalOwner) {
    state->renderImages();
    return;
  }
  RectI viewport;
  dglGetViewport(&viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  state->mPortalOwner->openPortal(U32(state->mPortalIndex), state, state->getParent());
  if (state->isFlipCull())
    glCullFace(GL_FRONT);
  state->renderImages();
  if (state->isFlipCull())
    glCullFace(GL_BACK);
  state->mPortalOwner->closePortal(U32(state->mPortalIndex), state, state->getParent());
  dglSetViewport(viewport);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

KV_DECLARE_HOOK_TABLE(SceneGraph::hooks(), viewFootprint, playViewCamera, gameRenderOn, setShapeFogSuppressed, isShapeFogSuppressed, skyEnvironmentMap, warmObject);
