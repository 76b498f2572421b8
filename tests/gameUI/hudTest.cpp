// The floating HUD without a window: target controls parking off the view,
// the health clock's vertex table, select-icon occlusion, task buttons, the
// minimap's coordinates, saved section and fog fill, the minimap snapshot's
// copy and the portrait cameras' placement and idle timer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cameraTestEnv.h"

#include "dgl/gBitmap.h"
#include "game/UI/cCmpMinimapCam.h"
#include "game/UI/cCmpPortraitCam.h"
#include "game/UI/kvControl.h"
#include "game/UI/kvGuiTarget.h"
#include "game/UI/kvMinimap.h"
#include "game/UI/kvResourceInfo.h"
#include "game/UI/kvPortraitCamera.h"
#include "game/UI/kvSelectIcon.h"
#include "game/UI/mapInfo.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "math/mMathFn.h"
#include "game/Timer/kvTimerManager.h"
#include "src/kvg/FileStream.h"

using namespace KVG;

// A game object with a box, filed in the client's container (a stand-in
// for a ghost) so that the HUD's client-side rays meet it.
class ClientBlock : public KVGameObj {
  typedef KVGameObj Parent;

public:
  DECLARE_CONOBJECT(ClientBlock);
  ClientBlock() { mObjBox = Box3F(Point3F(-2, -2, 0), Point3F(2, 2, 4)); }
  bool onAdd() override
  {
    if (!Parent::onAdd())
      return false;
    mObjBox = Box3F(Point3F(-2, -2, 0), Point3F(2, 2, 4));
    resetWorldBox();
    gServerContainer.removeObject(this);
    gClientContainer.addObject(this);
    return true;
  }
  void onRemove() override
  {
    gClientContainer.removeObject(this);
    gServerContainer.addObject(this);
    Parent::onRemove();
  }
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override { return castRayOnBox(start, end, info); }
};
IMPLEMENT_CO_NETOBJECT_V1(ClientBlock);

namespace {

class HudTest : public CameraTest {
protected:
  void SetUp() override
  {
    CameraTest::SetUp();
    mFolder = std::filesystem::temp_directory_path() / ("kv_hud_" + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder);
    eval("datablock KVGameObjData(HudProbe) { healthMax = 100; sightRange = 10; };"
         "datablock KVGameObjData(HudCover) { selectionIcon = true; };"
         "datablock KVGameObjData(HudPlain) { healthMax = 50; };");
  }
  void TearDown() override
  {
    KVMinimap::ClearTrackedObjects();
    std::filesystem::remove_all(mFolder);
    CameraTest::TearDown();
  }

  KVGameObj *makeObject(const char *data, const Point3F &at, S32 team, bool client = false)
  {
    KVGameObj *object = client ? new ClientBlock : new KVGameObj;
    object->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject(data)));
    object->SetTeam(team);
    Lines lines;
    EXPECT_TRUE(object->registerObject()) << data << ::testing::PrintToString(lines.lines());
    Sim::getRootGroup()->addObject(object);
    object->setPosition(at);
    return object;
  }

  // "PlayGui" looking straight down from 100 over the origin, 800 x 600,
  // with the window's y growing downwards as the play view saves it.
  KVControl *makePlayView()
  {
    KVControl *view = new KVControl;
    EXPECT_TRUE(view->registerObjectWithName("PlayGui"));
    Sim::getRootGroup()->addObject(view);
    const F64 n = 1.0, f = 1000.0, aspect = 800.0 / 600.0;
    const F64 modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
    const F64 projection[16] = {1 / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
    const S32 viewport[4] = {0, 600, 800, -600};
    view->setSavedState(modelview, projection, viewport);
    return view;
  }

  std::string path(const char *name) const { return (mFolder / name).string(); }

  std::filesystem::path mFolder;
};

} // namespace

// ---- target controls ------------------------------------------------------------------------

TEST(TargetPlacement, AControlOffTheViewIsParkedJustOutsideItsEdge)
{
  const S32 viewport[4] = {0, 600, 800, -600};
  const struct {
    const char *what;
    Point2F window;
    Point2I expected;
    bool onView;
  } rows[] = {
      {"centre", {400, 300}, {380, 295}, true},
      {"partly over the left edge", {-10, 300}, {-30, 295}, true},
      {"off the left", {-30, 300}, {-40, 295}, false},
      {"off the top", {400, -8}, {380, -10}, false},
      {"off the right", {830, 300}, {800, 295}, false},
      {"off the bottom", {400, 700}, {380, 600}, false},
      {"off two edges", {-100, 900}, {-40, 600}, false},
  };
  for (const auto &row : rows) {
    Point2I topLeft;
    EXPECT_EQ(KVGuiTarget::PlaceOnView(row.window, Point2I(40, 10), Point2I(0, 0), viewport, &topLeft), row.onView)
        << row.what;
    EXPECT_EQ(topLeft, row.expected) << row.what;
  }
  // The screen offset moves the control before the edges are tested.
  Point2I topLeft;
  EXPECT_FALSE(KVGuiTarget::PlaceOnView(Point2F(400, 300), Point2I(40, 10), Point2I(-500, 0), viewport, &topLeft));
  EXPECT_EQ(topLeft, Point2I(-40, 295));
}

