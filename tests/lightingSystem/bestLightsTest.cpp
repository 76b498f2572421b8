// The light manager's choice of lights for an object or a point: scores,
// order, the cut at the maximum and the candidates counted once; and the
// stock lighting model's reach.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lightingSystem/lightInfo.h"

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

TEST(BestLights, StockModelReach)
{
  const LightInfo point = pointLight({0, 0, 0}, 10);
  EXPECT_NEAR(LightingModel::getMaxRadius(point, true), 10.0f * std::sqrt(10.0f), 1e-3f);
  EXPECT_NEAR(LightingModel::getMaxRadius(point, false), 10.0f * std::sqrt(255.00447f), 1e-2f);
  EXPECT_NEAR(LightingModel::getAttenuation(point, {10, 0, 0}), 1.0f, 1e-6f);
  EXPECT_NEAR(LightingModel::getAttenuation(point, {20, 0, 0}), 0.25f, 1e-6f);
  LightInfo sun;
  sun.mType = LightInfo::Vector;
  EXPECT_EQ(LightingModel::getMaxRadius(sun, true), 1000000.0f);
  EXPECT_EQ(LightingModel::getAttenuation(sun, {5, 5, 5}), 0.5f);
  // No radius: no falloff (the attenuation is capped).
  EXPECT_EQ(LightingModel::getMaxRadius(pointLight({0, 0, 0}, 0), true), 0.0f);
  EXPECT_NEAR(LightingModel::getAttenuation(pointLight({0, 0, 0}, 0), {5, 0, 0}), 1e6f, 1.0f);
}

} // namespace
