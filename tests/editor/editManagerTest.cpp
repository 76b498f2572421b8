// The editor manager's editor flag and bookmarks, the editor view's sphere
// meshes and circles.
#include <cmath>
#include <vector>

#include "audio/audioEmitter.h"
#include "editor/editManager.h"
#include "editor/editTSCtrl.h"
#include "editor/sphere.h"
#include "game/missionMarker.h"
#include "gameBaseTestEnv.h"
#include "sceneGraph/simPath.h"

namespace {

TEST(Sphere, MeshesOfEachLevel)
{
  struct Case {
    S32 base, level, triangles;
  };
  const Case cases[] = {{20, 0, 20}, {20, 1, 80}, {20, 9, 20480}, {20, -2, 20}, {8, 0, 8}, {4, 2, 64}};
  for (const Case &c : cases) {
    Sphere sphere(c.base);
    const Sphere::TriangleMesh *mesh = sphere.getMesh(c.level);
    EXPECT_EQ(mesh->numPoly, c.triangles) << c.base << " level " << c.level;
    for (S32 i = 0; i < mesh->numPoly; i += 97)
      for (const Point3F &p : mesh->poly[i].pnt)
        EXPECT_NEAR(p.len(), 1.0f, 1e-4f);
    // Every normal is the cross product of the triangle's edges.
    EXPECT_GT(mesh->poly[mesh->numPoly - 1].normal.len(), 0.0f);
  }
}

TEST(EditTSCtrl, CirclePoints)
{
  const std::vector<Point3F> flat = EditTSCtrl::circlePoints(Point3F(0, 0, 0), Point3F(0, 0, 1), 1.0f, 4);
  const Point3F expected[] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  ASSERT_EQ(flat.size(), 4u);
  for (S32 i = 0; i < 4; i++)
    EXPECT_NEAR((flat[size_t(i)] - expected[i]).len(), 0.0f, 1e-5f) << i;
  EXPECT_TRUE(EditTSCtrl::circlePoints(Point3F(0, 0, 0), Point3F(0, 0, 1), 1.0f, 0).empty());
  // Around the x axis: every point lies in the plane x = 2, at radius 3.
  for (const Point3F &p : EditTSCtrl::circlePoints(Point3F(2, 0, 0), Point3F(5, 0, 0), 3.0f, 16)) {
    EXPECT_NEAR(p.x, 2.0f, 1e-4f);
    EXPECT_NEAR(std::hypot(p.y, p.z), 3.0f, 1e-4f);
  }
}

class EditManagerTest : public GameSimTest {};

TEST_F(EditManagerTest, WakingOpensTheEditorAndBookmarksNeedAControlObject)
{
  eval("new EditManager(TestEditor);");
  EditManager *manager = dynamic_cast<EditManager *>(Sim::findObject("TestEditor"));
  ASSERT_NE(manager, nullptr);
  // The subsystems' own flags follow: markers, paths, triggers, lights and
  // emitters show while it is awake.
  auto flags = [] {
    return std::vector<bool>{gEditorActive, gEditingMission, AudioEmitter::smEditorActive, Marker::smEditorActive};
  };
  EXPECT_EQ(flags(), std::vector<bool>(4, false));
  ASSERT_TRUE(manager->onWake());
  EXPECT_EQ(flags(), std::vector<bool>(4, true));
  manager->onSleep();
  EXPECT_EQ(flags(), std::vector<bool>(4, false));
  // No connection: nothing happens, whatever the index.
  for (const char *index : {"3", "10", "-1"}) {
    callMethod(manager, {"setBookmark", index});
    callMethod(manager, {"gotoBookmark", index});
  }
  const MatrixF identity(true);
  for (S32 i = 0; i < 16; i++)
    EXPECT_EQ(manager->getBookmark(3).m[i], identity.m[i]);
  manager->deleteObject();
}

TEST_F(EditManagerTest, TheViewsFieldsAndThePreference)
{
  eval("new EditTSCtrl(TestView);");
  EditTSCtrl *view = dynamic_cast<EditTSCtrl *>(Sim::findObject("TestView"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(callMethod(view, {"getFieldValue", "consoleCircleSegments"}), "32");
  EXPECT_EQ(callMethod(view, {"getFieldValue", "missionAreaFillColor"}), "255 0 0 20");
  eval("$pref::Editor::visibleDistance = 30;");
  EXPECT_EQ(EditTSCtrl::smVisibleDistance, 30.0f);
  eval("$pref::Editor::visibleDistance = 2100;");
  CameraQuery query;
  EXPECT_FALSE(view->processCameraQuery(&query)) << "no connection to a server";
  // Drawing outside an object's callback does nothing (and needs no GL).
  callMethod(view, {"renderSphere", "0 0 0", "1"});
  callMethod(view, {"renderLine", "0 0 0", "1 1 1"});
  view->deleteObject();
}

} // namespace
