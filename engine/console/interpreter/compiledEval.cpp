// The bytecode interpreter: CodeBlock::exec runs the top-level code of a
// block or one of its functions over the integer, float and string stacks.
// Calls are in compiledEvalCalls.cpp, object declarations in
// compiledEvalObjects.cpp.
//
// The fixed stacks are checked before every push: an overflow ends the run
// with a console error and leaves the stacks as the run found them.
#include "console/interpreter/compiledEval.h"

#include "console/interpreter/codeBlock.h"
#include "console/core/consoleInternal.h"
#include "console/core/scriptNumbers.h"
#include "console/sim/simBase.h"
#include "console/sim/simDictionary.h"
#include "console/sim/simFieldDictionary.h"
#include "console/sim/simObject.h"
#include "console/core/simHooks.h"
#include "console/core/stringStack.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformThread.h"
#include "console/core/taggedStringHook.h"

#include <bit>
#include <cmath>
#include <string>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace ScriptEval {

S64 gIntStack[MaxStackSize];
F64 gFloatStack[MaxStackSize];
U32 gIntTop = 0;
U32 gFloatTop = 0;
U32 gExecDepth = 0;
U32 gLoopCallLimit = MaxExecDepth;
namespace {
U32 gNoCallsRuns = 0; // no-calls runs going (beginRun)
} // namespace

void setLoopCallLimit()
{
  gLoopCallLimit =
      gEvalState.tracing() || gNoCallsRuns || getScriptDebuggerHooks().pushStackFrame ? 0 : MaxExecDepth;
}

U32 *gJoinedCounts = nullptr;

void reportOverflow(RunState &run, const char *what)
{
  if (!run.abort)
    Con::errorf("%s: %s stack overflow; the run of %s ends.", run.block->getFileLine(run.opStart), what,
                run.functionName ? run.functionName : "<input>");
  run.abort = true;
}

bool intRoom(RunState &run, U32 entries)
{
  if (gIntTop + entries < MaxStackSize)
    return true;
  reportOverflow(run, "Integer");
  return false;
}

bool floatRoom(RunState &run, U32 entries)
{
  if (gFloatTop + entries < MaxStackSize)
    return true;
  reportOverflow(run, "Float");
  return false;
}

bool stringRoom(RunState &run, U32 starts, U32 frames)
{
  if (gStringStack.mStartStackSize + starts <= ScriptStringStack::MaxStackDepth &&
      gStringStack.mNumFrames + frames <= ScriptStringStack::MaxStackDepth)
    return true;
  reportOverflow(run, "String");
  return false;
}

S64 truncateToS64(F64 value)
{
#if defined(__x86_64__)
  return _mm_cvttsd_si64(_mm_set_sd(value));
#else
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    return INT64_MIN;
  return static_cast<S64>(value);
#endif
}

} // namespace ScriptEval

using namespace ScriptEval;

namespace {
Con::AddTaggedStringFn gAddTaggedString = nullptr;
} // namespace

void Con::setAddTaggedStringHook(AddTaggedStringFn fn) { gAddTaggedString = fn; }
Con::AddTaggedStringFn Con::getAddTaggedStringHook() { return gAddTaggedString; }

namespace {
// Kept out of line: their buffers must not enlarge every run's frame.
__attribute__((noinline)) void traceEntry(const char *functionName, Namespace *ns, StringTableEntry packageName, U32 argc, const char **argv)
{
  char buffer[4096];
  U32 len = 0;
  auto put = [&](const char *text) {
    for (; *text && len < sizeof(buffer) - 1; ++text)
      buffer[len++] = *text;
  };
  put("Entering ");
  if (packageName) {
    put("[");
    put(packageName);
    put("]");
  }
  if (ns && ns->mName) {
    put(ns->mName);
    put("::");
  }
  put(functionName ? functionName : "");
  put("(");
  for (U32 i = 0; i < argc; ++i) {
    if (i)
      put(", ");
    put(argv[i + 1]);
  }
  put(")");
  buffer[len] = 0;
  Con::printf("%s", buffer);
}

__attribute__((noinline)) void traceExit(const char *functionName, Namespace *ns, StringTableEntry packageName, const char *result)
{
  const char *pkgOpen = packageName ? "[" : "";
  const char *pkg = packageName ? packageName : "";
  const char *pkgClose = packageName ? "]" : "";
  if (ns && ns->mName)
    Con::printf("Leaving %s%s%s%s::%s() - return %s", pkgOpen, pkg, pkgClose, ns->mName, functionName, result);
  else
    Con::printf("Leaving %s%s%s%s() - return %s", pkgOpen, pkg, pkgClose, functionName ? functionName : "", result);
}

// The locals a run has found in its frame. Entries of a frame stay where
// they are until the frame goes, and while the run's own instructions run its
// frame is the innermost one, so a found entry can be kept for the run. Only
// "%" names are kept.
struct LocalCache {
  enum { Slots = 8 };
  struct Row {
    StringTableEntry names[Slots];
    VariableEntry *entries[Slots]; // valid where names[] is set
    bool used;                     // names[] may be set
  };
  // One row per nesting level, so that a caller's row stays while the
  // functions it calls run in the same loop.
  static Row sRows[MaxExecDepth + 2];
  Row *row;

  // The row of that nesting level, emptied.
  static LocalCache fresh(U32 depth)
  {
    LocalCache cache{&sRows[depth]};
    cache.empty();
    return cache;
  }
  void empty()
  {
    if (row->used) {
      for (StringTableEntry &name : row->names)
        name = nullptr;
      row->used = false;
    }
  }

  static U32 slot(StringTableEntry name)
  {
    uintptr_t bits = reinterpret_cast<uintptr_t>(name);
    // Interned names are 8-byte aligned: the low three bits say nothing.
    return static_cast<U32>(((bits >> 3) ^ (bits >> 6)) & (Slots - 1));
  }

  VariableEntry *cached(StringTableEntry name) const
  {
    U32 at = slot(name);
    return row->names[at] == name ? row->entries[at] : nullptr;
  }

  void remember(StringTableEntry name, VariableEntry *var)
  {
    U32 at = slot(name);
    row->names[at] = name;
    row->entries[at] = var;
    row->used = true;
  }

