// The light manager's choice of lights for an object or a point: scores,
// order, the cut at the maximum and the candidates counted once; and the
// records' defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightMap.h"
#include "sim/sceneObject.h"

namespace {

LightInfo pointLight(const Point3F &position, F32 radius, F32 grey = 1.0f)
{
  LightInfo light;
  light.mType = LightInfo::Point;
  light.mPos = position;
  light.mRadius = radius;
  light.mColor.set(grey, grey, grey, 1.0f);
  return light;
}

const Box3F c_unitBox(-1, -1, -1, 1, 1, 1);

TEST(BestLights, ScoresInDynamicMode)
{
  struct Case {
    const char *what;
    LightInfo light;
    S32 score;
  };
  LightInfo white;
  white.mType = LightInfo::Vector;
  white.mColor.set(1, 1, 1, 1);
  white.mAmbient.set(0, 0, 0, 1);
  LightInfo faint = white;
  faint.mColor.set(0.001f, 0.001f, 0.001f, 1);
  LightInfo attached = pointLight({0, 0, 0}, 1);
  attached.mAttachedToObject = true;
  const Case cases[] = {
      {"a white directional light", white, 6168}, // 6 x (0.346 + 0.588 + 0.07) x 1024, truncated
      {"a directional light below the threshold", faint, 0},
      // Attenuation 1 / (d^2 / r^2), capped: a light in the box's centre.
      {"a point light at the centre", pointLight({0, 0, 0}, 1), S32(0.9999f * 1e6f * 1024.0f)},
      {"a point light 10 radii off", pointLight({10, 0, 0}, 1), S32(0.01f * 0.9999f * 1024.0f)},
      {"a dim one 30 radii off", pointLight({30, 0, 0}, 1), 0},
      // 6e9 would not fit: the score stops at the largest there is rather
      // than wrapping below 0 (and dropping the light).
      {"attached to the object", attached, 2147483647},
  };
  for (const Case &c : cases) {
    LightManager manager;
    LightInfo light = c.light;
    manager.addLight(&light);
    manager.getBestLights(c_unitBox, 10, false);
    const S32 score = manager.getBestLightList().empty() ? 0 : light.mScore;
    EXPECT_NEAR(score, c.score, std::abs(c.score) * 1e-4 + 1) << c.what;
    EXPECT_EQ(manager.getBestLightList().size(), c.score > 0 ? 1u : 0u) << c.what;
  }
}

TEST(BestLights, KeepsTheBestUpToTheMaximumAndCountsEachOnce)
{
  LightManager manager;
  std::vector<LightInfo> lights;
  for (U32 i = 0; i < 12; ++i)
    lights.push_back(pointLight({F32(2 + i), 0, 0}, 1));
  LightInfo unlit = pointLight({0, 0, 0}, 1, 0.0f);
  for (LightInfo &l : lights)
    manager.addLight(&l);
  manager.addLight(&unlit);
  manager.addObjectLight(&lights[3]); // a frame light too
  manager.addLight(nullptr);
  manager.addObjectLight(nullptr);
  std::vector<LightInfo *> all;
  manager.getAllLights(all);
  EXPECT_EQ(all.size(), 13u);
  manager.getBestLights(c_unitBox, 10, false);
  const std::vector<LightInfo *> &best = manager.getBestLightList();
  ASSERT_EQ(best.size(), 10u);
  for (U32 i = 0; i < 10; ++i)
    EXPECT_EQ(best[i], &lights[i]) << "nearest first";
  // A black light never counts, however few the others.
  manager.getBestLights(c_unitBox, 20, false);
  EXPECT_EQ(manager.getBestLightList().size(), 12u);
}

// The kept list is the first of all lights sorted whole by score, equal
// scores included: scenes with many copies of one light and a cut that falls
// among equals, in both modes.
TEST(BestLights, TheChoiceIsTheWholeSortsOfAllLights)
{
  std::mt19937 rng(5);
  std::uniform_real_distribution<F32> place(0.0f, 64.0f), radius(2.0f, 20.0f);
  std::vector<LightInfo> lights;
  for (U32 i = 0; i < 60; ++i) {
    LightInfo light = pointLight({place(rng), place(rng), 4.0f}, radius(rng), 0.3f + 0.1f * F32(i % 7));
    if (i % 6 == 0)
      light.mType = LightInfo::Spot;
    light.mSpotPlane.set(0, 0, -1, 4.0f);
    light.mAttachedToObject = i % 11 == 0;
    light.mFromParticleSystem = i % 13 == 0;
    lights.push_back(light);
    // Copies score alike wherever the box is.
    if (i % 4 == 0)
      for (U32 copy = 0; copy < 1 + i % 3; ++copy)
        lights.push_back(light);
  }
  LightInfo sun;
  sun.mType = LightInfo::Vector;
  sun.mColor.set(0.8f, 0.8f, 0.7f, 1);
  lights.push_back(sun);
  LightManager manager;
  for (LightInfo &light : lights)
    manager.addLight(&light);
  std::vector<LightInfo *> all;
  manager.getAllLights(all);
  U32 tiedCuts = 0;
  for (U32 round = 0; round < 400; ++round) {
    const Point3F c(place(rng), place(rng), 1.0f);
    const F32 half = 0.5f + F32(round % 5);
    const Box3F box(c - Point3F(half, half, half), c + Point3F(half, half, half));
    const bool staticMode = round % 3 == 0;
    const U32 maxLights = 1 + round % 12;
    std::vector<S32> scores;
    for (LightInfo *light : all)
      scores.push_back(manager.scoreLight(*light, box, staticMode));
    manager.getBestLights(box, maxLights, staticMode);
    std::vector<LightInfo *> expected = all;
    for (size_t i = 0; i < all.size(); ++i)
      ASSERT_EQ(all[i]->mScore, scores[i]) << round;
    std::sort(expected.begin(), expected.end(),
              [](const LightInfo *a, const LightInfo *b) { return a->mScore > b->mScore; });
    size_t kept = 0;
    while (kept < expected.size() && kept < maxLights && expected[kept]->mScore > 0)
      ++kept;
    if (kept > 0 && kept < expected.size() && expected[kept]->mScore == expected[kept - 1]->mScore)
      ++tiedCuts;
    expected.resize(kept);
    ASSERT_EQ(manager.getBestLightList(), expected) << "round " << round;
  }
  EXPECT_GT(tiedCuts, 0u) << "no cut fell among equal scores";
}

// The candidates follow every change of the frame's and the object's lists
// between two choices.
TEST(BestLights, EachChoiceSeesTheListsAsTheyAreNow)
{
  LightManager manager;
  LightInfo a = pointLight({2, 0, 0}, 1), b = pointLight({3, 0, 0}, 1), c = pointLight({4, 0, 0}, 1);
  auto chosen = [&] {
    manager.getBestLights(c_unitBox, 10, false);
    return manager.getBestLightList();
  };
  using List = std::vector<LightInfo *>;
  manager.addLight(&b);
  EXPECT_EQ(chosen(), (List{&b}));
  manager.addLight(&a);
  EXPECT_EQ(chosen(), (List{&a, &b}));
  manager.addObjectLight(&c);
  EXPECT_EQ(chosen(), (List{&a, &b, &c}));
  manager.clearObjectLights();
  EXPECT_EQ(chosen(), (List{&a, &b}));
  manager.clearFrameLights();
  EXPECT_EQ(chosen(), List{});
  manager.addObjectLight(&c);
  EXPECT_EQ(chosen(), (List{&c}));
  manager.registerLights(false);
  EXPECT_EQ(chosen(), List{});
}

TEST(BestLights, StaticModeRanksByDistanceWithinTheReach)
{
  LightManager manager;
  // Reach = the sphere's radius (10) + r x sqrt(10) for the stock model.
  LightInfo nearLight = pointLight({0, 0, 20}, 10), farLight = pointLight({0, 0, 35}, 10);
  LightInfo outside = pointLight({0, 0, 500}, 10);
  manager.addLight(&farLight);
  manager.addLight(&outside);
  manager.addLight(&nearLight);
  manager.setupLightsForPoint({0, 0, 0}, 10.0f / 1.7320508f, 31); // a box whose half diagonal is 10
  const std::vector<LightInfo *> &best = manager.getBestLightList();
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0], &nearLight);
  EXPECT_EQ(best[1], &farLight);
  const F32 reach = 10.0f + 10.0f * std::sqrt(10.0f);
  EXPECT_EQ(nearLight.mScore, S32((1.0f - 20.0f / reach) * 1024.0f));
}

