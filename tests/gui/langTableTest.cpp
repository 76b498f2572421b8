// Controls with language-table text ids, as scripts set them up: a table
// registered as the module variable "I18N::" + name, a screen that names it
// in `langTableMod`, and labels, buttons and panes whose text ids name
// console variables holding string numbers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "core/resManager.h"
#include "guiTestUtil.h"

namespace {

class GuiLangTableTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    mDir = "guilang_" + std::to_string(getpid());
    std::filesystem::create_directories(mDir);
    // One language of four strings; 2 is the menu's title.
    std::ofstream out(mDir + "/english.lng", std::ios::binary);
    for (const char *s : {"zero", "Start the demo", "Demo valley", "Options"})
      out << char(std::strlen(s)) << s;
    out.close();
    const char *paths[] = {mDir.c_str()};
    ResourceManager->setModPaths(1, paths);
    eval("new LangTable(MenuTexts); MenuTexts.addLanguage(\"" + mDir +
         "/english.lng\", \"English\"); MenuTexts.setDefaultLanguage(0); MenuTexts.setCurrentLanguage(0);"
         "$I18N::menu = MenuTexts.getId();"
         "$Text::start = 1; $Text::title = 2; $Text::options = 3; $Text::unset = \"\"; $Text::missing = 99;");
  }
  void TearDown() override
  {
    eval("if (isObject(MenuTexts)) MenuTexts.delete(); $I18N::menu = \"\";");
    GuiTest::TearDown();
    ResourceManager->setModPaths(0, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
  }
  void show(const char *screen) { mCanvas->setContent(find<GuiControl>(screen)); }

  std::string mDir;
};

} // namespace

TEST_F(GuiLangTableTest, ALabelButtonAndPaneShowTheTablesTextsWhenTheyWake)
{
  eval("new GuiControl(LangScreen) { langTableMod = \"menu\"; Extent = \"800 600\";"
       "  new GuiControl(LangInner) {"
       "    new GuiTextCtrl(Title) { text = \"untranslated\"; textID = \"Text::title\"; };"
       "    new GuiButtonCtrl(Start) { text = \"Button\"; textID = \"Text::start\"; };"
       "    new GuiTextCtrl(Unset) { text = \"kept\"; textID = \"Text::unset\"; };"
       "    new GuiTextCtrl(Missing) { text = \"kept too\"; textID = \"Text::missing\"; }; };"
       "  new GuiPaneControl(Pane) { captionID = \"Text::options\"; }; };");
  show("LangScreen");
  // The table found through the screen two levels up.
  EXPECT_EQ(eval("return Title.getValue();"), "Demo valley");
  EXPECT_EQ(eval("return Start.getText();"), "Start the demo");
  EXPECT_EQ(eval("return Pane.caption;"), "Options");
  // An unset variable and an id without a string keep the text.
  EXPECT_EQ(eval("return Unset.getValue();"), "kept");
  EXPECT_EQ(eval("return Missing.getValue();"), "kept too");
}

TEST_F(GuiLangTableTest, SetTextIdLooksTheTextUpAndAnUnsetIdChangesNothing)
{
  eval("new GuiControl(LangScreen) { langTableMod = \"menu\"; Extent = \"800 600\";"
       "  new GuiTextCtrl(Label) { text = \"plain\"; };"
       "  new GuiButtonCtrl(Button) { text = \"plain\"; }; };");
  show("LangScreen");
  EXPECT_EQ(eval("return Label.getValue();"), "plain");
  eval("Label.setTextID(\"Text::options\"); Button.setTextID(\"Text::start\");");
  EXPECT_EQ(eval("return Label.getValue();"), "Options");
  EXPECT_EQ(eval("return Button.getText();"), "Start the demo");
  EXPECT_EQ(eval("return Label.textID;"), "Text::options");
  eval("Label.setTextID(\"Text::unset\"); Button.setTextID(\"Text::unset\");");
  EXPECT_EQ(eval("return Label.getValue();"), "Options");
  EXPECT_EQ(eval("return Label.textID;"), "Text::options");
  EXPECT_EQ(eval("return Button.getText();"), "Start the demo");
}

TEST_F(GuiLangTableTest, WithoutATableOrAfterItsDeletionTextsStay)
{
  eval("new GuiControl(NoTable) { Extent = \"800 600\";"
       "  new GuiTextCtrl(Label) { text = \"plain\"; textID = \"Text::title\"; }; };");
  show("NoTable");
  EXPECT_EQ(eval("return Label.getValue();"), "plain");
  // A table deleted while a control keeps it cached is not read again.
  eval("new GuiControl(LangScreen) { langTableMod = \"menu\"; Extent = \"800 600\";"
       "  new GuiTextCtrl(Other) { text = \"plain\"; }; };");
  show("LangScreen");
  eval("Other.setTextID(\"Text::title\"); MenuTexts.delete(); Other.setTextID(\"Text::start\");");
  EXPECT_EQ(eval("return Other.getValue();"), "Demo valley");
}
