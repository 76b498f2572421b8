// GuiMLTextEditCtrl: insertion under the character limit, editing keys,
// caret moves and the caret.
#include "gui/controls/guiMLTextEditCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformInput.h"

// Turns key events into changes of the inherited text buffer and cursor, leaving layout and text
// drawing to the base control. Typed, pasted, tab and newline input goes through insertText, which
// enforces the size limit and marks the layout dirty. Caret keys go to handleMoveKeys, which reads
// the laid-out lines and so reflows first when they are stale. Up and Down share a remembered x
// position with the mouse handlers, which drop it. Keys not handled here pass to the base control.
IMPLEMENT_CONOBJECT(GuiMLTextEditCtrl);

namespace {
// Each mask covers two bits, and a test against it succeeds when either one is set.
constexpr U8 c_ctrl = 12, c_shift = 3;
U8 letter(char c) { return U8(KeyCode::LetterA + (c - 'a')); }
} // namespace

GuiMLTextEditCtrl::GuiMLTextEditCtrl()
{
  mEscapeCommand = emptyStringEntry();
  mIsEditCtrl = true;
  mActive = true;
}

void GuiMLTextEditCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiMLTextEditCtrl));
}

// Raises the height to the parent's when it is smaller: a request of 50 inside a parent 200 high
// becomes 200. The width is left as requested.
void GuiMLTextEditCtrl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Point2I extent = newExtent;
  if (GuiControl *parent = getParent())
    if (extent.y < parent->getExtent().y)
      extent.y = parent->getExtent().y;
  Parent::resize(newPosition, extent);
}

void GuiMLTextEditCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  Parent::onRender(offset, updateRect);
  // The caret shows only while this control has the keyboard focus, and is drawn after the text so
  // that it lies on top.
  if (!isFirstResponder())
    return;
  Point2I top, bottom;
  ColorI color;
  getCursorPositionAndColor(top, bottom, color);
  dglDrawLine(offset.x + top.x, offset.y + top.y, offset.x + bottom.x, offset.y + bottom.y,
              mProfile ? mProfile->mCursorColor : color);
}

bool GuiMLTextEditCtrl::insertText(const char *text, U32 length, U32 position)
{
  const StringBuffer inserted(reinterpret_cast<const UTF8 *>(text));
  U32 room = inserted.length();
  // A limit below 1 means no limit; otherwise the text may hold one character less than
  // mMaxBufferSize. With a limit of 10 and 7 characters present, inserting 5 gives 12 > 9, so only
  // 2 go in.
  if (mMaxBufferSize >= 1 && mTextBuffer.length() + room > U32(mMaxBufferSize) - 1) {
    // Signed arithmetic lets a text already over the limit give a negative result, which becomes
    // zero room.
    const S32 left = mMaxBufferSize - 1 - S32(mTextBuffer.length());
    room = left > 0 ? U32(left) : 0;
  }
  if (room == 0 && inserted.length() > 0) {
    playGuiSound(mDeniedSound);
    return false;
  }
  const StringBuffer part = inserted.copyRange(0, room);
  mTextBuffer.insert(position, part);
  // A cursor at or behind the insertion point moves along with its text, so typing leaves the
  // caret after the new characters.
  if (mCursorPosition >= position)
    mCursorPosition += part.length();
  mDirty = true;
  (void)length;
  return true;
}

void GuiMLTextEditCtrl::onMouseDown(const GuiEvent &event)
{
  mVertMoveAnchorValid = false;
  Parent::onMouseDown(event);
}

void GuiMLTextEditCtrl::onMouseUp(const GuiEvent &event)
{
  mVertMoveAnchorValid = false;
  Parent::onMouseUp(event);
}

