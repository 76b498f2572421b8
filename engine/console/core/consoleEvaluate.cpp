// Evaluation of script text and the calls of script functions and methods.
#include <cstdarg>

#include "console/interpreter/codeBlock.h"
#include "console/core/consoleInternal.h"
#include "console/core/scriptNumbers.h"
#include "console/core/simHooks.h"
#include "console/core/stringStack.h"
#include "platform/platform.h"

namespace {
// Slots of the argument tables of the V forms.
const S32 kMaxVarArgs = 128;

// Whether the text names a local variable: "%" and a name.
bool namesLocal(const char *text)
{
  for (const char *p = dStrchr(text, '%'); p; p = dStrchr(p + 1, '%'))
    if (dIsAlpha(p[1]) || p[1] == '_')
      return true;
  return false;
}
} // namespace

namespace Con {

const char *evaluate(const char *text, bool echo, const char *fileName)
{
  if (!text)
    text = "";
  if (echo)
    printf("%s%s", getVariable("$Con::Prompt"), text);
  StringTableEntry name = fileName ? StringTable->insert(fileName) : nullptr;
  // With a file name the code runs in a fresh call frame; without one it
  // shares the innermost frame. Outside every call, text that names locals
  // gets a fresh frame too, so that they hold their values (a loop over one
  // ends).
  const bool freshFrame = name || (gEvalState.stack.empty() && namesLocal(text));
  CodeBlock *block = new CodeBlock;
  return block->compileExec(name, text, false, freshFrame ? -1 : 0);
}

const char *evaluateFormatted(const char *format, ...)
{
  char buffer[4096];
  va_list args;
  va_start(args, format);
  dVsprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return evaluate(buffer, false, nullptr);
}

const char *executeFunction(S32 argc, const char **argv)
{
  if (argc < 1 || !argv || !argv[0])
    return "";
  if (!isMainThread()) {
    if (getSimHooks().executeOnMainThread)
      return getSimHooks().executeOnMainThread(argc, argv);
    errorf("Con::executeFunction - %s: no sim to run calls from other threads.", argv[0]);
    return "";
  }
  NamespaceEntry *ent = Namespace::global()->lookup(StringTable->insert(argv[0]));
  if (!ent) {
    warnfWithType(ConsoleLogEntry::Script, "%s: Unknown command.", argv[0]);
    gStringStack.clearFunctionOffset();
    return "";
  }
  return ent->execute(argc, argv, &gEvalState);
}

const char *executeFunctionV(S32 argc, ...)
{
  const char *argv[kMaxVarArgs];
  if (argc > kMaxVarArgs)
    argc = kMaxVarArgs;
  va_list args;
  va_start(args, argc);
  for (S32 i = 0; i < argc; ++i)
    argv[i] = va_arg(args, const char *);
  va_end(args);
  return executeFunction(argc, argv);
}

namespace {
const char *runOn(SimObject *object, NamespaceEntry *ent, S32 argc, const char **argv)
{
  SimObject *save = gEvalState.thisObject;
  gEvalState.thisObject = object;
  const char *ret = ent->execute(argc, argv, &gEvalState);
  gEvalState.thisObject = save;
  return ret;
}

// execute for the interned name of argv[0]; idText, when given, is the
// object's id as text.
const char *executeNamed(SimObject *object, StringTableEntry method, S32 argc, const char **argv,
                         const char *idText = nullptr)
{
  Namespace *ns = getObjectNamespace(object);
  if (!ns) {
    warnfWithType(ConsoleLogEntry::Script, "Con::execute - %d has no namespace: %s",
                  static_cast<S32>(getObjectId(object)), argv[0]);
    return "";
  }
  static char idBuffer[16];
  if (!idText) {
    ScriptNumbers::formatInt(idBuffer, static_cast<S32>(getObjectId(object)));
    idText = idBuffer;
  }
  argv[1] = idText;

  NamespaceEntry *ent = ns->lookup(method);
  if (!ent) {
    gStringStack.clearFunctionOffset();
    return "";
  }
  return runOn(object, ent, argc, argv);
}

// What a callback name found in a namespace last, while the namespace
// tables stay as they were: callbacks run for every object made and removed,
// mostly to find nothing.
struct CallbackSlot {
  StringTableEntry method = nullptr;
  Namespace *ns = nullptr;
  U32 sequence = 0;
  NamespaceEntry *entry = nullptr;
};
CallbackSlot gCallbackSlots[16];

U32 callbackSlotOf(Namespace *ns, StringTableEntry method)
{
  return (hashInternedString(method) ^ hashInternedString(ns->mName)) & 15;
}

NamespaceEntry *callbackEntry(Namespace *ns, StringTableEntry method)
{
  CallbackSlot &slot = gCallbackSlots[callbackSlotOf(ns, method)];
  const U32 sequence = Namespace::getCacheSequence();
  if (slot.method != method || slot.ns != ns || slot.sequence != sequence) {
    slot.entry = ns->lookup(method);
    slot.method = method;
    slot.ns = ns;
    slot.sequence = sequence;
  }
  return slot.entry;
}

// executeIdCallback past its known misses: out of line, so that a miss
// saves no registers for it.
__attribute__((noinline)) const char *runIdCallback(SimObject *object, Namespace *ns, StringTableEntry method)
{
  if (!ns) {
    // Reported there.
    const char *argv[3] = {method, "", ""};
    return executeNamed(object, method, 3, argv);
  }
  NamespaceEntry *ent = callbackEntry(ns, method);
  if (!ent) {
    gStringStack.clearFunctionOffset();
    return "";
  }
  char id[16];
  ScriptNumbers::formatInt(id, static_cast<S32>(getObjectId(object)));
  const char *argv[3] = {method, id, id};
  return runOn(object, ent, 3, argv);
}
} // namespace

const char *execute(SimObject *object, S32 argc, const char **argv)
{
  if (argc < 2 || !object)
    return "";
  return executeNamed(object, StringTable->insert(argv[0]), argc, argv);
}

const char *executeMethodV(SimObject *object, S32 argc, ...)
{
  // [method, slot for the id, arguments...]
  const char *argv[kMaxVarArgs];
  if (argc > kMaxVarArgs - 1)
    argc = kMaxVarArgs - 1;
  if (argc < 1)
    return "";
  va_list args;
  va_start(args, argc);
  argv[0] = va_arg(args, const char *);
  argv[1] = argv[0];
  for (S32 i = 1; i < argc; ++i)
    argv[i + 1] = va_arg(args, const char *);
  va_end(args);
  return execute(object, argc + 1, argv);
}

const char *executeIdCallback(SimObject *object, StringTableEntry method)
{
  if (!object)
    return "";
  return executeIdCallback(object, getObjectNamespace(object), method);
}

const char *executeIdCallback(SimObject *object, Namespace *ns, StringTableEntry method)
{
  // Most objects answer few callbacks: a missing one known to be missing
  // costs no id text and no lookup.
  if (ns) {
    const CallbackSlot &slot = gCallbackSlots[callbackSlotOf(ns, method)];
    if (!slot.entry && slot.method == method && slot.ns == ns && slot.sequence == Namespace::getCacheSequence()) {
      gStringStack.clearFunctionOffset();
      return "";
    }
  }
  return runIdCallback(object, ns, method);
}

// ---- file names -----------------------------------------------------------------

bool expandScriptFilename(char *filename, U32 size, const char *src)
{
  if (!filename || !size)
    return false;
  if (!src)
    src = "";
  // "~/" takes the running file's mod folder (up to its first "/"), "./" its
  // folder (up to its last "/"); other names stay as they are.
  const char *cbName = CodeBlock::getCurrentCodeBlockName();
  bool modRelative = cbName && !dStrncmp(src, "~/", 2);
  bool folderRelative = cbName && !dStrncmp(src, "./", 2);
  dsize_t prefix = 0;
  if (modRelative || folderRelative) {
    const char *slash = modRelative ? dStrchr(cbName, '/') : dStrrchr(cbName, '/');
    if (!slash) {
      errorf("Illegal CodeBlock path detected (no mod directory): %s", cbName);
      filename[0] = 0;
      return false;
    }
    prefix = static_cast<dsize_t>(slash - cbName);
    src += 1;
  }
  dsize_t rest = dStrlen(src);
  if (prefix + rest + 1 > size) {
    errorf("Buffer overflow attempting to expand filename: %s", (modRelative || folderRelative) ? src - 1 : src);
    filename[0] = 0;
    return false;
  }
  if (prefix)
    dMemcpy(filename, cbName, prefix);
  dMemcpy(filename + prefix, src, rest + 1);
  return true;
}

} // namespace Con
