// The HUD panels, items and states: the button model of the items, the
// routing of a panel's mouse events, happiness levels, coloured bars, the
// cursor highlight's placement, resolution points and a ".gui" of HUD
// objects written and read back.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "gamebase/gameBaseTestEnv.h"

#include "console/core/consoleTypes.h"
#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/HUD/kvCursorHighlight.h"
#include "game/HUD/kvHud.h"
#include "game/HUD/kvHudStates.h"
#include "game/HUD/kvHudText.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceStack.h"
#include "game/UI/kvControl.h"
#include "game/UI/kvGuiTarget.h"
#include "game/UI/kvSelection.h"
#include "game/Message/kvMsgRouter.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Utilities/Exception.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "support/glFrame.h"

using namespace KVG;

// A plain control that records the mouse presses it is given.
class HudRecordingCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(HudRecordingCtrl);
  // Counts the press and does not call Parent, so the press goes no further and the count is the
  // number of presses delivered to this control itself.
  void onMouseDown(const GuiEvent &) override { ++downs; }
  void onRightMouseDown(const GuiEvent &) override { ++rightDowns; }
  // The hover flag is set by enter and cleared by leave. The routing test's isHovered hook reads
  // it back, so the panel's own enter and leave calls decide what the hook answers next.
  void onMouseEnter(const GuiEvent &) override { hovered = true; }
  void onMouseLeave(const GuiEvent &) override { hovered = false; }
  // The routing test zeroes downs before each of its rows. Nothing resets rightDowns, so an
  // expected value for it counts every right press since the control was made.
  S32 downs = 0, rightDowns = 0;
  bool hovered = false;
};
IMPLEMENT_CONOBJECT(HudRecordingCtrl);

// A plain control whose drawing fails: with a game error record or a
// standard exception.
class HudThrowingCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(HudThrowingCtrl);
  // Draws nothing and always leaves by a throw, so the panel that renders it has to recover in the
  // middle of its own drawing.
  void onRender(Point2I, const RectI &) override
  {
    // The game error is thrown as a pointer to a heap object and the other one by value. A handler
    // for std::exception does not match the pointer, so the two cases take different catch paths
    // in the code that draws.
    if (gameError)
      throw new KVG::Exception("HudThrowingCtrl::onRender", __FILE__, __LINE__, "broken", 3, nullptr);
    throw std::runtime_error("broken");
  }
  bool gameError = false;
};
IMPLEMENT_CONOBJECT(HudThrowingCtrl);

