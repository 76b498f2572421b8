// The rich-text control: mark-up parsing and line layout against the
// widths of a fixed-pitch font (every glyph one advance wide), bitmaps that
// text flows around, refused bitmap names, links, selection and the script
// interface.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiMLTextEditCtrl.h"
#include "guiTestUtil.h"

namespace fs = std::filesystem;

// Drives the rich-text controls with real fonts and compares the resulting lines, atoms, styles
// and console output with expected values. The fixture builds a screen holding one text control
// and measures the width of a glyph, so that expectations can be written in columns instead of
// pixels. Tests of layout pass their text through layout(), which sizes the control, sets the text
// and reflows, and many then compare the compact string made by lines(). Script callbacks leave
// what they received in global variables, which tests read back through eval(). A derived fixture
// adds an editable control on the same screen and feeds it key events.
class RichTextTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // Created only if absent, and TearDown leaves it in place, so a later test in the same process
    // finds it already there.
    if (!TextureManager::isCreated())
      TextureManager::create();
    mDir = fs::temp_directory_path() / ("kv_richtext_" + std::to_string(getpid()));
    fs::create_directories(mDir);
    // Set before the profile and the font are made, so that the cache folder named here is already
    // in force for them.
    Con::setVariable("$GUI::fontCacheDirectory", mDir.c_str());
    // The profile is guarded by isObject because it may still exist from an earlier test, whereas
    // the screen and its text control are made anew each time.
    eval("if (!isObject(RichMonoProfile)) new GuiControlProfile(RichMonoProfile) { fontType = \"DejaVu Sans Mono\"; "
         "fontSize = 14; fontColor = \"10 20 30\"; fontColorLink = \"0 0 200\"; fontColorLinkHL = \"200 0 0\"; };"
         "new GuiControl(RichScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiMLTextCtrl(Rich) { Profile = \"RichMonoProfile\"; Extent = \"200 20\"; }; };"
         "function Rich::onResize(%this, %w, %h) { $resized = %w @ \"x\" @ %h; }"
         "function Rich::onURL(%this, %url) { $url = %url; }");
    mCanvas->setContent(find<GuiControl>("RichScreen"));
    rich = find<GuiMLTextCtrl>("Rich");
    // Same face, size and cache folder as RichMonoProfile, so widths and heights measured here
    // match those the control uses.
    font = GFont::create("DejaVu Sans Mono", 14, mDir.c_str());
    ASSERT_TRUE(font.isValid());
    advance = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>("M")));
    // Covers a wide letter, a narrow letter, a blank and a full stop. If they differed in width,
    // no column number in these tests would hold.
    ASSERT_EQ(S32(font->getStrWidth(reinterpret_cast<const UTF8 *>("Mi ."))), 4 * advance) << "fixed pitch";
  }
  void TearDown() override
  {
    // The fixture lets go of its font before the base class tears down and before the cache folder
    // is deleted.
    font = Resource<GFont>();
    GuiTest::TearDown();
    fs::remove_all(mDir);
  }
  void layout(const char *text, S32 width = 200)
  {
    // The width must be in place before the reflow, since it decides where lines break. The height
    // is put back to 20 each time, so growth seen afterwards comes from the new text.
    rich->resize(rich->getPosition(), Point2I(width, 20));
    rich->setText(text, dStrlen(text));
    rich->reflow();
  }
  // Each line as "y:text of its atoms" with atoms at "[x]".
  std::string lines()
  {
    std::string out;
    const UTF16 *text = rich->getTextBuffer().getPtr();
    for (const GuiMLTextCtrl::Line *l = rich->getLines(); l; l = l->next) {
      out += (out.empty() ? "" : "|") + std::to_string(l->y) + ":";
      for (const GuiMLTextCtrl::Atom *a = l->atomList; a; a = a->next) {
        // The position is given in whole columns, and a "+" marks an atom that does not start on a
        // column boundary. With an advance of 8, x = 100 prints as "[12+]".
        out += "[" + std::to_string(a->xStart / advance) + (a->xStart % advance ? "+" : "") + "]";
        for (U32 i = 0; i < a->len; i++)
          out += char(text[a->textStart + i]);
        if (a->isClipped)
          out += "...";
      }
    }
    return out;
  }
  fs::path mDir;
  Resource<GFont> font;
  S32 advance = 0;
  // Belongs to the script object tree, not to the fixture; one test deletes the control itself,
  // and TearDown does not touch this pointer.
  GuiMLTextCtrl *rich = nullptr;
};

