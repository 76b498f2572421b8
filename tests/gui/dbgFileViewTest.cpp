// The debugger's file view: opening a file, breakpoints from the gutter,
// the stop line, the search, text selection by drag and the variable under
// the mouse, in a monospaced font so that columns are pixels.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/editor/dbgFileView.h"
#include "guiTestUtil.h"

namespace fs = std::filesystem;

namespace {

class DbgFileViewTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    if (!TextureManager::isCreated())
      TextureManager::create();
    mDir = fs::temp_directory_path() / ("kv_dbgview_" + std::to_string(getpid()));
    fs::create_directories(mDir);
    Con::setVariable("$GUI::fontCacheDirectory", mDir.c_str());
    // A file of the game folder (the working directory), read through the resource manager.
    mFile = "dbgView" + std::to_string(getpid()) + ".cs";
    std::ofstream(mFile, std::ios::binary) << "function f(%a)\r\n{\n\techo(%a.name);\n   $Game::score = %a;\n"
                                              "   echo(\"abc abc\");\n}\n";
    eval("if (!isObject(MonoProfile)) new GuiControlProfile(MonoProfile) { fontType = \"DejaVu Sans Mono\"; "
         "fontSize = 14; };"
         "new GuiControl(DbgScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new DbgFileView(DbgView) { Profile = \"MonoProfile\"; Position = \"0 0\"; Extent = \"600 20\"; }; };"
         "$log = \"\";"
         "function DbgView::onSetBreakPoint(%this, %line) { $log = $log @ \"set \" @ %line @ \";\"; }"
         "function DbgView::onRemoveBreakPoint(%this, %line) { $log = $log @ \"remove \" @ %line @ \";\"; }"
         "function DbgView::onSetWatch(%this, %name) { $log = $log @ \"watch \" @ %name @ \";\"; }"
         "function DbgSetCursorWatch(%name) { $watch = $watch @ \"[\" @ %name @ \"]\"; }");
    mCanvas->setContent(find<GuiControl>("DbgScreen"));
    view = find<DbgFileView>("DbgView");
    font = GFont::create("DejaVu Sans Mono", 14, mDir.c_str());
    ASSERT_TRUE(font.isValid());
    advance = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>("M")));
    row = S32(font->getHeight()) + 2;
    ASSERT_TRUE(view->open(mFile.c_str()));
  }
  void TearDown() override
  {
    font = Resource<GFont>();
    GuiTest::TearDown();
    fs::remove(mFile);
    fs::remove_all(mDir);
  }
  std::string log()
  {
    std::string s = eval("return $log;");
    eval("$log = \"\";");
    return s;
  }
  // Canvas point of a column of a 1-based line (the middle of the character).
  Point2I at(S32 line, S32 column) const
  {
    return Point2I(DbgFileView::TextStart + column * advance + advance / 2, (line - 1) * row + row / 2);
  }
  GuiEvent event(Point2I p, U8 clicks = 1)
  {
    GuiEvent e;
    e.mousePoint = p;
    e.mouseClickCount = clicks;
    return e;
  }
  std::string text(S32 line) const { return view->getLines()[U32(line - 1)].text; }

  fs::path mDir;
  std::string mFile;
  Resource<GFont> font;
  S32 advance = 0, row = 0;
  DbgFileView *view = nullptr;
};

TEST_F(DbgFileViewTest, OpensLinesWithTabsAndNoEmptyLastRow)
{
  ASSERT_EQ(view->getLines().size(), 6u); // the closing newline makes no row
  EXPECT_EQ(text(1), "function f(%a)"); // the carriage return is gone
  EXPECT_EQ(text(3), "   echo(%a.name);"); // the tab is three blanks
  EXPECT_EQ(view->getSize().y, 6);
  EXPECT_EQ(eval("return DbgView.getCurrentLine();"), "\t-1");
  // The same file again keeps its flags; a missing one fails with a line and keeps the view.
  view->setBreak(2);
  EXPECT_EQ(eval("return DbgView.open(\"" + mFile + "\");"), "1");
  EXPECT_TRUE(view->getLines()[1].breakpoint);
  EXPECT_EQ(eval("return DbgView.open(\"noSuchDbgFile.cs\");"), "0");
  EXPECT_TRUE(printed("DbgFileView: unable to open file noSuchDbgFile.cs."));
  EXPECT_EQ(view->getLines().size(), 6u);
  EXPECT_EQ(eval("return DbgView.open(\"\");"), "0");
}

