// Helpers of the camera tests: the object manager around each test, a flat
// ground that the cameras' ground rays hit, and a map named "Terrain".
#pragma once

#include "gamebase/gameBaseTestEnv.h"

#include "game/UI/cCmpGodCam.h"
#include "game/UI/kvCamera.h"
#include "game/UI/kvGodCamera.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/moveManager.h"
#include "sim/sceneObject.h"

// A horizontal plane at a height, of terrain type, on the server side or
// the client side.
class FlatGround : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(FlatGround);
  FlatGround();
  bool onAdd() override;
  void onRemove() override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;

  F32 height = 0.0f;
};

class CameraTest : public GameSimTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Ground at the height in the server's container.
  FlatGround *makeGround(F32 height);
  // A stand-in terrain: the fields the map helpers read.
  void makeMap(S32 mapSize, F32 borderRadius);
  // A registered server god camera component, not attached.
  KVG::CCmpGodCam *makeGodCam();
  KVG::KVCameraData *makeCameraData();
  KVG::KVGodCamera *makeGodCamera(const char *name);

  // One tick of the component with a move of those pan and yaw inputs; the
  // render transform is taken back as the camera object takes it.
  static void tick(KVG::CCmpGodCam *camera, F32 x, F32 y, F32 yaw = 0.0f);

  KVG::ObjectMan *mObjects = nullptr;
};
