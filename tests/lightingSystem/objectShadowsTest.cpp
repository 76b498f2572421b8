// The per-object shadow sets: which lights cast, how strong, when nothing is
// drawn, one shadow per light kept across frames, and the purge of unused
// ones. The drawer is a recording stand-in for the game's shadows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightingModels.h"
#include "lightingSystem/objectShadows.h"
#include "platform/platform.h"
#include "sim/sceneObject.h"

namespace {

class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    _StringTable::create();
    Con::init();
    LightManager::consoleInit();
  }
  void TearDown() override { Con::shutdown(); }
};
const bool gEnvironment = (::testing::AddGlobalTestEnvironment(new ConsoleEnvironment), true);

F32 attenuation(LightInfo &light, const Point3F &at)
{
  lkLightingModel &model = *lkLightingModels::find(light.mLightingModelName);
  model.setState(&light);
  const F32 a = model.getAttenuation(&light, at);
  model.resetState();
  return a;
}

struct Drawn {
  S32 shadow;
  Point3F direction;
  F32 strength;
  bool simple, canMove, canAnimate;
};
std::vector<Drawn> gDrawn;
S32 gNextShadow = 0, gLiveShadows = 0;
F32 gLevel = 1.0f;

class ObjectShadows : public ::testing::Test {
protected:
  void SetUp() override
  {
    lkShadowHooks &h = lkObjectShadows::hooks();
    mSaved = h;
    h.create = [] {
      ++gLiveShadows;
      return static_cast<void *>(new S32(gNextShadow++));
    };
    h.destroy = [](void *shadow) {
      --gLiveShadows;
      delete static_cast<S32 *>(shadow);
    };
    h.draw = [](void *shadow, const lkShadowRequest &r) {
      gDrawn.push_back({*static_cast<S32 *>(shadow), r.lightDirection, r.lightStrength, r.simple, r.canMove,
                        r.canAnimate});
    };
    h.detailLevel = [] { return gLevel; };
    gDrawn.clear();
    gNextShadow = gLiveShadows = 0;
    gLevel = 1.0f;
    mSun.mDirection.set(0, 3, -4);
    mSun.mColor.set(0.6f, 0.8f, 0.4f, 1);
    mSun.mCastsShadows = true;
    gClientLightManager().setSpecialLight(0, &mSun);
    gClientLightManager().clearFrameLights();
    Con::setVariable("$pref::LightManager::lkUseDynamicShadows", "1");
    // The object stands outdoors (zone 0).
    mSavedLighting = lightingHooks();
    lightingHooks().objectZone = [](SceneObject *, U32) { return S32(0); };
  }
  void TearDown() override
  {
    lightingHooks() = mSavedLighting;
    gClientLightManager().setSpecialLight(0, nullptr);
    gClientLightManager().clearFrameLights();
    lkObjectShadows::hooks() = mSaved;
  }
  // Any non-null instance: the stand-in drawer does not read it.
  void render(lkObjectShadows &set, F32 simpleLevel = 2.0f, F32 cutoffLevel = 0.0f, U64 pass = 0)
  {
    set.render(&mObject, reinterpret_cast<TSShapeInstance *>(&mSun), 10, 0, simpleLevel, cutoffLevel, -1, false,
               true, pass);
  }

  struct Shape : SceneObject {
    Shape() { mNumCurrZones = 1; }
  };
  lkShadowHooks mSaved;
  LightingHooks mSavedLighting;
  LightInfo mSun;
  Shape mObject;
};

// The casting lights are the object's best lights, the first directional
// one swapped with the last.
TEST(ObjectShadowLights, TheDirectionalLightCastsLast)
{
  LightInfo lamp, sun, beam, ambient;
  lamp.mType = LightInfo::Point;
  beam.mType = LightInfo::Spot;
  ambient.mType = LightInfo::Ambient;
  struct Case {
    const char *name;
    std::vector<LightInfo *> best;
    std::vector<const LightInfo *> casting;
  } cases[] = {
      {"none", {}, {}},
      {"the sun first", {&sun, &lamp, &beam}, {&beam, &lamp, &sun}},
      {"only the first directional light moves", {&lamp, &sun, &beam, &ambient}, {&lamp, &ambient, &beam, &sun}},
      {"already last", {&lamp, &beam, &sun}, {&lamp, &beam, &sun}},
      {"no directional light", {&beam, &lamp}, {&beam, &lamp}},
  };
  for (const Case &c : cases) {
    std::vector<const LightInfo *> lights;
    lkObjectShadows::castingLights(c.best, lights);
    EXPECT_EQ(lights, c.casting) << c.name;
  }
}