TEST_F(DbgFileViewTest, GutterClicksAskForBreakpointsOnBreakableLines)
{
  eval("DbgView.setBreakPosition(3); DbgView.setBreakPosition(4); DbgView.setBreak(4);"
       "DbgView.setBreak(0); DbgView.setBreak(99);"); // outside the lines: ignored
  view->onMouseDown(event(Point2I(5, at(1, 0).y))); // not breakable
  view->onMouseDown(event(Point2I(5, at(3, 0).y)));
  view->onMouseDown(event(Point2I(12, at(4, 0).y))); // x 12 is still the gutter
  EXPECT_EQ(log(), "set 3;remove 4;");
  eval("DbgView.removeBreak(4);");
  EXPECT_FALSE(view->getLines()[3].breakpoint);
  eval("DbgView.clearBreakPositions();");
  view->onMouseDown(event(Point2I(5, at(3, 0).y)));
  EXPECT_EQ(log(), "");
}

TEST_F(DbgFileViewTest, StopLineAndSearch)
{
  eval("DbgView.setCurrentLine(4, true);");
  EXPECT_EQ(eval("return DbgView.getCurrentLine();"), mFile + "\t4");
  EXPECT_EQ(view->getSelectedCell().y, 3);
  // A line far past the file shows its last row.
  eval("DbgView.setCurrentLine(2147483647, false);");
  EXPECT_EQ(view->getSelectedCell().y, view->getSize().y - 1);
  eval("DbgView.setCurrentLine(4, true);");

  // Two hits in one line, then none, then the top again; letter case ignored.
  EXPECT_EQ(eval("return DbgView.findString(\"ABC\");"), "1");
  EXPECT_EQ(view->getSelectedCell().y, 4);
  EXPECT_EQ(view->getSelectionStart(), 9);
  EXPECT_EQ(view->getSelectionEnd(), 12);
  EXPECT_EQ(eval("return DbgView.findString(\"abc\");"), "1");
  EXPECT_EQ(view->getSelectionStart(), 13);
  EXPECT_EQ(eval("return DbgView.findString(\"abc\");"), "0");
  EXPECT_EQ(view->getSelectionStart(), -1);
  EXPECT_EQ(view->getSelectedCell().y, -1);
  EXPECT_EQ(eval("return DbgView.findString(\"abc\");"), "1");
  EXPECT_EQ(view->getSelectionStart(), 9);
  EXPECT_EQ(eval("return DbgView.findString(\"\");"), "0");
  EXPECT_EQ(view->getSelectionStart(), 9); // nothing changed
}

TEST_F(DbgFileViewTest, DragSelectsAndTheVariableUnderTheMouse)
{
  // A drag from column 5 to column 2 selects (2, 6).
  view->onMouseDown(event(at(2, 0)));
  view->onMouseDown(event(at(1, 5)));
  view->onMouseDragged(event(at(1, 2)));
  view->onMouseUp(event(at(1, 2)));
  EXPECT_EQ(view->getSelectionStart(), 2);
  EXPECT_EQ(view->getSelectionEnd(), 6);

  struct Case {
    S32 line, column;
    const char *variable;
  };
  const Case cases[] = {
      {3, 9, "%a"},            // over the "a" of "%a.name": the name ends at the dot
      {3, 12, ""},             // over "name"
      {4, 8, "$Game::score"},  // "::" belongs to a global's name
      {4, 3, "$Game::score"},  // over the "$" itself
      {1, 2, ""},
  };
  for (const Case &c : cases) {
    view->findMouseOverVariable(at(c.line, c.column));
    EXPECT_STREQ(view->getMouseOverVariable(), c.variable) << c.line << ":" << c.column;
  }
  // A double click on a variable in the selected row asks for a watch.
  view->onMouseDown(event(at(3, 9)));
  view->onMouseDown(event(at(3, 9), 2));
  EXPECT_EQ(log(), "watch %a;");
  EXPECT_EQ(view->getSelectionStart(), 8);
  EXPECT_EQ(view->getSelectionEnd(), 10);
}

TEST_F(DbgFileViewTest, CursorWatchEveryFrame)
{
  // Not stopped: an empty watch each frame, whatever is under the mouse.
  moveTo(at(3, 9).x, at(3, 9).y);
  eval("$watch = \"\";");
  view->onPreRender();
  view->onPreRender();
  EXPECT_EQ(eval("return $watch;"), "[][]");
  // Stopped: the variable once when the mouse comes to it, then nothing while it stays.
  eval("DbgView.setCurrentLine(2, true); $watch = \"\";");
  moveTo(at(1, 2).x, at(1, 2).y);
  view->onPreRender();
  moveTo(at(3, 9).x, at(3, 9).y);
  view->onPreRender();
  view->onPreRender();
  EXPECT_EQ(eval("return $watch;"), "[][%a]");
}

} // namespace
