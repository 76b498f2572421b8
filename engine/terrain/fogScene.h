// FogScene: the fog-of-war layer over the terrain, one instance for the
// game. So far only its render entry, which draws nothing.
#pragma once

#include "game/Utilities/singleton.h"

class FogScene : public KVG::Singleton<FogScene> {
public:
  FogScene() = default;
  virtual void render();
};
