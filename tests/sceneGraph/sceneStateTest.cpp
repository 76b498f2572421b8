// Render images: how a state files them and the order it draws them in; fog
// bands and fog amounts; the image pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sceneTestUtil.h"

namespace {

// A state of one zone at the origin, looking along +y.
SceneState *makeState(F32 fogDistance = 1000.0f, F32 visibleDistance = 2000.0f, U32 volumeCount = 0,
                      FogVolume *volumes = nullptr, const Point3F &camera = Point3F(0, 0, 0))
{
  MatrixF modelview(true);
  modelview.setPosition(-camera);
  return new SceneState(nullptr, 1, -1, 1, -0.75, 0.75, 1, visibleDistance, RectI(0, 0, 800, 600), camera,
                        modelview, fogDistance, visibleDistance, ColorF(0.5f, 0.5f, 0.5f, 1.0f), volumeCount,
                        volumes, TextureHandle(), 1.0f);
}

ImageDesc opaque(const char *name, S32 sortType, U32 key = 0)
{
  ImageDesc desc;
  desc.name = name;
  desc.sortType = sortType;
  desc.textureKey = key;
  return desc;
}

ImageDesc translucent(const char *name, S32 sortType)
{
  ImageDesc desc = opaque(name, sortType);
  desc.translucent = true;
  return desc;
}

// A translucent square facing the camera at distance y; bigger area first.
ImageDesc planeAt(const char *name, F32 y, F32 area, F32 z0 = -1, F32 z1 = 1)
{
  ImageDesc desc = translucent(name, SceneRenderImage::Plane);
  desc.plane = PlaneF(0, -1, 0, y);
  desc.area = area;
  desc.poly[0].set(-1, y, z0);
  desc.poly[1].set(1, y, z0);
  desc.poly[2].set(1, y, z1);
  desc.poly[3].set(-1, y, z1);
  return desc;
}

ImageDesc pointAt(const char *name, F32 y, bool tie = false)
{
  ImageDesc desc = translucent(name, SceneRenderImage::Point);
  desc.poly[0].set(0, y, 0);
  desc.tieBreaker = tie;
  return desc;
}

// Files every desc through one object and draws the state.
std::vector<std::string> drawOrder(const std::vector<ImageDesc> &descs)
{
  gDrawLog.clear();
  SceneState::rewindRenderImagePool();
  TestSceneObject object;
  object.images = descs;
  SceneState *state = makeState();
  for (size_t i = 0; i < descs.size(); i++) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = &object;
    image->isTranslucent = descs[i].translucent;
    image->sortType = descs[i].sortType;
    image->textureSortKey = descs[i].textureKey;
    image->polyArea = descs[i].area;
    image->plane = descs[i].plane;
    for (S32 c = 0; c < 4; c++)
      image->poly[c] = descs[i].poly[c];
    image->tieBreaker = descs[i].tieBreaker;
    image->ownerIndex = S32(i);
    if (descs[i].empty)
      image->isEmpty = [](const SceneRenderImage &) { return true; };
    if (descs[i].warms)
      image->warm = [](const SceneRenderImage &image, U32 step) {
        const TestSceneObject &owner = *static_cast<const TestSceneObject *>(image.obj);
        gDrawLog.push_back("warm " + owner.images[size_t(image.ownerIndex)].name + " " + std::to_string(step));
      };
    state->insertRenderImage(image);
  }
  state->renderImages();
  delete state;
  return gDrawLog;
}

class SceneStateTest : public ::testing::Test {
protected:
  void SetUp() override { SceneState::resetRenderImagePool(); }
  void TearDown() override { SceneState::freeRenderImagePool(); }
};

TEST_F(SceneStateTest, OpaqueByKindThenTextureThenTheTranslucentKindsInTheirOrder)
{
  typedef SceneRenderImage R;
  const std::vector<ImageDesc> descs = {
      translucent("end", R::End),
      opaque("normal key 5", R::Normal, 5),
      translucent("deep water", R::DeepWater),
      opaque("terrain", R::Terrain),
      translucent("decals", R::Begin),
      opaque("normal key 2", R::Normal, 2),
      translucent("free water", R::FreeWater),
      translucent("not drawn: translucent normal", R::Normal),
      opaque("sky", R::Sky),
      translucent("shallow water", R::ShallowWater),
      translucent("not drawn: no kind", 12),
      opaque("opaque point counts as opaque", R::Point, 9),
      pointAt("point", 10),
  };
  const std::vector<std::string> want = {"sky",         "terrain",       "normal key 2", "normal key 5",
                                         "opaque point counts as opaque", "decals",       "free water",
                                         "shallow water", "deep water",  "point",        "end"};
  EXPECT_EQ(drawOrder(descs), want);
}

