// The floating HUD in a real OpenGL window: health bars over a walking
// settler, a target control whose target goes while its panel draws, the
// resource info's rows, the minimap sending the camera where it is clicked,
// a selected settler's portrait (also through a HUD camera state) and the fog
// layers across texture loss.
// The stored images (data/hud_*.png) are remade with
// KV_GAMEUI_WRITE_REFERENCE=1 test_gameUI --gtest_filter=HudFrameTest.*
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cameraTestEnv.h"

#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "platform/event.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/UI/cCmpGodCam.h"
#include "game/UI/cCmpPortraitCam.h"
#include "game/HUD/kvHud.h"
#include "game/HUD/kvHudStates.h"
#include "game/UI/kvControl.h"
#include "game/UI/kvGodCamera.h"
#include "game/UI/kvGuiTarget.h"
#include "game/UI/kvMinimap.h"
#include "game/UI/kvPortraitCamera.h"
#include "game/UI/cCmpMinimapCam.h"
#include "game/UI/kvResourceInfo.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "support/glFrame.h"

using namespace KVG;

namespace {

// The expected pixel positions in these tests and the stored reference images are tied to this
// window size.
constexpr S32 c_width = 800, c_height = 600;

// A health bar that counts its draws.
class CountingBar : public KVHealthBar {
public:
  void RenderTarget(Point2I offset) override
  {
    ++draws;
    KVHealthBar::RenderTarget(offset);
  }
  S32 draws = 0;
};

// Text measures of a fixed font: 6 pixels a character, 10 high.
class FixedInfo : public KVResourceInfo {
protected:
  // A fixed width per character makes the expected layout plain arithmetic, independent of the
  // fonts on the machine: "12" is 12 pixels wide.
  S32 TextWidth(const char *text) override { return S32(dStrlen(text)) * 6; }
  S32 TextHeight(const char *) override { return 10; }
};

class HudFrameTest : public CameraTest {
protected:
  void SetUp() override
  {
    CameraTest::SetUp();
    // The skip returns from SetUp before anything that needs a window is made. TearDown still runs
    // after it, which is why mOpened is set only once the window is open.
    if (!glFrame::openWindow(c_width, c_height, "kvgame hud window"))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    mOpened = true;
    TextureManager::create();
    // The process id in the folder's name keeps test programs running at the same time from
    // overwriting or deleting each other's pictures.
    mFolder = std::filesystem::temp_directory_path() / ("kv_hudframe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder);
    eval("datablock KVGameObjData(FrameSettler) { healthMax = 100; sightRange = 10; };");
  }
  void TearDown() override
  {
    // Icons and fog layers are static and would live on into the next test. Later tests expect the
    // first icon they add to get index 0, and one expects to start without fog layers, so both are
    // dropped here.
    KVResourceInfo::ClearIcons();
    KVMinimap::DestroyFogLayers();
    // The objects holding textures go before the textures, those before the window.
    CameraTest::TearDown();
    if (mOpened) {
      TextureManager::destroy();
      glFrame::closeWindow();
      std::filesystem::remove_all(mFolder);
    }
  }

  std::string picture(const char *name, U32 w, U32 h, ColorI colour)
  {
    GBitmap bitmap(w, h);
    for (U32 y = 0; y < h; ++y)
      for (U32 x = 0; x < w; ++x)
        bitmap.setColor(x, y, colour);
    // Returns the full path, because the tests put it into script data blocks or hand it to calls
    // that load the image by name.
    const std::string path = (mFolder / name).string();
    EXPECT_TRUE(glFrame::writePng(bitmap, path));
    return path;
  }

  KVGameObj *makeSettler(const Point3F &at, S32 team)
  {
    KVGameObj *object = new KVGameObj;
    // The data block and the team are set before registration and the position after it. The block
    // must already exist under this name; SetUp creates it.
    object->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("FrameSettler")));
    object->SetTeam(team);
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    object->setPosition(at);
    return object;
  }

