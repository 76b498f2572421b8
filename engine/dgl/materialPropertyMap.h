// MaterialPropertyMap: the surface properties (sounds, puffs, friction) of
// the materials, one object named "MaterialPropertyMap" made by the game's
// start-up. So far only the object.
#pragma once

#include "console/simObject.h"

class MaterialPropertyMap : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(MaterialPropertyMap);
  MaterialPropertyMap();
};
