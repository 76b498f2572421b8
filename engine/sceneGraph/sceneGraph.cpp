#include "sceneGraph/sceneGraph.h"

#include "sim/decalManager.h"

SceneGraph *gClientSceneGraph = nullptr;
SceneGraph *gServerSceneGraph = nullptr;

SceneGraph::SceneGraph(bool isClient) : mIsClient(isClient) {}

SceneGraph::~SceneGraph() = default;

bool SceneGraph::addObjectToScene(SceneObject *object)
{
  for (SceneObject *existing : mObjects) {
    if (existing == object)
      return false;
  }
  if (DecalManager *decals = dynamic_cast<DecalManager *>(object))
    mCurrentDecalManager = decals;
  mObjects.push_back(object);
  return true;
}

void SceneGraph::removeObjectFromScene(SceneObject *object)
{
  if (object == static_cast<SceneObject *>(mCurrentDecalManager))
    mCurrentDecalManager = nullptr;
  for (S32 i = 0; i < mObjects.size(); ++i) {
    if (mObjects[i] == object) {
      mObjects.erase(i);
      return;
    }
  }
}

void SceneGraph::renderScene(const RectI &, U32) {}
