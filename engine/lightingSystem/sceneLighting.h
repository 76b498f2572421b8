// The mission lighting pass. So far only the call of the game's script
// functions; the object shadows are in objectShadows.h.
#pragma once

#include "lightingSystem/objectShadows.h"
#include "platform/types.h"

class SceneLighting {
public:
  enum Mode { Normal = 0, ForceAlways = 1, ForceWritable = 2 };
  // Starts the lighting pass; the callback (a script function) runs when it
  // ends. False when it cannot start.
  static bool lightScene(StringTableEntry callback, S32 mode);
};
