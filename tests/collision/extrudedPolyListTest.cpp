// Sweeping a box against floors and walls.
#include <gtest/gtest.h>

#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"

#include <cmath>
#include <vector>

namespace {

// A square of half size 10 on the plane, centred at the point.
void addSquare(AbstractPolyList &list, const Point3F &centre, const Point3F &normal)
{
  // Starts from an axis that is not parallel to the normal, as the cross product below would
  // otherwise be zero. Floors use x, walls use z.
  Point3F u = std::fabs(normal.z) > 0.5f ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
  Point3F v = mCross(normal, u);
  // Recomputed from v so that both directions lie in the plane even if the first guess did not.
  // Going around -u-v, +u-v, +u+v, -u+v then winds counter-clockwise about the normal.
  u = mCross(v, normal);
  const Point3F corners[4] = {centre - u * 10 - v * 10, centre + u * 10 - v * 10, centre + u * 10 + v * 10,
                              centre - u * 10 + v * 10};
  U32 indices[4];
  for (int i = 0; i < 4; i++)
    indices[i] = list.addPoint(corners[i]);
  // Material 1 is what the contact checks look for later.
  list.begin(1, 0);
  for (U32 index : indices)
    list.vertex(index);
  list.setPlane(PlaneF(centre, normal));
  list.end();
}

// Sets up one sweep. The box is built before it is extruded, and velocity and collision list are
// set before any polygon arrives, because contacts are worked out as polygons are added. The list
// writes into the collisions member through a pointer, so a Sweep should not be copied.
struct Sweep {
  Polyhedron box;
  ExtrudedPolyList list;
  CollisionList collisions;
  Sweep(const Box3F &bounds, const Point3F &velocity)
  {
    box.buildBox(MatrixF(true), bounds);
    list.extrude(box, velocity);
    list.setVelocity(velocity);
    list.setCollisionList(&collisions);
  }
};

} // namespace

TEST(ExtrudedPolyList, EarliestContactOfASweptBox)
{
  struct Surface {
    Point3F centre, normal;
  };
  struct Case {
    const char *name;
    Box3F box;
    Point3F velocity;
    std::vector<Surface> surfaces;
    S32 count;
    // The time of contact less 0.01 divided by the speed towards the surface. A gap of 1 at speed
    // 2 gives 0.5 - 0.005 = 0.495. For the slanted motion the wall's share is 4, not the full
    // length of the velocity. Without a contact the time stays at 2, and an early touch is held at
    // 0.
    F32 time;        // after adjustCollisionTime
    Point3F normal;  // of the first contact
  } cases[] = {
    {"falling onto a floor", Box3F(0, 0, 1, 1, 1, 2), Point3F(0, 0, -2), {{Point3F(0, 0, 0), Point3F(0, 0, 1)}}, 1,
     0.5f - 0.01f / 2.0f, Point3F(0, 0, 1)},
    {"into a wall", Box3F(0, 0, 0, 1, 1, 1), Point3F(4, 0, 0), {{Point3F(3, 0, 0), Point3F(-1, 0, 0)}}, 1,
     0.5f - 0.01f / 4.0f, Point3F(-1, 0, 0)},
    {"the wall comes before the floor", Box3F(0, 0, 1, 1, 1, 2), Point3F(4, 0, -2),
     {{Point3F(0, 0, 0), Point3F(0, 0, 1)}, {Point3F(2, 0, 0), Point3F(-1, 0, 0)}}, 1, 0.25f - 0.01f / 4.0f,
     Point3F(-1, 0, 0)},
    {"a floor out of reach", Box3F(0, 0, 1, 1, 1, 2), Point3F(0, 0, -0.5f), {{Point3F(0, 0, 0), Point3F(0, 0, 1)}}, 0,
     2.0f, Point3F()},
    {"a floor facing along the motion", Box3F(0, 0, 1, 1, 1, 2), Point3F(0, 0, -2),
     {{Point3F(0, 0, 0.5f), Point3F(0, 0, -1)}}, 0, 2.0f, Point3F()},
    {"no motion", Box3F(0, 0, 1, 1, 1, 2), Point3F(0, 0, 0), {{Point3F(0, 0, 1.5f), Point3F(0, 0, 1)}}, 0, 2.0f,
     Point3F()},
    {"already touching", Box3F(0, 0, 0, 1, 1, 1), Point3F(0, 0, -1), {{Point3F(0, 0, 0.005f), Point3F(0, 0, 1)}}, 1,
     0.0f, Point3F(0, 0, 1)},
  };
  for (const Case &c : cases) {
    Sweep sweep(c.box, c.velocity);
    for (const Surface &s : c.surfaces)
      addSquare(sweep.list, s.centre, s.normal);
    // Called once after all surfaces, since it pulls back the earliest time found among them.
    sweep.list.adjustCollisionTime();
    EXPECT_EQ(sweep.collisions.count, c.count) << c.name;
    EXPECT_NEAR(sweep.collisions.t, c.time, 1e-5f) << c.name;
    // Empty here means that no contact was recorded, not that no polygon was added.
    EXPECT_EQ(sweep.list.isEmpty(), c.count == 0) << c.name;
    if (c.count > 0) {
      EXPECT_EQ(sweep.collisions.collision[0].normal, c.normal) << c.name;
      EXPECT_EQ(sweep.collisions.collision[0].material, 1u);
    }
  }
}

