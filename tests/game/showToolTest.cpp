// The shape viewer's script functions on a shape the build makes (the
// character with its walk cycle): loading, threads that play, stop and
// scrub, names that stay names, the orbit camera, and the viewer's frame in a
// real OpenGL window (SDL's offscreen driver on Mesa) against a stored image.
//
// The stored image is data/show_frame_reference.png. To make it again (after
// a deliberate change to what the viewer draws), from the build folder:
//   KV_SHOW_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/game/test_game --gtest_filter='ShowToolFrame.*'
// which writes the frame over the stored image; check it by eye first.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <fstream>

#include "console/sim/simBase.h"
#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/showTSCtrl.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "support/glFrame.h"
#include "core/resManager.h"
#include "game/showTSShape.h"
#include "ts/tsShapeConstructor.h"
#include "gameTestEnv.h"
#include "support/shapeScratch.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/core/guiTypes.h"
#include "gui/controls/guiTextListCtrl.h"
#include "ts/tsThread.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace {

class ShowToolTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    mShapes.emplace("show_scratch_", KV_SHAPES_DIR);
    showToolConsoleInit();
  }
  void TearDown() override
  {
    Con::setFloatVariable("showForwardAction", 0.0f);
    gShowViewer = ShowViewer();
    while (ShowTSShape *shape = ShowTSShape::smCurrent)
      shape->deleteObject();
    if (SimObject *set = Sim::findObject("showSet"))
      set->deleteObject();
    // Loaded sequences leave their constructors in the root group, holding
    // the shape: gone before a later test remakes the resource manager.
    SimGroup *root = Sim::getRootGroup();
    for (S32 i = S32(root->size()) - 1; i >= 0; i--)
      if (dynamic_cast<TSShapeConstructor *>(root->at(U32(i))))
        root->at(U32(i))->deleteObject();
    mShapes.reset();
  }
  std::optional<ShapeScratch> mShapes;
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

  // A real sequence file joins the shape under the given name.
  const TSShape *shape = ShowTSShape::smCurrent->getShapeInstance()->getShape();
  const size_t before = shape->sequences.size();
  call({"showSequenceLoad", "shapes/character/walk.dsq", "stride"});
  EXPECT_EQ(shape->sequences.size(), before + 1);
  EXPECT_GE(shape->findSequence("stride"), 0);
}

TEST_F(ShowToolTest, TheOrbitCameraCirclesTheShapeAndStopsAtItsRadius)
{
  call({"showSetCamera", "t"});
  EXPECT_EQ(gShowViewer.orbitTarget, nullptr) << "no shape yet: the camera stays free";
  call({"showShapeLoad", "shapes/character/character.dts"});
  ShowTSShape *shape = ShowTSShape::smCurrent;
  ASSERT_NE(shape, nullptr);
  // Placed 20 units ahead of the camera at (10, 10, 10), which looks along +y.
  EXPECT_EQ(shape->getTransform().getPosition(), Point3F(10, 30, 10));
  // Turning: 0.1 x the movement step (speed 1 x 100 ms x 0.025) a frame, about the shape's own z.
  call({"showTurnRight", "1"});
  showToolAdvanceTime(100);
  call({"showTurnRight", "0"});
  Point3F xAxis;
  shape->getTransform().getColumn(0, xAxis);
  EXPECT_NEAR(xAxis.x, std::cos(0.25f), 1e-5f);
  EXPECT_NEAR(std::fabs(xAxis.y), std::sin(0.25f), 1e-5f);
  EXPECT_EQ(shape->getTransform().getPosition(), Point3F(10, 30, 10));

  call({"showSetCamera", "T"});
  EXPECT_EQ(gShowViewer.orbitTarget, shape);
  const F32 radius = shape->getShapeInstance()->getShape()->radius;
  EXPECT_FLOAT_EQ(gShowViewer.minOrbitDist, radius);

  // Flying forward for ten seconds would pass the shape: the orbit stops at its radius.
  Con::setFloatVariable("showForwardAction", 1.0f);
  for (U32 i = 0; i < 100; i++)
    showToolAdvanceTime(100);
  EXPECT_FLOAT_EQ(gShowViewer.orbitDist, radius);
  EXPECT_NEAR((gShowViewer.cameraPos - shape->getCentre()).len(), radius, 1e-3f);
  call({"showSetCamera", "free"});
  EXPECT_EQ(gShowViewer.orbitTarget, nullptr);
}

