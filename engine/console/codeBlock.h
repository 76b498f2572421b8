// CodeBlock: one compiled script unit (a script file or one evaluated text).
// The console reaches the compiler and the interpreter only through this
// class: Con::evaluate calls compileExec, namespace entries of script
// functions call exec and hold counted references.
#pragma once

#include "platform/types.h"

class Namespace;

class CodeBlock {
public:
  // Interned file name; null for an evaluated text without one.
  StringTableEntry name = nullptr;
  // Interned text of name up to its first "/"; the empty name when none.
  StringTableEntry modPath = nullptr;
  U32 refCount = 0;
  CodeBlock *nextFile = nullptr;

  CodeBlock() = default;
  ~CodeBlock();
  CodeBlock(const CodeBlock &) = delete;
  CodeBlock &operator=(const CodeBlock &) = delete;

  static CodeBlock *smCurrentCodeBlock;
  static CodeBlock *getCurrentBlock() { return smCurrentCodeBlock; }
  static StringTableEntry getCurrentCodeBlockName();

  void incRefCount();
  // Frees the block when the last reference goes.
  void decRefCount();

  // Compiles the text into this block and runs it from the start. A negative
  // frame selector runs it in a fresh call frame; n >= 0 shares the locals of
  // the frame n levels below the innermost.
  const char *compileExec(StringTableEntry fileName, const char *script, bool noCalls, S32 setFrame = -1);
  // The interpreter entry: runs code from ip, as the function functionName
  // of namespace thisNamespace when argv is given.
  const char *exec(U32 ip, const char *functionName, Namespace *thisNamespace, U32 argc, const char **argv,
                   bool noCalls, StringTableEntry packageName, S32 setFrame = -1);
};
