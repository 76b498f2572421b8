#include "game/shapeBase.h"

IMPLEMENT_CONOBJECT(ShapeBase);

U32 renderFrameNumber = 0;

ShapeBase::ShapeBase() { mTypeMask |= 4; } // $TypeMasks::ShapeBaseObjectType
