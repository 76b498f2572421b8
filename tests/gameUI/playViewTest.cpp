// The play view: the mouse ray, picking, the area pick and its anchor, and
// the placement preview's snapping, against boxes in the client's scene.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "gamebase/gameBaseTestEnv.h"

#include "collision/collision.h"
#include "console/core/console.h"
#include "gui/core/guiTypes.h"
#include "game/UI/kvControl.h"
#include "game/UI/uiGameQuery.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "sim/sceneObject.h"
#include "terrain/terGrid.h"

using KVG::KVControl;

// A client-side box of a type, hit on its box, selected by its centre.
class PickBox : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(PickBox);
  PickBox() { addNetFlags(IsGhost); }
  void setBox(U32 type, const Point3F &half)
  {
    mTypeMask = type;
    mObjBox = Box3F(-half, half);
  }
  bool onAdd() override
  {
    if (!Parent::onAdd())
      return false;
    addToScene();
    return true;
  }
  void onRemove() override
  {
    removeFromScene();
    Parent::onRemove();
  }
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    return castRayOnBox(start, end, info);
  }
  // Accepted unless the whole box lies outside one side plane; inside is
  // the side of the middle of the near corners.
  bool testSelectionVolume(const PlaneF planes[4], const Point3F corners[4]) override
  {
    const Point3F middle = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    const Box3F &box = getWorldBox();
    for (U32 i = 0; i < 4; ++i) {
      const bool insideFront = planes[i].distToPlane(middle) >= 0.0f;
      bool any = false;
      for (U32 c = 0; c < 8 && !any; ++c) {
        const Point3F p(c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y, c & 4 ? box.max.z : box.min.z);
        any = (planes[i].distToPlane(p) >= 0.0f) == insideFront;
      }
      if (!any)
        return false;
    }
    return true;
  }
};

IMPLEMENT_CONOBJECT(PickBox);

namespace {

enum : U32 { BuildingType = 0x8000, GroundType = 0x20, WaterType = 0x40 };

// Looking straight down from (0, 0, 100) with a 90 degree view on a 100 x
// 100 view: pixel (px, py) sees the ground point (2 (px - 50), 2 (50 - py)).
void lookDown(KVControl &view)
{
  F64 modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
  const F64 n = 1.0, f = 1000.0;
  F64 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
  const S32 viewport[4] = {0, 100, 100, -100};
  view.setSavedState(modelview, projection, viewport);
}

const Point3F gCamera(0.0f, 0.0f, 100.0f);

class PlayViewTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    view = new KVControl;
    ASSERT_TRUE(view->registerObjectWithName("PlayGui"));
    lookDown(*view);
    KVControl::smMouse3DPos.set(0, 0, 0);
    KVControl::smMouse3DVec.set(0, 0, 0);
    KVControl::smAreaSelecting = false;
  }
  void TearDown() override
  {
    KVControl::RemoveAttachedObject();
    // An added play view belongs to no group until a parent adopts it.
    view->deleteObject();
    GameSimTest::TearDown();
  }

  PickBox *box(U32 type, const Point3F &centre, const Point3F &half)
  {
    PickBox *object = new PickBox;
    object->setBox(type, half);
    MatrixF at(true);
    at.setColumn(3, centre);
    object->setTransform(at);
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }
  PickBox *ground(F32 z, U32 type = GroundType)
  {
    return box(type, Point3F(0, 0, z - 1.0f), Point3F(1000.0f, 1000.0f, 1.0f));
  }
  // The mouse at a pixel of the view.
  void mouse(S32 x, S32 y) { view->UpdateMouseRay(Point2I(x, y), &gCamera); }

  KVControl *view = nullptr;
};

} // namespace

TEST_F(PlayViewTest, TheMouseRayRunsFromTheCameraThroughThePixel)
{
  mouse(75, 25); // ground point (50, 50)
  Point3F expected(50.0f, 50.0f, -100.0f);
  expected.normalize();
  EXPECT_NEAR(mDot(KVControl::smMouse3DVec, expected), 1.0f, 1e-5f);
  EXPECT_EQ(KVControl::smMousePos, Point2I(75, 25));
  // No camera: the ray stays, the position follows.
  const Point3F before = KVControl::smMouse3DVec;
  view->UpdateMouseRay(Point2I(10, 10), nullptr);
  EXPECT_EQ(KVControl::smMouse3DVec, before);
  EXPECT_EQ(KVControl::smMousePos, Point2I(10, 10));
}

