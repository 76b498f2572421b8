#include "game/fx/lavaOverlay.h"

// The overlay's textures come with the effects; until then nothing is drawn.
void renderLavaOverlay() {}
