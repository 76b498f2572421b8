// The game's script functions without a display, and the script constants.
#include <cmath>
#include <set>
#include <string>

#include "console/sim/simBase.h"
#include "game/demoGame.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/mainInternal.h"
#include "game/tsCliff.h"
#include "gameTestEnv.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "platform/platform.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sim/sceneObject.h"

namespace {

// Runs the game's script functions by name with text arguments, next to some of the C++ functions
// around them, and compares what they return or the state they leave behind. The cases cover
// player names and mark-up stripping, the camera's zoom, the container search, version texts, mode
// switches and script constants. Much of that state is global, such as the field of view, the
// connection to the server and the render switch, so tests set or restore it around their checks.
// Those on engine hooks install the engine services first.
struct NameCase {
  const char *in;
  const char *out;
};

TEST(StrToPlayerName, KeepsSixteenCleanCharactersWithSingleSeparators)
{
  // The first separator of a run stays, so "a _b" keeps its space. The cut at 16 comes before
  // mark-up is removed: Bob with the spush and spop tags around it is exactly 7 + 3 + 6 = 16
  // characters and goes in whole.
  const NameCase cases[] = {
      {"  __a,,b  c.d", "ab cd"},
      {"", ""},
      {" _ _ ", ""},
      {"Tom's `best`", "Toms best"},
      {"a__b", "a_b"},
      {"a _b", "a b"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},
      {"a\tb\x01" "c", "abc"},
      // Mark-up is removed after the copy.
      {"<spush>Bob<spop>", "Bob"},
      {"<br>Bob", "<br>Bob"},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(call({"strToPlayerName", c.in}), c.out);
  }
}

TEST(StripControlChars, RemovesTheValidLookAndLayoutTags)
{
  // A bad argument keeps a tag in the text: a colour needs six digits, and a font size passes at
  // 14 and 64 but not at 0 or 65. A closing link tag goes even when its opening tag was refused
  // and stays.
  const NameCase cases[] = {
      {"<color:FF0000>red<just:center>word", "redword"},
      {"keep<br>this", "keep<br>this"},
      {"<color:FF000080>x", "<color:FF000080>x"},
      {"<color:FF00>x", "<color:FF00>x"},
      {"<font:Arial:14>x<font:Arial:0>y<font:Arial:65>z", "x<font:Arial:0>y<font:Arial:65>z"},
      {"<font:Arial:64>x", "x"},
      {"<a:gamelink1>go</a>", "go"},
      {"<a:http://x>go</a>", "<a:http://x>go"},
      {"<lmargin%:10><rmargin:300><clip:40>c</clip><div:1><tab:10,20>t", "ct"},
      {"<bitmap:ui/x>b<bitmapk:ui/y>", "b<bitmapk:ui/y>"},
      {"<shadow:1:1><sbreak><tag:3>s", "<shadow:1:1>s"},
      {"<unknown>and<", "<unknown>and<"},
      {"line\nbreak\ttab", "linebreaktab"},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    // Strips in the string's own buffer. The string object keeps its old length, so the result is
    // read as a C string up to the new terminator.
    GuiMLTextCtrl::stripControlChars(text.data());
    EXPECT_STREQ(text.c_str(), c.out);
  }
}

// ---- field of view -----------------------------------------------------------------------

// A connection whose camera takes any FOV it is given.
struct CameraConnection : GameConnection {
  F32 fov = 90.0f;
  bool valid = true;
  F32 clampTo = 179.0f;
  bool getControlCameraFov(F32 *out) override
  {
    *out = fov;
    return true;
  }
  bool setControlCameraFov(F32 value) override
  {
    fov = value > clampTo ? clampTo : value;
    return true;
  }
  bool isValidControlCameraFov(F32 value) override { return valid; }
};

class FovTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The field of view and the zoom speed outlive a test, so each begins at rest at 90 degrees
    // with 500 ms per 90 degrees.
    setCameraFovImmediate(90.0f);
    call({"setZoomSpeed", "500"});
    updateCameraFov();
  }
  void TearDown() override { GameConnection::setConnectionToServer(nullptr); }
};

