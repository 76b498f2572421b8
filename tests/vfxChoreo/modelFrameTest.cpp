// Effect models drawn through SceneGraph::renderScene in a real OpenGL
// window (Mesa's software renderer, SDL's offscreen driver): a kvshape box,
// the same box with a translucent (additive) lid, and one whose sequence holds the lid
// half visible, each as a client vfxModel in front of the camera. What a
// person sees: solid parts cover what is behind them, translucent and faded
// parts let it through, the model is lit by its own lights, and the lid's
// own fade stays under the model's. Without a display the cases are skipped.
#include <string>

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/shapeBase.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "sceneGraph/detailManager.h"
#include "support/shapeFrame.h"
#include "vfx/choreo/vfxModel.h"
#include "vfxChoreoEnv.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;

// The box's "spin" sequence also holds its last object (the lid) at
// visibility 0.5 on every key.
bool makeLidHalfVisible(TSShape &shape)
{
  const S32 seq = shape.findSequence("spin");
  if (seq < 0 || shape.objects.size() < 2)
    return false;
  TSShape::Sequence &spin = shape.sequences[seq];
  if (spin.frameMatters.testAll() || spin.matFrameMatters.testAll() || spin.visMatters.testAll())
    return false;
  std::vector<TSShape::ObjectState> states(shape.objectStates.begin(), shape.objectStates.end());
  spin.baseObjectState = S32(states.size());
  for (S32 k = 0; k < spin.numKeyframes; k++)
    states.push_back({0.5f, 0, 0});
  shape.adoptArray(shape.objectStates, states.data(), S32(states.size()));
  spin.visMatters.set(shape.objects.size() - 1);
  spin.computeDirtyFlags();
  return true;
}

F32 brightness(const ColorF &c) { return c.red + c.green + c.blue; }

F32 difference(const ColorF &a, const ColorF &b)
{
  return std::fabs(a.red - b.red) + std::fabs(a.green - b.green) + std::fabs(a.blue - b.blue);
}

// The box at scale 2 (4 wide and high, its lid 2 wide and 1 high on top)
// seen level from 12 units south, the camera at the lid's foot: the box's
// south face and the lid's fill these rectangles.
const RectI c_body(330, 310, 140, 140);
const RectI c_lid(372, 270, 56, 24);

class ModelFrame : public ShapeFrameFixture<VfxSimTest> {
protected:
  ModelFrame() : ShapeFrameFixture<VfxSimTest>("vfxmodelframe", c_width, c_height) {}

  void SetUp() override
  {
    ShapeFrameFixture<VfxSimTest>::SetUp();
    if (IsSkipped())
      return;
    mOwnDetailManager = !gDetailManager;
    if (mOwnDetailManager)
      DetailManager::init();
    // The sun from the south and above lights the south faces.
    useStandInSun();
    mStandInSun.mDirection.set(0.0f, 0.6f, -0.8f);
    connectLocal();
    GameConnection::getLocalClientConnection()->activateGhosting(); // the sky of the map case
    ASSERT_TRUE(writeChangedShape("shapes/box/box.dts", "shapes/box/mixedbox.dts", [](TSShape &shape) {
      return makeLastObjectTranslucent(shape, TSMaterialList::Additive);
    }));
    ASSERT_TRUE(writeChangedShape("shapes/box/box.dts", "shapes/box/blinkbox.dts", makeLidHalfVisible));
    // The sequences stand still at their start (no rotation of the lid).
    eval("datablock vfxModelData(SolidBox) { shapeFile = \"shapes/box/box.dts\"; };"
         "datablock vfxModelData(SpinBox) { shapeFile = \"shapes/box/box.dts\"; sequence = \"spin\";"
         " sequenceRate = 0; };"
         "datablock vfxModelData(MissingSequenceBox) { shapeFile = \"shapes/box/box.dts\"; sequence = \"nosuch\"; };"
         "datablock vfxModelData(VertexAlphaBox) { shapeFile = \"shapes/box/box.dts\"; useVertexAlpha = true; };"
         "datablock vfxModelData(HalfBox) { shapeFile = \"shapes/box/box.dts\"; alphaMult = 0.5; };"
         "datablock vfxModelData(SunlessBox) { shapeFile = \"shapes/box/box.dts\"; receiveSunLight = false; };"
         "datablock vfxModelData(MixedBox) { shapeFile = \"shapes/box/mixedbox.dts\"; };"
         "datablock vfxModelData(BlinkBox) { shapeFile = \"shapes/box/blinkbox.dts\"; sequence = \"spin\";"
         " sequenceRate = 0; };");
  }
  void TearDown() override
  {
    if (mModel)
      mModel->deleteObject();
    if (mOwnDetailManager)
      DetailManager::shutdown();
    ShapeFrameFixture<VfxSimTest>::TearDown();
  }