  VariableEntry *find(StringTableEntry name, bool create)
  {
    VariableDictionary *frame = gEvalState.getCurrentFrame();
    VariableEntry *var = nullptr;
    if (frame)
      var = create ? frame->add(name) : frame->lookup(name);
    if (var)
      remember(name, var);
    return var;
  }
};
LocalCache::Row LocalCache::sRows[MaxExecDepth + 2];

// The variable of that name: "$" names in the global table, others in the
// innermost frame.
__attribute__((noinline)) VariableEntry *lookupVariable(StringTableEntry name, LocalCache &locals)
{
  VariableEntry *var = name[0] == '$' ? gEvalState.globalVars.lookup(name) : locals.find(name, false);
  if (!var && Con::gWarnUndefinedVariables)
    Con::warnf("Variable referenced before assignment: %s", name);
  return var;
}

__attribute__((noinline)) VariableEntry *addVariable(StringTableEntry name, LocalCache &locals)
{
  if (name[0] == '$')
    return gEvalState.globalVars.add(name);
  VariableEntry *var = locals.find(name, true);
  if (!var)
    Con::errorf("Accessing local variable in global scope... failed: %s", name);
  return var;
}

// A local found before is taken from the cache, without leaving the loop.
inline VariableEntry *findVariable(StringTableEntry name, LocalCache &locals)
{
  VariableEntry *var = locals.cached(name);
  return var ? var : lookupVariable(name, locals);
}

inline VariableEntry *createVariable(StringTableEntry name, LocalCache &locals)
{
  VariableEntry *var = locals.cached(name);
  return var ? var : addVariable(name, locals);
}

#include "console/interpreter/compiledEvalElements.inc"

// SetCurObject: the object the string top names; an integer's text names it
// by its number.
inline SimObject *topObject()
{
  S32 number;
  return gStringStack.getTopInt(number) ? findObjectCached(number) : findObjectCached(gStringStack.getStringValue());
}

// The object a local names, found as SetCurObject finds it after the local's
// text was pushed above the string top (which stays as it is).
SimObject *localObject(VariableEntry *var)
{
  if (!var)
    return findObjectCached("");
  if (var->type == VariableEntry::TypeInternalInt)
    return findObjectCached(var->ival);
  if (var->type == VariableEntry::TypeInternalString)
    return findObjectCached(var->sval);
  if (var->type == VariableEntry::TypeInternalFloat) {
    char text[32];
    ScriptNumbers::formatFloat(text, static_cast<F32>(var->fval));
    return findObjectCached(text);
  }
  // A bound variable's text may be made in the string stack's space.
  gStringStack.advance();
  loadVariableText(var);
  SimObject *object = topObject();
  gStringStack.rewindTerminate();
  return object;
}

// AdvanceStrNul and CompareStr against a constant: the top (an integer's
// text written first) ends where it stands and is compared ignoring case.
inline bool strTopEquals(const char *constant)
{
  gStringStack.getStringValue();
  gStringStack.forgetTopInt();
  gStringStack.validateBufferSize(gStringStack.mStart + gStringStack.mLen + 2);
  char *top = gStringStack.mBuffer + gStringStack.mStart;
  top[gStringStack.mLen] = 0;
  // dStricmp's test in the C locale, inline: most tests fail at the first
  // letters.
  for (const char *a = top, *b = constant;; ++a, ++b) {
    U8 x = static_cast<U8>(*a), y = static_cast<U8>(*b);
    if (x != y) {
      x = static_cast<U8>(static_cast<U32>(x - 'A') < 26u ? x + ('a' - 'A') : x);
      y = static_cast<U8>(static_cast<U32>(y - 'A') < 26u ? y + ('a' - 'A') : y);
      if (x != y)
        return false;
    }
    if (!x)
      return true;
  }
}

// CompareStr leaves the top empty, a text of no number.
inline void clearStrTop()
{
  gStringStack.mLen = 0;
  gStringStack.mBuffer[gStringStack.mStart] = 0;
}

// By hand: a call of memset costs more than the few slots a function uses.
inline void clearSlots(VariableEntry **slots, U32 count)
{
  for (U32 i = 0; i < count; ++i) {
    __asm__("" : "+r"(i));
    slots[i] = nullptr;
  }
}

// A slotted local: found once per run, then taken from its slot. A null
// result (no such variable yet) is not kept, so the next access looks again.
__attribute__((noinline)) VariableEntry *slotLookup(VariableEntry **slots, U32 slot, StringTableEntry name,
                                                    LocalCache &locals, bool create)
{
  // A frame that holds its locals has no other: each is in its slot.
  VariableDictionary *frame;
  if (slot < NoSlot && (frame = gEvalState.getCurrentFrame()) && frame->holdsLocals()) {
    if (!create) {
      if (Con::gWarnUndefinedVariables)
        Con::warnf("Variable referenced before assignment: %s", name);
      return nullptr;
    }
    VariableEntry *var = frame->holdEntry(name);
    var->recycle(name);
    slots[slot] = var;
    return var;
  }
  VariableEntry *var = create ? createVariable(name, locals) : findVariable(name, locals);
  if (slot < NoSlot)
    slots[slot] = var;
  return var;
}

// Slot words come from the translation only: each is below MaxLocalSlots.
inline VariableEntry *slotVariable(VariableEntry **slots, CodeWord slotWord, CodeWord nameWord, LocalCache &locals,
                                   bool create)
{
  U32 slot = static_cast<U32>(slotWord);
  if (VariableEntry *var = slots[slot])
    return var;
  return slotLookup(slots, slot, wordName(nameWord), locals, create);
}

inline F64 floatOf(VariableEntry *var)
{
  return !var ? 0.0 : var->type < 0 ? var->fval : var->getFloatValue();
}

// A slotted local and its float reading.
struct LocalFloat {
  VariableEntry *var;
  F64 value;
};

__attribute__((noinline)) LocalFloat findLocalFloat(VariableEntry *var, VariableEntry **slots, CodeWord slotWord,
                                                    CodeWord nameWord, LocalCache &locals, bool create)
{
  if (!var)
    var = slotLookup(slots, static_cast<U32>(slotWord), wordName(nameWord), locals, create);
  return {var, floatOf(var)};
}


// The float reading of an unbound entry: an integer entry keeps its value
// exactly in fval as well, so both kinds read it in one load.
inline F64 internalFloat(const VariableEntry *var)
{
  return var->fval;
}

// An unbound entry whose number is the whole number in ival (fval then holds
// it exactly too).
inline bool holdsWhole(const VariableEntry *var)
{
  return var && (var->type == VariableEntry::TypeInternalInt ||
                 (var->type == VariableEntry::TypeInternalFloat && static_cast<F64>(var->ival) == var->fval));
}

// Found before and holding a number of its own, a local is read in one load.
inline LocalFloat localFloat(VariableEntry **slots, CodeWord slotWord, CodeWord nameWord, LocalCache &locals,
                             bool create)
{
  VariableEntry *var = slots[static_cast<U32>(slotWord)];
  if (__builtin_expect(var && var->type < 0, 1))
    return {var, var->fval};
  return findLocalFloat(var, slots, slotWord, nameWord, locals, create);
}

// localFloat for arithmetic on a local that may hold an integer computed just
// before (a running sum).
inline LocalFloat localNumber(VariableEntry **slots, CodeWord slotWord, CodeWord nameWord, LocalCache &locals)
{
  VariableEntry *var = slots[static_cast<U32>(slotWord)];
  if (__builtin_expect(var && var->type < 0, 1))
    return {var, internalFloat(var)};
  return findLocalFloat(var, slots, slotWord, nameWord, locals, false);
}

// Add, Sub, Mul or Div of two floats, the left one from the stack top.
inline F64 floatArith(CodeWord op, F64 left, F64 right)
{
  // The common one is kept in line.
  if (__builtin_expect(op == Op::Add, 1))
    return left + right;
  switch (op) {
  case Op::Add: return left + right;
  case Op::Sub: return left - right;
  case Op::Mul: return left * right;
  default: return left / right;
  }
}

// CmpEq, CmpGt, CmpGe, CmpLt, CmpLe or CmpNe of two floats.
inline bool floatCompare(CodeWord compare, F64 left, F64 right)
{
  // A counted loop's test is the common one.
  if (__builtin_expect(compare == Op::CmpLt, 1))
    return left < right;
  switch (compare) {
  case Op::CmpEq: return !(left != right);
  case Op::CmpGt: return left > right;
  case Op::CmpGe: return left >= right;
  case Op::CmpLe: return left <= right;
  default: return !(left == right);
  }
}

// Xor, Mod, BitAnd, BitOr, Shr, Shl, And or Or of two integers, the left one
// from the stack top.
inline S64 intArith(CodeWord op, S64 left, S64 right)
{
  switch (op) {
  case Op::BitAnd: return left & right;
  case Op::BitOr: return left | right;
  case Op::Xor: return left ^ right;
  // The lowest value modulo -1 would trap; its remainder is 0.
  case Op::Mod: return (right == 0 || right == -1) ? 0 : left % right;
  // Shift counts are taken modulo 64, as the processor does.
  case Op::Shr: return left >> (right & 63);
  case Op::And: return left && right;
  case Op::Or: return left || right;
  default: return static_cast<S64>(static_cast<U64>(left) << (right & 63));
  }
}

// SaveVarInt's store: an integer entry has no text buffer, only its numbers
// change.
inline void storeInt(VariableEntry *var, S32 value)
{
  if (!var)
    return;
  if (var->type == VariableEntry::TypeInternalInt) {
    var->ival = value;
    var->fval = value;
  } else {
    var->setIntValue(value);
  }
}

// A slotted local's SaveVarInt: one holding an integer already takes the
// new one in two stores.
inline VariableEntry *storeLocalInt(VariableEntry **slots, CodeWord slotWord, CodeWord nameWord, LocalCache &locals,
                                    S32 value)
{
  VariableEntry *var = slots[static_cast<U32>(slotWord)];
  if (__builtin_expect(var && var->type == VariableEntry::TypeInternalInt, 1)) {
    var->ival = value;
    var->fval = value;
    return var;
  }
  var = slotVariable(slots, slotWord, nameWord, locals, true);
  storeInt(var, value);
  return var;
}

// AddLocalConst's store into a local holding a float (at its operands): the
// value stored, kept as SaveVarFloat keeps it. A whole step (the constant or
// its negation, above the constant's bits) is added in double precision: a
// whole count stays exact and needs no test of its own; a single-precision
// constant added or taken away is read from its bits.
inline F64 stepLocalFloat(VariableEntry *var, const CodeWord *at, const F64 *floats)
{
  F64 result;
  if (__builtin_expect(at[5] == WholeAdd, 1))
    result = var->fval + static_cast<F64>(static_cast<S32>(at[6] >> 32));
  else if (at[5] == SingleAdd)
    result = var->fval + static_cast<F64>(std::bit_cast<F32>(static_cast<U32>(at[6])));
  else if (at[5] == SingleSub)
    result = var->fval - static_cast<F64>(std::bit_cast<F32>(static_cast<U32>(at[6])));
  else
    result = floatArith(at[3], var->fval, floats[at[0]]);
  result = VariableEntry::keptNumber(result, var->ival);
  var->fval = result;
  return result;
}

// SaveVarFloat's store.
inline void storeFloat(VariableEntry *var, F64 number)
{
  if (!var)
    return;
  if (var->type == VariableEntry::TypeInternalFloat)
    var->fval = VariableEntry::keptNumber(number, var->ival);
  else
    var->setFloatNumber(number);
}

// TagToStr: the tagged text of the current string table as byte 1 and the
// network string table id. The id goes into the text's own slot when it fits
// in the 7 bytes a tagged slot is sure to have; otherwise (an id of six or
// more digits) the instruction keeps it in its operand word.
__attribute__((noinline)) void tagToString(CodeWord *code, U32 opStart, char *strings, U32 stringsSize)
{
  CodeWord &operand = code[opStart + 1];
  if (operand >> 32) {
    char text[16];
    dSprintf(text, sizeof(text), "\x01%u", static_cast<U32>(operand >> 32));
    gStringStack.setStringValue(text);
    return;
  }
  U32 offset = static_cast<U32>(operand);
  char *slot = strings + offset;
  if (slot[0] != 1) {
    Con::AddTaggedStringFn addTagged = Con::getAddTaggedStringHook();
    U32 id = addTagged ? addTagged(slot) : 0;
    if (!id) {
      // No table to register with: the text stands for itself.
      gStringStack.setStringValue(slot);
      return;
    }
    char text[16];
    dSprintf(text, sizeof(text), "\x01%u", id);
    U32 room = static_cast<U32>(dStrlen(slot)) + 1;
    if (room < 7)
      room = 7;
    if (room > stringsSize - offset)
      room = stringsSize - offset;
    if (dStrlen(text) + 1 > room) {
      operand |= static_cast<CodeWord>(id) << 32;
      gStringStack.setStringValue(text);
      return;
    }
    dStrcpy(slot, text);
  }
  if (code[opStart] == Op::TagToStr)
    code[opStart] = Op::LoadImmStr;
  gStringStack.setStringValue(slot);
}
// Where a run's parameters take their values from: the arguments a script
// caller popped (their starts stay on the string stack), or an argv, with
// the numbers of its integer arguments where a script call left them.
struct PoppedArgs {
  static bool number(U32 i, S32 &value)
  {
    const U64 number = gStringStack.poppedArg(i).number;
    value = ScriptStringStack::intOf(number);
    return ScriptStringStack::isIntText(number);
  }
  static void bindText(VariableEntry *var, U32 i)
  {
    const char *text = gStringStack.poppedArgText(i);
    var->setStringValue(text, gStringStack.readableAt(text));
  }
};
struct ArgvArgs {
  const char **argv;
  bool argInts;
  bool number(U32 i, S32 &value) const
  {
    const U64 number = gStringStack.mArgInts[i + 1];
    value = ScriptStringStack::intOf(number);
    return argInts && ScriptStringStack::isIntText(number);
  }
  void bindText(VariableEntry *var, U32 i) const
  {
    const char *text = argInts ? gStringStack.writeArgText(i + 1) : argv[i + 1];
    var->setStringValue(text, gStringStack.readableAt(text));
  }
};

template <class Args> __attribute__((always_inline)) inline void bindParameter(VariableEntry *var, const Args &args, U32 i)
{
  S32 value;
  if (args.number(i, value) && setLocalInt(var, value))
    return;
  args.bindText(var, i);
}

// A function's run begins: its frame, its slots cleared, and its parameters
// from the arguments, each in the slot the translation gave it ("%" names in
// order, a repeated name once). The next instruction's position.
template <class Args>
__attribute__((always_inline)) inline U32 enterFunction(CodeWord *code, U32 ip, StringTableEntry functionName, Namespace *ns, U32 argc,
                         const Args &args, LocalCache &locals, VariableEntry **slots)
{
  const CodeWord flag = code[ip + 3];
  const U32 paramCount = static_cast<U32>(code[ip + 5]);
  U32 used = argc ? argc - 1 : 0;
  if (used > paramCount)
    used = paramCount;
  VariableDictionary *frame = gEvalState.pushFrame(functionName, ns);
  const CodeWord *params = code + ip + 6;
  if (flag & PlainParams) {
    // Slot i is parameter i's, held by the frame until it is read by name.
    clearSlots(slots + used, bodySlots(flag) - used);
    frame->beginHolding();
    for (U32 i = 0; i < used; ++i) {
      VariableEntry *var = frame->holdEntry(wordName(params[i]));
      slots[i] = var;
      // A new "%" entry of the frame: an integer needs none of setLocalInt's tests.
      S32 value;
      if (args.number(i, value)) {
        var->type = VariableEntry::TypeInternalInt;
        var->ival = value;
        var->fval = value;
      } else {
        var->becomeText();
        args.bindText(var, i);
      }
    }
    return ip + paramCount + 6;
  }
  clearSlots(slots, bodySlots(flag));
  U32 slot = 0;
  for (U32 i = 0; i < used; ++i) {
    StringTableEntry param = wordName(params[i]);
    VariableEntry *var;
    if (param[0] == '$') {
      var = gEvalState.globalVars.add(param);
    } else {
      var = frame->addParameter(param);
      bool slotted = false;
      if (param[0] == '%') {
        bool repeated = false;
        for (U32 j = 0; j < i && !repeated; ++j)
          repeated = params[j] == params[i];
        slotted = !repeated && slot < NoSlot;
        if (slotted)
          slots[slot++] = var;
      }
      // A slotted parameter is found through its slot.
      if (!slotted)
        locals.remember(param, var);
    }
    bindParameter(var, args, i);
  }
  return ip + paramCount + 6;
}

// A plain call of a script function through a resolved call site, as
// callFunction would make it and leave it to the caller's loop; false where
// callFunction must decide (run.ip at the operands).
__attribute__((always_inline)) inline bool plainScriptCall(RunState &run, ScriptCall *call)
{
  const CodeWord *operands = run.code + run.ip;
  if ((operands[2] & (CallSiteResolved | 0xFF)) != CallSiteResolved || gExecDepth >= gLoopCallLimit)
    return false;
  const CodeBlock::CallSite *site = reinterpret_cast<const CodeBlock::CallSite *>(static_cast<uintptr_t>(operands[1]));
  NamespaceEntry *entry = site->entry;
  if (site->sequence != Namespace::getCacheSequence() || !entry || entry->mType != NamespaceEntry::ScriptFunctionType ||
      !entry->mFunctionOffset || !entry->mCode)
    return false;
  noteCallPosition(run);
  call->entry = entry;
  call->fnName = wordName(operands[0]);
  call->argc = gStringStack.popArgFrame() + 1;
  call->resultStart = gStringStack.mStart;
  call->restoreThis = false;
  run.ip += 3;
  return true;
}

// A method site whose kept object and entry still hold (the object's text
// aside), with a script function the caller's loop can run. The sequence
// also moves when the sim hooks are set: the object was found through
// Sim::findObject, which still finds objects.
inline bool methodSiteHolds(const CodeBlock::CallSite *site)
{
  const SimObject *object = site->object;
  const NamespaceEntry *entry = site->entry;
  return object && entry && gExecDepth < gLoopCallLimit &&
         site->objectSequence == Sim::getDictionarySequence() && site->sequence == Namespace::getCacheSequence() &&
         site->ns == object->getNamespace() && entry->mType == NamespaceEntry::ScriptFunctionType &&
         entry->mFunctionOffset && entry->mCode;
}

// text (in the string stack's buffer) is the site's kept object text, read
// a word at a time where the buffer has room behind it.
inline bool sameObjectText(const CodeBlock::CallSite *site, const char *text)
{
  static_assert(std::endian::native == std::endian::little);
  constexpr U32 Size = sizeof(site->objectText);
  const char *kept = site->objectText;
  const uintptr_t at = reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(gStringStack.mBuffer);
  if (at + Size > gStringStack.mBufferSize) {
    U32 i = 0;
    while (text[i] && text[i] == kept[i])
      ++i;
    return !text[i] && !kept[i];
  }
  static_assert(Size == 20);
  constexpr U64 Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
  // Two whole words and a part one, read as far as they are needed.
  for (U32 w = 0; w < 3; ++w) {
    U64 a = 0, b = 0;
    if (w < 2) {
      __builtin_memcpy(&a, text + w * 8, 8);
      __builtin_memcpy(&b, kept + w * 8, 8);
    } else {
      __builtin_memcpy(&a, text + 16, 4);
      __builtin_memcpy(&b, kept + 16, 4);
    }
    // The lowest zero byte of the kept word is found exactly: the words
    // must agree up to and including it.
    const U64 zeros = (b - Ones) & ~b & Highs;
    if (zeros) {
      const U64 upToZero = ((zeros & (0 - zeros)) << 1) - 1;
      return ((a ^ b) & upToZero) == 0;
    }
    if (a != b)
      return false;
  }
  // The kept text always ends within its array.
  return false;
}


// A method call on the object its site found last (its first argument's
// text is the one the site kept), to the same script function: made as
// callFunction would make it and left to the caller's loop; false where
// callFunction must decide (run.ip at the operands).
__attribute__((always_inline)) inline bool methodScriptCall(RunState &run, ScriptCall *call)
{
  const CodeWord *operands = run.code + run.ip;
  if ((operands[2] & (CallSiteResolved | 0xFF)) != (CallSiteResolved | 1))
    return false;
  CodeBlock::CallSite *site = reinterpret_cast<CodeBlock::CallSite *>(static_cast<uintptr_t>(operands[1]));
  if (!methodSiteHolds(site))
    return false;
  // An object named by the name that named it last is the same object.
  const U64 objectArg = gStringStack.frameArgNumber(0);
  if (!site->objectIdent || objectArg != ScriptStringStack::identText(site->objectIdent)) {
    const char *objectText = gStringStack.frameArgText(0);
    if (!objectText || !sameObjectText(site, objectText))
      return false;
    site->objectIdent = objectArg & ScriptStringStack::IdentText ? wordName(objectArg & ~ScriptStringStack::IdentText)
                                                                 : nullptr;
  }
  noteCallPosition(run);
  call->entry = site->entry;
  call->fnName = wordName(operands[0]);
  call->argc = gStringStack.popArgFrame() + 1;
  call->resultStart = gStringStack.mStart;
  call->savedThis = gEvalState.thisObject;
  call->restoreThis = true;
  gEvalState.thisObject = site->object;
  run.ip += 3;
  return true;
}

// The arguments of a DirectCall, read where their pushes would have read
// them: each as the value the push would have left on the string stack.
struct DirectArg {
  enum Kind : U8 { Int, Float, Text, Ident };
  Kind kind;
  S32 ival;
  F64 fval;
  const char *text;
  U32 len; // of an Ident
  char buffer[32];
  // A copy of a text that lives where the call may write (a bound
  // variable's, made in a return buffer); it grows as needed.
  char *copy;
  U32 copySize;