bool GuiMLTextEditCtrl::onKeyDown(const GuiEvent &event)
{
  setUpdate();
  const bool ctrl = (event.modifier & c_ctrl) != 0;
  if (ctrl && event.keyCode == letter('c')) {
    if (mSelectionActive) {
      copyToClipboard(mSelectionStart, mSelectionEnd);
      mCursorPosition = mSelectionEnd + 1;
    }
    return true;
  }
  if (ctrl && event.keyCode == letter('x')) {
    if (mSelectionActive) {
      copyToClipboard(mSelectionStart, mSelectionEnd);
      deleteSelection();
    }
    return true;
  }
  if (ctrl && event.keyCode == letter('v')) {
    const char *clip = Platform::getClipboard();
    // An empty clipboard leaves the selection untouched, yet the key still counts as handled.
    if (clip && *clip) {
      deleteSelection();
      insertText(clip, dStrlen(clip), mCursorPosition);
    }
    return true;
  }
  // Must come before the plain Tab case, which would put a tab character into the text.
  if (event.keyCode == KeyCode::Tab && (event.modifier & c_shift))
    return Parent::onKeyDown(event);
  if (event.modifier == 0) {
    switch (event.keyCode) {
    case KeyCode::Backspace:
    case KeyCode::Delete:
      if (mSelectionActive) {
        deleteSelection();
      } else if (event.keyCode == KeyCode::Backspace && mCursorPosition > 0) {
        deleteChars(mCursorPosition - 1, mCursorPosition);
        mCursorPosition--;
      } else if (event.keyCode == KeyCode::Delete && mCursorPosition < mTextBuffer.length()) {
        deleteChars(mCursorPosition, mCursorPosition + 1);
      }
      setUpdate();
      return true;
    case KeyCode::Tab:
      deleteSelection();
      insertText("\t", 1, mCursorPosition);
      return true;
    case KeyCode::Return:
      deleteSelection();
      insertText("\n", 1, mCursorPosition);
      return true;
    case KeyCode::Escape:
      if (mEscapeCommand && *mEscapeCommand) {
        scriptCommand(mEscapeCommand);
        return true;
      }
      return Parent::onKeyDown(event);
    case KeyCode::Home: case KeyCode::End: case KeyCode::Left: case KeyCode::Right: case KeyCode::Up:
    case KeyCode::Down:
      handleMoveKeys(event);
      return true;
    default: break;
    }
  }
  if (event.ascii >= 32 || (event.ascii && event.ascii != '\t' && event.ascii != '\n' && event.ascii != '\r' &&
                            event.ascii != 8 && event.ascii != 27)) {
    deleteSelection();
    // One UTF-16 unit needs at most three UTF-8 bytes plus the terminator, so eight are enough.
    UTF8 utf8[8];
    const UTF16 units[2] = {event.ascii, 0};
    convertUTF16toUTF8(units, utf8, sizeof(utf8));
    insertText(reinterpret_cast<const char *>(utf8), dStrlen(reinterpret_cast<const char *>(utf8)), mCursorPosition);
    mVertMoveAnchorValid = false;
    return true;
  }
  return Parent::onKeyDown(event);
}

void GuiMLTextEditCtrl::handleMoveKeys(const GuiEvent &event)
{
  mSelectionActive = false;
  // Line positions and hit tests are valid only after a reflow.
  if (mDirty)
    reflow();
  const Line *line = cursorLine();
  switch (event.keyCode) {
  case KeyCode::Home:
    mVertMoveAnchorValid = false;
    // Starts at the first atom, past any mark-up before it; a line without atoms uses its own
    // start.
    if (line)
      mCursorPosition = line->atomList ? line->atomList->textStart : line->textStart;
    break;
  case KeyCode::End:
    mVertMoveAnchorValid = false;
    if (line)
      mCursorPosition = line->textStart + line->len;
    break;
  case KeyCode::Left:
    mVertMoveAnchorValid = false;
    if (mCursorPosition > 0)
      mCursorPosition--;
    break;
  case KeyCode::Right:
    mVertMoveAnchorValid = false;
    if (mCursorPosition < mTextBuffer.length()) {
      mCursorPosition++;
      setUpdate();
    }
    break;
  case KeyCode::Up:
  case KeyCode::Down: {
    if (!line || (event.keyCode == KeyCode::Up && line == mLineList) ||
        (event.keyCode == KeyCode::Down && !line->next))
      return;
    // The x of the first vertical move is kept for the following ones, so crossing a short line
    // does not lose the column.
    if (!mVertMoveAnchorValid) {
      Point2I top, bottom;
      ColorI color;
      getCursorPositionAndColor(top, bottom, color);
      mVertMoveAnchor = top.x;
      mVertMoveAnchorValid = true;
    }
    // Probes just outside the current line: with y 40 and height 16, Up tests 39 and Down 57.
    const Point2I at(mVertMoveAnchor, event.keyCode == KeyCode::Up ? line->y - 1 : line->y + line->height + 1);
    const S32 index = getTextPosition(at);
    if (index < 0 || U32(index) > mTextBuffer.length()) {
      mVertMoveAnchorValid = false;
      mCursorPosition = index < 0 ? 0 : mTextBuffer.length();
    } else {
      mCursorPosition = U32(index);
    }
    break;
  }
  default: break;
  }
  ensureCursorOnScreen();
}
