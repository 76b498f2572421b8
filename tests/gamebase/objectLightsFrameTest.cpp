// The lights an object is drawn with, in a real OpenGL window (Mesa's
// software renderer, SDL's offscreen driver): a kvshape box stands as a
// StaticShape over nothing, ghosted to a local client and drawn through
// SceneGraph::renderScene. A point light beside it brightens the side that
// faces it; the light's colour shows there. Without a display the test is
// skipped.
#include <unistd.h>

#include <filesystem>

#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/staticShape.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "support/glFrame.h"
#include "shapeFrameFixture.h"
#include "terrain/sky.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;

class ObjectLightsFrame : public ShapeFrameTest {
protected:
  ObjectLightsFrame() : ShapeFrameTest("objectlights", c_width, c_height) {}

  bool buildScene()
  {
    useStandInSun();
    eval("new Sky() { visibleDistance = 400; fogDistance = 300; fogColor = \"0 0 0 1\"; };");
    eval("datablock StaticShapeData(BoxData) { shapeFile = \"shapes/box/box.dts\"; };");
    eval("new StaticShape(Box) { dataBlock = BoxData; position = \"0 0 0\"; scale = \"2 2 2\"; };");
    StaticShape *box = dynamic_cast<StaticShape *>(Sim::findObject("Box"));
    if (!box)
      return false;
    connectLocal();
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    server->setScopeObject(box);
    server->activateGhosting();
    for (U32 i = 0; i < 300 && !mBox; ++i) {
      frame(32);
      const S32 index = server->getGhostIndex(box);
      mBox = index >= 0 ? dynamic_cast<StaticShape *>(client->resolveGhost(index)) : nullptr;
    }
    for (U32 i = 0; i < 10; ++i)
      frame(32); // the sky follows
    return mBox != nullptr;
  }

  // From the south, a little above: the box's south face fills the middle
  // of the frame, its top shows above it.
  GBitmap *renderFrame()
  {
    return renderSceneFrom(mBox->getWorldBox().getCenter() + Point3F(0.0f, -8.0f, 3.0f), EulerF(0.3f, 0.0f, 0.0f));
  }

  StaticShape *mBox = nullptr; // the client's
};

// The mean colour of the pixels of the south face (the middle of the frame).
ColorF southFace(const GBitmap &frame) { return frameMeanColour(frame, RectI(320, 320, 160, 140)); }

TEST_F(ObjectLightsFrame, APointLightLightsTheSideOfTheBoxFacingIt)
{
  ASSERT_TRUE(buildScene());
  GBitmap *plain = renderFrame();
  ASSERT_NE(plain, nullptr);
  const ColorF before = southFace(*plain);
  ASSERT_GT(before.red, 20.0f) << "the box is in view, lit by the stand-in sun";

  // A blue light close to the south face, then the same light north of the
  // box, behind it.
  FramePointLight light;
  light.mLight.mType = LightInfo::Point;
  light.mLight.mRadius = 3.0f;
  light.mLight.mColor.set(0.0f, 0.2f, 1.0f, 1.0f);
  const Point3F centre = mBox->getWorldBox().getCenter();
  auto frameWithLightAt = [&](const Point3F &offset) {
    light.mLight.mPos = centre + offset;
    gClientLightManager().addToLightSet(&light);
    gClientLightManager().registerLights(false);
    GBitmap *frame = renderFrame();
    gClientLightManager().removeFromLightSet(&light);
    gClientLightManager().registerLights(false);
    return frame;
  };
  GBitmap *south = frameWithLightAt(Point3F(0.0f, -3.0f, 0.0f));
  GBitmap *north = frameWithLightAt(Point3F(0.0f, 3.0f, 0.0f));
  GBitmap *after = renderFrame();
  ASSERT_NE(south, nullptr);
  ASSERT_NE(north, nullptr);
  ASSERT_NE(after, nullptr);

  const ColorF lit = southFace(*south), behind = southFace(*north), again = southFace(*after);
  EXPECT_GT(lit.blue, before.blue + 40.0f) << "the south face turns blue";
  EXPECT_NEAR(lit.red, before.red, 3.0f) << "a light without red adds none";
  EXPECT_NEAR(behind.blue, before.blue, 3.0f) << "a light behind the box does not reach its south face";
  // The lights go with each object: the next frame is as before.
  EXPECT_NEAR(again.blue, before.blue, 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "lighting is off after the frame";
  delete plain;
  delete south;
  delete north;
  delete after;
}

} // namespace
