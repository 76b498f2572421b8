#include "terrain/terGrid.h"

// No grid is built yet.
void destroyTerrainGrid() {}
void destroyObjectGrid() {}
void destroyDetailGrid() {}
