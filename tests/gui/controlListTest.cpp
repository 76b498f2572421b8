// The control list pop-up: every placeable GUI class, sorted, nothing else.
#include <string>

#include "gui/editor/guiControlListPopUp.h"
#include "guiTestUtil.h"

// Creates the pop-up from script and reads its entries back: first their order and ids, then a
// table of classes that must or must not appear.
class GuiControlListTest : public GuiTest {};

TEST_F(GuiControlListTest, ListsPlaceableGuiClassesInOrder)
{
  eval("new GuiControlListPopUp(ClassList) { Profile = \"GuiDefaultProfile\"; };");
  GuiControlListPopUp *list = find<GuiControlListPopUp>("ClassList");
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->size(), 10u);
  for (U32 i = 0; i < list->size(); i++) {
    EXPECT_EQ(list->entryAt(i).id, 0);
    if (i) {
      // Compares without regard to case, as a plain comparison could order the names differently.
      EXPECT_LE(dStricmp(list->entryAt(i - 1).text.c_str(), list->entryAt(i).text.c_str()), 0) << i;
    }
  }
  struct Case {
    const char *name;
    bool listed;
  };
  // A name starting with Gui is not enough: GuiControlProfile is left out, and so are GuiCanvas
  // and GuiInputCtrl.
  const Case cases[] = {
      {"GuiEditCtrl", true},    {"GuiControlListPopUp", true}, {"GuiEditorRuler", true}, {"GuiMenuBar", true},
      {"GuiGraphCtrl", true},   {"GuiControl", true},          {"GuiCanvas", false},     {"GuiInputCtrl", false},
      {"SimObject", false},     {"GuiControlProfile", false},  {"ScriptObject", false},
  };
  for (const Case &c : cases) {
    bool found = false;
    for (U32 i = 0; i < list->size(); i++)
      found = found || list->entryAt(i).text == c.name;
    EXPECT_EQ(found, c.listed) << c.name;
  }
}