// Drawn: a lamp among the object's best lights casts before the sun, whose
// strength is then 3 / 2 x its brightest channel x 1.5; a lamp out of
// reach is no best light and casts nothing. The object is at the origin.
TEST_F(ObjectShadows, TheObjectsBestLightsCastItsShadows)
{
  LightInfo lamp, far;
  for (LightInfo *l : {&lamp, &far}) {
    l->mType = LightInfo::Point;
    l->mCastsShadows = true;
    l->mColor.set(1, 1, 1, 1);
    l->mRadius = 10.0f;
    gClientLightManager().addLight(l);
  }
  lamp.mPos.set(3, 0, 4);
  far.mPos.set(0, 0, 400);
  lkObjectShadows::hooks().centre = [](SceneObject *) { return Point3F(0, 0, 0); };
  lkObjectShadows set;
  render(set);
  ASSERT_EQ(gDrawn.size(), 2u) << "the lamp's and the sun's";
  EXPECT_NEAR(gDrawn[0].direction.x, -0.6f, 1e-6f) << "the lamp's, away from it";
  EXPECT_NEAR(gDrawn[0].direction.z, -0.8f, 1e-6f);
  EXPECT_NEAR(gDrawn[0].strength, lkObjectShadows::lightStrength(lamp, attenuation(lamp, Point3F(0, 0, 0))), 1e-6f);
  // The object's sun: its ground sample (grey 0.5) x 0.5 = 0.25.
  EXPECT_NEAR(gDrawn[1].strength, 1.5f * 0.25f * 1.5f, 1e-6f) << "the sun's, second";
  EXPECT_NEAR(gDrawn[1].direction.y, 0.6f, 1e-6f) << "along the sun";
  EXPECT_EQ(set.getShadowCount(), 2u);
}

// s x the brightest channel (0.5 for particles) x 1.5, at most 1; a
// strength of 0.1 or less casts nothing.
TEST(ObjectShadowStrength, FollowsTheLightsBrightestChannel)
{
  struct Case {
    const char *name;
    ColorF color;
    bool fromParticles;
    F32 s, strength;
  } cases[] = {
      {"a grey 0.2 point light at attenuation 0.3: below the cut", {0.2f, 0.2f, 0.2f, 1}, false, 0.3f, 0.09f},
      {"a sun", {0.6f, 0.6f, 0.55f, 1}, false, 3.0f, 1.0f},
      {"a second sun, s = 3 / 2", {0.2f, 0.4f, 0.1f, 1}, false, 1.5f, 0.9f},
      {"a point light at attenuation 0.5", {0.1f, 0.2f, 0.5f, 1}, false, 0.5f, 0.375f},
      {"a light fed by particles", {1, 1, 1, 1}, true, 0.4f, 0.3f},
  };
  for (const Case &c : cases) {
    LightInfo light;
    light.mColor = c.color;
    light.mFromParticleSystem = c.fromParticles;
    EXPECT_NEAR(lkObjectShadows::lightStrength(light, c.s), c.strength, 1e-6f) << c.name;
  }
}

