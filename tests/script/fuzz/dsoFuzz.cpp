// Fuzz target: any bytes as a compiled script file. The reader must refuse
// what it cannot trust without reading or writing outside its buffers; what
// it accepts is run in no-calls mode when its code has no backward jump (so
// that the run ends), which must not touch memory outside the block either.
// The block's code is read in its in-memory form, joined instructions included.
#include <cstddef>
#include <cstdint>

#include "console/interpreter/codeBlock.h"
#include "console/interpreter/compiledEval.h"
#include "console/compiler/compilerOpcodes.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace {
void discardLine(ConsoleLogEntry::Level, const char *) {}

bool setUp()
{
  Con::init();
  Con::setBoolVariable("Con::logBufferEnabled", false);
  Con::addConsumer(discardLine);
  Sim::init();
  return true;
}

bool onlyForwardJumps(const CodeBlock &block)
{
  for (U32 ip = 0; ip < block.codeSize;) {
    U32 start = ip;
    const char *kinds = ScriptEval::operandKinds(block.code[ip++]);
    for (const char *kind = kinds ? kinds : ""; *kind; ++kind) {
      CodeWord w = block.code[ip++];
      if (*kind == 't' && w <= start)
        return false;
      if (*kind == 'N')
        ip += static_cast<U32>(w);
    }
  }
  return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = setUp();
  (void)ready;
  MemStream stream(static_cast<U32>(size), const_cast<uint8_t *>(data), true, false);
  U32 version = 0;
  if (!stream.read(&version) || version != CodeBlock::Version)
    return 0;
  CodeBlock *block = new CodeBlock;
  if (!block->read(StringTable->insert("fuzz.cs"), stream)) {
    delete block;
    return 0;
  }
  if (onlyForwardJumps(*block))
    block->exec(0, block->name, nullptr, 0, nullptr, true, nullptr, -1); // frees the block
  else
    delete block;
  return 0;
}
