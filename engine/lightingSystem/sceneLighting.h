// The mission lighting pass and the object shadows. So far only the calls
// of the game's frame and script functions.
#pragma once

#include "platform/types.h"

class SceneLighting {
public:
  enum Mode { Normal = 0, ForceAlways = 1, ForceWritable = 2 };
  // Starts the lighting pass; the callback (a script function) runs when it
  // ends. False when it cannot start.
  static bool lightScene(StringTableEntry callback, S32 mode);
};

class lkObjectShadows {
public:
  // Drops the shadows unused for a while (at most every 2000 ms).
  static void purgeUnused();
};
