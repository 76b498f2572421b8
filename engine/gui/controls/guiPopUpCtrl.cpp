// GuiPopUpMenuCtrl and its open list.
#include "gui/controls/guiPopUpCtrl.h"

#include <algorithm>

#include "console/core/consoleObject.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"

// Runs a drop-down button and the list it opens over the canvas. onAction builds the list, scroll
// and background controls, fills the list from mEntries, places it below or above the button and
// pushes the background as a dialog. A press, Return or Escape then leads to closePopUp, with the
// list's selected cell carrying the choice. closePopUp turns that row into mSelIndex, destroys the
// controls and only then reports to script. mRevNum links the two halves: it tells closePopUp
// whether the rows were filled backwards.
IMPLEMENT_CONOBJECT(GuiPopUpMenuCtrl);
IMPLEMENT_CONOBJECT(GuiPopUpTextListCtrl);
IMPLEMENT_CONOBJECT(GuiPopUpBackgroundCtrl);

namespace {
// Components that the text leaves out stay 0, so "255 128" gives 255, 128, 0, and alpha is 255 in
// every case. Each number is cut to eight bits, so callers should keep to 0 to 255.
ColorI parseColor(const char *text)
{
  S32 c[3] = {0, 0, 0};
  dSscanf(text, "%d %d %d", &c[0], &c[1], &c[2]);
  return ColorI(U8(c[0]), U8(c[1]), U8(c[2]), 255);
}
} // namespace

// ---- the open list ------------------------------------------------------------------------

void GuiPopUpTextListCtrl::onMouseDown(const GuiEvent &event)
{
  Parent::onMouseDown(event);
  // The canvas is fetched before closePopUp, which deletes this list; after that call only the
  // local pointer may be used, no member.
  GuiCanvas *root = getRoot();
  if (mPopUpCtrl)
    mPopUpCtrl->closePopUp();
  if (root)
    root->rootMouseUp(event);
}

bool GuiPopUpTextListCtrl::onKeyDown(const GuiEvent &event)
{
  if (!mVisible || !mActive || !mAwake)
    return Parent::onKeyDown(event);
  if (event.modifier || (event.keyCode != KeyCode::Return && event.keyCode != KeyCode::Escape))
    return Parent::onKeyDown(event);
  // Row -1 is what closePopUp reads as no choice, so Escape ends in onCancel while Return keeps
  // the cell selected at that moment.
  if (event.keyCode == KeyCode::Escape)
    setSelectedCell(Point2I(-1, -1));
  if (mPopUpCtrl)
    mPopUpCtrl->closePopUp();
  return true;
}

void GuiPopUpTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
  // The row's id is the link back to the owner: entryColor uses it to find the entry and its
  // scheme, so a list without an owner draws nothing.
  if (!mPopUpCtrl || cell.y < 0 || cell.y >= S32(getRowCount()))
    return;
  GFont *font = mFont;
  if (!font)
    return;
  dglSetBitmapModulation(mPopUpCtrl->entryColor(getEntry(U32(cell.y)).id, selected, mouseOver).toColorF());
  dglDrawText(font, Point2I(offset.x + 4, offset.y), getEntry(U32(cell.y)).text);
}

void GuiPopUpBackgroundCtrl::onMouseDown(const GuiEvent &event)
{
  GuiCanvas *root = getRoot();
  // The selection is dropped before closing because closePopUp takes the choice from the selected
  // cell; in the other order the highlighted entry would be chosen. As in the list, the canvas
  // pointer is taken first, since closing deletes this control.
  if (mTextList)
    mTextList->setSelectedCell(Point2I(-1, -1));
  if (mPopUpCtrl)
    mPopUpCtrl->closePopUp();
  if (root)
    root->rootMouseUp(event);
}

// ---- the button -----------------------------------------------------------------------------

GuiPopUpMenuCtrl::GuiPopUpMenuCtrl() { mActive = true; }

GuiPopUpMenuCtrl::~GuiPopUpMenuCtrl() = default;

void GuiPopUpMenuCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("maxPopupHeight", TypeS32, Offset(mMaxPopupHeight, GuiPopUpMenuCtrl));
}

bool GuiPopUpMenuCtrl::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Registration turns text replacement on, although the member starts out false;
  // setReplaceText(false) therefore has to come after it to have an effect.
  mSelIndex = -1;
  mReplaceText = true;
  return true;
}

void GuiPopUpMenuCtrl::onSleep()
{
  Parent::onSleep();
  // An open list cannot outlive the button's sleep. Closing it here still reports the outcome, so
  // onSelect or onCancel and the console command can run while the control goes to sleep.
  closePopUp();
}

