// Calls from script code: plain calls resolved once per call site, method
// calls on objects, calls of the parent namespace's function; native entries
// with their argument check and result forms, script entries by a nested run.
//
// A resolved call site keeps its lookup with the namespace cache number it
// was made under; after a function definition or a package switch the site
// looks the name up again, so an activated package's function is found from
// sites that ran before it.
#include "console/interpreter/codeBlock.h"
#include "console/interpreter/compiledEval.h"
#include "console/core/consoleInternal.h"
#include "console/sim/simBase.h"
#include "console/sim/simDictionary.h"
#include "console/sim/simObject.h"
#include "console/core/simHooks.h"
#include "console/core/scriptNumbers.h"
#include "console/core/stringStack.h"
#include "platform/platform.h"

namespace ScriptEval {

namespace {
// Direct-mapped by a hash of the text; an entry holds while the sim's
// dictionary sequence is the one it was found under. Paths ("a/b") and long
// texts are not kept. Sized so that a loop over a few thousand objects finds
// most of them here.
struct FoundObjects {
  enum { SlotBits = 14, Slots = 1 << SlotBits, MaxText = 19 };
  struct Slot {
    SimObject *object = nullptr;
    U32 sequence = 0;
    char text[MaxText + 1] = {};
  } slots[Slots];
};
// The interpreter runs on the main thread only, as its stacks do.
FoundObjects gFoundObjects;

// Objects found by id, in the slot of the id's low bits, on the same terms.
struct FoundIds {
  enum { SlotBits = 12, Slots = 1 << SlotBits };
  struct Slot {
    SimObject *object = nullptr;
    U32 sequence = 0;
    SimObjectId id = 0;
  } slots[Slots];
};
FoundIds gFoundIds;

bool simFindsObjects()
{
  return Con::getSimHooks().findObject == static_cast<SimObject *(*)(const char *)>(&Sim::findObject);
}

// What the sim's lookup gives for an id of at most nine digits.
SimObject *findIdCached(SimObjectId id)
{
  FoundIds::Slot &slot = gFoundIds.slots[id & (FoundIds::Slots - 1)];
  const U32 sequence = Sim::getDictionarySequence();
  if (slot.id == id && slot.sequence == sequence && slot.object)
    return slot.object;
  SimObject *object = Sim::findObjectById(id);
  if (object) {
    slot.object = object;
    slot.sequence = sequence;
    slot.id = id;
  }
  return object;
}

// The most digits the sim reads as an id in place of a name.
constexpr S32 MaxIdNumber = 999999999;
} // namespace

namespace {
__attribute__((noinline)) SimObject *findNumberMissed(S32 number)
{
  if (number >= 0 && number <= MaxIdNumber && simFindsObjects())
    return findIdCached(static_cast<SimObjectId>(number));
  char text[16];
  dSprintf(text, sizeof(text), "%d", number);
  return findObjectCached(text);
}
} // namespace

SimObject *findObjectCached(S32 number)
{
  // A hit saves no registers for the lookup.
  if (number >= 0 && number <= MaxIdNumber) {
    const FoundIds::Slot &slot = gFoundIds.slots[static_cast<U32>(number) & (FoundIds::Slots - 1)];
    if (slot.id == static_cast<SimObjectId>(number) && slot.sequence == Sim::getDictionarySequence() &&
        slot.object && simFindsObjects())
      return slot.object;
  }
  return findNumberMissed(number);
}

SimObject *findObjectCached(const char *text)
{
  if (!text || !simFindsObjects())
    return Con::findObject(text);
  // A plain id, read as the sim reads it.
  if (*text >= '0' && *text <= '9') {
    SimObjectId id = 0;
    const char *walk = text;
    for (; *walk >= '0' && *walk <= '9' && walk - text < 9; ++walk)
      id = id * 10 + static_cast<SimObjectId>(*walk - '0');
    if (!*walk)
      return findIdCached(id);
  }
  // No slot holds a text with "/", so such a text only ever misses.
  U32 hash = 0, len = 0;
  for (; text[len]; ++len) {
    if (len >= FoundObjects::MaxText)
      return Con::findObject(text);
    hash = hash * 31 + static_cast<U8>(text[len]);
  }
  FoundObjects::Slot &slot = gFoundObjects.slots[(hash * 0x9E3779B1u) >> (32 - FoundObjects::SlotBits)];
  const U32 sequence = Sim::getDictionarySequence();
  if (slot.object && slot.sequence == sequence) {
    U32 i = 0;
    while (i < len && slot.text[i] == text[i])
      ++i;
    if (i == len && !slot.text[len])
      return slot.object;
  }
  SimObject *object = Con::findObject(text);
  if (object && !dStrchr(text, '/')) {
    dMemcpy(slot.text, text, len + 1);
    slot.object = object;
    slot.sequence = sequence;
  }
  return object;
}

namespace {

Namespace *namespaceOf(StringTableEntry nsName) { return nsName ? Namespace::find(nsName) : Namespace::global(); }

// The site's entry, and as its script the entry where it is one a direct
// call binds itself.
void setSiteEntry(CodeBlock::CallSite *site, NamespaceEntry *entry)
{
  site->entry = entry;
  site->script = entry && entry->mType == NamespaceEntry::ScriptFunctionType && entry->mFunctionOffset &&
                         entry->mCode && (entry->mCode->code[entry->mFunctionOffset + 3] & PlainParams)
                     ? entry
                     : nullptr;
}

// The entry of a plain call; resolves and caches the call site.
NamespaceEntry *plainCallEntry(RunState &run, U32 at, StringTableEntry fnName, bool *reportedMissing)
{
  CodeWord *code = run.code;
  if (code[at + 2] & CallSiteResolved) {
    CodeBlock::CallSite *site = reinterpret_cast<CodeBlock::CallSite *>(static_cast<uintptr_t>(code[at + 1]));
    U32 sequence = Namespace::getCacheSequence();
    if (site->sequence != sequence) {
      setSiteEntry(site, namespaceOf(site->nsName)->lookup(fnName));
      site->sequence = sequence;
    }
    return site->entry;
  }

  StringTableEntry nsName = wordName(code[at + 1]);
  NamespaceEntry *entry = namespaceOf(nsName)->lookup(fnName);
  if (!entry) {
    Con::warnf("%s: Unable to find function %s%s%s", run.block->getFileLine(run.opStart), nsName ? nsName : "",
               nsName ? "::" : "", fnName);
    *reportedMissing = true;
    return nullptr;
  }
  CodeBlock::CallSite *site = run.block->newCallSite();
  site->nsName = nsName;
  setSiteEntry(site, entry);
  site->sequence = Namespace::getCacheSequence();
  code[at + 1] = static_cast<CodeWord>(reinterpret_cast<uintptr_t>(site));
  code[at + 2] |= CallSiteResolved;
  if (code[run.opStart] == Op::CallFuncResolve)
    code[run.opStart] = Op::CallFunc;
  return entry;
}

// "A -> B -> C": the namespace chain of an object.
void namespaceChain(Namespace *ns, char *buffer, U32 size)
{
  U32 len = 0;
  buffer[0] = 0;
  for (; ns; ns = ns->mParent) {
    S32 wrote = dSprintf(buffer + len, size - len, "%s%s", len ? " -> " : "", ns->mName ? ns->mName : "");
    if (wrote < 0 || len + static_cast<U32>(wrote) >= size - 1)
      break;
    len += static_cast<U32>(wrote);
  }
}

// Out of line: its buffer must not enlarge the frame of every call.
__attribute__((noinline)) void reportUnknown(RunState &run, StringTableEntry fnName, SimObject *object)
{
  const char *position = run.block->getFileLine(run.opStart);
  Con::warnf("%s: Unknown command %s.", position, fnName);
  if (object) {
    char chain[1024];
    namespaceChain(object->getNamespace(), chain, sizeof(chain));
    Con::warnf("  Object %s(%d) %s", object->getName() ? object->getName() : "", static_cast<S32>(object->getId()),
               chain);
  }
}

// Integer, float and bool results feed the conversion that follows the call
// directly; any other next instruction gets their text.
void numericResult(RunState &run, S64 asInt, F64 asFloat, bool isFloat)
{
  CodeWord next = run.code[run.ip];
  if (next == Op::StrToInt) {
    if (!intRoom(run))
      return;
    gIntStack[++gIntTop & (MaxStackSize - 1)] = asInt;
    run.ip++;
  } else if (next == Op::StrToFloat) {
    if (!floatRoom(run))
      return;
    gFloatStack[++gFloatTop & (MaxStackSize - 1)] = asFloat;
    run.ip++;
  } else if (next == Op::StrToNone) {
    run.ip++;
  } else if (isFloat) {
    gStringStack.setFloatValue(asFloat);
  } else {
    gStringStack.setIntValue(static_cast<S32>(asInt));
  }
}

// A script result that is an integer's text feeds the conversion after the
// call directly (feedIntResult).
void scriptResult(RunState &run)
{
  S32 value;
  if (gStringStack.getTopInt(value) && feedIntResult(run.code[run.ip], value))
    run.ip++;
}

// Inline in both callers: a plain native call pays no call for it.
__attribute__((always_inline)) inline void callNative(RunState &run, NamespaceEntry *entry, StringTableEntry fnName,
                                                      S32 argc, const char **argv)
{
  if ((entry->mMinArgs && argc < entry->mMinArgs) || (entry->mMaxArgs && argc > entry->mMaxArgs)) {
    const char *position = run.block->getFileLine(run.opStart);
    Con::warnf("%s: %s::%s - wrong number of arguments.", position,
               entry->mNamespace && entry->mNamespace->mName ? entry->mNamespace->mName : "", fnName);
    position = run.block->getFileLine(run.opStart);
    Con::warnf("%s: usage: %s", position, entry->mUsage ? entry->mUsage : "");
    return;
  }
  SimObject *self = gEvalState.thisObject;
  switch (entry->mType) {
  case NamespaceEntry::StringCallbackType: {
    U32 start = gStringStack.mStart;
    gStringStack.takeResult(entry->cb.mStringCallbackFunc(self, argc, argv), start, false);
    // It may have written the top through a pointer it got earlier.
    gStringStack.forgetTopInt();
    break;
  }
  case NamespaceEntry::IntCallbackType: {
    S32 value = entry->cb.mIntCallbackFunc(self, argc, argv);
    numericResult(run, value, value, false);
    break;
  }
  case NamespaceEntry::FloatCallbackType: {
    F32 value = entry->cb.mFloatCallbackFunc(self, argc, argv);
    numericResult(run, truncateToS64(value), value, true);
    break;
  }
  case NamespaceEntry::BoolCallbackType: {
    bool value = entry->cb.mBoolCallbackFunc(self, argc, argv);
    numericResult(run, value ? 1 : 0, value ? 1.0 : 0.0, false);
    break;
  }
  case NamespaceEntry::VoidCallbackType:
    entry->cb.mVoidCallbackFunc(self, argc, argv);
    gStringStack.setEmptyValue();
    if (run.code[run.ip] != Op::StrToNone)
      Con::warnf("%s: Call to %s in %s uses result of void function call.", run.block->getFileLine(run.opStart),
                 fnName, run.functionName ? run.functionName : "");
    break;
  default:
    break;
  }
}

} // namespace

bool gCallArgInts = false;

namespace {

// The site record of a method or parent call, made on its first run.
CodeBlock::CallSite *callSite(RunState &run, U32 at)
{
  CodeWord *code = run.code;
  if (code[at + 2] & CallSiteResolved)
    return reinterpret_cast<CodeBlock::CallSite *>(static_cast<uintptr_t>(code[at + 1]));
  CodeBlock::CallSite *site = run.block->newCallSite();
  site->nsName = wordName(code[at + 1]);
  code[at + 1] = static_cast<CodeWord>(reinterpret_cast<uintptr_t>(site));
  code[at + 2] |= CallSiteResolved;
  return site;
}

// The entry of fnName seen from ns, kept by the site until the namespace
// tables change or another namespace is asked.
NamespaceEntry *siteLookup(CodeBlock::CallSite *site, Namespace *ns, StringTableEntry fnName)
{
  const U32 sequence = Namespace::getCacheSequence();
  if (site->ns != ns || site->sequence != sequence || !site->entry) {
    setSiteEntry(site, ns ? ns->lookup(fnName) : nullptr);
    site->ns = ns;
    site->sequence = sequence;
  }
  return site->entry;
}

// The object a method call's first argument names. The site keeps the last
// one it found (for short texts) while the sim's names and ids stay as they
// were, with the interned name the text was pushed from (ident, or null).
SimObject *siteObject(CodeBlock::CallSite *site, const char *text, StringTableEntry ident)
{
  const bool plainFind =
      Con::getSimHooks().findObject == static_cast<SimObject *(*)(const char *)>(&Sim::findObject);
  if (plainFind && site->object && site->objectSequence == Sim::getDictionarySequence()) {
    U32 i = 0;
    while (text[i] && text[i] == site->objectText[i])
      ++i;
    if (!text[i] && !site->objectText[i])
      return site->object;
  }
  SimObject *object = findObjectCached(text);
  if (!plainFind)
    return object;
  U32 len = static_cast<U32>(dStrlen(text));
  if (object && len <= CodeBlock::CallSite::MaxObjectText && !dStrchr(text, '/')) {
    // Zeros to the end: the hit path compares whole words.
    dMemset(site->objectText, 0, sizeof(site->objectText));
    dMemcpy(site->objectText, text, len);
    site->objectIdent = ident;
    site->object = object;
    site->objectSequence = Sim::getDictionarySequence();
  } else {
    site->object = nullptr;
  }
  return object;
}

// The object a method call's first argument names. An integer's text
// names the object of that id, so a pending one is found by its number,
// its text left unwritten.
SimObject *methodObject(CodeBlock::CallSite *site)
{
  const U64 number = gStringStack.mArgInts[1];
  if (number & ScriptStringStack::TextPending)
    return findObjectCached(ScriptStringStack::intOf(number));
  const StringTableEntry ident =
      number & ScriptStringStack::IdentText ? wordName(number & ~ScriptStringStack::IdentText) : nullptr;
  return siteObject(site, gStringStack.writeArgText(1), ident);
}

} // namespace

void finishScriptCall(RunState &run, const ScriptCall &call)
{
  gStringStack.takeResult(gStringStack.getTopPosition(), call.resultStart, true);
  scriptResult(run);
  if (call.restoreThis)
    gEvalState.thisObject = call.savedThis;
}

namespace {

// callFunction after the arguments are popped: the general path.
__attribute__((noinline)) bool finishCall(RunState &run, ScriptCall *enter, U32 at, StringTableEntry fnName,
                                          U32 callType, NamespaceEntry *entry, U32 callArgc, const char **callArgv,
                                          U32 start)
{
  SimObject *savedThis = gEvalState.thisObject;
  SimObject *object = nullptr;
  if (callType == 1) {
    CodeBlock::CallSite *site = callSite(run, at);
    object = callArgc > 1 ? methodObject(site) : nullptr;
    gEvalState.thisObject = object;
    if (!object) {
      Con::warnf("%s: Unable to find object: '%s' attempting to call function '%s'",
                 run.block->getFileLine(run.opStart), callArgc > 1 ? gStringStack.writeArgText(1) : "", fnName);
      gEvalState.thisObject = savedThis;
      return false;
    }
    entry = siteLookup(site, object->getNamespace(), fnName);
  } else if (callType == 2) {
    Namespace *parent = run.thisNamespace ? run.thisNamespace->mParent : nullptr;
    entry = parent ? siteLookup(callSite(run, at), parent, fnName) : nullptr;
  }

  if (!entry || run.noCalls) {
    if (!entry && !run.noCalls)
      reportUnknown(run, fnName, object);
    gStringStack.setEmptyValue();
  } else if (entry->mType == NamespaceEntry::ScriptFunctionType) {
    if (entry->mFunctionOffset && entry->mCode) {
      if (enter && !gEvalState.tracing() && gExecDepth < MaxExecDepth) {
        // The caller's loop runs the callee; it finishes the call when the
        // callee returns.
        *enter = ScriptCall{entry, fnName, callArgc, start, savedThis, callType == 1};
        return true;
      }
      // The callee takes the integer arguments' numbers from the stack.
      gCallArgInts = true;
      const char *ret = entry->mCode->exec(entry->mFunctionOffset, fnName, entry->mNamespace, callArgc, callArgv,
                                           false, entry->mPackage, -1);
      gStringStack.takeResult(ret, start, true);
      scriptResult(run);
    } else {
      gStringStack.setEmptyValue();
    }
  } else if (entry->mType >= NamespaceEntry::StringCallbackType) {
    gStringStack.writeArgTexts(callArgc);
    // A class's native method called by its name (Class::method(obj, ...))
    // runs on the object its first argument names, of that class only; one
    // whose least argument count is 1 takes no object and runs as it is.
    if (callType == 0 && entry->mNeedsObject && entry->mMinArgs != 1 && entry->mNamespace &&
        entry->mNamespace->mClassRep) {
      SimObject *self = callArgc > 1 ? Sim::findObject(callArgv[1]) : nullptr;
      AbstractClassRep *rep = self ? self->getClassRep() : nullptr;
      while (rep && rep != entry->mNamespace->mClassRep)
        rep = rep->getParentClass();
      if (!rep) {
        Con::warnf("%s: %s::%s - '%s' names no %s object.", run.block->getFileLine(run.opStart),
                   entry->mNamespace->mName, fnName, callArgc > 1 ? callArgv[1] : "",
                   entry->mNamespace->mClassRep->getClassName());
        gStringStack.setEmptyValue();
        return false;
      }
      gEvalState.thisObject = self;
      callNative(run, entry, fnName, static_cast<S32>(callArgc), callArgv);
      gEvalState.thisObject = savedThis;
      return false;
    }
    callNative(run, entry, fnName, static_cast<S32>(callArgc), callArgv);
  } else {
    gStringStack.setEmptyValue();
  }

  if (callType == 1)
    gEvalState.thisObject = savedThis;
  return false;
}

// The arguments popped, with the frame's position noted for the call.
inline void popArguments(RunState &run, StringTableEntry fnName, U32 *argc, const char ***argv)
{
  noteCallPosition(run);
  // Integer arguments get their texts only where they are read: a script
  // callee takes their numbers.
  gStringStack.getArgcArgvDeferred(fnName, argc, argv);
}

} // namespace

bool nativeMethodCall(RunState &run, U32 at, S32 id)
{
  CodeWord *code = run.code;
  if ((code[at + 2] & (CallSiteResolved | 0xFF)) != (CallSiteResolved | 1) || run.noCalls || id < 0 ||
      id > MaxIdNumber || !simFindsObjects())
    return false;
  // The argument's text goes where its push would have put it: behind the
  // frame's return space.
  const U32 argAt = gStringStack.mStart + ScriptStringStack::ReturnBufferSpace;
  if (argAt + ScriptStringStack::IntTextRoom + 2 > gStringStack.mBufferSize)
    return false;
  SimObject *object = Sim::findObjectById(static_cast<SimObjectId>(id));
  if (!object)
    return false;
  const StringTableEntry fnName = wordName(code[at]);
  CodeBlock::CallSite *site = reinterpret_cast<CodeBlock::CallSite *>(static_cast<uintptr_t>(code[at + 1]));
  NamespaceEntry *entry = siteLookup(site, object->getNamespace(), fnName);
  if (!entry || entry->mType < NamespaceEntry::StringCallbackType)
    return false;

  run.ip = at + 3;
  noteCallPosition(run);
  // The stack as the popped frame would have left it, the argument's text
  // written as the call writes it.
  gStringStack.emptyTop();
  char *text = gStringStack.mBuffer + argAt;
  ScriptNumbers::formatInt(text, id);
  gStringStack.mArgV[0] = fnName;
  gStringStack.mArgInts[0] = 0;
  gStringStack.mArgV[1] = text;
  gStringStack.mArgInts[1] = ScriptStringStack::IntText | static_cast<U32>(id);
  SimObject *savedThis = gEvalState.thisObject;
  gEvalState.thisObject = object;
  callNative(run, entry, fnName, 2, gStringStack.mArgV);
  gEvalState.thisObject = savedThis;
  return true;
}

bool callFunction(RunState &run, ScriptCall *enter)
{
  CodeWord *code = run.code;
  const U32 at = run.ip;
  run.ip = at + 3;
  StringTableEntry fnName = wordName(code[at]);
  const U32 callType = static_cast<U32>(code[at + 2] & 0xFF);

  NamespaceEntry *entry = nullptr;
  if (callType == 0) {
    bool reportedMissing = false;
    entry = plainCallEntry(run, at, fnName, &reportedMissing);
    if (reportedMissing) {
      U32 argc;
      const char **argv;
      gStringStack.getArgcArgv(fnName, &argc, &argv);
      return false;
    }
  }
  U32 callArgc;
  const char **callArgv;
  popArguments(run, fnName, &callArgc, &callArgv);
  return finishCall(run, enter, at, fnName, callType, entry, callArgc, callArgv, gStringStack.mStart);
}

} // namespace ScriptEval
