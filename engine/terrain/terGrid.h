// The game's tile grids over the terrain: the terrain, object and detail
// grids. So far only their release at game shutdown.
#pragma once

void destroyTerrainGrid();
void destroyObjectGrid();
void destroyDetailGrid();