const char *GuiPopUpMenuCtrl::getScriptValue() { return getText(); }

void GuiPopUpMenuCtrl::runCommand()
{
  // $ThisControl is set first so that the command text can refer to the control that ran it.
  if (mConsoleCommand && *mConsoleCommand) {
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mConsoleCommand);
  }
}

void GuiPopUpMenuCtrl::addEntry(const char *text, S32 id, U16 scheme)
{
  // Null text becomes an empty entry and longer text is cut to 255 characters.
  mEntries.push_back(Entry{std::string(text ? text : "").substr(0, 255), id, scheme});
  // With the list open the entry also becomes its last row, even when the rows are reversed;
  // closePopUp's row conversion allows for that.
  if (mOpen && mTextList) {
    mTextList->addEntry(id, mEntries.back().text.c_str());
    onEntryAddedWhileOpen();
  }
}

void GuiPopUpMenuCtrl::addScheme(U16 id, const ColorI &fontColor, const ColorI &fontColorHL, const ColorI &fontColorSEL)
{
  // Scheme 0 marks an entry without a scheme, so no scheme may be stored under that id. When an id
  // is added twice, entryColor finds the earlier one.
  if (id == 0)
    return;
  mSchemes.push_back(Scheme{id, fontColor, fontColorHL, fontColorSEL});
}

void GuiPopUpMenuCtrl::clear()
{
  // Only the entries and the selection go; the colour schemes stay for the entries added next.
  mEntries.clear();
  setText("");
  mSelIndex = -1;
  mRevNum = 0;
}

void GuiPopUpMenuCtrl::sort()
{
  if (mEntries.size() < 2)
    return;
  // The selected entry is remembered by value, because the sort moves entries and an index would
  // then point at another one.
  const S32 selectedId = mSelIndex >= 0 && mSelIndex < S32(mEntries.size()) ? mEntries[size_t(mSelIndex)].id : 0;
  const bool hadSelection = mSelIndex >= 0 && mSelIndex < S32(mEntries.size());
  const std::string selectedText = hadSelection ? mEntries[size_t(mSelIndex)].text : std::string();
  std::stable_sort(mEntries.begin(), mEntries.end(),
                   [](const Entry &a, const Entry &b) { return dStricmp(a.text.c_str(), b.text.c_str()) < 0; });
  // The selection stays on its entry, not on its position.
  if (hadSelection) {
    // Id and text must both match, since entries may share either of them. If two entries agree in
    // both, the first takes the selection.
    for (size_t i = 0; i < mEntries.size(); i++)
      if (mEntries[i].id == selectedId && mEntries[i].text == selectedText) {
        mSelIndex = S32(i);
        break;
      }
  }
}

// Selects the first entry with this id, so of several entries sharing an id only the first can be
// reached. The text changes here whatever mReplaceText says; that flag matters only to closePopUp.
// An unknown id clears the text and the selection.
void GuiPopUpMenuCtrl::setSelected(S32 id)
{
  for (size_t i = 0; i < mEntries.size(); i++) {
    if (mEntries[i].id != id)
      continue;
    mSelIndex = S32(i);
    setText(mEntries[i].text.c_str());
    char idText[16];
    dSprintf(idText, sizeof(idText), "%d", id);
    scriptCallback(3, "onSelect", idText, mEntries[i].text.c_str());
    return;
  }
  setText("");
  mSelIndex = -1;
  scriptCallback(1, "onCancel");
  runCommand();
}

S32 GuiPopUpMenuCtrl::getSelected() const
{
  // With nothing selected the result is 0, which an entry may also have as its id, so 0 alone does
  // not prove that there is no selection.
  return mSelIndex >= 0 && mSelIndex < S32(mEntries.size()) ? mEntries[size_t(mSelIndex)].id : 0;
}

const char *GuiPopUpMenuCtrl::getTextById(S32 id) const
{
  // The pointer returned leads into the entry's own string and is good only until the entries are
  // changed.
  for (const Entry &entry : mEntries)
    if (entry.id == id)
      return entry.text.c_str();
  return "";
}

S32 GuiPopUpMenuCtrl::findText(const char *text) const
{
  // The comparison is exact, case included, unlike the ordering in sort. No match gives -1.
  for (const Entry &entry : mEntries)
    if (entry.text == text)
      return entry.id;
  return -1;
}