namespace {

// Gives null both when no object has the name and when the object is of another type, because a
// dynamic_cast of null is null. Callers that use the result without a check rely on the eval just
// before them having made the object.
template <class T> T *named(const char *name) { return dynamic_cast<T *>(Sim::findObject(name)); }

// Names are interned without case: the first spelling seen is kept.
std::string lower(std::string text)
{
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char &c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Fixture for all cases here. It gives them a private folder for pictures, a script variable $log
// that callbacks append to, and textures on demand. TearDown undoes the shared state: target
// hooks, resource stacks, textures and window.
class HudPanelTest : public GameSimTest {
protected:
  void SetUp() override
  {
    // The base set-up comes first because the later steps already run script through eval.
    GameSimTest::SetUp();
    KVResourceStack::ResetAll();
    // The process id keeps test processes that run side by side out of each other's folder. Cases
    // of one process reuse the same name, which works because TearDown removes the folder.
    mFolder = std::filesystem::temp_directory_path() / ("kv_hud_" + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder);
    eval("$log = \"\";");
    // Script functions and callbacks of earlier cases do nothing here.
    eval("function StopNotifyBlink(%id) {} function CSClearTargetState() {} function BuyExperience(%w) {}"
         "function Btn::buttonDown(%this) {} function Btn::buttonFocus(%this) {}"
         "function Btn::buttonUnfocus(%this) {} function Btn::buttonSelect(%this) {}");
  }
  void TearDown() override
  {
    // Targets() gives a reference to shared hooks, so lambdas installed by one case would still
    // answer in the next. Assigning a default-constructed TargetHooks takes them out again.
    KVHud::Targets() = KVHud::TargetHooks();
    KVResourceStack::ResetAll();
    // The textures go before the window, since releasing GL textures needs the context that closes
    // with the window. A case that never opened a window skips both steps.
    if (mTextures) {
      TextureManager::destroy();
      glFrame::closeWindow();
    }
    std::filesystem::remove_all(mFolder);
    GameSimTest::TearDown();
  }
  // Textures need a window (of the size the game layer's test set-up
  // gives it); false where there is none.
  bool withTextures()
  {
    // The window is opened on the first call and kept for the rest of the case. mTextures
    // remembers that and also tells TearDown what to release. After a failed attempt it stays
    // false, so callers skip their test.
    if (!mTextures && glFrame::openWindow(800, 600, "hud")) {
      TextureManager::create();
      mTextures = true;
    }
    return mTextures;
  }
  // A w x h RGBA picture whose left half is fully transparent.
  std::string halfTransparentPng(const char *name, U32 w, U32 h)
  {
    GBitmap bitmap(w, h, false, GBitmap::FormatRGBA32);
    // Columns with x < w / 2 get alpha 0 and the others 255. For a width of 100, columns 0 to 49
    // are transparent and column 50 is the first opaque one.
    for (U32 y = 0; y < h; ++y)
      for (U32 x = 0; x < w; ++x)
        bitmap.setColor(x, y, ColorI(200, 100, 50, x < w / 2 ? 0 : 255));
    const std::string path = (mFolder / name).string();
    // EXPECT records a failed write but does not stop, so the path is returned either way.
    EXPECT_TRUE(glFrame::writePng(bitmap, path));
    return path;
  }
  std::string log() { return eval("return $log;"); }
  void clearLog() { eval("$log = \"\";"); }

  std::filesystem::path mFolder;
  bool mTextures = false;
};

// Every callback of the item named Btn appends its name to $log.
const char *const c_logCallbacks = "function Btn::buttonDown(%this) { $log = $log @ \"down \"; }"
                                   "function Btn::buttonFocus(%this) { $log = $log @ \"focus \"; }"
                                   "function Btn::buttonUnfocus(%this) { $log = $log @ \"unfocus \"; }"
                                   "function Btn::buttonSelect(%this) { $log = $log @ \"select \"; }";

} // namespace

// ---- the item button model --------------------------------------------------------------

TEST_F(HudPanelTest, ItemButtonStatesFollowTheTransitionTable)
{
  // Replaces the empty Btn callbacks defined in SetUp. Script callbacks are found through the
  // object's name, so they apply to whichever item is called Btn at the time.
  eval(c_logCallbacks);
  // The first four operations call the item's methods directly. The last four assign fields
  // through script, so they also test that setting disabled or selected updates the state at once.
  enum Op { Focus, Down, Select, Unfocus, Disable, Enable, Select1, Select0 };
  // State numbers are 0 up, 1 down, 2 focus and 3 disabled. A state without a look of its own
  // falls back: a press with no stateDown ends in 2 when stateFocus is given, and in 0 when there
  // is only stateUp.
  struct Row {
    const char *why;
    const char *fields;
    std::vector<Op> ops;
    S32 state;
    const char *callbacks;
  } const rows[] = {
      {"hover with a focus look", "stateUp = \"U\"; stateFocus = \"F\";", {Focus}, 2, "focus "},
      {"hover without a focus look", "stateUp = \"U\";", {Focus}, 0, "focus "},
      {"a second focus changes nothing", "stateUp = \"U\"; stateFocus = \"F\";", {Focus, Focus}, 2, "focus "},
      {"press with a down look", "stateUp = \"U\"; stateDown = \"D\";", {Focus, Down}, 1, "focus down "},
      {"press without down, with focus", "stateUp = \"U\"; stateFocus = \"F\";", {Down}, 2, "down "},
      {"press with only an up look", "stateUp = \"U\";", {Down}, 0, "down "},
      {"click", "stateUp = \"U\"; stateDown = \"D\"; stateFocus = \"F\";", {Focus, Down, Select}, 2,
       "focus down select "},
      {"leave", "stateUp = \"U\"; stateFocus = \"F\";", {Focus, Unfocus}, 0, "focus unfocus "},
      {"unfocus when not over", "stateUp = \"U\";", {Unfocus}, 0, ""},
      {"disabled blocks everything", "stateUp = \"U\"; stateFocus = \"F\";", {Disable, Focus, Down, Select}, 3, ""},
      {"enabled again while over", "stateUp = \"U\"; stateFocus = \"F\";", {Disable, Focus, Enable}, 2, ""},
      {"enabled again while away", "stateUp = \"U\"; stateFocus = \"F\";", {Disable, Enable}, 0, ""},
      {"selected draws down and blocks", "stateUp = \"U\"; stateFocus = \"F\";", {Select1, Focus, Select}, 1, ""},
      {"unselected while over", "stateUp = \"U\"; stateFocus = \"F\";", {Select1, Focus, Select0}, 2, ""},
      {"unselected while away", "stateUp = \"U\"; stateFocus = \"F\";", {Select1, Select0}, 0, ""},
      {"enabled while selected", "stateUp = \"U\";", {Select1, Disable, Enable}, 1, ""},
  };
  for (const Row &row : rows) {
    // Every row gets a fresh item, so no hover, press or disabled flag carries over from the row
    // before.
    eval(std::string("new KVText(Btn) { ") + row.fields + " };");
    KVText *item = named<KVText>("Btn");
    ASSERT_NE(item, nullptr) << row.why;
    clearLog();
    for (Op op : row.ops) {
      switch (op) {
      case Focus: item->OnButtonFocus(); break;
      case Down: item->OnButtonDown(); break;
      case Select: item->OnButtonSelect(); break;
      case Unfocus: item->OnButtonUnfocus(); break;
      case Disable: eval("Btn.disabled = true;"); break;
      case Enable: eval("Btn.disabled = false;"); break;
      case Select1: eval("Btn.selected = true;"); break;
      case Select0: eval("Btn.selected = false;"); break;
      }
    }
    // Only the final state is compared. The steps on the way there are covered by the callback
    // log, which must match in order and number.
    EXPECT_EQ(item->GetState(), row.state) << row.why;
    EXPECT_EQ(log(), row.callbacks) << row.why;
    // The item has to go before the next row makes another Btn, or the lookup by name could return
    // the old one.
    item->deleteObject();
  }
}

// Covers what a selection does besides changing state: it runs script in a fixed order, and a set
// xpCheck swaps the command and the select callback for a purchase.
TEST_F(HudPanelTest, ASelectionRunsTheCommandOnceOrBuysTheExperience)
{
  eval(c_logCallbacks);
  eval("function StopNotifyBlink(%id) { $log = $log @ \"blink \"; }"
       "function CSClearTargetState() { $log = $log @ \"clear \"; }"
       "function BuyExperience(%what) { $log = $log @ \"buy:\" @ %what @ \" \"; }");
  // The quotes are escaped twice, once for C++ and once for the script string. The command that
  // finally runs is $log = $log @ "cmd:" @ ($ThisControl == Btn.getId()) @ " "; and it logs cmd:1
  // only if $ThisControl is this item while it runs.
  eval("new KVText(Btn) { stateUp = \"U\"; clearCommand = true; command = \"$log = $log @ \\\"cmd:\\\" @ "
       "($ThisControl == Btn.getId()) @ \\\" \\\";\"; };");
  named<KVText>("Btn")->OnButtonSelect();
  // The whole order is fixed here: the target state is cleared, the blink is stopped, the command
  // runs, and the select callback comes last.
  EXPECT_EQ(log(), "clear blink cmd:1 select ");

  clearLog();
  // With xpCheck set, the same click still clears and stops the blink, but then calls
  // BuyExperience with the field's text. Neither the command nor buttonSelect appears in the log.
  eval("Btn.xpCheck = \"Mason\";");
  named<KVText>("Btn")->OnButtonSelect();
  EXPECT_EQ(log(), "clear blink buy:Mason ");
}

// A text image keeps two states, one for its image and one for its text, and both move on the same
// events.
TEST_F(HudPanelTest, ATextImageMakesItsCallbacksOncePerState)
{
  eval(c_logCallbacks);
  eval("new KVTextImage(Btn) { textUp = \"Build\"; };");
  KVTextImage *item = named<KVTextImage>("Btn");
  ASSERT_NE(item, nullptr);
  item->OnButtonFocus();
  item->OnButtonDown();
  item->OnButtonSelect();
  item->OnButtonUnfocus();
  // Focus, down and unfocus are logged twice, once for the image state and once for the text
  // state. The selection is a single act and is logged once.
  EXPECT_EQ(log(), "focus focus down down select unfocus unfocus ");
  EXPECT_EQ(item->GetState(), 0);
  EXPECT_EQ(item->GetTextState(), 0);

  // The text state follows its own texts; disabled goes through the text
  // image's validator for both states.
  eval("Btn.textFocus = \"Build!\"; Btn.textDown = \"Building\";");
  // The item was left unfocused above, so this is a new hover. The text state now reaches 2
  // because a focus text exists; with textUp alone it would fall back to 0.
  item->OnButtonFocus();
  EXPECT_EQ(item->GetTextState(), 2);
  item->OnButtonDown();
  EXPECT_EQ(item->GetTextState(), 1);
  eval("Btn.disabled = true;");
  EXPECT_EQ(item->GetState(), 3);
  EXPECT_EQ(item->GetTextState(), 3);
  eval("Btn.disabled = false;");
  // The press made before disabling is not resumed: the text state went from 1 to 3 and comes back
  // as 2.
  EXPECT_EQ(item->GetTextState(), 2); // over, with a focus text
}

TEST_F(HudPanelTest, DeletingAnItemInItsOwnCallbackWaitsUntilItReturns)
{
  eval("function Btn::buttonSelect(%this) { %this.delete(); $log = \"deleted\"; }");
  eval("new KVText(Btn) { stateUp = \"U\"; };");
  // A SimObjectPtr turns null when its object is destroyed. A raw pointer would dangle after the
  // deferred delete and could not be tested.
  SimObjectPtr<KVText> item = named<KVText>("Btn");
  item->OnButtonSelect();
  EXPECT_EQ(log(), "deleted");
  ASSERT_FALSE(item.isNull());
  // The script's delete call has already returned, yet the object still exists and is only marked.
  // OnButtonSelect is still running on the item when the callback asks for the delete, so
  // destroying it there would pull the object from under its own method.
  EXPECT_TRUE(item->isDeletePending());
  // Advancing by zero is enough to carry out pending deletes; no time has to pass.
  Sim::advanceTime(0);
  EXPECT_TRUE(item.isNull());
}

// ---- the panel's routing ----------------------------------------------------------------

TEST_F(HudPanelTest, APanelRoutesEachPressToOneReceiver)
{
  if (!withTextures())
    GTEST_SKIP() << "no display for textures";
  // The picture is 100 wide and the panel 200, so bitmap column = (canvas x - 100) / 2. The panel
  // is therefore transparent for canvas x from 100 to 199 and opaque from 200 on.
  const std::string png = halfTransparentPng("panel.png", 100, 50);
  eval(c_logCallbacks);
  // The play view stand-in holds, bottom to top: a target at the far right,
  // a panel below with a plain child at the top left, and the panel on top
  // (left half transparent) with one item.
  eval("new HudRecordingCtrl(View) { position = \"0 0\"; extent = \"320 240\";"
       "  new HudRecordingCtrl(Target) { position = \"200 0\"; extent = \"50 100\"; };"
       "  new KVHud(Below) { position = \"0 0\"; extent = \"120 40\";"
       "    new HudRecordingCtrl(BelowChild) { position = \"0 0\"; extent = \"120 40\"; }; };"
       "  new KVHud(Top) { position = \"100 0\"; extent = \"200 100\"; "
       "    transparentInput = false;"
       "    new KVText(Btn) { position = \"150 60\"; extent = \"40 30\"; stateUp = \"U\"; }; };"
       "};");
  // The cast and the null check on the name come before the comparison, because the hook can be
  // handed controls of other classes and controls without a name.
  KVHud::Targets().isTarget = [](GuiControl *c) { return dynamic_cast<HudRecordingCtrl *>(c) && c->getName() &&
                                                         dStricmp(c->getName(), "Target") == 0; };
  // The static_cast is valid only for a HudRecordingCtrl, so this hook must be asked only about
  // controls that isTarget has accepted.
  KVHud::Targets().isHovered = [](GuiControl *c) { return static_cast<HudRecordingCtrl *>(c)->hovered; };
  KVHud *top = named<KVHud>("Top");
  // Stretched to twice the bitmap's width.
  top->setBitmapHandle(TextureHandle("hudTestPanel", GBitmap::loadFile(png.c_str()), TexKeepBitmap));
  HudRecordingCtrl *view = named<HudRecordingCtrl>("View"), *target = named<HudRecordingCtrl>("Target"),
                *below = named<HudRecordingCtrl>("BelowChild");
  // The points follow from the layout. Btn covers canvas x 250 to 290 and y 60 to 90, Target x 200
  // to 250, and Below x 0 to 120 and y 0 to 40. So (110, 20) falls through a transparent pixel
  // onto Below's child, while (110, 60) misses Below and reaches the view.
  struct Row {
    const char *why;
    Point2I at; // canvas point
    const char *callbacks;
    S32 viewDowns, targetDowns, belowDowns;
  } const rows[] = {
      {"an item", {260, 70}, "down ", 0, 0, 0},
      {"a transparent pixel over the panel below", {110, 20}, "", 0, 0, 1},
      {"a transparent pixel with no panel below", {110, 60}, "", 1, 0, 0},
      {"an opaque pixel over a target", {210, 20}, "", 0, 1, 0},
      {"an opaque pixel over nothing else", {280, 20}, "", 1, 0, 0},
  };
  for (const Row &row : rows) {
    // All three counters start at zero for each row. Together with the log they show that exactly
    // one receiver got the press and the others got nothing.
    view->downs = target->downs = below->downs = 0;
    clearLog();
    // The braces zero every field, so modifiers and other members not set here hold no stray
    // values.
    GuiEvent event{};
    event.mousePoint = row.at;
    event.mouseClickCount = 1;
    top->onMouseDown(event);
    EXPECT_EQ(log(), row.callbacks) << row.why;
    EXPECT_EQ(view->downs, row.viewDowns) << row.why;
    EXPECT_EQ(target->downs, row.targetDowns) << row.why;
    EXPECT_EQ(below->downs, row.belowDowns) << row.why;
  }

  // A right press on the item is never seen by items: it goes to the view.
  clearLog();
  GuiEvent right{};
  right.mousePoint = Point2I(260, 70);
  top->onRightMouseDown(right);
  EXPECT_EQ(log(), "");
  // The item did get the left press at this same point in the first row, so the difference comes
  // from the button alone.
  EXPECT_EQ(view->rightDowns, 1);

  // A stretched panel maps the point into its bitmap: the transparent half
  // still ends at the panel's middle.
  GuiEvent event{};
  // Panel x 99 maps to bitmap column 49, the last transparent one, and x 100 to column 50, the
  // first opaque one. Without the scaling, x 99 would read an opaque column.
  event.mousePoint = Point2I(100 + 99, 10);
  EXPECT_FALSE(top->IsOpaqueAt(event));
  event.mousePoint = Point2I(100 + 100, 10);
  EXPECT_TRUE(top->IsOpaqueAt(event));
  event.mousePoint = Point2I(100 + 300, 10); // outside: never read
  EXPECT_FALSE(top->IsOpaqueAt(event));

  // A move onto the target marks it hovered; a move away leaves it.
  event.mousePoint = Point2I(210, 20);
  // The move is sent to the panel, not to the target. The panel finds the target beside it and
  // calls its enter and leave handlers.
  top->onMouseMove(event);
  EXPECT_TRUE(target->hovered);
  event.mousePoint = Point2I(280, 20);
  top->onMouseMove(event);
  EXPECT_FALSE(target->hovered);
}

// Without stand-ins the targets beside a panel are the HUD target controls.
TEST_F(HudPanelTest, TheTargetsBesideAPanelAreTheHudTargetControls)
{
  // No hooks are installed here, so the panel's own test for targets is used. Target covers canvas
  // x 200 to 250 and Plain 260 to 310, so the second point leaves Target and lies on Plain.
  eval("new HudRecordingCtrl(View) { position = \"0 0\"; extent = \"320 240\";"
       "  new KVGuiTarget(Target) { position = \"200 0\"; extent = \"50 100\"; };"
       "  new HudRecordingCtrl(Plain) { position = \"260 0\"; extent = \"50 100\"; };"
       "  new KVHud(Top) { position = \"100 0\"; extent = \"220 100\"; }; };");
  KVHud *top = named<KVHud>("Top");
  KVGuiTarget *target = named<KVGuiTarget>("Target");
  HudRecordingCtrl *plain = named<HudRecordingCtrl>("Plain");
  GuiEvent event{};
  event.mousePoint = Point2I(210, 20);
  top->onMouseMove(event);
  EXPECT_TRUE(target->IsMouseOver());
  event.mousePoint = Point2I(280, 20);
  top->onMouseMove(event);
  EXPECT_FALSE(target->IsMouseOver());
  EXPECT_FALSE(plain->hovered); // not a target control
}

// Follows one press from start to release and checks that leaving the item does not lose the
// press, while releasing elsewhere does.
TEST_F(HudPanelTest, PressMoveOffAndBackThenReleaseSelectsOnce)
{
  eval(c_logCallbacks);
  eval("new GuiControl(View) { extent = \"320 240\";"
       "  new KVHud(Top) { position = \"10 10\"; extent = \"200 100\";"
       "    new KVText(Other) { position = \"0 0\"; extent = \"40 30\"; stateUp = \"O\"; };"
       "    new KVText(Btn) { position = \"100 0\"; extent = \"40 30\"; stateUp = \"U\"; stateDown = \"D\"; }; };"
       "};");
  KVHud *top = named<KVHud>("Top");
  // Builds events in canvas coordinates. With the panel at (10, 10), Btn covers x 110 to 150 and
  // Other x 10 to 50, so (120, 20) is on Btn and (20, 20) on Other.
  auto at = [](S32 x, S32 y) {
    GuiEvent e{};
    e.mousePoint = Point2I(x, y);
    return e;
  };
  top->onMouseMove(at(120, 20));
  top->onMouseDown(at(120, 20));
  top->onMouseMove(at(20, 20));  // onto the other item
  top->onMouseMove(at(120, 20)); // back: down again, not focus
  top->onMouseUp(at(120, 20));
  // Back on the pressed item: down again; the release focuses and selects.
  EXPECT_EQ(log(), "focus down unfocus down focus select ");
  // The pressed item is what lets a move back count as down again. It has to be empty after the
  // release, or a later move over Btn would look like a held press.
  EXPECT_EQ(top->GetPressedItem(), nullptr);

  // A release over another item only clears the pressed item.
  clearLog();
  // No focus is logged this time, because the cursor never left Btn after the click above.
  top->onMouseDown(at(120, 20));
  top->onMouseUp(at(20, 20));
  EXPECT_EQ(log(), "down ");
  EXPECT_EQ(top->GetPressedItem(), nullptr);

  // buttonInput false: the items never react.
  clearLog();
  eval("Top.buttonInput = false;");
  top->onMouseDown(at(120, 20));
  top->onMouseUp(at(120, 20));
  EXPECT_EQ(log(), "");
}

// Tooltips are driven by drawing: a move starts the hover, and renderTooltip checks on each pass
// whether it is due.
TEST_F(HudPanelTest, TooltipBeginsOncePerHoverAndEndsOnLeave)
{
  eval("function Btn::onToolTipBegin(%this) { $log = $log @ \"begin \"; }"
       "function Btn::onToolTipEnd(%this) { $log = $log @ \"end \"; }");
  eval("new GuiControl(View) { extent = \"320 240\";"
       "  new KVHud(Top) { extent = \"200 100\";"
       "    new KVText(Btn) { extent = \"40 30\"; stateUp = \"U\"; tippanel = true; hovertime = 0; }; }; };");
  KVHud *top = named<KVHud>("Top");
  GuiEvent e{};
  e.mousePoint = Point2I(10, 10);
  top->onMouseMove(e);
  top->renderTooltip(Point2I(10, 10));
  // The second pass finds the tooltip already begun and must not run the callback again, since the
  // canvas draws many times during one hover.
  top->renderTooltip(Point2I(10, 10));
  EXPECT_EQ(log(), "begin ");
  top->onMouseLeave(e);
  EXPECT_EQ(log(), "begin end ");

  // The hover time runs on the system's tick count, not the game's clock:
  // a minute of game time alone shows no tooltip.
  clearLog();
  eval("Btn.hovertime = 60000;");
  top->onMouseMove(e);
  top->renderTooltip(Point2I(10, 10));
  // The game's clock moves on by twice the 60000 hover time, yet the next pass still logs nothing.
  Platform::advanceTime(120000);
  top->renderTooltip(Point2I(10, 10));
  EXPECT_EQ(log(), "");

  // A panel that its item's tooltip callback deletes during the canvas's
  // drawing draws no tooltip and goes after the pass.
  eval("Btn.hovertime = 0; function Btn::onToolTipBegin(%this) { Top.delete(); $log = \"deleted\"; }");
  SimObjectPtr<KVHud> held = top;
  // Leaving and entering again restarts the hover, so with a hover time of 0 the next pass begins
  // a new tooltip and runs the deleting callback.
  top->onMouseLeave(e);
  top->onMouseMove(e);
  // Cleared after the two events, so the log can hold only what the tooltip callback writes.
  clearLog();
  EXPECT_FALSE(top->renderTooltip(Point2I(10, 10)));
  EXPECT_EQ(log(), "deleted");
  ASSERT_FALSE(held.isNull());
  EXPECT_TRUE(held->isDeletePending());
  // The canvas may still draw the panel later in the same pass. Drawing a panel marked for
  // deletion must work, and only the step after it destroys the panel.
  top->onRender(Point2I(0, 0), RectI(0, 0, 320, 240));
  Sim::advanceTime(0);
  EXPECT_TRUE(held.isNull());
}

// An item with input is reported as its panel, because the panel routes events to its items
// itself. With the editor on, the item itself is returned, even one whose input is off.
TEST_F(HudPanelTest, TheHitTestGivesThePanelUnlessTheEditorRuns)
{
  eval("new KVHud(Top) { extent = \"200 100\";"
       "  new KVText(Btn) { position = \"10 10\"; extent = \"40 30\"; input = false; }; };");
  KVHud *top = named<KVHud>("Top");
  EXPECT_EQ(top->findHitControl(Point2I(20, 20)), nullptr); // no input: not hit
  SetGuiEditorOn(true);
  EXPECT_EQ(top->findHitControl(Point2I(20, 20)), named<GuiControl>("Btn"));
  // The editor flag is global, so it is switched off again before the checks of normal play and
  // before later cases.
  SetGuiEditorOn(false);
  eval("Btn.input = true;");
  EXPECT_EQ(top->findHitControl(Point2I(20, 20)), top);
  // A point inside the panel but on none of its items is no hit, so the click can go to whatever
  // lies behind.
  EXPECT_EQ(top->findHitControl(Point2I(150, 80)), nullptr);

  eval("new KVLayout(Layout);");
  // A KVLayout starts hidden while a KVHud starts visible, though neither script sets the field.
  EXPECT_FALSE(named<KVLayout>("Layout")->isVisible());
  EXPECT_TRUE(top->isVisible());
}

// ---- resource and happiness states ------------------------------------------------------

TEST_F(HudPanelTest, HappinessLevelsByThreshold)
{
  eval("new KVHappinessLevelState(Level);");
  KVHappinessLevelState *level = named<KVHappinessLevelState>("Level");
  // Minus one stands for no resource at all and differs from level 0, which is a real level for
  // values below the first threshold.
  EXPECT_EQ(level->GetHappinessLevel(), -1); // no resource object

  // GetServerResource has something to return only after the stack has been given its datablock
  // and initialized.
  eval("datablock KVResourceData(HudTown) { goldCount = 10; goldMax = 500; woodCount = 7; woodMax = 90; };"
       "new KVResourceStack(Town) { dataBlock = HudTown; }; Town.initialize();");
  KVResource *resource = KVResourceStack::GetServerResource();
  ASSERT_NE(resource, nullptr);
  // The level is the number of thresholds passed in a row. The upper ones must be exceeded, not
  // just reached: 100 gives 2 and 100.5 gives 3, and likewise 150 gives 3 and 151 gives 4.
  const struct {
    F32 value;
    S32 level;
  } rows[] = {{-1.0f, 0}, {0.0f, 1}, {50.0f, 2}, {100.0f, 2}, {100.5f, 3}, {150.0f, 3}, {151.0f, 4}};
  for (const auto &row : rows) {
    resource->GetSlider()->SetCount(row.value);
    EXPECT_EQ(level->GetHappinessLevel(), row.level) << row.value;
    // The script method must agree with the C++ one; script results come back as text.
    EXPECT_EQ(callMethod(level, {"getHappinessLevel"}), std::to_string(row.level));
  }
  // Out of order: the count stops at the first threshold not passed.
  eval("Level.happyLevel1 = 200;");
  resource->GetSlider()->SetCount(151.0f);
  EXPECT_EQ(level->GetHappinessLevel(), 0);
}

// Checks the text and colour a KVSpecial takes from the state object in its slot, and what happens
// when that slot holds no usable state.
TEST_F(HudPanelTest, StateItemsWriteCountsAndHappinessTexts)
{
  eval("datablock KVResourceData(HudTown) { woodCount = 7; woodMax = 90; };"
       "new KVResourceStack(Town) { dataBlock = HudTown; }; Town.initialize();"
       "new GuiControlProfile(HudTextProfile) { fontType = \"DejaVu Sans\"; fontSize = 12; };"
       "new KVResourceState(Current) { resourceType = 2; showCurrent = true; };"
       "new KVResourceState(Capacity) { resourceType = 2; };"
       "new KVResourceState(Plain);"
       "new KVResourceState(Happy) { resourceType = 9; showCurrent = true; };"
       "new KVHappinessTextState(HappyText) { happyColor3 = \"0 1 0 1\"; };"
       "new KVSpecial(Item) { profile = HudTextProfile; stateUp = Current; };");
  KVResource *resource = KVResourceStack::GetServerResource();
  ASSERT_NE(resource, nullptr);
  // The fraction is dropped when written: 75.5 shows as 75.
  resource->GetSlider()->SetCount(75.5f);
  KVSpecial *item = named<KVSpecial>("Item");
  const ColorF white(1, 1, 1, 1);
  ColorF color;
  // Resource type 2 is wood here, so the current count is 7 and the capacity 90. Type 9 has no
  // number to write and gives null rather than an empty text.
  const struct {
    const char *state;
    const char *text; // null: none
  } rows[] = {{"Current", "7"}, {"Capacity", "90"}, {"Happy", nullptr}, {"HappyText", "75"}};
  for (const auto &row : rows) {
    // Assigning the field by name swaps the state in slot 0, so one item serves all rows.
    eval(std::string("Item.stateUp = ") + row.state + ";");
    const char *text = item->StateText(resource, white, &color);
    if (row.text) {
      EXPECT_STREQ(text, row.text) << row.state;
    } else {
      EXPECT_EQ(text, nullptr) << row.state;
    }
  }
  // Read after the last row, the happiness text. Levels count from 0 and the colour fields from 1,
  // so level 2 uses happyColor3.
  EXPECT_EQ(color, ColorF(0, 1, 0, 1)); // level 2's colour
  EXPECT_EQ(item->StateText(nullptr, white, &color), nullptr); // outside a panel: no numbers

  // A resource state without resourceType shows type 1; the text reads back.
  EXPECT_EQ(named<KVResourceState>("Plain")->GetResourceType(), 1);
  EXPECT_EQ(eval("return Capacity.resourceType;"), "2");
  // A slot given something that is not a state empties; a deleted state
  // empties its slot.
  eval("Item.stateUp = HudTextProfile;");
  // The old state is not kept when the new value is unusable: the name resolves to an object, but
  // to one of the wrong class.
  EXPECT_EQ(item->GetStateObject(0), nullptr);
  // The slot must notice the deletion by itself, or the item would draw through a dangling
  // pointer.
  eval("Item.stateUp = Current; Current.delete();");
  EXPECT_EQ(item->GetStateObject(0), nullptr);
}

TEST_F(HudPanelTest, BarColoursMoveFromEmptyToFull)
{
  eval("new KVHealthBarState(Bar) { barOffset = \"2 3\"; barExtent = \"100 10\"; };"
       "new KVColoredBarState(Custom) { leftBarColorEmpty = \"0 0 0 0\"; leftBarColorFull = \"1 1 1 1\";"
       "  rightBarColorEmpty = \"0 0 1 1\"; rightBarColorFull = \"1 0 0 1\"; };");
  KVColoredBarState *bar = named<KVColoredBarState>("Bar"), *custom = named<KVColoredBarState>("Custom");
  // Traced for the last row, f = 0.25: L is 0.25 in all four channels and R' is (0.25, 0, 0.75,
  // 1). Red at the right end is 0.75 * 0.25 + 0.25 * 0.25 = 0.25, blue 0.1875 + 0.25 * 0.75 =
  // 0.375, and alpha 0.1875 + 0.25 = 0.4375.
  struct Row {
    KVColoredBarState *state;
    F32 f;
    ColorF left, right;
  } const rows[] = {
      {bar, 0.0f, {1, 0, 0, 1}, {1, 0, 0, 1}},
      {bar, 0.5f, {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}},
      {bar, 1.0f, {0, 1, 0, 1}, {0, 1, 0, 1}},
      // L = f; R' = (f, 0, 1 - f, 1); Rend = (1 - f) L + f R'.
      {custom, 0.5f, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.25f, 0.5f, 0.75f}},
      {custom, 0.25f, {0.25f, 0.25f, 0.25f, 0.25f}, {0.25f, 0.1875f, 0.375f, 0.4375f}},
  };
  for (const Row &row : rows) {
    ColorF left, right;
    row.state->BarColors(row.f, &left, &right);
    // The colours are sums of products of floats, so they are compared within a small tolerance
    // and not for equality.
    EXPECT_NEAR(left.red, row.left.red, 1e-5) << row.f;
    EXPECT_NEAR(left.green, row.left.green, 1e-5) << row.f;
    EXPECT_NEAR(left.blue, row.left.blue, 1e-5) << row.f;
    EXPECT_NEAR(left.alpha, row.left.alpha, 1e-5) << row.f;
    EXPECT_NEAR(right.red, row.right.red, 1e-5) << row.f;
    EXPECT_NEAR(right.green, row.right.green, 1e-5) << row.f;
    EXPECT_NEAR(right.blue, row.right.blue, 1e-5) << row.f;
    EXPECT_NEAR(right.alpha, row.right.alpha, 1e-5) << row.f;
  }
  // The box holds left, top, right and bottom. The corner is the control's (10, 20) plus barOffset
  // (2, 3), and the size comes from barExtent, not from the control's 200 x 40. The filled value
  // is an x position, not a width: 12 + 0.25 * 100 = 37.
  F32 box[4], filled = 0.0f;
  bar->BarGeometry(RectI(10, 20, 200, 40), 0.25f, box, &filled);
  // Icon scale 1 without a window mode change.
  EXPECT_FLOAT_EQ(box[0], 12.0f);
  EXPECT_FLOAT_EQ(box[1], 23.0f);
  EXPECT_FLOAT_EQ(box[2], 112.0f);
  EXPECT_FLOAT_EQ(box[3], 33.0f);
  EXPECT_FLOAT_EQ(filled, 37.0f);
  EXPECT_EQ(bar->GetFraction(), 0.0f); // no target

