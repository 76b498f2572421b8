// The inspector: groups, General and array rows, writes through setDataField
// with pre- and post-apply, dynamic fields added, renamed and deleted, the
// typed rows, and a crafted dynamic field that never runs as script.
#include "console/core/consoleRegistration.h"
#include "core/iTickable.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/editor/guiInspectorTypes.h"
#include "guiTestUtil.h"

// An object with a field outside every group, a group opened twice, an
// array and one field of each typed row.
class InspTarget : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(InspTarget);
  static void initPersistFields()
  {
    Parent::initPersistFields();
    addField("alpha", TypeS32, Offset(alpha, InspTarget));
    addField("slots", TypeS32, Offset(slots, InspTarget), 3);
    addGroup("Looks");
    addField("tint", TypeColorI, Offset(tint, InspTarget));
    addField("file", TypeFilename, Offset(file, InspTarget));
    endGroup("Looks");
    addGroup("Rules");
    addField("mode", TypeEnum, Offset(mode, InspTarget), 1, &modeTable);
    addField("flag", TypeBool, Offset(flag, InspTarget));
    addField("modes", TypeEnum, Offset(modes, InspTarget), 2, &modeTable);
    endGroup("Rules");
    addGroup("Looks");
    addField("beta", TypeS32, Offset(beta, InspTarget));
    endGroup("Looks");
  }
  void inspectPreApply() override { notes += "pre "; }
  void inspectPostApply() override { notes += "post "; }

  S32 alpha = 1, beta = 2;
  S32 slots[3] = {0, 0, 0};
  ColorI tint{255, 0, 0, 255};
  StringTableEntry file = StringTable->insert("a.png");
  S32 mode = 0;
  S32 modes[2] = {0, 0};
  bool flag = false;
  std::string notes;

  static const EnumTable::Enums modeEnums[2];
  static const EnumTable modeTable;
};
const EnumTable::Enums InspTarget::modeEnums[2] = {{0, "calm"}, {1, "wild"}};
const EnumTable InspTarget::modeTable(2, InspTarget::modeEnums);
IMPLEMENT_CONOBJECT(InspTarget);

namespace {

class InspectorTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    eval("new GuiControl(InspScreen) { profile = GuiDefaultProfile; extent = \"640 480\";"
         "  new GuiInspector(Insp) { profile = GuiDefaultProfile; extent = \"300 400\"; }; };"
         "Canvas.setContent(InspScreen);"
         "new InspTarget(Target);");
    mInspector = find<GuiInspector>("Insp");
    mTarget = find<InspTarget>("Target");
    ASSERT_NE(mInspector, nullptr);
    ASSERT_NE(mTarget, nullptr);
  }
  void TearDown() override
  {
    eval("if (isObject(Target)) Target.delete(); InspScreen.delete();");
    GuiTest::TearDown();
  }
  std::vector<std::string> captions()
  {
    std::vector<std::string> out;
    for (GuiInspectorGroup *group : mInspector->mGroups)
      out.push_back(group->mCaption);
    return out;
  }
  GuiInspectorGroup *group(const char *caption)
  {
    for (GuiInspectorGroup *g : mInspector->mGroups)
      if (!dStricmp(g->mCaption, caption))
        return g;
    return nullptr;
  }
  std::vector<std::string> rows(const char *caption)
  {
    std::vector<std::string> out;
    if (GuiInspectorGroup *g = group(caption))
      for (GuiInspectorField *f : g->mFields)
        out.push_back(f->getFieldName());
    return out;
  }

  GuiInspector *mInspector = nullptr;
  InspTarget *mTarget = nullptr;
};

