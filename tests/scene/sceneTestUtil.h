// Scene objects for the container tests: an axis-aligned box that answers
// ray casts on its box and adds its six faces to poly lists.
#pragma once

#include "../sim/simTestUtil.h"
#include "collision/convex.h"
#include "sim/sceneObject.h"

class TestBox : public SceneObject {
public:
  // Object box min..max around the origin, placed at the position.
  TestBox(const Box3F &box, const Point3F &position, U32 mask = 1)
  {
    mTypeMask = mask;
    mObjBox = box;
    MatrixF mat(true);
    mat.setColumn(3, position);
    setTransform(mat);
  }
  // A world box min..max (object box around the origin, no move).
  static Box3F around(F32 hx, F32 hy, F32 hz) { return Box3F(-hx, -hy, -hz, hx, hy, hz); }

  // The box cast answers with a world-rotated normal; castRay answers in
  // object space.
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    castCount++;
    if (!castRayOnBox(start, end, info))
      return false;
    getWorldTransform().mulV(info->normal, info->normal);
    return true;
  }
  bool buildPolyList(AbstractPolyList *list, const Box3F &, const SphereF &) override
  {
    BoxConvex convex;
    convex.mObject = this;
    convex.mCenter = mObjBox.getCenter();
    convex.mSize = (mObjBox.max - mObjBox.min) * 0.5f;
    convex.getPolyList(list);
    return true;
  }
  void setGlobal(bool global) { mGlobalBounds = global; }
  void setMask(U32 mask) { setTypeMask(mask); }

  U32 castCount = 0;
};

// Registered boxes filed in the server container, removed and deleted by the
// fixture.
class ContainerTest : public SimTest {
protected:
  TestBox *add(const Box3F &box, const Point3F &position, U32 mask = 1)
  {
    TestBox *object = new TestBox(box, position, mask);
    EXPECT_TRUE(object->registerObject());
    gServerContainer.addObject(object);
    mObjects.push_back(object);
    return object;
  }
  void remove(TestBox *object)
  {
    for (size_t i = 0; i < mObjects.size(); i++) {
      if (mObjects[i] == object)
        mObjects.erase(mObjects.begin() + long(i));
    }
    object->deleteObject();
  }
  void TearDown() override
  {
    for (TestBox *object : mObjects)
      object->deleteObject();
    mObjects.clear();
    gServerContainer.clearRadiusSearch();
    SimTest::TearDown();
  }
  std::vector<TestBox *> mObjects;
};
