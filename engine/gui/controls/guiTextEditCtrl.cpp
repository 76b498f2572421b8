// GuiTextEditCtrl: keys, the mouse, the caret, history, clipboard and
// drawing.
#include "gui/controls/guiTextEditCtrl.h"

#include <vector>

#include "audio/audioDataBlock.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"

// Turns key and mouse events into edits of a UTF-16 buffer and draws the result. A key goes from
// onKeyDown to the handler for its modifier, and what that leaves falls through to commonTail and
// typeCharacter. A selection is the half-open range from mBlockStart to mBlockEnd, and an
// mBlockEnd of 0 means there is none. Handlers that change the text call saveUndo before the
// change, as undo has one step. Drawing runs layoutText first, which settles the scroll position
// that characterAt later uses to turn a mouse x into an index.
IMPLEMENT_CONOBJECT(GuiTextEditCtrl);

S32 GuiTextEditCtrl::smNumAwake = 0;

namespace {
constexpr U8 c_shift = InputModifier::LShift | InputModifier::RShift;
constexpr U8 c_ctrl = InputModifier::LCtrl | InputModifier::RCtrl;

// Null and the empty string both count as unset, so callers can skip a script command with one
// test.
bool isSet(StringTableEntry text) { return text && *text; }
} // namespace

GuiTextEditCtrl::GuiTextEditCtrl()
    : mValidateCommand(emptyStringEntry()), mEscapeCommand(emptyStringEntry()),
      mPasswordMask(StringTable->insert("*"))
{
  mActive = true;
  // dynamic_cast gives null for a missing object and for one of another class, so the field then
  // starts out null. A deniedSound set by script comes later and replaces this default.
  mDeniedSound = dynamic_cast<AudioProfile *>(Sim::findObject("InputDeniedSound"));
}

GuiTextEditCtrl::~GuiTextEditCtrl() = default;

void GuiTextEditCtrl::initPersistFields()
{
  Parent::initPersistFields();
  // These fields are bound by offset and written straight into the members. onStaticModified does
  // the follow-up work after such a write.
  addField("validate", TypeString, Offset(mValidateCommand, GuiTextEditCtrl));
  addField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiTextEditCtrl));
  addField("historySize", TypeS32, Offset(mHistorySize, GuiTextEditCtrl));
  addField("password", TypeBool, Offset(mPasswordText, GuiTextEditCtrl));
  addField("tabComplete", TypeBool, Offset(mTabComplete, GuiTextEditCtrl));
  addField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, GuiTextEditCtrl));
  addField("sinkAllKeyEvents", TypeBool, Offset(mSinkAllKeyEvents, GuiTextEditCtrl));
  addField("passwordMask", TypeString, Offset(mPasswordMask, GuiTextEditCtrl));
}

// ---- life ------------------------------------------------------------------------------------

bool GuiTextEditCtrl::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mHistory.clear();
  if (mHistorySize > 0) {
    mHistoryRoom = hasLongText() ? U32(dStrlen(getWholeText())) : c_historyRoom;
    mHistory.reserve(size_t(mHistorySize));
  }
  // Copies the label's text into the edit buffer, which is what gets edited and drawn, and puts
  // the caret at its end.
  setText(getWholeText());
  mDeniedWatch.update(this, mDeniedSound);
  return true;
}

void GuiTextEditCtrl::onStaticModified(const char *slotName)
{
  // The name is compared without regard to case. The edit buffer is separate from the label's
  // text, so it has to be loaded again when the field changes.
  if (slotName && dStricmp(slotName, "text") == 0)
    setText(getWholeText());
  // Before registration the watch is left alone; onAdd makes its first update once the object is
  // registered.
  if (isProperlyAdded())
    mDeniedWatch.update(this, mDeniedSound);
}

void GuiTextEditCtrl::onDeleteNotify(SimObject *object)
{
  mDeniedWatch.forget(object, mDeniedSound);
  Parent::onDeleteNotify(object);
}

bool GuiTextEditCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // Counted only after the base has woken, so a failed wake leaves the count as it was.
  smNumAwake++;
  return true;
}

void GuiTextEditCtrl::onSleep()
{
  Parent::onSleep();
  if (smNumAwake > 0)
    smNumAwake--;
}

void GuiTextEditCtrl::parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent)
{
  Parent::parentResized(oldParentExtent, newParentExtent);
  // Makes the next layoutText start from the justified position instead of the scroll position
  // kept for the old size.
  mTextOffsetReset = true;
}

void GuiTextEditCtrl::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent)
{
  showCursor = true;
  // Looked up on first need and then kept. If the lookup fails, the caller's cursor stays as it
  // was and the next call tries again.
  if (!mEditCursor) {
    GuiCursor *found = nullptr;
    if (!Sim::findObject("TextEditCursor", found))
      return;
    mEditCursor = found;
  }
  const RectI global(localToGlobalCoord(Point2I(0, 0)), getExtent());
  if (global.pointInRect(lastGuiEvent.mousePoint))
    cursor = mEditCursor;
}

// ---- text ------------------------------------------------------------------------------------

