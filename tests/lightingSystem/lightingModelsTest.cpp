// The six lighting models: their registry and script functions, the
// attenuation, reach and box test of each, and the GL light calls the light
// manager makes for one lit object (through a recording GL binding).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightingModels.h"
#include "platform/platformGL.h"
#include "sim/sceneObject.h"

namespace {

// The order here is the registry order: the tests below use one index for a name in this table and
// for the model from lkLightingModels::at(), so 4 is near linear in both. A reordered registry
// fails the first test and makes the attenuation table below compare the wrong models.
const char *const c_names[] = {
    "LK - Original Stock (Vovedero Doro)",     "LK - Original Advanced (Vovedero Doro)",
    "LK - Inverse Square (Vovedero Doro)",     "LK - Inverse Square Fast Falloff (Vovedero Doro)",
    "LK - Near Linear (Vovedero Doro)",        "LK - Near Linear Fast Falloff (Vovedero Doro)",
};

class LightingModels : public ::testing::Test {
protected:
  // Runs once before the first test of the suite. The console may already be active when other
  // suites share the process, so it is initialised only if it is not.
  static void SetUpTestSuite()
  {
    if (!Con::isActive())
      Con::init();
  }
};

// Runs a console function by name, with argv[0] holding the name as scripts do. A null argument
// means none and gives an argument count of 1; an empty string would still be passed as an
// argument.
std::string call(const char *function, const char *argument = nullptr)
{
  const char *argv[2] = {function, argument};
  return Con::executeFunction(argument ? 2 : 1, argv);
}

TEST_F(LightingModels, RegistryAndScriptFunctions)
{
  ASSERT_EQ(lkLightingModels::count(), 6u);
  for (U32 i = 0; i < 6; ++i) {
    EXPECT_STREQ(lkLightingModels::at(i)->getName(), c_names[i]);
    EXPECT_EQ(lkLightingModels::find(c_names[i]), lkLightingModels::at(i));
    EXPECT_EQ(call("lkLightingModelName", std::to_string(i).c_str()), c_names[i]);
  }
  EXPECT_EQ(call("lkLightingModelCount"), "6");
  // 6 is one past the last index and -1 lies below the first. Both must give an empty name.
  EXPECT_EQ(call("lkLightingModelName", "6"), "");
  EXPECT_EQ(call("lkLightingModelName", "-1"), "");
  // Unknown, empty, null and differently cased names give the stock model.
  for (const char *name : {"nothing", "", static_cast<const char *>(nullptr), "lk - near linear (vovedero doro)"})
    EXPECT_EQ(lkLightingModels::find(name), lkLightingModels::stock());
}

// White, so that a channel of a lighting result is the attenuation times the angle term. The
// position is not set here: the tests that pass {10, 0, 0} as a point 10 away count on the light
// being at the origin.
LightInfo pointLight(F32 radius, LightInfo::Type type = LightInfo::Point)
{
  LightInfo light;
  light.mType = type;
  light.mRadius = radius;
  light.mColor.set(1, 1, 1, 1);
  return light;
}

// Checks each model against one table for radius 10. Attenuation is 1 / (constant + linear * d +
// quadratic * d^2): for model 3 at d = 10 that is 1 / (1 + 0.1 * 100) = 1 / 11.
TEST_F(LightingModels, AttenuationReachAndBoxTest)
{
  struct Case {
    U32 model;
    F32 constant, linear, quadratic; // for radius 10
    F32 attenuationAt10;             // distance 10 from the light
    // The distance at which attenuation falls to 1 / 10 (low) or about 1 / 255 (high), except for
    // model 1, whose reach is the radius. Model 2 low: 1 + 0.01 * d^2 = 10 gives d = sqrt(900) =
    // 30.
    F32 reachLow, reachHigh;         // getMaxRadius(true / false, false)
    // Agrees with the high reach: model 0 reaches about 160 and so the box at 100, while model 3
    // stops near 50 and does not.
    bool reachesBoxAt100;            // a unit box 100 away
  };
  const Case cases[] = {
      {0, 0, 0, 0.01f, 1.0f, std::sqrt(1000.0f), std::sqrt(25500.447f), true},
      {1, 0, 0.6f, 0, 1.0f / 6.0f, 10.0f, 10.0f, false},
      {2, 1, 0, 0.01f, 0.5f, std::sqrt(900.0f), std::sqrt(25400.447f), true},
      {3, 1, 0, 0.1f, 1.0f / 11.0f, std::sqrt(90.0f), std::sqrt(2540.0447f), false},
      {4, 1, 0.1f, 0, 0.5f, 90.0f, 2540.0447f, true},
      {5, 1, 1.0f, 0, 1.0f / 11.0f, 9.0f, 254.00447f, true},
  };
  for (const Case &c : cases) {
    lkLightingModel *model = lkLightingModels::at(c.model);
    LightInfo light = pointLight(10);
    // The queries that follow depend on the light set here, so each setState is paired with a
    // resetState before the model takes another light.
    model->setState(&light);
    const Point3F f = model->getAttenuationFactors();
    EXPECT_FLOAT_EQ(f.x, c.constant) << c_names[c.model];
    EXPECT_FLOAT_EQ(f.y, c.linear) << c_names[c.model];
    EXPECT_FLOAT_EQ(f.z, c.quadratic) << c_names[c.model];
    EXPECT_NEAR(model->getAttenuation(&light, {10, 0, 0}), c.attenuationAt10, 1e-5f) << c_names[c.model];
    EXPECT_NEAR(model->getMaxRadius(true, false), c.reachLow, 1e-2f) << c_names[c.model];
    if (c.model != 1) {
      EXPECT_NEAR(model->getMaxRadius(false, false), c.reachHigh, 1e-1f) << c_names[c.model];
    }
    EXPECT_EQ(model->canLightBox(Box3F(100, -0.5f, -0.5f, 101, 0.5f, 0.5f)), c.reachesBoxAt100) << c_names[c.model];
    EXPECT_TRUE(model->canLightBox(Box3F(5, -0.5f, -0.5f, 6, 0.5f, 0.5f))) << c_names[c.model];
    model->resetState();
    EXPECT_FALSE(model->isStateSet());

    // Directional lights: half attenuation, a reach of 1000000, every box.
    LightInfo sun;
    sun.mType = LightInfo::Vector;
    model->setState(&sun);
    EXPECT_EQ(model->getAttenuation(&sun, {5, 5, 5}), 0.5f) << c_names[c.model];
    EXPECT_EQ(model->getMaxRadius(true, true), 1000000.0f) << c_names[c.model];
    EXPECT_TRUE(model->canLightBox(Box3F(1e5f, 1e5f, 1e5f, 1e5f + 1, 1e5f + 1, 1e5f + 1)));
    model->resetState();
  }
  // The advanced model's reach by its own factors, when asked to.
  lkLightingModel *advanced = lkLightingModels::advanced();
  LightInfo light = pointLight(10);
  advanced->setState(&light);
  // The linear factor is 0.6, so 0.6 * d = 10 gives d = 16.67, further than the radius of 10 that
  // the same model reports when the second argument is false.
  EXPECT_NEAR(advanced->getMaxRadius(true, true), 10.0f / 0.6f, 1e-4f);
  advanced->resetState();
  // No radius: all factors 0, the attenuation stops at 1 / 0.000001.
  LightInfo none = pointLight(0);
  lkLightingModels::stock()->setState(&none);
  // The tolerance is wide because 0.000001 has no exact float value, so its inverse misses one
  // million slightly.
  EXPECT_NEAR(lkLightingModels::stock()->getAttenuation(&none, {5, 0, 0}), 1e6f, 1.0f);
  // With a quadratic factor of 0 there is no distance to solve for; the reach must come out as 0
  // and not as infinity.
  EXPECT_EQ(lkLightingModels::stock()->getMaxRadius(true, false), 0.0f);
  lkLightingModels::stock()->resetState();
}

TEST_F(LightingModels, LightMapPointLighting)
{
  // Near linear at d = r: 1 / (1 + 1) = 0.5 on a surface facing the light.
  LightInfo light = pointLight(10);
  light.mLightingModelName = c_names[4];
  lkLightingModel *model = lkLightingModels::find(light.mLightingModelName);
  model->setState(&light);
  // Called after setState and before the first calculateLighting, for both models tested here.
  model->prepareLightCalculation();
  ColorF diffuse(0, 0, 0, 0), ambient(0, 0, 0, 0);
  Point3F toLight;
  // The point lies 10 below the light with its normal straight up, so the angle term is 1 and only
  // the attenuation is left. toLight comes back as a unit vector, hence z = 1 and not 10.
  model->calculateLighting({0, 0, -10}, {0, 0, 1}, diffuse, ambient, toLight);
  EXPECT_NEAR(diffuse.red, 0.5f, 1e-5f);
  EXPECT_NEAR(toLight.z, 1.0f, 1e-6f);
  // Facing away: nothing, the outputs stay as they were.
  diffuse.set(0.25f, 0.25f, 0.25f, 0.25f);
  model->calculateLighting({0, 0, -10}, {0, 0, -1}, diffuse, ambient, toLight);
  EXPECT_EQ(diffuse.red, 0.25f);
  model->resetState();

  // Advanced: 1 - d^2 / r^2 inside the radius, nothing at or beyond it.
  lkLightingModel *advanced = lkLightingModels::advanced();
  // The light still names the near linear model, but the name matters only to find(). A model set
  // up directly applies its own formula.
  advanced->setState(&light);
  advanced->prepareLightCalculation();
  diffuse.set(0, 0, 0, 0);
  // d = 5 and r = 10: 1 - 25 / 100 = 0.75.
  advanced->calculateLighting({0, 0, -5}, {0, 0, 1}, diffuse, ambient, toLight);
  EXPECT_NEAR(diffuse.red, 0.75f, 1e-5f);
  diffuse.set(0, 0, 0, 0);
  advanced->calculateLighting({0, 0, -10}, {0, 0, 1}, diffuse, ambient, toLight);
  EXPECT_EQ(diffuse.red, 0.0f);
  advanced->resetState();
}

// ---- the recording GL binding ----------------------------------------------------

struct GLCall {
  std::string name;
  // target is the GL light, the capability or the material face, and stays 0 for glLightModelfv,
  // which has none. pname is 0 for enable and disable.
  GLenum target = 0, pname = 0;
  // Empty for enable and disable, one value for glLightf, three for a spot direction and four for
  // the other vector calls.
  std::vector<F32> values;
};

// Replaces seven entries of the global GL table while it lives, so that light calls are stored in
// order instead of reaching GL. The lambdas capture nothing and find the recorder through current,
// so only one recorder may exist at a time.
struct RecordingGL {
  // The table is copied before the body overwrites its entries; the destructor needs the original
  // ones.
  RecordingGL() : saved(gGL)
  {
    current = this;
    gGL.glEnable_.active = [](GLenum cap) { current->calls.push_back({"glEnable", cap, 0, {}}); };
    gGL.glDisable_.active = [](GLenum cap) { current->calls.push_back({"glDisable", cap, 0, {}}); };
    gGL.glLightfv_.active = [](GLenum light, GLenum pname, const GLfloat *v) {
      // A spot direction has three components. Copying four would read past the end of the
      // caller's array.
      const U32 n = (pname == GL_SPOT_DIRECTION) ? 3 : 4;
      current->calls.push_back({"glLightfv", light, pname, std::vector<F32>(v, v + n)});
    };
    gGL.glLightf_.active = [](GLenum light, GLenum pname, GLfloat v) {
      current->calls.push_back({"glLightf", light, pname, {v}});
    };
    gGL.glLightModelfv_.active = [](GLenum pname, const GLfloat *v) {
      current->calls.push_back({"glLightModelfv", 0, pname, std::vector<F32>(v, v + 4)});
    };
    gGL.glMaterialfv_.active = [](GLenum face, GLenum pname, const GLfloat *v) {
      current->calls.push_back({"glMaterialfv", face, pname, std::vector<F32>(v, v + 4)});
    };
  }
  ~RecordingGL()
  {
    gGL = saved;
    current = nullptr;
  }
  // Returns the first matching call, or null if there was none, which the tests also use to show
  // that a call was not made. The pointer leads into calls, so recording another call may
  // invalidate it.
  const GLCall *find(const char *name, GLenum target, GLenum pname) const
  {
    for (const GLCall &c : calls)
      if (c.name == name && c.target == target && c.pname == pname)
        return &c;
    return nullptr;
  }
  // Whether the capability is enabled after the calls so far.
  bool enabled(GLenum cap) const
  {
    // Capabilities count as off until enabled, and the last call wins. The name has to be compared
    // too, because glLightfv and glLightf records carry the same GL_LIGHT0 + i as their target.
    bool on = false;
    for (const GLCall &c : calls)
      if (c.target == cap && (c.name == "glEnable" || c.name == "glDisable"))
        on = c.name == "glEnable";
    return on;
  }
  GLFunctionTable saved;
  std::vector<GLCall> calls;
  static RecordingGL *current;
};
RecordingGL *RecordingGL::current = nullptr;

// Follows a directional light, a near linear point light and a spot through setupObjectLights and
// checks the GL state each one produces, then that resetLights undoes it.
TEST_F(LightingModels, GLLightsOfOneLitObject)
{
  LightManager manager;
  LightInfo sun;
  sun.mType = LightInfo::Vector;
  sun.mDirection.set(0, 0, -1);
  sun.mColor.set(1, 1, 1, 1);
  sun.mAmbient.set(0.3f, 0.3f, 0.3f, 1);
  // Slot 1 holds the sun for objects. It competes for the best light list without being among the
  // lights given to addLight.
  manager.setSpecialLight(1, &sun);
  LightInfo lamp = pointLight(4);
  lamp.mPos.set(1, 2, 3);
  lamp.mLightingModelName = c_names[4]; // near linear
  LightInfo spot = pointLight(6, LightInfo::Spot);
  spot.mPos.set(0, 0, 4);
  // mDirection points against the beam: GL receives the negated vector (0, 0, -1).
  spot.mDirection.set(0, 0, 1); // the beam runs down
  spot.mSpotAngle = 50;
  // The plane passes through the lamp at z = 4 and faces down: a point at z = 1 gives -1 + 4 = 3,
  // on the lit side.
  spot.mSpotPlane.set(0, 0, -1, 4);
  // The manager keeps the pointer, not a copy, as the comparison with &lamp below shows, so the
  // lights must stay alive and in place while it uses them.
  manager.addLight(&lamp);
  manager.addLight(&spot);

  // Created after the lights are registered and before setupObjectLights, so the record starts
  // with the calls under test.
  RecordingGL gl;
  manager.setupObjectLights(Box3F(-1, -1, -1, 1, 1, 1));
  ASSERT_EQ(manager.getBestLightList().size(), 3u);
  EXPECT_TRUE(gl.enabled(GL_LIGHTING));
  const GLCall *modelAmbient = gl.find("glLightModelfv", 0, GL_LIGHT_MODEL_AMBIENT);
  ASSERT_TRUE(modelAmbient);
  // GL's default global ambient is 0.2 per channel. It must be cleared, or it would add to the
  // ambient that the lights bring themselves.
  EXPECT_EQ(modelAmbient->values, (std::vector<F32>{0, 0, 0, 0}));
  // Each chosen light in its own GL light, by its model.
  for (U32 i = 0; i < 3; ++i) {
    const GLenum l = GLenum(GL_LIGHT0 + i);
    EXPECT_TRUE(gl.enabled(l)) << i;
    // The order of the best list is not assumed; each entry is recognised by its type or address
    // and checked against the GL light of the same index.
    const LightInfo *light = manager.getBestLightList()[i];
    const GLCall *position = gl.find("glLightfv", l, GL_POSITION);
    const GLCall *diffuse = gl.find("glLightfv", l, GL_DIFFUSE);
    ASSERT_TRUE(position && diffuse) << i;
    if (light->mType == LightInfo::Vector) {
      // A fourth component of 0 makes the GL light directional, with the vector pointing to the
      // light, so the sun's direction (0, 0, -1) is negated. The point light below has 1 there,
      // which makes it a position.
      EXPECT_EQ(position->values, (std::vector<F32>{0, 0, 1, 0})) << "directional, towards the light";
      // The ambient's share: 1 - (0.3 + 0.3 + 0.3) / 3.
      EXPECT_NEAR(diffuse->values[0], 0.7f, 1e-5f);
      EXPECT_NEAR(gl.find("glLightfv", l, GL_AMBIENT)->values[0], 0.3f, 1e-6f);
      EXPECT_EQ(gl.find("glLightf", l, GL_LINEAR_ATTENUATION)->values[0], 1.0f);
      // 180 is GL's value for a light without a cone.
      EXPECT_EQ(gl.find("glLightf", l, GL_SPOT_CUTOFF)->values[0], 180.0f);
    } else if (light == &lamp) {
      EXPECT_EQ(position->values, (std::vector<F32>{1, 2, 3, 1}));
      EXPECT_EQ(gl.find("glLightf", l, GL_CONSTANT_ATTENUATION)->values[0], 1.0f);
      // The near linear model's linear factor is 1 / radius, here 1 / 4.
      EXPECT_FLOAT_EQ(gl.find("glLightf", l, GL_LINEAR_ATTENUATION)->values[0], 0.25f);
      EXPECT_EQ(gl.find("glLightf", l, GL_QUADRATIC_ATTENUATION)->values[0], 0.0f);
      EXPECT_EQ(gl.find("glLightfv", l, GL_AMBIENT)->values, (std::vector<F32>{0, 0, 0, 0}));
      EXPECT_FALSE(gl.find("glLightfv", l, GL_SPOT_DIRECTION));
    } else {
      ASSERT_EQ(light, &spot);
      EXPECT_EQ(gl.find("glLightfv", l, GL_SPOT_DIRECTION)->values, (std::vector<F32>{0, 0, -1}));
      // mSpotAngle is the full cone, while GL measures the cutoff from the axis: 50 / 2 = 25.
      EXPECT_EQ(gl.find("glLightf", l, GL_SPOT_CUTOFF)->values[0], 25.0f);
      // The spot names no model and so gets the stock one, whose quadratic factor is 1 / radius^2
      // = 1 / 6^2.
      EXPECT_FLOAT_EQ(gl.find("glLightf", l, GL_QUADRATIC_ATTENUATION)->values[0], 1.0f / 36.0f);
    }
  }
  EXPECT_FALSE(gl.enabled(GL_LIGHT3));

  // After the draw everything is put back.
  manager.resetLights();
  EXPECT_FALSE(gl.enabled(GL_LIGHTING));
  for (U32 i = 0; i < 8; ++i)
    EXPECT_FALSE(gl.enabled(GLenum(GL_LIGHT0 + i))) << i;
  EXPECT_TRUE(manager.getBestLightList().empty());
  // Two, not three, because the sun sits in a special slot.
  EXPECT_EQ(manager.getLights().size(), 2u) << "the frame's lights stay";
  const GLCall *materialAmbient = nullptr;
  // Keeps the last match, unlike find(), which gives the first: what counts is the value the
  // material is left with after the reset.
  for (const GLCall &c : gl.calls)
    if (c.name == "glMaterialfv" && c.pname == GL_AMBIENT)
      materialAmbient = &c;
  ASSERT_TRUE(materialAmbient);
  EXPECT_EQ(materialAmbient->values, (std::vector<F32>{0, 0, 0, 0}));
}

TEST_F(LightingModels, AtMostEightGLLights)
{
  LightManager manager;
  // Filled to its final size before any address is taken. Growing the vector later would leave the
  // manager with dangling pointers.
  std::vector<LightInfo> lights(12, pointLight(5));
  for (U32 i = 0; i < lights.size(); ++i) {
    lights[i].mPos.set(F32(i) * 0.1f, 0, 2);
    manager.addLight(&lights[i]);
  }
  // Above GL's eight lights on purpose, so that the limit of the list (10) and that of the GL
  // lights (8) can be told apart.
  Con::setIntVariable("$pref::LightManager::lkMaxBestLights", 10);
  RecordingGL gl;
  manager.setupObjectLights(Box3F(-1, -1, -1, 1, 1, 1));
  EXPECT_EQ(manager.getBestLightList().size(), 10u) << "no sun: the black object sun scores 0";
  for (U32 i = 0; i < 8; ++i)
    EXPECT_TRUE(gl.enabled(GLenum(GL_LIGHT0 + i))) << i;
  // Loading a light sends its position once, so the count of GL_POSITION calls is the number of
  // lights loaded. It would also catch calls for a ninth light, which the enable checks do not
  // cover.
  U32 loaded = 0;
  for (const GLCall &c : gl.calls)
    loaded += c.name == "glLightfv" && c.pname == GL_POSITION;
  EXPECT_EQ(loaded, 8u);
  manager.resetLights();
}

} // namespace

