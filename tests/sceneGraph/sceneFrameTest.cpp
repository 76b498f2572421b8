// One frame of the scene graph in a real OpenGL window (Mesa's software
// renderer; SDL's offscreen driver, see CMakeLists.txt): test objects file
// opaque and translucent render images in the outdoor zone, the frame runs
// through SceneGraph::renderScene with distance fog, and the picture is
// compared with a stored image within a small tolerance. Without a display
// the test is skipped.
//
// The stored image is data/scene_frame_reference.png. To make it again
// (after a deliberate change to what the frame draws), from the build folder:
//   KV_SCENE_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/sceneGraph/test_sceneGraph
//     --gtest_filter='SceneFrame.*'
// which writes the frame over the stored image; check it by eye first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "sceneGraph/decalManager.h"
#include "sceneTestUtil.h"
#include "support/glFrame.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;
// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of the pixels may differ (edges of the quads).
constexpr S32 c_channelTolerance = 12;
constexpr F64 c_maxDiffering = 0.002;

class SceneFrame : public SceneGraphTest {
protected:
  void SetUp() override
  {
    SceneGraphTest::SetUp();
    if (!glFrame::openWindow(c_width, c_height, "scene frame"))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    S32 width = 0, height = 0;
    Platform::getWindowSize(width, height);
    ASSERT_EQ(width, c_width);
    ASSERT_EQ(height, c_height);
    TextureManager::create();
  }
  void TearDown() override
  {
    if (TextureManager::isCreated())
      TextureManager::destroy();
    glFrame::closeWindow();
    SceneGraphTest::TearDown();
  }

  TestSceneObject *quad(const char *name, const Point3F &p, F32 h, const ColorF &color, bool translucent,
                        U32 textureKey = 0)
  {
    TestSceneObject *o = add<TestSceneObject>(true);
    o->place(p, h);
    o->drawsQuad = true;
    o->color = color;
    ImageDesc desc;
    desc.name = name;
    desc.translucent = translucent;
    desc.sortType = translucent ? SceneRenderImage::Point : SceneRenderImage::Normal;
    desc.poly[0] = p;
    desc.textureKey = textureKey;
    o->images.push_back(desc);
    addToScene(o);
    return o;
  }
};

TEST_F(SceneFrame, MatchesTheStoredImage)
{
  // Haze from 20 to 100 units, grey.
  gClientSceneGraph->setFogDistance(20);
  gClientSceneGraph->setVisibleDistance(100);
  gClientSceneGraph->setFogColor(ColorF(0.6f, 0.6f, 0.7f, 1));
  quad("near red", Point3F(-3, 10, 0), 2, ColorF(0.9f, 0.1f, 0.1f, 1), false, 2);
  quad("far green", Point3F(8, 60, 2), 12, ColorF(0.1f, 0.8f, 0.2f, 1), false, 1);
  quad("blue glass", Point3F(-1, 8, -0.5f), 1.5f, ColorF(0.1f, 0.2f, 1.0f, 0.5f), true);
  quad("yellow glass", Point3F(2, 9, 1), 1.5f, ColorF(1.0f, 0.9f, 0.1f, 0.5f), true);
  quad("behind the camera", Point3F(0, -10, 0), 5, ColorF(1, 1, 1, 1), false);

  glViewport(0, 0, c_width, c_height);
  glClearColor(0.6f, 0.6f, 0.7f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  dglSetViewport(RectI(0, 0, c_width, c_height));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity(); // the camera at the origin looking along +y
  gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<std::string> want = {"far green", "near red", "yellow glass", "blue glass"};
  EXPECT_EQ(gDrawLog, want) << "opaque by texture key, then the glass farthest first";

  GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
  Video::swapBuffers();
  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TEST_DATA_DIR) + "/scene_frame_reference.png",
                                        "scene_frame.png", c_channelTolerance, c_maxDiffering,
                                        "KV_SCENE_WRITE_REFERENCE", &wrote));
  if (wrote) {
    delete frame;
    GTEST_SKIP();
  }

  // Pixels worked out by hand, whatever the stored image holds.
  struct Probe {
    U32 x, y;
    ColorI color;
  };
  const Probe probes[] = {
      {780, 580, ColorI(153, 153, 178)}, // the cleared background, the fog colour
      {40, 300, ColorI(230, 26, 26)},    // near red, nearer than the haze
      {600, 400, ColorI(122, 166, 148)}, // far green at 60.6 units: haze 0.76
      {250, 300, ColorI(128, 38, 140)},  // blue glass over red, half and half
      {400, 480, ColorI(89, 102, 217)},  // blue glass over the background
  };
  for (const Probe &probe : probes) {
    ColorI got;
    ASSERT_TRUE(frame->getColor(probe.x, probe.y, got));
    EXPECT_NEAR(got.red, probe.color.red, c_channelTolerance) << probe.x << ", " << probe.y;
    EXPECT_NEAR(got.green, probe.color.green, c_channelTolerance) << probe.x << ", " << probe.y;
    EXPECT_NEAR(got.blue, probe.color.blue, c_channelTolerance) << probe.x << ", " << probe.y;
  }
  delete frame;
}

