// The lighting kit's mission objects: the animated light's keys and clock,
// the light object's registration (static or dynamic, spot, black, filtered),
// the volume light's box and curtains, the sun flare's orbit and keys, and
// the network forms of every light class: data blocks packed and read back,
// objects ghosted over the local connection.
#include <gtest/gtest.h>

#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "game/lighting/fxSunLight.h"
#include "game/lighting/lkLightObject.h"
#include "game/fx/particleEmitterNode.h"
#include "game/lighting/lkMissionLightingFilter.h"
#include "game/lighting/sceneLightingHooks.h"
#include "game/lighting/volumeLight.h"
#include "game/missionMarker.h"
#include "gameBaseTestEnv.h"
#include "lightingSystem/lightingModels.h"
#include "math/mMathFn.h"
#include "math/mathUtils.h"

namespace {

class LightObjectTest : public GameSimTest {
protected:
  // Both ends live in this process, so the server's ghost index for the object resolves on the
  // client to its copy. The connection must exist and ghosting must be on. The index is below 0
  // until the object is ghosted, and the cast fails while the copy is missing or of another class;
  // after 100 frames the result is null.
  template <class T> T *waitForGhost(T *object)
  {
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    for (U32 i = 0; i < 100; ++i) {
      frame(32);
      const S32 index = server->getGhostIndex(object);
      if (index >= 0)
        if (T *ghost = dynamic_cast<T *>(client->resolveGhost(index)))
          return ghost;
    }
    return nullptr;
  }
  // Runs frames until the condition holds (at most 100).
  template <class F> bool frameUntil(F done)
  {
    for (U32 i = 0; i < 100 && !done(); ++i)
      frame(32);
    return done();
  }
  // Null stands for a missing name as well as for an object of another class.
  template <class T> T *find(const char *name) { return dynamic_cast<T *>(Sim::findObject(name)); }
  // The bytes are read into a separate object, so a value can match only by travelling in the
  // stream or by being the default. Equal end positions show that both sides agree on the length
  // of the whole form, including fields no test names.
  template <class T, class U> void roundTrip(T *sent, U &received)
  {
    U8 buffer[4000];
    BitStream out(buffer, sizeof(buffer));
    sent->packData(&out);
    BitStream in(buffer, sizeof(buffer));
    received.unpackData(&in);
    EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  }
};

// ---- keys -------------------------------------------------------------------------

TEST(LightKeys, ValuesAndChannels)
{
  // A letter stands for its place between the two ends: A is 0, Z is 25 / 25, and M is 12 / 25 of
  // 100 = 48. Keys i and j are blended by f, so azA with 1, 2 and 0.25 goes a quarter of the way
  // from 100 to 0, which is 75. Upper and lower case count the same, and null keys give the
  // minimum.
  struct Case {
    const char *keys;
    U32 i, j;
    F32 f, value;
  };
  const Case cases[] = {
      {"AZA", 0, 0, 0, 0.0f},     {"AZA", 1, 1, 0, 100.0f}, {"AZA", 0, 1, 0.5f, 50.0f}, {"azA", 1, 2, 0.25f, 75.0f},
      {"M", 0, 0, 0, 48.0f},      {"AZ", 5, 7, 0, 100.0f}, // past the end: the last key
      {nullptr, 0, 0, 0, 0.0f},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(LightKeys::keyValue(c.keys, c.i, c.j, c.f, 0.0f, 100.0f), c.value, 1e-4f) << (c.keys ? c.keys : "null");

  // "AZA" over 5 s: min, the max at 2.5 s, min again at 5 s.
  LightKeys::Channel channel;
  // Three keys over 5 s leave two gaps of 2.5 s, so each step of 1.25 s moves half a gap.
  channel.reset(3, 5.0f);
  const F32 expected[] = {0.0f, 50.0f, 100.0f, 50.0f, 0.0f};
  U32 i = 0, j = 0;
  F32 f = 0.0f;
  // A step of 0 fills i, j and f for the start.
  channel.advance(0.0f, 5.0f, true, i, j, f);
  EXPECT_NEAR(LightKeys::keyValue("AZA", i, j, f, 0, 100), expected[0], 1e-3f);
  for (U32 step = 1; step < 5; ++step) {
    channel.advance(1.25f, 5.0f, true, i, j, f);
    EXPECT_NEAR(LightKeys::keyValue("AZA", i, j, f, 0, 100), expected[step], 1e-3f) << step;
  }
  // Without interpolation the value jumps from key to key.
  channel.reset(3, 5.0f);
  // 2.4 s is still inside the first gap, so the value stays that of the first A although Z is only
  // 0.1 s away.
  channel.advance(2.4f, 5.0f, false, i, j, f);
  EXPECT_EQ(LightKeys::keyValue("AZA", i, j, f, 0, 100), 0.0f);
  // A time of 0 or below is taken as 0.1 s: the wrap ends.
  EXPECT_EQ(LightKeys::saneTime(0.0f), 0.1f);
  EXPECT_EQ(LightKeys::saneTime(-3.0f), 0.1f);
  channel.reset(3, 0.1f);
  // A step of a million seconds with a time below zero must still return, and with an index among
  // the three keys.
  channel.advance(1e6f, -1.0f, true, i, j, f);
  EXPECT_LE(i, 2u);
}

// ---- fxLight -----------------------------------------------------------------------

TEST_F(LightObjectTest, AnimatedLightFollowsItsKeysAndRepairsItsBlock)
{
  // FarDistance lies below NearDistance and BlendMode is out of range on purpose. By the time the
  // lamp holds the block, they must be repaired to a near distance of 10 - 0.001 and a mode of 0.
  eval("datablock fxLightData(Flicker) { AnimBrightness = true; BrightnessKeys = \"AZA\"; BrightnessTime = 5;"
       " AnimRadius = true; RadiusKeys = \"M\"; FarDistance = 10; NearDistance = 20; BlendMode = 5;"
       " AnimColour = true; SingleColourKeys = false; GreenKeys = \"\"; Colour = \"0.5 0.25 1 1\"; };");
  eval("new fxLight(Lamp) { dataBlock = Flicker; position = \"1 2 3\"; };");
  fxLight *lamp = find<fxLight>("Lamp");
  ASSERT_NE(lamp, nullptr);
  fxLightData *data = lamp->getLightData();
  EXPECT_FLOAT_EQ(data->mNearDistance, 9.999f) << "near beyond far is pulled in";
  EXPECT_EQ(data->mBlendMode, 0);
  EXPECT_EQ(lamp->getTypeMask() & fxLight::StaticObjectType, U32(fxLight::StaticObjectType));

  const U32 start = 1000000;
  // animate takes absolute milliseconds, so only the distance from the time given to
  // resetAnimation counts.
  lamp->resetAnimation(start);
  lamp->animate(start + 2500);
  EXPECT_NEAR(lamp->getAnimBrightness(), 1.0f, 1e-4f) << "the maximum at 2.5 s";
  // No green keys without single-colour keys: the colour is Colour (x brightness).
  EXPECT_NEAR(lamp->getAnimColour().green, 0.25f, 1e-4f);
  // The radius runs from 0.1 to 20, and the single key M puts it at 0.1 + 19.9 x 0.48 = 9.652 at
  // any time.
  EXPECT_NEAR(lamp->getAnimRadius(), 0.1f + 19.9f * 0.48f, 1e-3f) << "one key holds";
  EXPECT_EQ(lamp->getAnimPosition(), Point3F(1, 2, 3));
  lamp->animate(start + 5000);
  EXPECT_NEAR(lamp->getAnimBrightness(), 0.0f, 1e-4f);

  // Registered as one Point light, unless off or in the lighting pass.
  LightManager manager;
  // The second argument marks the lighting pass. The animated light is left out of that pass, and
  // out of the normal frame when its block is off or the object is disabled.
  lamp->registerLights(&manager, false);
  ASSERT_EQ(manager.getLights().size(), 1u);
  EXPECT_EQ(manager.getLights()[0]->mType, LightInfo::Point);
  // The list is emptied so that the next check counts new lights alone.
  manager.clearFrameLights();
  lamp->registerLights(&manager, true);
  EXPECT_TRUE(manager.getLights().empty());
  data->mLightOn = false;
  lamp->registerLights(&manager, false);
  EXPECT_TRUE(manager.getLights().empty());
  // The block is turned on again so that the object's own switch is the one reason left for an
  // empty list.
  data->mLightOn = true;
  callMethod(lamp, {"setEnable", "0"});
  EXPECT_FALSE(lamp->isEnabled());
  lamp->registerLights(&manager, false);
  EXPECT_TRUE(manager.getLights().empty());
  eval("datablock StaticShapeData(NotALight) { mass = 1; };");
  eval("new fxLight(NoBlock) { dataBlock = NotALight; };");
  EXPECT_EQ(Sim::findObject("NoBlock"), nullptr) << "a block of another class fails";
}

TEST_F(LightObjectTest, AnimatedLightOffsetsMoveTheBox)
{
  eval("datablock fxLightData(Swing) { AnimOffsets = true; OffsetKeys = \"AZ\"; OffsetTime = 2; LerpOffset = false;"
       " StartOffset = \"-4 0 0\"; EndOffset = \"4 0 2\"; };");
  eval("new fxLight(Swinging) { dataBlock = Swing; };");
  fxLight *light = find<fxLight>("Swinging");
  ASSERT_NE(light, nullptr);
  light->resetAnimation(5000);
  // With blending the offset would be 45% of the way, x = -4 + 0.45 x 8 = -0.4; without it the
  // first key holds until the 2 s gap ends.
  light->animate(5000 + 900); // still the first key without interpolation
  EXPECT_EQ(light->getAnimOffset(), Point3F(-4, 0, 0));
  // The box covers the half-unit box at the object's origin and the same box moved by the offset:
  // x runs from -4 - 0.5 to 0 + 0.5.
  EXPECT_FLOAT_EQ(light->getObjBox().min.x, -4.5f);
  EXPECT_FLOAT_EQ(light->getObjBox().max.x, 0.5f);
}

// ---- lkLightObject -----------------------------------------------------------------

TEST_F(LightObjectTest, LightObjectRegistersByKindAndModel)
{
  eval("datablock lkLightObjectData(Dyn) { Colour = \"1 0.5 0.25 1\"; Radius = 7; };");
  eval("datablock lkLightObjectData(Baked) { StaticLight = true; EffectsDTSObjects = false; };");
  eval("datablock lkLightObjectData(Spot) { SpotLight = true; SpotAngle = 40;"
       " LightingModelName = \"LK - Near Linear (Vovedero Doro)\"; AdvancedLightingModel = true; };");
  eval("datablock lkLightObjectData(Black) { Colour = \"0 0 0 1\"; };");
  eval("new lkLightObject(DynLight) { dataBlock = Dyn; position = \"0 0 5\"; };");
  eval("new lkLightObject(BakedLight) { dataBlock = Baked; };");
  eval("new lkLightObject(SpotLightObj) { dataBlock = Spot; position = \"0 0 10\"; };");
  eval("new lkLightObject(BlackLight) { dataBlock = Black; };");
  struct Case {
    const char *name;
    bool lightingScene;
    bool registered;
    LightInfo::Type type;
  };
  // The static light enters only the lighting pass and the dynamic one only the normal frame,
  // while the black one adds nothing. The type in the unregistered rows is not compared.
  const Case cases[] = {
      {"DynLight", false, true, LightInfo::Point},       {"DynLight", true, false, LightInfo::Point},
      {"BakedLight", false, false, LightInfo::LKStaticPoint}, {"BakedLight", true, true, LightInfo::LKStaticPoint},
      {"SpotLightObj", false, true, LightInfo::Spot},    {"BlackLight", false, false, LightInfo::Point},
  };
  for (const Case &c : cases) {
    lkLightObject *light = find<lkLightObject>(c.name);
    ASSERT_NE(light, nullptr) << c.name;
    // A manager per case makes its size the count for this light alone.
    LightManager manager;
    light->registerLights(&manager, c.lightingScene);
    ASSERT_EQ(manager.getLights().size(), c.registered ? 1u : 0u) << c.name << " " << c.lightingScene;
    if (!c.registered)
      continue;
    const LightInfo &record = *manager.getLights()[0];
    EXPECT_EQ(record.mType, c.type) << c.name;
    EXPECT_TRUE(record.mRegisteredByLightObject);
    EXPECT_FALSE(record.mAffectTerrain);
  }
  // Only a static light that is on and enabled lights the object it is
  // attached to.
  EXPECT_EQ(lightingHooks().attachedLight(find<lkLightObject>("DynLight")), nullptr);
  lkLightObject *baked = find<lkLightObject>("BakedLight");
  // The hook returns the light's own record, not a copy, hence the comparison of addresses.
  EXPECT_EQ(lightingHooks().attachedLight(baked), &baked->getObjectLight());
  baked->setEnable(false);
  EXPECT_EQ(lightingHooks().attachedLight(baked), nullptr);
  EXPECT_EQ(lightingHooks().attachedLight(nullptr), nullptr);
  const LightInfo &dyn = find<lkLightObject>("DynLight")->getObjectLight();
  // Dyn names no lighting model and so gets the advanced one.
  EXPECT_STREQ(dyn.mLightingModelName, lkLightingModels::advanced()->getName());
  EXPECT_EQ(dyn.mColor, ColorF(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(dyn.mRadius, 7.0f);
  EXPECT_EQ(dyn.mPos, Point3F(0, 0, 5));
  // The spot of an unrotated object shines along +z: it lights above its plane.
  const LightInfo &spot = find<lkLightObject>("SpotLightObj")->getObjectLight();
  EXPECT_STREQ(spot.mLightingModelName, "LK - Near Linear (Vovedero Doro)");
  EXPECT_EQ(spot.mDirection, Point3F(0, 0, -1));
  EXPECT_EQ(spot.mSpotAngle, 40.0f);
  // The light stands at z = 10, so the points 2 above and 2 below it fall on opposite sides of its
  // plane. mDirection points against the beam.
  EXPECT_GT(spot.mSpotPlane.distToPlane(Point3F(0, 0, 12)), 0.0f);
  EXPECT_LT(spot.mSpotPlane.distToPlane(Point3F(0, 0, 8)), 0.0f);
}

TEST_F(LightObjectTest, LightObjectAttachmentAndEmitterNames)
{
  eval("datablock lkLightObjectData(Dyn) { LightOn = true; };");
  eval("new lkLightObject(Follower) { dataBlock = Dyn; ParticleEmitterName = \"NoSuchNode\"; };");
  lkLightObject *light = find<lkLightObject>("Follower");
  ASSERT_NE(light, nullptr);
  TickObject *post = makeObject("PostObject", makeDataBlock("PostBlock"));
  callMethod(light, {"attachToObject", "PostObject"});
  EXPECT_EQ(light->getAttachedObject(), post);
  // A refused target leaves the former attachment in place.
  callMethod(light, {"attachToObject", "Dyn"}); // a data block is no game object
  EXPECT_EQ(light->getAttachedObject(), post);
  // The name names no emitter node: the index stays -1, no mask repeats.
  light->processTick(nullptr);
  EXPECT_EQ(light->getEmitterIndex(), -1);
  // Deleting the target must clear the light's pointer by itself; the detach below then runs with
  // nothing attached.
  post->deleteObject();
  EXPECT_EQ(light->getAttachedObject(), nullptr) << "the pointer is watched";
  callMethod(light, {"detachFromObject"});
}

// A light naming an emitter node shines in its particles' average colour,
// scaled by the attenuation; scaled to black it adds no light.
TEST_F(LightObjectTest, ALightNamingAnEmitterNodeTakesItsParticlesColour)
{
  EngineMain::installLightObjectHooks();
  // All four colour keys are equal, so the particles' average is 0.2 0.4 0.8 whatever their ages.
  // The light's own colour is white, so these values can only come from the particles.
  eval("datablock ParticleData(T_Spark) { lifetimeMS = 3000; colors[0] = \"0.2 0.4 0.8 1\";"
       " colors[1] = \"0.2 0.4 0.8 1\"; colors[2] = \"0.2 0.4 0.8 1\"; colors[3] = \"0.2 0.4 0.8 1\"; };"
       "datablock ParticleEmitterData(T_Sparks) { particles = T_Spark; ejectionPeriodMS = 20; };"
       "datablock ParticleEmitterNodeData(T_SparkNode) { timeMultiple = 1; };"
       "new ParticleEmitterNode(T_Fire) { dataBlock = T_SparkNode; emitter = T_Sparks; position = \"0 0 1\"; };"
       "datablock lkLightObjectData(T_Glow) { Radius = 12; Colour = \"1 1 1 1\"; };");
  struct Case {
    const char *name, *attenuation;
    F32 scale;
  };
  const Case cases[] = {{"T_Full", "1", 1.0f}, {"T_Half", "0.5", 0.5f}, {"T_None", "0", 0.0f}};
  for (const Case &c : cases)
    eval(std::string("new lkLightObject(") + c.name + ") { dataBlock = T_Glow; position = \"0 0 2\";" +
         " ParticleEmitterName = \"T_Fire\"; ParticleColorAttenuation = " + c.attenuation + "; };");
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  // The particles are read from the client's node, so the test waits for its ghost and then for a
  // first particle, without which there is no average to take.
  ParticleEmitterNode *fire = waitForGhost(find<ParticleEmitterNode>("T_Fire"));
  ASSERT_NE(fire, nullptr);
  ASSERT_TRUE(frameUntil([&] { return fire->getEmitter() && !fire->getEmitter()->getParticles().empty(); }));
  for (const Case &c : cases) {
    const char *name = c.name;
    lkLightObject *light = waitForGhost(find<lkLightObject>(name));
    ASSERT_NE(light, nullptr) << name;
    // The light's ghost may arrive before it knows the node, so the index is awaited as well.
    ASSERT_TRUE(frameUntil([&] { return light->getEmitterIndex() >= 0; })) << name << ": the node's ghost is named";
    LightManager manager;
    light->registerLights(&manager, false);
    if (c.scale == 0.0f) {
      EXPECT_TRUE(manager.getLights().empty()) << "a light scaled to black adds nothing";
      continue;
    }
    ASSERT_EQ(manager.getLights().size(), 1u) << name;
    const LightInfo &record = *manager.getLights()[0];
    EXPECT_TRUE(record.mFromParticleSystem);
    // For T_Half the record holds 0.1 0.2 0.4, half of each channel.
    EXPECT_NEAR(record.mColor.red, 0.2f * c.scale, 1e-4f) << name;
    EXPECT_NEAR(record.mColor.green, 0.4f * c.scale, 1e-4f) << name;
    EXPECT_NEAR(record.mColor.blue, 0.8f * c.scale, 1e-4f) << name;
  }
}

// ---- ghosts and data blocks --------------------------------------------------------

TEST_F(LightObjectTest, DataBlocksReadBackWhatTheyWrite)
{
  eval("datablock lkLightObjectData(Full) { LightOn = false; Radius = 3; Brightness = 0.5; Colour = \"1 0 0 1\";"
       " FlareOn = true; FlareBitmap = \"common/lighting/corona\"; NearSize = 2; BlendMode = 2; AnimRadius = true;"
       " LinkFlareSize = true; StartOffset = \"1 2 3\"; SingleColourKeys = false; RedKeys = \"AMZ\";"
       " RotationTime = 2.5; LerpOffset = false; StaticLight = true; SpotLight = true; SpotAngle = 30;"
       " LocalAmbientAmount = 0.25; LightingModelName = \"LK - Inverse Square (Vovedero Doro)\"; UseNormals = false;"
       " MountPoint = 3; MountPosition = \"0 0 2\"; emitterEffectName = \"Sparks\"; };");
  lkLightObjectData *sent = find<lkLightObjectData>("Full");
  ASSERT_NE(sent, nullptr);
  lkUniversalStaticLightData got;
  // The block is sent as one class and read as another, so the two must share one stream form.
  // Fields left out of the script, such as GreenKeys and LerpColour, must come back with their
  // defaults.
  roundTrip(sent, got);
  EXPECT_FALSE(got.mLightOn);
  EXPECT_EQ(got.mRadius, 3.0f);
  EXPECT_EQ(got.mBrightness, 0.5f);
  EXPECT_EQ(got.mColour, ColorF(1, 0, 0, 1));
  EXPECT_TRUE(got.mFlareOn);
  EXPECT_STREQ(got.mFlareBitmap, "common/lighting/corona");
  EXPECT_EQ(got.mNearSize, 2.0f);
  EXPECT_EQ(got.mBlendMode, 2);
  EXPECT_TRUE(got.mUseRadius);
  EXPECT_FALSE(got.mUseColour);
  EXPECT_TRUE(got.mLinkFlareSize);
  EXPECT_EQ(got.mStartOffset, Point3F(1, 2, 3));
  EXPECT_FALSE(got.mSingleColourKeys);
  EXPECT_STREQ(got.mRedKeys, "AMZ");
  EXPECT_STREQ(got.mGreenKeys, "AZA");
  EXPECT_EQ(got.mRotationTime, 2.5f);
  EXPECT_FALSE(got.mLerpOffset);
  EXPECT_TRUE(got.mLerpColour);
  EXPECT_TRUE(got.mStaticLight);
  EXPECT_TRUE(got.mSpotLight);
  EXPECT_EQ(got.mSpotAngle, 30.0f);
  EXPECT_EQ(got.mLocalAmbientAmount, 0.25f);
  EXPECT_STREQ(got.mLightingModelName, "LK - Inverse Square (Vovedero Doro)");
  EXPECT_FALSE(got.mUseNormals);
  EXPECT_EQ(got.mMountPoint, 3);
  // MountPosition in the script becomes the translation of the mount transform.
  EXPECT_EQ(got.mMountTransform.getPosition(), Point3F(0, 0, 2));
  EXPECT_STREQ(got.mEmitterEffectName, "Sparks");

  eval("datablock lkMissionLightingFilterData(Dusk) { CinematicFilter = true; LightingIntensity = 0.75;"
       " LightingFilter = \"1 0.8 0.6 1\"; CinematicFilterAmount = 2; CinematicFilterReferenceIntensity = 0.5;"
       " CinematicFilterReferenceColor = \"0.2 0.4 0.6 1\"; };");
  lkMissionLightingFilterData *dusk = find<lkMissionLightingFilterData>("Dusk");
  ASSERT_NE(dusk, nullptr);
  lkMissionLightingFilterData filter;
  roundTrip(dusk, filter);
  EXPECT_TRUE(filter.mParams.cinematicFilter);
  EXPECT_EQ(filter.mParams.lightingIntensity, 0.75f);
  // The tolerance of 1 / 255 allows for colour channels sent in 8 bits; the plain floats here must
  // come back exactly.
  EXPECT_NEAR(filter.mParams.lightingFilter.blue, 0.6f, 1.0f / 255);
  EXPECT_EQ(filter.mParams.cinematicFilterAmount, 2.0f);
  EXPECT_EQ(filter.mParams.cinematicFilterReferenceIntensity, 0.5f);
  EXPECT_NEAR(filter.mParams.cinematicFilterReferenceColor.green, 0.4f, 1.0f / 255);
}

TEST_F(LightObjectTest, EveryLightClassGhostsToTheClient)
{
  eval("datablock fxLightData(Plain) { LightOn = true; };");
  eval("datablock lkLightObjectData(Dyn) { LightOn = true; };");
  eval("datablock lkMissionLightingFilterData(Warm) { LightingFilter = \"1 0.5 0.5 1\"; };");
  eval("new fxLight(A) { dataBlock = Plain; position = \"1 2 3\"; IconSize = 4; Enable = false; };");
  eval("new lkLightObject(B) { dataBlock = Dyn; position = \"4 5 6\"; ParticleColorAttenuation = 0.5; };");
  eval("new volumeLight(C) { dataBlock = Dyn; Xextent = 3; ShootDistance = 9; SubdivideU = 4;"
       " FootColour = \"1 0 0 0.5\"; Texture = \"common/lighting/corona\"; };");
  eval("new fxSunLight(D) { SunAzimuth = 45; SunElevation = 60; RedKeys = \"AB\"; ElevationTime = 3;"
       " LockToRealSun = false; BlendMode = 1; AnimSize = true; };");
  eval("new lkMissionLightingFilter(E) { dataBlock = Warm; position = \"7 8 9\"; };");
  eval("datablock lkUniversalStaticLightData(Baked) { StaticLight = true; Radius = 12; };");
  eval("new lkUniversalStaticLight(F) { dataBlock = Baked; position = \"2 2 2\"; };");
  // The objects exist before the connection does, so their first update has to carry the whole
  // state, not just changes.
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();

  fxLight *a = waitForGhost(find<fxLight>("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getPosition(), Point3F(1, 2, 3));
  EXPECT_EQ(a->mIconSize, 4.0f);
  EXPECT_FALSE(a->isEnabled());
  lkLightObject *b = waitForGhost(find<lkLightObject>("B"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mParticleColorAttenuation, 0.5f);
  EXPECT_EQ(b->getEmitterIndex(), -1);
  volumeLight *c = waitForGhost(find<volumeLight>("C"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mXextent, 3.0f);
  EXPECT_EQ(c->mSubdivideU, 4);
  EXPECT_STREQ(c->mTextureName, "common/lighting/corona");
  EXPECT_NEAR(c->mFootColour.alpha, 0.5f, 1.0f / 255);
  // The ghost's box must follow from the fields it received: ShootDistance 9 becomes the top.
  EXPECT_FLOAT_EQ(c->getObjBox().max.z, 9.0f);
  fxSunLight *d = waitForGhost(find<fxSunLight>("D"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mSunAzimuth, 45.0f);
  EXPECT_EQ(d->mSunElevation, 60.0f);
  EXPECT_STREQ(d->mKeys[0], "AB");
  // Keys and times are arrays by channel: the red keys are in slot 0 and the elevation time is in
  // slot 5.
  EXPECT_EQ(d->mTime[5], 3.0f);
  EXPECT_FALSE(d->mLockToRealSun);
  EXPECT_EQ(d->mBlendMode, 1);
  EXPECT_TRUE(d->mUse[fxSunLight::SizeChannel]);
  lkMissionLightingFilter *e = waitForGhost(find<lkMissionLightingFilter>("E"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getPosition(), Point3F(7, 8, 9));
  lkUniversalStaticLight *f = waitForGhost(find<lkUniversalStaticLight>("F"));
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->getLightObjectData(), nullptr);
  EXPECT_TRUE(f->getLightObjectData()->mStaticLight);
  EXPECT_EQ(f->getPosition(), Point3F(2, 2, 2));
  // The server's object and its ghost share one sim here, so a count of 1 shows that just one of
  // the two joined.
  SimSet *filters = dynamic_cast<SimSet *>(Sim::findObject("lkMissionLightingFilterSet"));
  ASSERT_NE(filters, nullptr);
  EXPECT_EQ(filters->size(), 1u) << "only the client's copy joins";

  // Updates follow: a setter on the server reaches the ghost.
  callMethod(find<volumeLight>("C"), {"setXextent", "10"});
  EXPECT_FLOAT_EQ(find<volumeLight>("C")->getObjBox().max.x, 10.0f) << "the box grows at once";
  ASSERT_TRUE(frameUntil([&] { return c->mXextent == 10.0f; }));
  // The wait for the sun flare below also gives this colour change frames to arrive before the
  // foot colour is checked.
  callMethod(find<volumeLight>("C"), {"settailColour", "0", "0", "0", "0"});
  callMethod(find<fxSunLight>("D"), {"setSunElevation", "100"});
  // The elevation crosses as it was set, 100; folding it past the zenith is left to sunDirection.
  ASSERT_TRUE(frameUntil([&] { return d->mSunElevation == 100.0f; }));
  EXPECT_NEAR(c->mFootColour.red, 1.0f, 1e-6f) << "the tail setter leaves the foot";
  callMethod(find<fxLight>("A"), {"setEnable", "1"});
  ASSERT_TRUE(frameUntil([&] { return a->isEnabled(); }));
}

// ---- volume light and sun flare ------------------------------------------------------

TEST_F(LightObjectTest, VolumeLightCurtainsAndClamps)
{
  eval("datablock lkLightObjectData(Dyn) { LightOn = true; };");
  eval("new volumeLight(Shaft) { dataBlock = Dyn; Xextent = 6; Yextent = 4; lpDistance = 8; ShootDistance = 15; };");
  volumeLight *shaft = find<volumeLight>("Shaft");
  ASSERT_NE(shaft, nullptr);
  // The script does not set SubdivideU, so 32 is its default.
  EXPECT_EQ(shaft->curtainSteps(), 32);
  Point3F low, high;
  shaft->curtainEnds(32, low, high);
  // The first curtain (j = N) starts at x = hx and runs away from (0, 0, -L).
  Point3F expected = Point3F(3, -2, 8);
  // The direction (3, -2, 8) has length sqrt(77), about 8.775, so 15 units along it from (3, -2,
  // 0) end near x = 8.13 and z = 13.68.
  expected.normalize();
  expected = Point3F(3, -2, 0) + expected * 15.0f;
  EXPECT_NEAR(low.x, expected.x, 1e-4f);
  EXPECT_NEAR(low.z, expected.z, 1e-4f);
  shaft->curtainEnds(0, low, high);
  EXPECT_LT(low.x, -3.0f) << "the last at x = -hx spreads outward";
  callMethod(shaft, {"setSubdivideU", "0"});
  EXPECT_EQ(shaft->curtainSteps(), 1) << "below 1 draws one step";
  callMethod(shaft, {"setSubdivideU", "-5"});
  EXPECT_EQ(shaft->curtainSteps(), 1);
}

TEST_F(LightObjectTest, SunFlareOrbitAndKeys)
{
  // The flare must not follow the real sun, or its own angles would have no effect.
  eval("new fxSunLight(Sun1) { LockToRealSun = false; };");
  fxSunLight *sun = find<fxSunLight>("Sun1");
  ASSERT_NE(sun, nullptr);
  struct Case {
    F32 azimuth, elevation;
    F32 wantAzimuth, wantElevation;
  };
  // An elevation past 90 goes over the top: 100 becomes 180 - 100 = 80 and the azimuth turns by
  // 180, from 10 to 190. In the same way -100 becomes -80, and 200 + 180 wraps to 20. An elevation
  // of 45 is left as it is.
  const Case cases[] = {{10, 100, 190, 80}, {200, -100, 20, -80}, {30, 45, 30, 45}};
  for (const Case &c : cases) {
    sun->mSunAzimuth = c.azimuth;
    sun->mSunElevation = c.elevation;
    Point3F want;
    mVectorFromAngles(want, mDegToRad(c.wantAzimuth), mDegToRad(c.wantElevation));
    const Point3F got = sun->sunDirection();
    EXPECT_NEAR(got.x, want.x, 1e-5f) << c.elevation;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << c.elevation;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << c.elevation;
  }
  // "AZA" over 5 s: the maximum size at 2.5 s.
  sun->mUse[fxSunLight::SizeChannel] = true;
  sun->resetAnimation();
  // Here animate takes a step in seconds, not a point in time as fxLight does. The second step
  // ends the 5 s cycle at key A, the minimum size of 0.5.
  sun->animate(2.5f);
  EXPECT_NEAR(sun->getCurrentSize(), 1.0f, 1e-4f);
  sun->animate(2.5f);
  EXPECT_NEAR(sun->getCurrentSize(), 0.5f, 1e-4f);
  // Colour animated with separate keys but no green keys: Colour, not red.
  sun->mUse[fxSunLight::ColourChannel] = true;
  sun->mSingleColourKeys = false;
  sun->mKeys[1] = StringTable->insert("");
  sun->mColour.set(0.2f, 0.4f, 0.6f, 1);
  sun->resetAnimation();
  sun->animate(1.0f);
  EXPECT_EQ(sun->getCurrentColour(), ColorF(0.2f, 0.4f, 0.6f, 1));
  // Green keys shorter than red are read within their own string.
  sun->mKeys[0] = StringTable->insert("AAAAZ");
  sun->mKeys[1] = StringTable->insert("Z");
  sun->mKeys[2] = StringTable->insert("AZ");
  sun->resetAnimation();
  // Red's five keys set the pace: 4.9 s falls between keys 3 and 4. Green's one key and blue's two
  // have ended by then, so both hold Z; on its own timing blue would give 0.98.
  sun->animate(4.9f);
  EXPECT_NEAR(sun->getCurrentColour().green, 1.0f, 1e-4f);
  EXPECT_NEAR(sun->getCurrentColour().blue, 1.0f, 1e-4f);
  // Times: a script time of 0 is ignored, a field time of 0 is clamped.
  callMethod(sun, {"setColourTime", "0"});
  EXPECT_EQ(sun->mTime[0], 5.0f);
  // Fields written directly bypass the setter's check, so resetAnimation is where a time of 0
  // becomes 0.1 and blend mode 3 becomes 0.
  sun->mTime[1] = 0.0f;
  sun->mBlendMode = 3;
  sun->resetAnimation();
  EXPECT_EQ(sun->mTime[1], 0.1f);
  EXPECT_EQ(sun->mBlendMode, 0);
}

} // namespace
