// The scanner of the alternate script syntax (".bas" files): the tokens of
// the main syntax, with these differences: comments are "//" or "rem" and a
// blank to the end of the line (no block comments); a number never starts
// with "."; the keywords add "then", "begin" (the same token as "do"), "end",
// "sub" (the same token as "function") and the reserved words "cfor", "to"
// and "step", while "namespace" is an ordinary identifier.
//
// Like the main scanner it reads the caller's text in place, in pieces that
// end after a '\n', and a byte 0 or 255 ends the input.
#pragma once

#include "console/compiler/scriptTokens.h"
#include "platform/types.h"

// Tokens of the alternate syntax only; the others are those of Tok.
namespace BasTok {
enum Type : S32 {
  Then = Tok::Namespace + 1,
  EndBlock, // "end"
  Cfor,     // reserved: no rule accepts these three
  To,
  Step,
};
} // namespace BasTok

class BasScanner {
public:
  // The text (owned by the caller, NUL-terminated) and the file name for
  // messages (may be null); read position 0, line 1.
  void setScanBuffer(const char *text, const char *fileName);
  void restart();

  // The next token; Tok::End at the end of input, and from then on.
  Token scan();

  const char *getFileName() const { return mFileName; }
  S32 getLine() const { return mLine; }

private:
  S32 at(U32 pos); // byte at pos, pulling more input; -1 past the end of input
  bool pull();
  U32 varTailEnd(U32 pos);
  U32 exponentEnd(U32 pos);
  bool scanQuoted(S32 quote, Token &tok);
  void scanNumber(Token &tok);
  void scanWord(Token &tok);
  bool scanOperator(S32 c, Token &tok);
  void skipToLineEnd();
  StringTableEntry intern(U32 start, U32 end);

  const char *mBuffer = "";
  const char *mFileName = nullptr;
  U32 mPos = 0;
  U32 mReadEnd = 0;
  S32 mLine = 1;
  bool mInputDone = false;
  bool mEnded = false; // a malformed escape ended the input
};