  void setCopy(const char *from)
  {
    const U32 size = static_cast<U32>(dStrlen(from)) + 1;
    if (size > copySize) {
      copy = static_cast<char *>(dRealloc(copy, size));
      copySize = size;
    }
    dMemcpy(copy, from, size);
    kind = Text;
    text = copy;
  }
};
DirectArg gDirectArgs[CodeBlock::DirectCall::MaxArgs];

// A push's argument as the push would leave it: a local's (LoadVarStr), a
// float, a text.
inline void directVariable(DirectArg &arg, VariableEntry *var)
{
  if (!var) {
    arg.kind = DirectArg::Text;
    arg.text = "";
  } else if (var->type == VariableEntry::TypeInternalInt) {
    arg.kind = DirectArg::Int;
    arg.ival = var->ival;
  } else if (var->type == VariableEntry::TypeInternalString) {
    arg.kind = DirectArg::Text;
    arg.text = var->getStringValue();
  } else if (var->type == VariableEntry::TypeInternalFloat) {
    // Its text as the variable makes it, in a buffer of the argument's own.
    ScriptNumbers::formatFloat(arg.buffer, static_cast<F32>(var->fval));
    arg.kind = DirectArg::Text;
    arg.text = arg.buffer;
  } else {
    arg.setCopy(var->getStringValue());
  }
}

// A parameter bound to the text of a float argument.
__attribute__((noinline)) void bindFloatText(VariableEntry *var, F64 value)
{
  char buffer[32];
  ScriptNumbers::formatFloat(buffer, value);
  var->setStringValue(buffer);
}

// A parameter bound to the text a push of a local that holds no integer
// leaves (directVariable's).
__attribute__((noinline)) void bindVariableText(VariableEntry *var, VariableEntry *from)
{
  if (!from) {
    var->setStringValue("");
  } else if (from->type == VariableEntry::TypeInternalFloat) {
    char buffer[32];
    ScriptNumbers::formatFloat(buffer, static_cast<F32>(from->fval));
    var->setStringValue(buffer);
  } else {
    var->setStringValue(from->getStringValue());
  }
}

// The direct call's arguments pushed as their pushes would have pushed them,
// for the call to be made the usual way; the string stack has room for them
// (the DirectCall form made sure before reading them).
__attribute__((noinline)) void pushDirectArgs(const CodeBlock::DirectCall &direct)
{
  gStringStack.pushFrame();
  for (U32 i = 0; i < direct.count; ++i) {
    const DirectArg &arg = gDirectArgs[i];
    if (arg.kind == DirectArg::Ident) {
      gStringStack.tryPushIdent(arg.text, arg.len);
      continue;
    }
    if (arg.kind == DirectArg::Int)
      gStringStack.setIntValue(arg.ival);
    else if (arg.kind == DirectArg::Float)
      gStringStack.setFloatValue(arg.fval);
    else
      gStringStack.setStringValue(arg.text);
    gStringStack.push();
  }
}

// A DirectCall of a native method on an object named by its id as a number,
// made at once (nativeMethodCall); false where nothing was done.
__attribute__((noinline)) bool directNativeCall(RunState &run, const CodeBlock::DirectCall &direct)
{
  return direct.count == 1 && gDirectArgs[0].kind == DirectArg::Int &&
         nativeMethodCall(run, direct.call + 1, gDirectArgs[0].ival);
}

// What a DirectCall's record keeps of its callee (direct.script) and its
// first argument (of kind first) as they bind (see DirectCall).
__attribute__((noinline)) void takeDirectCallee(const CodeWord *words, CodeBlock::DirectCall &direct, U32 first)
{
  const CodeWord *const firstAt = words + direct.operands[0];
  direct.stepSlot = first == XOp::PushLocalConstArith && static_cast<U32>(firstAt[5]) == WholeAdd
                        ? static_cast<U32>(firstAt[1])
                        : static_cast<U32>(NoSlot);
  direct.step = static_cast<S32>(firstAt[5] >> 32);
  const NamespaceEntry *const entry = direct.script;
  const CodeWord *const fn = entry->mCode->code + entry->mFunctionOffset;
  const U32 paramCount = static_cast<U32>(fn[5]);
  direct.bodyStart = entry->mFunctionOffset + paramCount + 6;
  direct.paramNames = fn + 6;
  direct.slotsPast = direct.count == paramCount ? bodySlots(fn[3]) - paramCount : CodeBlock::DirectCall::AnyCount;
}

// A DirectCall's record takes its resolved site's script entry, and for a
// method call the object the site's name found, while they are what a call
// made the usual way would find: false where they are not (the call is made
// the usual way, which resolves the site). The entry holds while the
// namespace cache sequence is the one given; the object while the sim's
// names and ids stay as they were and its namespace is the one the entry was
// found in (checked with each call). first is the first argument's kind.
__attribute__((always_inline)) inline bool keepDirectScript(const CodeWord *words, CodeBlock::DirectCall &direct,
                                                             U32 first, U32 sequence)
{
  const CodeWord *operands = words + direct.call + 1;
  const CodeWord callType = operands[2] & (CallSiteResolved | 0xFF);
  if ((callType | 1) != (CallSiteResolved | 1))
    return false;
  const CodeBlock::CallSite *site = reinterpret_cast<CodeBlock::CallSite *>(static_cast<uintptr_t>(operands[1]));
  if (!site->script || site->sequence != sequence)
    return false;
  SimObject *object = nullptr;
  if (callType != CallSiteResolved) {
    // The object named by the name that named it last (an Ident push's name
    // is its operand word), whose namespace gave the entry.
    object = site->object;
    if (first != XOp::PushIdent || !object || wordName(words[direct.operands[0]]) != site->objectIdent ||
        site->objectSequence != Sim::getDictionarySequence() || site->ns != object->getNamespace())
      return false;
    direct.objectSequence = site->objectSequence;
    direct.objectNamespace = site->ns;
  }
  direct.object = object;
  direct.script = site->script;
  direct.fnName = wordName(operands[0]);
  direct.scriptSequence = sequence;
  takeDirectCallee(words, direct, first);
  return true;
}

// A DirectCall made as plainScriptCall or methodScriptCall would make it,
// its arguments then bound by bindDirectArgs (none is read here): true, with
// frame the callee's frame-to-be (the callee is direct.script); false where
// the call must be made the usual way. The callee's parameters must be
// plain, so that each is a new entry of its own frame (the site's script).
// words is run.code, run.opStart at the call instruction. First is the
// first argument's kind (the DirectCall form's).
template <U32 First>
__attribute__((always_inline)) inline bool directScriptCall(RunState &run, const CodeWord *words,
                                                            CodeBlock::DirectCall &direct, ScriptCall *call,
                                                            VariableDictionary *&frame)
{
  VariableDictionary *const *const top = gEvalState.frameTop();
  VariableDictionary *const next = top[0];
  const U32 sequence = Namespace::getCacheSequence();
  if (__builtin_expect(direct.scriptSequence != sequence, 0) && !keepDirectScript(words, direct, First, sequence))
    return false;
  // The callee's frame one made before: its parameters are bound before it
  // is pushed, while the caller's frame still finds the arguments.
  if (gExecDepth >= gLoopCallLimit || !next)
    return false;
  SimObject *const object = direct.object;
  if (__builtin_expect(!object, 1)) {
    call->restoreThis = false;
  } else {
    // The sequence also moves when the sim hooks are set: the object was
    // found through Sim::findObject, which still finds objects.
    if (direct.objectSequence != Sim::getDictionarySequence() || direct.objectNamespace != object->getNamespace())
      return false;
    call->savedThis = gEvalState.thisObject;
    call->restoreThis = true;
    gEvalState.thisObject = object;
  }
  // The caller's frame notes the call's position (noteCallPosition).
  if (VariableDictionary *const caller = top[-1]) {
    caller->code = run.block;
    caller->ip = run.opStart;
  }
  call->entry = direct.script;
  call->fnName = direct.fnName;
  // The string stack is left as the popped arguments would leave it
  // (emptyTop) once the arguments are bound (nothing before reads it).
  call->resultStart = gStringStack.mStart;
  run.ip = direct.call + 4;
  frame = next;
  return true;
}

// One nesting level's run record, in a preallocated array indexed by the
// level: the loop works through the running level's record, a script call
// fills the record above and the loop switches to it, a return switches
// back. What the level keeps of its own run stays in its record while the
// levels above run; only the running instruction's current variable is
// kept aside.
struct RunLevel {
  RunState run;
  // The constants of the running code and its locals.
  char *strings;
  U32 stringsSize;
  const F64 *floats;
  LocalCache locals;
  SimObject *curObject;
  StringTableEntry curField;
  // The current variable, kept while a level above runs.
  VariableEntry *curVar;
  VariableEntry *slots[MaxLocalSlots];
  // Set when a script call run by the loop entered this level: the call,
  // and what the level's end gives back as a nested run would (its string
  // start is the call's result start).
  ScriptCall call;
  U32 entryIntTop, entryFloatTop, entryStarts, entryFrames;
  CodeBlock *previousBlock;
  // The callee the record's run and constants were last filled for
  // (fillLevel), under that namespace cache sequence: while both hold, a
  // call of it sets only what each call sets. Null where the record's run
  // was set otherwise.
  const NamespaceEntry *filledFor;
  U32 filledSequence;
  // Of filledFor's code: its first instruction, its parameter count and
  // names, the slots its body uses.
  U32 entryIp;
  U32 paramCount;
  U32 bodySlotCount;
  const CodeWord *paramNames;
  // The caller's field index.
  char fieldIndex[256];

