// The collision test tool on a known scene: a floor square under the camera
// and a far one; the clipped and depth-sorted lists hold what lies in their
// volumes, and nothing runs while every test is off.
#include <gtest/gtest.h>

#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "game/collisionTest.h"
#include "gameTestEnv.h"
#include "sim/sceneObject.h"

namespace {

// A 2 x 2 floor square at z 0 around its position.
class FloorTile : public SceneObject {
public:
  FloorTile(const Point3F &p)
  {
    mTypeMask = 0x2000;
    mNetFlags |= IsGhost;
    mObjBox = Box3F(-1, -1, -0.1f, 1, 1, 0.1f);
    MatrixF transform(true);
    transform.setPosition(p);
    setTransform(transform);
  }
  bool buildPolyList(AbstractPolyList *list, const Box3F &, const SphereF &) override
  {
    list->setTransform(&mObjToWorld, mObjScale);
    list->setObject(this);
    const U32 base = list->addPoint(Point3F(-1, -1, 0));
    list->addPoint(Point3F(1, -1, 0));
    list->addPoint(Point3F(1, 1, 0));
    list->addPoint(Point3F(-1, 1, 0));
    list->begin(0, 0);
    for (U32 i = 0; i < 4; i++)
      list->vertex(base + i);
    list->setPlaneFromVertices(base, base + 1, base + 2);
    list->end();
    return true;
  }
};

TEST(CollisionTestTool, CountsWhatLiesAroundTheCamera)
{
  FloorTile near(Point3F(0, 0, 0)), far(Point3F(100, 0, 0));
  gClientContainer.addObject(&near);
  gClientContainer.addObject(&far);
  MatrixF camera(true);
  camera.setPosition(Point3F(0, 0, 1));

  CollisionTest::collide(camera); // every test off: nothing is asked
  EXPECT_EQ(CollisionTest::getCounts().clippedPolys, 0u);

  Con::setBoolVariable("Collision::testClippedPolyList", true);
  CollisionTest::collide(camera);
  EXPECT_EQ(CollisionTest::getCounts().clippedPolys, 1u) << "only the tile within the 2-unit box";
  Con::setVariable("Collision::boxSize", "0.5");
  CollisionTest::collide(camera);
  EXPECT_EQ(CollisionTest::getCounts().clippedPolys, 0u) << "the floor lies below a smaller box";
  Con::setVariable("Collision::boxSize", "2");
  Con::setBoolVariable("Collision::testClippedPolyList", false);

  gClientContainer.removeObject(&near);
  gClientContainer.removeObject(&far);
}

} // namespace