// Chain pieces pick as their head: ChainTest (gameWorld), on a chain's client copies.
TEST_F(PlayViewTest, PickingFindsBuildingsNotTheGround)
{
  ground(0.0f);
  PickBox *house = box(BuildingType, Point3F(40, 0, 5), Point3F(5, 5, 5));
  PickBox *other = box(BuildingType, Point3F(-40, 0, 2), Point3F(4, 4, 2));

  struct Case {
    const char *what;
    S32 x, y;
    U32 mask1;
    SimObjectId expected;
  } cases[] = {
      {"a building", 70, 50, BuildingType, house->getId()},
      {"another building", 30, 50, BuildingType, other->getId()},
      {"an empty first mask picks no building", 70, 50, 0, 0},
      {"bare ground picks nothing", 50, 75, BuildingType, 0},
  };
  for (const Case &c : cases) {
    mouse(c.x, c.y);
    EXPECT_EQ(KVControl::PickRollover(1000.0f, c.mask1, 0x40020), c.expected != 0) << c.what;
    EXPECT_EQ(KVControl::smRolloverId, c.expected) << c.what;
  }
  // The point of a pick is kept; a failed pick keeps it too.
  mouse(70, 50);
  ASSERT_TRUE(KVControl::PickRollover(1000.0f, BuildingType, 0x40020));
  EXPECT_NEAR(KVControl::smRolloverPoint.z, 10.0f, 1e-3f);
  mouse(50, 75);
  EXPECT_FALSE(KVControl::PickRollover(1000.0f, BuildingType, 0x40020));
  EXPECT_NEAR(KVControl::smRolloverPoint.z, 10.0f, 1e-3f);
}

TEST_F(PlayViewTest, TheAreaPickTakesWhatLiesUnderTheRectangleOnce)
{
  ground(0.0f);
  PickBox *a = box(BuildingType, Point3F(11, 9, 1), Point3F(2, 2, 1));
  PickBox *b = box(BuildingType, Point3F(30, 10, 1), Point3F(1, 1, 1));
  PickBox *far = box(BuildingType, Point3F(-60, -60, 1), Point3F(1, 1, 1));
  (void)far;

  auto drag = [&](S32 x0, S32 y0, S32 x1, S32 y1) {
    mouse(x0, y0);
    view->AreaSelectStart();
    mouse(x1, y1);
    std::vector<U32> out;
    view->AreaPick(BuildingType);
    U32 id;
    for (U32 i = 0; KVControl::AreaPickList().GetId(i, id); ++i)
      out.push_back(id);
    // The bins give no particular order.
    std::sort(out.begin(), out.end());
    return out;
  };
  // (11, 9) and (30, 10) lie near pixels (55, 45) and (65, 45); pixel
  // (55, 45) covers about x 10 to 12, y 8 to 10.
  EXPECT_EQ(drag(52, 42, 68, 48), (std::vector<U32>{a->getId(), b->getId()}));
  // A click without a drag is a one-pixel rectangle.
  EXPECT_EQ(drag(55, 45, 55, 45), std::vector<U32>{a->getId()});
  // Nothing under the rectangle.
  EXPECT_TRUE(drag(10, 90, 12, 92).empty());
  // Objects without collision are never collected.
  a->disableCollision();
  EXPECT_EQ(drag(52, 42, 68, 48), std::vector<U32>{b->getId()});
  a->enableCollision();
}

TEST_F(PlayViewTest, AnAreaStartOverTheSkyAnchorsOnTheGroundPlane)
{
  // No ground at all: the ray meets the plane z = 0.
  mouse(75, 25);
  view->AreaSelectStart();
  EXPECT_TRUE(KVControl::smAreaSelecting);
  EXPECT_NEAR(KVControl::smAreaStart.x, 50.0f, 1e-2f);
  EXPECT_NEAR(KVControl::smAreaStart.y, 50.0f, 1e-2f);
  EXPECT_EQ(KVControl::smAreaStart.z, 0.0f);
  // A level ray: a finite anchor, on the plane.
  KVControl::smMouse3DPos.set(0, 0, 10);
  KVControl::smMouse3DVec.set(1, 0, 0);
  view->AreaSelectStart();
  EXPECT_TRUE(std::isfinite(KVControl::smAreaStart.x) && std::isfinite(KVControl::smAreaStart.y));
  EXPECT_EQ(KVControl::smAreaStart, Point3F(2000.0f, 0.0f, 0.0f));
  KVControl::AreaSelectStop();
  EXPECT_FALSE(KVControl::smAreaSelecting);
}

