// Light maps on synthetic grids: the inner and outer lexel split by profile
// quality, the blur, the merge into a bitmap, the diffuse threshold and
// ambient-only surfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightMap.h"
#include "sim/sceneObject.h"

namespace {

// A 3 x 3 square from (2, 2) to (5, 5) on an 8 x 8 grid of unit steps,
// facing +z.
lkPlanarLightMap squareMap(U32 size = 8)
{
  return lkPlanarLightMap(size, size, {{2, 2, 0}, {2, 5, 0}, {5, 5, 0}, {5, 2, 0}}, {0, 0, 1});
}

class Quality : public ::testing::Test {
protected:
  void TearDown() override { Con::setIntVariable("$pref::LightManager::lkLightingProfileQuality", 0); }
};

TEST_F(Quality, InnerAndOuterLexelsByProfileQuality)
{
  struct Case {
    S32 quality;
    size_t inner, outer;
  } cases[] = {{0, 16, 48}, {1, 4, 12}, {2, 1, 3}, {7, 16, 48}};
  for (const Case &c : cases) {
    Con::setIntVariable("$pref::LightManager::lkLightingProfileQuality", c.quality);
    lkPlanarLightMap map = squareMap();
    map.setupLexels();
    EXPECT_EQ(map.mInnerLexels.size(), c.inner) << c.quality;
    EXPECT_EQ(map.mOuterLexels.size(), c.outer) << c.quality;
    for (const auto &lexel : map.mInnerLexels) {
      EXPECT_GE(lexel.point.x, 2.0f);
      EXPECT_LE(lexel.point.y, 5.0f);
    }
  }
}

TEST_F(Quality, SkippedLexelsTakeTheLastComputedOneBeforeMerging)
{
  Con::setIntVariable("$pref::LightManager::lkLightingProfileQuality", 1);
  // Border lexels are not blurred, so a 4 x 4 map shows the fill alone at
  // its corner block (2..3, 2..3) only through the border: use row 3.
  lkPlanarLightMap map(4, 4, {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}}, {0, 0, 1});
  map.mLexels.at(2, 2) = ColorF(0.5f, 0.25f, 0, 1);
  GBitmap bitmap(4, 4, false, GBitmap::FormatRGB24);
  std::memset(bitmap.getWritableBits(), 0, 4 * 4 * 3);
  map.mergeIntoBitmap(&bitmap, 0, 0);
  ColorI c;
  for (auto [x, y] : {std::pair{3u, 2u}, {2u, 3u}, {3u, 3u}}) {
    ASSERT_TRUE(bitmap.getColor(x, y, c));
    EXPECT_EQ(c.red, 127) << x << "," << y;
    EXPECT_EQ(c.green, 63) << x << "," << y;
  }
}

TEST(LexelBuffer, BlurWeightsAndBorders)
{
  lkLexelBuffer buffer(5, 5);
  buffer.at(2, 2) = ColorF(1, 1, 1, 1);
  buffer.at(0, 0) = ColorF(1, 0, 0, 1);
  buffer.blur();
  EXPECT_FLOAT_EQ(buffer.at(2, 2).red, 0.1f);
  EXPECT_FLOAT_EQ(buffer.at(1, 2).red, 0.125f);
  EXPECT_FLOAT_EQ(buffer.at(2, 1).green, 0.125f);
  // (1, 1) sees the centre and the corner lexel at its own corners.
  EXPECT_FLOAT_EQ(buffer.at(1, 1).red, 0.2f);
  EXPECT_FLOAT_EQ(buffer.at(0, 0).red, 1.0f);
  EXPECT_FLOAT_EQ(buffer.at(0, 2).red, 0.0f);

  for (auto [w, h] : {std::pair{1u, 6u}, {6u, 1u}, {2u, 6u}}) {
    lkLexelBuffer thin(w, h);
    thin.at(0, 0) = ColorF(1, 1, 1, 1);
    thin.blur();
    EXPECT_FLOAT_EQ(thin.at(0, 0).red, 1.0f) << w << "x" << h;
  }
}

TEST(PlanarLightMap, MergeClampsEachChannel)
{
  lkPlanarLightMap map(1, 1, {}, {0, 0, 1});
  map.mLexels.at(0, 0) = ColorF(1.2f, -0.5f, 0.1f, 1);
  GBitmap bitmap(2, 1, false, GBitmap::FormatRGB24);
  std::memset(bitmap.getWritableBits(), 100, 2 * 3);
  map.mergeIntoBitmap(&bitmap, 1, 0);
  ColorI c;
  ASSERT_TRUE(bitmap.getColor(1, 0, c));
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.green, 0);
  EXPECT_EQ(c.blue, 125);
  ASSERT_TRUE(bitmap.getColor(0, 0, c));
  EXPECT_EQ(c.red, 100);
}

