// The menu bar: lookup by id or title, check groups, accelerators, the hover
// count, and menus opened and chosen through the canvas's input routing.
#include "gui/editor/guiMenuBar.h"
#include "guiTestUtil.h"

// Builds a bar with the menus File (1), Edit (2) and Hidden (3) and has each script callback
// append to $log, so a test checks the order of the callbacks as well as their arguments.
class GuiMenuBarTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // Hidden gets its item before Edit does, so accelerator numbers in menu order differ from
    // numbers in order of adding. These calls name a menu by title or by id, and both forms must
    // work.
    eval("new GuiControl(MenuScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiMenuBar(Bar) { Profile = \"ModalProfile\"; Position = \"0 0\"; Extent = \"800 20\"; }; };"
         "$log = \"\";"
         "function Bar::onMenuSelect(%this, %id, %text) { $log = $log @ \"menu \" @ %id @ \" \" @ %text @ \";\"; }"
         "function Bar::onMenuItemSelect(%this, %id, %text, %item, %itemText)"
         "{ $log = $log @ \"item \" @ %id @ \" \" @ %item @ \" \" @ %itemText @ \";\"; }"
         "function Bar::onMouseInMenu(%this, %in) { $log = $log @ \"in \" @ %in @ \";\"; }"
         "Bar.addMenu(\"File\", 1); Bar.addMenu(\"Edit\", 2); Bar.addMenu(\"Hidden\", 3);"
         "Bar.addMenuItem(\"File\", \"New\", 10, \"ctrl n\");"
         "Bar.addMenuItem(1, \"Secret\", 11);"
         "Bar.addMenuItem(1, \"Open\", 12, \"ctrl o\");"
         "Bar.setMenuItemVisible(File, Secret, false);"
         "Bar.addMenuItem(\"Hidden\", \"Zap\", 30, \"ctrl z\");"
         "Bar.setMenuVisible(Hidden, false);"
         "Bar.addMenuItem(\"Edit\", \"Copy\", 20, \"ctrl c\");"
         "Bar.addMenuItem(\"Edit\", \"-\", 21);");
    mCanvas->setContent(find<GuiControl>("MenuScreen"));
    bar = find<GuiMenuBar>("Bar");
    bar->preRender();
  }
  std::string log() { return eval("return $log;"); }
  GuiMenuBar *bar = nullptr;
};

TEST_F(GuiMenuBarTest, MenusAndItemsAreFoundByIdOrTitle)
{
  struct Case {
    const char *menu, *item;
    S32 menuId, itemId; // -1: not found
  };
  // A name that starts with a digit is looked up as an id, so "12" gives Open; other names match
  // the title in any letter case. Menu 9 does not exist, and File has no item 99.
  const Case cases[] = {
      {"1", "New", 1, 10}, {"file", "new", 1, 10}, {"FILE", "12", 1, 12}, {"2", "-", 2, 21},
      {"Hidden", "Zap", 3, 30}, {"9", "x", -1, -1}, {"File", "99", 1, -1},
  };
  for (const Case &c : cases) {
    GuiMenuBar::Menu *m = bar->findMenu(c.menu);
    ASSERT_EQ(m ? m->id : -1, c.menuId) << c.menu;
    if (!m)
      continue;
    GuiMenuBar::MenuItem *i = GuiMenuBar::findMenuItem(m, c.item);
    EXPECT_EQ(i ? i->id : -1, c.itemId) << c.menu << " " << c.item;
  }
  // A title with a leading digit could not be told from an id in findMenu, so the menu is refused
  // and its id 5 stays unused.
  eval("Bar.addMenu(\"5th\", 5);");
  EXPECT_TRUE(printed("Cannot add menu 5th (id = 5).  First character of a menu's text cannot be a digit."));
  EXPECT_EQ(bar->findMenu("5"), nullptr);
  eval("Bar.addMenuItem(\"Nope\", \"X\", 1);");
  EXPECT_TRUE(printed("Cannot find menu Nope for addMenuItem."));
  // A dash item starts disabled.
  EXPECT_FALSE(GuiMenuBar::findMenuItem(bar->findMenu("Edit"), "-")->enabled);

  // Removing a menu takes its title off the bar.
  eval("Bar.removeMenu(File);");
  EXPECT_EQ(bar->findMenu("File"), nullptr);
  ASSERT_NE(bar->getMenuList(), nullptr);
  // File was the head of the menu list, so Edit moves up to it.
  EXPECT_EQ(bar->getMenuList()->id, 2);
  eval("Bar.clearMenus();");
  EXPECT_EQ(bar->getMenuList(), nullptr);
}