TEST_F(HudTest, ATargetControlFollowsItsTargetAndComesBackFromOffTheView)
{
  makePlayView();
  KVGameObj *walker = makeObject("HudProbe", Point3F(0, 0, 0), 1);
  KVHealthBar *bar = new KVHealthBar;
  bar->mTarget = S32(walker->getId());
  bar->mForcedExtent.set(40, 10);
  ASSERT_TRUE(bar->registerObject());
  Sim::getRootGroup()->addObject(bar);

  // The world origin projects to the centre; the bounds come back whole.
  ASSERT_TRUE(bar->UpdateTarget());
  bar->RestoreBounds();
  EXPECT_EQ(bar->getBounds(), RectI(380, 295, 40, 10));

  walker->setPosition(Point3F(-500, 0, 0)); // far off the left edge
  EXPECT_FALSE(bar->UpdateTarget());
  EXPECT_EQ(bar->getBounds(), RectI(-39, 295, 40, 10));

  walker->setPosition(Point3F(10, 0, 0));
  ASSERT_TRUE(bar->UpdateTarget());
  bar->RestoreBounds();
  EXPECT_GT(bar->getPosition().x, 380);

  // Without "PlayGui" nothing is placed.
  Sim::findObject("PlayGui")->deleteObject();
  EXPECT_FALSE(bar->UpdateTarget());
  bar->deleteObject();
}

TEST_F(HudTest, AResourceInfoNeedsALiveTarget)
{
  for (S32 target : {0, 999999}) {
    KVResourceInfo *info = new KVResourceInfo;
    info->mTarget = target;
    Lines lines;
    EXPECT_FALSE(info->registerObject()) << target;
    EXPECT_TRUE(lines.contains("KVResourceInfo::onAdd - target " + std::to_string(target) + " is no game object."));
    delete info;
  }
}

TEST_F(HudTest, ARightClickReachesTheParentAsALeftPress)
{
  struct Parent : GuiControl {
    std::vector<std::string> calls;
    void onMouseDown(const GuiEvent &) override { calls.push_back("down"); }
    void onMouseUp(const GuiEvent &) override { calls.push_back("up"); }
    bool onMouseWheelUp(const GuiEvent &) override { return calls.push_back("wheel"), true; }
  } parent;
  KVGuiTarget *target = new KVGuiTarget;
  ASSERT_TRUE(parent.registerObject());
  ASSERT_TRUE(target->registerObject());
  parent.addObject(target);
  GuiEvent event;
  target->onRightMouseDown(event);
  target->onMouseUp(event);
  EXPECT_TRUE(target->onMouseWheelUp(event));
  target->onMouseEnter(event);
  EXPECT_TRUE(target->IsMouseOver());
  EXPECT_EQ(parent.calls, (std::vector<std::string>{"down", "up", "wheel"}));
  target->deleteObject();
  parent.unregisterObject();
}

TEST(HealthClock, TheRimTableRunsClockwiseFromTheTopAndEndsAtItsStart)
{
  KVHealthClock clock;
  clock.mCenter.set(20, 20);
  clock.mOutsideStart = ColorF(1, 0, 0, 1);
  clock.mOutsideEnd = ColorF(0, 0, 1, 1);
  const struct {
    F32 radius, tickDistance;
    U32 entries; // rim vertices plus the closing one
    F32 tickAngle;
  } rows[] = {
      {10.0f, 1.0f, 64, 0.1f},     // ceil(2 pi / 0.1) = 63 rim vertices
      {10.0f, 0.0f, 64, 0.1f},     // no distance: 1.0
      {10.0f, -2.0f, 64, 0.1f},    // a negative one too
      {2.0f, 4.0f, 5, 2.0f},       // steps of 2 radians: 0, 2, 4, 6
      {0.0f, 1.0f, 2, INFINITY},   // one rim vertex and the closing one
      {-5.0f, 1.0f, 2, INFINITY},  // below 0 the same: the loop ends
      {NAN, 1.0f, 2, INFINITY},
  };
  for (const auto &row : rows) {
    clock.mTickDistance = row.tickDistance;
    clock.mRadius = row.radius;
    clock.BuildTable();
    const Vector<KVHealthClock::Vertex> &table = clock.GetTable();
    ASSERT_EQ(U32(table.size()), row.entries) << row.radius << " " << row.tickDistance;
    EXPECT_GT(clock.mTickDistance, 0.0f);
    if (std::isinf(row.tickAngle))
      EXPECT_TRUE(std::isinf(clock.GetTickAngle()));
    else
      EXPECT_FLOAT_EQ(clock.GetTickAngle(), row.tickAngle);
    const F32 r = row.radius > 0.0f ? row.radius : 0.0f;
    // The first vertex sits at 12 o'clock in the start colour, the closing
    // one on it in the end colour.
    EXPECT_FLOAT_EQ(table[0].x, 20.0f);
    EXPECT_FLOAT_EQ(table[0].y, 20.0f - r);
    EXPECT_FLOAT_EQ(table[0].r, 1.0f);
    EXPECT_FLOAT_EQ(table.last().x, table[0].x);
    EXPECT_FLOAT_EQ(table.last().y, table[0].y);
    EXPECT_FLOAT_EQ(table.last().b, 1.0f);
    EXPECT_FLOAT_EQ(table.last().r, 0.0f);
  }
  // Clockwise on the screen: the quarter turn lies to the right.
  clock.mTickDistance = M_PI_F / 2.0f;
  clock.mRadius = 1.0f;
  clock.BuildTable();
  ASSERT_EQ(clock.GetTable().size(), 5);
  EXPECT_NEAR(clock.GetTable()[1].x, 21.0f, 1e-5f);
  EXPECT_NEAR(clock.GetTable()[1].y, 20.0f, 1e-5f);
  EXPECT_NEAR(clock.GetTable()[2].y, 21.0f, 1e-5f);
}