// A decal on a red wall in front of the camera: the client's decal manager
// files its image and draws the textured square over the wall, modulated by
// its texture and blended by the texture's alpha (a clear border stays red).
TEST_F(SceneFrame, DecalsDrawOverTheSurfaceTheyLieOn)
{
  gClientSceneGraph->setFogDistance(50);
  gClientSceneGraph->setVisibleDistance(100);
  quad("red wall", Point3F(0, 10, 0), 3, ColorF(0.9f, 0.1f, 0.1f, 1), false);
  DecalManager manager;
  gClientContainer.addObject(&manager);
  gClientSceneGraph->addObjectToScene(&manager);

  // 16 x 16: opaque yellow inside, clear in the outer ring of 4 texels.
  GBitmap *bitmap = new GBitmap(16, 16, false, GBitmap::FormatRGBA32);
  for (U32 y = 0; y < 16; y++)
    for (U32 x = 0; x < 16; x++) {
      U8 *p = bitmap->getAddress(x, y);
      const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
      p[0] = 240, p[1] = 220, p[2] = 20, p[3] = inside ? 255 : 0;
    }
  DecalData data;
  data.sizeX = data.sizeY = 1.0f; // half sizes: a 2 x 2 square
  data.lifeSpan = 1000000;
  data.textureHandle = TextureHandle(nullptr, bitmap, TexKeepBitmap, true);
  ASSERT_TRUE(data.textureHandle);
  const Point3F onWall(0, 10, 0);
  manager.addSimpleDecal(&onWall, Point3F(0, -1, 0), &data);
  ASSERT_EQ(manager.getDecalCount(), 1u);

  auto render = [&] {
    glViewport(0, 0, c_width, c_height);
    glClearColor(0.6f, 0.6f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    dglSetViewport(RectI(0, 0, c_width, c_height));
    dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
    Video::swapBuffers();
    return frame;
  };
  // The 2 x 2 decal 10 units away spans 160 pixels (320-480): its opaque
  // middle 80 (360-440).
  struct Probe {
    U32 x, y;
    ColorI color;
  };
  const Probe withDecal[] = {
      {400, 300, ColorI(240, 220, 20)}, // the opaque middle
      {385, 315, ColorI(240, 220, 20)},
      {340, 300, ColorI(230, 26, 26)}, // the clear ring: the wall
      {300, 300, ColorI(230, 26, 26)}, // the wall beside the decal
  };
  GBitmap *frame = render();
  for (const Probe &probe : withDecal) {
    ColorI got;
    ASSERT_TRUE(frame->getColor(probe.x, probe.y, got));
    EXPECT_NEAR(got.red, probe.color.red, c_channelTolerance) << probe.x << ", " << probe.y;
    EXPECT_NEAR(got.green, probe.color.green, c_channelTolerance) << probe.x << ", " << probe.y;
    EXPECT_NEAR(got.blue, probe.color.blue, c_channelTolerance) << probe.x << ", " << probe.y;
  }
  delete frame;

  // Decals off: the wall alone.
  DecalManager::smDecalsOn = false;
  frame = render();
  DecalManager::smDecalsOn = true;
  ColorI middle;
  ASSERT_TRUE(frame->getColor(400, 300, middle));
  EXPECT_NEAR(middle.red, 230, c_channelTolerance);
  EXPECT_NEAR(middle.green, 26, c_channelTolerance);
  delete frame;
  gClientSceneGraph->removeObjectFromScene(&manager);
  gClientContainer.removeObject(&manager);
}

// The client graph's own light manager is the client's: every rendered
// frame collects the lights of its light set, after the traversal; with
// the 3-D render switched off nothing is collected.
class CountingLight : public LightSource {
public:
  void registerLights(LightManager *manager, bool lightingPass) override
  {
    calls++;
    if (!lightingPass)
      manager->addLight(&light);
  }
  LightInfo light;
  S32 calls = 0;
};

TEST_F(SceneFrame, EachFrameCollectsTheLightSet)
{
  EXPECT_EQ(&gClientLightManager(), &gClientSceneGraph->getLightManager());
  quad("red wall", Point3F(0, 10, 0), 3, ColorF(0.9f, 0.1f, 0.1f, 1), false);
  CountingLight source;
  gClientLightManager().addToLightSet(&source);
  auto render = [] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    dglSetViewport(RectI(0, 0, c_width, c_height));
    dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
  };
  render();
  EXPECT_EQ(source.calls, 1);
  ASSERT_EQ(gClientLightManager().getLights().size(), 1u);
  EXPECT_EQ(gClientLightManager().getLights()[0], &source.light);

  SceneGraph::smRenderScene = false;
  render();
  SceneGraph::smRenderScene = true;
  EXPECT_EQ(source.calls, 1) << "no frame, no collection";
  gClientLightManager().removeFromLightSet(&source);
  render();
  EXPECT_TRUE(gClientLightManager().getLights().empty());
}

} // namespace