TEST_F(RichTextTest, LaysOutWordsIntoLinesAtKnownWidths)
{
  const S32 h = S32(font->getHeight());
  const std::string y1 = std::to_string(h), y2 = std::to_string(2 * h);
  struct Case {
    const char *text;
    S32 columns; // control width in glyph advances
    std::string want;
  } const cases[] = {
      {"one two three", 20, "0:[0]one two three"},
      {"one two three", 9, "0:[0]one two |" + y1 + ":[0]three"},
      {"one\ntwo", 20, "0:[0]one|" + y1 + ":[0]two"},
      {"one<br>two", 20, "0:[0]one|" + y1 + ":[0]two"},
      {"abcdefghijkl", 5, "0:[0]abcde|" + y1 + ":[0]fghij|" + y2 + ":[0]kl"}, // a word wider than the line
      {"<just:right>abc", 10, "0:[7]abc"},
      {"<just:center>abcd", 10, "0:[3]abcd"},
      {"<lmargin:" "0>x", 10, "0:[0]x"},
      {"a\tb", 20, "0:[0]a[1]b"},
      {"<tab:100>a\tb", 40, "0:[0]a[" + std::to_string(100 / advance) + (100 % advance ? "+" : "") + "]b"},
      {"<clip:50>abcdefghijklmnopqrstuvwxyz\nabcdefghijkl", 12,
       "0:[0]" + std::string("abcdefghijklmnopqrstuvwxyz").substr(0, size_t((50 - 3 * advance) / advance)) +
           "...|" + y1 + ":[0]abcdefghijkl"},
      {"<font:DejaVu Sans Mono:0>x", 40, "0:[0]<font:DejaVu Sans Mono:0>x"},
      {"<font:DejaVu Sans Mono:65>x", 40, "0:[0]<font:DejaVu Sans Mono:65>x"},
      {"<color:ff00>x", 40, "0:[0]<color:ff00>x"},
      {"<a:http://x>y</a>", 40, "0:[0]<a:http://x>y"},
      {"<spop>x", 40, "0:[0]x"},
      {"<nosuchtag>x", 40, "0:[0]<nosuchtag>x"},
  };
  for (const Case &c : cases) {
    layout(c.text, c.columns * advance);
    EXPECT_EQ(lines(), c.want) << c.text;
  }
}

