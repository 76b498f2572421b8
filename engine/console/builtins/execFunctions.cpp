// exec and compile: running script files from their source or from their
// compiled file (".dso", ".edso" for editor scripts) when that is not older
// than the source, and journaling the sources that executions read.
#include "console/interpreter/codeBlock.h"
#include "console/compiler/compiler.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

namespace {
const U32 kNameSize = 1024;
const U32 kCompiledNameSize = 512;

// 0 outside exec; one more per nested exec.
S32 gExecDepth = 0;
// Execs deeper than this are journaled.
S32 gJournalDepth = 1;

// The part from the first "." is ".ed.cs" or ".ed.gui".
bool isEditorScript(const char *name)
{
  const char *dot = dStrchr(name, '.');
  return dot && (!dStricmp(dot, ".ed.cs") || !dStricmp(dot, ".ed.gui"));
}

// The compiled file beside a source: x.cs gives x.cs.dso, x.ed.cs x.ed.cs.edso.
bool compiledName(char (&out)[kCompiledNameSize], const char *source)
{
  S32 n = dSprintf(out, sizeof(out), isEditorScript(source) ? "%s.edso" : "%s.dso", source);
  return n > 0 && static_cast<U32>(n) < sizeof(out);
}

GameInterface::JournalMode journalMode() { return Game ? Game->getJournalMode() : GameInterface::JournalOff; }

// The whole stream as a new terminated text (the caller frees it), or null.
char *readWholeText(Stream *stream, U32 size)
{
  char *text = static_cast<char *>(dMalloc(size + 1));
  if (size && !stream->read(size, text)) {
    dFree(text);
    return nullptr;
  }
  text[size] = 0;
  return text;
}

// A run shares the innermost call frame when there is one.
S32 frameSelector() { return gEvalState.stack.empty() ? -1 : 0; }

// The execution of a script text recorded in the journal.
bool execFromJournal(StringTableEntry scriptName, bool noCalls)
{
  Stream &journal = GameInterface::getJournalStream();
  char recordedName[256];
  journal.readString(recordedName);
  bool opened = false;
  U32 size = 0;
  if (!journal.read(&opened) || !opened || !journal.read(&size) ||
      size > journal.getStreamSize() - journal.getPosition()) {
    Con::errorfWithType(ConsoleLogEntry::Script, "Journal script read (failed) for %s", recordedName);
    return false;
  }
  char *text = readWholeText(&journal, size);
  if (!text) {
    Con::errorfWithType(ConsoleLogEntry::Script, "Journal script read (failed) for %s", recordedName);
    return false;
  }
  Con::printf("Executing (journal-read) %s.", scriptName);
  (new CodeBlock)->compileExec(scriptName, text, noCalls, frameSelector());
  dFree(text);
  return true;
}

// The modification time of a catalogued file, trying both path forms.
Platform::FileTime modifyTime(ResourceObject *obj, bool fullPath)
{
  Platform::FileTime time = 0;
  obj->getFileTimes(nullptr, &time, fullPath);
  if (!time)
    obj->getFileTimes(nullptr, &time, !fullPath);
  return time;
}

// Opens a compiled file and reads its version word; null when it does not
// open or is of another version (warned about).
Stream *openCompiled(const char *name)
{
  Stream *stream = ResourceManager->openStream(name);
  if (!stream)
    return nullptr;
  U32 version = 0;
  stream->read(&version);
  if (version != CodeBlock::Version) {
    Con::warnf("exec: Found an old DSO (%s, ver %d < %d), ignoring.", name, static_cast<S32>(version),
               static_cast<S32>(CodeBlock::Version));
    ResourceManager->closeStream(stream);
    return nullptr;
  }
  return stream;
}

bool execScript(const char *fileName, bool noCalls, bool journalArg, bool fullPath, bool journal)
{
  if (journalArg && !journal) {
    journal = true;
    gJournalDepth = gExecDepth;
  }

  char expanded[kNameSize];
  if (!Con::expandScriptFilename(expanded, sizeof(expanded), fileName))
    expanded[0] = 0;
  if (!dStrchr(expanded, '.')) {
    Con::errorfWithType(ConsoleLogEntry::Script, "exec: invalid script file name %s.", expanded);
    return false;
  }
  StringTableEntry scriptName = StringTable->insert(expanded);
  bool useCompiled = !journal && !Con::getBoolVariable("$Scripts::ignoreDSOs");
  GameInterface::JournalMode mode = journal ? journalMode() : GameInterface::JournalOff;

  if (mode == GameInterface::JournalPlay)
    return execFromJournal(scriptName, noCalls);
  if (!ResourceManager) {
    Con::errorf("exec: no resource manager to find %s.", scriptName);
    return false;
  }

  ResourceObject *source = ResourceManager->find(scriptName);
  ResourceObject *compiled = nullptr;
  char compiledFile[kCompiledNameSize];
  compiledFile[0] = 0;
  Platform::FileTime sourceTime = 0, compiledTime = 0;
  const char *lastDot = dStrrchr(scriptName, '.');
  if (!dStricmp(lastDot, ".edso")) {
    // The name is itself a compiled file.
    compiled = source;
    source = nullptr;
    if (dStrlen(scriptName) < sizeof(compiledFile))
      dStrcpy(compiledFile, scriptName);
    else
      compiled = nullptr;
  } else if (useCompiled && !compiledName(compiledFile, scriptName)) {
    // No room for the compiled name: the source runs as it is.
    useCompiled = false;
  } else if (useCompiled) {
    compiled = ResourceManager->find(compiledFile);
    if (compiled)
      compiledTime = modifyTime(compiled, fullPath);
    if (source)
      sourceTime = modifyTime(source, fullPath);
  }

  Stream *compiledStream = nullptr;
  if (useCompiled && compiled &&
      (!source || Platform::compareFileTimes(compiledTime, sourceTime) >= 0))
    compiledStream = openCompiled(compiledFile);

  Stream *journalOut = mode == GameInterface::JournalSave ? &GameInterface::getJournalStream() : nullptr;
  if (journalOut)
    journalOut->writeString(scriptName, 255);

  char *text = nullptr;
  if (source && !compiledStream) {
    Stream *stream = ResourceManager->openStream(scriptName);
    U32 size = stream ? ResourceManager->getSize(scriptName) : 0;
    if (stream) {
      text = readWholeText(stream, size);
      ResourceManager->closeStream(stream);
    }
    // A source that opened but could not be read is journaled as not opened.
    if (journalOut) {
      journalOut->write(text != nullptr);
      if (text) {
        journalOut->write(size);
        journalOut->write(size, text);
      }
    }
    if (!text || !size) {
      dFree(text);
      Con::errorfWithType(ConsoleLogEntry::Script, "exec: invalid script file %s.", scriptName);
      return false;
    }
    if (useCompiled) {
      Con::printf("Compiling %s...", scriptName);
      CodeBlock compiler;
      // A source that did not compile must not run an older compiled file.
      if (!compiler.compile(compiledFile, scriptName, text)) {
        if (Compiler::gSyntaxError) {
          dFree(text);
          return false;
        }
        // The compiled file could not be written: the source runs as it is.
        Con::warnf("exec: %s was not written; running %s from source.", compiledFile, scriptName);
      } else {
        compiledStream = openCompiled(compiledFile);
        if (!compiledStream)
          Con::warnf("exec: %s could not be read back; running %s from source.", compiledFile, scriptName);
      }
    }
  } else if (journalOut) {
    journalOut->write(false);
  }

  bool result;
  if (compiledStream) {
    dFree(text);
    text = nullptr;
    CodeBlock *block = new CodeBlock;
    bool loaded = block->read(scriptName, *compiledStream);
    ResourceManager->closeStream(compiledStream);
    if (loaded)
      block->exec(0, scriptName, nullptr, 0, nullptr, noCalls, nullptr, frameSelector());
    else
      delete block;
    result = loaded;
  } else if (text) {
    Con::printf("Executing %s.", scriptName);
    (new CodeBlock)->compileExec(scriptName, text, noCalls, frameSelector());
    result = true;
  } else {
    Con::warnfWithType(ConsoleLogEntry::Script, "Missing file: %s!", scriptName);
    result = false;
  }
  dFree(text);
  return result;
}
} // namespace

