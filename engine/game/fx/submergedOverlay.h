// The full-screen overlay drawn while the camera is in lava: the screen
// covered twice by a grid of strips textured with the water blocks' two
// submerge textures, their coordinates rippled by travelling sine waves.
#pragma once

#include "platform/types.h"

namespace SubmergedOverlay {
struct State {
  F32 uScale = 1.0f, vScale = 1.0f;
  S32 columns = 50, rows = 50;
  S32 viewportWidth = 0, viewportHeight = 0;
  F32 frequency = 2.0f, amplitude = 0.02f, phase = 0.0f, drift = 0.0f;
};
// The state for a viewport at a sim time (ms).
State makeState(S32 width, S32 height, U32 simTime);
// Texture coordinates (u, v) and positions (x, y) of row r's K + 1 vertex
// pairs, lower then upper: 4 floats each.
void rowVertices(const State &state, S32 row, S32 rowDivisions, S32 columnDivisions, F32 *out);
// Draws the layers whose textures exist; the layers drawn, as bits 1 and 2.
U32 render();
} // namespace SubmergedOverlay