// Bitmaps are registered textures of a known size: 3 advances wide, two
// lines high.
TEST_F(RichTextTest, BitmapsFloatAndTextFlowsBesideThem)
{
  const S32 h = S32(font->getHeight());
  // Registered under a name, so the tag finds the texture without a file. The handles stay in
  // scope for the whole test, keeping both textures alive while the layouts refer to them.
  TextureHandle box("rt/box", new GBitmap(U32(3 * advance), U32(2 * h)));
  TextureHandle wide("rt/wide", new GBitmap(U32(30 * advance), 4));
  ASSERT_TRUE(box.isValid());
  const std::string y1 = std::to_string(h), y2 = std::to_string(2 * h), y3 = std::to_string(3 * h);
  struct Case {
    const char *text;
    std::string want;
    S32 bitmaps;
  } const cases[] = {
      {"<bitmap:rt/box>ab cd ef gh", "0:[3]ab cd |" + y1 + ":[3]ef gh", 1},
      {"<bitmap:rt/box>ab<sbreak>cd", "0:[3]ab|" + y1 + ":|" + y2 + ":[0]cd", 1},
      {"ab<bitmap:rt/box>cd", "0:[0]ab[5]cd", 1},
      {"<bitmap:rt/box>ab<bitmapk:rt/box>cd", "0:[3]ab|" + y1 + ":|" + y2 + ":[3]cd", 2},
      {"<just:right><bitmap:rt/box>ab", "0:[5]ab", 1},
      {"<bitmap:rt/wide>ab", "0:[0]ab", 0},           // wider than the margins: dropped
      {"<bitmap:rt/nothing>ab", "0:[0]ab", 0},        // does not load: dropped
      {"<bitmap:/etc/rt/box>ab", "0:[0]ab", 0},       // absolute: refused
      {"<bitmap:../rt/box>ab", "0:[0]ab", 0},         // leaves the game folders: refused
  };
  for (const Case &c : cases) {
    layout(c.text, 10 * advance);
    EXPECT_EQ(lines(), c.want) << c.text;
    // The count tells a dropped bitmap from a placed one even where the text alone would not,
    // because a refused name must leave no entry in the list.
    S32 count = 0;
    for (const GuiMLTextCtrl::BitmapRef *b = rich->getBitmaps(); b; b = b->next)
      count++;
    EXPECT_EQ(count, c.bitmaps) << c.text;
  }
  EXPECT_TRUE(printed("GuiMLTextCtrl: refused bitmap \"/etc/rt/box\": only names inside the game folders load"));
  layout("<bitmap:rt/box>x");
  EXPECT_EQ(rich->getExtent().y, 2 * h) << "the total height reaches the bitmap's bottom";
  // The width is 200 because layout() was called without one, and the height is that of the box,
  // not of the single line of text.
  EXPECT_EQ(eval("return $resized;"), std::to_string(200) + "x" + std::to_string(2 * h));
}

TEST_F(RichTextTest, StylesAreKeptPerAtom)
{
  // Each change of style starts a new atom, so the six letters become six atoms. In the
  // eight-digit colour the last pair is alpha, 80 hex being 128; six digits mean alpha 255.
  layout("a<color:ff000080>b<spush><color:00ff00>c<spop>d<shadow:1:-2><linkcolor:0000ff>e<font:DejaVu Sans Mono:64>f");
  const GuiMLTextCtrl::Line *line = rich->getLines();
  ASSERT_NE(line, nullptr);
  std::vector<const GuiMLTextCtrl::Atom *> atoms;
  for (const GuiMLTextCtrl::Atom *a = line->atomList; a; a = a->next)
    atoms.push_back(a);
  // Fatal, as the checks below index the atoms up to 5.
  ASSERT_EQ(atoms.size(), 6u);
  EXPECT_EQ(atoms[0]->style->color, ColorI(10, 20, 30, 255)) << "the profile's fontColor";
  EXPECT_EQ(atoms[1]->style->color, ColorI(255, 0, 0, 128));
  EXPECT_EQ(atoms[2]->style->color, ColorI(0, 255, 0, 255));
  EXPECT_EQ(atoms[3]->style->color, ColorI(255, 0, 0, 128)) << "spop restores the pushed style";
  EXPECT_EQ(atoms[4]->style->shadowOffset, Point2I(1, -2));
  EXPECT_EQ(atoms[4]->style->linkColor, ColorI(0, 0, 255, 255));
  EXPECT_EQ(atoms[3]->style->shadowOffset, Point2I(0, 0)) << "later changes copy a used style";
  EXPECT_EQ(atoms[5]->style->font->size, 64u);
  EXPECT_EQ(S32(atoms[5]->baseLine) + S32(atoms[5]->descent), line->height) << "the tallest atom sets the line";
  EXPECT_EQ(atoms[0]->yStart + S32(atoms[0]->baseLine), atoms[5]->yStart + S32(atoms[5]->baseLine))
      << "one baseline";
}

