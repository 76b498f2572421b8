// The pop-up menu: keys on the closed button, the open list below or
// reversed above the button, choices and cancels, sorting, enumerations.
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "guiTestUtil.h"

// Builds a pop-up with the entries 1 to 3 and logs its select and cancel callbacks in $popEvents,
// while $popCommand counts runs of the Command field, so the tests can tell the two apart.
class GuiPopUpTest : public GuiTest {
protected:
  // Replaces the screen of an earlier call, so a pointer returned before must not be used after
  // it. The y places the button, which decides whether the list fits below. The event log and the
  // counter start afresh.
  GuiPopUpMenuCtrl *make(S32 y)
  {
    eval("if (isObject(PopScreen)) PopScreen.delete();"
         "new GuiControl(PopScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiPopUpMenuCtrl(Pop) { Profile = \"ModalProfile\"; Position = \"100 " + std::to_string(y) +
         "\"; Extent = \"120 20\"; Command = \"$popCommand++;\"; }; };"
         "Pop.add(\"one\", 1); Pop.add(\"two\", 2); Pop.add(\"three\", 3);"
         "function Pop::onSelect(%this, %id, %text) { $popEvents = $popEvents @ \"select \" @ %id @ \" \" @ %text @ \";\"; }"
         "function Pop::onCancel(%this) { $popEvents = $popEvents @ \"cancel;\"; }"
         "$popEvents = \"\"; $popCommand = 0;");
    mCanvas->setContent(find<GuiControl>("PopScreen"));
    return find<GuiPopUpMenuCtrl>("Pop");
  }
  std::string events() { return eval("return $popEvents;"); }
};

TEST_F(GuiPopUpTest, ArrowKeysOnTheClosedButtonStepThroughTheEntries)
{
  GuiPopUpMenuCtrl *pop = make(100);
  GuiEvent event;
  event.keyCode = KeyCode::Down;
  pop->onKeyDown(event);
  EXPECT_EQ(pop->getSelected(), 1) << "nothing selected: the first";
  eval("Pop.setSelected(2); $popEvents = \"\";");
  event.keyCode = KeyCode::Up;
  pop->onKeyDown(event);
  EXPECT_EQ(pop->getSelected(), 1);
  event.keyCode = KeyCode::Up;
  pop->onKeyDown(event);
  EXPECT_EQ(pop->getSelected(), 1) << "no entry before the first";
  event.keyCode = KeyCode::Down;
  pop->onKeyDown(event);
  pop->onKeyDown(event);
  EXPECT_EQ(pop->getSelected(), 3);
  // One select for each real change: the Up press on the first entry added none.
  EXPECT_EQ(events(), "select 1 one;select 2 two;select 3 three;");
  // No entry has id 77, so the selection falls to 0 and the text empties. The counter is 1 from
  // this call alone, as the key steps before it did not run the command.
  eval("Pop.setSelected(77);");
  EXPECT_EQ(pop->getSelected(), 0);
  EXPECT_EQ(eval("return Pop.getText();"), "");
  EXPECT_EQ(Con::getIntVariable("$popCommand"), 1) << "an unknown id cancels and runs the command";
}

TEST_F(GuiPopUpTest, TheListOpensBelowOrReversedAboveTheButton)
{
  // The list opens right below the button, at 100 + 20 = 120, while there is room. From 560 the
  // button ends at 580, too near the screen's 600 for three rows, so the list goes above it.
  struct Case {
    S32 buttonY;
    bool reversed;
    S32 listY;
  };
  // Rows of 19 pixels without a font: 57 for three, plus 3 below, 2 above.
  const Case cases[] = {{100, false, 120}, {560, true, 560 - 59 - 1}};
  for (const Case &c : cases) {
    GuiPopUpMenuCtrl *pop = make(c.buttonY);
    eval("Pop.forceOnAction();");
    ASSERT_TRUE(pop->isOpen());
    EXPECT_EQ(mCanvas->size(), 2u) << "the background on layer 99";
    EXPECT_EQ(mCanvas->getChildControl(1)->getLayer(), 99);
    EXPECT_EQ(pop->isReversed(), c.reversed) << c.buttonY;
    EXPECT_EQ(pop->getOpenScroll()->getPosition().y, c.listY) << c.buttonY;
    // The top row of the list: the first entry, or the last when reversed.
    const Point2I top = pop->getOpenScroll()->getPosition() + Point2I(10, 5);
    moveTo(top.x, top.y);
    // The press alone chooses and closes; the release further down only ends the click before the
    // next round.
    button(0, InputAction::Make);
    EXPECT_FALSE(pop->isOpen());
    EXPECT_EQ(mCanvas->size(), 1u);
    // When reversed, the entries run upwards from the button, so "three" is on top.
    EXPECT_EQ(pop->getSelected(), c.reversed ? 3 : 1) << c.buttonY;
    EXPECT_EQ(eval("return Pop.getText();"), c.reversed ? "three" : "one");
    button(0, InputAction::Break);
  }
}

