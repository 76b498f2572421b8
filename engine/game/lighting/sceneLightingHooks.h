// Fills the mission lighting pass's hooks (the client scene's lights and
// objects, the server connection, the canvas) and the terrain proxy's caster
// test; called once at start-up.
#pragma once

namespace EngineMain {
void installSceneLightingHooks();
// The light objects' questions to the particle system: a named emitter node
// and the average colour of an emitter's live particles.
void installLightObjectHooks();
} // namespace EngineMain
