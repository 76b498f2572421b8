// Projected shadows: the global shadow detail level and what it sets, the
// distance and detail tables, and a shadow prepared over a ground object
// (fade into fog, generic and own bitmaps, the mask of the box shape); the
// cells of the shadow batch's texture pages.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "lightingSystem/lightInfo.h"
#include "game/shadow.h"
#include "game/shadowBatch.h"
#include "gameTestEnv.h"
#include "support/shapeScratch.h"
#include "math/mSphere.h"
#include "sim/sceneObject.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace {

TEST(ShadowDetail, TheLevelSetsTheDerivedValues)
{
  struct Case {
    F32 level;
    S32 minDetail;
    F32 detailScale, minPixelSize, lightBend, lengthShrink;
  };
  const Case cases[] = {
      {1.0f, 2, 1.0f, 6, 0, 0},        {0.75f, 2, 0.875f, 6, 0.2125f, 0.125f},
      {0.7f, 2, 0.85f, 7, 0.255f, 0.15f}, {0.5f, 2, 0.75f, 7, 0.425f, 0.25f},
      {0.49f, 3, 0.745f, 7, 0.4335f, 0.255f}, {0.45f, 3, 0.725f, 7, 0.4675f, 0.275f},
      {0.4f, 3, 0.7f, 8, 0.51f, 0.3f},  {0.35f, 3, 0.675f, 8, 0.5525f, 0.325f},
      {0.25f, 3, 0.625f, 9, 0.6375f, 0.375f}, {0.2f, 3, 0.6f, 10, 0.68f, 0.4f},
      {0.0f, 3, 0.5f, 10, 0.85f, 0.5f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    const Shadow::DetailValues v = Shadow::deriveDetailValues(c.level);
    EXPECT_EQ(v.minShadowDetail, c.minDetail);
    EXPECT_NEAR(v.detailScale, c.detailScale, 1e-5f);
    EXPECT_EQ(v.minPixelSize, c.minPixelSize);
    EXPECT_NEAR(v.lightBend, c.lightBend, 1e-5f);
    EXPECT_NEAR(v.lengthShrink, c.lengthShrink, 1e-5f);
  }
}

TEST(ShadowDetail, TheScriptFunctionClampsAndIgnoresTinyChanges)
{
  const Shadow::DetailValues start = Shadow::detailValues();
  EXPECT_EQ(Shadow::getGlobalShadowDetailLevel(), 1.0f);
  EXPECT_EQ(start.minShadowDetail, 2);
  EXPECT_EQ(start.minPixelSize, 6);

  call({"setShadowDetailLevel", "0.45"});
  EXPECT_NEAR(Shadow::getGlobalShadowDetailLevel(), 0.45f, 1e-6f);
  EXPECT_EQ(Shadow::detailValues().minShadowDetail, 3);
  EXPECT_EQ(Shadow::detailValues().minPixelSize, 7);
  EXPECT_NEAR(Shadow::detailValues().detailScale, 0.725f, 1e-6f);
  EXPECT_NEAR(Con::getFloatVariable("$pref::Shadows"), 0.45f, 1e-6f);

  call({"setShadowDetailLevel", "1.5"});
  EXPECT_EQ(Shadow::getGlobalShadowDetailLevel(), 1.0f);
  EXPECT_EQ(Con::getFloatVariable("$pref::Shadows"), 1.0f);

  Con::setVariable("$pref::Shadows", "untouched");
  call({"setShadowDetailLevel", "1.0005"});
  EXPECT_EQ(Shadow::getGlobalShadowDetailLevel(), 1.0f);
  EXPECT_STREQ(Con::getVariable("$pref::Shadows"), "untouched");

  call({"setShadowDetailLevel", "-3"});
  EXPECT_EQ(Shadow::getGlobalShadowDetailLevel(), 0.0f);
  EXPECT_EQ(Shadow::detailValues().minPixelSize, 10);
  call({"setShadowDetailLevel", "1"});
}

TEST(ShadowTables, DistanceFactorsInterpolateAndClamp)
{
  struct Case {
    F32 distance, bend, length;
  } cases[] = {{-5, 0, 0}, {0, 0, 0}, {100, 0, 0}, {300, 0.5f, 0.25f}, {500, 1, 0.5f}, {750, 1, 0.6f},
               {1000, 1, 0.7f}, {5000, 1, 0.7f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.distance);
    F32 bend = -1, length = -1;
    Shadow::lookupDistance(c.distance, bend, length);
    EXPECT_NEAR(bend, c.bend, 1e-5f);
    EXPECT_NEAR(length, c.length, 1e-5f);
  }
}

TEST(ShadowTables, TheRowFollowsThePixelSize)
{
  struct Case {
    S32 quality;
    F32 pixels;
    S32 size, blur, interval;
    bool generic;
  } cases[] = {
      {0, 200, 256, 1, 5, false}, {0, 130, 256, 1, 5, false}, {0, 129, 128, 1, 10, false},
      {0, 6, 64, 1, 20, false},   {0, 4, 0, 0, 0, true},      {1, 8, 64, 0, 50, false},
      {1, 6, 0, 0, 0, true},      {3, 10, 32, 1, 100, false}, {5, 30, 32, 1, 75, false},
      {5, 20, 0, 0, 0, true},     {6, 500, 0, 0, 0, true},    {6, 26, 0, 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", " << c.pixels << " px");
    const Shadow::DetailRow &row = Shadow::lookupDetail(Shadow::smDetailTables[c.quality], c.pixels);
    EXPECT_EQ(row.generic != 0, c.generic);
    if (!c.generic) {
      EXPECT_EQ(row.bitmapSize, c.size);
      EXPECT_EQ(row.blur, c.blur);
      EXPECT_EQ(row.updateInterval, c.interval);
    }
  }
}

// A flat receiver: a 100 x 100 ground square at z = 0 facing up.
class Ground : public SceneObject {
public:
  Ground()
  {
    mTypeMask = 0x20;
    mObjBox = Box3F(Point3F(-50, -50, -1), Point3F(50, 50, 1));
    setTransform(MatrixF(true));
  }
  bool buildPolyList(AbstractPolyList *list, const Box3F &, const SphereF &) override
  {
    list->setObject(this);
    const MatrixF identity(true);
    list->setTransform(&identity, Point3F(1, 1, 1));
    const U32 base = list->addPoint(Point3F(-50, -50, 0));
    list->addPoint(Point3F(-50, 50, 0));
    list->addPoint(Point3F(50, 50, 0));
    list->addPoint(Point3F(50, -50, 0));
    list->begin(0, 0);
    for (U32 i = 0; i < 4; i++)
      list->vertex(base + i);
    list->setPlaneFromVertices(base, base + 1, base + 2);
    list->end();
    return true;
  }
};

class ShadowPrepare : public ::testing::Test {
protected:
  void SetUp() override
  {
    mShapes.emplace("shadow_scratch_", KV_SHAPES_DIR);
    mShape = Resource<TSShape>(ResourceManager->load("shapes/box/box.dts"));
    ASSERT_TRUE(mShape.isValid());
    mInstance = new TSShapeInstance(mShape, false);
    gClientContainer.addObject(&mGround);
    // 800 pixels across a 2-unit near plane at distance 1: 400 pixels a unit.
    dglSetViewport(RectI(0, 0, 800, 600));
    dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000);
    LightManager::consoleInit(); // the preferences, as a scene graph binds them
    Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 0);
    Shadow::smLightStrength = 1.0f;
  }
  void TearDown() override
  {
    gClientContainer.removeObject(&mGround);
    delete mInstance;
    mShape = Resource<TSShape>();
    mShapes.reset();
  }
  // The camera distance at which the shape's scaled pixel size is g.
  F32 distanceFor(F32 g) const { return mShape->radius * 400.0f / g; }
  bool prepare(Shadow &shadow, F32 distance, F32 fog)
  {
    shadow.setRadius(mInstance, Point3F(1, 1, 1));
    return shadow.prepare(Point3F(0, 0, 2), Point3F(0, 0, -1), 10, Point3F(1, 1, 1), distance, fog, mInstance);
  }

  std::optional<ShapeScratch> mShapes;
  Resource<TSShape> mShape;
  TSShapeInstance *mInstance = nullptr;
  Ground mGround;
};

