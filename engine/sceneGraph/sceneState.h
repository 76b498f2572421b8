// SceneState: the state of one scene traversal. So far only the pool of
// render images that the engine main resets at start-up and frees at
// shutdown.
#pragma once

class SceneState {
public:
  static void resetRenderImagePool();
  static void freeRenderImagePool();
};
