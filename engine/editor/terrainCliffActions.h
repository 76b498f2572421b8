// The terrain editor's cliff actions: terraces raised and lowered a level at
// a time, with cliff pieces in the squares between levels.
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
void createAll(TerrainEditor *editor, std::vector<std::unique_ptr<TerrainAction>> &out);
} // namespace TerrainCliffs