  // The model of the block at the origin, scale 2, in place of the last one.
  vfxModel *show(const char *block, F32 fade = 1.0f)
  {
    if (mModel)
      mModel->deleteObject();
    auto *data = dynamic_cast<vfxModelData *>(Sim::findObject(block));
    char error[256] = "";
    if (!data || !data->preload(false, error)) {
      ADD_FAILURE() << block << ": " << error;
      return nullptr;
    }
    auto *model = new vfxModel;
    model->onNewDataBlock(data);
    model->setScale(Point3F(2, 2, 2));
    if (!model->registerObject()) {
      ADD_FAILURE() << block << " did not register";
      delete model;
      return nullptr;
    }
    model->mFade = fade;
    mModel = model;
    return model;
  }

  GBitmap *renderFrame() { return renderSceneFrom(Point3F(0.0f, -12.0f, 4.0f), EulerF(0.0f, 0.0f, 0.0f)); }

  // The frame over black and over a blue-grey background.
  struct Pair {
    ColorF body[2], lid[2];
    U32 images[2];
  };
  Pair renderOverTwoBackgrounds()
  {
    Pair pair{};
    const ColorF backgrounds[2] = {ColorF(0, 0, 0, 1), ColorF(0.3f, 0.4f, 0.6f, 1)};
    for (U32 i = 0; i < 2; ++i) {
      mBackground = backgrounds[i];
      GBitmap *frame = renderFrame();
      pair.body[i] = frameMeanColour(*frame, c_body);
      pair.lid[i] = frameMeanColour(*frame, c_lid);
      delete frame;
    }
    mBackground = ColorF(0, 0, 0, 1);
    pair.images[0] = mModel->mLastImages[0];
    pair.images[1] = mModel->mLastImages[1];
    return pair;
  }

  SimObjectPtr<vfxModel> mModel;
  bool mOwnDetailManager = false;
};

// Which images a model queues and how its parts cover the background: an
// unfaded solid box is opaque; the box with a translucent lid draws its
// body opaque and its lid blended; any fade draws the whole model blended
// in one translucent image, the body at about the fade's share of its
// colour.
TEST_F(ModelFrame, SolidPartsCoverAndTranslucentOrFadedPartsBlend)
{
  struct Case {
    const char *block;
    F32 fade;
    U32 opaqueImage, translucentImage;
    bool bodyBlends, lidBlends;
  } cases[] = {
      {"SolidBox", 1.0f, 1, 0, false, false},
      {"MixedBox", 1.0f, 1, 1, false, true},
      {"MixedBox", 0.5f, 0, 1, true, true},
      {"SolidBox", 0.5f, 0, 1, true, true},
      {"HalfBox", 1.0f, 0, 1, true, true}, // alphaMult 0.5
  };
  ASSERT_NE(show("SolidBox"), nullptr);
  const Pair whole = renderOverTwoBackgrounds();
  ASSERT_GT(brightness(whole.body[0]), 150.0f) << "the lit box fills the body's rectangle";
  ASSERT_GT(brightness(whole.lid[0]), 150.0f) << "and its lid the lid's";
  for (const Case &c : cases) {
    ASSERT_NE(show(c.block, c.fade), nullptr);
    const Pair p = renderOverTwoBackgrounds();
    const std::string what = std::string(c.block) + " at fade " + std::to_string(c.fade);
    EXPECT_EQ(p.images[0], c.opaqueImage) << what;
    EXPECT_EQ(p.images[1], c.translucentImage) << what;
    EXPECT_EQ(difference(p.body[0], p.body[1]) > 20.0f, c.bodyBlends) << what << ": the background through the body";
    EXPECT_EQ(difference(p.lid[0], p.lid[1]) > 20.0f, c.lidBlends) << what << ": the background through the lid";
    if (c.bodyBlends)
      EXPECT_NEAR(brightness(p.body[0]) / brightness(whole.body[0]), 0.5f, 0.1f) << what;
    else
      EXPECT_NEAR(brightness(p.body[0]), brightness(whole.body[0]), 3.0f) << what;
  }
  EXPECT_FALSE(TSShapeInstance::smRenderSolidOnly || TSShapeInstance::smRenderTranslucentOnly)
      << "the part switches are off after the frame";
  EXPECT_FLOAT_EQ(TSMesh::smRender.overrideFade, 1.0f) << "and the meshes' fade back at 1";
}

