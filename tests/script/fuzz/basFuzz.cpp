// Fuzz target: any text through the alternate (".bas") script syntax and the
// code generator. Aborts when the two code-generation passes disagree or the
// code does not end in Return.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/compiler/basParser.h"
#include "console/compiler/compiler.h"
#include "console/compiler/compilerOpcodes.h"
#include "console/core/console.h"
#include "platform/platform.h"

namespace {
void discardLine(ConsoleLogEntry::Level, const char *) {}

bool setUp()
{
  Con::init();
  Con::setBoolVariable("Con::logBufferEnabled", false);
  Con::addConsumer(discardLine);
  return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = setUp();
  (void)ready;
  std::string text(reinterpret_cast<const char *>(data), size);
  Compiler::consoleAllocReset();
  Compiler::clearStatementList();
  Compiler::gSyntaxError = false;
  Compiler::setNameMode(Compiler::NamesInline);
  BasParser::setScanBuffer(text.c_str(), "fuzz.bas");
  BasParser::restart();
  BasParser::parse();

  Compiler::GeneratedCode out;
  Compiler::generateCode(Compiler::getStatementList(), out);
  if (out.sizeMismatch || out.code[out.codeSize - 1] != Op::Return)
    std::abort();
  dFree(Compiler::getGlobalStringTable().build());
  dFree(Compiler::getFunctionStringTable().build());
  dFree(Compiler::getGlobalFloatTable().build());
  dFree(Compiler::getFunctionFloatTable().build());
  out.release();
  Compiler::resetTables();
  Compiler::consoleAllocReset();
  return 0;
}