TEST_F(RichTextTest, LinksTagsAndHighlights)
{
  // The second <tag:7> is refused with a console line, and the first keeps its place: the tag list
  // ends up with a single entry at y 0.
  layout("<tag:7>x<div:1>y\n<a:gamelink_go>go</a> <a:page>page</a>\n<tag:7>z");
  EXPECT_TRUE(printed("GuiMLTextCtrl - can't add duplicate line tags!"));
  const GuiMLTextCtrl::Line *first = rich->getLines();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->divStyle, 1);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->divStyle, 0) << "a newline resets the highlight";
  const GuiMLTextCtrl::Atom *go = first->next->atomList;
  ASSERT_NE(go, nullptr);
  ASSERT_NE(go->url, nullptr);
  EXPECT_TRUE(go->url->noUnderline) << "a game link";
  // The blank between the two links is an atom of its own, so the second link is two steps on.
  const GuiMLTextCtrl::Atom *page = go->next->next;
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->url, nullptr);
  EXPECT_FALSE(page->url->noUnderline);
  ASSERT_NE(rich->getTags(), nullptr);
  EXPECT_EQ(rich->getTags()->y, 0);
  EXPECT_EQ(rich->getTags()->next, nullptr);

  // A press and a release on the link report its target; released elsewhere, nothing.
  const Point2I pageAt = rich->localToGlobalCoord(Point2I(page->xStart + 1, page->yStart + 2));
  GuiEvent event;
  event.mousePoint = pageAt;
  rich->onMouseDown(event);
  EXPECT_TRUE(page->url->mouseDown);
  // A spot far to the right on the first line, away from both links. Dragging there releases the
  // pressed state, so letting go reports nothing.
  event.mousePoint = rich->localToGlobalCoord(Point2I(190, 1));
  rich->onMouseDragged(event);
  EXPECT_FALSE(page->url->mouseDown);
  rich->onMouseUp(event);
  EXPECT_EQ(eval("return $url;"), "");
  event.mousePoint = pageAt;
  rich->onMouseDown(event);
  rich->onMouseUp(event);
  EXPECT_EQ(eval("return $url;"), "page");
}

TEST_F(RichTextTest, SelectionByDragAndCursorQueries)
{
  layout("hello world");
  GuiEvent event;
  // A quarter of a glyph past a boundary resolves to that boundary, so the drag runs from position
  // 0 to position 5 and selects the characters 0 to 4, "hello".
  event.mousePoint = rich->localToGlobalCoord(Point2I(advance / 4, 2));
  rich->onMouseDown(event);
  event.mousePoint = rich->localToGlobalCoord(Point2I(5 * advance + advance / 4, 2));
  rich->onMouseDragged(event);
  ASSERT_TRUE(rich->isSelectionActive());
  EXPECT_EQ(rich->getSelectionStart(), 0u);
  EXPECT_EQ(rich->getSelectionEnd(), 4u) << "both ends inclusive";
  rich->onMouseUp(event);
  EXPECT_TRUE(rich->isSelectionActive()) << "released far from the press";
  EXPECT_EQ(rich->getCursorPosition(), 5u);

  event.mousePoint = rich->localToGlobalCoord(Point2I(2 * advance, 2));
  rich->onMouseDown(event);
  event.mousePoint = event.mousePoint + Point2I(2, 0);
  rich->onMouseUp(event);
  EXPECT_FALSE(rich->isSelectionActive()) << "a click less than 3 pixels long";

  struct Case {
    const char *call;
    const char *result;
    // The text has 11 characters. A position outside 0 to 11 is clamped and answers 1, but so does
    // 11 itself, the very end; only a position before the end answers 0.
    U32 cursor;
  } const cases[] = {
      {"Rich.setCursorPosition(-5);", "1", 0},
      {"Rich.setCursorPosition(3);", "0", 3},
      {"Rich.setCursorPosition(11);", "1", 11},
      {"Rich.setCursorPosition(99);", "1", 11},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(eval(std::string("return ") + c.call), c.result) << c.call;
    EXPECT_EQ(rich->getCursorPosition(), c.cursor) << c.call;
  }
  Point2I top, bottom;
  ColorI color;
  rich->setCursorPosition(3);
  rich->getCursorPositionAndColor(top, bottom, color);
  EXPECT_EQ(top, Point2I(3 * advance, 0));
  EXPECT_EQ(bottom.y, S32(font->getHeight()));
  EXPECT_EQ(color, ColorI(10, 20, 30, 255));
}