TEST_F(HudTest, TheClockTableIsRebuiltOnlyWhenRadiusOrTickDistanceIsWritten)
{
  KVHealthClock *clock = new KVHealthClock;
  ASSERT_TRUE(clock->registerObject());
  Sim::getRootGroup()->addObject(clock);
  callMethod(clock, {"setFieldValue", "radius", "10"});
  const U32 entries = clock->GetTable().size();
  const F32 firstX = clock->GetTable()[0].x;
  callMethod(clock, {"setFieldValue", "center", "50 50"});
  callMethod(clock, {"setFieldValue", "outsideStartColor", "0 1 0 1"});
  EXPECT_EQ(U32(clock->GetTable().size()), entries);
  EXPECT_FLOAT_EQ(clock->GetTable()[0].x, firstX);
  callMethod(clock, {"setFieldValue", "tickDistance", "2"});
  EXPECT_FLOAT_EQ(clock->GetTable()[0].x, 50.0f);
  EXPECT_LT(U32(clock->GetTable().size()), entries);
  clock->deleteObject();
}

// ---- select icons ---------------------------------------------------------------------------

TEST_F(HudTest, ASelectIconShowsOnlyWhileACoveringBuildingHidesItsTarget)
{
  eval("function KVSelectIcon::FadeIn(%this, %time) { $fades = $fades + 1; $fadeTime = %time; }");
  Con::setVariable("fades", "0");
  KVGameObj *settler = makeObject("HudPlain", Point3F(0, 0, 0), 1, true);
  makeObject("HudCover", Point3F(0, 10, 0), 0, true);
  KVGameObj *other = makeObject("HudPlain", Point3F(20, 10, 0), 0, true);
  KVSelectIcon *icon = new KVSelectIcon;
  icon->mTarget = S32(settler->getId());
  ASSERT_TRUE(icon->registerObject());
  Sim::getRootGroup()->addObject(icon);
  EXPECT_FALSE(icon->IsShown()); // nothing until its first check

  const struct {
    const char *what;
    Point3F camera;
    bool shown;
    S32 fades;
  } rows[] = {
      {"behind the covering house", {0, 30, 2}, true, 1},
      {"still behind it", {0, 31, 2}, true, 1},
      {"in the open", {-30, 0, 2}, false, 1}, // a miss hides it without a call
      {"behind an object without selectionIcon", {20, 20, 2}, false, 1},
      {"behind the house again", {0, 30, 2}, true, 2},
  };
  // For the last rows the ray ends at the settler's centre from behind other.
  for (const auto &row : rows) {
    if (row.camera.x == 20)
      other->setPosition(Point3F(10, 10, 0));
    ASSERT_TRUE(icon->CheckOcclusion(row.camera)) << row.what;
    EXPECT_EQ(icon->IsShown(), row.shown) << row.what;
    EXPECT_EQ(Con::getIntVariable("fades"), row.fades) << row.what;
    EXPECT_TRUE(settler->isCollisionEnabled()) << row.what;
  }
  EXPECT_STREQ(Con::getVariable("fadeTime"), "0.2");
  icon->deleteObject();
}

TEST_F(HudTest, TaskButtonsAreListedInTheOrderTheyWereAdded)
{
  EXPECT_EQ(callFunction({"kvgTaskButtonsInitialize"}), "");
  EXPECT_EQ(callFunction({"kvgGetTaskButtonCount"}), "0");
  std::vector<KVTaskButton *> buttons;
  std::vector<SimObjectId> ids;
  for (int i = 0; i < 3; ++i) {
    buttons.push_back(new KVTaskButton);
    ASSERT_TRUE(buttons.back()->registerObject());
    Sim::getRootGroup()->addObject(buttons.back());
    ids.push_back(buttons.back()->getId());
  }
  EXPECT_EQ(callFunction({"kvgGetTaskButtonCount"}), "3");
  buttons[1]->deleteObject();
  EXPECT_EQ(callFunction({"kvgGetTaskButton", "0"}), std::to_string(buttons[0]->getId()));
  EXPECT_EQ(callFunction({"kvgGetTaskButton", "1"}), std::to_string(buttons[2]->getId()));
  for (const char *outside : {"-1", "2"})
    EXPECT_EQ(callFunction({"kvgGetTaskButton", outside}), "0") << outside;
  callFunction({"kvgTaskButtonsInitialize"});
  EXPECT_EQ(callFunction({"kvgGetTaskButtonCount"}), "0");
  for (SimObjectId id : ids)
    EXPECT_EQ(Sim::findObjectById(id), nullptr);
}