void GuiTextEditCtrl::setText(const char *text)
{
  if (text && *text) {
    // The label mirrors its text into the bound variable: not a password.
    const StringTableEntry variable = mConsoleVariable;
    if (mPasswordText)
      mConsoleVariable = nullptr;
    Parent::setText(text);
    // Put back right after the base call, or a password field would lose its binding for good.
    mConsoleVariable = variable;
    mTextBuffer.set(text);
  } else {
    mTextBuffer.set(static_cast<const UTF8 *>(""));
  }
  // The caret goes to the end for a new text and for a cleared one. The selection is not touched
  // here; layoutText drops one that no longer fits.
  mCursorPos = S32(mTextBuffer.length());
  setUpdate();
}

const char *GuiTextEditCtrl::getScriptValue()
{
  // A UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two units,
  // so this room never cuts the text: 5 units get 16 bytes with the terminator. Inserting into the
  // string table gives a pointer that outlives the temporary string.
  return StringTable->insert(getEditText(U32(mTextBuffer.length()) * 3 + 1).c_str(), true);
}

void GuiTextEditCtrl::setScriptValue(const char *value)
{
  // Sets the edit buffer alone, with null taken as empty; the label's text and the bound variable
  // keep their values.
  mTextBuffer.set(value ? value : "");
  mCursorPos = S32(mTextBuffer.length());
}

std::string GuiTextEditCtrl::getEditText(U32 room) const
{
  // A zero room would leave an empty vector, with no byte to read a terminator from.
  if (room == 0)
    return std::string();
  std::vector<UTF8> out(room);
  mTextBuffer.getUTF8(out.data(), room);
  return std::string(out.data());
}

void GuiTextEditCtrl::setCursorPos(S32 position)
{
  const S32 length = S32(mTextBuffer.length());
  // Out-of-range positions are pulled to the nearest end: with 5 units, -2 becomes 0 and 9 becomes
  // 5.
  const S32 clamped = position < 0 ? 0 : (position > length ? length : position);
  if (clamped != mCursorPos) {
    mCursorPos = clamped;
    setUpdate();
  }
}

void GuiTextEditCtrl::selectAllText()
{
  // The caret stays where it is. For an empty text the end is 0, which already means no selection.
  mBlockStart = 0;
  mBlockEnd = S32(mTextBuffer.length());
  setUpdate();
}

void GuiTextEditCtrl::runValidate()
{
  if (isSet(mValidateCommand)) {
    // The script text finds out which control it runs for through this global, so it must be set
    // before the command.
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mValidateCommand);
  }
}

void GuiTextEditCtrl::forceValidateText() { runValidate(); }

void GuiTextEditCtrl::playDeniedSound()
{
  playGuiSound(mDeniedSound);
}

// Keeps text, selection and caret together as the single undo step, replacing the one before. It
// has to run before the edit; typing calls it for each accepted key, so undo takes back one
// character at a time.
void GuiTextEditCtrl::saveUndo()
{
  mUndoText = mTextBuffer;
  mUndoBlockStart = mBlockStart;
  mUndoBlockEnd = mBlockEnd;
  mUndoCursorPos = mCursorPos;
}

// Swaps the current state with the saved one, so a second undo acts as a redo: after typing c
// behind ab, the first call gives ab and the next gives abc again.
void GuiTextEditCtrl::undo()
{
  StringBuffer text = mTextBuffer;
  const S32 start = mBlockStart, end = mBlockEnd, cursor = mCursorPos;
  mTextBuffer = mUndoText;
  mBlockStart = mUndoBlockStart;
  mBlockEnd = mUndoBlockEnd;
  mCursorPos = mUndoCursorPos;
  mUndoText = text;
  mUndoBlockStart = start;
  mUndoBlockEnd = end;
  mUndoCursorPos = cursor;
  const S32 length = S32(mTextBuffer.length());
  if (mCursorPos > length)
    mCursorPos = length;
}

void GuiTextEditCtrl::editNotify()
{
  if (isSet(mConsoleCommand)) {
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mConsoleCommand);
  }
  // The text is read after the command call, so a change made by the command through setText is
  // included. The room counts the terminator, which leaves 1,023 bytes of text.
  if (!mPasswordText)
    setVariable(getEditText(GuiTextCtrl::MaxLength).c_str());
}

void GuiTextEditCtrl::removeSelection()
{
  // Testing the end alone is enough, since a range that holds anything ends at 1 or later.
  if (mBlockEnd <= 0)
    return;
  const S32 length = S32(mTextBuffer.length());
  // The text may have been replaced since the selection was made, so both ends are fitted to it
  // first. With 5 units and a range of 3 to 9, two units are cut from 3 and the caret goes to 3.
  const S32 start = mBlockStart < 0 ? 0 : (mBlockStart > length ? length : mBlockStart);
  const S32 end = mBlockEnd > length ? length : mBlockEnd;
  if (end > start)
    mTextBuffer.cut(U32(start), U32(end - start));
  mCursorPos = start;
  mBlockStart = mBlockEnd = 0;
}

// ---- history ---------------------------------------------------------------------------------

