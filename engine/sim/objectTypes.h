// The scene-object type bit of the terrain block, under the name scripts
// know it by ($TypeMasks::TerrainObjectType), for the code that searches or
// tests for terrain.
#pragma once

#include "platform/types.h"

constexpr U32 TerrainObjectType = 0x20;