// With multiple shadows off the object casts one shadow, its direction
// blended from the two lights of the highest weighted scores.
TEST(ObjectShadowDirection, OneShadowBlendsTheTwoStrongestLights)
{
  LightInfo sun, lamp, faint;
  sun.mDirection.set(0, 0, -1);
  lamp.mType = LightInfo::Point;
  lamp.mPos.set(10, 0, 0);
  faint.mType = LightInfo::Point;
  faint.mPos.set(0, 10, 0);
  const LightInfo *lights[] = {&sun, &lamp, &faint};
  const S32 scores[] = {6168, 3000, 5};
  const Point3F d = lkObjectShadows::blendedDirection(lights, scores, 3, Point3F(0, 0, 0), true);
  const F32 x = 1028.0f / (1028.0f + 3000.0f);
  EXPECT_NEAR(d.x, -(1.0f - x), 1e-5f) << "from the lamp, away from it";
  EXPECT_NEAR(d.y, 0.0f, 1e-6f) << "the faint light takes no part";
  EXPECT_NEAR(d.z, -x, 1e-5f);
  const Point3F indoors = lkObjectShadows::blendedDirection(lights, scores, 1, Point3F(0, 0, 0), false);
  EXPECT_EQ(indoors, Point3F(0, 0, -1)) << "a sun indoors points straight down";
}

TEST_F(ObjectShadows, OneShadowPerLightKeptAcrossFrames)
{
  LightInfo lamp;
  lamp.mCastsShadows = true;
  lamp.mColor.set(0.5f, 0.5f, 0.5f, 1);
  lamp.mDirection.set(0, 0, -2);
  {
    lkObjectShadows set;
    render(set);
    render(set);
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0].shadow, gDrawn[1].shadow) << "the same shadow next frame";
    EXPECT_NEAR(gDrawn[0].direction.y, 0.6f, 1e-6f) << "unit direction";
    EXPECT_NEAR(gDrawn[0].direction.z, -0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(gDrawn[0].strength, 1.0f) << "3 x 0.8 x 1.5, at most 1";
    EXPECT_FALSE(gDrawn[0].canMove);
    EXPECT_TRUE(gDrawn[0].canAnimate);
    gClientLightManager().addLight(&lamp);
    render(set);
    EXPECT_EQ(set.getShadowCount(), 2u);
    EXPECT_EQ(gLiveShadows, 2);
  }
  EXPECT_EQ(gLiveShadows, 0) << "the set frees its shadows";
}

// Point lights need the object's centre: without the hook they cast nothing.
TEST_F(ObjectShadows, APointLightCastsTowardTheObjectsCentre)
{
  LightInfo lamp;
  lamp.mType = LightInfo::Point;
  lamp.mCastsShadows = true;
  lamp.mColor.set(0.5f, 0.5f, 0.5f, 1);
  lamp.mRadius = 20.0f;
  lamp.mPos.set(10, 0, 5);
  mSun.mCastsShadows = false;
  gClientLightManager().addLight(&lamp);
  lkObjectShadows set;
  render(set);
  EXPECT_TRUE(gDrawn.empty());
  lkObjectShadows::hooks().centre = [](SceneObject *) { return Point3F(10, 3, 1); };
  render(set);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_NEAR(gDrawn[0].direction.y, 0.6f, 1e-6f);
  EXPECT_NEAR(gDrawn[0].direction.z, -0.8f, 1e-6f);
  EXPECT_NEAR(gDrawn[0].strength, lkObjectShadows::lightStrength(lamp, attenuation(lamp, Point3F(10, 3, 1))), 1e-6f);
}

// The multiple-shadows preference: one shadow per light, or one for all; a
// sun's shadow indoors falls straight down.
TEST_F(ObjectShadows, MultipleShadowsOffCastsOneBlendedShadow)
{
  LightInfo lamp;
  lamp.mType = LightInfo::Point;
  lamp.mCastsShadows = true;
  lamp.mColor.set(1, 1, 1, 1);
  lamp.mRadius = 40.0f;
  lamp.mPos.set(10, 0, 8);
  gClientLightManager().addLight(&lamp);
  lkObjectShadows::hooks().centre = [](SceneObject *) { return Point3F(0, 0, 0); };
  {
    lkObjectShadows set;
    render(set);
    EXPECT_EQ(gDrawn.size(), 2u) << "the sun's and the lamp's";
  }
  Con::setVariable("$pref::LightManager::lkMultipleDynamicShadows", "0");
  gDrawn.clear();
  {
    lkObjectShadows set;
    render(set);
    ASSERT_EQ(gDrawn.size(), 1u);
    const Point3F &d = gDrawn[0].direction;
    EXPECT_LT(d.x, -0.01f) << "leans away from the lamp";
    EXPECT_GT(d.y, 0.01f) << "and along the sun";
  }
  Con::setVariable("$pref::LightManager::lkMultipleDynamicShadows", "1");
  const LightingHooks saved = lightingHooks();
  lightingHooks().objectZone = [](SceneObject *, U32) { return S32(3); };
  gClientLightManager().clearFrameLights();
  gDrawn.clear();
  {
    lkObjectShadows set;
    render(set);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(gDrawn[0].direction, Point3F(0, 0, -1)) << "indoors";
  }
  lightingHooks() = saved;
}