TEST_F(ShadowPrepare, SmallShadowsFadeIntoTheFog)
{
  ASSERT_EQ(mShape->smallestVisibleSize, 16); // F: above the minimum pixel size 6
  struct Case {
    const char *name;
    F32 g, fog;
    bool drawn;
    F32 colour; // of the vertices on the ground, 2 units along the light
  } cases[] = {
      {"four times the minimum: no fade", 64, 0, true, 0.5f * 0.8f},
      {"1.6 times: fog raised to 0.25", 25.6f, 0, true, 0.75f * 0.5f * 0.8f},
      {"1.6 times, more fog already", 25.6f, 0.5f, true, 0.5f * 0.5f * 0.8f},
      {"at the minimum: not drawn", 16, 0, false, 0},
      {"below it: not drawn", 10, 0, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Shadow shadow;
    EXPECT_EQ(prepare(shadow, distanceFor(c.g), c.fog), c.drawn);
    if (!c.drawn)
      continue;
    ASSERT_FALSE(shadow.mPolys.empty());
    ASSERT_FALSE(shadow.mVertices.empty());
    for (S32 i = 0; i < shadow.mVertices.size(); i++) {
      EXPECT_NEAR(shadow.mVertices[i].y, 2.0f, 1e-3f) << "the ground lies 2 units along the light";
      EXPECT_NEAR(shadow.mColors[i * 4], c.colour, 2e-3f);
    }
    // The receiving square is the shadow radius round the position.
    for (const Point2F &t : shadow.mTexCoords) {
      EXPECT_GE(t.x, -1e-4f);
      EXPECT_LE(t.x, 1.0001f);
    }
  }
}

// A shadow that does not move keeps its partition from frame to frame; its
// colours still follow each change of fog and light strength, and its
// vertices in the world stay those of the light's matrix.
TEST_F(ShadowPrepare, AStillShadowsColoursFollowItsFogAndLight)
{
  struct Step {
    F32 fog, strength;
  } steps[] = {{0, 1}, {0, 1}, {0.5f, 1}, {0.5f, 0.4f}, {0, 1}};
  Shadow shadow;
  shadow.mNoMove = true;
  for (const Step &step : steps) {
    SCOPED_TRACE(std::to_string(step.fog) + " " + std::to_string(step.strength));
    Shadow::smLightStrength = step.strength;
    ASSERT_TRUE(prepare(shadow, distanceFor(64), step.fog));
    ASSERT_EQ(shadow.mColors.size(), shadow.mVertices.size() * 4);
    ASSERT_EQ(shadow.mWorldVertices.size(), shadow.mVertices.size());
    for (S32 i = 0; i < shadow.mVertices.size(); i++) {
      EXPECT_NEAR(shadow.mColors[i * 4 + 3], (1 - step.fog) * 0.5f * step.strength * 0.8f, 2e-3f);
      Point3F world;
      shadow.mLightMatrix.mulP(shadow.mVertices[i], world);
      EXPECT_NEAR((world - shadow.mWorldVertices[i]).len(), 0.0f, 1e-5f);
    }
  }
  Shadow::smLightStrength = 1.0f;
}

TEST_F(ShadowPrepare, QualityChoosesTheGenericOrAnOwnBitmap)
{
  // Pixel size about 25.6: the second row of the quality table.
  {
    Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 9);
    Shadow shadow;
    ASSERT_TRUE(prepare(shadow, distanceFor(26), 0));
    EXPECT_EQ(Con::getIntVariable("$pref::LightManager::lkDynamicShadowQuality"), 6) << "clamped and written back";
    EXPECT_TRUE(shadow.isGeneric());
    EXPECT_FALSE(shadow.mRegenerate);
  }
  Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 0);
  Shadow shadow;
  ASSERT_TRUE(prepare(shadow, distanceFor(40), 0));
  ASSERT_FALSE(shadow.isGeneric());
  EXPECT_EQ(shadow.mBitmapSize, 128);
  EXPECT_EQ(shadow.mBlur, 1);
  EXPECT_TRUE(shadow.mRegenerate);

  // The mask of the box from above, blurred into the bitmap.
  shadow.clearBits();
  MatrixF at(true);
  at.setPosition(Point3F(0, 0, 2));
  mInstance->setCurrentDetail(0);
  shadow.renderToBits(mInstance, at, Point3F(1, 1, 1));
  shadow.finishBitmap();
  const U8 *bits = shadow.mBitmap->getWritableBits();
  EXPECT_EQ(bits[64 * 128 + 64], 255) << "under the box";
  EXPECT_EQ(bits[4 * 128 + 4], 0) << "beside it";

  // Within the update interval nothing is redrawn; the same size keeps the bitmap.
  GBitmap *kept = shadow.mBitmap;
  shadow.mNoAnimate = true;
  ASSERT_TRUE(prepare(shadow, distanceFor(40), 0));
  EXPECT_FALSE(shadow.mRegenerate);
  EXPECT_EQ(shadow.mBitmap, kept);
  // Asked for the generic form, the own bitmap goes.
  shadow.mSimple = true;
  ASSERT_TRUE(prepare(shadow, distanceFor(40), 0));
  EXPECT_TRUE(shadow.isGeneric());
}