void GuiTextEditCtrl::storeHistory(bool moveIndex)
{
  // A password never goes into the recall history.
  if (mHistorySize <= 0 || mPasswordText)
    return;
  std::string text = getEditText(mHistoryRoom);
  // mHistoryLast is the index of the newest entry, or -1 when there is none. A text equal to the
  // newest entry is not stored twice, which lets several callers store the same text in a row.
  if (mHistoryLast < 0 || mHistory[size_t(mHistoryLast)] != text) {
    // At full size the oldest entry goes and the recall index moves down with the rest. With room
    // for 3 and a, b, c stored, adding d gives b, c, d, and an index of 2 becomes 1, still on c.
    if (mHistoryLast == mHistorySize - 1) {
      mHistory.erase(mHistory.begin());
      if (mHistoryIndex > 0)
        mHistoryIndex--;
    } else {
      mHistoryLast++;
    }
    mHistory.push_back(std::move(text));
  }
  // One past the newest entry, so the next step back shows the newest.
  if (moveIndex)
    mHistoryIndex = mHistoryLast + 1;
}

void GuiTextEditCtrl::historyBack()
{
  // Typed text that was not yet entered is stored first, without moving the index. With a and b
  // stored and the index at 2, typing c and pressing Up stores c at 2 and shows b; Down then
  // brings c back.
  if (mHistoryDirty) {
    storeHistory(false);
    mHistoryDirty = false;
  }
  mHistoryIndex--;
  // At the oldest entry, or with an empty history, the index rests at 0 and the shown text stays.
  if (mHistoryIndex < 0) {
    mHistoryIndex = 0;
    return;
  }
  if (mHistoryIndex <= mHistoryLast)
    setText(mHistory[size_t(mHistoryIndex)].c_str());
}

void GuiTextEditCtrl::historyForward()
{
  if (mHistoryDirty) {
    storeHistory(false);
    mHistoryDirty = false;
  }
  mHistoryIndex++;
  // Stepping past the newest entry gives an empty line, and the index waits one past the end so
  // that the next Up returns to the newest.
  if (mHistoryIndex > mHistoryLast) {
    mHistoryIndex = mHistoryLast + 1;
    setText("");
    return;
  }
  setText(mHistory[size_t(mHistoryIndex)].c_str());
}

// ---- focus and validation --------------------------------------------------------------------

// Composed characters reach the control while it holds the keyboard focus.
void GuiTextEditCtrl::setFirstResponderSelf()
{
  Parent::setFirstResponderSelf();
  Platform::enableIME();
}

void GuiTextEditCtrl::validationFlow()
{
  Platform::disableIME();
  // Stored before the validate script runs, so the history holds the text as it was typed even if
  // the script replaces it.
  storeHistory(true);
  runValidate();
  scriptCallback(1, "onValidate");
  setUpdate();
}

void GuiTextEditCtrl::onLoseFirstResponder() { validationFlow(); }

void GuiTextEditCtrl::returnFlow()
{
  // Read once, so the early validation and the final tab step agree even if a script changes the
  // profile in between.
  const bool returnTab = mProfile && mProfile->mReturnTab;
  if (returnTab)
    onLoseFirstResponder();
  // When validation has just stored the same text, this adds nothing. If the validate script
  // changed the text, the changed text becomes an entry of its own.
  storeHistory(true);
  mHistoryDirty = false;
  if (isSet(mAltConsoleCommand)) {
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mAltConsoleCommand);
  }
  scriptCallback(1, "onReturn");
  // The focus moves last, after the command and the onReturn callback have been called for this
  // control.
  if (returnTab)
    if (GuiCanvas *root = getRoot())
      root->tabNext();
}

// ---- clipboard -------------------------------------------------------------------------------

void GuiTextEditCtrl::copyToClipboard(bool cut)
{
  // A password is never put on the clipboard, and a cut in password mode leaves the text alone
  // too.
  if (mPasswordText || mBlockEnd <= 0)
    return;
  saveUndo();
  const S32 length = S32(mTextBuffer.length());
  const S32 start = mBlockStart < 0 ? 0 : mBlockStart;
  const S32 end = mBlockEnd > length ? length : mBlockEnd;
  if (end > start) {
    const StringBuffer piece = mTextBuffer.copyRange(U32(start), U32(end - start));
    // Three bytes for each unit and one for the terminator, the bound used in getScriptValue: 4
    // units get 13 bytes.
    std::vector<UTF8> text(size_t(piece.length()) * 3 + 1);
    piece.getUTF8(text.data(), U32(text.size()));
    Platform::setClipboard(text.data());
  }
  if (cut)
    removeSelection();
  mBlockStart = mBlockEnd = 0;
}

