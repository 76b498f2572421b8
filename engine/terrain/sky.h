// Sky: the sky box and the fog bands of a mission, and the distance the
// scene is seen to. So far only the visible distance the camera query reads.
#pragma once

#include "sim/sceneObject.h"

class Sky : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(Sky);
  Sky();
  F32 getVisibleDistance() const { return mVisibleDistance; }

protected:
  F32 mVisibleDistance = 1000.0f;
};
