// ShapeBase: the game objects that carry a shape. So far only the class the
// game's screen filters test for, and the rendered-frame counter shapes tell
// one rendered frame from the next by.
#pragma once

#include "game/gameBase.h"

class ShapeBase : public GameBase {
  typedef GameBase Parent;

public:
  DECLARE_CONOBJECT(ShapeBase);
  ShapeBase();
};

// The engine main adds one per rendered frame.
extern U32 renderFrameNumber;