TEST_F(ShowToolTest, TheThreadAndSequenceListsFollowTheShape)
{
  Con::evaluate("new GuiTextListCtrl(threadList); new GuiTextListCtrl(sequenceList);", false, nullptr);
  GuiTextListCtrl *threads = dynamic_cast<GuiTextListCtrl *>(Sim::findObject("threadList"));
  GuiTextListCtrl *sequences = dynamic_cast<GuiTextListCtrl *>(Sim::findObject("sequenceList"));
  ASSERT_NE(threads, nullptr);
  ASSERT_NE(sequences, nullptr);
  call({"showShapeLoad", "shapes/character/character.dts"});
  ShowTSShape *shape = ShowTSShape::smCurrent;
  ASSERT_NE(shape, nullptr);
  const TSShape *tsShape = shape->getShapeInstance()->getShape();
  ASSERT_EQ(threads->getRowCount(), 1u);
  EXPECT_STREQ(threads->getEntry(0).text, "0");
  EXPECT_EQ(threads->getSelectedCell().y, 0) << "a filled list selects its first row";
  ASSERT_EQ(sequences->getRowCount(), U32(tsShape->sequences.size()));
  const S32 walk = tsShape->findSequence("walk");
  ASSERT_GE(walk, 0);
  EXPECT_STREQ(sequences->getEntry(U32(walk)).text, "walk");

  // Picking a sequence sets it on the selected thread; with transitions on
  // it blends into it.
  call({"showNewThread"});
  EXPECT_EQ(threads->getRowCount(), 2u);
  threads->setSelectedCell(Point2I(0, 1));
  sequences->setSelectedCell(Point2I(0, walk));
  Con::setBoolVariable("$showTransition", true);
  call({"showSelectSequence"});
  Con::setBoolVariable("$showTransition", false);
  TSThread *second = shape->getThread(1);
  EXPECT_EQ(shape->getShapeInstance()->getSequence(second), walk);
  EXPECT_TRUE(second->isInTransition());
  EXPECT_EQ(sequences->getSelectedCell().y, walk);

  shape->deleteObject();
  EXPECT_EQ(threads->getRowCount(), 0u) << "without a current shape the lists empty";
  EXPECT_EQ(sequences->getRowCount(), 0u);
  threads->deleteObject();
  sequences->deleteObject();
}

namespace {

constexpr S32 c_width = 800, c_height = 600;
// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of the pixels may differ (edges of the triangles).
constexpr S32 c_channelTolerance = 12;
constexpr F64 c_maxDiffering = 0.002;

ResourceInstance *readPng(Stream &stream) { return GBitmap::findLoader(".png")->create(stream); }

class ShowToolFrame : public ShowToolTest {
protected:
  void SetUp() override
  {
    ShowToolTest::SetUp();
    ResourceManager->registerExtension(".png", readPng);
    if (!glFrame::openWindow(c_width, c_height, "shape viewer"))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    TextureManager::create();
    TSShapeInstance::consoleInit();
  }
  void TearDown() override
  {
    ShowToolTest::TearDown();
    TSShapeInstance::destroyStatics();
    if (TextureManager::isCreated())
      TextureManager::destroy();
    glFrame::closeWindow();
  }
};

} // namespace

TEST_F(ShowToolFrame, TheWalkingCharacterMatchesTheStoredImage)
{
  call({"showShapeLoad", "shapes/character/character.dts"});
  ShowTSShape *shape = ShowTSShape::smCurrent;
  ASSERT_NE(shape, nullptr);
  TSShapeInstance *instance = shape->getShapeInstance();
  instance->setSequence(shape->getThread(0), instance->getShape()->findSequence("walk"), 0.0f);
  // Orbit at 4 units, a little from above, and walk for a quarter second.
  call({"showSetCamera", "t"});
  gShowViewer.orbitDist = 4.0f;
  gShowViewer.pitch = -0.3f;
  gShowViewer.yaw = 0.6f;
  showToolAdvanceTime(250);
  EXPECT_GT(instance->getPos(shape->getThread(0)), 0.0f);

  ShowTSCtrl view;
  view.resize(Point2I(0, 0), Point2I(c_width, c_height));
  const RectI whole(0, 0, c_width, c_height);
  dglSetClipRect(whole);
  view.onRender(Point2I(0, 0), whole);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
  Video::swapBuffers();

  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TEST_DATA_DIR) + "/show_frame_reference.png",
                                        "show_frame.png", c_channelTolerance, c_maxDiffering,
                                        "KV_SHOW_WRITE_REFERENCE", &wrote));
  delete frame;
  if (wrote)
    GTEST_SKIP();
}