TEST(ExtrudedPolyList, ReachesJustPastTheSweep)
{
  // Max distance 2: a floor 2.02 below the face is out, 2.005 below is in,
  // a little after the end of the step; the adjusted time stays within it.
  Sweep out(Box3F(0, 0, 1, 1, 1, 2), Point3F(0, 0, -2));
  // The lower face starts at z = 1 and moves 2 down to z = -1, so this floor is 0.02 beyond the
  // end of the sweep.
  addSquare(out.list, Point3F(0, 0, -1.02f), Point3F(0, 0, 1));
  EXPECT_EQ(out.collisions.count, 0);

  Sweep in(Box3F(0, 0, 1, 1, 1, 2), Point3F(0, 0, -2));
  addSquare(in.list, Point3F(0, 0, -1.005f), Point3F(0, 0, 1));
  ASSERT_EQ(in.collisions.count, 1);
  // The gap is 2.005 at speed 2, so the raw time is 1.0025, just past the step; the adjustment
  // takes off 0.01 / 2 and gives 0.9975.
  EXPECT_GT(in.collisions.t, 1.0f);
  in.list.adjustCollisionTime();
  EXPECT_LE(in.collisions.t, 1.0f);
  EXPECT_NEAR(in.collisions.t, 1.0025f - 0.005f, 1e-5f);
}

TEST(ExtrudedPolyList, KeepsOnlyTheEarliestContactsWithinATolerance)
{
  Sweep sweep(Box3F(0, 0, 1, 1, 1, 2), Point3F(0, 0, -2));
  addSquare(sweep.list, Point3F(0, 0, 0), Point3F(0, 0, 1));        // t 0.5
  // Remembered so the next check needs only growth, not a fixed number of contacts per floor.
  const S32 first = sweep.collisions.count;
  addSquare(sweep.list, Point3F(0, 0, -0.0001f), Point3F(0, 0, 1)); // t 0.50005: kept beside it
  EXPECT_GT(sweep.collisions.count, first);
  addSquare(sweep.list, Point3F(0, 0, 0.2f), Point3F(0, 0, 1));     // t 0.4: the only one left
  // The gap is now 0.8 at speed 2, so t = 0.4. That is 0.1 earlier than the others, far beyond the
  // tolerance, so they are thrown out. The time is raw, as adjustCollisionTime is not called in
  // this test.
  EXPECT_NEAR(sweep.collisions.t, 0.4f, 1e-5f);
  // Looks at all remaining points: one left at z = 0 would show that an older contact survived.
  for (S32 i = 0; i < sweep.collisions.count; i++)
    EXPECT_NEAR(sweep.collisions.collision[i].point.z, 0.2f, 1e-5f);
  EXPECT_NEAR(sweep.collisions.maxHeight, 0.2f, 1e-5f);
}
