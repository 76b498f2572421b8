// The particle engine: the one global engine the particle emitters feed. So
// far only its creation and release by the engine main.
#pragma once

namespace ParticleEngine {
void init();
void destroy();
} // namespace ParticleEngine