TEST_F(ShadowPrepare, TheGenericTextureIsARoundSoftSpot)
{
  Shadow first;
  GBitmap *generic = Shadow::genericBitmap();
  ASSERT_NE(generic, nullptr);
  const U8 *t = generic->getWritableBits();
  EXPECT_EQ(t[16 * 32 + 16], 180);
  EXPECT_EQ(t[24 * 32 + 16], 135);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[16 * 32 + 0], 0); // d = 1 at the edge
  {
    Shadow second;
    EXPECT_EQ(Shadow::genericBitmap(), generic) << "shared";
  }
  EXPECT_EQ(Shadow::genericBitmap(), generic) << "kept while a shadow lives";
}

// The cells of a page lie on shelves as high as their tallest cell and
// never overlap; a cell that does not fit leaves the page full.
TEST(ShadowPages, CellsFillShelvesAndThePageRunsOut)
{
  ShadowBatch::Packer packer;
  packer.pageSize = 200;
  struct Case {
    S32 side;
    bool placed;
    S32 x, y;
  } cases[] = {
      {66, true, 0, 0},    {130, true, 66, 0},  {66, true, 0, 130}, // past the row's end: the next shelf
      {34, true, 66, 130}, {66, true, 100, 130}, {66, false, 0, 0}, // 196 + 66 is past the bottom
      {300, false, 0, 0},
  };
  struct Rect {
    S32 x, y, side;
  };
  std::vector<Rect> placed;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.side);
    S32 x = -1, y = -1;
    ASSERT_EQ(packer.place(c.side, x, y), c.placed);
    if (!c.placed)
      continue;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_LE(x + c.side, 200);
    EXPECT_LE(y + c.side, 200);
    for (const Rect &r : placed)
      EXPECT_TRUE(x >= r.x + r.side || r.x >= x + c.side || y >= r.y + r.side || r.y >= y + c.side) << "overlaps";
    placed.push_back({x, y, c.side});
  }
  packer.reset();
  S32 x = -1, y = -1;
  EXPECT_TRUE(packer.place(66, x, y));
  EXPECT_EQ(x + y, 0) << "a reset page starts again at its corner";
}

} // namespace
