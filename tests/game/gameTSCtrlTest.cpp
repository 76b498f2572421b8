// The game's 3-D view: when it draws the world and when it leaves the view
// out, and the "snapToggle" switch.
#include <gtest/gtest.h>

#include "game/Saving/saveHooks.h"
#include "game/gameConnection.h"
#include "game/gameTSCtrl.h"
#include "game/shapeBase.h"
#include "gameTestEnv.h"

namespace {

// The object whose god camera the lookup answers for; 0 for none.
U32 gGodCameraOwner = 0;

// Answers only for component id 1 of the object in gGodCameraOwner. An object id of 0 is turned
// away before the comparison, so an owner of 0 matches nothing.
KVG::IComponent *godCameraLookup(U32 objectId, S32 componentId)
{
  // Only the address of this int matters: it gives a result that is not null. There is no
  // component behind it, so the tested code may compare the pointer but not call through it.
  static int component;
  if (componentId == 1 && objectId != 0 && objectId == gGodCameraOwner)
    return reinterpret_cast<KVG::IComponent *>(&component);
  return nullptr;
}

// A shape that registers without a data block.
struct Viewed : ShapeBase {
  bool onAdd() override { return SimObject::onAdd(); }
};

struct ViewConnection : GameConnection {
  Viewed object;
  bool hasControl = false;
  F32 whiteOut = 0.0f, damageFlash = 0.0f, blackOut = 0.0f;
  ShapeBase *getControlObject() override { return hasControl ? &object : nullptr; }
  F32 getWhiteOut() const override { return whiteOut; }
  F32 getDamageFlash() const override { return damageFlash; }
  F32 getBlackOut() override { return blackOut; }
};

class GameTSCtrlTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(object.registerObject()); }
  void TearDown() override
  {
    // The lookup and the owner are global and outlive the fixture, so both are cleared before the
    // next test.
    KVG::SetComponentLookup(nullptr);
    gGodCameraOwner = 0;
    object.unregisterObject();
  }
  Viewed object;
};

} // namespace

TEST_F(GameTSCtrlTest, TheWorldWaitsForConnectionControlObjectAndGodCamera)
{
  struct Case {
    bool connection, control, lookup, godCamera, draws;
  } cases[] = {
      {false, false, true, true, false}, // no connection yet
      {true, false, true, true, false},  // mission loading: no control object
      {true, true, false, false, false}, // no object manager
      {true, true, true, false, false},  // control object without a god camera
      {true, true, true, true, true},
  };
  for (const Case &c : cases) {
    ViewConnection connection;
    connection.hasControl = c.control;
    ASSERT_TRUE(connection.object.registerObject());
    KVG::SetComponentLookup(c.lookup ? godCameraLookup : nullptr);
    // Without a god camera the owner is the fixture's object, not 0. The lookup then still has an
    // answer, but for another id, so the row passes only if the control object's own id is asked
    // for.
    gGodCameraOwner = c.godCamera ? connection.object.getId() : object.getId();
    EXPECT_EQ(GameTSCtrl::canRenderWorld(c.connection ? &connection : nullptr), c.draws)
        << c.connection << c.control << c.lookup << c.godCamera;
    // The object is a member of the connection, which ends with this pass of the loop, so it
    // leaves the sim first.
    connection.object.unregisterObject();
  }
}

TEST_F(GameTSCtrlTest, AFullFilterOrNoConnectionLeavesTheViewOut)
{
  struct Case {
    F32 whiteOut, damageFlash, blackOut;
    bool skipped;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, false}, {0.99f, 0.99f, 0.99f, false}, {1.0f, 0.0f, 0.0f, true},
      {0.0f, 1.0f, 0.0f, true},  {0.0f, 0.0f, 1.0f, true},     {0.0f, 0.0f, 3.0f, true},
  };
  // Each filter counts by itself: three at 0.99 add up to 2.97 and the view is still drawn, while
  // a single one at 1.0 leaves it out. The 3.0 row shows that values past full count as full.
  for (const Case &c : cases) {
    ViewConnection connection;
    connection.whiteOut = c.whiteOut;
    connection.damageFlash = c.damageFlash;
    connection.blackOut = c.blackOut;
    EXPECT_EQ(GameTSCtrl::isViewSkipped(&connection), c.skipped) << c.whiteOut << " " << c.damageFlash << " " << c.blackOut;
  }
  EXPECT_TRUE(GameTSCtrl::isViewSkipped(nullptr));
}

TEST_F(GameTSCtrlTest, SnapToggleFlipsAndTheMouseLeavesTheFrozenSegment)
{
  const bool before = GameTSCtrl::smSnap;
  call({"snapToggle"});
  EXPECT_NE(GameTSCtrl::smSnap, before);
  // The second call also puts the static switch back as it was found.
  call({"snapToggle"});
  EXPECT_EQ(GameTSCtrl::smSnap, before);

  // Without a connection the segment keeps its place.
  GameTSCtrl::smSnap = false;
  const Point3F end = GameTSCtrl::smLineEnd;
  GameTSCtrl view;
  GuiEvent event;
  event.mousePoint.set(10, 10);
  view.onMouseMove(event);
  EXPECT_EQ(GameTSCtrl::smLineEnd, end);
}

TEST_F(GameTSCtrlTest, TheMouseDoesNotStopAtANoMouseContainer)
{
  GuiNoMouseCtrl container;
  container.resize(Point2I(0, 0), Point2I(100, 100));
  // The point lies well inside the 100 by 100 bounds, so the refusal comes from the control's type
  // and not from its place.
  EXPECT_FALSE(container.pointInControl(Point2I(50, 50)));
}