// ---- minimap --------------------------------------------------------------------------------

TEST_F(HudTest, WorldToMinimapAndBackAtSeveralCameraAngles)
{
  makeMap(256, 120);
  KVMinimap minimap;
  minimap.SetRenderRect(RectI(600, 20, 128, 128));
  const Point2F world[] = {{0, 0}, {100, 0}, {0, 100}, {-64, 80}, {120, -120}};
  for (F32 angle : {0.0f, 45.0f, 90.0f, -30.0f, 200.0f}) {
    minimap.SetAngle(angle);
    for (const Point2F &p : world) {
      const Point2F screen = minimap.WorldToMinimap(p.x, p.y, 0.0f);
      const Point2F back = minimap.MinimapToWorld(screen.x, screen.y);
      // Whole pixels: one pixel is two world units here.
      EXPECT_NEAR(back.x, p.x, 2.9f) << angle << " " << p.x << " " << p.y;
      EXPECT_NEAR(back.y, p.y, 2.9f) << angle << " " << p.x << " " << p.y;
    }
  }
  // At 0 the world's +x runs right and +y up the minimap; the centre maps
  // to the centre.
  minimap.SetAngle(0.0f);
  EXPECT_EQ(minimap.WorldToMinimap(0, 0, 0), Point2F(664, 84));
  EXPECT_EQ(minimap.WorldToMinimap(100, 0, 0), Point2F(714, 84));
  EXPECT_EQ(minimap.WorldToMinimap(0, 100, 0), Point2F(664, 34));
  // A quarter turn takes the world's +x to the minimap's up or down.
  minimap.SetAngle(90.0f);
  const Point2F turned = minimap.WorldToMinimap(100, 0, 0);
  EXPECT_NEAR(turned.x, 664, 1.0f);
  EXPECT_NEAR(std::fabs(turned.y - 84), 50, 1.0f);
}

