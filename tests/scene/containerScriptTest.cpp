// The container's script functions: ray cast, box emptiness and the radius
// search.
#include "sceneTestUtil.h"

#include <cstdio>
#include <string>

namespace {
std::string id(SceneObject *object) { return std::to_string(object->getId()); }
} // namespace

TEST_F(ContainerTest, ContainerRayCastReportsIdPointAndNormal)
{
  TestBox *box = add(TestBox::around(1, 1, 1), Point3F(10, 0, 0));
  TestBox *front = add(TestBox::around(1, 1, 1), Point3F(5, 0, 0));
  struct Case {
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
    {{"containerRayCast", "0 0 0", "20 0 0", "1"}, id(front) + " 4 0 0 -1 0 0"},
    {{"containerRayCast", "0 0 0", "20 0 0", "1", id(front)}, id(box) + " 9 0 0 -1 0 0"}, // excluded
    {{"containerRayCast", "0 0 0", "20 0 0", "1", "999999"}, id(front) + " 4 0 0 -1 0 0"}, // no such object
    {{"containerRayCast", "0 5 0", "20 5 0", "1"}, "0"},
    {{"containerRayCast", "0 0 0", "20 0 0", "2"}, "0"},
    {{"containerRayCast", "0 0 0", "0 0 0", "1"}, "0"},
    {{"containerRayCast", "nan 0 0", "20 0 0", "1"}, "0"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(callFunction(c.args), c.expect) << c.args[1] << " " << c.args[2];
  EXPECT_TRUE(front->isCollisionEnabled()); // the exclusion is undone
}

TEST_F(ContainerTest, ContainerBoxEmptyAsksTheObjectsGeometry)
{
  add(TestBox::around(1, 1, 1), Point3F(0, 0, 0), 0x1);
  add(TestBox::around(1, 1, 1), Point3F(0, 0, 10), 0x2);
  struct Case {
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
    {{"containerBoxEmpty", "1", "0 0 0", "0.5"}, "1"},           // inside the hollow box: no surface
    {{"containerBoxEmpty", "1", "3 0 0", "2.5"}, "0"},           // holds the x = 1 face
    {{"containerBoxEmpty", "1", "3 0 0", "2.5", "0.5"}, "0"},    // a slice of it
    {{"containerBoxEmpty", "1", "3 0 0", "2.5", "5", "0.1"}, "0"},
    {{"containerBoxEmpty", "1", "4 0 0", "2.5"}, "1"},           // beside it
    {{"containerBoxEmpty", "1", "0 0 10", "2"}, "1"},            // other mask
    {{"containerBoxEmpty", "2", "0 0 10", "2"}, "0"},
    {{"containerBoxEmpty", "1", "0 0 3", "0.5", "0.5", "2.5"}, "0"}, // z extent of its own
    {{"containerBoxEmpty", "1", "0 0 3", "0.5", "0.5"}, "1"},       // z extent = x extent
  };
  for (const Case &c : cases)
    EXPECT_EQ(callFunction(c.args), c.expect) << c.args[2] << " " << c.args[3];
}

TEST_F(ContainerTest, RadiusSearchGivesNearestFirstAndSurvivesDeletion)
{
  TestBox *a = add(TestBox::around(1, 1, 1), Point3F(3, 0, 0));
  TestBox *b = add(TestBox::around(1, 1, 1), Point3F(-6, 0, 0));
  TestBox *c = add(TestBox::around(1, 1, 1), Point3F(0, 1.5f, 0));
  add(TestBox::around(1, 1, 1), Point3F(11, 0, 0)); // box 10 away: exactly the radius, not found
  TestBox *other = add(TestBox::around(1, 1, 1), Point3F(1, 0, 0), 0x2);
  (void)other;

  EXPECT_EQ(callFunction({"initContainerRadiusSearch", "0 0 0", "10", "1"}), "");
  EXPECT_EQ(callFunction({"containerSearchCurrDist"}), "0"); // before the first next
  EXPECT_EQ(callFunction({"containerSearchNext"}), id(c));
  EXPECT_EQ(callFunction({"containerSearchCurrDist"}), "1.5");
  EXPECT_EQ(callFunction({"containerSearchCurrRadiusDist"}), "0"); // 1.5 - 2 is below 0
  EXPECT_EQ(callFunction({"containerSearchNext"}), id(a));
  EXPECT_EQ(callFunction({"containerSearchCurrRadiusDist"}), "1");
  remove(a);
  EXPECT_EQ(callFunction({"containerSearchCurrDist"}), "0"); // the current object went
  remove(b);
  EXPECT_EQ(callFunction({"containerSearchNext"}), "0"); // b was deleted: skipped
  EXPECT_EQ(callFunction({"containerSearchNext"}), "0");
}

TEST_F(ContainerTest, RadiusZeroFindsOnlyGlobalBoundsObjects)
{
  add(TestBox::around(1, 1, 1), Point3F(0, 0, 0));
  // Global bounds and wider than the grid: filed in the overflow bin.
  TestBox *global = add(TestBox::around(600, 10, 1), Point3F(2000, 2000, 50));
  global->setGlobal(true);
  gServerContainer.removeObject(global);
  gServerContainer.addObject(global);
  gServerContainer.initRadiusSearch(Point3F(0, 0, 0), 0.0f, ~0u);
  EXPECT_EQ(gServerContainer.radiusSearchNext(), global->getId());
  EXPECT_EQ(gServerContainer.radiusSearchNext(), 0u);
}
