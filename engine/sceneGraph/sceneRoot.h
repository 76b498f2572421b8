// SceneRoot: the zone manager of the outdoor zone 0, one per scene graph.
// Every object lies in its zone and reaches no further; as the first
// manager registered it ends every traversal-root chain.
#pragma once

#include "sim/sceneObject.h"

class SceneRoot : public SceneObject {
  typedef SceneObject Parent;

public:
  SceneRoot();
  ~SceneRoot() override;

  bool getOverlappingZones(SceneObject *object, U32 *zones, U32 *numZones) override;
  bool scopeObject(const Point3F &rootPosition, F32 rootDistance, bool *zoneScopeState) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  bool onSceneAdd(SceneGraph *graph) override;
  void onSceneRemove() override;
};

extern SceneRoot *gClientSceneRoot;
extern SceneRoot *gServerSceneRoot;

// The client and server scene graphs, each with its root in it; and their end.
void createSceneGraphs();
void destroySceneGraphs();