// A shadow caster's shadows from the sun and the static lights are in the
// light maps once a pass took it in; a dynamic light still casts one.
TEST_F(ObjectShadows, ShadowCastersTakeOnlyDynamicLightsShadows)
{
  LightInfo lamp, fixed;
  lamp.mType = LightInfo::Point;
  fixed.mType = LightInfo::LKStaticPoint;
  for (LightInfo *l : {&lamp, &fixed}) {
    l->mCastsShadows = true;
    l->mColor.set(0.5f, 0.5f, 0.5f, 1);
    l->mRadius = 20.0f;
    l->mPos.set(10, 0, 5);
    gClientLightManager().addLight(l);
  }
  lkObjectShadows::hooks().centre = [](SceneObject *) { return Point3F(10, 3, 1); };
  lkObjectShadows set;
  render(set);
  EXPECT_EQ(gDrawn.size(), 3u) << "the sun, the lamp and the static light";
  // A caster the last pass did not take into the light maps (placed since)
  // still casts them all; once taken, only the dynamic light's.
  gDrawn.clear();
  mObject.setTypeMask(0x400);
  lkObjectShadows::clearLightMapCasters();
  render(set);
  EXPECT_EQ(gDrawn.size(), 3u) << "not yet in the light maps";
  gDrawn.clear();
  lkObjectShadows::addLightMapCaster(&mObject);
  render(set);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_NEAR(gDrawn[0].direction.y, 0.6f, 1e-6f) << "the lamp's";
  lkObjectShadows::clearLightMapCasters();
}

// drawsAny (asked before a frame's shadow image is sorted) says whether
// render would draw: a caster whose sun shadow is in the light maps has none
// to draw until a dynamic light reaches it, and the answer follows the
// caster list as relights change it.
TEST_F(ObjectShadows, DrawsAnyTellsWhetherRenderWouldDraw)
{
  LightInfo lamp, fixed, beam;
  lamp.mType = LightInfo::Point;
  fixed.mType = LightInfo::LKStaticPoint;
  beam.mType = LightInfo::Spot;
  for (LightInfo *l : {&lamp, &fixed, &beam}) {
    l->mCastsShadows = true;
    l->mColor.set(0.5f, 0.5f, 0.5f, 1);
    l->mRadius = 20.0f;
    l->mPos.set(10, 0, 5);
  }
  lkObjectShadows::hooks().centre = [](SceneObject *) { return Point3F(10, 3, 1); };
  mObject.setTypeMask(0x400);
  lkObjectShadows::clearLightMapCasters();
  lkObjectShadows::addLightMapCaster(&mObject);
  gClientLightManager().addLight(&fixed);
  struct Step {
    const char *name;
    LightInfo *lamp;
    bool inLightMaps, draws;
  } steps[] = {
      {"the sun and a static light, both in the light maps", nullptr, true, false},
      {"a dynamic lamp reaches it", &lamp, true, true},
      {"the lamp gone", nullptr, true, false},
      {"a dynamic spot light reaches it", &beam, true, true},
      {"taken out of the light maps (a relight to come)", nullptr, false, true},
      {"taken in again", nullptr, true, false},
  };
  lkObjectShadows set;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    gClientLightManager().clearFrameLights();
    gClientLightManager().addLight(&fixed);
    if (step.lamp)
      gClientLightManager().addLight(step.lamp);
    if (step.inLightMaps != lkObjectShadows::isInLightMaps(&mObject)) {
      lkObjectShadows::clearLightMapCasters();
      if (step.inLightMaps)
        lkObjectShadows::addLightMapCaster(&mObject);
    }
    gDrawn.clear();
    EXPECT_EQ(set.drawsAny(&mObject, 0.0f), step.draws);
    render(set);
    EXPECT_EQ(gDrawn.empty(), !step.draws);
  }
  lkObjectShadows::clearLightMapCasters();
}

