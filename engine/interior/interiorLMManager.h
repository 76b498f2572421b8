// InteriorLMManager: the light-map textures of the interiors. So far only
// its texture-manager callback, which the engine main adds and removes.
#pragma once

class InteriorLMManager {
public:
  static void registerTextureCallback();
  static void unregisterTextureCallback();
};
