// SceneRoot: the outside zone of a scene graph, one per graph.
#pragma once

#include "sim/sceneObject.h"

class SceneRoot : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(SceneRoot);
  SceneRoot();
};

extern SceneRoot *gClientSceneRoot;
extern SceneRoot *gServerSceneRoot;
