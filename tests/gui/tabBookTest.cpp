// The tab book: the tab layout in rows and columns, selection by click and
// by script, pages added and removed, plain controls given to the active
// page.
#include "gui/containers/guiTabBookCtrl.h"
#include "guiTestUtil.h"

class GuiTabBookTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // No font: every caption counts as 64 wide, so MinTabWidth and the
    // margins decide the lengths.
    eval("new GuiControlProfile(BookProfile) { fontType = \"\"; modal = true; };"
         "new GuiControlProfile(GuiTabPageProfile) { fontType = \"\"; modal = true; };"
         "new GuiControl(BookScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiTabBookCtrl(Book) { Profile = \"BookProfile\"; Position = \"10 10\"; Extent = \"250 200\";"
         "    TabMargin = 18; MinTabWidth = 10; }; };"
         "$selected = \"\";"
         "function Book::onTabSelected(%this, %caption) { $selected = $selected @ %caption @ \";\"; }");
    mCanvas->setContent(find<GuiControl>("BookScreen"));
    book = find<GuiTabBookCtrl>("Book");
  }
  void addPages(const std::vector<std::string> &captions)
  {
    for (const std::string &c : captions)
      eval("Book.add(new GuiTabPageCtrl(Page" + c + ") { Profile = \"GuiTabPageProfile\"; text = \"" + c + "\"; });");
  }
  GuiTabBookCtrl *book = nullptr;
};

TEST_F(GuiTabBookTest, TabsFlowIntoRowsAndFullRowsAreStretched)
{
  addPages({"A", "B", "C"}); // each tab 64 + 2 x 18 = 100 long
  const auto &pages = book->getPages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].tabRect, RectI(0, 0, 125, 24));
  EXPECT_EQ(pages[1].tabRect, RectI(125, 0, 125, 24));
  EXPECT_EQ(pages[2].tabRect, RectI(0, 24, 100, 24)) << "the last row is not stretched";
  EXPECT_EQ(book->getPageRect(), RectI(0, 48, 250, 152));
  EXPECT_EQ(find<GuiControl>("PageB")->getBounds(), book->getPageRect());

  struct Case {
    const char *position;
    RectI tabs, page, firstTab;
  };
  const Case cases[] = {
      {"Bottom", {0, 152, 250, 48}, {0, 0, 250, 152}, {0, 176, 125, 24}},
      // Side strips flow along the 200-pixel height: 100 + 100, then 100.
      {"Left", {0, 0, 48, 200}, {48, 0, 202, 200}, {0, 0, 24, 100}},
      {"Right", {202, 0, 48, 200}, {0, 0, 202, 200}, {226, 0, 24, 100}},
      {"Top", {0, 0, 250, 48}, {0, 48, 250, 152}, {0, 0, 125, 24}},
  };
  for (const Case &c : cases) {
    eval(std::string("Book.TabPosition = \"") + c.position + "\";");
    mCanvas->preRender(); // a field change is picked up on the next frame
    EXPECT_EQ(book->getTabRect(), c.tabs) << c.position;
    EXPECT_EQ(book->getPageRect(), c.page) << c.position;
    EXPECT_EQ(pages[0].tabRect, c.firstTab) << c.position;
    EXPECT_EQ(find<GuiControl>("PageC")->getBounds(), c.page) << c.position;
  }
  // A page resized by hand goes back to the page area.
  find<GuiControl>("PageA")->resize(Point2I(5, 5), Point2I(20, 20));
  EXPECT_EQ(find<GuiControl>("PageA")->getBounds(), book->getPageRect());
}

TEST_F(GuiTabBookTest, ClicksAndScriptsSelectPages)
{
  addPages({"A", "B", "C"});
  EXPECT_EQ(eval("return $selected;"), "A;B;C;") << "a page added is selected at once";
  EXPECT_EQ(book->getActivePage(), find<GuiTabPageCtrl>("PageC"));
  struct Case {
    Point2I at;
    const char *page;
  };
  const Case cases[] = {{{20, 20}, "PageA"}, {{10 + 125, 10}, "PageB"}, {{20, 40}, "PageC"},
                        {{200, 40}, "PageC"}, // beside the last tab: nothing changes
                        {{20, 100}, "PageC"}}; // inside the page
  for (const Case &c : cases) {
    moveTo(c.at.x, c.at.y);
    button(0, InputAction::Make);
    button(0, InputAction::Break);
    EXPECT_EQ(book->getActivePage(), find<GuiTabPageCtrl>(c.page)) << c.at.x << " " << c.at.y;
    for (const char *name : {"PageA", "PageB", "PageC"})
      EXPECT_EQ(find<GuiControl>(name)->isVisible(), std::string(name) == c.page) << name;
  }
  moveTo(150, 20);
  EXPECT_EQ(book->getHoverPage(), find<GuiTabPageCtrl>("PageB"));
  eval("$selected = \"\"; Book.selectPage(0); Book.selectPage(3); Book.selectPage(-1);");
  EXPECT_EQ(eval("return $selected;"), "A;");
  EXPECT_EQ(book->getActivePage(), find<GuiTabPageCtrl>("PageA"));
}

TEST_F(GuiTabBookTest, PagesComeAndGo)
{
  eval("Book.addPage(); Book.addPage();");
  ASSERT_EQ(book->getPages().size(), 2u);
  const std::string first = book->getPages()[0].tab->getName(), second = book->getPages()[1].tab->getName();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind("TabBookPage" + std::to_string(book->getId()) + "_", 0), 0u) << first;
  EXPECT_EQ(book->getActivePage(), book->getPages()[1].tab);

  // A plain control ends up inside the active page.
  eval("new GuiControl(Stray) { Profile = \"ModalProfile\"; }; Book.add(Stray);");
  EXPECT_TRUE(printed("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page"));
  EXPECT_EQ(find<GuiControl>("Stray")->getParent(), book->getPages()[1].tab);

  // Removing the active page makes the first one active but leaves it hidden.
  GuiTabPageCtrl *remaining = book->getPages()[0].tab;
  book->getPages()[1].tab->deleteObject();
  ASSERT_EQ(book->getPages().size(), 1u);
  EXPECT_EQ(book->getActivePage(), remaining);
  EXPECT_FALSE(remaining->isVisible());
  remaining->deleteObject();
  EXPECT_EQ(book->getActivePage(), nullptr);

  // With no page a plain control goes to the book's parent.
  mConsole.clear();
  eval("new GuiControl(Stray2) { Profile = \"ModalProfile\"; }; Book.add(Stray2);");
  EXPECT_TRUE(printed("unable to find active page"));
  EXPECT_EQ(find<GuiControl>("Stray2")->getParent(), find<GuiControl>("BookScreen"));
}