  // "PlayGui" straight down from 100 over the origin.
  void makePlayView()
  {
    KVControl *view = new KVControl;
    ASSERT_TRUE(view->registerObjectWithName("PlayGui"));
    Sim::getRootGroup()->addObject(view);
    const F64 n = 1.0, f = 1000.0, aspect = F64(c_width) / c_height;
    // The matrix is stored by columns, and the -100 in the last one puts the eye 100 units above
    // the origin. The projection sees 100 units up from the middle at that distance, which is 300
    // pixels, and the aspect term makes it the same across. One ground unit is therefore 3 pixels,
    // and the origin falls on (400, 300).
    const F64 modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
    const F64 projection[16] = {1 / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
    // Starting at the bottom edge with a negative height turns y over, so projected points come
    // out in GUI coordinates with y growing downwards.
    const S32 viewport[4] = {0, c_height, c_width, -c_height};
    view->setSavedState(modelview, projection, viewport);
  }

  void clear()
  {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.2f, 0.2f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The dgl layer keeps drawing state of its own. Resetting it and setting the clip rectangle to
    // the whole window keeps one frame's state from leaking into the next.
    dglResetRenderState();
    dglSetClipRect(RectI(0, 0, c_width, c_height));
  }

  GBitmap *grab()
  {
    // The back buffer is read before the swap, since its contents are undefined afterwards. The
    // caller owns the returned bitmap and deletes it.
    GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
    Video::swapBuffers();
    return frame;
  }

  ::testing::AssertionResult matches(const GBitmap &frame, const char *name)
  {
    bool wrote = false;
    // The reference comes from the test data folder, while the path for this run's frame lies in
    // the temporary folder that TearDown removes.
    return glFrame::matchesReference(frame, std::string(KV_TEST_DATA_DIR) + "/" + name,
                                     (mFolder / (std::string("shot_") + name)).string(), 8, 0.002,
                                     "KV_GAMEUI_WRITE_REFERENCE", &wrote);
  }

  // A god camera on the local client's connection, and a canvas whose
  // content holds the minimap in its lower right.
  void minimapScene()
  {
    makeMap(256, 120);
    makeGround(0.0f);
    Con::setVariable("KVGodCamera::ZoomLevel0", "60 45 0");
    KVGodCamera *camera = makeGodCamera("MinimapGod");
    mClient = connectLocal();
    GameConnection *server = GameConnection::getLocalClientConnection();
    ASSERT_EQ(callFunction({"LoadGodCameras", server->getIdString()}), "1");
    mGod = camera->GetGodCamera();
    // A failed ASSERT returns only from this helper and not from the test that called it, so the
    // test has to check HasFatalFailure before it uses mGod, mCanvas or mMinimap.
    ASSERT_NE(mGod, nullptr);
    ASSERT_EQ(GameConnection::getLocalClientConnection()->getCameraObject(), camera);

    // The minimap in the lower right of the canvas's content; the click comes
    // in as the platform's mouse events and the canvas routes it.
    eval("if (!isObject(GuiDefaultProfile)) new GuiControlProfile(GuiDefaultProfile) { fontType = \"\"; };"
         "new GuiControlProfile(HudModalProfile) { modal = true; fontType = \"\"; };"
         "new GuiControl(HudScreen) { Profile = HudModalProfile; Extent = \"800 600\";"
         "  new KVMinimap(HudMinimap) { Profile = HudModalProfile; Position = \"600 400\"; Extent = \"128 128\"; }; };");
    mCanvas = new GuiCanvas;
    ASSERT_TRUE(mCanvas->registerObjectWithName("Canvas"));
    // The engine reaches the canvas through this global as well as by its name. endMinimapScene
    // sets it back to null, so it does not point at a deleted canvas afterwards.
    Canvas = mCanvas;
    GuiControl *content = dynamic_cast<GuiControl *>(Sim::findObject("HudScreen"));
    mMinimap = dynamic_cast<KVMinimap *>(Sim::findObject("HudMinimap"));
    ASSERT_NE(content, nullptr);
    ASSERT_NE(mMinimap, nullptr);
    mCanvas->setContent(content);
    // As the HUD's minimap state draws it.
    mMinimap->SetRenderRect(RectI(600, 400, 128, 128));
  }
  void endMinimapScene()
  {
    mCanvas->deleteObject();
    Canvas = nullptr;
    mClient->deleteObject();
  }

  CCmpGodCam *mGod = nullptr;
  GuiCanvas *mCanvas = nullptr;
  KVMinimap *mMinimap = nullptr;
  GameConnection *mClient = nullptr;
  bool mOpened = false;
  std::filesystem::path mFolder;
};

ColorI at(const GBitmap &frame, S32 x, S32 y)
{
  ColorI c;
  frame.getColor(U32(x), U32(y), c);
  return c;
}

} // namespace

