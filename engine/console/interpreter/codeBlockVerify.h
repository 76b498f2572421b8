// The checks a loaded compiled file passes before it may run: every
// instruction decodes inside the code, jumps land on instructions of the same
// function body (or of the top level), string offsets and float indexes lie
// inside the tables the instruction reads, function bodies end with Return,
// the last instruction is Return, and line-break positions are instructions.
// With these the interpreter never reads or writes outside the block.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class CodeBlock;

struct CodeLayout {
  enum Kind : U8 {
    Operand = 0,
    Instruction,
    Ident,         // an interned name or none
    RequiredIdent, // an interned name that must be there
  };
  Vector<U8> kinds;

  bool isIdentSlot(U32 ip) const { return ip < static_cast<U32>(kinds.size()) && (kinds[ip] == Ident || kinds[ip] == RequiredIdent); }
};

// Decodes the block's code into layout and clears every identifier slot
// (names are patched in afterwards). False with the problem in *problem.
bool verifyCodeLayout(CodeBlock &block, CodeLayout &layout, const char **problem);
// After patching: every slot that needs a name has one.
bool verifyIdentifiers(const CodeBlock &block, const CodeLayout &layout, const char **problem);
