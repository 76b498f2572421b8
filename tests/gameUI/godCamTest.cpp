// The god camera component: zoom levels, ticks, the border circle, flights,
// snaps and shakes.
#include "cameraTestEnv.h"

#include <cmath>

#include "core/bitStream.h"
#include "game/UI/mapInfo.h"
#include "math/mMatrix.h"

using KVG::CCmpGodCam;
using KVG::ZoomLevel;

namespace {

// Takes the angles in degrees and stores them in radians. The height is used as the distance from
// the target along the line of sight, not as an altitude: a level of height 100 pitched 45 degrees
// stands 100 * sin(45°) = 70.7 units above its ground point.
ZoomLevel level(F32 height, F32 pitchDegrees, F32 yawDegrees, F32 speed)
{
  return ZoomLevel{height, mDegToRad(pitchDegrees), mDegToRad(yawDegrees), speed};
}

// Three levels; the camera starts at index 1 over (x, y) on ground at 0.
CCmpGodCam *threeLevels(CCmpGodCam *camera, F32 x = 0.0f, F32 y = 0.0f)
{
  // The three yaws are equal, so changing levels alters the distance, pitch and speed but never
  // turns the camera. Heights and speeds double from level to level, which keeps the fractions in
  // the zoom test easy to work out.
  camera->AddZoomLevel(level(50.0f, 30.0f, 45.0f, 20.0f));
  camera->AddZoomLevel(level(100.0f, 45.0f, 45.0f, 40.0f));
  camera->AddZoomLevel(level(200.0f, 60.0f, 45.0f, 80.0f));
  // The position goes in before the level because SetZoomLevel builds the view from it: the point
  // becomes the target, its z taken from the ground below. A direct SetZoomLevel also jumps there
  // at once, so callers start with no zoom running.
  camera->SetPosition(Point3F(x, y, 0.0f));
  camera->SetZoomLevel(1);
  return camera;
}

// Leaves z out, since panning, the border circle and flights work in the ground plane while the
// target's z follows the ground.
F32 planeDistance(const Point3F &a, const Point2F &b)
{
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}


} // namespace

// A wall across x = at, of interior type: the inside view's eye stops at it.
class TestWall : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(TestWall);
  TestWall()
  {
    // Both are set in the constructor, so they are in place before the object is registered and
    // put into the scene. The box reaches 4000 units to each side, so the plane at x = 10 and the
    // room of the inside test lie well within it and castRay alone decides where a ray stops.
    mTypeMask |= 0x80;
    mObjBox = Box3F(Point3F(-4000.0f, -4000.0f, -1000.0f), Point3F(4000.0f, 4000.0f, 1000.0f));
  }
  bool onAdd() override
  {
    if (!Parent::onAdd())
      return false;
    addToScene();
    return true;
  }
  void onRemove() override
  {
    removeFromScene();
    Parent::onRemove();
  }
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    // A ray parallel to the wall is turned away first, because its x difference of 0 would be the
    // divisor below. A positive product means both ends lie on one side. With the wall at 10, a
    // ray from x 2 to 14 gives -8 * 4 and hits; one from 2 to 9 gives -8 * -1 and misses. A ray
    // that ends exactly on the wall gives 0 and counts as a hit.
    if (start.x == end.x || (start.x - at) * (end.x - at) > 0.0f)
      return false;
    // t is the fraction of the ray covered before the wall, from 0 to 1: from x 2 to 14 with the
    // wall at 10 it is 8 / 12 = 0.67.
    info->t = (at - start.x) / (end.x - start.x);
    info->object = this;
    // The normal points back to the side the ray came from, so the wall can be hit from either
    // side.
    info->normal.set(start.x < at ? -1.0f : 1.0f, 0.0f, 0.0f);
    return true;
  }

  F32 at = 0.0f;
};

IMPLEMENT_CONOBJECT(TestWall);

