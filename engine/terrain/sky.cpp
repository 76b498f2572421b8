#include "terrain/sky.h"

IMPLEMENT_CONOBJECT(Sky);

Sky::Sky() { mTypeMask = 16; } // $TypeMasks::EnvironmentObjectType
