// When a shape draws with its small textures: once its box is under about
// one and a half pixels across on screen (an average box side projected
// from the nearest point of its world box), never from inside the box.
#include <gtest/gtest.h>

#include "dgl/dgl.h"
#include "game/shapeBase.h"

namespace {

TEST(SmallTextures, OnlyObjectsUnderOneAndAHalfPixelsUseThem)
{
  // 800 pixels across a frustum of 1 at a near distance of 0.5: one world
  // unit at distance d is 400 / d pixels. A box whose sides average 2 turns
  // small beyond 2 x 400 / 1.5625 = 512.
  dglSetViewport(RectI(0, 0, 800, 600));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 2000);
  const Box3F objBox(-1, -2, 0, 1, 2, 0); // sides 2, 4 and 0
  struct Case {
    Point3F camera;
    bool small;
  } cases[] = {
      {{0, 0, 0}, false},      // inside the box
      {{0, 0, 511}, false},    // above it
      {{0, 0, 513}, true},
      {{0, 514, 0}, false},    // 512 from the box's far side but 510 from its near one
      {{0, 516, 0}, true},     // 514 from the near side
      {{-600, -600, 0}, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ShapeBase::usesSmallTextures(objBox, objBox, c.camera), c.small)
        << c.camera.x << " " << c.camera.y << " " << c.camera.z;
  // The distance is taken to the render box, the size from the object box.
  const Box3F moved(99, -2, 0, 101, 2, 0);
  EXPECT_FALSE(ShapeBase::usesSmallTextures(objBox, moved, Point3F(600, 0, 0)));
  EXPECT_TRUE(ShapeBase::usesSmallTextures(objBox, moved, Point3F(615, 0, 0)));
}

} // namespace
