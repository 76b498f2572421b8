// GuiConsole, GuiConsoleEditCtrl and GuiConsoleTextCtrl: following the
// console log and drawing its rows, the input line, and the expression
// read-out.
#include "gui/controls/guiConsole.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"

// Shows the console log as a grid, evaluates an expression for display, and adds completion and
// paging keys to a text input. GuiConsole compares its row count with the log before each render,
// grows to fit, and then draws one entry per cell. GuiConsoleTextCtrl likewise does its work
// before rendering: it runs the expression, keeps a copy of the result and sizes itself, leaving
// onRender only to draw. Log entries are read only between getLogBuffer and unlockLogBuffer.
IMPLEMENT_CONOBJECT(GuiConsole);
IMPLEMENT_CONOBJECT(GuiConsoleEditCtrl);
IMPLEMENT_CONOBJECT(GuiConsoleTextCtrl);

GuiConsole::GuiConsole()
{
  mActive = true;
  mCellSize.set(1, 1);
  // One column and no rows, so the first entries in the log count as new in onPreRender.
  mSize.set(1, 0);
}

GuiConsole::~GuiConsole() { mFont.unlock(); }

// Calls GuiControl directly instead of Parent, so fields registered by a class between the two are
// not added.
void GuiConsole::initPersistFields() { GuiControl::initPersistFields(); }

bool GuiConsole::onWake()
{
  if (!Parent::onWake())
    return false;
  mFont = mProfile ? mProfile->mFont : Resource<GFont>();
  return true;
}

// Both indices are inclusive and the end is cut to the log's size. An empty range returns just the
// margin of 6, and a missing font returns 0.
S32 GuiConsole::getMaxWidth(S32 startIndex, S32 endIndex)
{
  GFont *font = mFont;
  if (!font)
    return 0;
  const LogBufferEntry *log;
  U32 size;
  Con::getLogBuffer(&log, &size);
  S32 widest = 0;
  for (S32 i = startIndex; i <= endIndex && i < S32(size); i++) {
    const S32 w = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(log[i].text)));
    if (w > widest)
      widest = w;
  }
  Con::unlockLogBuffer();
  // Three pixels on each side; onRenderCell starts its text at the left three.
  return widest + 6;
}

void GuiConsole::onPreRender()
{
  const LogBufferEntry *log;
  U32 count;
  Con::getLogBuffer(&log, &count);
  // Unlocked at once because only the count is used below; log must not be read after this.
  Con::unlockLogBuffer();
  GFont *font = mFont;
  // Nothing new: as many rows as entries, at the font's height.
  if (mSize.y == S32(count) && (!font || mCellSize.y == S32(font->getHeight())))
    return;

  GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent());
  // Must be worked out before the resize, which changes the extent compared here. A relative
  // position of 300 with 200 visible reaches the end of a 500 pixel extent.
  const bool atBottom = scroll && scroll->getChildRelPos().y + scroll->getContentExtent().y >= getExtent().y;
  // Measures only the new rows: going from 10 entries to 12 looks at 10 and 11. The cell width
  // therefore grows but never shrinks here, even when the log gets shorter.
  const S32 widest = getMaxWidth(mSize.y, S32(count) - 1);
  if (font && widest > mCellSize.x)
    mCellSize.set(widest, S32(font->getHeight()));
  else if (font)
    mCellSize.y = S32(font->getHeight());
  mSize.set(1, S32(count));
  resize(getPosition(), Point2I(mCellSize.x, S32(count) * mCellSize.y));
  // Follows the log only if its end was already in view, so a reader who has scrolled up is not
  // pulled away.
  if (atBottom)
    scrollCellVisible(Point2I(0, S32(count) - 1));
}

void GuiConsole::onRenderCell(Point2I offset, Point2I cell, bool, bool)
{
  GFont *font = mFont;
  if (!font || !mProfile)
    return;
  const LogBufferEntry *log;
  U32 count;
  Con::getLogBuffer(&log, &count);
  // The log is fetched again for each cell, so the row is checked against the present count and
  // not the one seen in onPreRender.
  if (cell.y >= 0 && U32(cell.y) < count) {
    const LogBufferEntry &entry = log[cell.y];
    // Warnings borrow the profile's highlight colour and errors its inactive colour.
    const ColorI &color = entry.level == ConsoleLogEntry::Warning ? mProfile->fontColorHL()
                          : entry.level == ConsoleLogEntry::Error ? mProfile->fontColorNA()
                                                                  : mProfile->fontColor();
    dglSetBitmapModulation(color.toColorF());
    dglDrawText(font, Point2I(offset.x + 3, offset.y), reinterpret_cast<const UTF8 *>(entry.text),
                mProfile->mFontColors);
  }
  Con::unlockLogBuffer();
}

// ---- GuiConsoleTextCtrl -----------------------------------------------------------------------

GuiConsoleTextCtrl::GuiConsoleTextCtrl() = default;

GuiConsoleTextCtrl::~GuiConsoleTextCtrl()
{
  // mResult is this control's own copy, made by dStrdup in onPreRender.
  dFree(mResult);
  mFont.unlock();
}

void GuiConsoleTextCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("expression", TypeCaseString, Offset(mConsoleExpression, GuiConsoleTextCtrl));
  endGroup("Misc");
}

bool GuiConsoleTextCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  mFont = mProfile ? mProfile->mFont : Resource<GFont>();
  return true;
}

void GuiConsoleTextCtrl::onSleep()
{
  Parent::onSleep();
  mFont.unlock();
}