  // A target id that is no game object leaves the bar without one.
  eval("Bar.target = HudTextProfile.getId();");
  EXPECT_EQ(bar->GetTarget(), nullptr);
}

// ---- placement and scaling --------------------------------------------------------------

TEST_F(HudPanelTest, CursorHighlightPlacesTheBlockAroundTheCursor)
{
  // The mouse point is the top left of the cursor, so adding half its size gives the centre and
  // adding twice the half gives its far edge: (316, 224).
  const Point2I mouse(300, 200), half(8, 12), block(60, 30);
  // x, y = the cursor centre (308, 212).
  const struct {
    // Positions run clockwise from 0 at the top left to 7 at the left. At 0 the block ends at the
    // mouse point: 300 - 60 = 240 and 200 - 30 = 170. At 3 it starts at the cursor's right edge
    // and is centred vertically: 212 - 15 = 197. Values outside 0 to 7 put the corner on the
    // cursor centre.
    S32 pos;
    Point2I corner;
  } rows[] = {
      {0, {240, 170}}, {1, {278, 170}}, {2, {316, 170}}, {3, {316, 197}}, {4, {316, 224}},
      {5, {278, 224}}, {6, {240, 224}}, {7, {240, 197}}, {8, {308, 212}}, {-1, {308, 212}},
  };
  for (const auto &row : rows)
    EXPECT_EQ(KVCursorHighlight::BlockCorner(row.pos, mouse, half, block), row.corner) << row.pos;
  // Halves round toward zero.
  EXPECT_EQ(KVCursorHighlight::BlockCorner(1, Point2I(0, 0), Point2I(0, 0), Point2I(-5, 3)), Point2I(2, -3));
}