TEST_F(HudFrameTest, AHealthBarFollowsAWalkingSettler)
{
  makePlayView();
  KVGameObj *settler = makeSettler(Point3F(0, 0, 0), 1);
  settler->SetHealth(50.0f);
  CountingBar *bar = new CountingBar;
  bar->mTarget = S32(settler->getId());
  bar->mForcedExtent.set(42, 8);
  bar->mHealthPosition.set(0, 0);
  bar->mHealthExtent.set(40, 6);
  ASSERT_TRUE(bar->registerObject());
  Sim::getRootGroup()->addObject(bar);

  clear();
  bar->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
  GBitmap *before = grab();
  ASSERT_NE(before, nullptr);

  // The settler walks 60 units east; the frame is drawn once it got there.
  settler->MoveToDestination(Point2F(60, 0), 60.0f, 0);
  for (S32 step = 0; step < 20 && settler->IsMoving(); ++step)
    settler->StepFrame(0.25f);
  ASSERT_FALSE(settler->IsMoving());
  clear();
  bar->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
  GBitmap *after = grab();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(bar->draws, 2);

  // Half health: a filled left half, a black right half, at the settler.
  const S32 oldX = 380, newX = 380 + S32(60.0f * 300.0f / 100.0f), y = 298;
  const ColorI background = at(*before, 10, 10);
  EXPECT_GT(at(*before, oldX + 3, y).green, 100) << "filled part where the settler stood";
  EXPECT_EQ(at(*before, oldX + 36, y), ColorI(0, 0, 0)) << "the empty part is black";
  EXPECT_EQ(at(*before, newX + 3, y), background);
  EXPECT_EQ(at(*after, oldX + 3, y), background) << "the bar left the old place";
  EXPECT_GT(at(*after, newX + 3, y).green, 100) << "and follows the settler";
  EXPECT_GT(glFrame::differingShare(*before, *after, 8), 0.0);
  EXPECT_TRUE(matches(*before, "hud_bar_before.png"));
  EXPECT_TRUE(matches(*after, "hud_bar_after.png"));
  delete before;
  delete after;
}

TEST_F(HudFrameTest, ATargetControlWhoseTargetWentIsDeletedAfterThePanelsPass)
{
  makePlayView();
  KVGameObj *a = makeSettler(Point3F(-30, 0, 0), 1);
  KVGameObj *b = makeSettler(Point3F(0, 0, 0), 1);
  KVGameObj *c = makeSettler(Point3F(30, 0, 0), 1);
  GuiControl *panel = new GuiControl;
  ASSERT_TRUE(panel->registerObject());
  Sim::getRootGroup()->addObject(panel);
  std::vector<CountingBar *> bars;
  for (KVGameObj *target : {a, b, c}) {
    CountingBar *bar = new CountingBar;
    bar->mTarget = S32(target->getId());
    bar->mForcedExtent.set(22, 6);
    bar->mHealthExtent.set(20, 4);
    ASSERT_TRUE(bar->registerObject());
    panel->addObject(bar);
    bars.push_back(bar);
  }
  // The id is kept because the control will be deleted during the test. Its pointer in bars is not
  // used after that; lookups by id give null instead.
  const SimObjectId middle = bars[1]->getId();
  b->deleteObject();

  // A panel's own walk over its children, without any hold of the engine.
  clear();
  // The size is read again on every turn. If a control left the list during its own onRender, the
  // next sibling would move into its slot and be passed over, so a control without a target may
  // only ask to be deleted.
  for (U32 i = 0; i < panel->size(); ++i)
    static_cast<GuiControl *>(panel->at(i))->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
  EXPECT_EQ(bars[0]->draws, 1);
  EXPECT_EQ(bars[2]->draws, 1) << "the sibling after the one that went is drawn";
  EXPECT_EQ(panel->size(), 3u) << "nothing leaves the list while the panel walks it";
  ASSERT_NE(Sim::findObjectById(middle), nullptr);
  EXPECT_TRUE(Sim::findObjectById(middle)->isDeletePending());

  // A second pass before the event draws the others again and not it.
  for (U32 i = 0; i < panel->size(); ++i)
    static_cast<GuiControl *>(panel->at(i))->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
  EXPECT_EQ(bars[2]->draws, 2);

  // The deletion waits as a simulation event. Advancing the time runs it, and the control then
  // leaves both the id table and the panel, whose size drops from 3 to 2.
  Sim::advanceTime(1);
  EXPECT_EQ(Sim::findObjectById(middle), nullptr);
  EXPECT_EQ(panel->size(), 2u);
  Video::swapBuffers();
}