TEST_F(InspectorTest, GroupsInFieldOrderWithGeneralArraysAndTypedRows)
{
  eval("Insp.inspect(Target);");
  EXPECT_EQ(captions(), (std::vector<std::string>{"General", "SimBase", "Looks", "Rules", "Dynamic Fields"}));
  // General holds the fields outside every group; an array gives a row per
  // element.
  const std::vector<std::string> general = rows("General");
  ASSERT_GE(general.size(), 4u);
  EXPECT_NE(std::find(general.begin(), general.end(), "alpha"), general.end());
  EXPECT_NE(std::find(general.begin(), general.end(), "slots1"), general.end());
  // A group opened twice collects both stretches.
  EXPECT_EQ(rows("Looks"), (std::vector<std::string>{"tint", "file", "beta"}));
  EXPECT_EQ(rows("Rules"), (std::vector<std::string>{"mode", "flag", "modes0", "modes1"}));
  GuiInspectorGroup *looks = group("Looks");
  EXPECT_NE(dynamic_cast<GuiInspectorTypeColorI *>(looks->mFields[0]), nullptr);
  EXPECT_NE(dynamic_cast<GuiInspectorTypeFileName *>(looks->mFields[1]), nullptr);
  GuiInspectorGroup *rules = group("Rules");
  EXPECT_NE(dynamic_cast<GuiInspectorTypeEnum *>(rules->mFields[0]), nullptr);
  EXPECT_NE(dynamic_cast<GuiInspectorTypeCheckBox *>(rules->mFields[1]), nullptr);
  EXPECT_EQ(eval("return Insp.getInspectObject() == Target.getId();"), "1");
}

TEST_F(InspectorTest, WritesGoThroughSetDataFieldWithPreAndPostApply)
{
  eval("Insp.inspect(Target);");
  GuiInspectorField *alpha = group("General")->findField("alpha");
  ASSERT_NE(alpha, nullptr);
  mTarget->notes.clear();
  eval(std::to_string(alpha->getId()) + ".apply(42);");
  EXPECT_EQ(mTarget->alpha, 42);
  EXPECT_EQ(mTarget->notes, "pre post ");
  // An array row writes its own element.
  GuiInspectorField *second = group("General")->findField("slots1");
  ASSERT_NE(second, nullptr);
  eval(std::to_string(second->getId()) + ".apply(7);");
  EXPECT_EQ(mTarget->slots[1], 7);
  EXPECT_EQ(mTarget->slots[0], 0);
  // Re-inspecting keeps the rows and refreshes their values.
  GuiTextEditCtrl *edit = dynamic_cast<GuiTextEditCtrl *>(alpha->mEdit);
  ASSERT_NE(edit, nullptr);
  mTarget->alpha = 5;
  mTarget->notes.clear();
  eval("Insp.inspect(Target);");
  EXPECT_EQ(group("General")->findField("alpha"), alpha);
  EXPECT_STREQ(edit->getText(), "5");
  EXPECT_EQ(mTarget->notes, "pre post ");
}

TEST_F(InspectorTest, TypedRowsShowAndWriteTheirValues)
{
  mTarget->flag = true;
  mTarget->mode = 1;
  eval("Insp.inspect(Target);");
  GuiInspectorField *mode = group("Rules")->findField("mode");
  GuiPopUpMenuCtrl *menu = dynamic_cast<GuiPopUpMenuCtrl *>(mode->mEdit);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->getText(), "wild");
  GuiInspectorField *flag = group("Rules")->findField("flag");
  GuiCheckBoxCtrl *box = dynamic_cast<GuiCheckBoxCtrl *>(flag->mEdit);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->mIndent, 4);
  EXPECT_STREQ(box->getScriptValue(), "1");
  // Toggled elsewhere and re-inspected: the box follows.
  mTarget->flag = false;
  eval("Insp.inspect(Target);");
  EXPECT_STREQ(box->getScriptValue(), "0");
  // The enum row writes through its command and re-inspects.
  menu->setText("calm");
  eval(menu->getConsoleCommand());
  EXPECT_EQ(mTarget->mode, 0);
  // An enum array's row writes its own element.
  GuiInspectorField *second = group("Rules")->findField("modes1");
  ASSERT_NE(second, nullptr);
  eval(std::to_string(second->getId()) + ".apply(wild);");
  EXPECT_EQ(mTarget->modes[1], 1);
  EXPECT_EQ(mTarget->modes[0], 0);
  EXPECT_STREQ(dynamic_cast<GuiPopUpMenuCtrl *>(second->mEdit)->getText(), "wild");
  // The colour button: 20 wide, 26 from the right, 2 from the top; its
  // command passes the value and the row's apply.
  GuiInspectorTypeColorI *tint = dynamic_cast<GuiInspectorTypeColorI *>(group("Looks")->findField("tint"));
  ASSERT_NE(tint, nullptr);
  GuiControl *button = tint->mPickerButton.getObject();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->getExtent().x, 20);
  EXPECT_EQ(button->getPosition().x, tint->getExtent().x - 26);
  EXPECT_EQ(button->getPosition().y, 2);
  EXPECT_EQ(std::string(button->getConsoleCommand()),
            "getColorI(\"255 0 0 255\", \"" + std::to_string(tint->getId()) + ".apply\");");
}

