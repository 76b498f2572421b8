// What the scanners of both script syntaxes share: the reading of the
// caller's text and the tokens they spell alike.
//
// The text is read in place, pulled in pieces the way a buffered reader
// would (at most 8192 bytes, each ending after a '\n'), so that the read
// position, which the syntax-error report quotes around, is just past the
// line of the last token looked at. A byte 0 or 255 ends the input. The
// longest match wins; keywords are case-sensitive whole words.
//
// Each syntax's scanner gives its comments, the keywords it adds to those of
// both, and whether a number may start with ".".
#pragma once

#include <span>

#include "console/compiler/scriptTokens.h"
#include "platform/types.h"

class ScannerBase {
public:
  struct Keyword {
    const char *word;
    S32 type;
    S32 value; // for true/false and the concatenation words
  };

  // keywords: the syntax's own, besides those both syntaxes have.
  ScannerBase(std::span<const Keyword> keywords, bool leadingDotNumbers)
    : mKeywords(keywords), mLeadingDotNumbers(leadingDotNumbers)
  {
  }
  virtual ~ScannerBase() = default;

  // The text (owned by the caller, NUL-terminated) and the file name for
  // messages (may be null); read position 0, line 1.
  void setScanBuffer(const char *text, const char *fileName);
  void restart();

  // The next token; Tok::End at the end of input, and from then on. String
  // literals are copied into the compiler arena, names interned.
  Token scan();

  const char *getFileName() const { return mFileName; }
  S32 getLine() const { return mLine; }
  const char *getBuffer() const { return mBuffer; }
  // Bytes of the text pulled in so far.
  U32 getReadPosition() const { return mReadEnd; }

protected:
  // Skips the comment that starts at the scan position (whose byte is c), if
  // one does; true when it did. A comment left open ends the input.
  virtual bool skipComment(S32 c) = 0;

  S32 at(U32 pos); // byte at pos, pulling more input; -1 past the end of input
  void skipToLineEnd();
  // The input ends here, as after a malformed escape.
  void endInput() { mEnded = true; }

  U32 mPos = 0; // scan position
  S32 mLine = 1;

private:
  // Steps over blanks and line breaks: the byte at the scan position, or -1
  // at the end of input (or once the input was ended early).
  S32 skipSpace();
  // The token at the scan position, whose byte is c (not a blank).
  void scanToken(S32 c, Token &tok);
  void scanNumber(Token &tok);
  bool pull();
  U32 varTailEnd(U32 pos);
  U32 exponentEnd(U32 pos);
  bool scanQuoted(S32 quote, Token &tok);
  void scanWord(Token &tok);
  void scanVariable(S32 c, Token &tok);
  bool scanOperator(S32 c, Token &tok);
  StringTableEntry intern(U32 start, U32 end);

  std::span<const Keyword> mKeywords;
  bool mLeadingDotNumbers;
  const char *mBuffer = "";
  const char *mFileName = nullptr;
  U32 mReadEnd = 0; // end of the pulled input
  bool mInputDone = false; // a terminator was reached
  bool mEnded = false;     // input ended early (bad escape, open comment)
};
