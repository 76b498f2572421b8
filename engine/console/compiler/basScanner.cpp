#include "console/compiler/basScanner.h"

namespace {
const ScannerBase::Keyword kKeywords[] = {
  {"then", BasTok::Then, 0}, {"begin", Tok::Do, 0}, {"end", BasTok::EndBlock, 0}, {"sub", Tok::Function, 0},
  {"cfor", BasTok::Cfor, 0}, {"to", BasTok::To, 0}, {"step", BasTok::Step, 0},
};

bool isBlank(S32 c) { return c == ' ' || c == '\t'; }
} // namespace

BasScanner::BasScanner() : ScannerBase(kKeywords, false) {}

// "//", or "rem" and a blank, to the end of the line; "rem" alone or a longer
// word is no comment.
bool BasScanner::skipComment(S32 c)
{
  if ((c == '/' && at(mPos + 1) == '/') ||
      (c == 'r' && at(mPos + 1) == 'e' && at(mPos + 2) == 'm' && isBlank(at(mPos + 3)))) {
    skipToLineEnd();
    return true;
  }
  return false;
}
