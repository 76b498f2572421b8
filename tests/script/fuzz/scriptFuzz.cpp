// Fuzz target: any text through the main script syntax and the code
// generator, for immediate execution and for a compiled file. Aborts when the
// two code-generation passes disagree or the code is malformed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/compiler/ast.h"
#include "console/compiler/compiler.h"
#include "console/compiler/compilerOpcodes.h"
#include "console/core/console.h"
#include "console/compiler/parser.h"
#include "console/compiler/consoleParser.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {
void discardLine(ConsoleLogEntry::Level, const char *) {}

bool setUp()
{
  Con::init();
  // Error reports would pile up in the log buffer over millions of inputs.
  Con::setBoolVariable("Con::logBufferEnabled", false);
  addConsoleParser("cs", CmdParser::getCurrentFile, CmdParser::getCurrentLine, CmdParser::parse,
                   CmdParser::restart, CmdParser::setScanBuffer, true);
  Con::addConsumer(discardLine);
  return true;
}

// Every instruction decodes and every target lies inside the code.
void checkCode(const Compiler::GeneratedCode &out)
{
  if (out.sizeMismatch || out.code[out.codeSize - 1] != Op::Return)
    std::abort();
  for (U32 ip = 0; ip < out.codeSize;) {
    CodeWord op = out.code[ip++];
    if (op >= Op::Count || op == Op::Break || op == Op::Invalid)
      std::abort();
    for (const char *kind = Op::kOperands[op]; *kind; ++kind) {
      if (ip >= out.codeSize)
        std::abort();
      CodeWord w = out.code[ip++];
      if (*kind == 't' && w > out.codeSize)
        std::abort();
      if (*kind == 'N')
        ip += static_cast<U32>(w);
    }
  }
  for (U32 i = 0; i < out.lineBreakPairCount; ++i)
    if (out.lineBreakPairs[2 * i + 1] >= out.codeSize)
      std::abort();
}

void compile(const std::string &text, Compiler::NameMode mode)
{
  Compiler::consoleAllocReset();
  Compiler::clearStatementList();
  Compiler::gSyntaxError = false;
  Compiler::setNameMode(mode);
  ConsoleParser *parser = getParserForFile("fuzz.cs");
  parser->setScanBuffer(text.c_str(), "fuzz.cs");
  parser->restart(nullptr);
  parser->parse();

  Compiler::GeneratedCode out;
  Compiler::generateCode(Compiler::getStatementList(), out);
  checkCode(out);
  dFree(Compiler::getGlobalStringTable().build());
  dFree(Compiler::getFunctionStringTable().build());
  dFree(Compiler::getGlobalFloatTable().build());
  dFree(Compiler::getFunctionFloatTable().build());
  out.release();
  Compiler::resetTables();
  Compiler::consoleAllocReset();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = setUp();
  (void)ready;
  std::string text(reinterpret_cast<const char *>(data), size);
  compile(text, Compiler::NamesInline);
  compile(text, Compiler::NamesRecorded);
  return 0;
}