TEST_F(CameraTest, AZoomLevelPutsTheCameraAboveTheGroundPointLookingAtIt)
{
  // The ground stands at 10 while threeLevels passes a z of 0, so the target's expected z of 10
  // can come only from the ground ray.
  makeGround(10.0f);
  CCmpGodCam *camera = threeLevels(makeGodCam(), 30.0f, 40.0f);
  EXPECT_EQ(camera->GetZoomIndex(), 1);
  EXPECT_EQ(camera->GetTarget(), Point3F(30.0f, 40.0f, 10.0f));
  EXPECT_EQ(camera->GetMoveToPos(), camera->GetTarget());
  EXPECT_FLOAT_EQ(camera->GetSpeed(), 40.0f);
  // Rotation holds the pitch in x and the yaw in z, both in radians, and a positive pitch looks
  // down.
  EXPECT_EQ(camera->GetRotation(), Point3F(mDegToRad(45.0f), 0.0f, mDegToRad(45.0f)));
  const Point3F offset = camera->GetTarget() - camera->GetPosition();
  EXPECT_NEAR(offset.len(), 100.0f, 0.01f);
  // Above the target, looking down.
  EXPECT_GT(camera->GetPosition().z, camera->GetTarget().z);
  EXPECT_NEAR(camera->GetViewHeight(), 100.0f * std::sin(mDegToRad(45.0f)), 0.01f);

  // The camera object's transform from the same angles looks along the offset.
  MatrixF transform(EulerF(0.0f, 0.0f, camera->GetRotation().z));
  // Yaw comes first and pitch is multiplied on its right, so the tilt is about the camera's own x
  // axis after the turn. Column 1 of the result is the forward direction, and a dot product of 1
  // with the unit offset means the camera looks exactly at its target.
  transform.mul(MatrixF(EulerF(camera->GetRotation().x, 0.0f, 0.0f)));
  Point3F forward;
  transform.getColumn(1, forward);
  Point3F direction = offset;
  direction.normalize();
  EXPECT_NEAR(mDot(forward, direction), 1.0f, 1e-4f);
}

TEST_F(CameraTest, ZoomRequestsOutsideTheLevelsAreIgnored)
{
  makeGround(0.0f);
  // The index reported is the level being zoomed to, even while the zoom still runs: zooming in
  // from 2 gives 1 at once. ZoomIn stops at level 1, and level 0 is reached only by asking for it
  // directly. A second ZoomOut during a zoom is dropped, so two calls from level 0 end at 1 and
  // not at 2.
  struct Case {
    const char *what;
    S32 levels, start;
    void (*request)(CCmpGodCam *);
    S32 index;
    bool zooming;
  } cases[] = {
      {"zoom in with no levels", 0, 0, [](CCmpGodCam *c) { c->ZoomIn(); }, 0, false},
      {"zoom out with no levels", 0, 0, [](CCmpGodCam *c) { c->ZoomOut(); }, 0, false},
      {"level 3 of three", 3, 1, [](CCmpGodCam *c) { c->SetZoomLevel(3); }, 1, false},
      {"a negative level", 3, 1, [](CCmpGodCam *c) { c->SetZoomLevel(-1); }, 1, false},
      {"zoom in from level 1", 3, 1, [](CCmpGodCam *c) { c->ZoomIn(); }, 1, false},
      {"zoom in from level 2", 3, 2, [](CCmpGodCam *c) { c->ZoomIn(); }, 1, true},
      {"zoom out from the top", 3, 2, [](CCmpGodCam *c) { c->ZoomOut(); }, 2, false},
      {"zoom out from level 1", 3, 1, [](CCmpGodCam *c) { c->ZoomOut(); }, 2, true},
      {"zoom out while zooming", 3, 0,
       [](CCmpGodCam *c) {
         c->ZoomOut();
         c->ZoomOut();
       },
       1, true},
      {"level 0 directly", 3, 1, [](CCmpGodCam *c) { c->SetZoomLevel(0); }, 0, false},
  };
  for (const Case &c : cases) {
    // A new component for each row keeps a zoom started by one request from blocking the next one.
    // Rows with 0 levels leave the list empty on purpose.
    CCmpGodCam *camera = makeGodCam();
    if (c.levels) {
      threeLevels(camera);
      camera->SetZoomLevel(c.start);
    }
    c.request(camera);
    EXPECT_EQ(camera->GetZoomIndex(), c.index) << c.what;
    EXPECT_EQ(camera->IsZooming(), c.zooming) << c.what;
    camera->deleteObject();
  }
}