// exec(file name [, no calls [, journal [, full path]]]).
ConsoleFunction(exec, bool, 2, 5, "")
{
  gExecDepth++;
  bool journal = true;
  if (gJournalDepth >= gExecDepth) {
    gJournalDepth = gExecDepth + 1;
    journal = false;
  }
  bool noCalls = argc >= 3 && dAtob(argv[2]);
  bool journalArg = argc >= 4 && dAtob(argv[3]);
  bool fullPath = argc >= 5 && dAtob(argv[4]);
  bool result = execScript(argv[1], noCalls, journalArg, fullPath, journal);
  gExecDepth--;
  return result;
}

ConsoleFunction(compile, bool, 2, 2, "")
{
  char name[kNameSize];
  char output[kCompiledNameSize];
  if (!Con::expandScriptFilename(name, sizeof(name), argv[1]) || !compiledName(output, name) || !ResourceManager) {
    Con::errorfWithType(ConsoleLogEntry::Script, "compile: invalid script file %s.", name);
    return false;
  }
  Stream *stream = ResourceManager->openStream(name);
  U32 size = stream ? ResourceManager->getSize(name) : 0;
  char *text = stream ? readWholeText(stream, size) : nullptr;
  if (stream)
    ResourceManager->closeStream(stream);
  if (!text || !size) {
    dFree(text);
    Con::errorfWithType(ConsoleLogEntry::Script, "compile: invalid script file %s.", name);
    return false;
  }
  Con::printf("Compiling %s...", name);
  CodeBlock compiler;
  bool compiled = compiler.compile(output, StringTable->insert(name), text);
  dFree(text);
  return compiled;
}
