// Camera objects: their camera modes and components, packet data and ticks;
// the god camera object's load, settings and script functions; a god camera
// driving the local client's view.
#include "sceneGraph/sceneGraph.h"
#include "cameraTestEnv.h"

#include <cmath>
#include <functional>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/gameTSCtrl.h"
#include "gui/core/guiTSControl.h"
#include "sceneGraph/sceneGraph.h"

using KVG::CCmpGodCam;
using KVG::ICmpCamera;
using KVG::KVCamera;
using KVG::KVGodCamera;

// A second camera kind in the portrait camera's slot, to watch a mode
// change carry the camera over.
class StandInCamera : public ICmpCamera {
  typedef ICmpCamera Parent;

public:
  DECLARE_CONOBJECT(StandInCamera);
  S32 GetComponentId() const override { return KVG::CID_PORTCAM; }
  // The god camera answers 2, so a test can tell by the type which component a mode change
  // produced.
  S32 GetCameraType() const override { return 3; }
};

IMPLEMENT_CO_NETOBJECT_V1(StandInCamera);

namespace {

KVG::IComponent *createStandIn(KVG::IDataComponentData *)
{
  StandInCamera *camera = new StandInCamera;
  camera->registerObject();
  Sim::getRootGroup()->addObject(camera);
  return camera;
}

// Deleting through the sim object also takes the id out of the sim, which is what the tests look
// for.
void destroyStandIn(KVG::IComponent *component) { component->GetSimObject()->deleteObject(); }

class StandInKind {
public:
  StandInKind()
  {
    KVG::ObjectMan::GetSingleton()->RegisterComponentType(KVG::CID_PORTCAM, createStandIn, destroyStandIn,
                                                          _StringTable::hashString("PortraitCamera"));
  }
  ~StandInKind() { KVG::ObjectMan::GetSingleton()->RegisterComponentType(KVG::CID_PORTCAM, nullptr, nullptr, 0); }
};

void setField(SimObject *object, const char *name, const char *value)
{
  // Field names are compared as string table pointers, so the name has to go through insert; a
  // plain literal wouldn't match.
  object->setDataField(StringTable->insert(name), nullptr, value);
}

std::string field(SimObject *object, const char *name)
{
  const char *value = object->getDataField(StringTable->insert(name), nullptr);
  // A field that isn't set reads as an empty string, the same as one set to nothing.
  return value ? value : "";
}

} // namespace

