// The terrain editor's actions that select points, change their height and
// paint them.
#pragma once

#include "editor/terrainEditor.h"

namespace TerrainActions {
// The editor's actions in the order of their indices.
void createAll(TerrainEditor *editor, std::vector<std::unique_ptr<TerrainAction>> &out);
} // namespace TerrainActions