namespace {

// The snap targets, in database order, and what the building data's search
// answers for them (the search production installs is the building data's).
std::vector<SimObjectId> gTargets;
F32 gTargetRotation = 0.0f;
bool gSnapRotation = false;

SceneObject *findTarget(SceneObject *preview, const Point3F &hit, F32 *rotation, bool *snapRotation)
{
  KVControl::SnapSearch search;
  search.hit = hit;
  search.radius = 3.0f;
  search.offset = dynamic_cast<KVG::KVGameObj *>(preview)->GetFootprint().offset;
  search.mask = BuildingType;
  search.matches = [](SceneObject *candidate, void *) {
    return std::find(gTargets.begin(), gTargets.end(), candidate->getId()) != gTargets.end();
  };
  search.order = [](SceneObject *candidate) {
    return U64(std::find(gTargets.begin(), gTargets.end(), candidate->getId()) - gTargets.begin());
  };
  *rotation = gTargetRotation;
  *snapRotation = gSnapRotation;
  return KVControl::FindSnapTarget(gClientContainer, search);
}

} // namespace

// The placement preview: a game object of the client alone, as the game
// makes it, with a data block whose grid and water flag the cases set.
class PlacementTest : public PlayViewTest {
protected:
  void SetUp() override
  {
    PlayViewTest::SetUp();
    gTargets.clear();
    gTargetRotation = 0.0f;
    gSnapRotation = false;
    mSearch = KVG::GameQuery::gFindSnapTarget;
    KVG::GameQuery::gFindSnapTarget = findTarget;
    data = new KVG::KVGameObjData;
    data->assignId();
    ASSERT_TRUE(data->registerObjectWithName("PreviewObjData"));
    data->snapGrid = 0;
    preview = dynamic_cast<KVG::KVGameObj *>(
        Sim::findObjectById(SimObjectId(dAtoi(callFunction({"kvgNewClientObject", "", "PreviewObjData"}).c_str()))));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isClientObject());
  }
  void TearDown() override
  {
    KVG::GameQuery::gFindSnapTarget = mSearch;
    PlayViewTest::TearDown();
  }

  KVG::KVGameObjData *data = nullptr;
  KVG::KVGameObj *preview = nullptr;
  SceneObject *(*mSearch)(SceneObject *, const Point3F &, F32 *, bool *) = nullptr;
};

// Without a terrain the square is 4 units: detail cells of 1, object cells
// of 2, terrain cells of 4; the point is the cell's lower corner.
TEST_F(PlacementTest, ThePreviewSnapsToItsGridTheGroundAndWater)
{
  ground(0.0f);
  struct Case {
    const char *what;
    S32 grid;
    Point2F offset;
    F32 rotation;
    Point3F expected;
  } cases[] = {
      {"detail grid", 0, {0, 0}, 0.0f, {5.0f, 6.0f, 0.05f}},
      {"object grid", 1, {0, 0}, 0.0f, {4.0f, 6.0f, 0.05f}},
      {"terrain grid", 2, {0, 0}, 0.0f, {4.0f, 4.0f, 0.05f}},
      {"no grid", 3, {0, 0}, 0.0f, {5.5f, 6.5f, 0.05f}},
      {"no grid (-1)", -1, {0, 0}, 0.0f, {5.5f, 6.5f, 0.05f}},
      {"offset", 2, {1.0f, 0.5f}, 0.0f, {3.0f, 3.5f, 0.05f}},
      {"offset turned a quarter", 2, {1.0f, 0.0f}, F32(M_PI_2), {4.0f, 3.0f, 0.05f}},
  };
  for (const Case &c : cases) {
    data->snapGrid = c.grid;
    preview->GetFootprint().offset = c.offset;
    preview->GetFootprint().rotation = c.rotation;
    const Point3F at = KVControl::SnapPlacementPosition(preview, Point3F(5.5f, 6.5f, 0.0f));
    EXPECT_NEAR(at.x, c.expected.x, 1e-4f) << c.what;
    EXPECT_NEAR(at.y, c.expected.y, 1e-4f) << c.what;
    EXPECT_NEAR(at.z, c.expected.z, 1e-4f) << c.what;
  }
  // Over a lake at 5: a water building sits on the bed, others on the water.
  box(WaterType, Point3F(0, 0, 4.5f), Point3F(100, 100, 0.5f));
  data->snapGrid = -1;
  preview->GetFootprint().offset.set(0.0f, 0.0f);
  preview->GetFootprint().rotation = 0.0f;
  for (bool water : {true, false}) {
    data->waterPlace = water;
    EXPECT_NEAR(KVControl::SnapPlacementPosition(preview, Point3F(5.5f, 6.5f, 0.0f)).z, water ? 0.05f : 5.05f, 1e-4f);
  }
}