TEST_F(HudFrameTest, TheResourceInfoLaysItsEntriesOutInCentredRows)
{
  makePlayView();
  KVGameObj *hut = makeSettler(Point3F(0, 0, 0), 1);
  const S32 wood = KVResourceInfo::AddIcon(picture("wood.png", 8, 8, ColorI(160, 100, 40)).c_str(), 0.6f, 0.4f, 0.2f);
  const S32 gold = KVResourceInfo::AddIcon(picture("gold.png", 8, 8, ColorI(250, 220, 0)).c_str(), 1.0f, 0.9f, 0.0f);
  ASSERT_EQ(wood, 0);
  ASSERT_EQ(gold, 1);
  // An icon that cannot be loaded returns -1 and takes no index, so the count stays at 2.
  EXPECT_EQ(KVResourceInfo::AddIcon((mFolder / "none.png").string().c_str(), 1, 1, 1), -1);
  EXPECT_EQ(KVResourceInfo::GetIconCount(), 2);

  eval("function KVResourceInfo::OnStart(%this) { $starts = $starts + 1; }");
  Con::setVariable("starts", "0");
  FixedInfo *info = new FixedInfo;
  info->mTarget = S32(hut->getId());
  info->mForcedExtent.set(8, 8);
  ASSERT_TRUE(info->registerObject());
  Sim::getRootGroup()->addObject(info);
  EXPECT_FALSE(info->UpdateTarget()) << "nothing to show without entries";
  EXPECT_EQ(Con::getIntVariable("starts"), 0);

  // "+5 wood", "-12 gold", and entries of unknown icons, ignored.
  for (const char *data : {"5 0", "-12 1", "3 -1", "7 2", "9 99", "0 0"})
    callMethod(info, {"setFieldValue", "addResourceData", data});
  ASSERT_EQ(info->GetEntries().size(), 3);
  EXPECT_STREQ(info->GetEntries()[1].sign, "-");
  EXPECT_STREQ(info->GetEntries()[1].amount, "12");
  EXPECT_STREQ(info->GetEntries()[2].sign, "+");
  EXPECT_STREQ(info->GetEntries()[2].amount, "0");

  ASSERT_TRUE(info->Layout());
  EXPECT_EQ(Con::getIntVariable("starts"), 1);
  // Row one: (6 + 6 + 1 + 1 + 8) + 5 + (6 + 12 + 1 + 1 + 8) = 55; row two
  // holds the third entry (22 wide), centred: (55 - 22) / 2.
  EXPECT_EQ(info->getExtent(), Point2I(55, 10 + 20));
  EXPECT_EQ(info->GetLastRowOffset(), 16);
  EXPECT_EQ(info->GetTextHeight(), 10);

  // One more entry makes two full rows: no offset, OnStart again; the text
  // height is not measured again, so the height is the rows' and icons'.
  callMethod(info, {"setFieldValue", "addResourceData", "2 1"});
  ASSERT_TRUE(info->Layout());
  EXPECT_EQ(Con::getIntVariable("starts"), 2);
  // The second row is now 22 + 5 + 22 = 49 pixels wide and still narrower than the 55 of the
  // first, yet it is not shifted: centring applies to a row with entries missing and not to a
  // short full one.
  EXPECT_EQ(info->GetLastRowOffset(), 0);
  EXPECT_EQ(info->getExtent(), Point2I(55, 20));

  // Placed over the hut, drawn, and left where it stood when the hut goes.
  clear();
  info->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
  GBitmap *frame = grab();
  ASSERT_NE(frame, nullptr);
  const Point2I topLeft = info->getPosition();
  // The 55 by 20 control is centred on the hut's point at (400, 300), with 55 / 2 cut down to 27,
  // so its corner is at (373, 290).
  EXPECT_EQ(topLeft, Point2I(400 - 55 / 2, 300 - 10));
  // The first icon begins after the sign, the amount and two spacings of 1, which is 6 + 6 + 1 + 1
  // = 14 pixels in. The further 4 reaches the middle of its 8 pixels.
  EXPECT_EQ(at(*frame, topLeft.x + 14 + 4, topLeft.y + 6 + 4), ColorI(160, 100, 40)) << "the first icon";
  // The second entry's icon after "-", "12" and the spacings.
  EXPECT_EQ(at(*frame, topLeft.x + 22 + 5 + 20 + 4, topLeft.y + 6 + 4), ColorI(250, 220, 0)) << "the second icon";
  delete frame;
  hut->deleteObject();
  // Unlike a health bar, the resource info outlives its target. UpdateTarget still succeeds and
  // the last known place is used again.
  ASSERT_TRUE(info->UpdateTarget());
  info->RestoreBounds();
  EXPECT_EQ(info->getPosition(), topLeft);
  info->deleteObject();
}