namespace {

// An object standing on ground of a light-map sample, in zone 0 or in an
// interior's zone.
struct LitObject : SceneObject {
  // The sample stands for the light map's colour under the object, so no terrain or interior is
  // needed.
  LitObject(bool outdoors, const ColorF &sample)
  {
    mNumCurrZones = 1;
    mZone = outdoors ? 0 : 4;
    mGroundLightCurrent = sample;
  }
  // Read by the objectZone hook that the test installs. 0 means outdoors; 4 is just some interior
  // zone.
  S32 mZone;
};

// Runs one object through the combinations of its lighting fields and checks which sun the manager
// builds for it, then the fallback to the plain sun and the boost for selected objects.
TEST_F(LightingModels, AnObjectsOwnLightingFieldsMakeItsSun)
{
  LightManager manager;
  LightInfo sun;
  sun.mType = LightInfo::Vector;
  sun.mDirection.set(0, 0.6f, -0.8f);
  sun.mColor.set(0.8f, 0.7f, 0.6f, 1);
  sun.mAmbient.set(0.2f, 0.2f, 0.2f, 1);
  manager.setSpecialLight(1, &sun);
  // The hooks are shared by the whole process, so a copy is kept and put back at the end.
  const LightingHooks saved = lightingHooks();
  // The cast holds because the objects lit in this test are LitObjects.
  lightingHooks().objectZone = [](SceneObject *object, U32) { return static_cast<LitObject *>(object)->mZone; };
  const ColorF sample(0.6f, 0.4f, 0.2f, 1), custom(0.4f, 0.2f, 1.0f, 1);
  const Point3F down(0, 0, -1);
  // Halving covers alpha as well: 1 becomes 0.5.
  const ColorF none(0, 0, 0, 0), halfSample(0.3f, 0.2f, 0.1f, 0.5f), halfCustom(0.2f, 0.1f, 0.5f, 0.5f);
  // The sun's colour loaded into GL: less the ambient's share, 1 - 0.6 / 3.
  const ColorF sunDiffuse(0.64f, 0.56f, 0.48f, 1);
  struct Case {
    const char *what;
    bool ground, outdoors, receiveSun, receiveLM, customAmbient, customForSelf;
    // False when the object's sun comes out black and is left out of the best list; the expected
    // values after it are then not checked.
    bool kept;
    LightInfo::Type type;
    Point3F direction;
    ColorF color, ambient;
    ColorF selfIllumination; // after the GL lights loaded
  };
  // The ground sample wins over custom ambient lighting, as the second case shows. Vector suns
  // reach self-illumination less the ambient's share: 0.3 * (1 - (0.3 + 0.2 + 0.1) / 3) = 0.24 in
  // the first case. Ambient suns pass their ambient on whole.
  const Case cases[] = {
      {"the ground sample outdoors", true, true, true, false, false, false, true, LightInfo::Vector,
       sun.mDirection, halfSample, halfSample, ColorF(0.24f, 0.16f, 0.08f, 1)},
      {"the ground sample indoors", true, false, false, false, true, false, true, LightInfo::Ambient, down,
       halfSample, halfSample, halfCustom},
      {"custom ambient lighting", false, true, true, false, true, false, true, LightInfo::Ambient, down, halfCustom,
       halfCustom, halfCustom},
      {"the sun's light", false, true, true, false, false, false, true, LightInfo::Vector, sun.mDirection,
       sun.mColor, sun.mAmbient, sunDiffuse},
      {"the sun by the light map, indoors: from above", false, false, true, true, false, false, true,
       LightInfo::Vector, down, ColorF(0.48f, 0.32f, 0.16f, 0.8f), sun.mAmbient, ColorF(0.384f, 0.256f, 0.128f, 1)},
      {"custom ambient for self-illumination leaves the sun", false, true, true, false, true, true, true,
       LightInfo::Vector, sun.mDirection, sun.mColor, sun.mAmbient, halfCustom},
      {"no sun: the light map alone", false, true, false, true, false, false, true, LightInfo::Ambient, down,
       halfSample, halfSample, halfSample},
      {"no sun, no light map: unlit", false, true, false, false, false, false, false, LightInfo::Ambient, down, none,
       none, none},
  };
  // Alpha is not compared, so the alpha values in the table are not checked.
  auto near = [](const ColorF &a, const ColorF &b) {
    return std::fabs(a.red - b.red) < 1e-5f && std::fabs(a.green - b.green) < 1e-5f &&
           std::fabs(a.blue - b.blue) < 1e-5f;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (bool adaptive : {true, false}) {
      LitObject object(c.outdoors, sample);
      object.mDirectionalGroundLight = c.ground;
      object.receiveSunLight = c.receiveSun;
      object.receiveLMLighting = c.receiveLM;
      object.useCustomAmbientLighting = c.customAmbient;
      object.customAmbientSelfIllumination = c.customForSelf;
      object.customAmbientLighting = custom;
      object.useAdaptiveSelfIllumination = adaptive;
      // This colour is static and would otherwise carry over from the previous round, letting a
      // case pass on an old value.
      LightManager::smSelfIlluminationColor.set(0, 0, 0, 1);
      // One recorder per round: it starts with an empty record and gives the real table back at
      // the end of the loop body.
      RecordingGL gl;
      manager.setupObjectLights(&object);
      EXPECT_EQ(LightManager::smAdaptiveSelfIllumination, adaptive);
      if (!c.kept) {
        EXPECT_TRUE(manager.getBestLightList().empty()) << "a black object sun scores 0";
        // The reset is needed on this path too, before the next object is set up.
        manager.resetLights();
        continue;
      }
      ASSERT_EQ(manager.getBestLightList().size(), 1u);
      // Refers to a light the manager owns through its list, so it is used only before resetLights
      // empties that list.
      const LightInfo &objectSun = *manager.getBestLightList()[0];
      EXPECT_EQ(objectSun.mType, c.type);
      EXPECT_EQ(objectSun.mDirection, c.direction);
      // A directional light still gets a position, far back along its direction: (0, 0, -1) gives
      // (0, 0, 10000).
      EXPECT_EQ(objectSun.mPos, objectSun.mDirection * -10000.0f);
      EXPECT_TRUE(near(objectSun.mColor, c.color));
      EXPECT_TRUE(near(objectSun.mAmbient, c.ambient));
      EXPECT_TRUE(gl.enabled(GL_LIGHT0));
      // Loading a directional light gives its GL colour (a Vector light's
      // diffuse, an Ambient light's ambient) to self-illumination unless
      // custom ambient lighting is on.
      if (adaptive) {
        EXPECT_TRUE(near(LightManager::smSelfIlluminationColor, c.selfIllumination));
      }
      manager.resetLights();
    }
  }
  // Without an object sun the objects are lit by the sun.
  manager.setSpecialLight(1, nullptr);
  // Slot 0 holds the plain sun, used once slot 1 is empty.
  manager.setSpecialLight(0, &sun);
  LitObject object(true, sample);
  object.mDirectionalGroundLight = false;
  RecordingGL gl;
  manager.setupObjectLights(&object);
  ASSERT_EQ(manager.getBestLightList().size(), 1u);
  EXPECT_TRUE(near(manager.getBestLightList()[0]->mColor, sun.mColor));
  manager.resetLights();
  // Selected (bit 0) or under the mouse (bit 1): the ambient a quarter up.
  for (U8 flags : {1, 2, 3}) {
    SCOPED_TRACE(int(flags));
    object.setSelectionFlags(flags);
    manager.setupObjectLights(&object);
    ASSERT_EQ(manager.getBestLightList().size(), 1u);
    // 0.2 + 0.25 = 0.45 in each channel. Flags 3 sets both bits and must give the same value, so
    // the boost is added once and not per bit.
    EXPECT_TRUE(near(manager.getBestLightList()[0]->mAmbient, ColorF(0.45f, 0.45f, 0.45f, 1)));
    EXPECT_TRUE(near(manager.getBestLightList()[0]->mColor, sun.mColor));
    manager.resetLights();
  }
  lightingHooks() = saved;
}

} // namespace