TEST_F(CameraTest, TheCameraModeChoosesTheComponent)
{
  StandInKind standIn;
  KVGodCamera *camera = makeGodCamera("cam");
  EXPECT_EQ(camera->GetCameraComponent(), nullptr);
  EXPECT_EQ(camera->GetCameraComponentId(), KVG::CID_INVALID);
  EXPECT_FLOAT_EQ(camera->getCameraFov(), 30.0f); // the data block's default
  EXPECT_EQ(callMethod(camera, {"getCameraCmp"}), "0");

  camera->SetCameraMode(2);
  ICmpCamera *god = camera->GetCameraComponent();
  ASSERT_NE(god, nullptr);
  EXPECT_EQ(god->GetCameraType(), 2);
  EXPECT_EQ(god->GetOwnerId(), camera->getId());
  // The dirty bit is what sends the new component id on to the ghosts.
  EXPECT_NE(camera->getDirtyBits() & KVCamera::CameraComponentMask, 0u);
  EXPECT_EQ(callMethod(camera, {"getCameraCmp"}), std::to_string(god->getId()));

  // The mode in use keeps its component.
  const SimObjectId godId = god->getId();
  callMethod(camera, {"setGodMode"});
  // The same pointer shows that the component was kept and not rebuilt with equal values.
  EXPECT_EQ(camera->GetCameraComponent(), god);

  // Another mode replaces it and carries the camera over.
  god->SetTransform(Point3F(1.0f, 2.0f, 3.0f), Point3F(0.5f, 0.0f, 1.5f));
  // 25 is neither the data block's 30 nor the 10 of the settings, so finding it in the next
  // component shows that it was carried over.
  god->SetFov(25.0f);
  god->SetSpeed(12.0f);
  callMethod(camera, {"setPortraitMode"});
  ICmpCamera *portrait = camera->GetCameraComponent();
  ASSERT_NE(portrait, nullptr);
  EXPECT_EQ(portrait->GetCameraType(), 3);
  // The old component is looked up by the id saved earlier, because the god pointer is no longer
  // valid once the mode has changed.
  EXPECT_EQ(Sim::findObjectById(godId), nullptr);
  EXPECT_EQ(portrait->GetPosition(), Point3F(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(portrait->GetRotation(), Point3F(0.5f, 0.0f, 1.5f));
  EXPECT_FLOAT_EQ(portrait->GetFov(), 25.0f);
  EXPECT_EQ(callMethod(camera, {"getSpeed"}), "12");

  // An unknown mode leaves the object without a component.
  const SimObjectId portraitId = portrait->getId();
  camera->SetCameraMode(5);
  EXPECT_EQ(camera->GetCameraComponent(), nullptr);
  EXPECT_EQ(camera->GetCameraComponentId(), KVG::CID_INVALID);
  EXPECT_EQ(Sim::findObjectById(portraitId), nullptr);
  EXPECT_EQ(mObjects->QueryInterface(camera->getId(), KVG::CID_PORTCAM), nullptr);
  // Without a component the setters do nothing and the getters answer defaults.
  callMethod(camera, {"setSpeed", "9"});
  // The 9 set just before is lost and the 12 of the earlier component is gone too, so the answer
  // is 0.
  EXPECT_EQ(callMethod(camera, {"getSpeed"}), "0");
  EXPECT_FALSE(camera->isValidCameraFov(45.0f));
}

TEST_F(CameraTest, AGhostFollowsItsComponentIdFromTheNetworkOnly)
{
  KVCamera ghost;
  // The flag alone makes this a ghost, without a connection. SetCameraMode must then leave it
  // alone, since a ghost's component is the server's choice.
  ghost.addNetFlags(NetObject::IsGhost);
  ghost.SetCameraMode(2);
  EXPECT_EQ(ghost.GetCameraComponentId(), KVG::CID_INVALID);

  KVGodCamera *camera = makeGodCamera(nullptr);
  camera->SetCameraMode(2);
  U8 buffer[256] = {};
  BitStream out(buffer, sizeof(buffer));
  // The qualified calls run only KVCamera's part of the update on both sides, past overrides in
  // derived classes, so the bits written and the bits read match. The mask limits them to the
  // component state.
  camera->KVCamera::packUpdate(nullptr, KVCamera::CameraComponentMask, &out);
  BitStream in(buffer, sizeof(buffer));
  ghost.KVCamera::unpackUpdate(nullptr, &in);
  EXPECT_EQ(ghost.GetCameraComponentId(), KVG::CID_GODCAM);
}

// Twenty bytes are five 32-bit values: enough for a position and two angles, with none left for a
// third. The same camera goes round twice, first bare and then with a component, and the size must
// not change.
TEST_F(CameraTest, PacketDataIsTwentyBytesAndKeepsNoRoll)
{
  makeGround(0.0f);
  KVGodCamera *camera = makeGodCamera(nullptr);
  // Without a component: the object's own place, still 20 bytes.
  for (bool withComponent : {false, true}) {
    if (withComponent) {
      camera->SetCameraMode(2);
      // The middle angle, 0.3, is the roll. It isn't zero, so the level right axis further down
      // shows that it was dropped.
      camera->GetCameraComponent()->SetTransform(Point3F(5.0f, 6.0f, 70.0f), Point3F(0.7f, 0.3f, 1.1f));
    }
    U8 buffer[64] = {};
    BitStream out(buffer, sizeof(buffer));
    camera->writePacketData(nullptr, &out);
    EXPECT_EQ(out.getPosition(), 20u) << withComponent;

    // The reader has no component, so what arrives has to show in the object's own transform.
    KVGodCamera reader;
    BitStream in(buffer, sizeof(buffer));
    reader.readPacketData(nullptr, &in);
    const MatrixF &transform = reader.getTransform();
    // Column 3 of the transform is the position, column 1 the forward axis and column 0 the right
    // axis.
    Point3F position, forward, right;
    transform.getColumn(3, position);
    transform.getColumn(1, forward);
    transform.getColumn(0, right);
    if (!withComponent) {
      EXPECT_EQ(position, camera->getPosition());
      continue;
    }
    EXPECT_EQ(position, Point3F(5.0f, 6.0f, 70.0f));
    // Roll 0: the right axis stays level; forward is the god camera's view.
    EXPECT_NEAR(right.z, 0.0f, 1e-6f);
    // Both are unit vectors, so a dot product of 1 means the same direction.
    EXPECT_NEAR(mDot(forward, CCmpGodCam::Forward(0.7f, 1.1f)), 1.0f, 1e-5f);
  }
}

TEST_F(CameraTest, ATickMovesTheObjectToTheComponentsRenderTransform)
{
  makeGround(0.0f);
  // Set before the camera is made, because a new camera takes its level fields from these
  // variables.
  Con::setVariable("KVGodCamera::ZoomLevel0", "100 45 40");
  KVGodCamera *camera = makeGodCamera(nullptr);
  // No mode has been chosen here, so load has to create the god camera component itself.
  callMethod(camera, {"load"});
  CCmpGodCam *god = camera->GetGodCamera();
  ASSERT_NE(god, nullptr);
  Move move;
  move.y = 1.0f;
  camera->processTick(&move);
  EXPECT_EQ(camera->getPosition(), god->GetRenderPosition());
  // Update moves only the render position; the object's tick then takes it over into the
  // component, so the two agree again.
  EXPECT_EQ(god->GetPosition(), god->GetRenderPosition());
  Point3F forward;
  camera->getTransform().getColumn(1, forward);
  Point3F view = god->GetTarget() - god->GetPosition();
  view.normalize();
  EXPECT_NEAR(mDot(forward, view), 1.0f, 1e-5f);

  // The object manager's switch holds the god cameras.
  mObjects->SetUpdateFlag(KVG::CID_GODCAM, false);
  const Point3F held = camera->getPosition();
  // The same move that shifted the camera above has no effect while the switch is off.
  camera->processTick(&move);
  EXPECT_EQ(camera->getPosition(), held);
}

TEST_F(CameraTest, LoadingFillsTheZoomListFromTheLevelsUpToTheFirstEmptyOne)
{
  makeGround(2.0f);
  // The first case ends at "0 0 0" although a full level follows it. In the second, "0 0 5" counts
  // as a level, because only three zeros make an empty one.
  struct Case {
    const char *what;
    std::vector<const char *> levels;
    size_t loaded;
  } cases[] = {
      {"three, then an empty one", {"50 30 10", "100 45 20", "150 60 30", "0 0 0", "200 70 40"}, 3},
      {"a level of only a speed counts", {"0 0 5", "80 40 9"}, 2},
      {"none", {}, 0},
  };
  for (const Case &c : cases) {
    // Writes each of the level variables, with "0 0 0" past the end of the list, so that no level
    // from the previous case stays behind.
    for (S32 i = 0; i < KVGodCamera::ZoomLevelCount; ++i)
      Con::setVariable(("KVGodCamera::ZoomLevel" + std::to_string(i)).c_str(),
                       size_t(i) < c.levels.size() ? c.levels[i] : "0 0 0");
    KVGodCamera *camera = makeGodCamera(nullptr);
    for (size_t i = 0; i < c.loaded; ++i)
      EXPECT_NE(field(camera, ("ZoomHtPtchSpd" + std::to_string(i)).c_str()), "") << c.what << i;
    // The first field past the loaded levels must be empty even where a later variable is set, as
    // in the first case.
    EXPECT_EQ(field(camera, ("ZoomHtPtchSpd" + std::to_string(c.loaded)).c_str()), "") << c.what;
    camera->SetCameraMode(2);
    camera->Load();
    CCmpGodCam *god = camera->GetGodCamera();
    ASSERT_EQ(size_t(god->GetZoomList().size()), c.loaded) << c.what;
    for (size_t i = 0; i < c.loaded; ++i) {
      Point3F level;
      // "50 30 10" becomes a distance of 50, a pitch of 30 degrees or 0.5236, the common yaw of 45
      // degrees or 0.7854, and a speed of 10. The conversion is written out the same way as the
      // stored value needs, because the levels are compared exactly.
      dSscanf(c.levels[i], "%g %g %g", &level.x, &level.y, &level.z);
      EXPECT_EQ(god->GetZoomList()[i], (KVG::ZoomLevel{level.x, level.y * M_PI_F / 180.0f,
                                                        45.0f * M_PI_F / 180.0f, level.z}))
          << c.what << i;
    }
    EXPECT_EQ(field(camera, "zoomLevel"), "0") << c.what;
    EXPECT_EQ(field(camera, "targetPos"), "0 0") << c.what;
    EXPECT_FLOAT_EQ(god->GetFov(), 10.0f);
    EXPECT_FLOAT_EQ(god->GetSnapSpeed(), 7.0f);
    EXPECT_FLOAT_EQ(god->GetZoomSpeed(), 500.0f);
    camera->deleteObject();
  }
}

TEST_F(CameraTest, ASavedZoomLevelAndTargetRestoreTheViewAndStayCurrent)
{
  makeGround(4.0f);
  // Gives distances of 50, 75, 100, 125 and 150, so the saved level 3 puts the camera 125 from its
  // target.
  for (S32 i = 0; i < 5; ++i)
    Con::setVariable(("KVGodCamera::ZoomLevel" + std::to_string(i)).c_str(),
                     (std::to_string(50 + 25 * i) + " 45 20").c_str());
  KVGodCamera *camera = makeGodCamera(nullptr);
  // The two fields stand for saved values and must be set before load, which reads them once.
  setField(camera, "zoomLevel", "3");
  setField(camera, "targetPos", "100 200");
  callMethod(camera, {"load"});
  CCmpGodCam *god = camera->GetGodCamera();
  EXPECT_EQ(god->GetZoomIndex(), 3);
  // Only x and y are saved; the 4 is the height of the ground under them.
  EXPECT_NEAR((god->GetTarget() - Point3F(100.0f, 200.0f, 4.0f)).len(), 0.0f, 1e-4f);
  EXPECT_NEAR((god->GetTarget() - god->GetPosition()).len(), 125.0f, 0.01f);

  // A second load changes nothing.
  god->SetZoomLevel(1);
  // No tick has run since SetZoomLevel, so the field still says 3. A load that restored again
  // would bring that back in place of 1.
  camera->Load();
  EXPECT_EQ(god->GetZoomIndex(), 1);

  // Each tick keeps the fields current.
  Move move;
  move.x = 1.0f;
  camera->processTick(&move);
  EXPECT_EQ(field(camera, "zoomLevel"), "1");
  char expected[64];
  dSprintf(expected, sizeof(expected), "%g %g", god->GetTarget().x, god->GetTarget().y);
  EXPECT_EQ(field(camera, "targetPos"), expected);
  // Makes sure the target really moved; without this the comparison above could pass on a field
  // nobody updated.
  EXPECT_NE(field(camera, "targetPos"), "100 200");
}

TEST_F(CameraTest, SettingsFieldsReachTheComponentOrFallBackToTheirVariables)
{
  makeGround(0.0f);
  // Two levels, so that the yaw check below can tell turning all of them from turning only the
  // current one.
  Con::setVariable("KVGodCamera::ZoomLevel0", "100 45 40");
  Con::setVariable("KVGodCamera::ZoomLevel1", "150 50 60");
  KVGodCamera *camera = makeGodCamera(nullptr);
  // Without a component the field goes back to its variable.
  setField(camera, "ZoomSpeed", "123");
  // The 123 is refused: with no component to take it, the field returns to the variable's 500.
  EXPECT_FLOAT_EQ(camera->mZoomSpeed, 500.0f);

  callMethod(camera, {"load"});
  CCmpGodCam *god = camera->GetGodCamera();
  setField(camera, "ZoomSpeed", "123");
  EXPECT_FLOAT_EQ(god->GetZoomSpeed(), 123.0f);
  // A value the component takes is also written to the variable, so the two stay in step.
  EXPECT_FLOAT_EQ(Con::getFloatVariable("KVGodCamera::ZoomSpeed"), 123.0f);
  setField(camera, "CamFOV", "20");
  EXPECT_FLOAT_EQ(god->GetFov(), 20.0f);

  // The yaw already in use changes nothing; a new one turns every level.
  god->SetRotation(Point3F(god->GetRotation().x, 0.0f, 2.0f));
  setField(camera, "CamYaw", "45");
  EXPECT_FLOAT_EQ(god->GetRotation().z, 2.0f);
  setField(camera, "CamYaw", "90");
  for (const KVG::ZoomLevel &level : god->GetZoomList())
    EXPECT_FLOAT_EQ(level.yaw, M_PI_F / 2.0f);
  EXPECT_FLOAT_EQ(god->GetRotation().z, M_PI_F / 2.0f);
  EXPECT_FLOAT_EQ(Con::getFloatVariable("KVGodCamera::Yaw"), 90.0f);
  Con::setVariable("KVGodCamera::Yaw", "45");
}

// Tries LoadGodCameras with no such connection, then with a connection but no camera, then with a
// camera taken off the list. Each must answer 0.
TEST_F(CameraTest, LoadGodCamerasNeedsAConnectionAndACamera)
{
  Lines lines;
  EXPECT_EQ(callFunction({"LoadGodCameras", "nobody"}), "0");
  EXPECT_TRUE(lines.contains("LoadGodCameras: Couldn't find connection nobody"));

  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  EXPECT_EQ(callFunction({"LoadGodCameras", server->getIdString()}), "0");
  makeGodCamera("cam");
  EXPECT_EQ(KVGodCamera::GetList().size(), 1);
  // Clearing empties the list but doesn't delete the cameras, so the next load fails although
  // "cam" can still be found.
  callFunction({"ClearGodCameras"});
  EXPECT_EQ(callFunction({"LoadGodCameras", server->getIdString()}), "0");
  EXPECT_EQ(Sim::findObject("cam") != nullptr, true);
  client->deleteObject();
}

// Follows one camera from the server object to the client's ghost, to the scene hooks and to the
// camera query, then moves it with a client action and checks that all of them keep up.
TEST_F(CameraTest, AGodCameraDrivesTheLocalClientsView)
{
  makeGround(0.0f);
  Con::setVariable("KVGodCamera::ZoomLevel0", "100 50 60");
  KVGodCamera *camera = makeGodCamera("GodCam");
  setField(camera, "targetPos", "20 30");

  // The client announces its control object once, when its camera works.
  Con::evaluate("function GameConnection::initialControlSet(%this)"
                "{ $controlSets++; $controlSetCmp = %this.getControlObject().getCameraCmp(); }");
  Con::setIntVariable("controlSets", 0);
  // connectLocal returns the client's end; the server's end of the same connection is fetched
  // separately, and is the one that owns the control object.
  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  callMethod(server, {"transmitDataBlocks", "0"});
  callMethod(server, {"activateGhosting"});
  // Loaded while the ghosting is still starting.
  ASSERT_FALSE(server->isGhosting());
  ASSERT_EQ(callFunction({"LoadGodCameras", server->getIdString()}), "1");
  EXPECT_EQ(server->getControlObject(), camera);
  CCmpGodCam *god = camera->GetGodCamera();
  ASSERT_NE(god, nullptr);

  // Frames until the client has the camera and its god camera.
  auto ghostCamera = [&]() { return dynamic_cast<KVGodCamera *>(client->getControlObject()); };
  // Asked anew on each call, because the control object and its component turn up over several
  // frames, and either can still be missing.
  auto ghostGod = [&]() -> CCmpGodCam * {
    KVGodCamera *ghost = ghostCamera();
    return ghost ? dynamic_cast<CCmpGodCam *>(mObjects->QueryInterface(ghost->getId(), KVG::CID_GODCAM)) : nullptr;
  };
  // At most 100 frames, so a ghost that never arrives fails the assertion below and doesn't hang
  // the run.
  for (S32 i = 0; i < 100 && !ghostGod(); ++i)
    frame(32);
  ASSERT_NE(ghostGod(), nullptr);
  KVGodCamera *ghost = ghostCamera();
  EXPECT_TRUE(ghost->isGhost());
  EXPECT_TRUE(ghostGod()->isGhost());
  EXPECT_TRUE(GameTSCtrl::canRenderWorld(client));
  // The extra frames give a second announcement time to show up, which would make the count 2.
  for (S32 i = 0; i < 5; ++i)
    frame(32);
  EXPECT_EQ(Con::getIntVariable("controlSets"), 1);
  EXPECT_NE(Con::getIntVariable("controlSetCmp"), 0);
  EXPECT_EQ(ghostGod()->GetTarget(), god->GetTarget());
  EXPECT_FLOAT_EQ(ghostGod()->GetFov(), 10.0f);
  EXPECT_EQ(ghostGod()->GetZoomList().size(), 1);

  // The play view renders the scene through the ghost's god camera; only
  // that camera's footprint replaces a frame's query box (without a 3-D
  // view there are no view corners, and the box stays).
  ASSERT_NE(SceneGraph::hooks().playViewCamera, nullptr);
  EXPECT_EQ(SceneGraph::hooks().playViewCamera(), static_cast<KVG::ICmpCamera *>(ghostGod()));
  ASSERT_NE(SceneGraph::hooks().viewFootprint, nullptr);
  Box3F box(Point3F(-1, -1, -1), Point3F(1, 1, 1));
  EXPECT_FALSE(SceneGraph::hooks().viewFootprint(god, box)) << "the server's camera is not the view's";
  EXPECT_FALSE(SceneGraph::hooks().viewFootprint(ghostGod(), box));
  EXPECT_EQ(box.max, Point3F(1, 1, 1));

  // Forward: the target moves along the camera's view in the plane.
  const Point3F start = god->GetTarget();
  Con::setFloatVariable("mvForwardAction", 1.0f);
  for (S32 i = 0; i < 20; ++i)
    frame(32);
  // The action is released and ten more frames run, so the ghost can catch up with the server
  // before the exact comparison below.
  Con::setFloatVariable("mvForwardAction", 0.0f);
  for (S32 i = 0; i < 10; ++i)
    frame(32);
  const Point3F moved = god->GetTarget() - start;
  // Also keeps the division by this length below well away from zero.
  EXPECT_GT(moved.len(), 5.0f);
  Point3F view = god->GetTarget() - god->GetPosition();
  // The camera looks down at its target, while the target moves level. With z taken out, the dot
  // product divided by the length is the cosine between the two directions.
  view.z = 0.0f;
  view.normalize();
  EXPECT_NEAR(mDot(moved, view) / moved.len(), 1.0f, 1e-3f);

  // The ghost and the engine's camera query follow.
  EXPECT_EQ(ghostGod()->GetTarget(), god->GetTarget());
  Point3F ghostPosition, serverPosition;
  ghost->getTransform().getColumn(3, ghostPosition);
  camera->getTransform().getColumn(3, serverPosition);
  EXPECT_NEAR((ghostPosition - serverPosition).len(), 0.0f, 1e-3f);
  CameraQuery query;
  ASSERT_TRUE(processCameraQuery(&query));
  Point3F queryPosition, queryForward, serverForward;
  query.cameraMatrix.getColumn(3, queryPosition);
  query.cameraMatrix.getColumn(1, queryForward);
  camera->getTransform().getColumn(1, serverForward);
  EXPECT_NEAR((queryPosition - serverPosition).len(), 0.0f, 1e-3f);
  EXPECT_NEAR(mDot(queryForward, serverForward), 1.0f, 1e-5f);
  // The query gives the angle in radians: 10 degrees are about 0.1745.
  EXPECT_NEAR(query.fov, mDegToRad(10.0f), 1e-5f);

  client->deleteObject();
}