TEST(BestLights, FilteredAndCulledLightsScoreZero)
{
  // Zone filter active with no zone reference (-2, -2): a zone-restricted
  // light never lights the object.
  LightManager manager;
  LightInfo restricted = pointLight({0, 0, 0}, 1);
  restricted.mDiffuseRestrictZone = true;
  restricted.mZones[0] = 0;
  SceneObject object;
  manager.setZoneFilter(true, &object);
  EXPECT_TRUE(manager.zoneFilterActive());
  EXPECT_EQ(manager.zoneFilterZone(0), -2);
  EXPECT_EQ(manager.zoneFilterZone(1), -2);
  EXPECT_EQ(manager.scoreLight(restricted, c_unitBox, false), 0);
  restricted.mDiffuseRestrictZone = false;
  EXPECT_GT(manager.scoreLight(restricted, c_unitBox, false), 0);

  // A spot whose plane has the whole box 0.005 or more behind it.
  struct Case {
    F32 planeD;
    bool lit;
  };
  // The plane z = -d, facing up: the box's top corners lie 1 + d from it.
  for (const Case &c : {Case{-1.01f, false}, Case{-1.0f, true}, Case{5.0f, true}}) {
    LightManager spots;
    LightInfo spot = pointLight({0, 0, 5}, 10);
    spot.mType = LightInfo::Spot;
    spot.mSpotPlane.set(0, 0, 1, c.planeD);
    EXPECT_EQ(spots.scoreLight(spot, c_unitBox, false) > 0, c.lit) << c.planeD;
  }
}