TEST_F(InspectorTest, DynamicFieldsAddRenameAndDelete)
{
  eval("Insp.inspect(Target);");
  GuiInspectorDynamicGroup *dynamic = dynamic_cast<GuiInspectorDynamicGroup *>(group("Dynamic Fields"));
  ASSERT_NE(dynamic, nullptr);
  eval(std::to_string(dynamic->getId()) + ".addDynamicField();");
  EXPECT_EQ(eval("return Target.NewDynamicField;"), "Default Value");
  eval(std::to_string(dynamic->getId()) + ".addDynamicField();");
  EXPECT_TRUE(printed("GuiInspectorDynamicGroup::addDynamicField - Dynamic Field already exists with name "
                      "(NewDynamicField)"));
  GuiInspectorDynamicField *row = dynamic_cast<GuiInspectorDynamicField *>(dynamic->findDynamicField("NewDynamicField"));
  ASSERT_NE(row, nullptr);
  eval(std::to_string(row->getId()) + ".renameField(colour);");
  EXPECT_EQ(eval("return Target.colour @ \"|\" @ Target.NewDynamicField;"), "Default Value|");
  // Its own name in another case does nothing; a name scripts could not
  // write is refused.
  eval(std::to_string(row->getId()) + ".renameField(COLOUR);");
  EXPECT_EQ(eval("return Target.colour;"), "Default Value");
  eval(std::to_string(row->getId()) + ".renameField(\"a b\");");
  EXPECT_EQ(eval("return Target.colour;"), "Default Value");
  // Editing writes the value with escapes turned back into characters.
  static_cast<GuiTextEditCtrl *>(row->mEdit)->setText("red\\tblue");
  eval(std::string(row->mEdit->getDataField(StringTable->insert("AltCommand"), nullptr)));
  EXPECT_EQ(eval("return Target.colour;"), "red\tblue");
  eval(std::to_string(row->getId()) + ".deleteField();");
  EXPECT_EQ(eval("return Target.colour;"), "");
}