void GuiTextEditCtrl::paste()
{
  // The clipboard text may be null, in which case the copy is a single zero byte and the paste
  // ends early with the selection intact.
  const char *clip = Platform::getClipboard();
  // Stripped into a buffer as long as the clipboard text: nothing is lost.
  std::vector<char> stripped(clip ? dStrlen(clip) + 1 : 1, 0);
  if (clip)
    dMemcpy(stripped.data(), clip, stripped.size());
  GuiMLTextCtrl::stripControlChars(stripped.data());
  if (!stripped[0])
    return;
  saveUndo();
  const S32 lengthBefore = S32(mTextBuffer.length());
  const bool atEnd = mCursorPos >= lengthBefore;
  removeSelection();
  StringBuffer pasted(static_cast<const UTF8 *>(stripped.data()));
  S32 room = maxLength() - lengthBefore;
  // A text already over the limit gives a negative room, which would turn into a huge count when
  // cast to U32. Zero makes the pasted piece empty instead.
  if (room < 0)
    room = 0;
  if (S32(pasted.length()) > room)
    pasted = pasted.copyRange(0, U32(room));
  if (atEnd)
    mTextBuffer.append(pasted);
  else
    mTextBuffer.insert(U32(mCursorPos), pasted);
  mCursorPos += S32(pasted.length());
  if (mCursorPos > S32(mTextBuffer.length()))
    mCursorPos = S32(mTextBuffer.length());
}

// ---- keys ------------------------------------------------------------------------------------

bool GuiTextEditCtrl::onKeyRepeat(const GuiEvent &event)
{
  // A held Return must not submit the text again and again; the other keys repeat as if pressed
  // anew.
  if (event.keyCode == KeyCode::Return || event.keyCode == KeyCode::NumpadEnter)
    return false;
  return onKeyDown(event);
}

// Backspace is handled before the modifiers are looked at, so it works with Shift or Ctrl held.
// Shift is tested before Ctrl and wins when both are down. An inactive control takes no key.
bool GuiTextEditCtrl::onKeyDown(const GuiEvent &event)
{
  if (!mActive)
    return false;
  setUpdate();
  const U32 length = mTextBuffer.length();

  if (event.keyCode == KeyCode::Backspace) {
    saveUndo();
    bool removed = false;
    // A selection is removed as a whole; otherwise one unit before the caret goes. With the caret
    // at 0 and no selection nothing changes, and the command is not run.
    if (mBlockEnd > 0) {
      removeSelection();
      removed = true;
    } else if (mCursorPos > 0) {
      mTextBuffer.cut(U32(mCursorPos - 1), 1);
      mCursorPos--;
      removed = true;
    }
    if (removed) {
      mHistoryDirty = true;
      editNotify();
    }
    return true;
  }

  // Tells a key that was taken apart from one that was not, as the return value alone cannot. An
  // untaken key goes on to commonTail, which is how Shift with a letter gets typed.
  bool handled = false;
  if (event.modifier & c_shift) {
    const bool result = shiftKey(event, handled);
    if (handled)
      return result;
  } else if (event.modifier & c_ctrl) {
    const bool result = ctrlKey(event, handled);
    if (handled)
      return result;
  } else {
    // This list has to match the cases of plainKey: a key missing here never reaches it, and a key
    // without a case there would end as unhandled instead of going to commonTail.
    switch (event.keyCode) {
    case KeyCode::Return:
    case KeyCode::NumpadEnter:
    case KeyCode::Escape:
    case KeyCode::Home:
    case KeyCode::End:
    case KeyCode::Left:
    case KeyCode::Right:
    case KeyCode::Up:
    case KeyCode::Down:
    case KeyCode::Insert:
    case KeyCode::Delete:
      return plainKey(event);
    default:
      break;
    }
  }
  return commonTail(event, length);
}

bool GuiTextEditCtrl::shiftKey(const GuiEvent &event, bool &handled)
{
  const S32 length = S32(mTextBuffer.length());
  handled = true;
  switch (event.keyCode) {
  case KeyCode::Tab:
    if (mTabComplete) {
      scriptCallback(2, "onTabComplete", "1");
      return true;
    }
    handled = false;
    return false;
  case KeyCode::Home:
    // Selects from the start of the text to the caret, replacing an earlier selection. With the
    // caret at 0 the end is 0, so nothing is selected.
    mBlockStart = 0;
    mBlockEnd = mCursorPos;
    mCursorPos = 0;
    return true;
  case KeyCode::End:
    mBlockStart = mCursorPos;
    mBlockEnd = length;
    mCursorPos = length;
    return true;
  case KeyCode::Left:
    if (mCursorPos > 0 && length > 0) {
      // With the caret on the right end the selection shrinks: 2 to 4 becomes 2 to 3, and one more
      // step empties it and resets both ends to 0. Otherwise it grows to the left: a caret at 2
      // without a selection gives 1 to 2.
      if (mCursorPos == mBlockEnd) {
        mCursorPos--;
        mBlockEnd--;
        if (mBlockEnd == mBlockStart)
          mBlockStart = mBlockEnd = 0;
      } else {
        const S32 old = mCursorPos;
        mCursorPos--;
        mBlockStart = mCursorPos;
        if (mBlockEnd <= 0)
          mBlockEnd = old;
      }
    }
    return true;
  case KeyCode::Right:
    if (mCursorPos < length) {
      // The mirror of Left: a caret on the left end shrinks the selection. The test of mBlockEnd
      // is needed because without a selection mBlockStart is 0 and would match a caret at 0.
      if (mCursorPos == mBlockStart && mBlockEnd > 0) {
        mCursorPos++;
        mBlockStart++;
        if (mBlockStart == mBlockEnd)
          mBlockStart = mBlockEnd = 0;
      } else {
        // Starts an empty range at the caret before growing it, so a caret at 3 gives 3 to 4.
        if (mBlockEnd <= 0)
          mBlockStart = mBlockEnd = mCursorPos;
        mBlockEnd++;
        mCursorPos++;
      }
    }
    return true;
  default:
    handled = false;
    return false;
  }
}