TEST_F(HudPanelTest, ResolutionPointsScaleToTheVideoMode)
{
  // The scaled values are x * 1024 / w and y * 768 / h, rounded: 333 * 1024 / 1280 = 266.4 gives
  // 266, and 100 * 1024 / 800 gives 128. A size of 0 x 0 means no scaling and must not lead to a
  // division.
  const struct {
    S32 x, y, w, h, sx, sy;
  } rows[] = {
      {100, 200, 1024, 768, 100, 200}, {100, 200, 0, 0, 100, 200}, {100, 200, 800, 600, 128, 256},
      {333, 100, 1280, 1024, 266, 75}, {1, 1, 2048, 1536, 1, 1}, // 0.5 rounds up
  };
  for (const auto &row : rows) {
    KVHudResPoint p;
    p.Set(row.x, row.y, row.w, row.h);
    EXPECT_EQ(p.scaledX, row.sx) << row.w << "x" << row.h;
    EXPECT_EQ(p.scaledY, row.sy) << row.w << "x" << row.h;
    // The given values are kept beside the scaled ones, so that a point can be written out as it
    // was entered.
    EXPECT_EQ(p.x, row.x);
    EXPECT_EQ(p.y, row.y);
  }
  KVHudResPoint p;
  ConsoleBaseType *type = ConsoleBaseType::getTypeById(TypeResPoint);
  ASSERT_NE(type, nullptr);
  // Both coordinates arrive in a single string, hence the count of 1 passed to setData.
  const char *argv[] = {"12 34"};
  type->setData(&p, 1, argv, nullptr, 0);
  EXPECT_STREQ(type->getData(&p, nullptr, 0), "12 34");
}