// A scheme's colours win over the profile's, and selected wins over mouse-over. An entry with
// scheme 0, a scheme id that was never added or an id without an entry falls through to the
// profile colours: 3 for selected, 1 for mouse-over, 0 otherwise.
ColorI GuiPopUpMenuCtrl::entryColor(S32 id, bool selected, bool mouseOver) const
{
  for (const Entry &entry : mEntries) {
    if (entry.id != id)
      continue;
    if (entry.scheme) {
      for (const Scheme &scheme : mSchemes)
        if (scheme.id == entry.scheme)
          return selected ? scheme.fontColorSEL : (mouseOver ? scheme.fontColorHL : scheme.fontColor);
    }
    break;
  }
  if (!mProfile)
    return ColorI(0, 0, 0, 255);
  return selected ? mProfile->mFontColors[3] : (mouseOver ? mProfile->mFontColors[1] : mProfile->mFontColors[0]);
}

// ---- opening and closing ---------------------------------------------------------------------------

void GuiPopUpMenuCtrl::createPopUpControls()
{
  // The controls are only created here; onAction fills, sizes and registers them. An override must
  // set all three pointers, because onAction and closePopUp use them unchecked.
  mTextList = new GuiPopUpTextListCtrl(this);
  mTextList->setControlProfile(mProfile);
  mScroll = new GuiScrollCtrl;
  mScroll->setControlProfile(mProfile);
  mScroll->setDataField(StringTable->insert("hScrollBar"), nullptr, "alwaysOff");
  mScroll->setDataField(StringTable->insert("vScrollBar"), nullptr, "dynamic");
  mBackground = new GuiPopUpBackgroundCtrl(this, mTextList);
}

void GuiPopUpMenuCtrl::onAction()
{
  GuiCanvas *root = getRoot();
  // The mOpen test keeps a second click or a script call from building another set of controls
  // over the first.
  if (!root || mOpen || !mProfile)
    return;
  createPopUpControls();
  mBackground->setBoundsDirect(RectI(Point2I(0, 0), root->getExtent()));

  GFont *font = mProfile->mFont;
  const S32 fontHeight = font ? S32(font->getHeight()) : 16;
  S32 widest = 0;
  for (const Entry &entry : mEntries) {
    const S32 w = font ? S32(font->getStrWidth(entry.text.c_str())) : 0;
    widest = w > widest ? w : widest;
  }
  // The list is at least as wide as the button. With a 100 pixel button, a widest entry of 130
  // gives 140, and one of 90 leaves 100.
  S32 width = getExtent().x;
  if (widest > width)
    width = widest + 10;
  mTextList->setCellSize(Point2I(width, fontHeight + 3));
  for (const Entry &entry : mEntries)
    mTextList->addEntry(entry.id, entry.text.c_str());

  // P is the button's corner on the canvas, B its height, L the height of all rows and below the
  // room under the button less 5 pixels. On a 480 high canvas, a 20 high button at y 100 has 480 -
  // 20 - 100 - 5 = 355 left; five rows of 19 need 95 + 2, so the list opens below, 98 high.
  const Point2I P = localToGlobalCoord(Point2I(0, 0));
  const S32 B = getExtent().y;
  const S32 L = S32(mEntries.size()) * mTextList->getCellSize().y;
  const S32 below = root->getExtent().y - B - P.y - 5;
  S32 y, h;
  bool scrolls = false;
  mRevNum = 0;
  if (below >= L + 2) {
    y = P.y + B;
    h = L + 3;
  } else if (below >= P.y - 5) {
    // The rows do not fit, but there is at least as much room below as above, so the list takes
    // what is left and scrolls.
    y = P.y + B;
    h = below;
    scrolls = true;
  } else {
    // More room above: the entries read upwards from the button.
    mTextList->clear();
    for (S32 i = S32(mEntries.size()) - 1; i >= 0; i--)
      mTextList->addEntry(mEntries[size_t(i)].id, mEntries[size_t(i)].text.c_str());
    // Row and entry index mirror each other in a reversed list: with five entries, entry 3 sits in
    // row 5 - 1 - 3 = 1.
    if (mSelIndex >= 0)
      mTextList->setSelectedCell(Point2I(0, S32(mEntries.size()) - 1 - mSelIndex));
    mRevNum = S32(mEntries.size()) - 1;
    const S32 needed = L + 2;
    // With the button at y 400 and 97 pixels needed, the list starts at 302 and ends at 399, just
    // above the button. If the rows do not fit there either, it runs from y 4 to the same end and
    // scrolls.
    if (P.y - 5 >= needed) {
      y = P.y - needed - 1;
      h = needed;
    } else {
      y = 4;
      h = P.y - 5;
      scrolls = true;
    }
  }
  if (scrolls) {
    if (widest >= getExtent().x)
      width += 20;
    mTextList->setCellSize(Point2I(width, fontHeight + 2));
  }
  // A list wider than its button that would cross the canvas's right edge is moved left until the
  // right edges line up: a 120 wide list for an 80 wide button at x 560 starts at 520.
  S32 x = P.x;
  if (x + width > root->getExtent().x && width > getExtent().x)
    x -= width - getExtent().x;
  mScroll->setBoundsDirect(RectI(x, y, width - 1, h));

  mTextList->registerObject();
  mScroll->registerObject();
  mBackground->registerObject();
  mScroll->addObject(mTextList);
  mBackground->addObject(mScroll);
  root->pushDialog(mBackground, 99);
  if (scrolls)
    mTextList->scrollCellVisible(Point2I(0, mSelIndex));
  mTextList->setFirstResponderSelf();
  // Set last, once the controls exist and are on the canvas; addEntry and closePopUp rely on this
  // flag to know that the pointers can be used.
  mOpen = true;
}

