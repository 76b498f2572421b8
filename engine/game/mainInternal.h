// What the files of the engine main share.
#pragma once

namespace EngineMain {

// The resource loaders by extension, in the start-up's order.
void registerResourceLoaders();
// The services the platform, network and display layers are handed by the
// engine main: the event sink and journal of the sockets, the platform
// calls of the built-in script functions, the display hooks of the window
// layer and the activation calls of the display layer.
void installEngineServices();
// The type masks, resource ids and the other script constants of the
// game's start-up.
void registerScriptConstants();

} // namespace EngineMain
