#include "sceneGraph/sceneState.h"

// No render image is pooled yet.
void SceneState::resetRenderImagePool() {}
void SceneState::freeRenderImagePool() {}