TEST_F(RichTextTest, ScriptTextMethodsAndLimits)
{
  eval("Rich.maxChars = 5; Rich.setText(\"abcdefgh\");");
  EXPECT_EQ(eval("return Rich.getText();"), "abcde") << "setText cuts to maxChars";
  eval("Rich.addText(\"xyzzy\", true);");
  EXPECT_EQ(eval("return Rich.getText();"), "abcde") << "addText refuses a text as long as maxChars";
  // The reflow between the two calls clears the dirty state and lays out "one", so the checks
  // below show that addText changed the buffer but not the lines.
  eval("Rich.maxChars = -1; Rich.setText(\"one\"); Rich.forceReflow(); Rich.addText(\" two\", false);");
  EXPECT_EQ(eval("return Rich.getText();"), "one two");
  EXPECT_FALSE(rich->isDirty()) << "without reformat nothing is laid out again";
  EXPECT_EQ(lines(), "0:[0]one");
  eval("Rich.forceReflow();");
  EXPECT_EQ(lines(), "0:[0]one two");
  eval("RichScreen.remove(Rich); Rich.forceReflow();");
  EXPECT_TRUE(printed("GuiMLTextCtrl::forceReflow can only be called on visible controls."));
  // Once removed from the screen the control no longer goes away with it, so it is deleted here.
  eval("Rich.delete();");
}

