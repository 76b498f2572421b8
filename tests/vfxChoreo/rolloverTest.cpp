// The rollover ray cast: the object under the ray gets the rollover bit,
// the one before loses it, and a remembered object that is deleted is
// simply forgotten.
#include "vfxChoreoEnv.h"

#include "collision/collision.h"
#include "sim/sceneObject.h"
#include "vfx/choreo/vfxChoreographer.h"

namespace {

class RayTarget : public SceneObject {
  typedef SceneObject Parent;

public:
  RayTarget()
  {
    // The tests cast with this same mask; without the bit the ray would not consider the target.
    mTypeMask |= 0x1000;
    mObjBox = Box3F(-1, -1, -1, 1, 1, 1);
  }
  // Claims a hit for whatever ray it is given, so the choice of target rests on the container's
  // own search by box. The fraction 0.5 puts the hit at z 0 for rays running from z 10 to -10.
  bool castRay(const Point3F &, const Point3F &, RayHit *info) override
  {
    info->t = 0.5f;
    info->object = this;
    info->normal.set(0, 0, 1);
    return true;
  }
};

class VfxRollover : public VfxSimTest {
protected:
  // Both the transform and the render transform are set, so the target stands in one place
  // whichever of them a ray cast uses. The caller must hand the result to drop.
  RayTarget *target(const Point3F &at)
  {
    auto *t = new RayTarget;
    EXPECT_TRUE(t->registerObject());
    gClientContainer.addObject(t);
    MatrixF m(true);
    m.setPosition(at);
    t->setTransform(m);
    t->setRenderTransform(m);
    return t;
  }
  // The target leaves the container before it is deleted, so the container is not left holding a
  // dead object.
  void drop(RayTarget *t)
  {
    gClientContainer.removeObject(t);
    t->deleteObject();
  }
};

TEST_F(VfxRollover, MarksTheObjectUnderTheRay)
{
  RayTarget *a = target(Point3F(10, 10, 0));
  RayTarget *b = target(Point3F(30, 10, 0));
  EXPECT_EQ(vfx::rolloverRayCast(Point3F(10, 10, 10), Point3F(10, 10, -10), 0x1000), S32(a->getId()));
  EXPECT_EQ(a->getSelectionFlags() & 2, 2);
  EXPECT_EQ(vfx::rolloverRayCast(Point3F(30, 10, 10), Point3F(30, 10, -10), 0x1000), S32(b->getId()));
  EXPECT_EQ(a->getSelectionFlags() & 2, 0);
  EXPECT_EQ(b->getSelectionFlags() & 2, 2);
  // No target stands near x 60, so the cast answers -1 and must still clear the mark on the object
  // remembered before.
  EXPECT_EQ(vfx::rolloverRayCast(Point3F(60, 60, 10), Point3F(60, 60, -10), 0x1000), -1);
  EXPECT_EQ(b->getSelectionFlags() & 2, 0);
  EXPECT_EQ(vfx::getRolloverObject(), nullptr);
  drop(a);
  drop(b);
}

TEST_F(VfxRollover, ForgetsADeletedObject)
{
  RayTarget *a = target(Point3F(10, 10, 0));
  EXPECT_EQ(vfx::rolloverRayCast(Point3F(10, 10, 10), Point3F(10, 10, -10), 0x1000), S32(a->getId()));
  EXPECT_EQ(vfx::getRolloverObject(), a);
  drop(a);
  // The remembered object reads as null straight after the deletion, without another cast in
  // between.
  EXPECT_EQ(vfx::getRolloverObject(), nullptr);
  RayTarget *b = target(Point3F(30, 10, 0));
  // This cast would normally unmark the object before it, but that one is gone, so it must mark
  // the new target without touching the old.
  EXPECT_EQ(vfx::rolloverRayCast(Point3F(30, 10, 10), Point3F(30, 10, -10), 0x1000), S32(b->getId()));
  EXPECT_EQ(b->getSelectionFlags() & 2, 2);
  drop(b);
}

} // namespace
