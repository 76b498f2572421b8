// The message vector and its view, the list box and the console log view.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiConsole.h"
#include "gui/controls/guiListBoxCtrl.h"
#include "gui/game/guiMessageVectorCtrl.h"
#include "gui/utility/messageVector.h"
#include "guiTestUtil.h"

namespace fs = std::filesystem;

// Sets up a message view inside a scroll control, a list box and a message vector, with a real
// font, because wrapping and row heights depend on glyph sizes. The fixture has its own font cache
// folder and deletes it after each test.
class MessageListTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // TearDown leaves the texture manager alive, so a later test may find it already created.
    if (!TextureManager::isCreated())
      TextureManager::create();
    // The process id in the name keeps test programs that run side by side out of each other's
    // cache.
    mDir = fs::temp_directory_path() / ("kv_msglist_" + std::to_string(getpid()));
    fs::create_directories(mDir);
    Con::setVariable("$GUI::fontCacheDirectory", mDir.c_str());
    // Both scroll bars stay off so that the view keeps the full width of 300 and the wrapping is
    // predictable. The profile may be left from an earlier test, hence the isObject check.
    eval("if (!isObject(MonoProfile)) new GuiControlProfile(MonoProfile) { fontType = \"DejaVu Sans Mono\"; "
         "fontSize = 14; };"
         "new GuiControl(MsgScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiScrollCtrl(MsgScroll) { Profile = \"ModalProfile\"; Extent = \"300 100\"; vScrollBar = \"alwaysOff\";"
         "    hScrollBar = \"alwaysOff\";"
         "    new GuiMessageVectorCtrl(MsgView) { Profile = \"MonoProfile\"; Extent = \"300 20\"; "
         "      lineContinuedIndex = 20; allowedMatches[0] = \"http\"; allowedMatches[1] = \"ftp\"; }; };"
         "  new GuiListBoxCtrl(Box) { Profile = \"MonoProfile\"; Position = \"400 0\"; };"
         "};"
         "new MessageVector(Msgs);"
         "function MsgView::urlClickCallback(%this, %word) { $clicked = %word; }"
         "function Box::onSelect(%this, %i, %t) { $sel = $sel @ %i @ \" \"; }"
         "function Box::onUnSelect(%this, %i, %t) { $unsel = $unsel @ %i @ \" \"; }"
         "$sel = \"\"; $unsel = \"\"; $clicked = \"\";");
    mCanvas->setContent(find<GuiControl>("MsgScreen"));
    // Same face and size as MonoProfile, so widths measured here hold for the controls.
    font = GFont::create("DejaVu Sans Mono", 14, mDir.c_str());
    // A fatal failure here makes googletest skip the test body; TearDown still runs.
    ASSERT_TRUE(font.isValid());
    advance = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>("M")));
  }
  void TearDown() override
  {
    // The vector is not a child of the screen, and some tests delete it themselves.
    eval("if (isObject(Msgs)) Msgs.delete();");
    // Lets go of the font before the base class takes down the rest and the cache folder is
    // deleted.
    font = Resource<GFont>();
    GuiTest::TearDown();
    fs::remove_all(mDir);
  }
  fs::path mDir;
  Resource<GFont> font;
  // The width of one glyph; the font is fixed-width, so M stands for them all. Inside this class
  // the name hides the advance() that GuiListTest calls.
  S32 advance = 0;
};

// A spectator that writes down what it hears.
struct Recorder {
  std::string heard;
  // Static, so that it fits a plain function pointer; the recorder comes back through self, the
  // pointer given at registration, which also serves as the key for unregistering.
  static void callback(void *self, MessageVector::MessageCode code, U32 index)
  {
    static_cast<Recorder *>(self)->heard += "ida"[code] + std::to_string(index) + " ";
  }
};

