// Code block life cycle. Compiling and running script code are not part of
// this build yet: compileExec reports that and yields no result.
#include "console/codeBlock.h"

#include "console/console.h"

CodeBlock *CodeBlock::smCurrentCodeBlock = nullptr;

CodeBlock::~CodeBlock() {}

StringTableEntry CodeBlock::getCurrentCodeBlockName()
{
  return smCurrentCodeBlock ? smCurrentCodeBlock->name : nullptr;
}

void CodeBlock::incRefCount() { refCount++; }

void CodeBlock::decRefCount()
{
  if (refCount && --refCount == 0)
    delete this;
}

const char *CodeBlock::compileExec(StringTableEntry, const char *, bool, S32)
{
  Con::errorf("CodeBlock::compileExec - no script compiler available.");
  delete this;
  return "";
}

const char *CodeBlock::exec(U32, const char *, Namespace *, U32, const char **, bool, StringTableEntry, S32)
{
  return "";
}
