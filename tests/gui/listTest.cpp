// The cell array and the text list: selection by keys and clicks, row
// operations, sorting (the selection stays on its row), callbacks.
#include "gui/controls/guiTextListCtrl.h"
#include "guiTestUtil.h"

// Puts a cell array and a text list on one screen and lets their script callbacks write what they
// receive into globals, which the tests read back through eval. SetUp sets those globals again for
// each test, so no count carries over from the one before.
class GuiListTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    eval("new GuiControl(ListScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiArrayCtrl(Grid) { Profile = \"ModalProfile\"; Position = \"0 0\"; AltCommand = \"$alt++;\"; };"
         "  new GuiTextListCtrl(List) { Profile = \"ModalProfile\"; Position = \"500 0\"; }; };"
         "function Grid::onSelect(%this, %c, %r) { $gridSelect = %c @ \",\" @ %r; }"
         "function List::onSelect(%this, %id, %text) { $listSelect = %id @ \":\" @ %text; $listSelects++; }"
         "function List::onDeleteKey(%this, %id) { $deleted = %id; }"
         "$alt = 0; $listSelects = 0; $deleted = \"none\";");
    mCanvas->setContent(find<GuiControl>("ListScreen"));
    grid = find<GuiArrayCtrl>("Grid");
    list = find<GuiTextListCtrl>("List");
    grid->setSize(grid->getSize()); // 5 x 30 cells of 80 x 30
  }
  // Hands the key straight to the control's handler, without the canvas, so the control needs no
  // focus; the result tells whether the key was used.
  bool keyTo(GuiControl *control, U8 code)
  {
    GuiEvent event;
    event.keyCode = code;
    return control->onKeyDown(event);
  }
  // Joins the row texts with bars in list order, so one comparison covers both contents and order;
  // tabs inside a row stay as they are.
  std::string rows()
  {
    std::string out;
    for (U32 i = 0; i < list->getRowCount(); i++)
      out += (i ? "|" : "") + std::string(list->getEntry(i).text);
    return out;
  }
  GuiArrayCtrl *grid = nullptr;
  GuiTextListCtrl *list = nullptr;
};

// Each case starts from the cell the one before it left, so the order of the table matters: Left
// at column 0 stays put, PageDown goes from row 1 to 1 + 19 = 20, and the next one stops at the
// last row, 29, instead of 39.
TEST_F(GuiListTest, GridKeysSelectFromTheFirstCell)
{
  struct Case {
    U8 key;
    Point2I want;
  };
  // 5 x 30 cells of 80 x 30; the screen is 600 high: a page of 19 rows.
  const Case cases[] = {
      {KeyCode::Down, {0, 0}}, // no selection yet: (0, 0)
      {KeyCode::Down, {0, 1}},   {KeyCode::Right, {1, 1}},  {KeyCode::Left, {0, 1}},  {KeyCode::Left, {0, 1}},
      {KeyCode::PageDown, {0, 20}}, {KeyCode::PageDown, {0, 29}}, {KeyCode::Home, {0, 0}}, {KeyCode::End, {0, 29}},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(keyTo(grid, c.key));
    EXPECT_EQ(grid->getSelectedCell(), c.want) << int(c.key);
  }
  EXPECT_EQ(eval("return $gridSelect;"), "0,29") << "numbers in %g form";
  grid->setSize(Point2I(5, 0));
  keyTo(grid, KeyCode::End);
  EXPECT_EQ(grid->getSelectedCell(), Point2I(-1, -1)) << "End on no rows clears the selection";
}

TEST_F(GuiListTest, GridClicksSelectAndDoubleClicksOnTheSelectionRunAltCommand)
{
  moveTo(90, 40); // cell (1, 1)
  advance(1000);
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  EXPECT_EQ(grid->getSelectedCell(), Point2I(1, 1));
  EXPECT_EQ(Con::getIntVariable("$alt"), 0);
  button(0, InputAction::Make); // the second click of a double click
  button(0, InputAction::Break);
  EXPECT_EQ(Con::getIntVariable("$alt"), 1);
  moveTo(170, 40); // (2, 1): a double click that starts a new selection runs nothing
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  EXPECT_EQ(grid->getSelectedCell(), Point2I(2, 1));
  EXPECT_EQ(Con::getIntVariable("$alt"), 1);
  button(1, InputAction::Make); // right clicks never select
  moveTo(10, 10);
  // Cell (0, 0) lies under the pointer now, so a selection by this button would show as a change
  // from (2, 1).
  button(1, InputAction::Make);
  EXPECT_EQ(grid->getSelectedCell(), Point2I(2, 1));
}