TEST_F(GuiPopUpTest, AClickOutsideTheListCancelsAndKeepsTheText)
{
  GuiPopUpMenuCtrl *pop = make(100);
  eval("Pop.setSelected(2); $popEvents = \"\"; Pop.forceOnAction();");
  moveTo(700, 500);
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  EXPECT_FALSE(pop->isOpen());
  EXPECT_EQ(events(), "cancel;");
  EXPECT_EQ(eval("return Pop.getText();"), "two");
  // The command runs on a cancel as well, although no onSelect came.
  EXPECT_EQ(Con::getIntVariable("$popCommand"), 1);
}

TEST_F(GuiPopUpTest, SortingOrdersByTextAndKeepsTheSelectedEntry)
{
  GuiPopUpMenuCtrl *pop = make(100);
  eval("Pop.clear(); Pop.add(\"beta\", 1); Pop.add(\"Alpha\", 2); Pop.add(\"gamma\", 3); Pop.setSelected(1); Pop.sort();");
  EXPECT_EQ(pop->getSelected(), 1);
  // The result is an id, not a row: Alpha has id 2, though the sort puts it in row 0.
  EXPECT_EQ(eval("return Pop.findText(\"Alpha\");"), "2");
  eval("Pop.forceOnAction();");
  ASSERT_TRUE(pop->isOpen());
  std::string order;
  for (U32 i = 0; i < pop->getOpenList()->getRowCount(); i++)
    order += std::string(pop->getOpenList()->getEntry(i).text) + " ";
  EXPECT_EQ(order, "Alpha beta gamma ");
  eval("Pop.forceClose();");
  EXPECT_FALSE(pop->isOpen());
}

TEST_F(GuiPopUpTest, SchemesAndEnumerationsFillTheList)
{
  GuiPopUpMenuCtrl *pop = make(100);
  // The third argument of add picks a scheme by its id: entry 2 uses scheme 5, entry 1 names none.
  eval("Pop.clear(); Pop.addScheme(0, \"1 2 3\", \"4 5 6\", \"7 8 9\"); Pop.addScheme(5, \"10 20 30\", \"40 50 60\", \"70 80 90\");"
       "Pop.add(\"plain\", 1); Pop.add(\"coloured\", 2, 5);");
  // Green 50 comes from the scheme's second colour and red 70 from its third, so the flags choose
  // among the three.
  EXPECT_EQ(pop->entryColor(2, false, true).green, 50);
  EXPECT_EQ(pop->entryColor(2, true, true).red, 70);
  // The profile's colour is expected, not the blue 3 of scheme 0: an entry without a scheme does
  // not pick up scheme 0.
  EXPECT_EQ(pop->entryColor(1, false, false).blue, find<GuiControlProfile>("ModalProfile")->fontColor().blue);
  eval("Pop.clear(); Pop.setEnumContent(GuiScrollCtrl, vscrollbar); Pop.setEnumContent(NoSuchClass, x);"
       "Pop.setEnumContent(GuiScrollCtrl, childMargin);");
  // The field vScrollBar gives its three values though written in lower case; the unknown class
  // and the field that is no enumeration add nothing.
  EXPECT_EQ(eval("return Pop.size();"), "3");
  EXPECT_EQ(eval("return Pop.getTextById(2);"), "dynamic");
  EXPECT_TRUE(printed("failed to locate class rep for 'NoSuchClass'"));
  EXPECT_TRUE(printed("field 'childMargin' is not an enumeration for class 'GuiScrollCtrl'"));
}