// ---- dialogs and edits ------------------------------------------------------------------

TEST_F(HudPanelTest, TheStartTextStaysSelectedUntilTheFirstClick)
{
  eval("new GuiControlProfile(EditProfile) { fontType = \"DejaVu Sans\"; fontSize = 12; };"
       "new KVTextEditControl(Edit) { profile = EditProfile; startText = \"Name\"; extent = \"100 20\"; };");
  KVTextEditControl *edit = named<KVTextEditControl>("Edit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(eval("return Edit.getText();"), "Name");
  // The selection covers the four characters of the start text, from 0 up to but not including 4.
  EXPECT_EQ(edit->getSelectionStart(), 0);
  EXPECT_EQ(edit->getSelectionEnd(), 4);
  GuiEvent click{};
  // The first click empties the field and marks it edited, so that the start text behaves as a
  // prompt and not as input.
  edit->onMouseDown(click);
  EXPECT_EQ(eval("return Edit.getText();"), "");
  EXPECT_TRUE(edit->IsEdited());
  // Initializing again brings back the start text, its selection and the unedited state, so the
  // typing check below starts from the same place as the click did.
  eval("Edit.initialize();");
  EXPECT_EQ(eval("return Edit.getText();"), "Name");
  EXPECT_FALSE(edit->IsEdited());
  EXPECT_EQ(edit->getSelectionEnd(), 4);
  // A typed character right after the start text replaces it.
  GuiEvent key{};
  key.ascii = 'A';
  edit->onKeyDown(key);
  EXPECT_EQ(eval("return Edit.getText();"), "A");
  EXPECT_TRUE(edit->IsEdited());

  eval("new KVDialog(Dlg) { extent = \"50 40\"; textPos = \"5 6\"; textExtent = \"500 10\"; text = \"Hello\"; };");
  KVDialog *dialog = named<KVDialog>("Dlg");
  // The corner is the control's origin plus textPos. The width of 500 is limited to the control's
  // full 50, without taking off the 5 of the offset, and the height of 10 fits as it is.
  EXPECT_EQ(dialog->TextRect(Point2I(100, 100)), RectI(105, 106, 50, 10)); // cut to the control
}

// ---- a ".gui" of HUD objects ------------------------------------------------------------

TEST_F(HudPanelTest, AHudGuiIsWrittenAndReadBackWithEveryField)
{
  // The state objects come before TownHud because WoodItem's slots refer to them by name. HudTimer
  // is a plain ScriptObject on purpose: it has the name that bmpTimer asks for, but it is not a
  // timer.
  const char *const gui =
      "new ScriptObject(HudTimer);"
      "new KVResourceState(WoodCount) { resourceType = \"2\"; showCurrent = \"1\"; };"
      "new KVHappinessInfoState(Mood) { happyLevel3 = \"120\"; happyColor2 = \"0.5 0.25 1 1\";"
      "  happyText4 = \"Cheerful\"; };"
      "new KVHealthBarState(Health) { leftBarColorFull = \"0 0.5 0 1\"; barOffset = \"1 2\"; barExtent = \"30 4\";"
      "  renderFront = \"0\"; };"
      "new KVHud(TownHud) { position = \"4 5\"; extent = \"300 80\"; color = \"1 0.5 0.5 1\"; colorFill = \"1\";"
      "  input = \"0\"; buttonInput = \"0\"; transparentInput = \"0\"; alpha = \"0.5\";"
      "  new KVImage(BuildButton) { position = \"1 2\"; extent = \"32 32\"; iconOffset = \"3 4\"; iconAlpha = \"0.75\";"
      "    color = \"0.5 0.5 1 1\"; input = \"0\"; onTop = \"0\"; disabled = \"1\"; clearCommand = \"1\";"
      "    renderColor = \"1\"; xpCheck = \"Mason\"; bmpTimer = \"HudTimer\"; tippanel = \"1\";"
      "    commandtippanel = \"1\"; iconDisabledOnSelection = \"1\"; command = \"build();\"; };"
      "  new KVText(WoodLabel) { stateUp = \"Wood\"; stateFocus = \"Wood!\"; textIndent = \"2 3\";"
      "    textVerticalCenter = \"0\"; };"
      "  new KVTextImage(Tab) { textUp = \"Farm\"; textDown = \"Farm.\"; applyAlphaToText = \"0\"; selected = \"1\"; };"
      "  new KVSpecial(WoodItem) { stateUp = \"WoodCount\"; stateFocus = \"Mood\"; stateDown = \"Health\"; };"
      "};"
      "new KVDialog(Notice) { text = \"Hello there\"; textPos = \"5 6\"; textExtent = \"90 30\";"
      "  textColor = \"0.1 0.2 0.3 1\"; };";
  eval(gui);
  // Only top-level objects are listed, with the states ahead of the panel that uses them. TownHud
  // writes its items as part of itself, so naming them here would write them twice.
  const char *const objects[] = {"WoodCount", "Mood", "Health", "TownHud", "Notice"};
  // Writes the objects one after another into one text. Each gets its own 64 KB buffer, and the
  // stream's position afterwards is the number of bytes to take from it.
  auto writeAll = [&]() {
    std::string text;
    for (const char *name : objects) {
      std::vector<char> buffer(1 << 16);
      MemStream stream(U32(buffer.size()), buffer.data());
      SimObject *object = Sim::findObject(name);
      EXPECT_NE(object, nullptr) << name;
      // EXPECT does not stop on a missing object, so the null is skipped by hand. An ASSERT cannot
      // be used here, because it returns void from a lambda that returns a string.
      if (!object)
        continue;
      object->write(stream, 0, SimObject::AllClasses);
      text.append(buffer.data(), stream.getPosition());
    }
    return text;
  };
  const std::string first = writeAll();
  // Comparing two written texts alone would not notice a field that is missing from both, so
  // sample fields of the different classes are looked for in the first text.
  for (const char *field : {"resourceType = \"2\"", "bmpTimer = \"HudTimer\"", "xpCheck = \"Mason\"",
                            "happyText4 = \"Cheerful\"", "transparentInput = \"0\"", "alpha = \"0.5\"",
                            "applyAlphaToText = \"0\"", "textColor = \"0.1 0.2 0.3 1\"", "stateUp = \"WoodCount\"",
                            "renderFront = \"0\"", "textIndent = \"2 3\"", "iconAlpha = \"0.75\""})
    EXPECT_NE(lower(first).find(lower(field)), std::string::npos) << field << " in\n" << first;

  // The originals have to go first. Otherwise the second write could find them by name and compare
  // them with themselves.
  for (const char *name : objects)
    Sim::findObject(name)->deleteObject();
  eval(first);
  // Writing, reading and writing again must give the same text, so no value may drift or be
  // dropped on the way.
  EXPECT_EQ(writeAll(), first);
  KVImage *button = named<KVImage>("BuildButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetBmpTimer(), nullptr); // the text stays, no timer is named
  EXPECT_EQ(named<KVResourceState>("WoodCount")->GetResourceType(), 2);
  EXPECT_EQ(named<KVSpecial>("WoodItem")->GetStateObject(0), Sim::findObject("WoodCount"));
  // The disabled field was read back and applied to the button's state, not merely stored.
  EXPECT_EQ(button->GetState(), 3);
}

// ---- with game objects ------------------------------------------------------------------

namespace {
// Three objects of team 1 that differ in their names. The text "No Name" and the empty name are
// the two cases that the cursor highlight must not show. With healthMax at 100, a health value
// reads directly as a percentage.
const char *const c_objects = "datablock KVGameObjData(HudHutData) { healthMax = 100; };"
                              "new KVGameObj(HudHut) { dataBlock = HudHutData; teamNumber = 1; name = \"Mill\"; };"
                              "new KVGameObj(HudShed) { dataBlock = HudHutData; teamNumber = 1; name = \"No Name\"; };"
                              "new KVGameObj(HudHovel) { dataBlock = HudHutData; teamNumber = 1; name = \"\"; };";
} // namespace

TEST_F(HudPanelTest, AHealthBarFollowsItsTargetUntilTheTargetGoes)
{
  eval(c_objects);
  KVGameObj *hut = named<KVGameObj>("HudHut");
  ASSERT_NE(hut, nullptr);
  eval("new KVHealthBarState(Bar) { target = HudHut.getId(); };");
  KVHealthBarState *bar = named<KVHealthBarState>("Bar");
  ASSERT_EQ(bar->GetTarget(), hut);
  // The fraction is health divided by healthMax and is held to 1 at the top: 250 of 100 still
  // gives a full bar.
  const struct {
    F32 health, fraction;
  } rows[] = {{50.0f, 0.5f}, {100.0f, 1.0f}, {0.0f, 0.0f}, {250.0f, 1.0f}};
  for (const auto &row : rows) {
    hut->SetHealth(row.health);
    EXPECT_FLOAT_EQ(bar->GetFraction(), row.fraction) << row.health;
  }
  // This delete is not made from inside a callback, so the object is gone when eval returns. The
  // bar must then have dropped its target and must not read health through the old pointer.
  eval("HudHut.delete();");
  EXPECT_EQ(bar->GetTarget(), nullptr);
  EXPECT_EQ(bar->GetFraction(), 0.0f);
}

TEST_F(HudPanelTest, TheCursorHighlightNamesTheSingleSelectedObjectAndItsRepair)
{
  eval(c_objects);
  // Update takes no arguments, so the names of these panels and the static members set below are
  // its whole input.
  eval("new GuiControlProfile(HudTextProfile) { fontType = \"DejaVu Sans\"; fontSize = 12; };"
       "new KVHud(CursorHighlight) { extent = \"10 20\"; visible = false;"
       "  new KVText(CursorHighlightText) { profile = HudTextProfile; extent = \"5 16\"; }; };");
  KVHud *panel = named<KVHud>("CursorHighlight");
  KVText *text = named<KVText>("CursorHighlightText");
  KVSelection::StartUp();
  const S32 group = KVSelection::AddGroup();
  KVCursorHighlight::smGroup = group;
  // Position 4 is below right. No cursor size is added here, so the panel's corner is the mouse
  // point plus the offset: (300 + 3, 200 - 2).
  KVCursorHighlight::smPos = 4;
  KVCursorHighlight::smOffset.set(3, -2);
  KVControl::smMousePos.set(300, 200);
  // Replaces the group's contents, so a row never sees members left by the one before.
  auto select = [&](std::vector<const char *> names) {
    KVSelection::RemoveAllFromGroup(group);
    for (const char *name : names)
      KVSelection::AddToGroup(group, Sim::findObject(name)->getId());
  };
  // The name is shown only for exactly one selected object with a real name. Two objects, an
  // unnamed one and an empty selection all hide the panel.
  const struct {
    std::vector<const char *> members;
    bool shown;
  } rows[] = {{{"HudHut"}, true}, {{"HudHut", "HudShed"}, false}, {{"HudShed"}, false}, {{"HudHovel"}, false}, {{}, false}};
  for (const auto &row : rows) {
    // The panel is first put into the opposite of the expected state, so a row passes only if
    // Update really changes it.
    panel->SetShown(!row.shown);
    select(row.members);
    KVCursorHighlight::Update();
    EXPECT_EQ(panel->isVisible(), row.shown) << row.members.size();
  }
  select({"HudHut"});
  KVCursorHighlight::Update();
  EXPECT_STREQ(text->GetText(0), "Mill");
  // The text's width sets the layout: the text control takes exactly that width and starts at the
  // indent, and the panel adds an indent on both sides.
  const S32 width = text->GetUpTextWidth();
  EXPECT_GT(width, 0);
  EXPECT_EQ(text->getExtent().x, width);
  EXPECT_EQ(text->getPosition().x, KVCursorHighlight::smIndent);
  EXPECT_EQ(panel->getExtent().x, width + 2 * KVCursorHighlight::smIndent);
  // Below right of the cursor centre (no cursor: a zero half size), moved by
  // the offset.
  EXPECT_EQ(panel->getPosition(), Point2I(303, 198));

  // A damaged building of the player's team in repair state adds the repair
  // panel below the name, with each cost scaled by the damage.
  eval("new KVHud(CursorRepair) { extent = \"90 30\"; visible = false;"
       "  new KVText(CursorRepairwood) { profile = HudTextProfile; extent = \"40 16\"; }; };");
  KVHud *repair = named<KVHud>("CursorRepair");
  // The hut is a building in its working state (2); the others have none.
  KVMsgRouter router;
  router.Init();
  ObjectMan objects;
  objects.Init();
  CCmpBuilding::RegisterComponent(&objects);
  eval("datablock CCmpBuildingData(HudMillData) { repairAmount = 10; repairwood = 3.5; };");
  KVGameObj *hut = named<KVGameObj>("HudHut");
  IComponent *mill = objects.CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("HudMillData")));
  ASSERT_TRUE(mill && objects.AddComponentToObject(hut->getId(), mill));
  dynamic_cast<ICmpBuilding *>(mill)->ForceState(2);
  // The costs match damage / repairAmount * repairwood, rounded up: at health 50, 50 / 10 * 3.5 =
  // 17.5 gives 18, and at 97, 3 / 10 * 3.5 = 1.05 gives 2. An undamaged hut or one of another team
  // hides the panel.
  const struct {
    F32 health;
    S32 team;
    bool shown;
    const char *cost;
  } repairs[] = {{50.0f, 1, true, "18"}, {97.0f, 1, true, "2"}, {100.0f, 1, false, nullptr}, {50.0f, 2, false, nullptr}};
  for (const auto &row : repairs) {
    hut->SetHealth(row.health);
    hut->SetTeam(row.team);
    KVCursorHighlight::Update();
    EXPECT_EQ(repair->isVisible(), row.shown) << row.health << " " << row.team;
    if (row.cost) {
      EXPECT_STREQ(named<KVText>("CursorRepairwood")->GetText(0), row.cost) << row.health;
    }
  }
  // Placed as one block: name panel, the space, then the repair panel, all
  // of the repair panel's width.
  hut->SetHealth(50.0f);
  hut->SetTeam(1);
  KVCursorHighlight::smPos = 0;
  KVCursorHighlight::Update();
  // The height of the whole block: name panel, gap and the repair panel's 30. At position 0 the
  // block ends at the mouse point, so its corner is 90 to the left and h above, then moved by the
  // offset (3, -2).
  const S32 h = panel->getExtent().y + 30 + KVCursorHighlight::smSpace;
  EXPECT_EQ(panel->getPosition(), Point2I(300 - 90 + 3, 200 - h - 2));
  EXPECT_EQ(repair->getPosition(),
            Point2I(panel->getPosition().x, panel->getPosition().y + panel->getExtent().y + KVCursorHighlight::smSpace));

  // Out of its working state it needs no repair.
  dynamic_cast<ICmpBuilding *>(mill)->ForceState(1);
  KVCursorHighlight::Update();
  EXPECT_FALSE(repair->isVisible());
  // The components are destroyed by hand while the manager, the router and the hut they belong to
  // still exist.
  objects.DestroyAllComponents();
  // The selection group and these static members outlive the test, so they are put back for later
  // cases.
  KVSelection::RemoveGroup(group);
  KVCursorHighlight::smGroup = -1;
  KVCursorHighlight::smPos = 3;
  KVCursorHighlight::smOffset.set(0, 0);
}