// Stores an expression, not the text to show; the display changes once onPreRender has evaluated
// it.
void GuiConsoleTextCtrl::setText(const char *text)
{
  mConsoleExpression = text ? StringTable->insert(text, true) : nullptr;
  if (mProfile) {
    mProfile->incRefCount();
    mFont = mProfile->mFont;
    setUpdate();
    mProfile->decRefCount();
  }
}

void GuiConsoleTextCtrl::onPreRender()
{
  if (mConsoleExpression && *mConsoleExpression) {
    // The fixed text and terminator need 10 bytes, so 16 leaves room to spare.
    const U32 size = dStrlen(mConsoleExpression) + 16;
    char *script = static_cast<char *>(dMalloc(size));
    dSprintf(script, size, "$temp = %s;", mConsoleExpression);
    // Runs before every render, so an expression with side effects repeats them, and each
    // evaluation overwrites the global $temp.
    const char *result = scriptCommand(script);
    dFree(script);
    dFree(mResult);
    // A null result becomes an empty string. With no expression set this block is skipped, and the
    // last result stays on show.
    mResult = dStrdup(result ? result : "");
  }
  GFont *font = mFont;
  if (!mResult || !font || !mProfile)
    return;
  Point2I extent = getExtent();
  if (mProfile->mAutoSizeWidth) {
    extent.x = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(mResult))) + 4;
    if (mProfile->mAutoSizeHeight)
      extent.y = S32(font->getHeight()) + 4;
  } else if (mProfile->mAutoSizeHeight) {
    extent.y = S32(font->getHeight()) + 4;
  }
  // Resizes only on a real change, not on every frame.
  if (extent != getExtent())
    resize(getPosition(), extent);
}

void GuiConsoleTextCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  const RectI r(offset, getExtent());
  dglDrawRectFill(r, ColorI(255, 255, 255, 255));
  const S32 right = r.point.x + r.extent.x - 1, bottom = r.point.y + r.extent.y - 1;
  const ColorI black(0, 0, 0, 0);
  dglDrawLine(r.point.x, r.point.y, right, r.point.y, black);
  dglDrawLine(right, r.point.y, right, bottom, black);
  dglDrawLine(right, bottom, r.point.x, bottom, black);
  dglDrawLine(r.point.x, bottom, r.point.x, r.point.y, black);
  GFont *font = mFont;
  if (mResult && font && mProfile) {
    const S32 width = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(mResult)));
    // For a control 100 wide and text 40 wide, x is 2 on the left, 58 on the right and 30 in the
    // centre.
    S32 x = 2;
    if (mProfile->mAlignment == GuiControlProfile::RightJustify)
      x = getExtent().x - width - 2;
    else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
      x = (getExtent().x - width) / 2;
    dglSetBitmapModulation(mProfile->fontColor().toColorF());
    dglDrawText(font, Point2I(offset.x + x, offset.y), reinterpret_cast<const UTF8 *>(mResult), mProfile->mFontColors);
  }
  renderChildControls(offset, updateRect);
}

// ---- GuiConsoleEditCtrl ------------------------------------------------------------------

namespace {
constexpr U8 c_shiftKeys = InputModifier::LShift | InputModifier::RShift;
// Room of the line handed to the completion, with its terminator.
constexpr U32 c_completionRoom = 1025;

// Searches depth first: each child is tested, then everything below it, before the next sibling.
// The parent must not be null.
GuiScrollCtrl *findScroller(GuiControl *parent)
{
  for (U32 i = 0; i < parent->size(); i++) {
    GuiControl *child = parent->getChildControl(i);
    if (GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(child))
      return scroll;
    if (GuiScrollCtrl *scroll = findScroller(child))
      return scroll;
  }
  return nullptr;
}
} // namespace

GuiConsoleEditCtrl::GuiConsoleEditCtrl() { mSinkAllKeyEvents = true; }

GuiConsoleEditCtrl::~GuiConsoleEditCtrl() = default;

void GuiConsoleEditCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("useSiblingScroller", TypeBool, Offset(mUseSiblingScroller, GuiConsoleEditCtrl));
  endGroup("Misc");
}

GuiScrollCtrl *GuiConsoleEditCtrl::findSiblingScroller()
{
  // A scroller once found is kept and the search is not repeated.
  if (!mSiblingScroller && getParent())
    mSiblingScroller = findScroller(getParent());
  return mSiblingScroller;
}

bool GuiConsoleEditCtrl::onKeyDown(const GuiEvent &event)
{
  setUpdate();
  if (event.keyCode == KeyCode::Tab) {
    char line[c_completionRoom];
    const std::string text = getEditText(sizeof(line));
    dStrcpy(line, text.c_str());
    S32 cursor = getCursorPos();
    // Keeps the cursor within the copied line before the completion works from it.
    if (cursor > S32(dStrlen(line)))
      cursor = S32(dStrlen(line));
    // The last argument turns false while either Shift key is held, which reverses the direction
    // of the completion.
    cursor = Con::tabComplete(line, cursor, S32(sizeof(line)), !(event.modifier & c_shiftKeys));
    setText(line);
    // Comes after setText, since the returned cursor belongs to the completed line and not to the
    // old one.
    setCursorPos(cursor);
    return true;
  }
  if ((event.keyCode == KeyCode::PageUp || event.keyCode == KeyCode::PageDown) && mUseSiblingScroller) {
    if (GuiScrollCtrl *scroll = findSiblingScroller())
      return scroll->onKeyDown(event);
    // No scroller was found, so the option is switched off: this and later paging keys go to
    // Parent without another search.
    mUseSiblingScroller = false;
  }
  return Parent::onKeyDown(event);
}
