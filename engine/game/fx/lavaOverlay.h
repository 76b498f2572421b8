// The full-screen wave overlay drawn while the camera is in lava.
#pragma once

void renderLavaOverlay();