TEST_F(HudTest, TheMinimapSectionRoundTripsAndABadOneIsRefused)
{
  const std::string file = path("minimap.sav");
  KVMinimap saved;
  ASSERT_TRUE(saved.registerObject());
  saved.SetPath("hud/minimap missing.png"); // the name stays though the picture is missing
  saved.SetTravel(false);
  {
    KVG::FileStream out(file.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(out.IsGood());
    ASSERT_TRUE(saved.SaveToFile(&out));
  }
  EXPECT_EQ(std::filesystem::file_size(file), std::string("hud/minimap missing.png").size() + 2);
  KVMinimap loaded;
  ASSERT_TRUE(loaded.registerObject());
  {
    KVG::FileStream in(file.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(in.IsGood());
    ASSERT_TRUE(loaded.LoadFromFile(&in));
  }
  EXPECT_STREQ(loaded.GetPath(), "hud/minimap missing.png");
  EXPECT_FALSE(loaded.GetTravel());

  // Sections that end early or name a picture outside the resources: false,
  // the minimap as it was.
  const struct {
    const char *what;
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"no terminator", "hud/map.png"},
      {"no travel byte", std::string("hud/map.png") + '\0'},
      {"absolute path", std::string("/etc/passwd") + '\0' + '\1'},
      {"parent folder", std::string("hud/../../secret.png") + '\0' + '\1'},
      {"drive", std::string("C:/x.png") + '\0' + '\1'},
  };
  for (const auto &row : bad) {
    FILE *f = std::fopen(file.c_str(), "wb");
    std::fwrite(row.bytes.data(), 1, row.bytes.size(), f);
    std::fclose(f);
    KVG::FileStream in(file.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(in.IsGood()) << row.what;
    Lines lines;
    EXPECT_FALSE(loaded.LoadFromFile(&in)) << row.what;
    EXPECT_FALSE(lines.lines().empty()) << row.what;
    EXPECT_STREQ(loaded.GetPath(), "hud/minimap missing.png") << row.what;
    EXPECT_FALSE(loaded.GetTravel()) << row.what;
  }
  // A 0xFF byte ends the name too.
  {
    FILE *f = std::fopen(file.c_str(), "wb");
    const char bytes[] = {'a', '.', 'p', 'n', 'g', char(0xFF), 1};
    std::fwrite(bytes, 1, sizeof(bytes), f);
    std::fclose(f);
    KVG::FileStream in(file.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(in.IsGood());
    ASSERT_TRUE(loaded.LoadFromFile(&in));
    EXPECT_STREQ(loaded.GetPath(), "a.png");
    EXPECT_TRUE(loaded.GetTravel());
  }
  saved.unregisterObject();
  loaded.unregisterObject();
}

TEST(MinimapFog, TheFogLayerIsFilledRowByRow)
{
  const U32 w = 16, h = 12;
  std::vector<U8> pixels(w * h * 4, 7);
  KVMinimap::FillFogLayer(pixels.data(), w, h);
  const S32 r = (8 + 1) * (8 + 1);
  U32 transparent = 0;
  for (U32 y = 0; y < h; ++y)
    for (U32 x = 0; x < w; ++x) {
      const S32 a = S32(x) - 8, b = S32(y) - 6;
      const U8 *p = &pixels[(y * w + x) * 4];
      EXPECT_EQ(p[3], a * a + b * b > r ? 0 : 255) << x << " " << y;
      EXPECT_EQ(p[0] | p[1] | p[2], 0);
      transparent += p[3] == 0;
    }
  // The corners beyond the circle, and only a few.
  EXPECT_GT(transparent, 0u);
  EXPECT_LT(transparent, w * h / 4);
}

TEST_F(HudTest, OnlyTheOwnObjectsAndWhatTheySeeAreOnTheMinimap)
{
  makeMap(256, 120);
  KVMinimap minimap;
  minimap.SetRenderRect(RectI(0, 0, 128, 128));
  KVGameObj *own = makeObject("HudProbe", Point3F(0, 0, 0), 1);
  KVGameObj *near = makeObject("HudProbe", Point3F(5, 5, 0), 2);  // within its sight range 10
  KVGameObj *far = makeObject("HudProbe", Point3F(60, 0, 0), 2);  // outside
  KVGameObj *ownFar = makeObject("HudProbe", Point3F(-90, 90, 0), 1);
  KVGameObj *animal = makeObject("HudProbe", Point3F(1, 1, 0), 3);
  KVGameObjList *list = new KVGameObjList;
  ASSERT_TRUE(list->registerObject());
  for (KVGameObj *o : {own, near, far, ownFar, animal})
    list->AddObject(o->getId());
  auto drawn = [&](S32 cid) {
    Vector<KVMinimap::Icon> icons;
    minimap.CollectIcons(list, cid, icons);
    std::vector<U32> ids;
    for (const KVMinimap::Icon &icon : icons)
      ids.push_back(icon.objectId);
    return ids;
  };
  // The player's objects are tracked as they are added.
  EXPECT_EQ(KVMinimap::GetTrackedCount(), 2u);
  EXPECT_EQ(drawn(CID_BUILDING), (std::vector<U32>{own->getId(), near->getId(), ownFar->getId()}));
  // Nothing tracked: only the own objects.
  KVMinimap::ClearTrackedObjects();
  EXPECT_EQ(drawn(CID_BUILDING), (std::vector<U32>{own->getId(), ownFar->getId()}));
  KVMinimap::AddTrackedObject(own);
  KVMinimap::AddTrackedObject(own);
  EXPECT_EQ(KVMinimap::GetTrackedCount(), 1u);
  EXPECT_EQ(drawn(CID_BUILDING), (std::vector<U32>{own->getId(), near->getId(), ownFar->getId()}));
  // A tracked object that goes is dropped, and a removed one no longer
  // reveals the objects near it.
  KVMinimap::AddTrackedObject(ownFar);
  ownFar->deleteObject();
  EXPECT_EQ(KVMinimap::GetTrackedCount(), 1u);
  own->deleteObject();
  EXPECT_EQ(KVMinimap::GetTrackedCount(), 0u);
  // Lists of other kinds draw nothing.
  EXPECT_TRUE(drawn(CID_AI).empty());
  list->deleteObject();
}

// A character whose first task dialog has an alert icon is drawn with it,
// wherever it stands.
TEST_F(HudTest, ACharacterWithATaskDialogShowsItsAlert)
{
  makeMap(256, 120);
  KVMinimap minimap;
  minimap.SetRenderRect(RectI(0, 0, 128, 128));
  ASSERT_TRUE(minimap.AddAlertIcon(3, 0.5f, 0.0f, 0.75f, 0.25f));
  KVMinimap::ClearTrackedObjects();
  // A client's neutral settler that no tracked object sees.
  KVGameObj *settler = new KVGameObj;
  settler->setNetFlags(NetObject::IsGhost);
  settler->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("HudProbe")));
  settler->SetTeam(0);
  ASSERT_TRUE(settler->registerObject());
  Sim::getRootGroup()->addObject(settler);
  KVGameObjList *list = new KVGameObjList;
  ASSERT_TRUE(list->registerObject());
  list->AddObject(settler->getId());
  auto icons = [&] {
    Vector<KVMinimap::Icon> out;
    minimap.CollectIcons(list, CID_CHARACTER, out);
    return out;
  };
  EXPECT_EQ(icons().size(), 0);
  const std::string id = std::to_string(settler->getId());
  // The first dialog decides: one without an icon hides the second's.
  eval(("$quiet = new KVTaskDlgData() { alertType = 1; }; $alert = new KVTaskDlgData() { alertType = 3; };" + id +
        ".PushTaskDialog($quiet); " + id + ".PushTaskDialog($alert);")
           .c_str());
  EXPECT_EQ(icons().size(), 0);
  eval((id + ".PopTaskDialog(0);").c_str());
  const Vector<KVMinimap::Icon> shown = icons();
  ASSERT_EQ(shown.size(), 1);
  // The alert entry's rectangle (left, top, right, bottom).
  EXPECT_EQ(shown[0].tex.point, Point2F(0.5f, 0.0f));
  EXPECT_EQ(shown[0].tex.extent, Point2F(0.75f, 0.25f));
  // Only characters carry alerts.
  Vector<KVMinimap::Icon> buildings;
  minimap.CollectIcons(list, CID_BUILDING, buildings);
  EXPECT_EQ(buildings.size(), 0);
  list->deleteObject();
  settler->deleteObject();
  eval("$quiet.delete(); $alert.delete();");
}

// A bridge's icon sits by the chain's own centre, mirrored when the chain
// runs along x.
TEST_F(HudTest, ABridgeIconSitsByTheChainsCentre)
{
  makeMap(256, 120);
  eval("datablock KVGameObjData(HudSpan) { footprintXSize = 2; footprintYSize = 2; };"
       "datablock KVChainObjData(HudBridgeY) { middleChain = \"HudSpan 0 4\"; startChain = \"0 6 0\"; endChain = \"HudSpan 0 2\";"
       "  minChainCount = 4; maxChainCount = 4; };"
       "datablock KVChainObjData(HudBridgeX) { middleChain = \"HudSpan 4 0\"; startChain = \"6 0 0\"; endChain = \"HudSpan 2 0\";"
       "  minChainCount = 4; maxChainCount = 4; };");
  KVMinimap minimap;
  minimap.SetRenderRect(RectI(0, 0, 128, 128));
  struct Case {
    const char *data;
    bool mirrored;
  } cases[] = {{"HudBridgeY", false}, {"HudBridgeX", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    KVChainObj *head = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(
      eval(std::string("return new KVChainObj() { dataBlock = ") + c.data + "; position = \"10 20 0\"; };").c_str()))));
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->GetNext(), nullptr);
    head->SetTeam(1);
    const Point2F o = head->CalcCenterOffset();
    ASSERT_NE(o, Point2F(0, 0));
    KVGameObjList *list = new KVGameObjList;
    ASSERT_TRUE(list->registerObject());
    for (KVChainObj *piece = head; piece; piece = piece->GetNext())
      list->AddObject(piece->getId());
    Vector<KVMinimap::Icon> icons;
    minimap.CollectIcons(list, CID_BUILDING, icons);
    ASSERT_EQ(icons.size(), 1) << "only the first piece";
    const Point3F p = head->getPosition();
    const Point2F at = minimap.WorldToMinimap(p.x + o.x + (o.x > 0 ? -2.0f : 2.0f), p.y + o.y + (o.y > 0 ? -2.0f : 2.0f), p.z);
    EXPECT_NEAR(icons[0].at.x, at.x, 1e-3f);
    EXPECT_NEAR(icons[0].at.y, at.y, 1e-3f);
    EXPECT_EQ(icons[0].mirrored, c.mirrored);
    list->deleteObject();
    head->DeleteChain();
  }
}

