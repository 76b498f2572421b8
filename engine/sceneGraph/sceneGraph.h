// SceneGraph: the objects one side renders, with the terrain, the sky and
// the decal manager it remembers for the renderers. The client's and the
// server's graphs are made by the engine main.
//
// So far the graph keeps its objects and its special objects; traversal,
// zones and render images come with the scene graph's own code.
#pragma once

#include "core/tVector.h"
#include "math/mRect.h"
#include "platform/types.h"

class SceneObject;
class DecalManager;
class Sky;
class TerrainBlock;

class SceneGraph {
public:
  explicit SceneGraph(bool isClient);
  ~SceneGraph();
  SceneGraph(const SceneGraph &) = delete;
  SceneGraph &operator=(const SceneGraph &) = delete;

  bool isClient() const { return mIsClient; }
  // False when the object is in the graph already.
  bool addObjectToScene(SceneObject *object);
  void removeObjectFromScene(SceneObject *object);
  // Renders the objects of the mask seen through the viewport.
  void renderScene(const RectI &viewport, U32 objectMask);

  // The sky and terrain of the scene when it has one (the objects set them
  // when they are added), and the decal manager.
  Sky *getCurrentSky() const { return mCurrentSky; }
  void setCurrentSky(Sky *sky) { mCurrentSky = sky; }
  TerrainBlock *getCurrentTerrain() const { return mCurrentTerrain; }
  void setCurrentTerrain(TerrainBlock *terrain) { mCurrentTerrain = terrain; }
  DecalManager *getCurrentDecalManager() const { return mCurrentDecalManager; }
  U32 getObjectCount() const { return U32(mObjects.size()); }

private:
  bool mIsClient;
  Vector<SceneObject *> mObjects;
  Sky *mCurrentSky = nullptr;
  TerrainBlock *mCurrentTerrain = nullptr;
  DecalManager *mCurrentDecalManager = nullptr;
};

extern SceneGraph *gClientSceneGraph;
extern SceneGraph *gServerSceneGraph;
