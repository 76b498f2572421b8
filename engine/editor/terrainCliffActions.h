// The terrain editor's cliff actions: terraces raised and lowered a level at
// a time, with cliff pieces in the squares between levels; pools dug and
// filled, ramps between two levels, and the three kinds of water.
#pragma once

#include "editor/terrainEditor.h"

namespace TerrainCliffs {
// The code of a square from its corners' cliff words ((x, y), (x, y + 1),
// (x + 1, y), (x + 1, y + 1)); a missing corner is null.
U16 squareCode(const U16 *const corners[4]);
// The cliff-piece kind of a code, 30 for none.
S32 pieceKind(U16 code);
// The terrace of a height for a cliff step.
F32 terrace(F32 height, F32 step);
// The water terrace of a height: 4 x (trunc(z + 3) div 4) - 3.
F32 waterTerrace(F32 z);
// "raiseCliff" .. "deleteWater", in the order of the editor's list.
void createAll(TerrainEditor *editor, std::vector<std::unique_ptr<TerrainAction>> &out);
// Takes out the whole ramp the point belongs to: stages cleared, middle
// points lowered by the ramp drop, pieces rebuilt.
void removeRamp(TerrainEditor *editor, const Point2I &point);
// "digPool", "digDeepPool" or "fillPool" (the water actions use them); null
// for another name.
std::unique_ptr<TerrainAction> makePoolAction(TerrainEditor *editor, const char *name);
} // namespace TerrainCliffs
