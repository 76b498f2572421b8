// The 2-D drawing layer over OpenGL. So far only the reset of the render
// state before the world is drawn.
#pragma once

// Puts OpenGL into the engine's base state.
void dglResetRenderState();