bool GuiTextEditCtrl::ctrlKey(const GuiEvent &event, bool &handled)
{
  // The letter shortcuts are replayed through plainKey as the plain key they stand for, on a copy
  // with the modifier cleared, so both ways of moving behave alike.
  GuiEvent plain = event;
  plain.modifier = 0;
  handled = true;
  const U16 code = event.keyCode;
  // Relies on the letter key codes running in alphabetical order: c is LetterA plus 2.
  auto letter = [](char c) { return U16(KeyCode::LetterA + (c - 'a')); };
  if (code == letter('a')) {
    plain.keyCode = KeyCode::Home;
    return plainKey(plain);
  }
  if (code == letter('b')) {
    plain.keyCode = KeyCode::Left;
    return plainKey(plain);
  }
  if (code == letter('e')) {
    plain.keyCode = KeyCode::End;
    return plainKey(plain);
  }
  if (code == letter('f')) {
    plain.keyCode = KeyCode::Right;
    return plainKey(plain);
  }
  if (code == letter('p')) {
    plain.keyCode = KeyCode::Up;
    return plainKey(plain);
  }
  if (code == letter('n')) {
    plain.keyCode = KeyCode::Down;
    return plainKey(plain);
  }
  if (code == letter('d')) {
    plain.keyCode = KeyCode::Delete;
    return plainKey(plain);
  }
  if (code == letter('c')) {
    copyToClipboard(false);
    return true;
  }
  if (code == letter('x')) {
    copyToClipboard(true);
    return true;
  }
  if (code == letter('v')) {
    paste();
    editNotify();
    return true;
  }
  if (code == letter('z')) {
    // During a mouse drag the anchor is an index into the present text, so the text is not swapped
    // under it. The key still counts as handled.
    if (!mDragHit)
      undo();
    return true;
  }
  if (code == letter('u') || code == KeyCode::Delete) {
    // Saved before clearing, so Ctrl+Z can bring the whole text back.
    saveUndo();
    mTextBuffer.set(static_cast<const UTF8 *>(""));
    mCursorPos = mBlockStart = mBlockEnd = 0;
    editNotify();
    return true;
  }
  handled = false;
  return false;
}

bool GuiTextEditCtrl::plainKey(const GuiEvent &event)
{
  const S32 length = S32(mTextBuffer.length());
  switch (event.keyCode) {
  case KeyCode::Return:
  case KeyCode::NumpadEnter:
    returnFlow();
    return true;
  case KeyCode::Escape:
    // Without an escape command the key goes to the base class.
    if (isSet(mEscapeCommand)) {
      scriptCommand(mEscapeCommand);
      return true;
    }
    return Parent::onKeyDown(event);
  case KeyCode::Home:
    mBlockStart = mBlockEnd = 0;
    mCursorPos = 0;
    return true;
  case KeyCode::End:
    mBlockStart = mBlockEnd = 0;
    mCursorPos = length;
    return true;
  case KeyCode::Left:
    // A plain move drops the selection and steps from the caret, not from an edge of the old
    // range.
    mBlockStart = mBlockEnd = 0;
    if (mCursorPos > 0)
      mCursorPos--;
    return true;
  case KeyCode::Right:
    mBlockStart = mBlockEnd = 0;
    if (mCursorPos < length)
      mCursorPos++;
    return true;
  case KeyCode::Up:
    historyBack();
    return true;
  case KeyCode::Down:
    historyForward();
    return true;
  case KeyCode::Insert:
    mInsertOn = !mInsertOn;
    return true;
  case KeyCode::Delete:
    saveUndo();
    // Works like Backspace, but without a selection it cuts the unit after the caret, so the caret
    // stays. At the end of the text nothing is cut and no command runs.
    if (mBlockEnd > 0) {
      mHistoryDirty = true;
      removeSelection();
      editNotify();
    } else if (mCursorPos < length) {
      mHistoryDirty = true;
      mTextBuffer.cut(U32(mCursorPos), 1);
      editNotify();
    }
    return true;
  default:
    return false;
  }
}

bool GuiTextEditCtrl::commonTail(const GuiEvent &event, U32 lengthAtKey)
{
  switch (event.keyCode) {
  case KeyCode::Tab:
    if (mTabComplete) {
      scriptCallback(2, "onTabComplete", "0");
      return true;
    }
    return Parent::onKeyDown(event);
  // These arrive here only with a modifier held, since onKeyDown sends the plain ones to plainKey.
  case KeyCode::Escape:
  case KeyCode::Up:
  case KeyCode::Down:
    return Parent::onKeyDown(event);
  default:
    break;
  }
  GFont *font = currentFont();
  const UTF16 ch = event.ascii;
  // Keys without a character have 0 here. The font decides what can be typed; without a font,
  // characters from the space upward are accepted.
  const bool showable = ch != 0 && (font ? font->isValidChar(ch) : ch >= 32);
  if (!showable)
    return mSinkAllKeyEvents ? true : Parent::onKeyDown(event);
  typeCharacter(event, lengthAtKey);
  return true;
}