  // The caller's field index kept.
  void keepCaller(const char *index);
  void restoreFieldIndex(char *index) const;
};
enum : U8 {
  // The callee's code is in another block.
  OtherBlock = 1,
  // The debugger keeps a stack frame for the callee.
  DebuggerFrame = 2,
  // The caller had a field index.
  FieldIndex = 4,
  // The console trace went on while the level ran (setTrace).
  TraceExit = 8,
  // A run of exec's own level (enterBaseLevel): its end is the run's.
  BaseLevel = 16,
};
// A level's end has more to do than its frame: it aborted, has extra flags or
// is a run's base level.
inline bool levelStops(const RunState &run)
{
  static_assert(offsetof(RunState, extra) == offsetof(RunState, abort) + 1);
  U16 both;
  __builtin_memcpy(&both, reinterpret_cast<const char *>(&run) + offsetof(RunState, abort), sizeof(both));
  return both != 0;
}
inline void RunLevel::keepCaller(const char *index)
{
  run.extra = 0;
  if (index[0]) {
    run.extra = FieldIndex;
    dStrcpy(fieldIndex, index);
  }
}
inline void RunLevel::restoreFieldIndex(char *index) const
{
  if (run.extra & FieldIndex)
    dStrcpy(index, fieldIndex);
  else
    index[0] = 0;
}
// One per nesting level (a run of exec takes the level gExecDepth names
// while it runs, the script calls its loop runs those above).
RunLevel gLevels[MaxExecDepth + 2];
// Each level's record holds its level's row of the locals' cache, set
// before the first run of exec uses a level.
__attribute__((noinline)) void setLevelRows()
{
  static bool set = false;
  if (set)
    return;
  for (U32 i = 0; i < MaxExecDepth + 2; ++i)
    gLevels[i].locals.row = &LocalCache::sRows[i];
  set = true;
}

// A callee in another block: that block is held and current while it runs.
__attribute__((noinline)) void enterOtherBlock(RunLevel &inner, CodeBlock *block)
{
  inner.run.extra |= OtherBlock;
  block->incRefCount();
  inner.previousBlock = CodeBlock::smCurrentCodeBlock;
  CodeBlock::smCurrentCodeBlock = block;
  if (block->name) {
    Con::gCurrentFile = block->name;
    Con::gCurrentRoot = block->modPath;
  }
}

// The callee's run ends as a nested run would: its stacks left as it found
// them when it ended early, its frames popped, its exit traced, its block
// left. The nesting level is the caller's after it.
__attribute__((noinline)) void leaveInnerCall(RunLevel &inner, RunState &callee, const ScriptDebuggerHooks &debugger)
{
  if (callee.abort) {
    gIntTop = inner.entryIntTop;
    gFloatTop = inner.entryFloatTop;
    gStringStack.mNumFrames = inner.entryFrames;
    gStringStack.mStartStackSize = inner.entryStarts;
    gStringStack.mStart = inner.call.resultStart;
    gStringStack.setStringValue("");
    if (callee.newObject && !callee.newObject->isProperlyAdded())
      delete callee.newObject;
    // The level's record is clean for the next call (see enterLevel).
    callee.abort = false;
  }
  gExecDepth--;
  if ((inner.run.extra & DebuggerFrame) && debugger.popStackFrame)
    debugger.popStackFrame();
  gEvalState.popFrame();
  if (gEvalState.tracing())
    traceExit(callee.functionName, callee.thisNamespace, inner.call.entry->mPackage, gStringStack.getStringValue());
  if (inner.run.extra & OtherBlock) {
    CodeBlock::smCurrentCodeBlock = inner.previousBlock;
    if (inner.previousBlock && inner.previousBlock->name) {
      Con::gCurrentFile = inner.previousBlock->name;
      Con::gCurrentRoot = inner.previousBlock->modPath;
    }
    callee.block->decRefCount();
  }
}


// The handlers' shared work (the loop's handlers are in compiledEvalOps.inc
// and compiledEvalJoinedOps.inc).

// FuncDecl at its operands: the function declared (not in no-calls mode);
// the position after its body.
inline U32 declareFunction(RunState &run, U32 at)
{
  const CodeWord *words = run.code;
  if (!run.noCalls) {
    Namespace::unlinkPackages();
    Namespace *ns = Namespace::find(wordName(words[at + 1]), wordName(words[at + 2]));
    ns->addScriptFunction(wordName(words[at]), run.block, static_cast<U32>(words[at + 3]) != 0 ? at : 0);
    Namespace::relinkPackages();
  }
  return static_cast<U32>(words[at + 4]);
}

// LoadVarInt's reading: unbound entries hold their numbers; bound ones read
// the native variable.
inline S64 intReading(VariableEntry *var) { return !var ? 0 : var->type < 0 ? var->ival : var->getIntValue(); }
// The argument PushLocalConstIntOp (its operands at) makes of the local var:
// the 32-bit integer whose text IntToStr gives.
__attribute__((always_inline)) inline S32 localConstIntArg(const CodeWord *at, VariableEntry *var)
{
  const S64 left = intReading(var), constant = static_cast<U32>(at[0]);
  return static_cast<S32>(at[4] == Op::BitAnd ? left & constant : intArith(at[4], left, constant));
}

// "%s = %s @ constant" after LoadVarStr (next its following words) appends to
// the variable's own text; the string top still ends as the joined text.
inline bool appendConstant(VariableEntry *var, const CodeWord *next, const char *strings)
{
  if (!var || var->type != VariableEntry::TypeInternalString || next[0] != Op::AdvanceStr ||
      next[1] != Op::LoadImmStr || next[3] != Op::RewindStr || next[4] != Op::SetCurVarCreate ||
      wordName(next[5]) != var->name || next[6] != Op::SaveVarStr ||
      gStringStack.mStartStackSize >= ScriptStringStack::MaxStackDepth)
    return false;
  const U32 len = var->appendStringValue(strings + next[2]);
  gStringStack.setStringValue(var->sval, len);
  return true;
}

// LoadField*'s text of the current field ("" without one); a getter may run
// script, so the tops are stored around it.
__attribute__((always_inline)) inline const char *fieldText(SimObject *object, StringTableEntry field, const char *index, U32 &itop, U32 &ftop)
{
  if (!object || !field)
    return "";
  gIntTop = itop, gFloatTop = ftop;
  const char *text = getObjectField(object, field, index[0] ? index : nullptr);
  itop = gIntTop, ftop = gFloatTop;
  return text ? text : "";
}

// SaveField*: the string top stored in the current field.
__attribute__((always_inline)) inline void setField(SimObject *object, StringTableEntry field, const char *index, U32 &itop, U32 &ftop)
{
  if (!object || !field)
    return;
  gIntTop = itop, gFloatTop = ftop;
  const char *value = gStringStack.getStringValue();
  setObjectField(object, field, index[0] ? index : nullptr, value, gStringStack.mLen);
  itop = gIntTop, ftop = gFloatTop;
}

// Break (at opStart): the debugger told where it stopped; the opcode the
// breakpoint saved, which runs in its place.
__attribute__((noinline)) U32 breakHere(RunState &run, U32 opStart, const ScriptDebuggerHooks &debugger)
{
  if (VariableDictionary *frame = gEvalState.getCurrentFrame()) {
    frame->code = run.block;
    frame->ip = opStart;
  }
  U32 line, saved;
  run.block->findBreakLine(opStart, line, saved);
  if (line && debugger.executionStopped)
    debugger.executionStopped(run.block, line);
  return saved == Op::Break ? static_cast<U32>(Op::Invalid) : saved;
}

// A SaveVarFloat into a slotted local: one holding a float already takes it
// in one store.
inline VariableEntry *storeLocalFloat(VariableEntry **slots, CodeWord slotWord, CodeWord nameWord, LocalCache &locals,
                                      F64 value)
{
  VariableEntry *var = slots[static_cast<U32>(slotWord)];
  if (__builtin_expect(var && var->type == VariableEntry::TypeInternalFloat, 1)) {
    var->fval = VariableEntry::keptNumber(value, var->ival);
    return var;
  }
  var = slotVariable(slots, slotWord, nameWord, locals, true);
  storeFloat(var, value);
  return var;
}

// A string test whose value the code at target makes again the same way
// (length words, reading only, with nothing run in between) may go on past
// it with the value it has. Not while undefined variables warn (each making
// warns), nor where the debugger has a break there.
inline bool canSkipValue(const CodeWord *words, U32 target, CodeWord length)
{
  return length && !Con::gWarnUndefinedVariables && words[target] != Op::Break;
}
// Where a failed string test goes on: past the value, or at target with the
// top cleared as CompareStr leaves it.
inline U32 afterFailedTest(const CodeWord *words, U32 target, CodeWord length)
{
  if (canSkipValue(words, target, length))
    return target + static_cast<U32>(length);
  clearStrTop();
  return target;
}

// Where JumpIfNotStrConst (at pc) goes: on past it when the top equals
// constant (the top then cleared), else to its target or past the value of
// the test there.
inline U32 afterStrConstTest(const CodeWord *words, U32 pc, const char *constant)
{
  if (!strTopEquals(constant))
    return afterFailedTest(words, static_cast<U32>(words[pc + 4]), words[pc]);
  clearStrTop();
  return pc + 5;
}

// The element of the LocalElement forms (at their operands: the array's name,
// then the index local's name and slot), its joined name on the top where
// named.
inline VariableEntry *localElementAt(const CodeWord *at, VariableEntry **slots, LocalCache &locals, bool create,
                                     bool named)
{
  VariableEntry *index = slotVariable(slots, at[4], at[3], locals, false);
  VariableEntry *var = localElement(wordName(at[0]), index, locals, create);
  if (named)
    setJoinedName(wordName(at[0]), index);
  return var;
}

// A local element takes an integer itself, as a local given its text does.
inline void storeIntElement(VariableEntry *var, S32 value)
{
  if (!var || !setLocalInt(var, value))
    storeInt(var, value);
}

// LocalConstElementStore at its operands: with room and a local holding a
// number whose sum with the constant is a whole index below a million, the
// element found by the number.
struct FoundElement {
  bool found;
  VariableEntry *var;
};
inline FoundElement constIndexElement(const CodeWord *at, VariableEntry **slots, const F64 *floats, LocalCache &locals,
                                      bool room)
{
  const VariableEntry *local = slots[static_cast<U32>(at[4])];
  if (!__builtin_expect(local && local->type < 0 && room, 1))
    return {false, nullptr};
  const F64 value = floatArith(at[7], local->fval, floats[at[3]]);
  if (!(value > -1e6 && value < 1e6))
    return {false, nullptr};
  const S32 index = static_cast<S32>(value);
  if (static_cast<F64>(index) != value || (!index && std::signbit(value)))
    return {false, nullptr};
  return {true, indexedElement(wordName(at[0]), index, locals, true)};
}

// A local holding an integer with a whole step (WholeAdd above it, see
// ReturnLocalConstArith): the sum where it is below a million either way,
// whose text is the float sum's "%g" text.
inline bool wholeSum(const VariableEntry *var, CodeWord step, S32 &sum)
{
  if (static_cast<U32>(step) != WholeAdd || !var || var->type != VariableEntry::TypeInternalInt)
    return false;
  const S64 result = static_cast<S64>(var->ival) + static_cast<S32>(step >> 32);
  sum = static_cast<S32>(result);
  return result > -1000000 && result < 1000000;
}

// SaveVarStr of a local (slotWord its slot): an unbound local takes an
// integer's text as the integer (setLocalInt; a slotted entry is a "%"
// name's, a global takes the text).
inline void saveLocalText(VariableEntry *var, CodeWord slotWord)
{
  S32 value;
  if (!var)
    return;
  if (gStringStack.getTopInt(value) && var->type < 0 && (static_cast<U32>(slotWord) < NoSlot || var->name[0] != '$')) {
    var->type = VariableEntry::TypeInternalInt;
    var->ival = value;
    var->fval = value;
  } else {
    var->setStringValue(gStringStack.getStringValue());
  }
}

// The AppendLocal forms keep a long text in the variable.
inline bool appendsLong(const VariableEntry *var)
{
  return var && var->type == VariableEntry::TypeInternalString && var->textLen > VariableEntry::MaxNumericTextLength;
}

// Room for the pushes a DirectCall stands for.
inline bool directRoom(const CodeBlock::DirectCall &direct, U32 itop, U32 ftop)
{
  // The three below one power of two: none has a bit at or above it.
  static_assert((ScriptStringStack::MaxStackDepth & (ScriptStringStack::MaxStackDepth - 1)) == 0);
  static_assert(static_cast<U32>(ScriptStringStack::MaxStackDepth) == static_cast<U32>(MaxStackSize));
  return ((gStringStack.mStartStackSize + direct.count + 1) | (gStringStack.mNumFrames + 1) | (itop + 2) | (ftop + 2)) <
         ScriptStringStack::MaxStackDepth;
}

// A DirectCall's arguments read where their pushes would read them; the
// current variable as the last of them leaves it.
__attribute__((always_inline)) inline VariableEntry *readDirectArgs(const CodeBlock::DirectCall &direct,
                                                                    const CodeWord *words, VariableEntry **slots,
                                                                    LocalCache &locals, const F64 *floats,
                                                                    const char *strings, VariableEntry *curVar)
{
  for (U32 i = 0; i < direct.count; ++i) {
    const CodeWord *const at = words + direct.operands[i];
    DirectArg &arg = gDirectArgs[i];
    switch (direct.kinds[i]) {
    case XOp::PushLocalConstArith: {
      const LocalFloat local = localFloat(slots, at[1], at[2], locals, false);
      curVar = local.var;
      // An integer's sum is read as the float's would be.
      if (wholeSum(local.var, at[5], arg.ival)) {
        arg.kind = DirectArg::Int;
        break;
      }
      const F64 constant = floats[at[0]];
      arg.kind = DirectArg::Float;
      arg.fval = at[4] == Op::Sub ? local.value - constant : floatArith(at[4], local.value, constant);
      break;
    }
    case XOp::PushLocalConstIntOp:
      curVar = slotVariable(slots, at[1], at[2], locals, false);
      arg.kind = DirectArg::Int;
      arg.ival = localConstIntArg(at, curVar);
      break;
    case XOp::PushLocalStr:
      curVar = slotVariable(slots, at[1], at[0], locals, false);
      directVariable(arg, curVar);
      break;
    case XOp::PushIdent:
      arg.kind = DirectArg::Ident;
      arg.text = wordName(at[0]);
      arg.len = static_cast<U32>(at[1]);
      break;
    default:
      arg.kind = DirectArg::Text;
      arg.text = strings + at[0];
      break;
    }
  }
  return curVar;
}

// One argument of a DirectCall (its push's form kind, its operands at) read
// as readDirectArgs reads it and bound to var (null: no parameter takes it)
// as a pushed argument would be bound (enterFunction); var comes from
// holdEntry. The caller's level holds the argument's local and
// constants. The current variable as the argument leaves it.
__attribute__((always_inline)) inline VariableEntry *bindDirectArg(U32 kind, const CodeWord *at, VariableEntry *var,
                                                                   RunLevel &caller, VariableEntry *curVar)
{
  switch (kind) {
  case XOp::PushLocalConstArith: {
    // A slotted local holding an integer with a whole step: as below, read once.
    VariableEntry *const held = caller.slots[static_cast<U32>(at[1])];
    S32 value;
    if (__builtin_expect(held && held->type == VariableEntry::TypeInternalInt, 1) && wholeSum(held, at[5], value)) {
      curVar = held;
      if (var) {
        var->type = VariableEntry::TypeInternalInt;
        var->ival = value;
        var->fval = value;
      }
      break;
    }
    const LocalFloat local = localFloat(caller.slots, at[1], at[2], caller.locals, false);
    curVar = local.var;
    if (!var)
      break;
    if (wholeSum(local.var, at[5], value)) {
      var->type = VariableEntry::TypeInternalInt;
      var->ival = value;
      var->fval = value;
      break;
    }
    const F64 constant = caller.floats[at[0]];
    const F64 result = at[4] == Op::Sub ? local.value - constant : floatArith(at[4], local.value, constant);
    if (ScriptStringStack::isSmallWhole(result, value)) {
      var->type = VariableEntry::TypeInternalInt;
      var->ival = value;
      var->fval = value;
    } else {
      var->becomeText();
      bindFloatText(var, result);
    }
    break;
  }
  case XOp::PushLocalConstIntOp:
    curVar = slotVariable(caller.slots, at[1], at[2], caller.locals, false);
    if (var) {
      const S32 value = localConstIntArg(at, curVar);
      var->type = VariableEntry::TypeInternalInt;
      var->ival = value;
      var->fval = value;
    }
    break;
  case XOp::PushLocalStr: {
    VariableEntry *const from = slotVariable(caller.slots, at[1], at[0], caller.locals, false);
    curVar = from;
    if (!var)
      break;
    if (from && from->type == VariableEntry::TypeInternalInt) {
      var->type = VariableEntry::TypeInternalInt;
      var->ival = from->ival;
      var->fval = from->ival;
    } else {
      var->becomeText();
      bindVariableText(var, from);
    }
    break;
  }
  case XOp::PushIdent:
    if (var)
      var->setTextOfLength(wordName(at[0]), static_cast<U32>(at[1]));
    break;
  default:
    if (var) {
      var->becomeText();
      var->setStringValue(caller.strings + at[0]);
    }
    break;
  }
  return curVar;
}

// A DirectCall's arguments read as readDirectArgs reads them, each bound at
// once to its parameter in the callee's frame-to-be (frame, not yet pushed:
// the caller's frame still finds names without a slot) by bindDirectArg;
// the callee's slots cleared past them. The first argument's kind is the
// DirectCall form's (First), the others' are read. The current variable as
// the last argument leaves it.
template <U32 First>
__attribute__((noinline)) VariableEntry *bindDirectArgsAnyCount(const CodeBlock::DirectCall &direct,
                                                         const CodeWord *words, RunLevel &caller,
                                                         VariableEntry *curVar, const RunLevel &callee,
                                                         VariableDictionary *frame, VariableEntry **calleeSlots)
{
  const CodeWord *const names = callee.paramNames;
  const U32 paramCount = callee.paramCount;
  const U32 count = direct.count;
  const U32 used = count < paramCount ? count : paramCount;
  clearSlots(calleeSlots + used, callee.bodySlotCount - used);
  // Every DirectCall has its first argument. The frame holds the parameters
  // until it is read by name.
  frame->beginHolding();
  VariableEntry *var = nullptr;
  if (used) {
    var = frame->holdEntry(wordName(names[0]));
    calleeSlots[0] = var;
  }
  curVar = bindDirectArg(First, words + direct.operands[0], var, caller, curVar);
  for (U32 i = 1; i < count; ++i) {
    var = nullptr;
    if (i < used) {
      var = frame->holdEntry(wordName(names[i]));
      calleeSlots[i] = var;
    }
    curVar = bindDirectArg(direct.kinds[i], words + direct.operands[i], var, caller, curVar);
  }
  return curVar;
}

// bindDirectArgs for a call of as many arguments as its callee's parameters,
// where bindDirectArgsAnyCount takes the others.
template <U32 First>
__attribute__((always_inline)) inline VariableEntry *bindDirectArgs(const CodeBlock::DirectCall &direct,
                                                                    const CodeWord *words, RunLevel &caller,
                                                                    VariableEntry *curVar,
                                                                    const RunLevel &callee,
                                                                    VariableDictionary *frame,
                                                                    VariableEntry **calleeSlots)
{
  static_assert(static_cast<U32>(CodeBlock::DirectCall::MaxArgs) <= static_cast<U32>(VariableDictionary::ChainedEntriesLimit));
  const U32 slotsPast = direct.slotsPast;
  if (__builtin_expect(slotsPast == CodeBlock::DirectCall::AnyCount, 0))
    return bindDirectArgsAnyCount<First>(direct, words, caller, curVar, callee, frame, calleeSlots);
  const U32 count = direct.count;
  const CodeWord *const names = direct.paramNames;
  clearSlots(calleeSlots + count, slotsPast);
  VariableEntry *var = frame->holdFirstEntry(wordName(names[0]));
  calleeSlots[0] = var;
  bool bound = false;
  if constexpr (First == XOp::PushLocalConstArith) {
    // A local holding an integer with a whole step (stepSlot): bindDirectArg's
    // first way, read from the record.
    VariableEntry *const held = caller.slots[direct.stepSlot];
    if (__builtin_expect(held && held->type == VariableEntry::TypeInternalInt, 1)) {
      const S64 sum = static_cast<S64>(held->ival) + direct.step;
      if (sum > -1000000 && sum < 1000000) {
        curVar = held;
        var->type = VariableEntry::TypeInternalInt;
        var->ival = static_cast<S32>(sum);
        var->fval = static_cast<S32>(sum);
        bound = true;
      }
    }
  }
  if (!bound)
    curVar = bindDirectArg(First, words + direct.operands[0], var, caller, curVar);
  if (count < 2)
    return curVar;
  // The second on its own: a method's first after its object.
  var = frame->holdEntry(wordName(names[1]));
  calleeSlots[1] = var;
  curVar = bindDirectArg(direct.kinds[1], words + direct.operands[1], var, caller, curVar);
  for (U32 i = 2; i < count; ++i) {
    var = frame->holdEntry(wordName(names[i]));
    calleeSlots[i] = var;
    curVar = bindDirectArg(direct.kinds[i], words + direct.operands[i], var, caller, curVar);
  }
  return curVar;
}

// The record's run and constants as entry's code gives them (what stays
// the same from one call of it to the next).
__attribute__((noinline)) void fillLevel(RunLevel &callee, const NamespaceEntry *entry)
{
  CodeBlock *block = entry->mCode;
  RunState &run = callee.run;
  run.block = block;
  run.code = block->code;
  run.thisNamespace = entry->mNamespace;
  callee.strings = block->functionStrings;
  callee.stringsSize = block->functionStringsSize;
  callee.floats = block->functionFloats;
  const CodeWord *const fn = block->code + entry->mFunctionOffset;
  callee.entryIp = entry->mFunctionOffset;
  callee.paramCount = static_cast<U32>(fn[5]);
  callee.bodySlotCount = bodySlots(fn[3]);
  callee.paramNames = fn + 6;
  callee.filledFor = entry;
  callee.filledSequence = Namespace::getCacheSequence();
}

// The record filled for the callee of its call (entry). A definition or a
// package change moves the namespace cache sequence, which fills it again.
__attribute__((always_inline)) inline void fillLevelFor(RunLevel &callee, const NamespaceEntry *entry,
                                                        U32 sequence = Namespace::getCacheSequence())
{
  if (__builtin_expect(callee.filledFor != entry || callee.filledSequence != sequence, 0))
    fillLevel(callee, entry);
}

// The level above caller taken by the script call in its record (callee,
// filled for it by fillLevelFor): its run, its block held where it is
// another, its stacks' entry state, its locals' cache emptied. The frame and
// the nesting level are left to the caller. intTop and floatTop are the
// stacks' tops.
__attribute__((always_inline)) inline void enterLevel(RunLevel &callee, const RunLevel &caller, U32 intTop,
                                                      U32 floatTop)
{
  RunState &run = callee.run;
  CodeBlock *block = run.block;
  // A call within one block keeps the block's reference and current file as
  // they are.
  if (block != caller.run.block)
    enterOtherBlock(callee, block);
  gStringStack.clearFunctionOffset();
  callee.entryIntTop = intTop;
  callee.entryFloatTop = floatTop;
  callee.entryStarts = gStringStack.mStartStackSize;
  callee.entryFrames = gStringStack.mNumFrames;
  // What a level's run leaves set besides these is set back where it is
  // set (abort when the level ends, noCalls and its object when a run of
  // exec leaves its base level). Its position is set by what reads it (a
  // call, a message).
  run.functionName = callee.call.fnName;
  run.newObject = nullptr;
  callee.curObject = nullptr;
  callee.curField = nullptr;
  // The level's row (setLevelRows), as LocalCache::fresh(gExecDepth + 1) gives it.
  callee.locals.empty();
}

// The debugger's frame of a level entered, and the nesting level the callee's.
__attribute__((always_inline)) inline void enterDepth(RunLevel &callee, const ScriptDebuggerHooks &debugger)
{
  if (debugger.pushStackFrame) {
    callee.run.extra |= DebuggerFrame;
    debugger.pushStackFrame();
  }
  gExecDepth++;
}

// The callee of callee.call entered above caller: its level, its frame with
// its arguments. The callee's first instruction.
__attribute__((always_inline)) inline U32 enterInnerCall(RunLevel &callee, const RunLevel &caller,
                                                         const ScriptDebuggerHooks &debugger)
{
  fillLevelFor(callee, callee.call.entry);
  enterLevel(callee, caller, gIntTop, gFloatTop);
  callee.run.ip = callee.run.opStart = callee.entryIp;
  const U32 pc = enterFunction(callee.run.code, callee.run.ip, callee.call.fnName, callee.run.thisNamespace,
                               callee.call.argc, PoppedArgs{}, callee.locals, callee.slots);
  enterDepth(callee, debugger);
  return pc;
}

// As enterInnerCall for a callee whose parameters bindDirectArgs bound in
// frame, the next frame, which it pushes now (its record filled for it);
// the stack tops as enterLevel takes them. bodyStart is the callee's first
// instruction past its parameters, which it returns.
__attribute__((always_inline)) inline U32 enterBoundCall(RunLevel &callee, const RunLevel &caller,
                                                         VariableDictionary *frame, U32 intTop, U32 floatTop,
                                                         U32 bodyStart)
{
  enterLevel(callee, caller, intTop, floatTop);
  gEvalState.pushNextFrame(frame, callee.call.fnName, callee.run.thisNamespace);
  // No debugger keeps frames (gLoopCallLimit).
  gExecDepth++;
  return bodyStart;
}

// feedIntResult with the stack tops in registers: 1 when it fed the
// conversion (done), else 0.
__attribute__((always_inline)) inline U32 feedIntResult(CodeWord next, S32 value, U32 &itop, U32 &ftop, S64 *ints,
                                                        F64 *flts)
{
  if (next == Op::StrToFloat && ftop + 1 < MaxStackSize) {
    flts[++ftop & (MaxStackSize - 1)] = static_cast<F64>(static_cast<F32>(value));
    return 1;
  }
  if (next == Op::StrToInt && itop + 1 < MaxStackSize) {
    ints[++itop & (MaxStackSize - 1)] = static_cast<U32>(value);
    return 1;
  }
  return 0;
}

// What a run of exec starts with and must leave as it found: the stacks,
// the frames it pushed, the current block.
struct RunStart {
  RunState run;
  bool fromScriptCall = false;
  U32 intTop = 0, floatTop = 0, stringStart = 0, stringStarts = 0, stringFrames = 0;
  bool pushedFrame = false, debuggerFrame = false;
  CodeBlock *previousBlock = nullptr;
  char *strings = nullptr;
  U32 stringsSize = 0;
  const F64 *floats = nullptr;
};

// The run begun: its frame (with a function's arguments) and the block made
// current; false when nesting is too deep (reported, nothing run).
__attribute__((noinline)) bool beginRun(RunStart &start, CodeBlock *block, U32 argc, const char **argv, StringTableEntry packageName,
              S32 setFrame, LocalCache &locals, const ScriptDebuggerHooks &debugger)
{
  RunState &run = start.run;
  // Only the run a script call starts has numbers for its arguments.
  start.fromScriptCall = gCallArgInts;
  bool argInts = gCallArgInts;
  gCallArgInts = false;
  block->incRefCount();
  // Nesting is bounded by count and by the stack left, whichever ends first
  // (frames are larger in sanitizer builds).
  if (gExecDepth >= MaxExecDepth || Platform::getStackBytesLeft() < MinStackBytesLeft) {
    Con::errorf("%s: too many nested script runs (%d); not run.", run.functionName ? run.functionName : "<input>",
                static_cast<S32>(MaxExecDepth));
    block->decRefCount();
    gStringStack.setStringValue("");
    return false;
  }
  if (run.noCalls) {
    gNoCallsRuns++;
    setLoopCallLimit();
  }
  gStringStack.clearFunctionOffset();
  start.intTop = gIntTop, start.floatTop = gFloatTop;
  start.stringStart = gStringStack.mStart, start.stringStarts = gStringStack.mStartStackSize;
  start.stringFrames = gStringStack.mNumFrames;
  locals = LocalCache::fresh(gExecDepth + 1);
  if (argv) {
    if (gEvalState.tracing()) {
      U32 paramCount = static_cast<U32>(run.code[run.ip + 5]);
      U32 used = argc ? argc - 1 : 0;
      if (used > paramCount)
        used = paramCount;
      // What the trace prints may run script, which reuses the numbers.
      if (start.fromScriptCall)
        gStringStack.writeArgTexts(used + 1);
      argInts = false;
      traceEntry(run.functionName, run.thisNamespace, packageName, used, argv);
    }
    run.ip = enterFunction(run.code, run.ip, run.functionName, run.thisNamespace, argc, ArgvArgs{argv, argInts},
                           locals, gLevels[gExecDepth + 1].slots);
    start.pushedFrame = true;
    start.strings = block->functionStrings;
    start.stringsSize = block->functionStringsSize;
    start.floats = block->functionFloats;
  } else {
    clearSlots(gLevels[gExecDepth + 1].slots, MaxLocalSlots);
    start.strings = block->globalStrings;
    start.stringsSize = block->globalStringsSize;
    start.floats = block->globalFloats;
    if (setFrame < 0) {
      gEvalState.pushFrame(nullptr, nullptr);
      start.pushedFrame = true;
    } else if (!gEvalState.stack.empty()) {
      S32 index = gEvalState.stack.size() - 1 - setFrame;
      gEvalState.pushFrameRef(index < 0 ? 0 : index);
      start.pushedFrame = true;
    }
  }
  if (setFrame < 0 && debugger.pushStackFrame) {
    debugger.pushStackFrame();
    start.debuggerFrame = true;
  }
  start.previousBlock = CodeBlock::smCurrentCodeBlock;
  CodeBlock::smCurrentCodeBlock = block;
  if (block->name) {
    Con::gCurrentFile = block->name;
    Con::gCurrentRoot = block->modPath;
  }
  gExecDepth++;
  if (gExecDepth == 1) {
    if (!++gArrayNames.generation)
      gArrayNames.generation = 1;
    setLevelRows();
  }
  return true;
}

// The run ended: a run that ended early leaves the stacks as it found them
// (its result empty); its frames popped, top-level code's constants freed,
// the block before it current again. The result.
__attribute__((noinline)) const char *endRun(RunStart &start, CodeBlock *block, bool isFunction, StringTableEntry packageName,
                   const ScriptDebuggerHooks &debugger)
{
  RunState &run = start.run;
  if (run.abort) {
    gIntTop = start.intTop;
    gFloatTop = start.floatTop;
    gStringStack.mNumFrames = start.stringFrames;
    gStringStack.mStartStackSize = start.stringStarts;
    gStringStack.mStart = start.stringStart;
    gStringStack.setStringValue("");
    if (run.newObject && !run.newObject->isProperlyAdded() && run.newObject != run.noCallsObject)
      delete run.newObject;
  }
  gExecDepth--;
  if (start.debuggerFrame && debugger.popStackFrame)
    debugger.popStackFrame();
  if (start.pushedFrame)
    gEvalState.popFrame();
  if (!isFunction) {
    // Top-level code runs once.
    dFree(block->globalStrings);
    dFree(block->globalFloats);
    block->globalStrings = nullptr;
    block->globalFloats = nullptr;
    block->globalStringsSize = 0;
    block->globalFloatsCount = 0;
  } else if (gEvalState.tracing()) {
    traceExit(run.functionName, run.thisNamespace, packageName, gStringStack.getStringValue());
  }
  CodeBlock::smCurrentCodeBlock = start.previousBlock;
  if (start.previousBlock && start.previousBlock->name) {
    Con::gCurrentFile = start.previousBlock->name;
    Con::gCurrentRoot = start.previousBlock->modPath;
  }
  if (run.noCalls) {
    dropNoCallsObject(run);
    gNoCallsRuns--;
    setLoopCallLimit();
  }
  block->decRefCount();
  return start.fromScriptCall ? gStringStack.getTopPosition() : gStringStack.getStringValue();
}

// The level of a run begun (its record, gExecDepth's) with the run's state.
RunLevel *enterBaseLevel(const RunStart &start, const LocalCache &locals)
{
  RunLevel *level = &gLevels[gExecDepth];
  level->run = start.run;
  level->run.extra = BaseLevel;
  level->strings = start.strings;
  level->stringsSize = start.stringsSize;
  level->floats = start.floats;
  level->locals = locals;
  level->curObject = nullptr;
  level->curField = nullptr;
  level->filledFor = nullptr;
  return level;
}

} // namespace

