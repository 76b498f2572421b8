// The game's side of the engine main: fills the engine main's table of the
// game's managers (start-up, the per-tick update, the pause, the god camera
// query, shutdown). The program calls it before the window entry point.
#pragma once

namespace KVG {

void InstallGameManagers();
// The game objects' effects go to the special-effects framework (part of
// InstallGameManagers).
void InstallEffectBackend();
// Fills WorldEditor::hooks() with the game objects' editing rules
// (InstallGameManagers).
void InstallWorldEditorHooks();

} // namespace KVG