TEST_F(GuiMenuBarTest, CheckingAnItemClearsTheCheckOfItsGroupOnly)
{
  // A, B and C share group 7 and D is in group 8. A check is simply bitmap 1, the index set here,
  // so C with its own bitmap 5 does not count as checked.
  eval("Bar.addMenu(View, 4); Bar.setCheckmarkBitmapIndex(1);"
       "Bar.addMenuItem(View, A, 40, \"\", 7); Bar.addMenuItem(View, B, 41, \"\", 7);"
       "Bar.addMenuItem(View, C, 42, \"\", 7); Bar.addMenuItem(View, D, 43, \"\", 8);"
       "Bar.setMenuItemBitmap(View, C, 5); Bar.setMenuItemChecked(View, A, true); Bar.setMenuItemChecked(View, D, true);");
  GuiMenuBar::Menu *view = bar->findMenu("View");
  // Lists the bitmap index of each item in menu order, A to D; -1 stands for no bitmap.
  auto bitmaps = [&] {
    std::string s;
    for (GuiMenuBar::MenuItem *i = view->firstMenuItem; i; i = i->nextMenuItem)
      s += std::to_string(i->bitmapIndex) + " ";
    return s;
  };
  EXPECT_EQ(bitmaps(), "1 -1 5 1 ");
  eval("Bar.setMenuItemChecked(View, 41, true);");
  EXPECT_EQ(bitmaps(), "-1 1 5 1 "); // C shows another bitmap and keeps it; D is another group
  // Clearing B's check does not bring back A's, which B took over.
  eval("Bar.setMenuItemChecked(View, B, false);");
  EXPECT_EQ(bitmaps(), "-1 -1 5 1 ");

  // The same rule inside a submenu, its item found by id.
  eval("Bar.setMenuItemSubmenuState(View, A, true); Bar.addSubmenuItem(View, A, S1, 50, \"\", 2);"
       "Bar.addSubmenuItem(View, A, S2, 51, \"\", 2); Bar.setSubmenuItemChecked(View, A, 50, true);"
       "Bar.setSubmenuItemChecked(View, A, 51, true);");
  GuiMenuBar::MenuItem *a = GuiMenuBar::findMenuItem(view, "A");
  EXPECT_EQ(a->firstSubmenuItem->bitmapIndex, -1);
  EXPECT_EQ(a->firstSubmenuItem->nextMenuItem->bitmapIndex, 1);
  // B was not turned into a submenu with setMenuItemSubmenuState, so the item is refused.
  eval("Bar.addSubmenuItem(View, B, S3, 52);");
  EXPECT_TRUE(printed("GuiMenuBar::addSubmenuItem: Attempting to add menuitem 'S3' to an invalid submenu"));
}

TEST_F(GuiMenuBarTest, AcceleratorsFollowMenuOrderAndReachTheScripts)
{
  struct Case {
    const char *menu, *item;
    S32 index;
  };
  // Indices count from 1 over the items that have an accelerator, menu by menu, hidden menus
  // included; Secret and the dash have none and take no number.
  const Case cases[] = {{"File", "New", 1}, {"File", "Open", 2}, {"Edit", "Copy", 3}, {"Hidden", "Zap", 4}};
  for (const Case &c : cases)
    EXPECT_EQ(GuiMenuBar::findMenuItem(bar->findMenu(c.menu), c.item)->acceleratorIndex, c.index) << c.item;

  // The map follows the same order but counts from 0: Open has index 2 and is map[1], Copy is
  // map[2] and Zap map[3].
  const Vector<GuiCanvas::AccKeyMap> &map = mCanvas->getAcceleratorMap();
  ASSERT_EQ(map.size(), 4u);
  // Open's key through the canvas; Zap's menu is hidden, so its key does nothing.
  key(U16(map[1].keyCode), InputAction::Make, U8(map[1].modifier));
  EXPECT_EQ(log(), "menu 1 File;item 1 12 Open;");
  eval("$log = \"\";");
  key(U16(map[3].keyCode), InputAction::Make, U8(map[3].modifier));
  EXPECT_EQ(log(), "");
  eval("Bar.setMenuItemEnable(Edit, Copy, false);");
  key(U16(map[2].keyCode), InputAction::Make, U8(map[2].modifier));
  // A disabled item still lets the menu's callback run; only the item's own is held back.
  EXPECT_EQ(log(), "menu 2 Edit;");
}