TEST_F(CameraTest, AnEmptyListOrAMissingMoveLeavesTheTickWithoutEffect)
{
  CCmpGodCam *camera = makeGodCam();
  camera->SetPosition(Point3F(1.0f, 2.0f, 3.0f));
  Move move;
  move.x = move.y = 1.0f;
  // With no zoom levels there is nothing to build a view from, so even a full move leaves the
  // position as set and the target and render position at the origin.
  camera->Update(0.032f, &move);
  EXPECT_EQ(camera->GetRenderPosition(), Point3F(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(camera->GetPosition(), Point3F(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(camera->GetTarget(), Point3F(0.0f, 0.0f, 0.0f));

  threeLevels(camera);
  const Point3F position = camera->GetPosition();
  // Once levels exist, a missing move and a tick of no duration are the two remaining ways to have
  // nothing to do; neither may shift the camera.
  camera->Update(0.032f, nullptr);
  camera->Update(0.0f, &move);
  EXPECT_EQ(camera->GetRenderPosition(), position);
  EXPECT_EQ(camera->GetPosition(), position);
}

TEST_F(CameraTest, ZoomingMovesTheDistanceAtZoomSpeedAndBlendsTheLevels)
{
  makeGround(0.0f);
  CCmpGodCam *camera = threeLevels(makeGodCam());
  camera->SetZoomSpeed(500.0f);
  camera->ZoomOut();
  // 100 to 200 at 500 per second: 16 units a tick, done in the seventh.
  F32 last = 100.0f;
  // After six ticks the distance is 100 + 6 * 16 = 196. The seventh would reach 212, so it has to
  // stop at the level's 200 and end the zoom. After the first tick f is 0.16, which gives a speed
  // of 46.4 and a pitch of 47.4 degrees.
  for (S32 i = 0; i < 6; ++i) {
    tick(camera, 0.0f, 0.0f);
    const F32 distance = (camera->GetTarget() - camera->GetPosition()).len();
    EXPECT_NEAR(distance, last + 16.0f, 0.01f) << i;
    last = distance;
    EXPECT_TRUE(camera->IsZooming());
    // Pitch and speed follow the same fraction.
    const F32 f = (distance - 100.0f) / 100.0f;
    EXPECT_NEAR(camera->GetSpeed(), 40.0f + f * 40.0f, 0.01f);
    EXPECT_NEAR(camera->GetRenderRotation().x, mDegToRad(45.0f + f * 15.0f), 1e-4f);
  }
  tick(camera, 0.0f, 0.0f);
  EXPECT_FALSE(camera->IsZooming());
  EXPECT_NEAR((camera->GetTarget() - camera->GetPosition()).len(), 200.0f, 0.01f);
  EXPECT_FLOAT_EQ(camera->GetSpeed(), 80.0f);
}

TEST_F(CameraTest, ZoomingBetweenLevelsOfOneHeightEndsAtOnceWithTheNewAngles)
{
  makeGround(0.0f);
  CCmpGodCam *camera = makeGodCam();
  camera->AddZoomLevel(level(100.0f, 40.0f, 45.0f, 10.0f));
  camera->AddZoomLevel(level(100.0f, 40.0f, 45.0f, 10.0f));
  // Levels 1 and 2 share the height 100, so a blend fraction taken from the distance would divide
  // by 0. The zoom has to finish in its first tick with the new pitch and speed, and the checks
  // for finite values catch a division that slipped through.
  camera->AddZoomLevel(level(100.0f, 60.0f, 45.0f, 30.0f));
  camera->SetZoomLevel(1);
  camera->ZoomOut();
  tick(camera, 0.0f, 0.0f);
  EXPECT_FALSE(camera->IsZooming());
  EXPECT_TRUE(std::isfinite(camera->GetPosition().x) && std::isfinite(camera->GetRenderRotation().x));
  EXPECT_NEAR(camera->GetRenderRotation().x, mDegToRad(60.0f), 1e-5f);
  EXPECT_FLOAT_EQ(camera->GetSpeed(), 30.0f);
}

TEST_F(CameraTest, PanningMovesTheTargetAlongTheCamerasOwnAxes)
{
  makeGround(0.0f);
  struct Case {
    F32 x, y;
  } cases[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.5f, -1.0f}};
  for (const Case &c : cases) {
    CCmpGodCam *camera = threeLevels(makeGodCam());
    const Point3F before = camera->GetTarget();
    tick(camera, c.x, c.y);
    // One tick at full input moves 0.032 * 40 = 1.28 units. Forward is (sin yaw, cos yaw) and
    // right is (cos yaw, -sin yaw), so at 45 degrees an input of y = 1 moves the target by (0.905,
    // 0.905) and x = 1 by (0.905, -0.905).
    const F32 yaw = mDegToRad(45.0f), step = 0.032f * 40.0f;
    const Point3F expected(step * (c.x * std::cos(yaw) + c.y * std::sin(yaw)),
                           step * (c.y * std::cos(yaw) - c.x * std::sin(yaw)), 0.0f);
    EXPECT_NEAR(camera->GetTarget().x - before.x, expected.x, 1e-4f) << c.x << " " << c.y;
    EXPECT_NEAR(camera->GetTarget().y - before.y, expected.y, 1e-4f) << c.x << " " << c.y;
    // Forward input moves the target away from the camera in the plane.
    if (c.x == 0.0f) {
      Point3F view = camera->GetTarget() - camera->GetPosition();
      EXPECT_GT(view.x * expected.x + view.y * expected.y, 0.0f);
    }
    // The camera keeps its distance and follows.
    EXPECT_NEAR((camera->GetTarget() - camera->GetPosition()).len(), 100.0f, 0.01f);
    EXPECT_EQ(camera->GetRenderPosition(), camera->GetPosition());
    camera->deleteObject();
  }
}

TEST_F(CameraTest, TheTargetStaysInsideTheBorderCircle)
{
  makeGround(0.0f);
  // A 256-square map with a border radius of 125: the circle has radius 100
  // about the origin.
  makeMap(256, 125.0f);
  // At a yaw of 45 degrees, forward points from the centre straight through (70.71, 70.71), a
  // start 99.998 units out. So y = 1 there pushes squarely against the circle, and only an added x
  // leaves something to slide along it. A radius of -1 means that the final distance is not
  // checked.
  struct Case {
    const char *what;
    Point2F start;
    F32 x, y;
    // Expected: the final target's distance from the centre.
    F32 radius;
    bool slides;
  } cases[] = {
      {"inside, moving freely", {0.0f, 0.0f}, 1.0f, 0.0f, -1.0f, false},
      {"on the circle, moving in", {70.0f, 70.0f}, 0.0f, -1.0f, -1.0f, false},
      {"on the circle, pushing out", {70.71f, 70.71f}, 0.0f, 1.0f, 100.0f, false},
      {"on the circle, pushing out and sideways", {70.71f, 70.71f}, 1.0f, 1.0f, 100.0f, true},
  };
  for (const Case &c : cases) {
    CCmpGodCam *camera = threeLevels(makeGodCam(), c.start.x, c.start.y);
    Point3F last = camera->GetTarget();
    for (S32 i = 0; i < 40; ++i) {
      // With both inputs at 1 a tick pans 1.28 * 1.414 = 1.81 units. The step check below allows
      // 1.28 * 1.5 = 1.92, room for the diagonal but not for a jump along the circle.
      tick(camera, c.x, c.y);
      const Point3F &target = camera->GetTarget();
      // The limit is the circle or the previous distance, whichever is larger, so a target that is
      // already outside may stay there but may not go further out.
      EXPECT_LE(planeDistance(target, Point2F(0.0f, 0.0f)), std::max(100.0f, planeDistance(last, Point2F(0, 0))) + 0.01f)
          << c.what << " tick " << i;
      // No jumps: at most one pan step per tick.
      EXPECT_LE(planeDistance(target, Point2F(last.x, last.y)), 0.032f * 40.0f * 1.5f + 0.01f) << c.what << " " << i;
      last = target;
    }
    if (c.radius > 0.0f) {
      EXPECT_NEAR(planeDistance(last, Point2F(0.0f, 0.0f)), c.radius, 0.05f) << c.what;
    }
    const F32 moved = planeDistance(last, c.start);
    if (c.slides) {
      EXPECT_GT(moved, 5.0f) << c.what;
    } else if (c.radius > 0.0f) {
      EXPECT_LT(moved, 1.0f) << c.what;
    }
    camera->deleteObject();
  }
}

TEST_F(CameraTest, AFlightEndsOnItsPointAndAFarPointIsPulledOntoTheCircle)
{
  makeGround(0.0f);
  makeMap(256, 125.0f);
  // The script function counts the cursor updates. A flight makes one when it starts and one when
  // it arrives, while a direct move makes none; the counter is set back to 0 for each row.
  Con::evaluate("$cursorCalls = 0; function CSUpdateCursor(%a) { $cursorCalls++; }", false, nullptr);
  struct Case {
    Point2F goal, expected;
    bool fly;
  } cases[] = {
      {{30.0f, -20.0f}, {30.0f, -20.0f}, false},
      {{30.0f, -20.0f}, {30.0f, -20.0f}, true},
      {{300.0f, 0.0f}, {100.0f, 0.0f}, false},
      {{0.0f, -400.0f}, {0.0f, -100.0f}, true},
  };
  for (const Case &c : cases) {
    Con::setIntVariable("cursorCalls", 0);
    CCmpGodCam *camera = threeLevels(makeGodCam());
    // A goal outside the circle is pulled in along its line from the centre before the move
    // starts: (300, 0) becomes (100, 0). GetMoveToPos therefore already reports the corrected
    // point while the flight is under way.
    camera->MoveToPos(c.goal, c.fly);
    EXPECT_NEAR(camera->GetMoveToPos().x, c.expected.x, 0.01f);
    EXPECT_NEAR(camera->GetMoveToPos().y, c.expected.y, 0.01f);
    EXPECT_EQ(camera->IsMovingToPos(), c.fly);
    if (!c.fly) {
      EXPECT_EQ(camera->GetTarget(), camera->GetMoveToPos());
      EXPECT_EQ(Con::getIntVariable("cursorCalls"), 0);
      camera->deleteObject();
      continue;
    }
    EXPECT_EQ(Con::getIntVariable("cursorCalls"), 1);
    // The limit of 100 ticks makes a flight that never arrives fail the next check instead of
    // hanging the test.
    for (S32 i = 0; i < 100 && camera->IsMovingToPos(); ++i)
      tick(camera, 0.0f, 0.0f);
    EXPECT_FALSE(camera->IsMovingToPos());
    EXPECT_NEAR(camera->GetTarget().x, c.expected.x, 0.01f);
    EXPECT_NEAR(camera->GetTarget().y, c.expected.y, 0.01f);
    EXPECT_EQ(Con::getIntVariable("cursorCalls"), 2);
    camera->deleteObject();
  }
}

TEST_F(CameraTest, TurningSnapsBackToTheLevelsYawAndTheMinimapFollowsAgainAfterwards)
{
  makeGround(0.0f);
  CCmpGodCam *camera = threeLevels(makeGodCam());
  camera->SetSnapSpeed(3.0f);
  // Five ticks of yaw input turn the camera by 5 * 0.032 * 0.01 * 350 = 0.56 radians, about 32
  // degrees away from the level's yaw.
  for (S32 i = 0; i < 5; ++i)
    tick(camera, 0.0f, 0.0f, 0.01f);
  callMethod(camera, {"updateMinimap", "0"});
  EXPECT_FALSE(camera->GetMinimapFollow());
  const F32 turned = camera->GetRotation().z;
  EXPECT_NEAR(turned, mDegToRad(45.0f) + 5 * 0.032f * 0.01f * 350.0f, 1e-4f);

  callMethod(camera, {"startSnapRotation"});
  EXPECT_TRUE(camera->IsSnapping());
  S32 ticks = 0;
  while (camera->IsSnapping() && ticks < 100) {
    tick(camera, 0.0f, 0.0f);
    ++ticks;
    // Following was switched off by the script call, and it stays off through the whole snap,
    // including the tick that ends it. It is the tick after the snap that turns it on again.
    EXPECT_FALSE(camera->GetMinimapFollow()) << ticks;
  }
  EXPECT_EQ(camera->GetRotation().z, mDegToRad(45.0f));
  // A snap tick turns back 0.032 * 3 = 0.096 radians, so 0.56 takes 5.83 steps, that is 6 ticks.
  // The last step is cut short to land on the level's yaw, which is why the yaw is compared for
  // exact equality.
  EXPECT_EQ(ticks, S32(std::ceil((turned - mDegToRad(45.0f)) / (0.032f * 3.0f))));
  tick(camera, 0.0f, 0.0f);
  EXPECT_TRUE(camera->GetMinimapFollow());
}

// A level's yaw far out (or a camera turned far out) snaps in one step: the
// turn is reduced at once, never by whole turns one at a time.
TEST_F(CameraTest, ASnapFromAFarYawEnds)
{
  makeGround(0.0f);
  // Near 1e20 neighbouring floats lie about 8.8e12 apart, so taking one turn of 6.28 away changes
  // nothing and a loop that did so would never end. Both signs are tried because the reduction has
  // to work in either direction.
  for (F32 yaw : {1e20f, -1e20f}) {
    SCOPED_TRACE(yaw);
    CCmpGodCam *camera = makeGodCam();
    camera->AddZoomLevel(ZoomLevel{100.0f, mDegToRad(45.0f), yaw, 40.0f});
    camera->SetZoomLevel(0);
    callMethod(camera, {"startSnapRotation"});
    for (S32 i = 0; i < 200 && camera->IsSnapping(); ++i)
      tick(camera, 0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(camera->GetRotation().z));
    camera->deleteObject();
  }
}

TEST_F(CameraTest, AShakeOffsetsTheRenderPositionUntilItsTimeIsUp)
{
  makeGround(0.0f);
  CCmpGodCam *camera = threeLevels(makeGodCam());
  // The shake lasts 0.1 seconds with a strength of 2. Ticks are 0.032 long, so it still runs after
  // the first and is over after the fourth, at 0.128.
  callMethod(camera, {"shake", "0.1", "2"});
  tick(camera, 0.0f, 0.0f);
  const Point3F offset = camera->GetShakeOffset();
  EXPECT_TRUE(camera->IsShaking());
  for (F32 axis : {offset.x, offset.y, offset.z}) {
    EXPECT_GE(axis, -2.0f);
    EXPECT_LT(axis, 2.0f);
  }
  // The offset rides on the unshaken place, 100 units from the target.
  EXPECT_NEAR((camera->GetTarget() - (camera->GetRenderPosition() - offset)).len(), 100.0f, 0.01f);
  EXPECT_GT((camera->GetRenderPosition() - camera->GetTarget()).len(), 0.0f);
  for (S32 i = 0; i < 3; ++i)
    tick(camera, 0.0f, 0.0f);
  EXPECT_FALSE(camera->IsShaking());
  EXPECT_EQ(camera->GetShakeOffset(), Point3F(0.0f, 0.0f, 0.0f));

  // A shake of no duration ends on the next tick.
  camera->Shake(0.0f, 5.0f);
  tick(camera, 0.0f, 0.0f);
  EXPECT_FALSE(camera->IsShaking());
  EXPECT_NEAR((camera->GetTarget() - camera->GetRenderPosition()).len(), 100.0f, 0.01f);
}

TEST_F(CameraTest, AddZoomDataAppendsALevelInRadians)
{
  CCmpGodCam *camera = makeGodCam();
  // Writing this field appends a level, so it can be written repeatedly to build a list. The value
  // reads height, pitch, yaw and speed with the angles in degrees, and the write must mark the
  // list as changed or the ghosts would not get it.
  camera->setDataField(StringTable->insert("addZoomData"), nullptr, "120 30 90 15");
  ASSERT_EQ(camera->GetZoomList().size(), 1);
  EXPECT_EQ(camera->GetZoomList()[0], (ZoomLevel{120.0f, mDegToRad(30.0f), mDegToRad(90.0f), 15.0f}));
  EXPECT_NE(camera->getDirtyBits() & CCmpGodCam::ZoomListMask, 0u);
}

TEST_F(CameraTest, AGhostGetsEveryZoomLevelAddedBetweenTwoUpdates)
{
  CCmpGodCam *camera = makeGodCam();
  CCmpGodCam ghost;
  ghost.addNetFlags(NetObject::IsGhost);
  // Packs one block and unpacks it straight into the ghost, with no connection between them. Each
  // call starts with a zeroed buffer, so nothing is left over from an earlier send.
  auto send = [&](U32 mask) {
    U8 buffer[1024] = {};
    BitStream out(buffer, sizeof(buffer));
    camera->packUpdate(nullptr, mask, &out);
    BitStream in(buffer, sizeof(buffer));
    ghost.unpackUpdate(nullptr, &in);
  };
  camera->AddZoomLevel(level(50.0f, 30.0f, 45.0f, 20.0f));
  send(CCmpGodCam::ZoomListMask);
  // Ten levels in one tick, as a load adds them.
  camera->ClearZoomList();
  for (S32 i = 0; i < 10; ++i)
    camera->AddZoomLevel(level(10.0f * F32(i + 1), F32(i), 45.0f, F32(i)));
  // The ghost already holds one level from the first send. Ending with ten shows that an update
  // replaces its list and does not add to it.
  send(CCmpGodCam::ZoomListMask);
  EXPECT_EQ(ghost.GetZoomList().size(), camera->GetZoomList().size());
  for (S32 i = 0; i < camera->GetZoomList().size() && i < ghost.GetZoomList().size(); ++i)
    EXPECT_EQ(ghost.GetZoomList()[i], camera->GetZoomList()[i]) << i;
  // Emptied on the server: empty on the ghost.
  camera->ClearZoomList();
  send(CCmpGodCam::ZoomListMask);
  EXPECT_TRUE(ghost.GetZoomList().empty());
}

TEST_F(CameraTest, EachUpdateBlockReachesTheGhost)
{
  makeGround(0.0f);
  CCmpGodCam *camera = threeLevels(makeGodCam(), 30.0f, 40.0f);
  camera->SetFov(33.0f);
  camera->SetSpeed(12.0f);
  camera->SetSnapSpeed(2.5f);
  camera->SetRotationSpeed(90.0f);
  camera->SetZoomSpeed(70.0f);
  camera->ZoomOut();
  camera->SetMinimapFollow(false);
  camera->MoveToPos(Point2F(60.0f, 70.0f), true);
  camera->EnterInside(Point3F(31.0f, 41.0f, 1.6f), 0.5f, Box3F(30.0f, 40.0f, 0.0f, 46.0f, 50.0f, 4.0f));

  struct Case {
    const char *what;
    U32 mask;
    bool (*same)(const CCmpGodCam &, const CCmpGodCam &);
  } cases[] = {
      {"fov", 8, [](const CCmpGodCam &a, const CCmpGodCam &b) { return a.GetFov() == b.GetFov(); }},
      {"speed", 16, [](const CCmpGodCam &a, const CCmpGodCam &b) { return a.GetSpeed() == b.GetSpeed(); }},
      {"snap", CCmpGodCam::SnapMask,
       [](const CCmpGodCam &a, const CCmpGodCam &b) {
         return a.GetSnapSpeed() == b.GetSnapSpeed() && a.GetRotationSpeed() == b.GetRotationSpeed();
       }},
      {"zoom", CCmpGodCam::ZoomMask,
       [](const CCmpGodCam &a, const CCmpGodCam &b) {
         return a.GetZoomIndex() == b.GetZoomIndex() && a.IsZooming() == b.IsZooming() &&
                a.GetZoomSpeed() == b.GetZoomSpeed();
       }},
      {"zoom list", CCmpGodCam::ZoomListMask,
       [](const CCmpGodCam &a, const CCmpGodCam &b) { return a.GetZoomList().size() == b.GetZoomList().size(); }},
      {"minimap", CCmpGodCam::MinimapMask,
       [](const CCmpGodCam &a, const CCmpGodCam &b) { return a.GetMinimapFollow() == b.GetMinimapFollow(); }},
      {"target", CCmpGodCam::TargetMask,
       [](const CCmpGodCam &a, const CCmpGodCam &b) {
         return a.GetTarget() == b.GetTarget() && a.GetMoveToPos() == b.GetMoveToPos();
       }},
      {"inside", CCmpGodCam::InsideMask,
       [](const CCmpGodCam &a, const CCmpGodCam &b) {
         return a.IsInside() == b.IsInside() && a.GetInsideBounds().min == b.GetInsideBounds().min &&
                a.GetInsideBounds().max == b.GetInsideBounds().max;
       }},
  };
  for (const Case &c : cases) {
    // A new ghost for each mask means that a value can have arrived only through the block being
    // tested.
    CCmpGodCam ghost;
    ghost.addNetFlags(NetObject::IsGhost);
    U8 buffer[1024] = {};
    BitStream out(buffer, sizeof(buffer));
    camera->packUpdate(nullptr, c.mask, &out);
    BitStream in(buffer, sizeof(buffer));
    ghost.unpackUpdate(nullptr, &in);
    EXPECT_TRUE(c.same(*camera, ghost)) << c.what;
    // The reader must stop at the very bit where the writer stopped. One bit more or less would
    // shift whatever follows in the same packet.
    EXPECT_EQ(in.getPosition(), out.getPosition()) << c.what;
  }
}

// The play view draws nothing until the control object's god camera has
// arrived: it is ghosted ahead of any object, however close, in view and
// moving that object is.
TEST_F(CameraTest, TheGodCameraIsGhostedAheadOfTheObjectsInView)
{
  CCmpGodCam *camera = makeGodCam();
  GameBase near;
  near.setTransform(MatrixF(true));
  ScopeQuery focus;
  // The viewer stands one unit behind the origin and looks along y, so the object at the origin is
  // close and in the middle of the view. The camera is asked with no skipped updates and must
  // still win against an object that has waited for 50.
  focus.pos.set(0.0f, -1.0f, 0.0f);
  focus.orientation.set(0.0f, 1.0f, 0.0f);
  focus.visibleDistance = 500.0f;
  focus.fov = 1.0f;
  focus.cosFov = 0.5f;
  for (S32 skips : {0, 1, 10, 50})
    EXPECT_GT(camera->getUpdatePriority(&focus, 0xffffffffu, 0), near.getUpdatePriority(&focus, 0xffffffffu, skips))
        << skips;
}

TEST_F(CameraTest, TheInsideViewWalksWithinItsBoundsStopsShortOfWallsAndGivesTheViewBack)
{
  makeGround(0.0f);
  makeMap(256, 20.0f);
  TestWall *wall = new TestWall;
  wall->at = 10.0f;
  ASSERT_TRUE(wall->registerObject());
  Sim::getRootGroup()->addObject(wall);
  CCmpGodCam *camera = threeLevels(makeGodCam(), 5.0f, -20.0f);
  const Point3F outsidePosition = camera->GetPosition(), outsideRotation = camera->GetRotation();
  // The eye keeps this gap from walls and from the sides of the bounds alike, so the expected
  // stops below are built from it.
  const F32 gap = CCmpGodCam::InsideWallGap;

  // Facing east (yaw 90 degrees) in a room from x 0 to 20, y 0 to 10; the
  // border circle (radius 20 less its offset) does not hold the eye.
  camera->EnterInside(Point3F(2.0f, 5.0f, 1.6f), mDegToRad(90.0f), Box3F(0.0f, 0.0f, 0.0f, 20.0f, 10.0f, 4.0f));
  EXPECT_TRUE(camera->IsInside());
  tick(camera, 0.0f, 0.0f);
  EXPECT_EQ(camera->GetPosition(), Point3F(2.0f, 5.0f, 1.6f));
  EXPECT_FLOAT_EQ(camera->GetRotation().x, CCmpGodCam::InsidePitch);
  EXPECT_FLOAT_EQ(camera->GetRotation().z, mDegToRad(90.0f));

  // The rows share one camera, and each walk begins where the last one stopped, so their order
  // matters. Facing east, forward is +x and right is -y: the eye goes from (10 - gap, 5) to (10 -
  // gap, gap), then (gap, gap), then (gap, 10 - gap).
  struct Case {
    const char *what;
    F32 x, y;
    Point3F stop;
  } cases[] = {
      {"forward to the wall at x 10", 0.0f, 1.0f, {10.0f - gap, 5.0f, 1.6f}},
      {"to the right, the bounds' south side", 1.0f, 0.0f, {10.0f - gap, gap, 1.6f}},
      {"back to the bounds' west side", 0.0f, -1.0f, {gap, gap, 1.6f}},
      {"to the left, the bounds' north side", -1.0f, 0.0f, {gap, 10.0f - gap, 1.6f}},
  };
  for (const Case &c : cases) {
    // 400 ticks walk 51 units at the inside speed: every stop is reached.
    for (S32 i = 0; i < 400; ++i)
      tick(camera, c.x, c.y);
    EXPECT_NEAR(camera->GetPosition().x, c.stop.x, 0.02f) << c.what;
    EXPECT_NEAR(camera->GetPosition().y, c.stop.y, 0.02f) << c.what;
    EXPECT_FLOAT_EQ(camera->GetPosition().z, c.stop.z) << c.what;
  }
  // The target stayed where it was.
  EXPECT_FLOAT_EQ(camera->GetTarget().x, 5.0f);
  EXPECT_FLOAT_EQ(camera->GetTarget().y, -20.0f);

  camera->LeaveInside();
  EXPECT_FALSE(camera->IsInside());
  // The target was left alone while inside, so one tick after leaving is enough to rebuild the
  // earlier outside view from it.
  tick(camera, 0.0f, 0.0f);
  EXPECT_NEAR((camera->GetPosition() - outsidePosition).len(), 0.0f, 0.01f);
  EXPECT_EQ(camera->GetRotation(), outsideRotation);
}