// The viewer's environment map "emap.bmp" shows on the shape with the
// emapAlpha slider's strength, and the second detail text gives the size
// the shape projects to on screen, not the level's stored size.
TEST_F(ShowToolFrame, TheEnvironmentMapAndTheProjectedSizeShow)
{
  ResourceManager->registerExtension(".bmp", [](Stream &stream) -> ResourceInstance * {
    return GBitmap::findLoader(".bmp")->create(stream);
  });
  // A 16 x 16 pure red BMP (24 bits, bottom row first).
  {
    std::ofstream out("emap.bmp", std::ios::binary);
    auto u16 = [&](U32 v) { out.put(char(v & 0xFF)), out.put(char(v >> 8)); };
    auto u32 = [&](U32 v) { u16(v & 0xFFFF), u16(v >> 16); };
    out.put('B'), out.put('M');
    u32(54 + 16 * 16 * 3), u32(0), u32(54);
    u32(40), u32(16), u32(16), u16(1), u16(24), u32(0), u32(16 * 16 * 3), u32(2835), u32(2835), u32(0), u32(0);
    for (U32 i = 0; i < 16 * 16; ++i)
      out.put(char(0)), out.put(char(0)), out.put(char(255)); // blue, green, red
  }
  // The box: a shape no earlier case of the process has drawn, so that
  // its textures belong to this case's texture manager.
  call({"showShapeLoad", "shapes/box/box.dts"});
  ShowTSShape *shape = ShowTSShape::smCurrent;
  ASSERT_NE(shape, nullptr);
  TSShapeInstance *instance = shape->getShapeInstance();
  ASSERT_TRUE(bool(instance->mEnvironmentMap)) << "emap.bmp is the instance's environment map";
  call({"showSetCamera", "t"});
  gShowViewer.orbitDist = 4.0f;
  gShowViewer.pitch = -0.3f;
  gShowViewer.yaw = 0.6f;
  showToolAdvanceTime(32);

  GuiControlProfile *profile = new GuiControlProfile;
  ASSERT_TRUE(profile->registerObject());
  GuiTextCtrl *info = new GuiTextCtrl;
  info->assignName("showDetailInfoText2");
  ASSERT_TRUE(info->registerObject());
  info->setControlProfile(profile);
  auto render = [&](F32 alpha) {
    gShowViewer.emapAlpha = alpha;
    ShowTSCtrl view;
    view.resize(Point2I(0, 0), Point2I(c_width, c_height));
    const RectI whole(0, 0, c_width, c_height);
    dglSetClipRect(whole);
    view.onRender(Point2I(0, 0), whole);
    GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
    Video::swapBuffers();
    return frame;
  };
  // The mean of red minus green over the frame.
  auto redness = [](const GBitmap &frame) {
    F64 sum = 0;
    for (U32 y = 0; y < U32(c_height); y += 2)
      for (U32 x = 0; x < U32(c_width); x += 2) {
        ColorI c;
        frame.getColor(x, y, c);
        sum += S32(c.red) - S32(c.green);
      }
    return sum / (c_width * c_height / 4);
  };
  GBitmap *plain = render(0.0f);
  GBitmap *mapped = render(1.0f);
  EXPECT_GT(redness(*mapped), redness(*plain) + 2.0) << "the red map shows on the box";

  const S32 detail = instance->getCurrentDetail();
  ASSERT_GE(detail, 0);
  const F32 dist = (shape->getPosition() - gShowViewer.cameraPos).len();
  char want[128];
  dSprintf(want, sizeof(want), "size: %g,", instance->getProjectedPixelSize(dist));
  EXPECT_EQ(std::string(info->getText()).rfind(want, 0), 0u) << info->getText();
  EXPECT_NE(instance->getProjectedPixelSize(dist), instance->getShape()->details[detail].size);
  info->deleteObject();
  profile->deleteObject();
  delete plain;
  delete mapped;
}
