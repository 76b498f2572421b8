// kvscript: runs one entry script without window, sound or network, and prints
// every console line to stdout.
//
//   kvscript script.cs             compile and run the source
//   kvscript script.cs.dso         load and run a compiled file (its script
//                                  name is the name without ".dso")
//   kvscript --compile out.dso script.cs
//                                  only compile
//   kvscript --dso dir script.cs   compile to dir/script.cs.dso, then load
//                                  and run that file under the source's name
//
// A plain run has the resource manager, so that the script can exec other
// files and read and write through it; the compile modes write their output
// wherever they are told.
//
// There is no main loop: the sim clock stands at 0 until the script moves it
// with kvscriptAdvanceTime(ms), which runs the events that fall due, as one
// frame of the game does.
//
// Exit status: 0 when the script ran, 1 when it had a syntax error or its
// compiled file could not be written or loaded, 2 for a bad command line or
// an unreadable file.
//
// The runner links the console, core, math and the platform pieces they
// call, and of the game only its script worker threads (ThreadObject): no
// window, sound or graphics libraries, so that it starts fast.
#include <cstdio>
#include <string>

#include "console/interpreter/codeBlock.h"
#include "console/compiler/compiler.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/Utilities/scriptThread.h"
#include "platform/platform.h"
#include "sim/netStringTable.h"

namespace {

// Keeps the worker threads' class (and its script methods) in the link.
[[maybe_unused]] AbstractClassRep *const gThreadClass = KVG::ThreadObject::getStaticClassRep();

void printToStdout(ConsoleLogEntry::Level, const char *line)
{
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
}

bool endsWith(const std::string &text, const char *tail)
{
  std::string t(tail);
  return text.size() >= t.size() && !dStricmp(text.c_str() + text.size() - t.size(), tail);
}

bool readText(const char *path, std::string &text)
{
  FileStream stream;
  if (!stream.open(path, File::Read))
    return false;
  U32 size = stream.getStreamSize();
  text.assign(size, '\0');
  bool ok = !size || stream.read(size, text.data());
  stream.close();
  return ok;
}

// Loads a compiled file and runs it under the script name; false when the
// file cannot be read or is refused.
bool runCompiled(const char *path, const char *scriptName)
{
  FileStream stream;
  if (!stream.open(path, File::Read)) {
    Con::errorf("kvscript: cannot open %s", path);
    return false;
  }
  U32 version = 0;
  if (!stream.read(&version) || version != CodeBlock::Version) {
    Con::errorf("kvscript: %s is no compiled script of version %d", path, CodeBlock::Version);
    return false;
  }
  CodeBlock *block = new CodeBlock;
  if (!block->read(StringTable->insert(scriptName), stream)) {
    delete block;
    return false;
  }
  stream.close();
  block->exec(0, StringTable->insert(scriptName), nullptr, 0, nullptr, false, nullptr, -1);
  return true;
}

int usage()
{
  std::fprintf(stderr, "usage: kvscript [--compile out.dso | --dso dir] script\n");
  return 2;
}

int run(int argc, const char **argv)
{
  std::string mode, target;
  S32 at = 1;
  if (at < argc && (!dStrcmp(argv[at], "--compile") || !dStrcmp(argv[at], "--dso"))) {
    if (at + 2 >= argc)
      return usage();
    mode = argv[at];
    target = argv[at + 1];
    at += 2;
  }
  if (at + 1 != argc)
    return usage();
  std::string script = argv[at];
  if (mode.empty())
    ResManager::create();

  if (mode.empty() && (endsWith(script, ".dso") || endsWith(script, ".edso"))) {
    std::string name = script.substr(0, script.rfind('.'));
    return runCompiled(script.c_str(), name.c_str()) ? 0 : 1;
  }

  std::string text;
  if (!readText(script.c_str(), text)) {
    Con::errorf("kvscript: cannot read %s", script.c_str());
    return 2;
  }
  StringTableEntry name = StringTable->insert(script.c_str());
  if (mode.empty()) {
    Con::evaluate(text.c_str(), false, name);
    return Compiler::gSyntaxError ? 1 : 0;
  }

  std::string output = mode == "--compile" ? target : target + "/" + script + ".dso";
  CodeBlock compiler;
  if (!compiler.compile(output.c_str(), name, text.c_str()))
    return 1;
  if (mode == "--compile")
    return 0;
  return runCompiled(output.c_str(), script.c_str()) ? 0 : 1;
}

} // namespace

ConsoleFunction(kvscriptAdvanceTime, void, 2, 2, "")
{
  S32 delta = dAtoi(argv[1]);
  Sim::advanceTime(delta > 0 ? static_cast<SimTime>(delta) : 0);
}

int main(int argc, const char **argv)
{
  Con::addConsumer(printToStdout);
  Con::init();
  NetStringTable::create();
  Sim::init();
  int status = run(argc, argv);
  Sim::shutdown();
  ResManager::destroy();
  NetStringTable::destroy();
  Con::shutdown();
  std::fflush(stdout);
  return status;
}
