// Paths and markers: waypoint order by seqNum, ids handed out breadth first
// by "pathOnMissionLoadDone", and republishing on membership changes.
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "sceneGraph/simPath.h"
#include "sceneTestUtil.h"
#include "sim/pathManager.h"

namespace {

// The path manager lives inside the scene fixture's lifetime, and the mission is deleted while the
// manager still exists, because paths publish to it when their members change.
class PathTest : public SceneGraphTest {
protected:
  void SetUp() override
  {
    SceneGraphTest::SetUp();
    PathManager::create();
  }
  void TearDown() override
  {
    // Stays null in a test that builds no mission.
    if (mMission)
      mMission->deleteObject();
    PathManager::destroy();
    SceneGraphTest::TearDown();
  }
  template <class T> T *group(SimGroup *parent, const char *name = nullptr)
  {
    T *g = new T;
    // EXPECT rather than ASSERT, since googletest's ASSERT macros return without a value and this
    // function must return the group.
    EXPECT_TRUE(name ? g->registerObjectWithName(name) : g->registerObject());
    if (parent)
      parent->addObject(g);
    return g;
  }
  Marker *marker(SimGroup *parent, S32 seqNum, F32 x, S32 msToNext = 1000)
  {
    Marker *m = new Marker;
    EXPECT_TRUE(m->registerObject());
    parent->addObject(m);
    // Set after addObject, because joining a group numbers the marker by its place there.
    m->mSeqNum = seqNum;
    m->mMSToNext = msToNext;
    MatrixF transform(true);
    transform.setPosition(Point3F(x, 0, 0));
    m->setTransform(transform);
    return m;
  }
  SimGroup *mMission = nullptr;
};

TEST_F(PathTest, WaypointsFollowSeqNumAndTheGroupIsReordered)
{
  mMission = group<SimGroup>(nullptr, "MissionGroup");
  Path *path = group<Path>(mMission);
  SimGroup *other = group<SimGroup>(nullptr);
  // Joined in the order 3, 1, 2 with a plain group in between, so neither the waypoints nor the
  // members start out sorted.
  Marker *third = marker(path, 3, 30, 500);
  Marker *first = marker(path, 1, 10);
  path->addObject(other); // a member that is not a marker
  Marker *second = marker(path, 2, 20);
  EXPECT_EQ(path->getPathId(), -1);
  EXPECT_EQ(gServerPathManager->getPathCount(), 0u) << "nothing is published before the mission has loaded";

  Con::evaluate("pathOnMissionLoadDone();");
  ASSERT_EQ(path->getPathId(), 0);
  const PathEntry *entry = gServerPathManager->getPath(0);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->getWaypointCount(), 3u);
  EXPECT_EQ(entry->positions[0].x, 10.0f);
  EXPECT_EQ(entry->positions[1].x, 20.0f);
  EXPECT_EQ(entry->positions[2].x, 30.0f);
  // Every marker's time counts, the last one's too: 1000 + 1000 + 500.
  EXPECT_EQ(entry->totalTime, 2500u);
  // Sorting puts the member that is not a marker ahead of the markers.
  EXPECT_EQ(path->at(0), other);
  EXPECT_EQ(path->at(1), first);
  EXPECT_EQ(path->at(2), second);
  EXPECT_EQ(path->at(3), third);

  path->removeObject(third);
  EXPECT_EQ(gServerPathManager->getPath(0)->getWaypointCount(), 2u) << "a removal republishes";
  // Once removed, the marker is no longer reached through the mission, so the test deletes it
  // itself.
  third->deleteObject();
  path->removeObject(first);
  path->removeObject(second);
  // A path without markers keeps its id and its entry, now with no waypoints and no time.
  EXPECT_EQ(gServerPathManager->getPath(0)->getWaypointCount(), 0u);
  EXPECT_EQ(gServerPathManager->getPathTotalTime(0), 0u);
  first->deleteObject();
  second->deleteObject();
}

TEST_F(PathTest, IdsGoBreadthFirstThroughTheMission)
{
  mMission = group<SimGroup>(nullptr, "MissionGroup");
  // The folder joins before top, yet top gets id 0 because it lies one level higher. On the next
  // level deep comes before nested, as their parents do. Going depth first, deep would have been 0
  // and top 1.
  SimGroup *folder = group<SimGroup>(mMission);
  Path *deep = group<Path>(folder);
  Path *top = group<Path>(mMission);
  Path *nested = group<Path>(top);
  marker(deep, 1, 0);
  EXPECT_EQ(Con::evaluateFormatted("return %d.getPathId();", top->getId()), std::string("-1"));
  Con::evaluate("pathOnMissionLoadDone();");
  EXPECT_EQ(top->getPathId(), 0);
  EXPECT_EQ(deep->getPathId(), 1);
  EXPECT_EQ(nested->getPathId(), 2) << "a path inside a path is a group too";
  // Wrapped in a string so that the text is compared, not the pointers.
  EXPECT_EQ(std::string(Con::evaluateFormatted("return %d.getPathId();", deep->getId())), "1");
}

TEST_F(PathTest, MarkerSeqNumIsItsPlaceWhenItJoins)
{
  SimGroup *plain = group<SimGroup>(nullptr);
  Marker *a = new Marker;
  ASSERT_TRUE(a->registerObject());
  plain->addObject(a);
  Marker *b = new Marker;
  ASSERT_TRUE(b->registerObject());
  plain->addObject(b);
  // Numbers start at 1, the group's size once the marker has joined.
  EXPECT_EQ(a->mSeqNum, 1);
  EXPECT_EQ(b->mSeqNum, 2);
  EXPECT_EQ(gServerPathManager->getPathCount(), 0u) << "a marker of a plain group publishes nothing";
  EXPECT_EQ(a->getObjBox().max.x, 0.25f);
  // This group is not in mMission, so TearDown would not delete it.
  plain->deleteObject();
}

} // namespace
