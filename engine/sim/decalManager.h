// DecalManager: the client's one scene object that draws the decals (foot
// prints, scorch marks). So far only the object the engine main creates and
// adds to the client container and scene graph; decals come with their own
// code.
#pragma once

#include "sim/sceneObject.h"

class DecalManager : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(DecalManager);
  DecalManager();
};

// The engine main's decal manager, null outside the game's lifetime.
extern DecalManager *gDecalManager;
