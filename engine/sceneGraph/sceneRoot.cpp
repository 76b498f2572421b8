/*
 * Builds and tears down the client and server scene graphs, and implements the zone manager that
 * goes into each graph first. The root registers a single zone, names it in every overlap and
 * scope query, and at render time copies the state's base view into zone 0. It adds no image of
 * its own.
 */
#include "sceneGraph/sceneRoot.h"

#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"

SceneRoot *gClientSceneRoot = nullptr;
SceneRoot *gServerSceneRoot = nullptr;

void createSceneGraphs()
{
  gClientSceneGraph = new SceneGraph(true);
  gClientSceneRoot = new SceneRoot;
  // The root must be added before any other object, because its methods take zone 0 to be theirs.
  gClientSceneGraph->addObjectToScene(gClientSceneRoot);
  gServerSceneGraph = new SceneGraph(false);
  gServerSceneRoot = new SceneRoot;
  gServerSceneGraph->addObjectToScene(gServerSceneRoot);
}

void destroySceneGraphs()
{
  // Removal works on both the graph and the root, so it precedes the deletes.
  if (gClientSceneGraph)
    gClientSceneGraph->removeObjectFromScene(gClientSceneRoot);
  if (gServerSceneGraph)
    gServerSceneGraph->removeObjectFromScene(gServerSceneRoot);
  delete gClientSceneRoot;
  delete gServerSceneRoot;
  delete gClientSceneGraph;
  delete gServerSceneGraph;
  gClientSceneRoot = gServerSceneRoot = nullptr;
  gClientSceneGraph = gServerSceneGraph = nullptr;
}

SceneRoot::SceneRoot()
{
  mObjBox = Box3F(-1e10f, -1e10f, -1e10f, 1e10f, 1e10f, 1e10f);
  resetWorldBox();
}

SceneRoot::~SceneRoot() = default;

bool SceneRoot::getOverlappingZones(SceneObject *, U32 *zones, U32 *numZones)
{
  zones[0] = 0;
  *numZones = 1;
  return false;
}

bool SceneRoot::scopeObject(const Point3F &, F32, bool *zoneScopeState)
{
  zoneScopeState[0] = true;
  return false;
}

bool SceneRoot::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  mLastRenderState = state;
  mLastStateKey = stateKey;
  // A state without zones has no entry 0 to fill.
  if (state->getZoneCount() == 0)
    return false;
  SceneState::ZoneState &zone = state->getZoneState(0);
  const SceneState::ZoneState &base = state->getBaseZoneState();
  for (S32 i = 0; i < 4; i++)
    zone.frustum[i] = base.frustum[i];
  zone.viewport = base.viewport;
  zone.render = true;
  return false;
}

bool SceneRoot::onSceneAdd(SceneGraph *graph)
{
  mSceneManager = graph;
  graph->registerZones(this, 1);
  return true;
}

void SceneRoot::onSceneRemove()
{
  if (mSceneManager)
    mSceneManager->unregisterZones(this);
  mZoneRangeStart = -1;
  mSceneManager = nullptr;
}