TEST_F(HudPanelTest, APanelDeletedByItsItemsCallbackGoesAfterTheClick)
{
  eval("function Btn::buttonSelect(%this) { Top.delete(); $log = \"asked\"; }"
       "new GuiControl(View) { extent = \"320 240\";"
       "  new KVHud(Top) { extent = \"200 100\";"
       "    new KVText(Btn) { extent = \"40 30\"; stateUp = \"U\"; };"
       "    new KVText(After) { position = \"0 50\"; extent = \"40 30\"; stateUp = \"A\"; }; }; };");
  // Tracks the panel through its deferred deletion, so the test can tell a marked panel from a
  // destroyed one.
  SimObjectPtr<KVHud> top = named<KVHud>("Top");
  GuiEvent e{};
  e.mousePoint = Point2I(10, 10);
  top->onMouseDown(e);
  top->onMouseUp(e);
  EXPECT_EQ(log(), "asked");
  ASSERT_FALSE(top.isNull());
  EXPECT_TRUE(top->isDeletePending());
  // Further events on it are not routed to its items.
  eval("function After::buttonDown(%this) { $log = \"ran\"; }");
  // This point lies on the item After, which would log ran if the marked panel still passed events
  // on.
  e.mousePoint = Point2I(10, 60);
  top->onMouseDown(e);
  EXPECT_EQ(log(), "asked");
  Sim::advanceTime(0);
  EXPECT_TRUE(top.isNull());
  // The items belong to the panel and go with it.
  EXPECT_EQ(Sim::findObject("Btn"), nullptr);

  // An item that its focus callback deletes while the release is routed
  // runs no command and makes no selection.
  eval("function Gone::buttonFocus(%this) { %this.delete(); }"
       "function Gone::buttonSelect(%this) { $log = \"selected\"; }"
       "new GuiControl(View2) { extent = \"320 240\";"
       "  new KVHud(Top2) { extent = \"200 100\";"
       "    new KVText(Gone) { extent = \"40 30\"; stateUp = \"U\"; command = \"$log = \\\"command\\\";\"; }; }; };");
  clearLog();
  KVHud *top2 = named<KVHud>("Top2");
  e.mousePoint = Point2I(10, 10);
  top2->onMouseDown(e);
  // The release gives focus first and selects second. The focus callback deletes the item in
  // between, so the routing must look again before it runs the command or the select callback.
  top2->onMouseUp(e);
  // Both the command and the select callback would write to the log, so an empty log rules out
  // both.
  EXPECT_EQ(log(), "");
  Sim::advanceTime(0);
  EXPECT_EQ(Sim::findObject("Gone"), nullptr);
}