TEST_F(FovTest, SettingsAreClamped)
{
  call({"setZoomSpeed", "5000"});
  EXPECT_EQ(getCameraZoomSpeed(), 2000);
  call({"setZoomSpeed", "-3"});
  EXPECT_EQ(getCameraZoomSpeed(), 0);
  call({"setFov", "200"});
  EXPECT_FLOAT_EQ(getTargetCameraFov(), 179.0f);
  call({"setFov", "0.5"});
  EXPECT_FLOAT_EQ(getTargetCameraFov(), 1.0f);
}

TEST_F(FovTest, TheZoomTakesItsSpeedPerNinetyDegrees)
{
  CameraConnection camera;
  GameConnection::setConnectionToServer(&camera);
  call({"setFov", "200"}); // 179: 89 degrees at 500 ms per 90
  Platform::advanceTime(250);
  updateCameraFov();
  // 250 of 500 ms is half of 90 degrees, so 45 are added; the camera and the script variable get
  // the same value.
  EXPECT_FLOAT_EQ(getCurrentCameraFov(), 90.0f + 45.0f);
  EXPECT_FLOAT_EQ(camera.fov, 135.0f);
  EXPECT_FLOAT_EQ(Con::getFloatVariable("cameraFov"), 135.0f);
  // 500 x 89 / 90 ms in all: 494.4; 244.4 after the first step.
  Platform::advanceTime(244);
  updateCameraFov();
  EXPECT_LT(getCurrentCameraFov(), 179.0f);
  // 494 ms make 88.92 of the 89 degrees; one more would make 89.1, which is held to the target.
  Platform::advanceTime(1);
  updateCameraFov();
  EXPECT_FLOAT_EQ(getCurrentCameraFov(), 179.0f);
  Platform::advanceTime(100);
  updateCameraFov();
  EXPECT_FLOAT_EQ(getCurrentCameraFov(), 179.0f);
}

TEST_F(FovTest, ZoomingOutStopsAtTheTarget)
{
  call({"setFov", "30"});
  Platform::advanceTime(400); // a 72-degree step would pass 30
  updateCameraFov();
  EXPECT_FLOAT_EQ(getCurrentCameraFov(), 30.0f);
}

TEST_F(FovTest, ACameraThatRefusesTheFovEndsTheZoomAtItsOwn)
{
  CameraConnection camera;
  camera.valid = false;
  camera.clampTo = 100.0f;
  GameConnection::setConnectionToServer(&camera);
  // 100 ms are worth 18 degrees, so the zoom asks for 108 and the camera holds at 100. That
  // becomes the target too; otherwise the zoom would keep pushing towards 170.
  call({"setFov", "170"});
  Platform::advanceTime(100);
  updateCameraFov();
  EXPECT_FLOAT_EQ(getCurrentCameraFov(), 100.0f);
  EXPECT_FLOAT_EQ(getTargetCameraFov(), 100.0f);
}

TEST_F(FovTest, ImmediateSpeedAndDefaults)
{
  call({"setZoomSpeed", "0"});
  call({"setFov", "60"});
  Platform::advanceTime(1);
  updateCameraFov();
  EXPECT_FLOAT_EQ(getCurrentCameraFov(), 60.0f);
  // At rest the default becomes the target as well; during a zoom it waits.
  call({"setDefaultFov", "75"});
  EXPECT_FLOAT_EQ(getTargetCameraFov(), 75.0f);
  call({"setZoomSpeed", "500"});
  // The target is 75 while the view still stands at 60, so a zoom is under way and the new default
  // leaves the target alone.
  call({"setDefaultFov", "80"});
  EXPECT_FLOAT_EQ(getTargetCameraFov(), 75.0f);
}

TEST(CameraQuery, NeedsAConnectionWithACamera)
{
  CameraQuery query;
  EXPECT_FALSE(processCameraQuery(&query));
  MatrixF transform;
  Point3F velocity;
  EXPECT_FALSE(getCameraTransform(&transform, &velocity));

  struct Camera : GameConnection {
    bool getControlCameraTransform(F32, MatrixF *out) override
    {
      out->identity();
      return true;
    }
    bool getControlCameraFov(F32 *out) override
    {
      *out = 90.0f;
      return true;
    }
  } camera;
  GameConnection::setConnectionToServer(&camera);
  ASSERT_TRUE(processCameraQuery(&query));
  EXPECT_FLOAT_EQ(query.nearPlane, 1.0f);
  EXPECT_FLOAT_EQ(query.farPlane, 1000.0f); // no sky
  // The camera gives degrees and the query radians: 90 becomes half of pi.
  EXPECT_FLOAT_EQ(query.fov, 3.14159265f / 2.0f);
  GameConnection::setConnectionToServer(nullptr);
}

