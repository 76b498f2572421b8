// Placed shapes drawn through SceneGraph::renderScene in a real OpenGL
// window (Mesa's software renderer, SDL's offscreen driver): a kvshape box
// stands as a TSStatic (or a StaticShape) ghosted to a local client. It is
// lit by the lights the scene graph collects for the frame, takes the
// scene's environment map, and draws only at the detail level the detail
// manager chose for the frame. Without a display the case is skipped.
#include "core/fileStream.h"
#include "ts/tsMesh.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/shapeBase.h"
#include "game/tsStatic.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneGraph.h"
#include "ts/tsMaterialList.h"
#include "ts/tsPartInstance.h"
#include "shapeFrameFixture.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;

ColorF southFace(const GBitmap &frame);

class TSStaticFrame : public ShapeFrameTest {
protected:
  TSStaticFrame() : ShapeFrameTest("tsstaticframe", c_width, c_height) {}

  void SetUp() override
  {
    ShapeFrameTest::SetUp();
    if (IsSkipped())
      return;
    mOwnDetailManager = !gDetailManager;
    if (mOwnDetailManager)
      DetailManager::init();
    mSavedHooks = SceneGraph::hooks();
    useStandInSun();
  }
  void TearDown() override
  {
    SceneGraph::hooks() = mSavedHooks;
    if (mOwnDetailManager)
      DetailManager::shutdown();
    ShapeFrameTest::TearDown();
  }

  // A TSStatic box, or with a data block a StaticShape box of it.
  bool buildScene(const char *dataBlock = nullptr)
  {
    if (dataBlock)
      eval(std::string("new StaticShape(Box) { dataBlock = ") + dataBlock +
           "; position = \"0 0 0\"; scale = \"2 2 2\"; };");
    else
      eval("new TSStatic(Box) { shapeName = \"shapes/box/box.dts\"; position = \"0 0 0\"; scale = \"2 2 2\"; };");
    SceneObject *box = dynamic_cast<SceneObject *>(Sim::findObject("Box"));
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
      mBox = index >= 0 ? dynamic_cast<SceneObject *>(client->resolveGhost(index)) : nullptr;
    }
    return mBox != nullptr;
  }

  // From the south, a little above, or facing away from the box.
  GBitmap *renderFrame(bool facingAway = false)
  {
    return renderSceneFrom(mBox->getWorldBox().getCenter() + Point3F(0.0f, -8.0f, 3.0f),
                           EulerF(0.3f, 0.0f, facingAway ? 3.14159265f : 0.0f));
  }

  // How much redder the box's face turns with a pure red environment map.
  F32 mappedRedness()
  {
    return rednessOfARedEnvironmentMap([this] { return renderFrame(); }, RectI(320, 320, 160, 140));
  }

  SceneObject *mBox = nullptr; // the client's
  bool mOwnDetailManager = false;
  SceneGraph::Hooks mSavedHooks;
};

// The mean colour of the middle of the frame (the box's south face).
ColorF southFace(const GBitmap &frame) { return frameMeanColour(frame, RectI(320, 320, 160, 140)); }

TEST_F(TSStaticFrame, TheFramesLightsLightTheShape)
{
  ASSERT_TRUE(buildScene());
  GBitmap *plain = renderFrame();
  ASSERT_NE(plain, nullptr);
  const ColorF before = southFace(*plain);
  ASSERT_GT(before.red + before.green + before.blue, 20.0f) << "the box is in view";

  // A blue light close to the south face joins the light set; nothing but
  // the frame collects it.
  FramePointLight light;
  light.mLight.mType = LightInfo::Point;
  light.mLight.mRadius = 3.0f;
  light.mLight.mColor.set(0.0f, 0.2f, 1.0f, 1.0f);
  light.mLight.mPos = mBox->getWorldBox().getCenter() + Point3F(0.0f, -3.0f, 0.0f);
  gClientLightManager().addToLightSet(&light);
  GBitmap *lit = renderFrame();
  gClientLightManager().removeFromLightSet(&light);
  GBitmap *after = renderFrame();
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_GT(southFace(*lit).blue, before.blue + 40.0f) << "the south face turns blue";
  EXPECT_NEAR(southFace(*after).blue, before.blue, 1.0f) << "the light left the set, so it left the frame";
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "lighting is off after the frame";
  delete plain;
  delete lit;
  delete after;
}

TEST_F(TSStaticFrame, TheSceneEnvironmentMapShowsOnTheShape)
{
  ASSERT_TRUE(buildScene());
  EXPECT_GT(mappedRedness(), 10.0f) << "the red map shows on the TSStatic";
}