TEST_F(HudPanelTest, AFailedDrawingIsReportedOnceAndTheModulationRestored)
{
  eval("new KVHud(Top) { extent = \"200 100\"; new HudThrowingCtrl(Broken) { extent = \"10 10\"; }; };");
  KVHud *top = named<KVHud>("Top");
  const ColorF before(0.25f, 0.5f, 0.75f, 1.0f);
  // Runs the same checks for both kinds of throw, using the one panel and child.
  for (bool gameError : {true, false}) {
    named<HudThrowingCtrl>("Broken")->gameError = gameError;
    // Made anew in each pass, so the lines it collects belong to one kind of error only.
    Lines lines;
    // A colour that differs in red, green and blue makes it visible if the panel leaves its own
    // modulation behind when the child throws.
    dglSetBitmapModulation(before);
    top->onRender(Point2I(0, 0), RectI(0, 0, 200, 100));
    // Drawn twice on purpose: a broken child fails on every frame, and the report must not be
    // repeated each time.
    top->onRender(Point2I(0, 0), RectI(0, 0, 200, 100));
    ColorF after;
    dglGetBitmapModulationF(&after);
    EXPECT_NEAR(after.red, before.red, 0.01f) << gameError;
    EXPECT_NEAR(after.blue, before.blue, 0.01f) << gameError;
    // The standard exception is reported once; the game's error record goes
    // to the exception handler, not to the console.
    EXPECT_EQ(lines.containing("KVHud::onRender").size(), gameError ? 0u : 1u) << gameError;
  }
}

// ---- what a panel draws -----------------------------------------------------------------

namespace {
// A w x h picture of one colour, written without its extension's dot part
// returned (the engine adds the extension).
std::string solidPng(const std::filesystem::path &folder, const char *name, U32 w, U32 h, ColorI colour)
{
  GBitmap bitmap(w, h, false, GBitmap::FormatRGBA32);
  for (U32 y = 0; y < h; ++y)
    for (U32 x = 0; x < w; ++x)
      bitmap.setColor(x, y, colour);
  // The base name is returned for use in script fields, while the file on disk gets the .png
  // ending.
  const std::string base = (folder / name).string();
  EXPECT_TRUE(glFrame::writePng(bitmap, base + ".png"));
  return base;
}

ColorI at(const GBitmap &frame, U32 x, U32 y)
{
  ColorI c;
  frame.getColor(x, y, c);
  return c;
}

// Allows 6 steps out of 255 per channel for rounding in blending, since half of 255 can come out
// as 127 or 128. Alpha is not compared.
void expectNear(const ColorI &got, const ColorI &want, const char *what)
{
  EXPECT_NEAR(got.red, want.red, 6) << what;
  EXPECT_NEAR(got.green, want.green, 6) << what;
  EXPECT_NEAR(got.blue, want.blue, 6) << what;
}
} // namespace

