// The input line of the platform console window: terminal bytes become keys,
// keys edit the line and its history and say what to echo on the screen.
#pragma once

#include <string>

#include "platform/event.h"
#include "platform/types.h"

struct ConsoleKey {
  enum Kind : U8 { Character, Up, Down, Backspace, Tab, Enter };
  Kind kind = Character;
  char ch = 0;        // for Character
  bool shift = false; // for Tab: complete backwards
};

// Decodes the bytes a terminal or a pipe delivers: ESC [ A / ESC O A (up),
// ESC [ B / ESC O B (down), ESC [ Z (shift-tab), DEL or BS (backspace), tab,
// and CR, LF or CR LF as one Enter. Other escape sequences are dropped; a
// sequence may be split across reads.
class ConsoleKeyDecoder {
public:
  // True when the byte completed a key.
  bool feed(U8 byte, ConsoleKey &key);

private:
  enum State : U8 { Ground, Escape, Sequence };
  State mState = Ground;
  bool mAfterCarriageReturn = false;
};

// Completes the line in place (cut at the cursor); returns the new cursor.
typedef S32 (*TabCompleter)(char *line, S32 cursor, S32 maxResultLength, bool forward);

class ConsoleLineEditor {
public:
  // Bytes, terminator included: as much as one console event carries, so a
  // typed script line of a few thousand characters runs whole.
  static constexpr S32 LineSize = S32(ConsoleEvent::MaxDataSize);
  static constexpr S32 HistorySize = 10;

  explicit ConsoleLineEditor(TabCompleter completer);

  // Applies one key and appends its screen echo. True when the key ended a
  // line; lastLine() then holds it.
  bool apply(const ConsoleKey &key, std::string &echo);

  const char *input() const { return mInput; }
  S32 inputLength() const { return mLength; }
  const char *lastLine() const { return mLastLine; }
  // The last line had more characters than the line holds (they were dropped).
  bool lastLineCut() const { return mLastLineCut; }
  S32 historyIndex() const { return mHistoryIndex; }
  const char *historyLine(S32 index) const { return mHistory[index]; }

private:
  void eraseInput(std::string &echo) const;
  void replaceInput(const char *text, std::string &echo);

  TabCompleter mCompleter;
  char mInput[LineSize] = {};
  S32 mLength = 0;
  char mHistory[HistorySize][LineSize] = {};
  S32 mHistoryIndex = 0;
  char mLastLine[LineSize] = {};
  bool mCut = false;
  bool mLastLineCut = false;
};