// A shape base object takes the map when its data block asks for it and
// $pref::environmentMaps is on.
TEST_F(TSStaticFrame, AShapeBaseTakesTheEnvironmentMapItsDataBlockAsksFor)
{
  eval("datablock StaticShapeData(ShinyBox) { shapeFile = \"shapes/box/box.dts\"; emap = true; };");
  ASSERT_TRUE(buildScene("ShinyBox"));
  EXPECT_GT(mappedRedness(), 10.0f) << "the red map shows on the static shape";
  Con::setBoolVariable("$pref::environmentMaps", false);
  EXPECT_LT(mappedRedness(), 2.0f) << "not while $pref::environmentMaps is off";
  Con::setBoolVariable("$pref::environmentMaps", true);
}

TEST_F(TSStaticFrame, TheShapeDrawsAtTheDetailChosenForTheFrame)
{
  ASSERT_TRUE(buildScene());
  TSShapeInstance *instance = static_cast<TSStatic *>(mBox)->getShapeInstance();
  ASSERT_NE(instance, nullptr);
  GBitmap *seen = renderFrame();
  EXPECT_TRUE(gDetailManager->applyChosenDetail(instance)) << "selected in the frame that drew it";
  EXPECT_EQ(gDetailManager->getActiveCount(), 1u);

  // A frame that does not see the box recycles its record: drawing it now
  // draws nothing.
  GBitmap *away = renderFrame(true);
  EXPECT_FALSE(gDetailManager->applyChosenDetail(instance));
  EXPECT_EQ(gDetailManager->getActiveCount(), 0u);
  delete seen;
  delete away;
}

// The shape is lit by its own lighting fields: without the sun's light it
// is dark, custom ambient lighting tints it, and a self-illuminating
// material shows the self-illumination colour while adaptive
// self-illumination is on (the plain half grey while it is off).
TEST_F(TSStaticFrame, TheShapesLightingFieldsLightIt)
{
  ASSERT_TRUE(writeChangedShape("shapes/box/box.dts", "shapes/box/glowbox.dts", [](TSShape &shape) {
    for (U32 i = 0; shape.materialList && i < shape.materialList->size(); i++)
      shape.materialList->setFlags(i, shape.materialList->getFlags(i) | TSMaterialList::SelfIlluminating);
    return shape.materialList != nullptr;
  }));
  eval("new TSStatic(Glow) { shapeName = \"shapes/box/glowbox.dts\"; position = \"0 30 0\"; scale = \"2 2 2\"; };");
  ASSERT_TRUE(buildScene());
  SceneObject *glow = nullptr;
  {
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    SceneObject *serverGlow = dynamic_cast<SceneObject *>(Sim::findObject("Glow"));
    ASSERT_NE(serverGlow, nullptr);
    for (U32 i = 0; i < 300 && !glow; ++i) {
      frame(32);
      const S32 index = server->getGhostIndex(serverGlow);
      glow = index >= 0 ? dynamic_cast<SceneObject *>(client->resolveGhost(index)) : nullptr;
    }
  }
  ASSERT_NE(glow, nullptr);
  auto faceOf = [&](SceneObject *object) {
    GBitmap *shot = renderSceneFrom(object->getWorldBox().getCenter() + Point3F(0.0f, -8.0f, 3.0f),
                                    EulerF(0.3f, 0.0f, 0.0f));
    const ColorF face = southFace(*shot);
    delete shot;
    return face;
  };
  const ColorF lit = faceOf(mBox);
  ASSERT_GT(lit.red + lit.green + lit.blue, 60.0f) << "the box is in view, lit by the sun";
  EXPECT_TRUE(mBox->useAdaptiveSelfIllumination) << "a placed shape's adaptive self-illumination is on";

  mBox->receiveSunLight = false;
  const ColorF unlit = faceOf(mBox);
  EXPECT_LT(unlit.red + unlit.green + unlit.blue, 6.0f) << "no sun's light, no light map: nothing lights it";
  mBox->receiveSunLight = true;

  mBox->useCustomAmbientLighting = true;
  mBox->customAmbientLighting.set(0.0f, 1.0f, 0.0f, 1.0f);
  const ColorF green = faceOf(mBox);
  EXPECT_GT(green.green, 30.0f) << "half the custom colour lights it";
  EXPECT_LT(green.red, 3.0f);
  EXPECT_LT(green.blue, 3.0f);
  mBox->useCustomAmbientLighting = false;
  EXPECT_NEAR(faceOf(mBox).green, lit.green, 1.0f) << "the sun's light again";

  // The self-illuminating box: its colour from the custom ambient, half red.
  glow->useCustomAmbientLighting = true;
  glow->customAmbientLighting.set(1.0f, 0.0f, 0.0f, 1.0f);
  const ColorF red = faceOf(glow);
  EXPECT_GT(red.red, 40.0f) << "the self-illumination colour shows";
  EXPECT_LT(red.green, 3.0f);
  glow->useAdaptiveSelfIllumination = false;
  const ColorF grey = faceOf(glow);
  EXPECT_GT(grey.green, 40.0f) << "off, the material's own half grey";
  EXPECT_NEAR(grey.red, red.red, 12.0f) << "the same brightness, untinted";
  EXPECT_FALSE(TSMesh::smRender.selfIlluminationOverride) << "the switch goes with the object's draw";
}