TEST_F(HudFrameTest, AClickOnTheMinimapSendsTheCameraThere)
{
  minimapScene();
  ASSERT_FALSE(HasFatalFailure());
  CCmpGodCam *god = mGod;
  GuiCanvas *canvas = mCanvas;
  KVMinimap *minimap = mMinimap;
  auto input = [canvas](U16 type, F32 value, U8 action = 0) {
    InputEvent event;
    event.deviceType = InputDevice::Mouse;
    event.objectType = type;
    event.objectInstance = type == InputObject::Button ? U16(KeyCode::FirstButton) : 0;
    event.action = action;
    event.value = value;
    canvas->processInputEvent(&event);
  };
  auto click = [&](S32 x, S32 y) {
    // Mouse axis events carry a movement and not a position, so the distance from the present
    // cursor is sent. The button is then pressed and released at the new place.
    input(InputObject::XAxis, F32(x - canvas->getCursorPos().x));
    input(InputObject::YAxis, F32(y - canvas->getCursorPos().y));
    input(InputObject::Button, 1.0f, InputAction::Make);
    input(InputObject::Button, 0.0f, InputAction::Break);
  };

  // The 128 pixel minimap shows 256 units, which is 2 units per pixel, with north at the top.
  // Pixel (96, 32) is 32 right of and 32 above the middle, giving (64, 64).
  const Point2F expected = minimap->MinimapToWorld(600 + 96, 400 + 32); // the upper right quarter
  EXPECT_NEAR(expected.x, 64.0f, 0.01f);
  EXPECT_NEAR(expected.y, 64.0f, 0.01f);
  click(600 + 96, 400 + 32);
  EXPECT_NEAR(god->GetTarget().x, expected.x, 0.01f);
  EXPECT_NEAR(god->GetTarget().y, expected.y, 0.01f);
  EXPECT_FALSE(god->IsMovingToPos()) << "the minimap moves the camera without a flight";
  // A click beside the minimap leaves the camera.
  click(300, 300);
  EXPECT_NEAR(god->GetTarget().x, expected.x, 0.01f);

  // Travel disabled: clicks do nothing.
  callMethod(minimap, {"DisableTravel"});
  // The same click is made with travel disabled and then enabled. Only the second may move the
  // camera to (-64, -64), which shows that the switch held back the first click and not the
  // click's position.
  click(600 + 32, 400 + 96);
  EXPECT_NEAR(god->GetTarget().x, expected.x, 0.01f);
  callMethod(minimap, {"EnableTravel"});
  click(600 + 32, 400 + 96);
  EXPECT_NEAR(god->GetTarget().x, -64.0f, 0.01f);
  EXPECT_NEAR(god->GetTarget().y, -64.0f, 0.01f);
  endMinimapScene();
  Video::swapBuffers();
}

TEST_F(HudFrameTest, ASelectedSettlersPortraitShows)
{
  makeMap(256, 120);
  const std::string own = picture("own.png", 16, 20, ColorI(200, 30, 30));
  const std::string neutral = picture("neutral.png", 16, 20, ColorI(30, 30, 200));
  eval(("datablock KVGameObjData(PortraitSettler) { healthMax = 10; portraitImage = \"" + own +
        "\"; portraitImageNeutral = \"" + neutral + "\"; };")
           .c_str());
  CCmpPortraitCam *camera = dynamic_cast<CCmpPortraitCam *>(mObjects->CreateComponent(CID_PORTCAM));
  ASSERT_NE(camera, nullptr);
  // The portrait depends on the settler's team: team 1 gets the red portraitImage and team 0 the
  // blue portraitImageNeutral.
  const struct {
    S32 team;
    ColorI colour;
  } rows[] = {{1, {200, 30, 30}}, {0, {30, 30, 200}}};
  for (const auto &row : rows) {
    KVGameObj *settler = new KVGameObj;
    settler->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("PortraitSettler")));
    settler->SetTeam(row.team);
    ASSERT_TRUE(settler->registerObject());
    Sim::getRootGroup()->addObject(settler);
    ASSERT_TRUE(camera->SetTarget(S32(settler->getId())));
    ASSERT_TRUE(camera->HasPortraitBitmap()) << row.team;
    // With a 2-D portrait the 3-D portrait camera does not move.
    const Point3F rendered = camera->GetRenderPosition();
    camera->Update(0.032f, nullptr);
    EXPECT_EQ(camera->GetRenderPosition(), rendered);

    clear();
    // Bitmaps are drawn multiplied by the current modulation colour. A tint left from earlier
    // drawing would spoil the exact colour comparison below.
    dglClearBitmapModulation();
    dglDrawBitmapStretch(camera->GetPortraitTexture(), RectI(700, 20, 64, 80));
    GBitmap *frame = grab();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(at(*frame, 732, 60), row.colour) << row.team;
    if (row.team == 1) {
      EXPECT_TRUE(matches(*frame, "hud_portrait.png"));
    }
    delete frame;
    settler->deleteObject();
  }
  // The component was made directly through the object manager and belongs to no camera object, so
  // the test gives it back itself.
  mObjects->DestroyComponent(camera);
}

