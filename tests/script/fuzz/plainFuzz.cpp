// Fuzz target: a script generated from the input runs on the plain
// instruction form and on the translated one; aborts when their console
// transcripts differ.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/compiler/consoleParser.h"
#include "console/compiler/parser.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "scriptGenerator.h"

namespace {
bool setUp()
{
  Con::init();
  // Error reports would pile up in the log buffer over millions of inputs.
  Con::setBoolVariable("Con::logBufferEnabled", false);
  addConsoleParser("cs", CmdParser::getCurrentFile, CmdParser::getCurrentLine, CmdParser::parse,
                   CmdParser::restart, CmdParser::setScanBuffer, true);
  Sim::init();
  return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const bool ready = setUp();
  (void)ready;
  const std::string script = generateScript(data, size);
  const std::string plain = scriptTranscript(script, true);
  const std::string translated = scriptTranscript(script, false);
  if (plain != translated) {
    std::fprintf(stderr, "---- script\n%s---- plain form\n%s---- translated form\n%s", script.c_str(), plain.c_str(),
                 translated.c_str());
    std::abort();
  }
  return 0;
}
