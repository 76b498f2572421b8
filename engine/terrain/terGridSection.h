// The tile grids' section of a saved game: the terrain data that placement
// and painting change, per grid point, and every detail cell's path weight.
//
//   s32 W, s32 H                          the terrain grid's size
//   per grid point, x outer, y inner:
//     s32 flags, s32 material index       the point's MaterialMapEntry bytes
//     s32 base material                   (ignored on load)
//     s32 tile variant
//     u8 alphas[8]
//   per detail cell, x outer, y inner:    f32 weight
//
// Loading reads the whole section into a TerrainGridSection first and
// applies it only once the saved game's marker after it checks out, so a
// damaged section leaves the live map as it was.
#pragma once

#include <vector>

#include "platform/types.h"

struct TerrainGridSection {
  S32 width = 0, height = 0;
  std::vector<U8> points; // 24 bytes a grid point, as stored
  std::vector<F32> weights;
};

// Bytes of the section for the grids as they are now (0 without them).
U32 terrainGridSectionSize();
// The section for the live grids and terrain; false without them.
bool writeTerrainGridSection(std::vector<U8> &out);
// Bytes of the body after W and H for a section of that size; false (with a
// console error) when the size is not the live terrain grid's.
bool terrainGridSectionBodySize(S32 width, S32 height, U32 &bytes);
// Takes a body of terrainGridSectionBodySize bytes apart.
bool parseTerrainGridSection(S32 width, S32 height, const U8 *body, U32 size, TerrainGridSection &out);
// Writes a parsed section into the grids and the terrain and refreshes it.
void applyTerrainGridSection(const TerrainGridSection &section);