// A HUD camera state shows its camera's portrait picture untinted; without a
// portrait camera, a target or a camera it shows its base image in the item's
// colour.
TEST_F(HudFrameTest, ACameraStateShowsThePortraitOfItsCamerasTarget)
{
  makeMap(256, 120);
  const std::string own = picture("state_own.png", 16, 20, ColorI(200, 30, 30));
  const std::string white = picture("state_base.png", 4, 4, ColorI(255, 255, 255));
  eval(("datablock KVGameObjData(StateSettler) { healthMax = 10; portraitImage = \"" + own + "\"; };").c_str());
  KVGodCamera *camera = makeGodCamera("PortraitView");
  camera->SetCameraMode(3); // the portrait camera
  CCmpPortraitCam *portrait = dynamic_cast<CCmpPortraitCam *>(camera->GetCameraComponent());
  ASSERT_NE(portrait, nullptr);
  KVGameObj *settler = new KVGameObj;
  settler->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("StateSettler")));
  settler->SetTeam(1);
  ASSERT_TRUE(settler->registerObject());
  Sim::getRootGroup()->addObject(settler);
  ASSERT_TRUE(portrait->SetTarget(S32(settler->getId())));
  ASSERT_TRUE(portrait->HasPortraitBitmap());
  eval(("if (!isObject(GuiDefaultProfile)) new GuiControlProfile(GuiDefaultProfile) { fontType = \"\"; };"
        "new KVCameraState(PortraitState) { camera = PortraitView; imagePath = \"" + white + "\"; };"
        "new KVHud(PortraitPanel) { position = \"0 0\"; extent = \"200 200\";"
        "  new KVSpecial(PortraitItem) { position = \"10 10\"; extent = \"64 80\"; stateUp = PortraitState;"
        "    color = \"0 1 0 1\"; }; };")
           .c_str());
  KVHud *panel = dynamic_cast<KVHud *>(Sim::findObject("PortraitPanel"));
  ASSERT_NE(panel, nullptr);
  // Draws the panel afresh and returns the pixel at (42, 50), the middle of the 64 by 80 item at
  // (10, 10). The base image is white and the item's colour green, so green means the base image
  // and red the untinted portrait.
  auto shown = [&] {
    clear();
    panel->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
    GBitmap *frame = grab();
    const ColorI colour = frame ? at(*frame, 42, 50) : ColorI(0, 0, 0);
    delete frame;
    return colour;
  };
  const ColorI portraitColour(200, 30, 30), base(0, 255, 0);
  EXPECT_EQ(shown(), portraitColour) << "the picture, untinted";
  portrait->SetTarget(0);
  EXPECT_EQ(shown(), base) << "no target";
  ASSERT_TRUE(portrait->SetTarget(S32(settler->getId())));
  EXPECT_EQ(shown(), portraitColour);
  // The panel is a valid object of the wrong type. The state has to fall back to its base image
  // here, and show the portrait again once the field names the camera.
  eval("PortraitState.camera = PortraitPanel;");
  EXPECT_EQ(shown(), base) << "not a camera";
  eval("PortraitState.camera = PortraitView;");
  EXPECT_EQ(shown(), portraitColour);

  // A target without a picture: the live view of its mimic, not the base
  // image; the item after it draws where it stands (the view's matrices and
  // viewport are put back).
  eval("datablock KVGameObjData(StateSettler3D) { healthMax = 10; };"
       "new KVSpecialState(AfterState) { imagePath = \"" + white + "\"; };"
       "new KVSpecial(AfterItem) { position = \"100 10\"; extent = \"20 20\"; stateUp = AfterState; };"
       "PortraitPanel.add(AfterItem);");
  KVGameObj *plain = new KVGameObj;
  plain->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("StateSettler3D")));
  ASSERT_TRUE(plain->registerObject());
  Sim::getRootGroup()->addObject(plain);
  ASSERT_TRUE(portrait->SetTarget(S32(plain->getId())));
  ASSERT_FALSE(portrait->HasPortraitBitmap());
  F32 (*const visibleDistance)() = GuiTSCtrl::smVisibleDistance;
  // The live view needs a visible distance, which the GUI asks for through this static hook. The
  // old function is kept and put back after the frame, because the hook outlives the test.
  GuiTSCtrl::smVisibleDistance = [] { return 500.0f; };
  clear();
  panel->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
  GBitmap *frame = grab();
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(at(*frame, 42, 50), base) << "the live view";
  EXPECT_EQ(at(*frame, 110, 20), ColorI(255, 255, 255)) << "the next item";
  // AfterItem covers x 100 to 120, so (130, 20) must show the bare background, as (5, 5) does.
  // Matrices or a viewport left behind by the live view would move or stretch the item.
  EXPECT_EQ(at(*frame, 130, 20), at(*frame, 5, 5)) << "nothing beside it";
  delete frame;
  GuiTSCtrl::smVisibleDistance = visibleDistance;

  camera->deleteObject();
  EXPECT_EQ(shown(), base) << "the camera gone";
  settler->deleteObject();
  plain->deleteObject();
}