TEST(PlanarLightMap, DiffuseBelowOneStepIsDroppedAndAmbientAloneLights)
{
  LightInfo faint;
  faint.mType = LightInfo::Vector;
  faint.mDirection.set(0, 0, -1);
  faint.mColor.set(0.003f, 0, 0);
  faint.mAmbient.set(0, 0, 0);
  lkPlanarLightMap map = squareMap();
  map.setupLexels();
  map.lightLexels(&faint);
  EXPECT_FALSE(map.mLit);
  EXPECT_EQ(map.mLexels.at(3, 3).red, 0.0f);

  LightInfo ambient = faint;
  ambient.mColor.set(0, 0, 0);
  ambient.mAmbient.set(0.2f, 0.2f, 0.2f);
  map.lightLexels(&ambient);
  EXPECT_TRUE(map.mLit);
  EXPECT_FLOAT_EQ(map.mLexels.at(3, 3).green, 0.2f);

  // A shadowed lexel keeps only the ambient light.
  LightInfo sun = faint;
  sun.mColor.set(0.5f, 0.5f, 0.5f);
  lkPlanarLightMap shaded = squareMap();
  shaded.setupLexels();
  shaded.mShadowTest = [](const lkPlanarLightMap::Lexel &lexel, bool, const Point3F &) { return lexel.x == 3; };
  shaded.lightLexels(&sun);
  EXPECT_FLOAT_EQ(shaded.mLexels.at(3, 3).red, 0.0f);
  EXPECT_FLOAT_EQ(shaded.mLexels.at(4, 3).red, 0.5f);
}

// A wall over the lexels from x = 3.5 on: it blocks rays that start there.
class Wall : public SceneObject {
public:
  explicit Wall(const Box3F &box)
  {
    mObjBox = box;
    resetWorldBox();
  }
  bool castRay(const Point3F &start, const Point3F &, RayHit *) override { return start.x > 3.5f; }
};

// The shared occluder candidates shadow the lexels behind them: those whose
// boxes lie between the surface and the light are tested, each miss counted
// in "Interior Occluder Count"; a caster off to the side is never asked.
TEST(PlanarLightMap, OccludersBetweenTheSurfaceAndTheLightShadowIt)
{
  LightInfo lamp;
  lamp.mType = LightInfo::Point;
  lamp.mPos.set(3.5f, 3.5f, 10);
  lamp.mRadius = 100;
  lamp.mColor.set(1, 1, 1);
  Wall between(Box3F(Point3F(0, 0, 4), Point3F(8, 8, 5))), aside(Box3F(Point3F(50, 50, 0), Point3F(51, 51, 1)));
  auto &candidates = lkLightMap::occluderCandidates();
  candidates = {&between, &aside};
  lkPlanarLightMap map = squareMap();
  map.setupLexels();
  gLightingStats.reset();
  map.lightLexels(&lamp);
  ASSERT_EQ(map.mOccluders.size(), 1u);
  EXPECT_EQ(map.mOccluders[0], &between);
  EXPECT_GT(map.mLexels.at(3, 3).red, 0.0f) << "in front of the wall";
  EXPECT_EQ(map.mLexels.at(4, 3).red, 0.0f) << "behind the wall";
  // Lexels with x up to 3 miss the wall: 4 of the 8 columns of each row.
  EXPECT_EQ(gLightingStats.interiorOccluderCount, 4 * 8);
  // The surface's own object is never its occluder.
  lkPlanarLightMap own = squareMap();
  own.mOwner = &between;
  own.setupLexels();
  own.lightLexels(&lamp);
  EXPECT_TRUE(own.mOccluders.empty());
  EXPECT_GT(own.mLexels.at(4, 3).red, 0.0f);
  candidates.clear();
  gLightingStats.reset();
}

// A light restricted to its zones lights a surface only in one of them; the
// diffuse and the ambient restrictions each hold back their own part.
TEST(PlanarLightMap, ZoneRestrictedLightsLightOnlyTheirZones)
{
  struct Case {
    const char *name;
    bool diffuseRestricted, ambientRestricted;
    std::vector<S32> surfaceZones;
    F32 red, green; // diffuse in red, ambient in green
  };
  const Case cases[] = {
      {"both restricted, another zone", true, true, {3, 0}, 0.0f, 0.0f},
      {"both restricted, no zone", true, true, {}, 0.0f, 0.0f},
      {"both restricted, in zone 7", true, true, {3, 7}, 0.5f, 0.25f},
      {"diffuse restricted", true, false, {3}, 0.0f, 0.25f},
      {"ambient restricted", false, true, {3}, 0.5f, 0.0f},
      {"unrestricted", false, false, {}, 0.5f, 0.25f},
  };
  for (const Case &c : cases) {
    LightInfo light;
    light.mType = LightInfo::Vector;
    light.mDirection.set(0, 0, -1);
    light.mColor.set(0.5f, 0, 0);
    light.mAmbient.set(0, 0.25f, 0);
    light.mDiffuseRestrictZone = c.diffuseRestricted;
    light.mAmbientRestrictZone = c.ambientRestricted;
    light.mZones[0] = 7;
    light.mZones[1] = -1;
    lkPlanarLightMap map = squareMap();
    map.mZones = c.surfaceZones;
    map.setupLexels();
    map.lightLexels(&light);
    EXPECT_FLOAT_EQ(map.mLexels.at(3, 3).red, c.red) << c.name;
    EXPECT_FLOAT_EQ(map.mLexels.at(3, 3).green, c.green) << c.name;
    EXPECT_EQ(map.mLit, c.red > 0.0f || c.green > 0.0f) << c.name;
  }
}

} // namespace