// ---- camera objects and components ----------------------------------------------------------

TEST(MinimapSnapshot, TheCopyIsUprightForBothCaptureOrigins)
{
  // Each captured pixel holds its own row (counted from the bottom) in red.
  auto capture = [](S32 w, S32 h) {
    std::vector<U8> bytes(size_t(w) * h * 3);
    for (S32 row = 0; row < h; ++row)
      for (S32 x = 0; x < w; ++x) {
        bytes[(size_t(row) * w + x) * 3] = U8(row);
        bytes[(size_t(row) * w + x) * 3 + 1] = U8(x);
      }
    return bytes;
  };
  const S32 gw = 16, gh = 20;
  const struct {
    const char *what;
    S32 canvasH, originY;
    S32 topRow; // the screen row (from the bottom) in the picture's top row
  } rows[] = {
      // The whole screen, upright: its top row first.
      {"origin (0, 0) on a G_w x G_h canvas", gh, 0, gh - 1},
      // The G_h rows directly below the top 10 rows of the screen.
      {"origin (0, 10) on a G_w x (G_h + 30) canvas", gh + 30, 10, gh + 30 - 1 - 10},
  };
  for (const auto &row : rows) {
    const S32 w = gw, h = row.canvasH - row.originY;
    const std::vector<U8> bytes = capture(w, h);
    GBitmap picture(gw, gh, false, GBitmap::FormatRGB24);
    KVMinimapCamera::CopyCapture(bytes.data(), w, h, row.originY, picture);
    for (S32 y = 0; y < gh; ++y) {
      // Buffer rows start at the capture origin's row of the screen.
      const S32 screenRow = row.topRow - y;
      EXPECT_EQ(picture.getAddress(0, y)[0], U8(screenRow - row.originY)) << row.what << " row " << y;
      EXPECT_EQ(picture.getAddress(gw - 1, y)[1], U8(gw - 1)) << row.what;
    }
  }
  // A capture smaller than the picture: only what it holds, the rest black.
  const std::vector<U8> small = capture(4, 5);
  GBitmap picture(gw, gh, false, GBitmap::FormatRGB24);
  KVMinimapCamera::CopyCapture(small.data(), 4, 5, 0, picture);
  EXPECT_EQ(picture.getAddress(0, gh - 1)[0], 0);
  EXPECT_EQ(picture.getAddress(3, gh - 5)[1], 3);
  EXPECT_EQ(picture.getAddress(4, gh - 5)[1], 0);
  EXPECT_EQ(picture.getAddress(0, 0)[0], 0);
}