TEST_F(HudFrameTest, BothFogLayersSurviveTextureLoss)
{
  KVMinimap::CreateFogLayers(32, 16);
  ASSERT_TRUE(KVMinimap::GetFogTexture(0));
  ASSERT_TRUE(KVMinimap::GetFogTexture(1));
  // The second layer reveals part of the map on its own.
  GBitmap *second = KVMinimap::GetFogTexture(1).getBitmap();
  ASSERT_NE(second, nullptr);
  // Byte 3 of the pixel is its alpha. Only the second layer is changed, so a restore that filled
  // both layers from the first one's pixels would be noticed.
  second->getAddress(16, 8)[3] = 0;
  // The pixels are copied, 32 * 16 * 4 = 2048 bytes, because the bitmap itself does not have to
  // survive the texture loss. For the same reason both bitmaps are fetched again after the
  // restore.
  const std::vector<U8> firstPixels(KVMinimap::GetFogTexture(0).getBitmap()->getBits(0),
                                    KVMinimap::GetFogTexture(0).getBitmap()->getBits(0) + 32 * 16 * 4);

  // The texture manager's own loss and restore call the minimap.
  TextureManager::makeZombie();
  EXPECT_FALSE(KVMinimap::GetFogTexture(0));
  EXPECT_FALSE(KVMinimap::GetFogTexture(1));
  TextureManager::resurrect();
  ASSERT_TRUE(KVMinimap::GetFogTexture(0));
  ASSERT_TRUE(KVMinimap::GetFogTexture(1));
  const GBitmap *first = KVMinimap::GetFogTexture(0).getBitmap();
  second = KVMinimap::GetFogTexture(1).getBitmap();
  ASSERT_EQ(first->getWidth(), 32u);
  ASSERT_EQ(first->getHeight(), 16u);
  EXPECT_EQ(std::vector<U8>(first->getBits(0), first->getBits(0) + 32 * 16 * 4), firstPixels);
  EXPECT_EQ(second->getAddress(16, 8)[3], 0) << "the second layer's own pixels came back";
  EXPECT_EQ(first->getAddress(16, 8)[3], 255);

  // "initializeFOW" rebuilds both at the size of the first.
  callFunction({"initializeFOW"});
  // The cleared pixel is opaque again, so the rebuild starts from fresh fog and does not carry
  // over what had been revealed.
  EXPECT_EQ(KVMinimap::GetFogTexture(1).getBitmap()->getAddress(16, 8)[3], 255);
  EXPECT_EQ(KVMinimap::GetFogTexture(1).getBitmap()->getWidth(), 32u);
  Video::swapBuffers();
}

TEST_F(HudFrameTest, AMinimapSnapshotIsWrittenOnlyWhereTheGameMayWrite)
{
  makeMap(64, 100.0f);
  Con::setVariable("$KVMinimapCamera::GenerateWidth", "32");
  Con::setVariable("$KVMinimapCamera::GenerateHeight", "32");
  KVMinimapCamera *camera = new KVMinimapCamera;
  camera->setDataBlock(makeCameraData());
  ASSERT_TRUE(camera->registerObject());
  Sim::getRootGroup()->addObject(camera);
  EXPECT_EQ(callMethod(camera, {"Snapshot", "nothing"}), "0") << "no component yet";
  callMethod(camera, {"Load"});
  CCmpMinimapCam *component = camera->GetMinimapCamera();
  ASSERT_NE(component, nullptr);
  component->Fit(0, -10, 800, 600, 64, 64, 100.0f);

  // 100 / 128 of the generate size, in the game's folder.
  const std::string name = "hud_snapshot_" + std::to_string(::getpid());
  const std::string file = name + " 25 x 25.png";
  // Collects the console output from here on, so it has to exist before the Snapshot calls whose
  // messages are checked.
  Lines lines;
  EXPECT_EQ(callMethod(camera, {"Snapshot", name}), "1");
  EXPECT_TRUE(lines.contains("Final Image Dimensions: 25 x 25"));
  ASSERT_TRUE(std::filesystem::exists(file));
  GBitmap *picture = GBitmap::load(std::filesystem::absolute(file).string().c_str());
  ASSERT_NE(picture, nullptr);
  // The name and the message give 32 * 100 / 128 = 25, but the image in the file keeps the full
  // generate size of 32 by 32.
  EXPECT_EQ(picture->getWidth(), 32u);
  EXPECT_EQ(picture->getHeight(), 32u);
  delete picture;
  // The snapshot is written to the working folder and not to mFolder, so TearDown would not remove
  // it.
  std::filesystem::remove(file);

  // A name outside the game's and the user's folders is refused.
  EXPECT_EQ(callMethod(camera, {"Snapshot", "/proc/kv_minimap"}), "0");
  EXPECT_TRUE(lines.contains("ERROR: Failed to open file '/proc/kv_minimap 25 x 25.png' to save a minimap image."));
  // These are console globals that outlive the camera, so they are cleared to keep the small size
  // out of later tests.
  Con::setVariable("$KVMinimapCamera::GenerateWidth", "");
  Con::setVariable("$KVMinimapCamera::GenerateHeight", "");
  Video::swapBuffers();
}