TEST(BestLights, CandidatesAndSpecialLights)
{
  LightManager manager;
  // Special light 0 before any sun: the default light, a black Vector light.
  const LightInfo *sun = manager.getSpecialLight(0);
  EXPECT_EQ(sun, &LightManager::smDefaultLight);
  EXPECT_EQ(sun->mType, LightInfo::Vector);
  EXPECT_EQ(sun->mColor, ColorF(0, 0, 0, 1));

  // A light both a frame and an object light is a candidate once.
  LightInfo both = pointLight({0, 0, 0}, 1), other = pointLight({0, 0, 3}, 1);
  manager.addLight(&both);
  manager.addLight(nullptr);
  manager.addObjectLight(&both);
  manager.addObjectLight(&other);
  std::vector<LightInfo *> all;
  manager.getAllLights(all);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_GT(reinterpret_cast<uintptr_t>(all[0]), reinterpret_cast<uintptr_t>(all[1])) << "whole pointers, highest first";
  manager.getBestLights(c_unitBox, 10, false);
  EXPECT_EQ(manager.getBestLightList().size(), 2u);

  // A collection empties the special slots: a sun gone since leaves none.
  LightInfo oldSun;
  manager.setSpecialLight(0, &oldSun);
  manager.setSpecialLight(1, &oldSun);
  manager.collectLights();
  EXPECT_EQ(manager.getSpecialLight(0), &LightManager::smDefaultLight);
  EXPECT_EQ(manager.getSpecialLight(1), &LightManager::smDefaultLight);
}

TEST(BestLights, RecordDefaultsAndHash)
{
  LightInfo light;
  EXPECT_FALSE(light.mAffectTerrain) << "only the suns light the terrain";
  EXPECT_TRUE(light.mCastsShadows);
  EXPECT_EQ(light.mSpotAngle, 90.0f);
  EXPECT_EQ(light.mZones[0], -1);
  LightInfo same;
  EXPECT_EQ(light.hash(), same.hash());
  // The model name counts by its text, not by where the text lives.
  char a[] = "LK - Near Linear (Vovedero Doro)", b[] = "LK - Near Linear (Vovedero Doro)";
  light.mLightingModelName = a;
  same.mLightingModelName = b;
  EXPECT_EQ(light.hash(), same.hash());
  same.mZones[1] = 4;
  EXPECT_NE(light.hash(), same.hash());
}

} // namespace

#include "console/core/console.h"