TEST_F(InspectorTest, ACraftedDynamicFieldRunsNoScript)
{
  // As a mission could hold it: a field name and a value made to break out
  // of a script text.
  const char *name = "x;quit();//";
  mTarget->setDataField(StringTable->insert(name), nullptr, "\"; $hacked = 1; \"");
  eval("$hacked = 0; function quit() { $hacked = 2; }");
  eval("Insp.inspect(Target);");
  GuiInspectorDynamicGroup *dynamic = dynamic_cast<GuiInspectorDynamicGroup *>(group("Dynamic Fields"));
  GuiInspectorDynamicField *row = dynamic_cast<GuiInspectorDynamicField *>(dynamic->findDynamicField(name));
  ASSERT_NE(row, nullptr);
  // Every command the row carries names ids only.
  for (GuiControl *control : {row->mEdit, row->mRenameCtrl.getObject()})
    for (const char *field : {"AltCommand", "Validate", "Command"}) {
      const char *command = control->getDataField(StringTable->insert(field), nullptr);
      EXPECT_EQ(std::string(command ? command : "").find("quit"), std::string::npos) << command;
    }
  // Edit: the value is stored as given.
  static_cast<GuiTextEditCtrl *>(row->mEdit)->setText("a\"b;c");
  eval(std::string(row->mEdit->getDataField(StringTable->insert("AltCommand"), nullptr)));
  EXPECT_STREQ(mTarget->getFieldDictionary()->getFieldValue(StringTable->insert(name)), "a\"b;c");
  // Rename: the rename box's command, then delete through the button.
  GuiTextEditCtrl *rename = static_cast<GuiTextEditCtrl *>(row->mRenameCtrl.getObject());
  rename->setText("safeName");
  eval(std::string(rename->getDataField(StringTable->insert("AltCommand"), nullptr)));
  EXPECT_EQ(eval("return Target.safeName;"), "a\"b;c");
  eval(std::to_string(row->getId()) + ".deleteField();");
  EXPECT_EQ(eval("return Target.safeName;"), "");
  EXPECT_EQ(eval("return $hacked;"), "0");
}

// A press on a header collapses the group over the engine's ticks, a second
// press opens it again; "Add Field" grows its group by the new row.
TEST_F(InspectorTest, GroupsCollapseAndExpandByMouseOverTheTicks)
{
  eval("Insp.inspect(Target);");
  GuiInspectorGroup *rules = group("Rules");
  const S32 open = rules->getExtent().y;
  ASSERT_GT(open, rules->mHeaderHeight);
  auto press = [&](GuiInspectorGroup *g) {
    GuiEvent event;
    event.mousePoint = g->localToGlobalCoord(Point2I(g->mIndentWidth + 4, g->mHeaderHeight / 2));
    g->onMouseDown(event);
    g->onMouseUp(event);
  };
  auto settle = [](GuiInspectorGroup *g) {
    for (S32 i = 0; i < 64 && g->mAnimating; i++)
      ITickable::advanceTickClock(ITickable::TickMs);
  };
  press(rules);
  ASSERT_TRUE(rules->mAnimating);
  ITickable::advanceTickClock(ITickable::TickMs);
  EXPECT_LT(rules->getExtent().y, open) << "the first tick moves it";
  settle(rules);
  EXPECT_EQ(rules->getExtent().y, rules->mHeaderHeight);
  EXPECT_FALSE(rules->mExpanded);
  press(rules);
  settle(rules);
  EXPECT_EQ(rules->getExtent().y, open);
  EXPECT_TRUE(rules->mExpanded);

  GuiInspectorDynamicGroup *dynamic = dynamic_cast<GuiInspectorDynamicGroup *>(group("Dynamic Fields"));
  ASSERT_NE(dynamic, nullptr);
  eval(std::to_string(dynamic->getId()) + ".addDynamicField();");
  settle(dynamic);
  // The group fits its rows, the new one inside it.
  EXPECT_EQ(dynamic->getExtent().y, dynamic->getExpandedHeight());
  GuiControl *row = dynamic->findDynamicField("NewDynamicField");
  ASSERT_NE(row, nullptr);
  EXPECT_GT(row->getExtent().y, 0);
  EXPECT_LE(row->localToGlobalCoord(row->getExtent()).y, dynamic->localToGlobalCoord(dynamic->getExtent()).y);
}

TEST_F(InspectorTest, InvalidObjectsEmptyTheInspector)
{
  eval("Insp.inspect(Target);");
  eval("Insp.inspect(999999);");
  EXPECT_TRUE(mInspector->mGroups.empty());
  EXPECT_EQ(eval("return Insp.getInspectObject();"), "");
  eval("Insp.inspect(Target); Target.delete();");
  EXPECT_EQ(eval("return Insp.getInspectObject();"), "");
}

} // namespace