TEST(PortraitPlacement, TheFourCamerasStandOnTheFourDiagonals)
{
  const MapRect map{-100, -50, 300, 350}; // centre (100, 150), a square 400 wide
  const F32 r = 200.0f, d = r / std::sqrt(2.0f);
  const struct {
    S32 id;
    F32 x, y;
  } rows[] = {{0, 100 + d, 150 - d}, {1, 100 - d, 150 - d}, {2, 100 - d, 150 + d}, {3, 100 + d, 150 + d}, {7, 300, 150}};
  // The engine's turn about z takes x to (cos a, -sin a).
  for (const auto &row : rows) {
    const Point3F p = CCmpPortraitCam::PortraitPoint(row.id, map, r);
    EXPECT_NEAR(p.x, row.x, 0.01f) << row.id;
    EXPECT_NEAR(p.y, row.y, 0.01f) << row.id;
    EXPECT_EQ(p.z, 0.0f);
  }
}

TEST_F(HudTest, APortraitMimicReArmsItsIdleTimerAndDeletesTheOldOne)
{
  makeMap(256, 120);
  eval("datablock KVGameObjData(HudSettler) { portraitAnimations = \"wave nod\"; portraitFOV = 0;"
       " portraitTimeLow = 5; portraitTimeHigh = 5; };");
  KVTimerManager timers;
  CCmpPortraitCam *camera = dynamic_cast<CCmpPortraitCam *>(mObjects->CreateComponent(CID_PORTCAM));
  ASSERT_NE(camera, nullptr);
  KVGameObj *settler = makeObject("HudSettler", Point3F(10, 10, 0), 1);
  ASSERT_TRUE(camera->SetTarget(S32(settler->getId())));
  EXPECT_EQ(camera->GetMimicked(), S32(settler->getId()));
  const S32 mimic = camera->GetTarget();
  ASSERT_NE(Sim::findObjectById(mimic), nullptr);
  EXPECT_FLOAT_EQ(dynamic_cast<KVGameObjData *>(Sim::findObject("HudSettler"))->portraitFOV, 1.0f);
  EXPECT_FLOAT_EQ(camera->GetFov(), 1.0f);
  SimObjectPtr<KVTimer> first = camera->GetIdleTimer();
  ASSERT_FALSE(first.isNull());
  EXPECT_FLOAT_EQ(first->GetTotalTime(), 5.0f);

  // A sequence the shape lacks plays nothing but re-arms the timer: the old
  // timer is gone, not left running.
  camera->PlayIdleAnimation();
  SimObjectPtr<KVTimer> second = camera->GetIdleTimer();
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  camera->PlayAnimation("nothing");
  EXPECT_TRUE(second.isNull());
  EXPECT_FALSE(SimObjectPtr<KVTimer>(camera->GetIdleTimer()).isNull());

  // The same data block keeps the mimic; none removes it and the timer.
  ASSERT_TRUE(camera->SetTarget(S32(settler->getId())));
  EXPECT_EQ(camera->GetTarget(), mimic);
  SimObjectPtr<KVTimer> last = camera->GetIdleTimer();
  ASSERT_TRUE(camera->SetTarget(0));
  EXPECT_EQ(Sim::findObjectById(mimic), nullptr);
  EXPECT_EQ(camera->GetTarget(), 0);
  mObjects->DestroyComponent(camera);
  EXPECT_TRUE(last.isNull());
}

TEST_F(HudTest, PortraitCamerasTakeTheNextFreeId)
{
  eval("function KVPortraitCamera::onAdd(%this, %id) { $added = $added SPC %id; }");
  Con::setVariable("added", "");
  std::vector<KVPortraitCamera *> cameras;
  for (int i = 0; i < 2; ++i) {
    KVPortraitCamera *camera = new KVPortraitCamera;
    camera->setDataBlock(makeCameraData());
    ASSERT_TRUE(camera->registerObject());
    Sim::getRootGroup()->addObject(camera);
    cameras.push_back(camera);
  }
  EXPECT_STREQ(Con::getVariable("added"), " 0 1");
  EXPECT_EQ(callFunction({"GetPortraitCameraCount"}), "2");
  EXPECT_EQ(callFunction({"GetPortraitCamera", "1"}), std::to_string(cameras[1]->getId()));
  for (const char *outside : {"-1", "2"})
    EXPECT_EQ(callFunction({"GetPortraitCamera", outside}), "0");
  for (KVPortraitCamera *camera : cameras)
    camera->deleteObject();
  EXPECT_EQ(callFunction({"LoadPortraitCameras"}), "0");
}

