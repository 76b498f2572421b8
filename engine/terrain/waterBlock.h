// WaterBlock: the water surfaces of a mission. So far only the liquid kinds
// the game's screen filters tell apart: water 0 to 3, lava 4 to 6,
// quicksand 7.
#pragma once

#include "platform/types.h"

class WaterBlock {
public:
  static bool isWater(S32 liquidType) { return liquidType >= 0 && liquidType <= 3; }
  static bool isLava(S32 liquidType) { return liquidType >= 4 && liquidType <= 6; }
  static bool isQuicksand(S32 liquidType) { return liquidType == 7; }
};
