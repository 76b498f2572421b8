// Tokens of the script scanner. A single-character operator stands for itself
// (its character code); everything else has a code from 256 up. The parser
// and the syntax tree record operators by these codes.
#pragma once

#include "platform/types.h"

namespace Tok {

enum Type : S32 {
  End = 0, // end of input

  Ident = 256, // identifier: StringTableEntry
  Var,         // $global or %local variable name: StringTableEntry
  IntConst,    // S32
  FltConst,    // F64
  StrConst,    // text after escape processing, in the compiler arena
  TagConst,    // the same for a 'tagged' literal
  Illegal,     // no rule accepts it

  Eq, Ne, Ge, Le, AndAnd, OrOr, ColonColon, MinusMinus, PlusPlus, StrEq, StrNe, Shl, Shr,
  PlusAsn, MinusAsn, MulAsn, DivAsn, ModAsn, AndAsn, XorAsn, OrAsn, ShlAsn, ShrAsn,
  Cat,    // "@" NL TAB SPC: the value is the character inserted (0 for "@")
  CaseOr, // "or" between case values

  // Keywords carry the line they stand on.
  Break, Return, Else, While, Do, If, For, Continue, Function, New, Datablock, Case,
  SwitchStr, Switch, Default, Package, Namespace,
};

} // namespace Tok

struct Token {
  S32 type = Tok::End;
  S32 line = 0; // line the token stands on
  union {
    S32 i;
    F64 f;
    const char *str;          // StrConst, TagConst
    StringTableEntry name;    // Ident, Var
    S32 ch;                   // Cat
  } value{};
};

// Spelling of a token code for messages and tests: "==" for Eq, "if" for If,
// "identifier" for Ident, the character itself for single characters.
const char *tokenName(S32 type);
