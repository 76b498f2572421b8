/*
 * Gives the camera tests a ground to look at, an object manager and known camera settings. SetUp
 * writes the settings afresh for each test, so values changed by one don't reach the next. The
 * make helpers register their objects and, apart from data blocks and bare components, put them in
 * the root group; FlatGround answers the rays a terrain would.
 */
#include "cameraTestEnv.h"

#include <string>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Main/installManagers.h"
#include "game/UI/mapInfo.h"

IMPLEMENT_CONOBJECT(FlatGround);

FlatGround::FlatGround()
{
  // The type bit lets ray casts that ask for terrain find this object.
  mTypeMask |= TerrainObjectType;
  // The box is fixed and doesn't follow height, so a ground has to lie between -1000 and 1000 to
  // stay inside it.
  mObjBox = Box3F(Point3F(-4000.0f, -4000.0f, -1000.0f), Point3F(4000.0f, 4000.0f, 1000.0f));
}

bool FlatGround::onAdd()
{
  if (!Parent::onAdd())
    return false;
  addToScene();
  return true;
}

void FlatGround::onRemove()
{
  removeFromScene();
  Parent::onRemove();
}

bool FlatGround::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  // A level ray never crosses the plane, and a positive product means both ends lie on the same
  // side. From z 100 to -100 with height 0 the product is negative and t is 0.5; an end exactly on
  // the plane counts as a hit.
  if (start.z == end.z || (start.z - height) * (end.z - height) > 0.0f)
    return false;
  info->t = (height - start.z) / (end.z - start.z);
  info->object = this;
  info->normal.set(0.0f, 0.0f, 1.0f);
  return true;
}

void CameraTest::SetUp()
{
  GameSimTest::SetUp();
  // The 3-D view asks the object manager for the god camera through the
  // engine main's table.
  KVG::InstallGameManagers();
  mObjects = new KVG::ObjectMan;
  mObjects->Init();
  // The settings as at start-up.
  const struct {
    const char *name;
    const char *value;
  } settings[] = {{"KVGodCamera::Yaw", "45"},       {"KVGodCamera::FOV", "10"},
                  {"KVGodCamera::RotationSpeed", "350"}, {"KVGodCamera::SnapSpeed", "7"},
                  {"KVGodCamera::ZoomSpeed", "500"}, {"KVGodCamera::FlySpeed", "300"},
                  {"KVGodCamera::RadiusOffset", "25"}};
  for (const auto &s : settings)
    Con::setVariable(s.name, s.value);
  // Three zeros are the empty level, so a camera has no zoom levels until a test sets some.
  for (S32 i = 0; i < KVG::KVGodCamera::ZoomLevelCount; ++i)
    Con::setVariable(("KVGodCamera::ZoomLevel" + std::to_string(i)).c_str(), "0 0 0");
}

void CameraTest::TearDown()
{
  // The base tears down first, while the object manager still exists: the reverse of SetUp.
  GameSimTest::TearDown();
  delete mObjects;
  mObjects = nullptr;
}

FlatGround *CameraTest::makeGround(F32 height)
{
  FlatGround *ground = new FlatGround;
  ground->height = height;
  EXPECT_TRUE(ground->registerObject());
  Sim::getRootGroup()->addObject(ground);
  return ground;
}

// A plain object named Terrain with fields set on it stands for the map. The fields take text, so
// the numbers are printed first.
void CameraTest::makeMap(S32 mapSize, F32 borderRadius)
{
  SimObject *map = new SimObject;
  EXPECT_TRUE(map->registerObjectWithName("Terrain"));
  Sim::getRootGroup()->addObject(map);
  char text[32];
  dSprintf(text, sizeof(text), "%d", mapSize);
  map->setDataField(StringTable->insert("mapSizeX"), nullptr, text);
  map->setDataField(StringTable->insert("mapSizeY"), nullptr, text);
  map->setDataField(StringTable->insert("squareSize"), nullptr, "1");
  dSprintf(text, sizeof(text), "%g", borderRadius);
  map->setDataField(StringTable->insert("borderRadius"), nullptr, text);
}

KVG::CCmpGodCam *CameraTest::makeGodCam()
{
  KVG::CCmpGodCam *camera = dynamic_cast<KVG::CCmpGodCam *>(mObjects->CreateComponent(KVG::CID_GODCAM));
  EXPECT_NE(camera, nullptr);
  return camera;
}

KVG::KVCameraData *CameraTest::makeCameraData()
{
  KVG::KVCameraData *data = new KVG::KVCameraData;
  data->assignName("GodCameraData");
  data->defaultFov = 30.0f;
  // The id is assigned before registration, which then keeps it.
  EXPECT_TRUE(data->assignId());
  EXPECT_TRUE(data->registerObject());
  return data;
}

KVG::KVGodCamera *CameraTest::makeGodCamera(const char *name)
{
  // The data block is found by name and shared, so a second camera in a test doesn't make another.
  KVG::KVCameraData *data = dynamic_cast<KVG::KVCameraData *>(Sim::findObject("GodCameraData"));
  if (!data)
    data = makeCameraData();
  KVG::KVGodCamera *camera = new KVG::KVGodCamera;
  if (name)
    camera->assignName(name);
  // Name and data block are in place before the object registers, so both are there when it is
  // added to the sim.
  camera->setDataBlock(data);
  EXPECT_TRUE(camera->registerObject());
  Sim::getRootGroup()->addObject(camera);
  return camera;
}

void CameraTest::tick(KVG::CCmpGodCam *camera, F32 x, F32 y, F32 yaw)
{
  Move move;
  move.x = x;
  move.y = y;
  move.yaw = yaw;
  // One step of 0.032 seconds. Update leaves its result in the render transform, which the lines
  // below take over so that the next tick starts from it.
  camera->Update(0.032f, &move);
  // As the camera object does with the tick's result.
  if (camera->GetPosition() != camera->GetRenderPosition() || camera->GetRotation() != camera->GetRenderRotation())
    camera->SetTransform(camera->GetRenderPosition(), camera->GetRenderRotation());
}