namespace {

TEST(RelightFilter, PassesByDistanceFromTheEditorCamera)
{
  LightingHooks saved = lightingHooks();
  lightingHooks().editorCameraPosition = [](Point3F &out) {
    out.set(100, 0, 0);
    return true;
  };
  RelightFilter::consoleInit();
  const Box3F near(90, -5, -5, 95, 5, 5), far(200, 0, 0, 210, 5, 5);
  Con::setBoolVariable("$SceneLighting::lkFilterRelight", false);
  EXPECT_TRUE(RelightFilter::isValid(far, false)) << "filter off: everything";
  EXPECT_FALSE(RelightFilter::isValid(far, true)) << "forced: by distance";
  EXPECT_TRUE(RelightFilter::isValid(near, true));
  Con::setBoolVariable("$SceneLighting::lkFilterRelight", true);
  EXPECT_FALSE(RelightFilter::isValid(far, false));
  Con::setBoolVariable("$SceneLighting::lkFilterRelightVisible", false);
  EXPECT_FALSE(RelightFilter::isValid(near, false)) << "nothing passes";
  Con::setBoolVariable("$SceneLighting::lkFilterRelightVisible", true);
  Con::setBoolVariable("$SceneLighting::lkFilterRelight", false);
  lightingHooks() = saved;
}

// The preferences are bound to typed variables: a script reads back what the
// type kept of its text, and the lighting code sees the same value.
TEST(LightingPreferences, ReadBackAsTheirTypes)
{
  LightManager::consoleInit();
  EXPECT_STREQ(Con::getVariable("$pref::LightManager::lkBlendedTerrainDynamicLighting"), "1") << "on by default";
  EXPECT_STREQ(Con::getVariable("$SceneLighting::lkFilterRelightByDistanceRadius"), "60");
  struct Case {
    const char *name, *written, *readBack;
  };
  const Case cases[] = {
      {"$pref::LightManager::lkMaxBestLights", "7abc", "7"},
      {"$pref::LightManager::lkDynamicShadowQuality", "2.9", "2"},
      {"$pref::LightManager::lkMultipleDynamicShadows", "TRUE", "1"},
      {"$pref::LightManager::lkUseDynamicShadows", "yes", "0"},
      {"$pref::Interior::lkDetailMaps", "0.5", "1"},
      {"$LightManager::lkInGUIEditor", "true", "1"},
      {"$SceneLighting::lkFilterRelightByDistanceRadius", "12.5xyz", "12.5"},
      {"$SceneLighting::lkFilterRelightByDistancePosition", "1 2", "1 2 0"},
  };
  const LightingPrefs saved = gLightingPrefs;
  for (const Case &c : cases) {
    Con::setVariable(c.name, c.written);
    EXPECT_STREQ(Con::getVariable(c.name), c.readBack) << c.name << " = " << c.written;
  }
  EXPECT_EQ(gLightingPrefs.maxBestLights, 7);
  EXPECT_TRUE(gLightingPrefs.multipleDynamicShadows);
  EXPECT_FALSE(gLightingPrefs.useDynamicShadows);
  EXPECT_EQ(gLightingPrefs.filterRelightByDistanceRadius, 12.5f);
  // Another manager's binding keeps the stored values.
  LightManager::consoleInit();
  EXPECT_EQ(gLightingPrefs.maxBestLights, 7);
  EXPECT_STREQ(Con::getVariable("$SceneLighting::lkFilterRelightByDistancePosition"), "1 2 0");
  gLightingPrefs = saved;
  Con::setIntVariable("$pref::LightManager::lkLightingProfileQuality", 0);
}

TEST(LightMapProfile, SpreadsEachBlocksFirstLexel)
{
  struct Case {
    S32 quality;
    F32 atOneOne, atThreeThree;
  };
  // Lexel (x, y) holds x + 10 y in all four floats.
  for (const Case &c : {Case{1, 0.0f, 22.0f}, Case{2, 0.0f, 0.0f}, Case{3, 11.0f, 33.0f}, Case{0, 11.0f, 33.0f}}) {
    std::vector<F32> lexels(4 * 4 * 4);
    for (U32 y = 0; y < 4; ++y)
      for (U32 x = 0; x < 4; ++x)
        for (U32 k = 0; k < 4; ++k)
          lexels[(y * 4 + x) * 4 + k] = F32(x + 10 * y);
    Con::setIntVariable("$pref::LightManager::lkLightingProfileQuality", c.quality);
    lkLightMap::applyProfileQuality(4, 4, lexels.data());
    EXPECT_EQ(lexels[(1 * 4 + 1) * 4], c.atOneOne) << c.quality;
    EXPECT_EQ(lexels[(3 * 4 + 3) * 4 + 3], c.atThreeThree) << c.quality;
  }
  Con::setIntVariable("$pref::LightManager::lkLightingProfileQuality", 0);
}

} // namespace
