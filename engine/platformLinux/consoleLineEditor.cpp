// Line editing of the platform console window.
#include "platformLinux/consoleLineEditor.h"

#include "platform/platform.h"

// ---- key decoding -------------------------------------------------------------

bool ConsoleKeyDecoder::feed(U8 byte, ConsoleKey &key)
{
  // The state survives between calls, so a sequence may arrive one byte at a time. A byte that
  // does not fit the sequence is fed again as ordinary input; mState goes back to Ground first, as
  // the recursion would otherwise never end.
  switch (mState) {
  case Escape:
    if (byte == '[' || byte == 'O') {
      mState = Sequence;
      return false;
    }
    // A lone escape: drop it and take the byte as it is.
    mState = Ground;
    return feed(byte, key);

  case Sequence:
    if (byte >= 0x20 && byte <= 0x3F)
      return false; // parameters and intermediates, e.g. ESC [ 1 ; 2 A
    mState = Ground;
    if (byte < 0x40 || byte > 0x7E)
      return feed(byte, key); // no final byte: not a sequence after all
    key = ConsoleKey();
    switch (byte) {
    case 'A':
      key.kind = ConsoleKey::Up;
      return true;
    case 'B':
      key.kind = ConsoleKey::Down;
      return true;
    case 'Z':
      key.kind = ConsoleKey::Tab;
      key.shift = true;
      return true;
    default:
      return false;
    }

  case Ground:
    break;
  }

  // Taken and cleared on every ground byte, so only a line feed directly after a carriage return
  // is swallowed: CR LF gives one Enter, LF LF gives two.
  const bool afterCarriageReturn = mAfterCarriageReturn;
  mAfterCarriageReturn = false;
  key = ConsoleKey();
  switch (byte) {
  case 0:
    return false;
  case 0x1B:
    mState = Escape;
    return false;
  case '\r':
    mAfterCarriageReturn = true;
    key.kind = ConsoleKey::Enter;
    return true;
  case '\n':
    if (afterCarriageReturn)
      return false;
    key.kind = ConsoleKey::Enter;
    return true;
  case 0x7F:
  case '\b':
    key.kind = ConsoleKey::Backspace;
    return true;
  case '\t':
    key.kind = ConsoleKey::Tab;
    return true;
  default:
    key.ch = static_cast<char>(byte);
    return true;
  }
}

// ---- line editing -------------------------------------------------------------

ConsoleLineEditor::ConsoleLineEditor(TabCompleter completer) : mCompleter(completer) {}

// Changes the screen only: each character is stepped over, blanked and stepped over again. mInput
// keeps its text, which the Tab case still needs for the completer.
void ConsoleLineEditor::eraseInput(std::string &echo) const
{
  for (S32 i = 0; i < mLength; ++i)
    echo += "\b \b";
}

void ConsoleLineEditor::replaceInput(const char *text, std::string &echo)
{
  eraseInput(echo);
  // The recalled line replaces the one that lost characters, so the mark goes too.
  mCut = false;
  dStrncpy(mInput, text, LineSize - 1);
  mInput[LineSize - 1] = 0;
  mLength = S32(dStrlen(mInput));
  echo.append(mInput, mLength);
}

bool ConsoleLineEditor::apply(const ConsoleKey &key, std::string &echo)
{
  switch (key.kind) {
  case ConsoleKey::Up:
    // Steps back around the ring, and forward again if that slot is empty. With no history, index
    // 0 goes to 9 and returns to 0, leaving the input as it was.
    mHistoryIndex = mHistoryIndex == 0 ? HistorySize - 1 : mHistoryIndex - 1;
    if (!mHistory[mHistoryIndex][0])
      mHistoryIndex = (mHistoryIndex + 1) % HistorySize;
    else
      replaceInput(mHistory[mHistoryIndex], echo);
    return false;

  case ConsoleKey::Down:
    // An empty slot marks the end of the history: the index stays there and the input is replaced
    // by a blank line.
    if (mHistory[mHistoryIndex][0])
      mHistoryIndex = (mHistoryIndex + 1) % HistorySize;
    replaceInput(mHistory[mHistoryIndex], echo);
    return false;

  case ConsoleKey::Backspace:
    if (mLength > 0) {
      mInput[--mLength] = 0;
      echo += "\b \b";
    }
    return false;

  case ConsoleKey::Tab: {
    eraseInput(echo);
    S32 cursor = mCompleter ? mCompleter(mInput, mLength, LineSize - 1, !key.shift) : mLength;
    mInput[LineSize - 1] = 0;
    S32 length = S32(dStrlen(mInput));
    // The line is cut at the returned cursor if that lies inside the text. For an 8-character
    // result, 5 keeps five characters, while -1 or 12 keeps all eight.
    mLength = cursor >= 0 && cursor < length ? cursor : length;
    mInput[mLength] = 0;
    echo.append(mInput, mLength);
    return false;
  }

  case ConsoleKey::Enter:
    echo += "\n";
    dStrcpy(mLastLine, mInput);
    // The index wraps here so that it always names a history line.
    dStrcpy(mHistory[mHistoryIndex], mInput);
    mHistoryIndex = (mHistoryIndex + 1) % HistorySize;
    mInput[0] = 0;
    mLength = 0;
    // mCut belongs to the line being typed; its value moves to mLastLineCut here, so lastLineCut()
    // matches lastLine() while the next line is edited.
    mLastLineCut = mCut;
    mCut = false;
    return true;

  case ConsoleKey::Character:
    // The line holds LineSize - 1 characters; further ones are dropped and
    // the line is marked cut.
    if (mLength < LineSize - 1) {
      mInput[mLength++] = key.ch;
      mInput[mLength] = 0;
      echo += key.ch;
    } else
      mCut = true;
    return false;
  }
  return false;
}