TEST_F(SceneStateTest, TranslucentPlanesAndPointsBackToFront)
{
  // Camera at the origin looking along +y: A at y 10, B at y 20.
  const std::vector<ImageDesc> descs = {pointAt("p between", 15), planeAt("B", 20, 50), pointAt("p near", 5),
                                        planeAt("A", 10, 100), pointAt("p far", 25)};
  const std::vector<std::string> want = {"p far", "B", "p between", "A", "p near"};
  EXPECT_EQ(drawOrder(descs), want);
}

// An image that turns out empty when drawing starts (a shadow carrier with
// no shadow this frame) is neither drawn nor sorted among the others; an
// empty plane splits the translucent tree no more.
TEST_F(SceneStateTest, ImagesThatTurnOutEmptyAreDroppedUndrawn)
{
  typedef SceneRenderImage R;
  auto empty = [](ImageDesc desc) {
    desc.empty = true;
    return desc;
  };
  const std::vector<ImageDesc> descs = {
      empty(pointAt("empty point", 12)), pointAt("p between", 15), empty(opaque("empty opaque", R::Normal)),
      planeAt("B", 20, 50),              pointAt("p far", 25),     empty(planeAt("empty plane", 17, 200, -5, 5)),
      opaque("terrain", R::Terrain),     empty(translucent("empty end", R::End)),
  };
  const std::vector<std::string> want = {"terrain", "p far", "B", "p between"};
  EXPECT_EQ(drawOrder(descs), want);
}

// Each opaque image with a warm hook gets its steps in order before it
// draws, the last one just before the image ahead of it draws, the first
// ones only when enough images come before it; the hook changes no order.
TEST_F(SceneStateTest, WarmStepsComeInOrderAheadOfEachOpaqueDraw)
{
  typedef SceneRenderImage R;
  constexpr U32 steps = R::c_warmSteps;
  std::vector<ImageDesc> descs;
  const U32 count = steps + 3;
  for (U32 i = 0; i < count; i++) {
    descs.push_back(opaque(("o" + std::to_string(i)).c_str(), R::Normal, i));
    descs.back().warms = i != 2; // one without a hook
  }
  descs.push_back(pointAt("p", 5));
  const std::vector<std::string> log = drawOrder(descs);
  std::vector<std::string> drawn;
  for (const std::string &entry : log)
    if (entry.rfind("warm ", 0) != 0)
      drawn.push_back(entry);
  std::vector<std::string> want;
  for (U32 i = 0; i < count; i++)
    want.push_back("o" + std::to_string(i));
  want.push_back("p");
  EXPECT_EQ(drawn, want);

  for (U32 i = 0; i < count; i++) {
    const std::string name = "o" + std::to_string(i);
    const auto draw = std::find(log.begin(), log.end(), name) - log.begin();
    std::vector<U32> got;
    std::ptrdiff_t last = -1;
    for (std::ptrdiff_t at = 0; at < std::ptrdiff_t(log.size()); at++) {
      const std::string prefix = "warm " + name + " ";
      if (log[size_t(at)].rfind(prefix, 0) == 0) {
        got.push_back(U32(std::stoul(log[size_t(at)].substr(prefix.size()))));
        last = at;
      }
    }
    std::vector<U32> expected;
    for (U32 s = i >= steps ? 0 : steps - i; i != 2 && s < steps; s++)
      expected.push_back(s);
    EXPECT_EQ(got, expected) << name;
    if (!got.empty()) {
      EXPECT_LT(last, draw) << name;
      // Warmed while the image before it was still to draw.
      const auto before = std::find(log.begin(), log.end(), "o" + std::to_string(i - 1)) - log.begin();
      EXPECT_LT(last, before) << name;
    }
  }
}

TEST_F(SceneStateTest, PlaneStraddlingAnEarlierPlaneIsDrawnOnceFromItsMainSide)
{
  // C leans across A (y 10): three corners in front of A (nearer), one behind.
  ImageDesc c = planeAt("C", 8, 10);
  c.poly[2].set(1, 14, 1);
  c.plane = PlaneF(c.poly[0], c.poly[1], c.poly[2]);
  const std::vector<ImageDesc> descs = {planeAt("A", 10, 100), c, pointAt("p far", 30)};
  const std::vector<std::string> want = {"p far", "A", "C"};
  EXPECT_EQ(drawOrder(descs), want);
}

TEST_F(SceneStateTest, EqualDistancePointsDrawTheTieBreakerFirst)
{
  for (bool tieFirst : {false, true}) {
    const std::vector<ImageDesc> descs = {pointAt("a", 10, tieFirst), pointAt("b", 10, !tieFirst), pointAt("far", 20)};
    const std::vector<std::string> want = {"far", tieFirst ? "a" : "b", tieFirst ? "b" : "a"};
    EXPECT_EQ(drawOrder(descs), want) << tieFirst;
  }
}

