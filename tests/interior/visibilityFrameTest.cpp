// The portal walk set up from a scene view in a real OpenGL context: the
// current matrices, the frustum planes and the scene's zone records.
#include "dgl/dgl.h"
#include "interior/interiorVisibility.h"
#include "interiorTestUtil.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "support/glFrame.h"

using namespace interiortest;

namespace {

class RoomVisibilityFrame : public InteriorFiles {
protected:
  void SetUp() override
  {
    InteriorFiles::SetUp();
    if (!glFrame::openWindow(200, 200, "interior zones"))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    room = loadDif("interiors/room.dif");
    ASSERT_TRUE(room.isValid());
    in = room->detailLevels[0].get();
  }
  void TearDown() override
  {
    room.unlock();
    glFrame::closeWindow();
    InteriorFiles::TearDown();
  }
  Resource<InteriorResource> room;
  Interior *in = nullptr;
};

TEST_F(RoomVisibilityFrame, TheOuterDoorNarrowsTheOutsideView)
{
  const S32 a = in->getZoneForPoint(Point3F(4, 4, 2)), b = in->getZoneForPoint(Point3F(12, 4, 2));
  // The camera in room A at (4, 6, 2), looking along -y at the outer door.
  MatrixF camera(true);
  camera(0, 0) = -1, camera(1, 1) = -1;
  camera.setPosition(Point3F(4, 6, 2));
  MatrixF modelview = camera;
  modelview.inverse();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  dglSetFrustum(-0.5, 0.5, -0.5, 0.5, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  dglLoadMatrix(&modelview);

  // Scene zone 0 is the outside; the interior's zones 1 and 2 are 1 and 2.
  SceneState state(nullptr, 3, -0.5, 0.5, -0.5, 0.5, 1, 100, RectI(0, 0, 200, 200), camera.getPosition(),
                   modelview, 100, 100, ColorF(0, 0, 0, 1), 0, nullptr, TextureHandle(), 1);
  const bool outside = InteriorVisibility::promoteZones(*in, &state, -1, a, 1, MatrixF(true), Point3F(1, 1, 1),
                                                        true, false, false);
  EXPECT_TRUE(outside);
  EXPECT_TRUE(state.getZoneState(U32(a)).render);
  EXPECT_EQ(state.getZoneState(U32(a)).viewport.extent.x, 200);
  EXPECT_FALSE(state.getZoneState(U32(b)).render); // its door is behind the camera
  // The door, x 3..5 and z 0..3 six units away, is a sixth of a near-plane
  // unit to either side and from a third below to a sixth above: pixels
  // 67..133 across and 67..167 from the top.
  const RectI &vp = state.getBaseZoneState().viewport;
  EXPECT_NEAR(vp.point.x, 66, 1);
  EXPECT_NEAR(vp.extent.x, 68, 2);
  EXPECT_NEAR(vp.point.y, 66, 1);
  EXPECT_NEAR(vp.extent.y, 101, 2);
  EXPECT_NEAR(state.getBaseZoneState().frustum[0], -1.0 / 6, 0.01);
  EXPECT_NEAR(state.getBaseZoneState().frustum[3], 1.0 / 6, 0.01);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