// A shape base data block loads its debris shape's textures on the client.
TEST_F(TSStaticFrame, ADebrisShapeHasItsTexturesAfterThePreload)
{
  eval("datablock StaticShapeData(RuinData) { shapeFile = \"shapes/box/box.dts\";"
       " debrisShapeName = \"shapes/tree/tree.dts\"; };");
  ShapeBaseData *data = dynamic_cast<ShapeBaseData *>(Sim::findObject("RuinData"));
  ASSERT_NE(data, nullptr);
  char error[256] = "";
  ASSERT_TRUE(data->preload(false, error)) << error;
  TSShape *debris = data->debrisShapeResource;
  ASSERT_NE(debris, nullptr);
  ASSERT_NE(debris->materialList, nullptr);
  ASSERT_GT(debris->materialList->size(), 0u);
  for (U32 i = 0; i < debris->materialList->size(); i++)
    EXPECT_TRUE(debris->materialList->getMaterial(i).isValid()) << debris->materialList->getMaterialName(i);
}

// A shape with opaque and translucent parts draws each part once: the
// opaque image the opaque objects, the translucent image the translucent
// ones. The box's last object is made translucent (a translucent copy of
// its material) and the frame's triangles are counted.
TEST_F(TSStaticFrame, AMixedShapeDrawsEachPartOnce)
{
  ASSERT_TRUE(writeChangedShape("shapes/box/box.dts", "shapes/box/mixedbox.dts",
                                [](TSShape &shape) { return makeLastObjectTranslucent(shape); }));
  OpenGL::enableMetricsMode(true);
  auto trianglesOf = [&](const char *shapeName) {
    eval(std::string("new TSStatic(Box) { shapeName = \"") + shapeName + "\"; position = \"0 0 0\"; };");
    SceneObject *server = dynamic_cast<SceneObject *>(Sim::findObject("Box"));
    EXPECT_NE(server, nullptr);
    GameConnection *client = GameConnection::getConnectionToServer();
    if (!client) {
      connectLocal();
      client = GameConnection::getConnectionToServer();
      GameConnection::getLocalClientConnection()->activateGhosting();
    }
    GameConnection *serverSide = GameConnection::getLocalClientConnection();
    serverSide->setScopeObject(server);
    mBox = nullptr;
    for (U32 i = 0; i < 300 && !mBox; ++i) {
      frame(32);
      const S32 index = serverSide->getGhostIndex(server);
      mBox = index >= 0 ? dynamic_cast<SceneObject *>(client->resolveGhost(index)) : nullptr;
    }
    EXPECT_NE(mBox, nullptr);
    S32 triangles = -1;
    if (mBox) {
      delete renderFrame();
      triangles = gGLCaps.triCount[0] + gGLCaps.triCount[1] + gGLCaps.triCount[2] + gGLCaps.triCount[3];
    }
    server->deleteObject();
    for (U32 i = 0; i < 10; ++i)
      frame(32);
    return triangles;
  };
  const S32 plain = trianglesOf("shapes/box/box.dts");
  const S32 mixed = trianglesOf("shapes/box/mixedbox.dts");
  OpenGL::enableMetricsMode(false);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(mixed, plain) << "each part once, not the whole shape for each image";
}