// render takes drawsAny's choice once, in its pass at its cutoff; the lamp
// added after drawsAny shows which choice a render drew.
TEST_F(ObjectShadows, RenderTakesDrawsAnysChoiceOnlyInItsPass)
{
  LightInfo lamp;
  lamp.mCastsShadows = true;
  lamp.mColor.set(0.5f, 0.5f, 0.5f, 1);
  lamp.mDirection.set(0, 0, -2);
  struct Case {
    const char *name;
    U64 askedIn, drawnIn;
    F32 drawnCutoff;
    bool twice;
    size_t lastDraws; // shadows the last render drew
  } cases[] = {
      {"the same pass: the kept choice, the sun alone", 7, 7, 0.0f, false, 1},
      {"another pass chooses anew", 7, 8, 0.0f, false, 2},
      {"no pass chooses anew", 7, 0, 0.0f, false, 2},
      {"another cutoff chooses anew", 7, 7, 0.5f, false, 2},
      {"the choice serves one render", 7, 7, 0.0f, true, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gClientLightManager().clearFrameLights();
    lkObjectShadows set;
    ASSERT_TRUE(set.drawsAny(&mObject, 0.0f, c.askedIn));
    gClientLightManager().addLight(&lamp);
    if (c.twice)
      render(set, 2.0f, c.drawnCutoff, c.drawnIn);
    gDrawn.clear();
    render(set, 2.0f, c.drawnCutoff, c.drawnIn);
    EXPECT_EQ(gDrawn.size(), c.lastDraws);
  }
  gClientLightManager().clearFrameLights();
}

TEST_F(ObjectShadows, NothingIsDrawnWhenOffOrBelowTheCutoff)
{
  struct Case {
    const char *name;
    const char *pref;
    F32 level, simpleLevel, cutoffLevel;
    bool drawn, simple;
  } cases[] = {
      {"switched on", "true", 1.0f, 2.0f, 0.2f, true, true},
      {"switched off", "0", 1.0f, 0.7f, 0.2f, false, false},
      {"level above both", "1", 0.8f, 0.7f, 0.2f, true, false},
      {"level below the simple level", "1", 0.5f, 0.7f, 0.2f, true, true},
      {"level at the cutoff", "1", 0.2f, 0.7f, 0.2f, true, true},
      {"level below the cutoff", "1", 0.1f, 0.7f, 0.2f, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Con::setVariable("$pref::LightManager::lkUseDynamicShadows", c.pref);
    gLevel = c.level;
    gDrawn.clear();
    lkObjectShadows set;
    EXPECT_EQ(set.drawsAny(&mObject, c.cutoffLevel), c.drawn);
    render(set, c.simpleLevel, c.cutoffLevel);
    ASSERT_EQ(gDrawn.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_EQ(gDrawn[0].simple, c.simple);
    }
    EXPECT_EQ(set.getShadowCount(), c.drawn ? 1u : 0u) << "no shadow is made for nothing";
  }
}

TEST_F(ObjectShadows, ShadowsUnusedForSixSecondsArePurged)
{
  lkObjectShadows drawnEveryFrame, drawnOnce;
  render(drawnOnce);
  // Drive the virtual clock in steps below the purge interval.
  for (S32 step = 0; step < 7; step++) {
    Platform::advanceTime(700);
    render(drawnEveryFrame);
    lkObjectShadows::purgeUnused();
  }
  EXPECT_EQ(drawnOnce.getShadowCount(), 1u) << "4.9 s unused: kept";
  for (S32 step = 0; step < 3; step++) {
    Platform::advanceTime(700);
    render(drawnEveryFrame);
    lkObjectShadows::purgeUnused();
  }
  EXPECT_EQ(drawnEveryFrame.getShadowCount(), 1u);
  EXPECT_EQ(drawnOnce.getShadowCount(), 0u);
  EXPECT_EQ(gLiveShadows, 1);
}

} // namespace
