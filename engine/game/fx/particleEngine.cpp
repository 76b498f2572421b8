#include "game/fx/particleEngine.h"

// No particle exists yet, so the engine holds nothing to make or free.
void ParticleEngine::init() {}
void ParticleEngine::destroy() {}