// ---- container search ---------------------------------------------------------------------

struct Placed : SceneObject {
  Placed(U32 mask, F32 x, F32 y, F32 z)
  {
    mTypeMask = mask;
    MatrixF transform(true);
    transform.setColumn(3, Point3F(x, y, z));
    setTransform(transform);
    // The search returns ids, and an object gets its id by registering.
    registerObject();
    gServerContainer.addObject(this);
  }
  ~Placed() override
  {
    gServerContainer.removeObject(this);
    unregisterObject();
  }
};

TEST(ContainerSearch, FindsObjectsOfTheMaskInTheBoxThenRunsDry)
{
  Placed near(4, 1, 1, 0);
  Placed far(4, 50, 0, 0);
  Placed other(8, 0, 0, 0);

  // The negative x size still finds the near object, so its sign does not matter. The far one lies
  // outside the box, and the other has mask 8.
  const std::string first = call({"containerFindFirst", "4", "0 0 0", "-2", "2", "2"});
  EXPECT_EQ(first, std::to_string(near.getId()));
  EXPECT_EQ(call({"containerFindNext"}), "");
  EXPECT_EQ(call({"containerFindNext"}), "");

  // Mask 12 is 4 + 8, so all three match. A braced list is evaluated from left to right, which
  // runs the first search before the two calls that continue it; the set leaves the order of the
  // results open.
  std::set<std::string> both = {call({"containerFindFirst", "12", "0 0 0", "60", "2", "2"}),
                                call({"containerFindNext"}), call({"containerFindNext"})};
  EXPECT_EQ(both, (std::set<std::string>{std::to_string(near.getId()), std::to_string(far.getId()),
                                         std::to_string(other.getId())}));
  EXPECT_EQ(call({"containerFindFirst", "16", "0 0 0", "60", "60", "60"}), "");
}

// ---- version texts and constants ----------------------------------------------------------

TEST(GameScriptFunctions, VersionTexts)
{
  EXPECT_EQ(call({"getVersionNumber"}), "1500");
  EXPECT_EQ(call({"getVersionString"}), "Brookfen Tarrowin 0.0");
  EXPECT_EQ(call({"getBuildString"}), "Release");
  EXPECT_EQ(call({"isDebugBuild"}), "0");
  EXPECT_EQ(call({"KVGEditorMode"}), "0");
  // "Mmm dd yyyy at hh:mm:ss"
  const std::string compiled = call({"getCompileTimeString"});
  // 11 characters of date, 4 for the word between and 8 of time make 23, and the first colon
  // stands at 11 + 4 + 2 = 17.
  ASSERT_EQ(compiled.size(), 23u);
  EXPECT_EQ(compiled.substr(11, 4), " at ");
  EXPECT_EQ(compiled[17], ':');
}

TEST(GameScriptFunctions, GameAndBuildModeFollowTheBuildModeSwitch)
{
  for (const char *mode : {"true", "0", "1", "false"}) {
    SCOPED_TRACE(mode);
    const bool build = std::string(mode) == "true" || std::string(mode) == "1";
    call({"KVGSetBuildMode", mode});
    EXPECT_EQ(call({"KVGBuildMode"}), build ? "1" : "0");
    EXPECT_EQ(call({"KVGGameMode"}), build ? "0" : "1");
  }
}

