// The scanner of the alternate script syntax (".bas" files): the tokens of
// the main syntax, with these differences: comments are "//" or "rem" and a
// blank to the end of the line (no block comments); a number never starts
// with "."; the keywords add "then", "begin" (the same token as "do"), "end",
// "sub" (the same token as "function") and the reserved words "cfor", "to"
// and "step", while "namespace" is an ordinary identifier.
#pragma once

#include "console/compiler/scannerBase.h"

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

class BasScanner : public ScannerBase {
public:
  BasScanner();

protected:
  bool skipComment(S32 c) override;
};