TEST_F(PlacementTest, ThePreviewSnapsToTheFirstMatchingTargetAndTurnsWithIt)
{
  ground(0.0f);
  PickBox *nearer = box(BuildingType, Point3F(10, 10, 1), Point3F(0.5f, 0.5f, 0.5f));
  PickBox *first = box(BuildingType, Point3F(12, 10, 1), Point3F(0.5f, 0.5f, 0.5f));
  PickBox *other = box(BuildingType, Point3F(10.5f, 10, 1), Point3F(0.5f, 0.5f, 0.5f)); // matches no entry
  (void)other;
  gTargets = {first->getId(), nearer->getId()};
  gSnapRotation = true;
  gTargetRotation = 1.0f;

  // Both within the radius: the first in database order wins, and the
  // preview turns to the target's rotation.
  Point3F at = KVControl::SnapPlacementPosition(preview, Point3F(10.2f, 10.0f, 0.0f));
  EXPECT_EQ(KVControl::GetSnapObject(), first);
  EXPECT_EQ(at, Point3F(12.0f, 10.0f, 0.0f));
  EXPECT_NEAR(preview->GetFootprint().rotation, 1.0f, 1e-5f);
  // Off every target: the grid point, and the turn undone once.
  at = KVControl::SnapPlacementPosition(preview, Point3F(40.5f, 40.5f, 0.0f));
  EXPECT_EQ(KVControl::GetSnapObject(), nullptr);
  EXPECT_NEAR(at.x, 40.0f, 1e-4f);
  EXPECT_NEAR(preview->GetFootprint().rotation, 0.0f, 1e-5f);
  KVControl::SnapPlacementPosition(preview, Point3F(41.5f, 40.5f, 0.0f));
  EXPECT_NEAR(preview->GetFootprint().rotation, 0.0f, 1e-5f);
  // The distance is measured from the raw hit against the target plus the
  // offset turned by the target's own rotation.
  preview->GetFootprint().offset.set(4.0f, 0.0f);
  gTargets = {nearer->getId()};
  KVControl::SnapPlacementPosition(preview, Point3F(14.0f, 10.0f, 0.0f));
  EXPECT_EQ(KVControl::GetSnapObject(), nearer);
}

TEST_F(PlacementTest, AttachingAPreviewFollowsTheMouseUntilRemoved)
{
  ground(0.0f);
  mouse(75, 25); // ground (50, 50)
  EXPECT_FALSE(KVControl::AttachObject(0, 999999));
  // An attached id that names no game object is passed on as 0.
  preview->SetAttachedObject(77);
  ASSERT_TRUE(KVControl::AttachObject(4242, S32(preview->getId())));
  EXPECT_EQ(preview->GetAttachedObject(), 0);
  EXPECT_FALSE(KVControl::AttachObject(0, S32(preview->getId())));
  EXPECT_NEAR(preview->getPosition().x, 50.0f, 1.01f);
  EXPECT_FALSE(preview->isCollisionEnabled());
  mouse(25, 75); // ground (-50, -50)
  EXPECT_NEAR(preview->getPosition().x, -50.0f, 1.01f);
  // While updates are off the preview stays.
  KVControl::smUpdateAttached = false;
  mouse(75, 25);
  EXPECT_NEAR(preview->getPosition().x, -50.0f, 1.01f);
  KVControl::smUpdateAttached = true;
  preview->SetAttachedObject(77);
  EXPECT_EQ(KVControl::RemoveAttachedObject(), S32(preview->getId()));
  EXPECT_EQ(preview->GetAttachedObject(), 0);
  EXPECT_EQ(KVControl::RemoveAttachedObject(), 0);
  EXPECT_TRUE(preview->isCollisionEnabled());
}