void GuiTextEditCtrl::typeCharacter(const GuiEvent &event, U32 lengthAtKey)
{
  const UTF16 ch = event.ascii;
  // Digits pass anywhere, a minus only at the very start. In insert mode a second leading minus is
  // refused; in overwrite mode it replaces the first one, so there is still only one. A refusal
  // returns before saveUndo and keeps the earlier undo step.
  if (mProfile && mProfile->mNumbersOnly) {
    bool refused;
    if (ch == '-')
      refused = mCursorPos != 0 || (mInsertOn && mTextBuffer.length() > 0 && mTextBuffer.getChar(0) == '-');
    else
      refused = ch < '0' || ch > '9';
    if (refused) {
      playDeniedSound();
      return;
    }
  }
  saveUndo();
  removeSelection();
  // Inserting lengthens the text, so its length is what counts; overwriting is limited by the
  // caret position. With a limit of 10, 10 units, no selection and the caret at 4, insert mode
  // refuses and overwrite mode accepts.
  const bool accepted = mInsertOn ? S32(lengthAtKey) < maxLength() : mCursorPos < maxLength();
  if (accepted) {
    const UTF16 units[2] = {ch, 0};
    const StringBuffer piece(units);
    const U32 length = mTextBuffer.length();
    // At the end there is nothing to overwrite, so both modes append.
    if (U32(mCursorPos) >= length)
      mTextBuffer.append(piece);
    else if (mInsertOn)
      mTextBuffer.insert(U32(mCursorPos), piece);
    else {
      mTextBuffer.cut(U32(mCursorPos), 1);
      mTextBuffer.insert(U32(mCursorPos), piece);
    }
    mCursorPos++;
  } else {
    playDeniedSound();
  }
  // Reached after a refusal by length as well, because the selection may already have been removed
  // by then.
  mHistoryDirty = true;
  editNotify();
}

// ---- mouse -----------------------------------------------------------------------------------

GFont *GuiTextEditCtrl::currentFont() const
{
  if (!mProfile)
    return nullptr;
  GFont *font = mProfile->mFont;
  return font;
}

S32 GuiTextEditCtrl::charWidth(UTF16 ch)
{
  GFont *font = currentFont();
  if (!font)
    return 0;
  // In password mode every character is measured as the mask's first byte, so clicks line up with
  // a drawn one-character mask.
  if (mPasswordText)
    ch = mPasswordMask && *mPasswordMask ? UTF16(U8(mPasswordMask[0])) : UTF16('*');
  // A character the font lacks takes no width.
  return font->isValidChar(ch) ? font->getCharInfo(ch).advance : 0;
}

S32 GuiTextEditCtrl::textWidth(const UTF16 *text, U32 count)
{
  GFont *font = currentFont();
  return font && count ? S32(font->getStrNWidthUTF16(text, count)) : 0;
}

// Gives -1 left of the control, -2 right of it, and otherwise the index of the character under x,
// or the length when x is past the text. With the text starting at 10 and characters 8 wide, x 20
// passes the first edge at 18 but not the second at 26, so the result is 1.
S32 GuiTextEditCtrl::characterAt(S32 canvasX)
{
  const Point2I origin = localToGlobalCoord(Point2I(0, 0));
  if (canvasX < origin.x)
    return -1;
  if (canvasX >= origin.x + getExtent().x)
    return -2;
  const S32 length = S32(mTextBuffer.length());
  if (length == 0)
    return 0;
  S32 x = mTextOffset.x;
  for (S32 i = 0; i < length; i++) {
    x += charWidth(mTextBuffer.getChar(U32(i)));
    if (x > canvasX)
      return i;
  }
  return length;
}

void GuiTextEditCtrl::onMouseDown(const GuiEvent &event)
{
  mDragHit = false;
  mBlockStart = 0;
  // A double click selects the whole text; a single one clears the selection.
  if (event.mouseClickCount >= 2) {
    mBlockEnd = S32(mTextBuffer.length());
    setUpdate();
  } else {
    mBlockEnd = 0;
  }
  const S32 hit = characterAt(event.mousePoint.x);
  mCursorPos = hit == -1 ? 0 : (hit == -2 ? S32(mTextBuffer.length()) : hit);
  // The fixed end of a drag selection; onMouseDragged moves the caret around it.
  mMouseDragStart = mCursorPos;
  mouseLock();
  mDragHit = true;
  setFirstResponderSelf();
}