// The model draws with its own lights: its data's sun setting, and the
// frame's lights that reach it.
TEST_F(ModelFrame, TheModelIsLitByItsOwnLights)
{
  ASSERT_NE(show("SolidBox"), nullptr);
  GBitmap *sunlit = renderFrame();
  // Lit by its ground sample, a model takes no sun of its own; without it,
  // receiveSunLight off leaves only the frame's lights.
  vfxModel *sunlessModel = show("SunlessBox");
  ASSERT_NE(sunlessModel, nullptr);
  GBitmap *groundLit = renderFrame();
  sunlessModel->mDirectionalGroundLight = false;
  GBitmap *sunless = renderFrame();

  FramePointLight light;
  light.mLight.mType = LightInfo::Point;
  light.mLight.mRadius = 4.0f;
  light.mLight.mColor.set(0.0f, 0.2f, 1.0f, 1.0f);
  light.mLight.mPos.set(0.0f, -4.0f, 2.0f);
  ASSERT_NE(show("SolidBox"), nullptr);
  gClientLightManager().addToLightSet(&light);
  GBitmap *blue = renderFrame();
  gClientLightManager().removeFromLightSet(&light);
  ASSERT_TRUE(sunlit && groundLit && sunless && blue);

  const ColorF lit = frameMeanColour(*sunlit, c_body), dark = frameMeanColour(*sunless, c_body),
               bluer = frameMeanColour(*blue, c_body);
  EXPECT_GT(brightness(lit), 150.0f);
  EXPECT_NEAR(brightness(frameMeanColour(*groundLit, c_body)), brightness(lit), 4.0f) << "lit by the ground sample";
  EXPECT_LT(brightness(dark), brightness(lit) * 0.3f) << "without the sun only the frame's lights reach it";
  EXPECT_GT(bluer.blue, lit.blue + 40.0f) << "the blue light beside the south face turns it blue";
  EXPECT_NEAR(bluer.red, lit.red, 4.0f) << "a light without red adds none";
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "lighting is off after the frame";
  delete sunlit;
  delete groundLit;
  delete sunless;
  delete blue;
}

TEST_F(ModelFrame, TheScenesEnvironmentMapShowsOnTheModel)
{
  ASSERT_NE(show("SolidBox"), nullptr);
  EXPECT_GT(rednessOfARedEnvironmentMap([this] { return renderFrame(); }, c_body), 10.0f);
}

// A sequence that animates visibility, or the data's vertex alpha, forces
// the alpha on the instance: the meshes' own visibility fades multiply with
// the model's. The lid held at half visibility shows at a quarter in a
// model at half fade, while the body shows at a half.
TEST_F(ModelFrame, ALidsOwnFadeStaysUnderTheModelsFade)
{
  struct Case {
    const char *block;
    vfxModel::AlphaMode mode;
  } cases[] = {
      {"SolidBox", vfxModel::MeshFade},
      {"SpinBox", vfxModel::MeshFade},            // the sequence moves, it does not fade
      {"MissingSequenceBox", vfxModel::MeshFade}, // no such sequence: nothing plays
      {"BlinkBox", vfxModel::ForcedAlpha},
      {"VertexAlphaBox", vfxModel::ForcedAlpha},
  };
  for (const Case &c : cases) {
    ASSERT_NE(show(c.block), nullptr);
    EXPECT_EQ(mModel->getAlphaMode(), c.mode) << c.block;
  }

  ASSERT_NE(show("SolidBox"), nullptr);
  const Pair whole = renderOverTwoBackgrounds();
  ASSERT_NE(show("BlinkBox"), nullptr);
  const Pair blink = renderOverTwoBackgrounds();
  ASSERT_NE(show("BlinkBox", 0.5f), nullptr);
  const Pair faded = renderOverTwoBackgrounds();
  EXPECT_NEAR(brightness(blink.body[0]), brightness(whole.body[0]), 3.0f) << "the body is whole";
  EXPECT_NEAR(brightness(blink.lid[0]) / brightness(whole.lid[0]), 0.5f, 0.1f) << "the lid at half";
  EXPECT_NEAR(brightness(faded.body[0]) / brightness(whole.body[0]), 0.5f, 0.1f) << "the faded body at half";
  EXPECT_NEAR(brightness(faded.lid[0]) / brightness(whole.lid[0]), 0.25f, 0.08f) << "the faded lid at a quarter";
  EXPECT_FLOAT_EQ(mModel->getShapeInstance()->mAlphaAlwaysValue, 1.0f) << "the forced alpha goes back to 1";
}

// Small textures once the box's average side, projected from its nearest
// point, is under a 350th of 0.0625 of the screen: 14 times farther than a
// shape base object turns to them.
TEST(ModelSmallTextures, BeginFourteenTimesFartherThanForShapes)
{
  // One unit at distance d is 400 / d pixels here; sides averaging 2 turn
  // small beyond 2 x 400 / (350 x 0.0625) = 36.57 (a shape's: beyond 512).
  dglSetViewport(RectI(0, 0, 800, 600));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 2000);
  const Box3F box(-1, -2, 0, 1, 2, 0); // sides 2, 4 and 0
  EXPECT_FALSE(vfxModel::usesSmallTextures(box, box, Point3F(0, 0, 0))) << "inside the box";
  EXPECT_FALSE(vfxModel::usesSmallTextures(box, box, Point3F(0, 0, 36.4f)));
  EXPECT_TRUE(vfxModel::usesSmallTextures(box, box, Point3F(0, 0, 36.8f)));
  EXPECT_FALSE(ShapeBase::usesSmallTextures(box, box, Point3F(0, 0, 36.8f))) << "a shape keeps its textures";
  // The distance is taken to the render box, the size from the object box.
  const Box3F moved(99, -2, 0, 101, 2, 0);
  EXPECT_FALSE(vfxModel::usesSmallTextures(box, moved, Point3F(137.4f, 0, 0)));
  EXPECT_TRUE(vfxModel::usesSmallTextures(box, moved, Point3F(137.8f, 0, 0)));
}

} // namespace