TEST_F(RichTextTest, StripMLControlCharsKeepsTextAndOtherTags)
{
  struct Case {
    const char *in, *want;
  } const cases[] = {
      {"<color:ff0000>red<just:center>word", "redword"},
      {"a<br>b", "a<br>b"},
      {"<color:ff000080>x", "<color:ff000080>x"},
      {"<shadow:1:1>x\\ty\\n", "<shadow:1:1>xy"},
      {"<font:Arial:12>big<font:Arial:65>", "big<font:Arial:65>"},
      {"<bitmapk:a>b<bitmap:c>", "<bitmapk:a>b"},
      {"<a:x>l</a><lmargin%:5><tab:1,2><div:1><clip:3></clip>", "l"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(eval(std::string("return StripMLControlChars(\"") + c.in + "\");"), c.want) << c.in;
  // A long text is stripped whole, not cut.
  std::string longText, plain;
  // Builds 4290 characters of input, of which 2800 are tags, and expects the other 1490 back.
  for (int i = 0; i < 200; i++) {
    longText += "<color:00ff00>word" + std::to_string(i) + " ";
    plain += "word" + std::to_string(i) + " ";
  }
  EXPECT_EQ(eval("return StripMLControlChars(\"" + longText + "\");"), plain);
}

// Adds the editable control to the screen of the base fixture, so the base SetUp has to run first:
// it makes both RichScreen and the profile named here.
class RichEditTest : public RichTextTest {
protected:
  void SetUp() override
  {
    RichTextTest::SetUp();
    eval("new GuiMLTextEditCtrl(RichEdit) { Profile = \"RichMonoProfile\"; Extent = \"200 20\"; };"
         "RichScreen.add(RichEdit);");
    edit = find<GuiMLTextEditCtrl>("RichEdit");
  }
  bool type(U8 keyCode, U16 ascii = 0, U8 modifier = 0)
  {
    // Hands the key straight to the control, without the canvas or keyboard focus. Typed
    // characters need ascii; keys such as Home or Delete leave it 0.
    GuiEvent event;
    event.keyCode = keyCode;
    event.ascii = ascii;
    event.modifier = modifier;
    return edit->onKeyDown(event);
  }
  std::string text() { return eval("return RichEdit.getText();"); }
  GuiMLTextEditCtrl *edit = nullptr;
};

TEST_F(RichEditTest, TypingDeletingAndTheCharacterLimit)
{
  eval("RichEdit.setText(\"abc\");");
  edit->setCursorPosition(3);
  type(KeyCode::LetterA + 3, 'd');
  type(KeyCode::Return);
  type(KeyCode::LetterA + 4, 'e');
  EXPECT_EQ(text(), "abcd\ne");
  // The cursor goes to index 5, just before "e", so Delete removes the letter and the following
  // Backspace removes the newline at index 4.
  type(KeyCode::Home);
  type(KeyCode::Delete);
  EXPECT_EQ(text(), "abcd\n") << "Home goes to the start of the line's first atom";
  type(KeyCode::Backspace);
  EXPECT_EQ(text(), "abcd");
  edit->setSelection(1, 2);
  type(KeyCode::LetterA + 23, 'X');
  EXPECT_EQ(text(), "aXd") << "typing replaces the whole selection, its last character too";

  // With maxChars 10 the editor holds at most 9 characters. Nine leave no room for a typed "0",
  // and eight leave room for one, so only "a" of the pasted "abc" goes in.
  eval("RichEdit.maxChars = 10; RichEdit.setText(\"123456789\");");
  edit->setCursorPosition(9);
  type(KeyCode::Digit0, '0');
  EXPECT_EQ(text(), "123456789") << "no room under maxChars - 1";
  eval("RichEdit.setText(\"12345678\");");
  edit->setCursorPosition(8);
  EXPECT_TRUE(edit->insertText("abc", 3, 8));
  EXPECT_EQ(text(), "12345678a") << "a paste is cut to the room";
  eval("$escaped = 0; RichEdit.escapeCommand = \"$escaped = 1;\";");
  type(KeyCode::Escape);
  EXPECT_EQ(eval("return $escaped;"), "1");
}

TEST_F(RichEditTest, CaretMovesAcrossLinesKeepTheColumn)
{
  // The lines start at the indices 0, 7 and 10. Column 4 does not exist on the short line, so Down
  // stops at its end, 7 + 2 = 9, and the next Down returns to 10 + 4 = 14.
  eval("RichEdit.setText(\"abcdef\\nab\\nabcdef\");");
  edit->reflow();
  edit->setCursorPosition(4);
  type(KeyCode::Up);
  EXPECT_EQ(edit->getCursorPosition(), 4u) << "Up on the first line leaves the cursor";
  type(KeyCode::Down);
  EXPECT_EQ(edit->getCursorPosition(), 9u) << "the short line's end";
  type(KeyCode::Down);
  EXPECT_EQ(edit->getCursorPosition(), 14u) << "back in the remembered column";
  type(KeyCode::Down);
  EXPECT_EQ(edit->getCursorPosition(), 14u) << "Down on the last line leaves the cursor";
  type(KeyCode::Up);
  type(KeyCode::Up);
  EXPECT_EQ(edit->getCursorPosition(), 4u);
  // End stops before the newline at index 6. Right then steps over it to 7, and two Lefts come
  // back across it to 5.
  type(KeyCode::End);
  EXPECT_EQ(edit->getCursorPosition(), 6u);
  type(KeyCode::Right);
  type(KeyCode::Left);
  type(KeyCode::Left);
  EXPECT_EQ(edit->getCursorPosition(), 5u);
}
