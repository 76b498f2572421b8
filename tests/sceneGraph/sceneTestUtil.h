// Helpers of the scene-graph tests: scene objects that file configured
// render images and log their drawing, a zone manager standing in for an
// interior, and a fixture with the sim, both scene graphs and their roots.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"

// One image a test object files when it is prepared.
struct ImageDesc {
  std::string name;
  bool translucent = false;
  S32 sortType = SceneRenderImage::Normal;
  U32 textureKey = 0;
  F32 area = 0.0f;
  PlaneF plane{0.0f, 0.0f, 1.0f, 0.0f};
  Point3F poly[4] = {};
  bool tieBreaker = false;
  bool empty = false; // its isEmpty says so when the state starts drawing
  bool warms = false; // its warm logs "warm <name> <step>"
};

// The names of the images drawn, in drawing order.
extern std::vector<std::string> gDrawLog;

class TestSceneObject : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(TestSceneObject);
  TestSceneObject();

  // A box of half-size h around p, in the world.
  void place(const Point3F &p, F32 h);
  void setTypeBits(U32 mask) { setTypeMask(mask); }
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  std::vector<ImageDesc> images;
  U32 prepared = 0;
  // Drawn in the GL frame test: a flat quad of this colour, lit by fog.
  ColorF color{1.0f, 1.0f, 1.0f, 1.0f};
  bool drawsQuad = false;
};

// A zone manager with n zones that claims the objects overlapping its box;
// reachesOutside says whether they also lie outside it.
class TestZoneManager : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(TestZoneManager);
  TestZoneManager();

  void place(const Point3F &min, const Point3F &max);
  bool getOverlappingZones(SceneObject *object, U32 *zones, U32 *numZones) override;
  U32 getPointZone(const Point3F &p) override;
  bool onSceneAdd(SceneGraph *graph) override;
  void onSceneRemove() override;
  S32 getZoneRangeStart() const { return mZoneRangeStart; }

  U32 zoneCount = 1;
  bool reachesOutside = true;
};

class SceneGraphTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A registered object filed in the server's (or the client's) container
  // and scene graph.
  template <class T> T *add(bool client = false)
  {
    T *object = new T;
    if (client)
      object->addNetFlags(NetObject::IsGhost);
    EXPECT_TRUE(object->registerObject());
    mObjects.push_back(object);
    return object;
  }
  void addToScene(SceneObject *object) { object->addToScene(); }

  std::vector<SceneObject *> mObjects;
};

// Zone numbers of an object, in its reference list order.
std::vector<U32> zonesOf(const SceneObject *object);