TEST_F(HudPanelTest, APanelDrawsItsItemsUnderItsAlphaWithIconsLockedIconAndBar)
{
  if (!withTextures())
    GTEST_SKIP() << "no display for textures";
  const std::string red = solidPng(mFolder, "red", 8, 8, ColorI(255, 0, 0, 255));
  const std::string blue = solidPng(mFolder, "blue", 8, 8, ColorI(0, 0, 255, 255));
  const std::string green = solidPng(mFolder, "green", 4, 4, ColorI(0, 255, 0, 255));
  const std::string white = solidPng(mFolder, "white", 4, 4, ColorI(255, 255, 255, 255));
  eval(c_objects);
  // Half of healthMax, so the bar below fills 50 of its 100 pixels.
  named<KVGameObj>("HudHut")->SetHealth(50.0f);
  // The image and offset are script globals that initializeLockedIcon reads, so they must be set
  // before the call.
  eval("$KVItemBase::LockedImage = \"" + green + "\"; $KVItemBase::LockedOffset = \"30 0\"; initializeLockedIcon();");
  eval("new KVHealthBarState(Bar) { target = HudHut.getId(); barExtent = \"100 10\"; };"
       "new KVHud(Top) { position = \"0 0\"; extent = \"320 240\"; alpha = \"0.5\";"
       "  new KVImage(Faded) { position = \"10 10\"; extent = \"40 40\"; stateUp = \"" + red + "\"; };"
       "  new KVImage(Locked) { position = \"100 10\"; extent = \"40 40\"; stateUp = \"" + red + "\";"
       "    iconEnabled = \"" + white + "\"; iconDisabled = \"" + blue + "\"; iconOffset = \"0 20\"; xpCheck = \"X\"; };"
       "  new KVSpecial(HealthItem) { position = \"10 100\"; extent = \"100 10\"; stateUp = Bar; alpha = 1; };"
       "};");
  // The textures are checked before drawing, so a picture that did not load fails here and not as
  // a puzzling wrong colour further down.
  ASSERT_TRUE(named<KVImage>("Faded")->GetTexture(0).isValid());
  ASSERT_TRUE(KVItemBase::GetLockedTexture().isValid());
  EXPECT_EQ(KVItemBase::GetLockedOffset(), Point2I(30, 0));

  glDisable(GL_DEPTH_TEST);
  // The scissor test limits glClear as well, so it has to be off for the whole back buffer to
  // become black.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  dglResetRenderState();
  dglSetClipRect(RectI(0, 0, 800, 600));
  named<KVHud>("Top")->onRender(Point2I(0, 0), RectI(0, 0, 800, 600));
  GBitmap *frame = glFrame::readBackBuffer(800, 600);
  ASSERT_NE(frame, nullptr);
  // The panel's alpha halves every item over the black background.
  expectNear(at(*frame, 30, 30), ColorI(128, 0, 0), "faded image");
  // A locked item shows its disabled icon (8 x 8 at 0, 20) and the locked
  // icon at its locked offset (4 x 4 at 30, 0), both at half alpha over its
  // image.
  expectNear(at(*frame, 104, 34), ColorI(64, 0, 128), "disabled icon");
  // Two half blends in a row: the red image over black gives 128, and the green icon over it
  // halves that to 64 and adds 128 of green. The disabled icon above follows the same sum with
  // blue, and a drawn enabled icon would have shown as white instead.
  expectNear(at(*frame, 132, 12), ColorI(64, 128, 0), "locked icon");
  expectNear(at(*frame, 120, 40), ColorI(128, 0, 0), "locked item's image");
  // At half health the filled half runs in (0.5, 0.5, 0) to its end, the
  // rest is black: the bar draws in its own colours.
  expectNear(at(*frame, 12, 105), ColorI(128, 128, 0), "bar start");
  // The bar runs from x 10 to 110 and is filled up to 60, so 57 and 62 lie just on either side of
  // the end. The value 128 is the bar's own half-health colour; the panel's alpha would have
  // halved it again to 64.
  expectNear(at(*frame, 57, 105), ColorI(128, 128, 0), "bar filled end");
  expectNear(at(*frame, 62, 105), ColorI(0, 0, 0), "bar past the filled half");
  expectNear(at(*frame, 80, 105), ColorI(0, 0, 0), "bar empty part");
  // The frame returned by readBackBuffer belongs to the caller.
  delete frame;

  // The same name again loads nothing; a name that does not load is taken
  // while the texture stays.
  eval("$KVItemBase::LockedImage = \"" + (mFolder / "missing").string() + "\"; initializeLockedIcon();");
  EXPECT_TRUE(KVItemBase::GetLockedTexture().isValid());
  // The locked icon is shared by all items and holds a texture, so it is released before TearDown
  // destroys the texture manager.
  KVItemBase::ClearLockedIcon();
}

// The experience bar shows the target character's progress, an image at its
// top level, and nothing for an object without a character.
TEST_F(HudPanelTest, AnExperienceBarShowsProgressTheTopLevelImageOrNothing)
{
  if (!withTextures())
    GTEST_SKIP() << "no display for textures";
  const std::string blue = solidPng(mFolder, "top", 4, 4, ColorI(0, 0, 255, 255));
  eval(c_objects);
  KVMsgRouter router;
  router.Init();
  ObjectMan objects;
  objects.Init();
  CCmpCharacter::RegisterComponent(&objects);
  eval("datablock CCmpCharacterData(HudRankedData) { initPeople = 1; maxExperienceLevel = 2;"
       "  experienceLevel1MaxXp = 200; experienceLevel2MaxXp = 400; };");
  // Stays null until a row needs a level; from then on the same component serves the remaining
  // rows.
  ICmpCharacter *character = nullptr;
  eval("new KVExperienceBarState(Xp) { target = HudHut.getId(); barExtent = \"100 10\"; maxXPImagePath = \"" + blue +
       "\"; };"
       "new KVHud(Top) { position = \"0 0\"; extent = \"320 240\";"
       "  new KVSpecial(XpItem) { position = \"10 100\"; extent = \"100 10\"; stateUp = Xp; }; };");
  // The order of the rows matters: the character is never removed once attached, so the row
  // without one must come first. At level 1, 100 of 200 fills the bar to x 60, so x 15 is coloured
  // and x 80 black. Level 2 is the top level, so the image covers both points whatever the
  // experience.
  const struct {
    const char *why;
    S32 level; // 0: no character
    F32 experience;
    ColorI atStart, atMiddle; // (15, 105) and (80, 105)
  } rows[] = {
      {"no character", 0, 0, {51, 51, 102}, {51, 51, 102}}, // the background
      {"half way", 1, 100, {128, 128, 0}, {0, 0, 0}},
      {"the top level", 2, 200, {0, 0, 255}, {0, 0, 255}},
  };
  for (const auto &row : rows) {
    // Builds the component only once, on the first row with a level above 0.
    if (row.level && !character) {
      IComponent *made =
        objects.CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("HudRankedData")));
      ASSERT_TRUE(made && objects.AddComponentToObject(named<KVGameObj>("HudHut")->getId(), made));
      character = dynamic_cast<ICmpCharacter *>(made);
    }
    if (character) {
      ASSERT_TRUE(character->SetLevel(row.level));
      character->SetExperience(row.experience);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    // The background is not black here, so that a bar that draws nothing can be told from the
    // black empty part of a drawn one. The values 0.2 and 0.4 read back as 51 and 102.
    glClearColor(0.2f, 0.2f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    dglResetRenderState();
    dglSetClipRect(RectI(0, 0, 800, 600));
    named<KVHud>("Top")->onRender(Point2I(0, 0), RectI(0, 0, 800, 600));
    GBitmap *frame = glFrame::readBackBuffer(800, 600);
    ASSERT_NE(frame, nullptr);
    expectNear(at(*frame, 15, 105), row.atStart, row.why);
    expectNear(at(*frame, 80, 105), row.atMiddle, row.why);
    delete frame;
  }
  // Done while the object manager and the router are still alive, as both are locals of this test.
  objects.DestroyAllComponents();
}

TEST_F(HudPanelTest, AMinimapStateHoldsOnlyAMinimapWhileItLasts)
{
  eval("new GuiControlProfile(HudMapProfile) { fontType = \"\"; };"
       "new KVMinimap(HudMap) { profile = HudMapProfile; extent = \"64 64\"; };"
       "new KVMinimapState(MapState) { minimap = HudMap; };");
  KVMinimapState *state = named<KVMinimapState>("MapState");
  EXPECT_EQ(state->GetMinimap(), Sim::findObject("HudMap"));
  // The profile is an existing object of the wrong class. The state must drop the old minimap and
  // not keep it.
  eval("MapState.minimap = HudMapProfile;");
  EXPECT_EQ(state->GetMinimap(), nullptr);
  // The state does not own the minimap, so it has to forget it when the minimap is deleted
  // elsewhere.
  eval("MapState.minimap = HudMap; HudMap.delete();");
  EXPECT_EQ(state->GetMinimap(), nullptr);
}
