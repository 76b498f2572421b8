// The scanner of the main script syntax: script text to tokens.
//
// It reads the caller's text in place, pulling it in pieces the way a
// buffered reader would (at most 8192 bytes, each ending after a '\n'), so
// that the read position, which the syntax-error report quotes around, is
// just past the line of the last token looked at. A byte 0 or 255 ends the
// input. The longest match wins; keywords and NL/TAB/SPC are case-sensitive
// whole words.
#pragma once

#include "console/compiler/scriptTokens.h"
#include "platform/types.h"

class CmdScanner {
public:
  typedef void (*ErrorReport)(const char *message);

  // The text (owned by the caller, NUL-terminated) and the file name for
  // messages (may be null); read position 0, line 1.
  void setScanBuffer(const char *text, const char *fileName);
  void restart();
  // Called for an unterminated block comment before the input ends.
  void setErrorReport(ErrorReport report) { mErrorReport = report; }

  // The next token; Tok::End at the end of input, and from then on. String
  // literals are copied into the compiler arena, names interned.
  Token scan();

  const char *getFileName() const { return mFileName; }
  S32 getLine() const { return mLine; }
  const char *getBuffer() const { return mBuffer; }
  // Bytes of the text pulled in so far.
  U32 getReadPosition() const { return mReadEnd; }

private:
  S32 at(U32 pos); // byte at pos, pulling more input; -1 past the end of input
  bool pull();
  U32 varTailEnd(U32 pos);
  U32 exponentEnd(U32 pos);
  bool scanQuoted(S32 quote, Token &tok);
  bool skipBlockComment();
  StringTableEntry intern(U32 start, U32 end);

  const char *mBuffer = "";
  const char *mFileName = nullptr;
  U32 mPos = 0;     // scan position
  U32 mReadEnd = 0; // end of the pulled input
  S32 mLine = 1;
  bool mInputDone = false; // a terminator was reached
  bool mEnded = false;     // input ended early (bad escape, open comment)
  ErrorReport mErrorReport = nullptr;
};
