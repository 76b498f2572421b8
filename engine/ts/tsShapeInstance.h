// TSShapeInstance: an animated instance of a shape. So far only the render
// state the engine main sets up and releases.
#pragma once

class TSShapeInstance {
public:
  // Resets the shape render state and registers the "$pref::TS::" variables.
  static void consoleInit();
  // Frees the shape renderer's fog texture (game shutdown).
  static void releaseFogTexture();
};
