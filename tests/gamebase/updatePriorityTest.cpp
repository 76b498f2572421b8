// Ghost update priority of game objects: view, distance, the object's
// motion across the view, skipped updates.
#include <gtest/gtest.h>

#include "game/gameBase.h"

namespace {

// An object ahead of the camera that moves as told.
class MovingObject : public GameBase {
public:
  explicit MovingObject(const Point3F &velocity) : mVelocity(velocity)
  {
    MatrixF at(true);
    at.setColumn(3, Point3F(0, 50, 0));
    mObjBox = Box3F(-1, -1, -1, 1, 1, 1);
    SceneObject::setTransform(at);
  }
  Point3F getVelocity() const override { return mVelocity; }

private:
  Point3F mVelocity;
};

TEST(UpdatePriority, MotionAcrossTheViewRaisesThePriority)
{
  ScopeQuery camera;
  camera.visibleDistance = 100.0f;
  struct Case {
    Point3F velocity;
    S32 skips;
    F32 expected;
  };
  // In view (1.0) at half the visible distance (0.5 x 0.4); motion across
  // the view adds min(1, |orientation x velocity| / visible distance) x 0.4.
  const Case cases[] = {
      {Point3F(0, 0, 0), 0, 1.2f},
      {Point3F(0, 30, 0), 0, 1.2f},        // straight along the view: no weight
      {Point3F(50, 0, 0), 0, 1.4f},        // half the visible distance across
      {Point3F(0, 0, 400), 0, 1.6f},       // capped at 1
      {Point3F(0, 0, 0), 3, 1.2f + 0.3f},  // skipped updates
  };
  for (const Case &c : cases) {
    MovingObject object(c.velocity);
    EXPECT_NEAR(object.getUpdatePriority(&camera, 0, c.skips), c.expected, 1e-4f)
        << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z;
  }
}

} // namespace