void GuiTextEditCtrl::onMouseDragged(const GuiEvent &event)
{
  const S32 hit = characterAt(event.mousePoint.x);
  // Outside the control the caret is not moved here. Only the direction is noted, and onPreRender
  // then steps the caret once a frame, so scrolling goes on while the mouse rests.
  if (hit == -1)
    mScrollDir = -1;
  else if (hit == -2)
    mScrollDir = 1;
  else {
    mScrollDir = 0;
    mCursorPos = hit;
  }
  // The range is ordered whichever way the drag goes: an anchor at 5 and a caret at 2 select 2 to
  // 5. A caret back on the anchor selects nothing.
  S32 start = mMouseDragStart < mCursorPos ? mMouseDragStart : mCursorPos;
  const S32 end = mMouseDragStart < mCursorPos ? mCursorPos : mMouseDragStart;
  if (start < 0)
    start = 0;
  if (end > start) {
    mBlockStart = start;
    mBlockEnd = end;
  } else {
    mBlockStart = mBlockEnd = 0;
  }
  setUpdate();
}

void GuiTextEditCtrl::onMouseUp(const GuiEvent &)
{
  mDragHit = false;
  mScrollDir = 0;
  mouseUnlock();
}

// ---- frames and drawing ----------------------------------------------------------------------

void GuiTextEditCtrl::onPreRender()
{
  if (!isFirstResponder())
    return;
  mNumFramesElapsed++;
  const U32 now = Platform::getVirtualMilliseconds();
  // The caret blinks after more than 500 ms and at least four frames, so a low frame rate slows
  // the blinking. The unsigned difference stays right when the clock wraps.
  if (now - mTimeLastCursorFlipped > 500 && mNumFramesElapsed > 3) {
    mCursorOn = !mCursorOn;
    mTimeLastCursorFlipped = now;
    mNumFramesElapsed = 0;
    setUpdate();
  }
  if (mDragHit) {
    if (mScrollDir < 0 && mCursorPos > 0)
      mCursorPos--;
    else if (mScrollDir > 0 && mCursorPos < S32(mTextBuffer.length()))
      mCursorPos++;
  }
}

void GuiTextEditCtrl::onRender(Point2I offset, const RectI &)
{
  const RectI rect(offset, getExtent());
  if (mProfile) {
    if (mProfile->mOpaque)
      dglDrawRectFill(rect, mProfile->mFillColor);
    if (mProfile->mBorder)
      renderBorder(rect, mProfile);
  }
  drawText(rect, isFirstResponder());
}

StringBuffer GuiTextEditCtrl::shownText() const
{
  if (!mPasswordText)
    return mTextBuffer;
  StringBuffer mask(static_cast<const UTF8 *>(mPasswordMask ? mPasswordMask : ""));
  StringBuffer shown;
  // The mask is added once for each unit of text, so 3 units with a two-unit mask show 6. Callers
  // scale indices into the text by that ratio.
  for (U32 i = 0; i < mTextBuffer.length(); i++)
    shown.append(mask);
  return shown;
}

S32 GuiTextEditCtrl::layoutText(const RectI &drawRect, bool isFocused)
{
  if (!mProfile)
    return 0;
  GFont *font = currentFont();
  const StringBuffer shown = shownText();
  const S32 length = S32(mTextBuffer.length());
  if (mCursorPos > length)
    mCursorPos = length;

  // A profile inset of 0 becomes 3 pixels.
  const S32 tx = mProfile->mTextOffset.x ? mProfile->mTextOffset.x : 3;
  const S32 ty = mProfile->mTextOffset.y;
  const S32 fontHeight = font ? S32(font->getHeight()) : 0;
  // Centres the line in height: a box 20 high with a font 14 high and no vertical inset puts the
  // text 3 below the top.
  const S32 textTop = drawRect.point.y + ty + (drawRect.extent.y - 2 * ty - fontHeight) / 2;
  const S32 width = textWidth(shown.getPtr(), shown.length());
  const S32 room = drawRect.extent.x - tx;

  S32 justified = drawRect.point.x + tx;
  // Only a text that fits is justified; a longer one starts at the left inset and scrolls. In a
  // box at 0, 100 wide with inset 3, a text 40 wide starts at 57 when right-justified and at 30
  // when centred.
  if (width < room) {
    if (mProfile->mAlignment == GuiControlProfile::RightJustify)
      justified = drawRect.point.x + drawRect.extent.x - tx - width;
    else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
      justified = drawRect.point.x + (drawRect.extent.x - width) / 2;
  }

  mTextOffset.y = textTop;
  if (mTextOffsetReset) {
    mTextOffset.x = justified;
    mTextOffsetReset = false;
  }
  const S32 rightEdge = drawRect.point.x + drawRect.extent.x - tx;
  // A text that fits loses any scroll. A longer one that is not left-justified is pulled right
  // when its end falls short of the edge, so shortening it leaves no gap.
  if (width < room)
    mTextOffset.x = justified;
  else if (mProfile->mAlignment != GuiControlProfile::LeftJustify && mTextOffset.x + width < rightEdge)
    mTextOffset.x = rightEdge - width;

  S32 caretX = 0;
  if (isFocused) {
    // Password mode: the mask's units map one per character only for a
    // one-unit mask; the caret then counts the shown units before it.
    const U32 maskUnits = mPasswordText ? (shown.length() && length ? shown.length() / U32(length) : 1) : 1;
    const U32 before = U32(mCursorPos) * maskUnits;
    const S32 c = textWidth(shown.getPtr(), before);
    const S32 w = before < shown.length() ? textWidth(shown.getPtr() + before, maskUnits) : tx;
    // The text scrolls by a quarter of the box at a time, not by one character. In a box 100 wide
    // with inset 3, text at 3 and 200 wide, a caret 90 in with an 8-wide character reaches 101,
    // past the edge at 97; the text moves to -22 and the caret shows at 68. Each call makes one
    // step, so a distant caret may take several draws to come into view.
    const S32 quarter = drawRect.extent.x / 4;
    if (mTextOffset.x + c + w >= rightEdge) {
      if (c + quarter > width)
        mTextOffset.x = rightEdge - width;
      else
        mTextOffset.x -= quarter;
    } else if (mTextOffset.x + c < drawRect.point.x + tx) {
      if (c < quarter)
        mTextOffset.x = drawRect.point.x + tx;
      else
        mTextOffset.x += quarter;
    }
    caretX = mTextOffset.x + c;
  } else {
    // Losing the focus drops the selection at the next layout.
    mBlockStart = mBlockEnd = 0;
  }
  // The text can change without its selection being adjusted. A range that no longer fits is
  // dropped here, as drawText subtracts its ends as unsigned numbers.
  if (mBlockStart > length || mBlockEnd > length || mBlockEnd < mBlockStart)
    mBlockStart = mBlockEnd = 0;
  return caretX;
}