void GuiPopUpMenuCtrl::closePopUp()
{
  if (!mOpen)
    return;
  const S32 row = mTextList->getSelectedCell().y;
  // Undoes the reversal. With five reversed entries mRevNum is 4, so row 1 means entry 3; row 5,
  // added while open, lies past mRevNum and is already the entry's index. In a normal list mRevNum
  // is 0 and every row keeps its number. Row -1 needs its own test, as 4 - -1 would give 5.
  mSelIndex = (mRevNum >= row && row != -1) ? mRevNum - row : row;
  if (mSelIndex >= S32(mEntries.size()))
    mSelIndex = -1;
  if (mSelIndex != -1) {
    if (mReplaceText)
      setText(mEntries[size_t(mSelIndex)].text.c_str());
    setIntVariable(mEntries[size_t(mSelIndex)].id);
  }
  // Cleared before the dialog is popped, so a nested call to closePopUp during the teardown
  // returns at once.
  mOpen = false;
  mTextList->mouseUnlock();
  if (GuiCanvas *root = getRoot())
    root->popDialog(mBackground);
  mBackground->removeObject(mScroll);
  mTextList->deleteObject();
  mScroll->deleteObject();
  mBackground->deleteObject();
  // The pointers are null before any script runs below, so a callback that opens the list again
  // starts from a clean state.
  mTextList = nullptr;
  mScroll = nullptr;
  mBackground = nullptr;

  setFirstResponderSelf();
  if (mSelIndex == -1) {
    scriptCallback(1, "onCancel");
  } else {
    char idText[16];
    dSprintf(idText, sizeof(idText), "%d", mEntries[size_t(mSelIndex)].id);
    scriptCallback(3, "onSelect", idText, mEntries[size_t(mSelIndex)].text.c_str());
  }
  runCommand();
}

// ---- input and drawing -------------------------------------------------------------------------------

void GuiPopUpMenuCtrl::onMouseDown(const GuiEvent &) { onAction(); }

bool GuiPopUpMenuCtrl::onKeyDown(const GuiEvent &event)
{
  if (!mVisible || !mActive || !mAwake)
    return false;
  if (event.keyCode == KeyCode::Return && !event.modifier) {
    onAction();
    return true;
  }
  // The arrow keys step through the entries without opening the list and stop at both ends. With
  // nothing selected, mSelIndex is -1, so Down or Right picks entry 0 and Up or Left does nothing.
  if (event.keyCode == KeyCode::Left || event.keyCode == KeyCode::Up) {
    if (mSelIndex > 0)
      setSelected(mEntries[size_t(mSelIndex - 1)].id);
  } else if (event.keyCode == KeyCode::Right || event.keyCode == KeyCode::Down) {
    if (mSelIndex + 1 < S32(mEntries.size()))
      setSelected(mEntries[size_t(mSelIndex + 1)].id);
  }
  return GuiControl::onKeyDown(event);
}

void GuiPopUpMenuCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mProfile)
    return;
  const Point2I &ext = getExtent();
  if (mProfile->mBorder && mProfile->mOpaque) {
    renderFilledBorder(RectI(offset, ext), mProfile->mBorderColorHL, mProfile->mFillColor);
    // The small box at the right is 16 wide and starts 18 from the edge, which leaves a 2 pixel
    // margin on three sides.
    renderFilledBorder(RectI(offset.x + ext.x - 18, offset.y + 2, 16, ext.y - 4), mProfile->mBorderColorHL,
                       mProfile->mFillColorNA);
  }
  if (GFont *font = mProfile->mFont) {
    const S32 textWidth = S32(font->getStrWidth(getText()));
    S32 x = 4;
    if (mProfile->mAlignment == GuiControlProfile::RightJustify)
      x = ext.x - textWidth;
    else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
      x = (ext.x - textWidth) / 2;
    // Text taller than the control starts at the top instead of at a negative offset.
    const S32 y = ext.y >= S32(font->getHeight()) ? (ext.y - S32(font->getHeight())) / 2 : 0;
    dglSetBitmapModulation(mProfile->fontColor().toColorF());
    dglDrawText(font, offset + Point2I(x, y), getText(), mProfile->mFontColors);
  }
  renderChildControls(offset, updateRect);
}

// ---- script methods -------------------------------------------------------------------------------------

ConsoleMethod(GuiPopUpMenuCtrl, add, void, 4, 5, "")
{
  // Script arguments begin at argv[2], and the counts include the two before them, so 4 to 5 means
  // a text, an id and an optional scheme.
  object->addEntry(argv[2], dAtoi(argv[3]), argc == 5 ? U16(dAtoi(argv[4])) : 0);
}

ConsoleMethod(GuiPopUpMenuCtrl, addScheme, void, 6, 6, "")
{
  object->addScheme(U16(dAtoi(argv[2])), parseColor(argv[3]), parseColor(argv[4]), parseColor(argv[5]));
}

ConsoleMethod(GuiPopUpMenuCtrl, setText, void, 3, 3, "") { object->setText(argv[2]); }
ConsoleMethod(GuiPopUpMenuCtrl, getText, const char *, 2, 2, "") { return object->getText(); }
ConsoleMethod(GuiPopUpMenuCtrl, clear, void, 2, 2, "") { object->clear(); }
ConsoleMethod(GuiPopUpMenuCtrl, sort, void, 2, 2, "") { object->sort(); }
ConsoleMethod(GuiPopUpMenuCtrl, forceOnAction, void, 2, 2, "") { object->onAction(); }
ConsoleMethod(GuiPopUpMenuCtrl, forceClose, void, 2, 2, "") { object->closePopUp(); }
ConsoleMethod(GuiPopUpMenuCtrl, getSelected, S32, 2, 2, "") { return object->getSelected(); }
ConsoleMethod(GuiPopUpMenuCtrl, setSelected, void, 3, 3, "") { object->setSelected(dAtoi(argv[2])); }
ConsoleMethod(GuiPopUpMenuCtrl, getTextById, const char *, 3, 3, "") { return object->getTextById(dAtoi(argv[2])); }
ConsoleMethod(GuiPopUpMenuCtrl, findText, S32, 3, 3, "") { return object->findText(argv[2]); }
ConsoleMethod(GuiPopUpMenuCtrl, size, S32, 2, 2, "") { return S32(object->size()); }
ConsoleMethod(GuiPopUpMenuCtrl, replaceText, void, 3, 3, "") { object->setReplaceText(dAtoi(argv[2]) != 0); }

// Adds one entry per label of an enumeration field, with the enumeration value as its id. Class
// and field names match in any case. Entries already present are kept, so a script wanting only
// these calls clear first.
ConsoleMethod(GuiPopUpMenuCtrl, setEnumContent, void, 4, 4, "")
{
  AbstractClassRep *rep = nullptr;
  for (AbstractClassRep *walk = AbstractClassRep::getClassList(); walk; walk = walk->getNextClass())
    if (!dStricmp(walk->getClassName(), argv[2])) {
      rep = walk;
      break;
    }
  if (!rep) {
    Con::warnf("failed to locate class rep for '%s'", argv[2]);
    return;
  }
  const AbstractClassRep::Field *field = nullptr;
  for (const AbstractClassRep::Field &f : rep->mFieldList)
    if (f.pFieldname && !dStricmp(f.pFieldname, argv[3])) {
      field = &f;
      break;
    }
  if (!field) {
    Con::warnf("failed to locate field '%s' for class '%s'", argv[3], argv[2]);
    return;
  }
  if (field->type != TypeEnum || !field->table) {
    Con::warnf("field '%s' is not an enumeration for class '%s'", argv[3], argv[2]);
    return;
  }
  for (S32 i = 0; i < field->table->size; i++)
    object->addEntry(field->table->table[i].label, field->table->table[i].index);
}