TEST_F(SceneStateTest, PoolGrowsBy256AndIsReusedNextFrame)
{
  EXPECT_EQ(SceneState::getRenderImagePoolSize(), 256u);
  std::vector<SceneRenderImage *> first;
  for (S32 i = 0; i < 300; i++)
    first.push_back(SceneState::allocRenderImage());
  EXPECT_EQ(SceneState::getRenderImagePoolSize(), 512u);
  first[3]->isTranslucent = true;
  first[3]->sortType = SceneRenderImage::End;
  first[3]->ownerIndex = 7;
  SceneState::rewindRenderImagePool();
  for (S32 i = 0; i < 300; i++) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    EXPECT_EQ(image, first[size_t(i)]);
    if (i == 3) {
      EXPECT_FALSE(image->isTranslucent);
      EXPECT_EQ(image->sortType, S32(SceneRenderImage::Normal));
      EXPECT_EQ(image->ownerIndex, -1);
    }
  }
  EXPECT_EQ(SceneState::getRenderImagePoolSize(), 512u);
}

TEST_F(SceneStateTest, HazeBetweenFogAndVisibleDistance)
{
  struct Case {
    F32 fogDistance, visibleDistance, distance, heightDifference, fog;
  };
  const Case cases[] = {
      {100, 200, 50, 0, 0.0f},    {100, 200, 100, 0, 0.0f},   {100, 200, 150, 0, 0.75f},
      {100, 200, 200, 0, 1.0f},   {100, 200, 250, -80, 1.0f}, {200, 200, 200, 0, 0.0f},
      {200, 200, 200.5f, 0, 1.0f},
  };
  for (const Case &c : cases) {
    SceneState *state = makeState(c.fogDistance, c.visibleDistance);
    EXPECT_NEAR(state->computeFogFactor(c.distance, c.heightDifference), c.fog, 1e-5f)
        << c.fogDistance << " " << c.visibleDistance << " at " << c.distance;
    delete state;
  }
  SceneState *equal = makeState(300, 300);
  EXPECT_FLOAT_EQ(equal->getFogScale(), 1000.0f);
  delete equal;
}

TEST_F(SceneStateTest, HeightFogBandsAndFactors)
{
  FogVolume volumes[2];
  volumes[0] = {100, 0, 50, 1.0f, ColorF(1, 0, 0, 1)};
  volumes[1] = {200, 80, 100, 1.0f, ColorF(0, 0, 1, 1)};

  // Inside the lower volume at height 20.
  SceneState *inside = makeState(1000, 2000, 2, volumes, Point3F(0, 0, 20));
  ASSERT_EQ(inside->getUpFogBands().size(), 3u);
  EXPECT_TRUE(inside->getUpFogBands()[0].isFog);
  EXPECT_FLOAT_EQ(inside->getUpFogBands()[0].cap, 30.0f) << "the first band starts at the camera";
  EXPECT_FALSE(inside->getUpFogBands()[1].isFog);
  EXPECT_FLOAT_EQ(inside->getUpFogBands()[1].cap, 30.0f);
  EXPECT_FLOAT_EQ(inside->getUpFogBands()[2].cap, 20.0f);
  EXPECT_FLOAT_EQ(inside->getUpFogBands()[2].factor, 1.0f / 200.0f);
  ASSERT_EQ(inside->getDownFogBands().size(), 1u);
  EXPECT_FLOAT_EQ(inside->getDownFogBands()[0].cap, 20.0f);

  struct Case {
    F32 distance, heightDifference, fog;
  };
  const Case cases[] = {
      {10, 0, 0.1f},    // level, inside: 10 units at 0.01
      {10, 60, 0.05f},  // rises out after half of the path
      {40, -40, 0.2f},  // half of it below the volume's floor
      {100, 70, 0.5f},  // 3/7 of the path in the lower volume, 3/7 clear, the rest in the upper
  };
  for (const Case &c : cases)
    EXPECT_NEAR(inside->computeFogFactor(c.distance, c.heightDifference), c.fog, 1e-5f)
        << c.distance << " " << c.heightDifference;
  delete inside;

  // Below everything: a clear band first.
  SceneState *below = makeState(1000, 2000, 2, volumes, Point3F(0, 0, -10));
  ASSERT_GE(below->getUpFogBands().size(), 2u);
  EXPECT_FALSE(below->getUpFogBands()[0].isFog);
  EXPECT_FLOAT_EQ(below->getUpFogBands()[0].cap, 10.0f);
  // 10 clear, 50 at 0.01, 30 clear, 10 at 0.005.
  EXPECT_NEAR(below->computeFogFactor(100, 100), 0.55f, 1e-5f);
  EXPECT_TRUE(below->getDownFogBands().empty());
  delete below;
}

} // namespace