TEST_F(PlayViewTest, DeletingThePreviewDetachesIt)
{
  PickBox *preview = box(0x1, Point3F(0, 0, 0), Point3F(0.5f, 0.5f, 0.5f));
  ASSERT_TRUE(KVControl::AttachObject(0, S32(preview->getId())));
  preview->deleteObject();
  EXPECT_EQ(KVControl::GetAttachedObject(), nullptr);
  EXPECT_FALSE(KVControl::CanPlaceObject());
}

TEST_F(PlayViewTest, ScriptsReadTheMouseAndGetTheirCallbacks)
{
  eval("function PlayGui::onMouseMove(%this, %text) { $moved = %text; }"
       "function PlayGui::onDoubleClick(%this) { $double++; }"
       "function PlayGui::onMouseWheelUp(%this) { $wheel = \"up\"; }");
  Con::setVariable("double", "0");
  view->resize(Point2I(10, 20), Point2I(100, 100));
  GuiEvent event;
  event.mousePoint.set(60, 70);
  view->onMouseMove(event);
  EXPECT_EQ(std::string(Con::getVariable("moved")), "50 50 100 100");
  EXPECT_EQ(callMethod(view, {"getMouse2DPos"}), "60 70");

  // A double click runs its callback; Shift is kept from the press.
  event.mouseClickCount = 2;
  event.modifier = 1;
  view->onMouseDown(event);
  EXPECT_EQ(std::string(Con::getVariable("double")), "1");
  EXPECT_EQ(callFunction({"IsShiftDown"}), "1");
  event.modifier = 0;
  view->onMouseUp(event);
  EXPECT_EQ(callFunction({"IsShiftDown"}), "0");
  EXPECT_TRUE(view->onMouseWheelUp(event));
  EXPECT_EQ(std::string(Con::getVariable("wheel")), "up");

  // setCursor takes cursors only and keeps the one it has otherwise.
  GuiCursor *cursor = new GuiCursor;
  ASSERT_TRUE(cursor->registerObjectWithName("TestPickCursor"));
  EXPECT_EQ(callMethod(view, {"setCursor", "TestPickCursor"}), "1");
  EXPECT_EQ(callMethod(view, {"setCursor", "PlayGui"}), "0");
  EXPECT_EQ(KVControl::smCursor, cursor);
  cursor->deleteObject();
  KVControl::smCursor = nullptr;

  // Two play views share the state; a temporary one changes nothing.
  {
    KVControl temporary;
    EXPECT_EQ(KVControl::smMousePos, Point2I(60, 70));
    EXPECT_EQ(KVControl::GetInstanceCount(), 2);
  }
  EXPECT_EQ(KVControl::GetInstanceCount(), 1);
}

// The script's pick takes its first mask; the cliffs under the mouse are
// no building.
TEST_F(PlayViewTest, TheScriptsPickTakesItsMask)
{
  PickBox *cliff = box(0x40000, Point3F(0, 0, -1), Point3F(100, 100, 1));
  PickBox *house = box(BuildingType, Point3F(0, 20, 1), Point3F(2, 2, 1));
  (void)cliff;
  mouse(50, 40); // ground (0, 20)
  EXPECT_EQ(callMethod(view, {"pointRollover", "1000", std::to_string(BuildingType)}), "1");
  EXPECT_EQ(KVControl::smRolloverId, house->getId());
  EXPECT_EQ(callMethod(view, {"pointRollover", "1000", "0"}), "0");
  EXPECT_EQ(callMethod(view, {"pointRollover", "1000", "0", "0"}), "0");
}