// A fading shape base object fades its mounted images with it: the image
// (a second box above the first) shows at half strength at fade 0.5.
TEST_F(TSStaticFrame, MountedImagesFadeWithTheirObject)
{
  eval("datablock StaticShapeData(BoxData) { shapeFile = \"shapes/box/box.dts\"; };");
  eval("datablock ShapeBaseImageData(TopBox) { shapeFile = \"shapes/box/box.dts\"; offset = \"0 0 2.5\"; };");
  ASSERT_TRUE(buildScene("BoxData"));
  ShapeBase *server = dynamic_cast<ShapeBase *>(Sim::findObject("Box"));
  ShapeBase *ghost = dynamic_cast<ShapeBase *>(mBox);
  ASSERT_NE(server, nullptr);
  ASSERT_NE(ghost, nullptr);
  GBitmap *bare = renderFrame();
  ASSERT_EQ(callMethod(server, {"mountImage", "TopBox", "0"}), "1");
  for (U32 i = 0; i < 100 && !ghost->getMountedImageData(0); ++i)
    frame(32);
  ASSERT_NE(ghost->getMountedImageData(0), nullptr);
  GBitmap *whole = renderFrame();
  ghost->startFade(10.0f, 0.0f, true);
  ghost->advanceTime(5.0f);
  ASSERT_NEAR(ghost->getFadeValue(), 0.5f, 1e-4f);
  GBitmap *faded = renderFrame();

  // The image's pixels: where the frame changed when it was mounted.
  F64 wholeSum = 0, fadedSum = 0;
  U32 n = 0;
  for (U32 y = 0; y < U32(c_height); y += 2)
    for (U32 x = 0; x < U32(c_width); x += 2) {
      ColorI a, b, c;
      bare->getColor(x, y, a);
      whole->getColor(x, y, b);
      faded->getColor(x, y, c);
      if (a.red + a.green + a.blue != 0 || b.red + b.green + b.blue < 60)
        continue; // not the image over the black background
      wholeSum += b.red + b.green + b.blue;
      fadedSum += c.red + c.green + c.blue;
      ++n;
    }
  ASSERT_GT(n, 200u) << "the image shows over the background";
  EXPECT_NEAR(fadedSum / wholeSum, 0.5, 0.1) << "the image fades with its object";
  delete bare;
  delete whole;
  delete faded;
}

// Shapes and parts choose their detail through the detail manager: the
// record holds the frame's choice, a draw applies it, and a frame without a
// selection takes it away.
TEST_F(TSStaticFrame, TheDetailManagerKeepsTheFramesChoice)
{
  // The frame's projection gives the shapes their size on screen.
  dglSetViewport(RectI(0, 0, c_width, c_height));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 500);
  DetailManager manager;
  Resource<TSShape> shape(ResourceManager->load("shapes/box/box.dts"));
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance instance(shape, false);
  manager.begin();
  manager.selectDetail(&instance, 5.0f, 0.5f); // a shape twice the size: as near as 2.5
  const S32 level = instance.getCurrentDetail();
  const F32 intra = instance.getCurrentIntraDetail();
  ASSERT_GE(level, 0);
  manager.end();
  instance.setCurrentDetail(level, intra > 0.5f ? 0.0f : 1.0f);
  ASSERT_TRUE(manager.applyChosenDetail(&instance));
  EXPECT_EQ(instance.getCurrentDetail(), level);
  EXPECT_FLOAT_EQ(instance.getCurrentIntraDetail(), intra);

  // A part with two cutoffs around the shape's size at 5 units.
  const F32 size = instance.getProjectedPixelSize(5.0f);
  ASSERT_GT(size, 0.0f);
  TSPartInstance part(&instance);
  Vector<F32> cutoffs;
  cutoffs.push_back(size * 2.0f);
  cutoffs.push_back(size * 0.5f);
  part.setSizeCutoffs(cutoffs);
  EXPECT_EQ(part.getNumDetails(), 2);
  manager.begin();
  manager.selectDetailForInstance(&part, 5.0f, 1.0f);
  manager.selectDetail(&instance, 5.0f, 1.0f);
  manager.end();
  EXPECT_EQ(part.getCurrentObjectDetail(), 1);
  part.setCurrentObjectDetail(0);
  ASSERT_TRUE(manager.copyChosenDetail(&part));
  EXPECT_EQ(part.getCurrentObjectDetail(), 1);
  EXPECT_EQ(manager.getActiveCount(), 2u);

  // Too small to draw: the part's record is not renewed, and the frame's
  // end recycles it; the shape selected again keeps its own.
  manager.begin();
  manager.selectDetailForInstance(&part, 500.0f, 1.0f);
  EXPECT_EQ(part.getCurrentObjectDetail(), -1);
  manager.selectDetail(&instance, 5.0f, 1.0f);
  manager.end();
  EXPECT_FALSE(manager.copyChosenDetail(&part));
  EXPECT_TRUE(manager.applyChosenDetail(&instance));
  EXPECT_EQ(manager.getActiveCount(), 1u);

  // A record from a manager that went before is not this manager's.
  DetailManager next;
  EXPECT_FALSE(next.applyChosenDetail(&instance));
  next.begin();
  next.selectDetail(&instance, 5.0f, 1.0f);
  next.end();
  EXPECT_TRUE(next.applyChosenDetail(&instance));
}

} // namespace
