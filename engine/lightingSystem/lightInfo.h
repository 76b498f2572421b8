// LightInfo: one light as the light manager and the lighting code see it.
// LightManager: so far only the special lights (0 the sun) and the built-in
// default light they fall back to.
#pragma once

#include "math/mColor.h"
#include "math/mPoint.h"
#include "platform/types.h"

class SimObject;

class LightInfo {
public:
  enum Type { Point = 0, Spot = 1, Vector = 2, Ambient = 3 };

  Type mType = Vector;
  Point3F mPos{0.0f, 0.0f, 0.0f};
  Point3F mDirection{0.0f, 0.0f, -1.0f};
  ColorF mColor{0.5f, 0.5f, 0.5f, 1.0f};
  ColorF mAmbient{0.3f, 0.3f, 0.3f, 1.0f};
  F32 mRadius = 1.0f;
};

class LightManager {
public:
  enum { SpecialLightCount = 4 };

  // The special light at the index, or the default light when none is set.
  LightInfo *getSpecialLight(U32 index);
  void setSpecialLight(U32 index, LightInfo *light);
  // Whether the object is a light object (class lkLightObject or below).
  static bool isLightObject(SimObject *object);

  static LightInfo smDefaultLight;

private:
  LightInfo *mSpecialLights[SpecialLightCount] = {nullptr, nullptr, nullptr, nullptr};
};
