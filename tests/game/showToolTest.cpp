// The shape viewer's script functions on a shape the build makes (the
// character with its walk cycle): loading, threads that play, stop and
// scrub, and names that stay names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "console/simBase.h"
#include "core/resManager.h"
#include "game/showTSShape.h"
#include "gameTestEnv.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace {

class ShowToolTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    namespace fs = std::filesystem;
    mHome = fs::current_path();
    mScratch = mHome / ("show_scratch_" + std::to_string(::getpid()));
    fs::remove_all(mScratch);
    fs::create_directories(mScratch);
    fs::current_path(mScratch);
    fs::copy(KV_SHAPES_DIR, "shapes", fs::copy_options::recursive);
    ResourceManager->registerExtension(".dts", TSShape::createFromStream);
    const char *paths[] = {"shapes"};
    ResourceManager->setModPaths(1, paths);
  }
  void TearDown() override
  {
    while (ShowTSShape *shape = ShowTSShape::smCurrent)
      shape->deleteObject();
    if (SimObject *set = Sim::findObject("showSet"))
      set->deleteObject();
    std::filesystem::current_path(mHome);
    std::filesystem::remove_all(mScratch);
  }
  std::filesystem::path mHome, mScratch;
};

} // namespace

TEST_F(ShowToolTest, LoadingAShapeMakesItCurrentWithOnePlayingThread)
{
  // A companion script beside the shape is not run by loading it.
  std::ofstream("shapes/character/character.cs") << "$companionRan = 1;\n";
  Con::setVariable("$companionRan", "0");
  call({"showShapeLoad", "shapes/character/character.dts"});
  ShowTSShape *shape = ShowTSShape::smCurrent;
  ASSERT_NE(shape, nullptr);
  EXPECT_STREQ(Con::getVariable("$companionRan"), "0");
  ASSERT_EQ(shape->getThreadCount(), 1);
  EXPECT_TRUE(shape->isPlaying(0));
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("showSet"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->size(), 1);

  LineCapture lines;
  call({"showShapeLoad", "shapes/none.dts"});
  EXPECT_EQ(ShowTSShape::smCurrent, shape) << "a missing file leaves the current shape";
  EXPECT_TRUE(lines.mentions("shapes/none.dts"));
  EXPECT_EQ(set->size(), 1);
}

TEST_F(ShowToolTest, ThreadsPlayStopAndIgnoreIndicesOutOfRange)
{
  call({"showShapeLoad", "shapes/character/character.dts"});
  ShowTSShape *shape = ShowTSShape::smCurrent;
  ASSERT_NE(shape, nullptr);
  TSShapeInstance *instance = shape->getShapeInstance();
  const S32 walk = instance->getShape()->findSequence("walk");
  ASSERT_GE(walk, 0);
  instance->setSequence(shape->getThread(0), walk, 0.0f);
  call({"showNewThread"});
  ASSERT_EQ(shape->getThreadCount(), 2);

  call({"showStop"});
  call({"showPlay", "5"});
  EXPECT_FALSE(shape->isPlaying(0));
  EXPECT_FALSE(shape->isPlaying(1));
  showToolAdvanceTime(250);
  EXPECT_FLOAT_EQ(instance->getPos(shape->getThread(0)), 0.0f) << "stopped threads keep their place";

  call({"showPlay", "0"});
  call({"showSetScale", "0", "2"});
  call({"showSetScale", "9", "2"});
  EXPECT_TRUE(shape->isPlaying(0));
  EXPECT_FALSE(shape->isPlaying(1));
  EXPECT_FLOAT_EQ(shape->getThreadScale(0), 2.0f);
  showToolAdvanceTime(100);
  const F32 moved = instance->getPos(shape->getThread(0));
  EXPECT_GT(moved, 0.0f);
  showToolAdvanceTime(0);
  EXPECT_FLOAT_EQ(instance->getPos(shape->getThread(0)), moved) << "a zero step does nothing";

  call({"showSetPos", "0", "0.25"});
  EXPECT_FLOAT_EQ(instance->getPos(shape->getThread(0)), 0.25f);
  call({"showDeleteThread", "7"});
  EXPECT_EQ(shape->getThreadCount(), 2);
  call({"showDeleteThread", "1"});
  EXPECT_EQ(shape->getThreadCount(), 1);
  EXPECT_EQ(instance->threadCount(), 1);

  call({"showToggleStick"});
  call({"showToggleRoot"});
  EXPECT_FALSE(shape->mStickToGround);
  EXPECT_TRUE(shape->mRootMotion);
}

TEST_F(ShowToolTest, SequenceNamesStayData)
{
  call({"showSequenceLoad", "shapes/character/walk.dsq"}); // no current shape: nothing
  call({"showShapeLoad", "shapes/character/character.dts"});
  ASSERT_NE(ShowTSShape::smCurrent, nullptr);
  Con::setVariable("$injected", "0");
  LineCapture lines;
  call({"showSequenceLoad", "x\"; $injected = 1; //", "name"});
  call({"showSequenceLoad", "x\"; };$injected = 1;new TSShapeConstructor() {sequence0=\""});
  EXPECT_STREQ(Con::getVariable("$injected"), "0");
}