TEST_F(HudTest, TheMinimapCameraFitsAtLeastOneGenerateSizePerAxis)
{
  // Unset settings take their defaults (256 pixels, ratios of 1).
  for (const char *name : {"GenerateWidth", "GenerateHeight", "BorderAdjust", "MinimapWidth", "TargetWidth",
                           "MinimapHeight", "TargetHeight"})
    Con::setVariable((std::string("$KVMinimapCamera::") + name).c_str(), "");
  CCmpMinimapCam::ReadSettings();
  CCmpMinimapCam camera;
  // An editor view smaller than the generate size: one size per axis.
  camera.Fit(0, 0, 100, 100, 64, 32, 100.0f);
  EXPECT_FLOAT_EQ(camera.mLeft, 0.5f - 128.0f);
  EXPECT_FLOAT_EQ(camera.mRight, 128.0f - 0.5f);
  EXPECT_FLOAT_EQ(camera.mBottom, 64.0f - 0.5f);
  EXPECT_EQ(CCmpMinimapCam::GetShared().captureY, 10);
  EXPECT_FLOAT_EQ(CCmpMinimapCam::GetShared().finalWidth, 100.0f / 128.0f * 256.0f);
  // Twice the generate width: the right bound reaches three map widths.
  camera.Fit(0, 0, 512, 266, 64, 32, 100.0f);
  EXPECT_FLOAT_EQ(camera.mRight, 128.0f * 3.0f - 0.5f);
}

// Removed and deleted in any order, exactly the rest stay tracked: adding
// each of them again adds nothing, adding back each one that went adds one.
TEST_F(HudTest, TrackedObjectsRemovedInAnyOrderLeaveExactlyTheRest)
{
  const std::vector<std::vector<S32>> orders = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {15, 14, 13, 12, 11, 10, 9, 8}, {7, 0, 15, 8, 3, 12, 1, 14}, {5, 6, 4, 7, 3}};
  for (const std::vector<S32> &order : orders) {
    KVMinimap::ClearTrackedObjects();
    std::vector<KVGameObj *> objects;
    for (S32 i = 0; i < 16; ++i)
      objects.push_back(makeObject("HudProbe", Point3F(F32(i), 0, 0), 1));
    std::vector<bool> gone(objects.size(), false), deleted(objects.size(), false);
    for (size_t step = 0; step < order.size(); ++step) {
      // Every other one by deletion (the object's own removal), the rest by hand.
      KVGameObj *object = objects[size_t(order[step])];
      if (step % 2) {
        object->deleteObject();
        deleted[size_t(order[step])] = true;
      } else
        KVMinimap::RemoveTrackedObject(object);
      gone[size_t(order[step])] = true;
    }
    for (size_t i = 0; i < objects.size(); ++i)
      if (!gone[i])
        KVMinimap::AddTrackedObject(objects[i]);
    KVMinimap::RemoveTrackedObject(objects[size_t(order[0])]); // not tracked: nothing
    size_t back = 0;
    for (size_t i = 0; i < objects.size(); ++i)
      if (gone[i] && !deleted[i]) {
        KVMinimap::AddTrackedObject(objects[i]);
        ++back;
      }
    const size_t kept = size_t(std::count(gone.begin(), gone.end(), false));
    EXPECT_EQ(KVMinimap::GetTrackedCount(), U32(kept + back)) << ::testing::PrintToString(order);
    for (size_t i = 0; i < objects.size(); ++i)
      if (!deleted[i])
        objects[i]->deleteObject();
    EXPECT_EQ(KVMinimap::GetTrackedCount(), 0u) << ::testing::PrintToString(order);
  }
}

// Safe references of tracked objects stay with their objects while the list
// grows and shrinks: a deleted object leaves the list, and only it.
TEST_F(HudTest, TrackedObjectsLeaveTheListWhenDeletedAfterItGrewAndShrank)
{
  std::vector<KVGameObj *> objects;
  for (S32 i = 0; i < 40; ++i)
    objects.push_back(makeObject("HudProbe", Point3F(F32(i), 0, 0), 1));
  ASSERT_EQ(KVMinimap::GetTrackedCount(), 40u);
  KVMinimap::RemoveTrackedObject(objects[0]);
  objects[5]->deleteObject();
  EXPECT_EQ(KVMinimap::GetTrackedCount(), 38u);
  // Its neighbours are still in the list: adding them again adds nothing.
  for (S32 i : {4, 6, 39}) {
    KVMinimap::AddTrackedObject(objects[i]);
    EXPECT_EQ(KVMinimap::GetTrackedCount(), 38u) << i;
  }
  for (S32 i = 39; i >= 0; --i)
    if (i != 5)
      objects[i]->deleteObject();
  EXPECT_EQ(KVMinimap::GetTrackedCount(), 0u);
}
