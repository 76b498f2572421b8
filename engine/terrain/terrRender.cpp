#include "terrain/terrRender.h"

// The renderer keeps no state and no cache yet.
void initTerrainRender() {}
void clearTerrainTextureCache() {}