TEST_F(HudFrameTest, AResourceInfoWithoutAnEntryCountPerRowTakesOne)
{
  makePlayView();
  KVGameObj *hut = makeSettler(Point3F(0, 0, 0), 1);
  ASSERT_EQ(KVResourceInfo::AddIcon(picture("stone.png", 8, 8, ColorI(128, 128, 128)).c_str(), 1, 1, 1), 0);
  FixedInfo *info = new FixedInfo;
  info->mTarget = S32(hut->getId());
  info->mForcedExtent.set(8, 8);
  // A count of 0 would be a zero divisor wherever entries are split into rows. It is taken as 1,
  // so the two entries, each 6 + 6 + 1 + 1 + 8 = 22 wide, stand one above the other and the
  // control is 22 wide.
  info->mNewlineCount = 0;
  ASSERT_TRUE(info->registerObject());
  Sim::getRootGroup()->addObject(info);
  callMethod(info, {"setFieldValue", "addResourceData", "4 0"});
  callMethod(info, {"setFieldValue", "addResourceData", "-4 0"});
  ASSERT_TRUE(info->Layout());
  EXPECT_EQ(info->getExtent(), Point2I(22, 10 + 20));
  clear();
  info->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
  Video::swapBuffers();
  info->deleteObject();
}

TEST_F(HudFrameTest, AHealthClockFillsClockwiseUpToTheHealthShare)
{
  makePlayView();
  KVGameObj *settler = makeSettler(Point3F(0, 0, 0), 1);
  settler->SetHealth(25.0f);
  std::vector<KVHealthClock *> clocks;
  // Only the first radius gives a visible clock. The other two are drawn at the same place after
  // it, so they must neither cover it nor loop without end.
  for (const char *radius : {"20", "0", "-5"}) {
    KVHealthClock *clock = new KVHealthClock;
    clock->mTarget = S32(settler->getId());
    clock->mForcedExtent.set(50, 50);
    clock->mCenter.set(25, 25);
    clock->mOutsideStart = clock->mOutsideEnd = ColorF(0, 1, 0, 1);
    clock->mBackground = ColorF(1, 0, 0, 1);
    ASSERT_TRUE(clock->registerObject());
    Sim::getRootGroup()->addObject(clock);
    callMethod(clock, {"setFieldValue", "radius", radius});
    clocks.push_back(clock);
  }
  clear();
  // Radii of 0 and below draw (almost) nothing and come back.
  for (KVHealthClock *clock : clocks)
    clock->onRender(Point2I(0, 0), RectI(0, 0, c_width, c_height));
  GBitmap *frame = grab();
  ASSERT_NE(frame, nullptr);
  // The control sits centred on the screen: its centre at (400, 300). A
  // quarter is filled from 12 o'clock to 3 o'clock; the rest is background.
  const ColorI filled = at(*frame, 400 + 8, 300 - 8);
  const ColorI empty = at(*frame, 400 - 8, 300 + 8);
  EXPECT_GT(filled.green, 200) << "upper right quarter";
  EXPECT_LT(filled.red, 50);
  EXPECT_GT(empty.red, 200) << "lower left: not filled";
  EXPECT_GT(at(*frame, 400 - 8, 300 - 8).red, 200) << "upper left: not filled";
  delete frame;
}

// The map's picture sets the fog layers up at its size the first time; a
// later picture leaves layers that exist as they are.
TEST_F(HudFrameTest, TheMapsFirstPictureSetsTheFogLayersUp)
{
  // The test means something only if no layers exist yet, and it relies on TearDown having removed
  // those of earlier tests.
  ASSERT_FALSE(KVMinimap::GetFogTexture(0));
  KVMinimap *minimap = new KVMinimap;
  ASSERT_TRUE(minimap->registerObject());
  ASSERT_TRUE(minimap->SetPath(picture("map.png", 64, 32, ColorI(20, 120, 20, 255)).c_str()));
  for (U32 layer : {0u, 1u}) {
    ASSERT_TRUE(KVMinimap::GetFogTexture(layer)) << layer;
    EXPECT_EQ(KVMinimap::GetFogTexture(layer).getWidth(), 64u) << layer;
    EXPECT_EQ(KVMinimap::GetFogTexture(layer).getHeight(), 32u) << layer;
  }
  ASSERT_TRUE(minimap->SetPath(picture("other.png", 16, 16, ColorI(20, 20, 120, 255)).c_str()));
  // The second picture is 16 by 16. A width still at 64 shows that the layers were not made again,
  // which would have lost whatever had been revealed.
  EXPECT_EQ(KVMinimap::GetFogTexture(0).getWidth(), 64u);
  minimap->deleteObject();
  Video::swapBuffers();
}