void CodeBlock::countJoinedForms(U32 *counts) { gJoinedCounts = counts; }

void ScriptEvalState::setTrace(bool on)
{
  traceOn = on;
  setLoopCallLimit();
  // The levels the loop runs now trace their exits.
  if (on)
    for (U32 depth = 1; depth <= gExecDepth && depth < MaxExecDepth + 2; ++depth)
      gLevels[depth].run.extra |= TraceExit;
}

// The dispatch macros are over exec's locals: nothing follows exec.
#include "console/interpreter/compiledEvalDispatch.h"

const char *CodeBlock::exec(U32 ip, const char *functionName, Namespace *thisNamespace, U32 argc, const char **argv,
                            bool noCalls, StringTableEntry packageName, S32 setFrame)
{
  const ScriptDebuggerHooks &debugger = getScriptDebuggerHooks();
  RunStart start{{this, code, functionName, thisNamespace, ip, ip, noCalls}};
  LocalCache locals{nullptr};
  if (!beginRun(start, this, argc, argv, packageName, setFrame, locals, debugger))
    return gStringStack.getStringValue();
  // The running function's level: this run's, or that of a script function
  // it called, which runs in this loop too (see RunLevel).
  RunLevel *const base = enterBaseLevel(start, locals);
  // The running level's run is lv->run, read through lv held in a register.
  RunLevel *lv = base;
  VariableEntry *curVar = nullptr;
  char curFieldIndex[256];
  curFieldIndex[0] = 0;
  // Indexes are masked so that code that pops more than it pushed (only a
  // damaged compiled file could) stays inside the stacks.
  const U32 kMask = MaxStackSize - 1;
  // Kept local: the member would be read again after every store.
  CodeWord *words = code;
  U32 pc = lv->run.ip, opStart = pc, op;
  // The stack tops live in registers while the run's own instructions run.
  U32 itop = gIntTop, ftop = gFloatTop;
  S64 *ints = gIntStack;
  F64 *flts = gFloatStack;
  // Held as values: otherwise the compiler makes their addresses again
  // before every table jump.
  __asm__("" : "+r"(ints), "+r"(flts));
  // A result handed on to the handler that pops it at once.
  F64 passedFloat = 0;
  S64 passedInt = 0;
  const CodeWord *at;
  KV_LABEL_TABLE();
  KV_NEXT();
  KV_STUBS()

#include "console/interpreter/compiledEvalOps.inc"
#include "console/interpreter/compiledEvalJoinedOps.inc"

exitRun:
  if (lv != base) {
    // A script function called from this loop ends as its nested run would,
    // and its caller goes on.
    if (__builtin_expect(levelStops(lv->run), 0)) {
      // More to do than its frame.
      KV_STORE_TOPS();
      leaveInnerCall(*lv, lv->run, debugger);
      KV_LOAD_TOPS();
      lv--;
      lv[1].restoreFieldIndex(curFieldIndex);
    } else {
      KV_LEAVE_PLAIN_CALL();
    }
    curVar = lv->curVar;
    words = lv->run.code;
    pc = lv->run.ip;
    // An integer result already at the frame's start needs no taking (as
    // finishScriptCall would find) and feeds the conversion after the call
    // as the number it reads as (feedIntResult).
    S32 value;
    if (gStringStack.mStart == lv[1].call.resultStart && gStringStack.getTopInt(value)) {
      passedInt = value;
      goto resultFed;
    }
    goto resultTaken;
  }
  KV_STORE_TOPS();
  start.run = lv->run;
  // Clean for the script calls that enter this level later.
  lv->run = RunState{};
  lv->filledFor = nullptr;
  return endRun(start, this, argv != nullptr, packageName, debugger);

// A return whose result is the integer passedInt, its text the top: as
// exitRun, without reading the top back.
exitRunWhole:
  if (__builtin_expect(levelStops(lv->run), 0))
    goto exitRun;
  KV_LEAVE_PLAIN_CALL();
  curVar = lv->curVar;
  words = lv->run.code;
  pc = lv->run.ip;
  if (gStringStack.mStart == lv[1].call.resultStart)
    goto resultFed;
resultTaken:
  KV_STORE_TOPS();
  finishScriptCall(lv->run, lv[1].call);
  pc = lv->run.ip;
  KV_LOAD_TOPS();
  KV_NEXT();
// The callee's integer result (passedInt) handed to its caller.
resultFed:
  if (lv[1].call.restoreThis)
    gEvalState.thisObject = lv[1].call.savedThis;
  pc += feedIntResult(words[pc], static_cast<S32>(passedInt), itop, ftop, ints, flts);
  KV_NEXT();
}
