#include "sceneGraph/sceneRoot.h"

IMPLEMENT_CONOBJECT(SceneRoot);

SceneRoot *gClientSceneRoot = nullptr;
SceneRoot *gServerSceneRoot = nullptr;

SceneRoot::SceneRoot() = default;