TEST_F(GuiListTest, RowsAreAddedFoundAndRemovedByNumberAndId)
{
  EXPECT_EQ(eval("return List.addRow(7, \"seven\");"), "0");
  // The result is the index of the last row, not of the new one: "eight" goes in at 0, yet the
  // call returns 1.
  EXPECT_EQ(eval("return List.addRow(8, \"eight\", 0);"), "1");
  // Position 99 is past the end, so the row is appended. Id 7 is taken already, and the calls by
  // id below act on the first row that has it.
  EXPECT_EQ(eval("return List.addRow(7, \"second seven\", 99);"), "2");
  EXPECT_EQ(rows(), "eight|seven|second seven");
  EXPECT_EQ(eval("return List.getRowTextById(7);"), "seven");
  eval("List.setRowById(7, \"SEVEN\");");
  EXPECT_EQ(rows(), "eight|SEVEN|second seven");
  EXPECT_EQ(eval("return List.findTextIndex(\"second SEVEN\");"), "2");
  EXPECT_EQ(eval("return List.getRowText(5);"), "");
  EXPECT_EQ(eval("return List.getRowId(-1);"), "-1");

  eval("List.setSelectedRow(1);");
  EXPECT_EQ(eval("return $listSelect;"), "7:SEVEN");
  eval("List.setRowActive(8, false);");
  EXPECT_EQ(eval("return List.getSelectedRow();"), "1") << "another row";
  eval("List.setRowActive(7, false);");
  EXPECT_EQ(eval("return List.getSelectedRow();"), "-1") << "the selected row";
  // Row 0 goes while row 2 is selected; the selection does not shift to 1 but is dropped.
  eval("List.setSelectedRow(2); List.removeRowById(8);");
  EXPECT_EQ(eval("return List.getSelectedRow();"), "-1") << "any removal clears the selection";
  EXPECT_EQ(rows(), "SEVEN|second seven");
}

TEST_F(GuiListTest, SortingKeepsTheSelectionOnItsRow)
{
  struct Case {
    const char *call;
    const char *want;
  };
  // The last two rows have fewer columns, to show how a missing field sorts: "e" comes first when
  // column 1 is compared.
  eval("List.addRow(1, \"b\\t2\\tz\"); List.addRow(2, \"a\\t2\\ty\"); List.addRow(3, \"c\\t10\\tx\"); List.addRow(4, \"d\\t9\");"
       "List.addRow(5, \"e\");");
  const Case cases[] = {
      {"List.sort(0);", "a\t2\ty|b\t2\tz|c\t10\tx|d\t9|e"},
      {"List.sort(0, false);", "e|d\t9|c\t10\tx|b\t2\tz|a\t2\ty"},
      // Column 1 on: equal second columns order by the third.
      {"List.sort(1);", "e|c\t10\tx|a\t2\ty|b\t2\tz|d\t9"},
      {"List.sortNumerical(1);", "e|a\t2\ty|b\t2\tz|d\t9|c\t10\tx"},
  };
  // Selected once, before the loop: the row with id 4 starts at index 3 and is at 3, 1, 4 and 3
  // after the four sorts, so an index that stayed put would name another row.
  eval("List.setSelectedById(4);");
  for (const Case &c : cases) {
    eval(c.call);
    EXPECT_EQ(rows(), c.want) << c.call;
    EXPECT_EQ(eval("return List.getSelectedId();"), "4") << c.call;
    EXPECT_EQ(eval("return List.getValue();"), "d\t9") << c.call;
  }
}

TEST_F(GuiListTest, ListKeysMoveWithoutSelectCallbacks)
{
  // The counter is cleared last because setSelectedRow itself raises onSelect.
  eval("List.addRow(10, \"x\"); List.addRow(11, \"y\"); List.addRow(12, \"z\"); List.setSelectedRow(0); $listSelects = 0;");
  keyTo(list, KeyCode::Down);
  keyTo(list, KeyCode::Down);
  // The selection is already on the last row, 2, so this press changes nothing.
  keyTo(list, KeyCode::Down);
  EXPECT_EQ(list->getSelectedCell().y, 2);
  EXPECT_EQ(Con::getIntVariable("$listSelects"), 0);
  keyTo(list, KeyCode::Delete);
  EXPECT_EQ(eval("return $deleted;"), "12");
  eval("List.clearSelection(); $deleted = \"none\";");
  keyTo(list, KeyCode::Delete);
  EXPECT_EQ(eval("return $deleted;"), "none");
}