TEST_F(MessageListTest, MessageVectorLinesAndSpectators)
{
  // The cases share one vector and run in order: a b, then a b c. Inserting at 4 or deleting at 3
  // is out of range and returns 0, and the last case leaves b c. A line pushed without a tag has
  // tag 0.
  struct Case {
    const char *script, *result;
  } const cases[] = {
      {"Msgs.pushBackLine(\"b\", 2); Msgs.pushFrontLine(\"a\"); return Msgs.getNumLines();", "2"},
      {"return Msgs.insertLine(2, \"c\", 3);", "1"}, // equal to the count: appends
      {"return Msgs.insertLine(4, \"x\");", "0"},
      {"return Msgs.getLineText(2) @ Msgs.getLineTag(2) @ Msgs.getLineTag(0);", "c30"},
      {"return Msgs.getLineIndexByTag(3) @ Msgs.getLineTextByTag(2) @ Msgs.getLineIndexByTag(9);", "2b-1"},
      {"return Msgs.getLineText(-1);", ""},
      {"return Msgs.deleteLine(3);", "0"},
      {"return Msgs.deleteLine(0) @ Msgs.getLineText(0);", "1b"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(eval(c.script), c.result) << c.script;
  EXPECT_TRUE(printed("MessageVector::getLineText(con): out of bounds line"));

  MessageVector *msgs = find<MessageVector>("Msgs");
  eval("Msgs.pushBackLine(\"d\", 4);"); // b c d
  Recorder r;
  // Registration replays the lines already there as inserts, so a late spectator starts in step
  // with the vector.
  msgs->registerSpectator(Recorder::callback, &r);
  msgs->registerSpectator(Recorder::callback, &r);
  EXPECT_EQ(r.heard, "i0 i1 i2 ") << "a second registration is ignored";
  r.heard.clear();
  eval("Msgs.popFrontLine(); Msgs.insertLine(1, \"e\");");
  EXPECT_EQ(r.heard, "d0 i1 ");
  r.heard.clear();
  // Unregistering replays deletes from last to first, so a spectator that keeps its own copy can
  // drop each line without shifting the rest.
  msgs->unregisterSpectator(&r);
  EXPECT_EQ(r.heard, "d2 d1 d0 ");
  msgs->unregisterSpectator(&r);
  EXPECT_TRUE(printed("MessageVector::unregisterSpectator: tried to unregister a spectator that isn't subscribed!"));
  r.heard.clear();
  msgs->registerSpectator(Recorder::callback, &r);
  r.heard.clear();
  eval("Msgs.delete();");
  EXPECT_EQ(r.heard, "d2 d1 d0 a0 ") << "removal: deletions, then the vector's end";
  eval("new MessageVector(Msgs); Msgs.clear(); return Msgs.popBackLine();");
  EXPECT_TRUE(printed("MessageVector::popBackLine(): underflow"));
}

TEST_F(MessageListTest, MessageVectorDumpWritesTagsAndEscapes)
{
  // Scripts write below the current folder.
  const std::string folder = "msgdump" + std::to_string(getpid());
  const std::string file = folder + "/dump.txt";
  eval("Msgs.setName(\"Msgs\"); Msgs.pushBackLine(\"say \\\"hi\\\"\\tnow\", 7); Msgs.pushBackLine(\"\", -1);"
       "Msgs.dump(\"" + file + "\", \"head\");");
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The header, the line count, then tag, a space and the text for each line, with quotes and tabs
  // escaped. An empty text still leaves the space after its tag.
  EXPECT_EQ(text.str(), "head\r\n2\r\n7 say \\\"hi\\\"\\tnow\r\n-1 \r\n");
  EXPECT_TRUE(printed("Dumping message vector Msgs to " + file + "..."));
  // This folder lies under the working directory, not in mDir, so TearDown would not remove it.
  fs::remove_all(folder);
}

TEST_F(MessageListTest, ViewWrapsLinesMarksLinksAndFollowsTheBottom)
{
  GuiMessageVectorCtrl *view = find<GuiMessageVectorCtrl>("MsgView");
  GuiScrollCtrl *scroll = find<GuiScrollCtrl>("MsgScroll");
  eval("MsgView.detach();");
  EXPECT_TRUE(printed("GuiMessageVectorCtrl: double detach"));
  EXPECT_EQ(eval("return MsgView.attach(NoSuchVector);"), "0");
  EXPECT_TRUE(printed("Could not find MessageVector: NoSuchVector"));
  ASSERT_EQ(eval("return MsgView.attach(Msgs);"), "1");

  // 300 pixels hold 300 / advance glyphs on the first row.
  const S32 perRow = 300 / advance;
  // Five glyphs too many for a row and no blank to break at, so it takes two rows; with the short
  // line that makes three.
  const std::string longWord(size_t(perRow + 5), 'w');
  eval("Msgs.pushBackLine(\"see HTTP://a.b/c now\", 0);");
  eval("Msgs.pushBackLine(\"" + longWord + "\", 0);");
  ASSERT_EQ(view->getRowCount(), 3u);
  const GuiMessageVectorCtrl::LineRecord &links = view->getLineRecord(0);
  ASSERT_EQ(links.specials.size(), 1u);
  EXPECT_EQ(links.specials[0].start, 4);
  // "see " takes indices 0 to 3 and the link's 12 characters 4 to 15; end is the last index, not
  // one past it.
  EXPECT_EQ(links.specials[0].end, 15) << "up to the next blank, any letter case";
  // The row splits into the text before the link, the link and the text after it; specialReference
  // of the middle run is the link's index in specials.
  ASSERT_EQ(links.runs[0].size(), 3u);
  EXPECT_EQ(links.runs[0][1].specialReference, 0);
  const GuiMessageVectorCtrl::LineRecord &wrapped = view->getLineRecord(1);
  ASSERT_EQ(wrapped.rows.size(), 2u);
  EXPECT_EQ(wrapped.rows[0].end - wrapped.rows[0].start + 1, perRow) << "broken at the width without a blank";
  EXPECT_EQ(view->getExtent().y, 3 * view->getRowHeight());

  // Press and release on the link call back with the text as written.
  const Point2I onLink = view->localToGlobalCoord(Point2I(6 * advance, 2));
  GuiEvent event;
  event.mousePoint = onLink;
  view->onMouseDown(event);
  view->onMouseUp(event);
  EXPECT_EQ(eval("return $clicked;"), "HTTP://a.b/c");
  eval("$clicked = \"\";");
  view->onMouseDown(event);
  event.mousePoint = view->localToGlobalCoord(Point2I(1, 2)); // the plain run before it
  view->onMouseUp(event);
  EXPECT_EQ(eval("return $clicked;"), "");

  // The scroll control shows 100 pixels: once scrolled to the bottom, new
  // lines keep it there; scrolled up, it stays.
  for (int i = 0; i < 10; i++)
    eval("Msgs.pushBackLine(\"line\", 0);");
  EXPECT_EQ(scroll->getChildRelPos().y, view->getExtent().y - scroll->getContentExtent().y);
  scroll->scrollTo(0, 0);
  eval("Msgs.pushBackLine(\"more\", 0);");
  EXPECT_EQ(scroll->getChildRelPos().y, 0);
  eval("Msgs.delete();");
  EXPECT_FALSE(view->isAttached());
  // An empty view keeps the height of one row rather than 0.
  EXPECT_EQ(view->getExtent().y, view->getRowHeight());
}

TEST_F(MessageListTest, ListBoxSelection)
{
  GuiListBoxCtrl *box = find<GuiListBoxCtrl>("Box");
  for (const char *t : {"zero", "one", "two", "three", "four", "five", "six", "seven"})
    eval(std::string("Box.addItem(\"") + t + "\");");
  // Each case continues from the selection of the one before. Several selected items are listed by
  // index, each followed by a space; a single index stands alone, and none gives -1.
  // setCurSelRange with one argument runs to the last item, and insertItem at 99 appends.
  struct Case {
    const char *script, *result, *selected;
  } const cases[] = {
      {"Box.setCurSel(7); Box.setCurSel(3); return Box.getSelectedItems();", "3 7 ", "3 7 "},
      {"Box.setCurSel(-1); return Box.getSelCount() @ Box.getSelectedItem();", "0-1", ""},
      {"Box.setCurSelRange(5); return Box.getSelectedItems();", "5 6 7 ", "5 6 7 "},
      {"Box.clearSelection(); Box.setSelected(2); return Box.getSelectedItems();", "2", "2 "},
      {"Box.setSelected(2, false); return Box.getSelectedItems();", "-1", ""},
      {"Box.insertItem(\"x\", 99); return Box.getItemText(8);", "x", ""},
      {"return Box.findItemText(\"TWO\") @ Box.findItemText(\"TWO\", true);", "2-1", ""},
      {"Box.setMultipleSelection(false); Box.setCurSel(1); Box.setCurSel(4); return Box.getSelectedItems();", "4",
       "4 "},
  };
  for (const Case &c : cases) {
    eval("$sel = \"\";");
    EXPECT_EQ(eval(c.script), c.result) << c.script;
    // Checks the flag on each item as well, which must agree with what getSelectedItems reports.
    std::string marked;
    for (U32 i = 0; i < box->getItemCount(); i++)
      if (box->getItem(i)->isSelected)
        marked += std::to_string(i) + " ";
    EXPECT_EQ(marked, c.selected) << "items drawn as selected after " << c.script;
  }
  eval("$unsel = \"\"; Box.clearSelection();");
  EXPECT_EQ(eval("return $unsel;"), "") << "clearSelection raises no onUnSelect";
  eval("Box.addItem(\"c\", \"1 0\");");
  EXPECT_TRUE(printed("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!"));
  // Three numbers are given this time, but -1 -1 -1 counts as no colour, so the item is refused
  // and -1 comes back.
  EXPECT_EQ(eval("return Box.addItem(\"c\", \"-1 -1 -1\");"), "-1");
  EXPECT_TRUE(printed("GuiListBoxCtrl::insertItem - cannot add NULL color"));
  eval("Box.deleteItem(42); Box.getItemText(-1); Box.setCurSel(100);");
  EXPECT_TRUE(printed("GuiListBoxCtrl::deleteItem - index out of range!"));
  EXPECT_TRUE(printed("GuiListBoxCtrl::getItemText - index out of range!"));
  EXPECT_TRUE(printed("GuiListBoxCtrl::setCurSel - index out of range!"));
  EXPECT_EQ(box->getItemHeight(), S32(font->getHeight()) + 2);
  EXPECT_EQ(box->getExtent().y, S32(box->getItemCount()) * box->getItemHeight());

  // Clicks on a multiple selection: a plain click on the lowest selected
  // item keeps the rest; Ctrl toggles; Shift extends from the anchor.
  eval("Box.setMultipleSelection(true); Box.clearSelection();");
  // Sends a single click to a row, 2 pixels below its top, and returns the selection. Modifier 3
  // acts as Shift and 12 as Ctrl.
  auto click = [&](S32 row, U8 modifier) {
    GuiEvent event;
    event.modifier = modifier;
    event.mouseClickCount = 1;
    event.mousePoint = box->localToGlobalCoord(Point2I(3, row * box->getItemHeight() + 2));
    box->onMouseDown(event);
    return eval("return Box.getSelectedItems();");
  };
  EXPECT_EQ(click(2, 0), "2");
  EXPECT_EQ(click(4, 3), "2 3 4 ");
  EXPECT_EQ(click(3, 12), "2 4 ");
  EXPECT_EQ(click(2, 0), "2 4 ");
  // Row 5 is not part of the selection, so a plain click replaces it.
  EXPECT_EQ(click(5, 0), "5");
  EXPECT_EQ(click(40, 0), "5") << "below the last item";
}

TEST_F(MessageListTest, ConsoleViewFollowsTheLog)
{
  eval("new GuiScrollCtrl(LogScroll) { Profile = \"ModalProfile\"; Extent = \"300 60\"; vScrollBar = \"alwaysOff\";"
       "  hScrollBar = \"alwaysOff\"; new GuiConsole(LogView) { Profile = \"MonoProfile\"; }; };"
       "MsgScreen.add(LogScroll);");
  GuiConsole *view = find<GuiConsole>("LogView");
  GuiScrollCtrl *scroll = find<GuiScrollCtrl>("LogScroll");
  ASSERT_TRUE(view->isAwake());
  const LogBufferEntry *log;
  U32 count;
  view->preRender();
  // getLogBuffer has to be paired with unlockLogBuffer; after that only the count is used, not the
  // log pointer.
  Con::getLogBuffer(&log, &count);
  Con::unlockLogBuffer();
  EXPECT_EQ(view->getSize().y, S32(count)) << "one row per log entry";
  EXPECT_EQ(view->getCellSize().y, S32(font->getHeight()));
  const S32 width = view->getCellSize().x;
  // Far past the end, so the view is scrolled as low as it can go.
  scroll->scrollTo(0, 1 << 30);
  Con::printf("x");
  view->preRender();
  EXPECT_EQ(view->getCellSize().x, width) << "a narrower line keeps the width";
  const std::string wide(200, 'w');
  Con::warnf("%s", wide.c_str());
  view->preRender();
  EXPECT_EQ(view->getCellSize().x, 200 * advance + 6);
  // Counted again, since the two prints have added entries.
  Con::getLogBuffer(&log, &count);
  Con::unlockLogBuffer();
  EXPECT_EQ(view->getSize().y, S32(count));
  EXPECT_EQ(scroll->getChildRelPos().y, view->getExtent().y - scroll->getContentExtent().y)
      << "the view stays at the bottom " << view->getPosition().y << " " << scroll->getContentExtent().y << " " << view->getExtent().y;
  scroll->scrollTo(0, 0);
  Con::errorf("more");
  view->preRender();
  EXPECT_EQ(scroll->getChildRelPos().y, 0) << "scrolled up, it stays";
}