void GuiTextEditCtrl::drawText(const RectI &drawRect, bool isFocused)
{
  if (!mProfile)
    return;
  // Has to come first: it sets the text position and the caret x, and leaves a selection that is
  // in range for the drawing below.
  const S32 caretX = layoutText(drawRect, isFocused);
  GFont *font = currentFont();
  const StringBuffer shown = shownText();
  const S32 length = S32(mTextBuffer.length());
  const S32 fontHeight = font ? S32(font->getHeight()) : 0;
  const S32 textTop = mTextOffset.y;
  if (font) {
    const ColorI &normal = mActive ? mProfile->fontColor() : mProfile->fontColorNA();
    const U32 maskUnits = mPasswordText && length ? shown.length() / U32(length) : 1;
    const UTF16 *units = shown.getPtr();
    Point2I pen(mTextOffset.x, textTop);
    // Draws a run and moves the pen by its width, so the three parts of a selected line join up
    // when drawn in order.
    auto piece = [&](U32 from, U32 count, const ColorI &color) {
      if (!count)
        return;
      dglSetBitmapModulation(color.toColorF());
      dglDrawText16(font, pen, units + from, count, mProfile->mFontColors);
      pen.x += textWidth(units + from, count);
    };
    if (mBlockEnd > 0) {
      // Turns text indices into shown units: with a two-unit mask, a selection of 1 to 3 covers
      // units 2 to 6.
      const U32 start = U32(mBlockStart) * maskUnits, end = U32(mBlockEnd) * maskUnits;
      piece(0, start, normal);
      const S32 selWidth = textWidth(units + start, end - start);
      // Filled after the first run, when the pen stands at the start of the selection, and before
      // the selected run, which would otherwise be covered.
      dglDrawRectFill(RectI(pen.x, drawRect.point.y, selWidth, drawRect.extent.y - 1), mProfile->mFillColorHL);
      piece(start, end - start, mProfile->fontColorHL());
      piece(end, shown.length() - end, normal);
    } else {
      piece(0, shown.length(), normal);
    }
  }

  if (isFocused && mCursorOn) {
    S32 top = drawRect.point.y, bottom = drawRect.point.y + drawRect.extent.y;
    // The caret is as tall as the font when that fits, and as tall as the box otherwise.
    if (fontHeight < drawRect.extent.y) {
      top = textTop;
      bottom = textTop + fontHeight;
    }
    dglDrawLine(caretX, top, caretX, bottom, mProfile->mCursorColor);
  }
}

// ---- script methods --------------------------------------------------------------------------

ConsoleMethod(GuiTextEditCtrl, getText, const char *, 2, 2, "")
{
  const U32 room = object->hasLongText() ? U32(dStrlen(object->getWholeText())) + 1 : GuiTextCtrl::MaxLength;
  const std::string text = object->getEditText(room);
  // The local string ends with this call, so the text is copied into the console's return buffer,
  // with one byte more for the terminator.
  char *buffer = Con::getReturnBuffer(U32(text.size()) + 1);
  dStrcpy(buffer, text.c_str());
  return buffer;
}

ConsoleMethod(GuiTextEditCtrl, getCursorPos, S32, 2, 2, "") { return object->getCursorPos(); }
// Arguments start at argv[2], after the method name and the object. Any number is accepted, as the
// method clamps it to the text.
ConsoleMethod(GuiTextEditCtrl, setCursorPos, void, 3, 3, "") { object->setCursorPos(dAtoi(argv[2])); }
ConsoleMethod(GuiTextEditCtrl, selectAllText, void, 2, 2, "") { object->selectAllText(); }
ConsoleMethod(GuiTextEditCtrl, forceValidateText, void, 2, 2, "") { object->forceValidateText(); }