// A chain preview takes its own end snapping first: across a waterway it
// stands where the fit put it (then the snap targets), also when an end
// lacks a building's door; off the water, the grid and the ground as before
// (GameQueryTest). The water: a 64 x 64 detail grid (no terrain: one unit
// per cell), water for y 20 to 29 with shore cells at 18, 19, 30 and 31.
TEST_F(PlacementTest, AChainPreviewSnapsItsEndsFirst)
{
  ground(0.0f);
  createDetailGrid(64, 64);
  detGrid *grid = getDetailGrid();
  for (S32 x = 0; x < 64; ++x)
    for (S32 y = 18; y < 32; ++y) {
      grid->getTile(x, y)->state = 0;
      grid->getTile(x, y)->water = y >= 20 && y < 30;
    }
  eval("datablock KVGameObjData(PreviewSpan) { footprintXSize = 2; footprintYSize = 4; };"
       "datablock KVGameObjData(PreviewSpanEnd) { footprintXSize = 2; footprintYSize = 2; };"
       "datablock KVChainObjData(PreviewBridge) { middleChain = \"PreviewSpan 1 4\"; startChain = \"0 10 3\";"
       " endChain = \"PreviewSpanEnd 0 2\"; minChainCount = 2; maxChainCount = 8; };");
  auto *head = dynamic_cast<KVG::KVChainObj *>(Sim::findObjectById(SimObjectId(
      dAtoi(eval("return new KVChainObj() { dataBlock = PreviewBridge; position = \"10 10 0\"; };").c_str()))));
  ASSERT_NE(head, nullptr);
  const KVG::GameObjHooks hooks = KVG::gGameObjHooks;
  KVG::gGameObjHooks.doorPosition = nullptr;
  for (bool selected : {false, true}) {
    // With a selected object but no door at the ends it stands where it is.
    eval(selected ? "function getSelectedObject(%i) { return " + std::to_string(preview->getId()) + "; }"
                  : "function getSelectedObject(%i) { return \"\"; }");
    const Point3F at = KVControl::SnapPlacementPosition(head, Point3F(24.5f, 24.5f, 0.0f));
    EXPECT_TRUE(head->IsSnapped()) << selected;
    EXPECT_GT(head->GetPieceCount(), 2) << selected;
    EXPECT_NEAR(at.x, 24.5f, 1e-3f) << selected;
    EXPECT_NEAR(at.y, 30.5f, 1e-3f) << selected;
    EXPECT_EQ(at, head->getPosition()) << selected;
  }
  KVG::gGameObjHooks = hooks;
  // On land it does not attach: the detail cell's corner, moved back by the
  // chain's centre.
  const Point3F land = KVControl::SnapPlacementPosition(head, Point3F(5.5f, 6.5f, 0.0f));
  EXPECT_FALSE(head->IsSnapped());
  const Point2F centre = head->CalcCenterOffset();
  EXPECT_NEAR(land.x, 5.0f - centre.x, 1e-4f);
  EXPECT_NEAR(land.y, 6.0f - centre.y, 1e-4f);
  head->DeleteChain();
  destroyDetailGrid();
}

// The play view's pick, its area pick and the placement preview are the
// client's: with a server twin of every object in the server's container,
// none of them searches that container.
TEST_F(PlacementTest, TheClientsRoadNeverSearchesTheServerContainer)
{
  ground(0.0f);
  box(BuildingType, Point3F(40, 0, 5), Point3F(5, 5, 5));
  for (const Point3F &at : {Point3F(0, 0, -1.0f), Point3F(40, 0, 5)}) {
    PickBox *twin = new PickBox;
    twin->setNetFlags(0);
    twin->setBox(BuildingType | GroundType, Point3F(1000.0f, 1000.0f, 5.0f));
    MatrixF transform(true);
    transform.setColumn(3, at);
    twin->setTransform(transform);
    ASSERT_TRUE(twin->registerObject());
    Sim::getRootGroup()->addObject(twin);
  }
  const U32 server = gServerContainer.getSearchCount();
  const U32 client = gClientContainer.getSearchCount();
  mouse(70, 50);
  EXPECT_TRUE(KVControl::PickRollover(1000.0f, BuildingType, 0x40020));
  view->AreaSelectStart();
  mouse(75, 55);
  view->AreaPick(BuildingType);
  KVControl::AreaSelectStop();
  ASSERT_TRUE(KVControl::AttachObject(0, S32(preview->getId())));
  mouse(25, 75);
  KVControl::CanPlaceObject();
  EXPECT_EQ(gServerContainer.getSearchCount(), server);
  EXPECT_GT(gClientContainer.getSearchCount(), client);
}
