/*
 * Adds the "namespace" keyword, numbers with a leading dot and both comment forms to the shared
 * scanner, whose scan() tries skipComment() before it reads a token.
 */
#include "console/compiler/scanner.h"

namespace {
const ScannerBase::Keyword kKeywords[] = {
  {"namespace", Tok::Namespace, 0},
};
} // namespace

CmdScanner::CmdScanner() : ScannerBase(kKeywords, true) {}

bool CmdScanner::skipComment(S32 c)
{
  if (c != '/')
    return false;
  S32 c1 = at(mPos + 1);
  if (c1 == '/') {
    skipToLineEnd();
    return true;
  }
  if (c1 != '*')
    return false;
  if (!skipBlockComment()) {
    endInput();
    if (mErrorReport)
      mErrorReport("unexpected end of file found in comment");
  }
  // True even when unterminated: scan() then loops and meets the end of input.
  return true;
}

// Skips a block comment whose "/*" is at mPos. False when the text ends first.
bool CmdScanner::skipBlockComment()
{
  U32 pos = mPos + 2;
  for (;;) {
    S32 c = at(pos);
    if (c < 0) {
      mPos = pos;
      return false;
    }
    ++pos;
    if (c == '\n')
      ++mLine;
    else if (c == '*' && at(pos) == '/') {
      mPos = pos + 1;
      return true;
    }
  }
}