TEST_F(GuiMenuBarTest, RestingOnTheBarCallsBackOnceOnTheThirtyFirstTick)
{
  struct Case {
    S32 ticks;
    const char *whileIn, *afterLeaving;
  };
  // 29 ticks raise nothing at all. At 30 the entering call has not come yet, but leaving already
  // calls back; the entering call comes on tick 31 and is not repeated up to 60.
  const Case cases[] = {
      {31, "in 1;", "in 1;in 0;"}, {29, "", ""}, {30, "", "in 0;"}, {60, "in 1;", "in 1;in 0;"},
  };
  for (const Case &c : cases) {
    eval("$log = \"\";");
    // Starts every case off the bar, so that the next move enters it anew.
    moveTo(400, 300);
    moveTo(3, 5); // on File
    ASSERT_TRUE(bar->isMouseInMenu());
    for (S32 t = 0; t < c.ticks; t++)
      bar->processTick();
    EXPECT_EQ(log(), c.whileIn) << c.ticks;
    moveTo(400, 300);
    EXPECT_EQ(log(), c.afterLeaving) << c.ticks;
    EXPECT_FALSE(bar->isMouseInMenu());
  }
}

TEST_F(GuiMenuBarTest, AClickOpensAMenuAndARowChoosesTheVisibleItem)
{
  // Without a font each title is two margins wide: File 0..11, Edit 12..23.
  moveTo(3, 5);
  button(0, InputAction::Make);
  EXPECT_EQ(log(), "menu 1 File;");
  ASSERT_NE(bar->getTextList(), nullptr);
  GuiMenuTextListCtrl *list = bar->getTextList();
  ASSERT_EQ(list->getRowCount(), 2u); // Secret is hidden
  // Tabs split the fields: the title is the second and the accelerator text the third. Open is in
  // row 1, as the hidden Secret takes up no row.
  EXPECT_EQ(std::string(list->getEntry(1).text), std::string("\x01\x01\tOpen\tctrl o"));
  button(0, InputAction::Break);

  // The second row is Open, the third item.
  const Point2I rowAt = list->localToGlobalCoord(Point2I(2, list->getCellSize().y + 1));
  moveTo(rowAt.x, rowAt.y);
  button(0, InputAction::Make);
  // Row 1 yields id 12, not Secret's 11, because rows are matched to visible items only. The press
  // alone chooses; the release comes later.
  EXPECT_EQ(log(), "menu 1 File;item 1 12 Open;");
  EXPECT_EQ(bar->getTextList(), nullptr);
  EXPECT_EQ(bar->getOpenMenu(), nullptr);
  button(0, InputAction::Break);

  // A press outside closes without choosing; Escape too.
  eval("$log = \"\";");
  moveTo(15, 5);
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  EXPECT_EQ(log(), "menu 2 Edit;");
  ASSERT_NE(bar->getTextList(), nullptr);
  moveTo(500, 400);
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  EXPECT_EQ(bar->getTextList(), nullptr);
  EXPECT_EQ(log(), "menu 2 Edit;");

  // A menu whose items are all hidden calls back but does not open.
  eval("Bar.setMenuItemVisible(Edit, Copy, false); Bar.setMenuItemVisible(Edit, \"-\", false); $log = \"\";");
  moveTo(15, 5);
  button(0, InputAction::Make);
  EXPECT_EQ(log(), "menu 2 Edit;");
  EXPECT_EQ(bar->getTextList(), nullptr);
}