// The engine main gives 3-D views the client scene's visible distance,
// scaled by "$pref::visibleDistanceMod", as their far plane.
TEST(GameScriptFunctions, AViewsFarPlaneIsTheClientScenesScaledVisibleDistance)
{
  EngineMain::installEngineServices();
  ASSERT_NE(GuiTSCtrl::smVisibleDistance, nullptr);
  // A scene graph that was already there is used and left in place; only one made here is
  // destroyed.
  const bool made = !gClientSceneGraph;
  if (made)
    createSceneGraphs();
  gClientSceneGraph->setVisibleDistance(600.0f);
  Con::setFloatVariable("$pref::visibleDistanceMod", 0.5f);
  EXPECT_FLOAT_EQ(GuiTSCtrl::smVisibleDistance(), 300.0f);
  Con::setFloatVariable("$pref::visibleDistanceMod", 1.0f);
  EXPECT_FLOAT_EQ(GuiTSCtrl::smVisibleDistance(), 600.0f);
  // A scale that is not a number counts as 1, so the distance stays finite.
  Con::setVariable("$pref::visibleDistanceMod", "nan");
  EXPECT_FLOAT_EQ(GuiTSCtrl::smVisibleDistance(), 600.0f);
  Con::setFloatVariable("$pref::visibleDistanceMod", 1.0f);
  if (made) {
    destroySceneGraphs();
    // Without a client scene the view keeps its camera's far plane.
    EXPECT_EQ(GuiTSCtrl::smVisibleDistance(), 0.0f);
  }
}

TEST(GameScriptFunctions, AMissionLoadMeasuresItsCliffsAfresh)
{
  EngineMain::installEngineServices();
  gCliffMaxHeight = 57.5f;
  call({"KVGStartMissionLoad"});
  EXPECT_EQ(gCliffMaxHeight, 0.0f);
  call({"KVGStopMissionLoad"});
}

// The scene graph's frame follows the game's render switch (KVGRender).
TEST(GameScriptFunctions, TheSceneFollowsTheGamesRenderSwitch)
{
  EngineMain::installEngineServices();
  ASSERT_NE(SceneGraph::hooks().gameRenderOn, nullptr);
  const bool saved = GuiCanvas::smRender;
  GuiCanvas::smRender = false;
  EXPECT_FALSE(SceneGraph::hooks().gameRenderOn());
  GuiCanvas::smRender = true;
  EXPECT_TRUE(SceneGraph::hooks().gameRenderOn());
  GuiCanvas::smRender = saved;
}

TEST(GameScriptConstants, TypeMasksAreDistinctSingleBitsAndTheFamiliesHaveTheirValues)
{
  EngineMain::registerScriptConstants();
  const char *const masks[] = {
      "Static",    "GameBase",  "ShapeBase", "DecalManager", "Environment", "Terrain",   "Water",
      "Interior",  "Player",    "PhysicalZone", "ShadowCaster", "Component", "Game",     "Resource",
      "Camera",    "Building",  "Character", "Prop",         "Task",        "Command",   "Cliff",
      "SpawnPoint", "Combat",   "Portrait",  "Walking"};
  U32 seen = 0;
  for (const char *mask : masks) {
    // The single-bit test also lets 0 through, as an undefined constant would read; the check of
    // the sum catches that, as the 25 names must fill 25 bits.
    const U32 bit = U32(Con::getIntVariable((std::string("$TypeMasks::") + mask + "ObjectType").c_str()));
    EXPECT_EQ(bit & (bit - 1), 0u) << mask;
    EXPECT_EQ(seen & bit, 0u) << mask;
    seen |= bit;
  }
  // Bits 0 to 25 without 2097152, which is bit 21 and belongs to none of the names.
  EXPECT_EQ(seen, (1u << 26) - 1 - 2097152u);
  EXPECT_EQ(Con::getIntVariable("$TypeMasks::DefaultObjectType", -1), 0);

  const std::pair<const char *, S32> spots[] = {
      {"$Audio:TypeMax", 32},
      {"$Resource::QuestCount", 11}, {"$Resource::BaseCount", 11}, {"$Resource::Mission9", 21},
      {"$Resource::Count", 22},     {"$INV_INVALID", -1},        {"$INV_SLOTCOUNT", 6},
      {"$Water::Free", 3},          {"$Sort::End", 9},           {"$DisasterStack::Pop", 2},
  };
  // Here -1 is a real value in the table, so the default has to be another one.
  for (const auto &[name, value] : spots)
    EXPECT_EQ(Con::getIntVariable(name, -99), value) << name;
}

} // namespace
