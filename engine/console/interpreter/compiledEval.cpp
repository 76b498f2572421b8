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
    if (cache.row->used) {
      for (StringTableEntry &name : cache.row->names)
        name = nullptr;
      cache.row->used = false;
    }
    return cache;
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

// Array element names (a name joined with its index) interned during the
// outermost run. Each outermost run starts a new generation, so no kept name
// outlives the string table it came from; long texts are not kept.
struct ArrayNames {
  enum { SlotBits = 12, Slots = 1 << SlotBits, MaxText = 23 };
  struct Slot {
    U32 generation = 0;
    StringTableEntry name = nullptr;
    char text[MaxText + 1] = {};
  } slots[Slots];
  U32 generation = 1;
};
ArrayNames gArrayNames;

VariableEntry *gLocalSlots[MaxExecDepth + 1][MaxLocalSlots];

StringTableEntry internArrayName(const char *text)
{
  U32 hash = 0, len = 0;
  for (; text[len]; ++len) {
    if (len >= ArrayNames::MaxText)
      return StringTable->insert(text);
    hash = hash * 31 + static_cast<U8>(text[len]);
  }
  ArrayNames::Slot &slot = gArrayNames.slots[(hash * 0x9E3779B1u) >> (32 - ArrayNames::SlotBits)];
  if (slot.generation == gArrayNames.generation && !dMemcmp(slot.text, text, len + 1))
    return slot.name;
  slot.name = StringTable->insert(text);
  slot.generation = gArrayNames.generation;
  dMemcpy(slot.text, text, len + 1);
  return slot.name;
}

// Array element names made from an array's name and an integer index,
// without the index's text, kept as gArrayNames keeps them.
struct IndexedNames {
  enum { SlotBits = 12, Slots = 1 << SlotBits, MaxBase = 240 };
  struct Slot {
    U32 generation = 0;
    S32 index = 0;
    StringTableEntry base = nullptr;
    StringTableEntry name = nullptr;
  } slots[Slots];
};
IndexedNames gIndexedNames;

// The interned name base joined with index's "%d" text; null for a long base.
StringTableEntry indexedArrayName(StringTableEntry base, S32 index)
{
  const U32 hash = static_cast<U32>(reinterpret_cast<uintptr_t>(base) >> 3) * 0x9E3779B1u +
                   static_cast<U32>(index) * 0x85EBCA77u;
  IndexedNames::Slot &slot = gIndexedNames.slots[hash >> (32 - IndexedNames::SlotBits)];
  if (slot.generation == gArrayNames.generation && slot.base == base && slot.index == index)
    return slot.name;
  if (!base)
    return nullptr;
  const U32 len = static_cast<U32>(dStrlen(base));
  if (len > IndexedNames::MaxBase)
    return nullptr;
  char text[IndexedNames::MaxBase + 16];
  dMemcpy(text, base, len);
  ScriptNumbers::formatInt(text + len, index);
  slot.name = StringTable->insert(text);
  slot.generation = gArrayNames.generation;
  slot.base = base;
  slot.index = index;
  return slot.name;
}

// text is an integer's "%d" text (digits with no leading zero, "-" before
// all but 0): its value.
bool indexText(const char *text, S32 &index)
{
  const bool negative = text[0] == '-';
  const char *digits = text + (negative ? 1 : 0);
  if (digits[0] < '0' || digits[0] > '9' || (digits[0] == '0' && (negative || digits[1])))
    return false;
  U32 value = 0, count = 0;
  for (; digits[count] >= '0' && digits[count] <= '9'; ++count) {
    if (count == 9)
      return false;
    value = value * 10 + static_cast<U32>(digits[count] - '0');
  }
  if (digits[count])
    return false;
  index = negative ? -static_cast<S32>(value) : static_cast<S32>(value);
  return true;
}

// The top is an integer's "%d" text: its value.
bool topIndex(S32 &index)
{
  return gStringStack.getTopInt(index) || indexText(gStringStack.getTopPosition(), index);
}

// The name of array base's element whose index is the text of local var
// (null: the empty text), as joining the two texts would give. With keepTop,
// a text the variable makes is made above the string top, which stays.
__attribute__((noinline)) StringTableEntry localElementName(StringTableEntry base, VariableEntry *var,
                                                            bool keepTop = false)
{
  S32 index = 0;
  bool number = false;
  const char *text = "";
  if (var && var->type == VariableEntry::TypeInternalInt) {
    index = var->ival;
    number = true;
  } else if (var && var->type == VariableEntry::TypeInternalFloat) {
    // Integral values below a million read as their digits.
    const F64 value = var->fval;
    if (value > -1e6 && value < 1e6) {
      index = static_cast<S32>(value);
      number = static_cast<F64>(index) == value && (index || !std::signbit(value));
    }
  }
  if (!number && var && var->type == VariableEntry::TypeInternalString) {
    text = var->sval;
    number = indexText(text, index);
  }
  if (number)
    if (StringTableEntry name = indexedArrayName(base, index))
      return name;
  if (!number && var && var->type != VariableEntry::TypeInternalString) {
    if (keepTop) {
      // As the joined sequence does: the top's text written, a start above it.
      gStringStack.advance();
      StringTableEntry name = localElementName(base, var);
      gStringStack.rewindTerminate();
      return name;
    }
    text = var->getStringValue();
    number = indexText(text, index);
    if (number)
      if (StringTableEntry name = indexedArrayName(base, index))
        return name;
  }
  char digits[16];
  if (number) {
    ScriptNumbers::formatInt(digits, index);
    text = digits;
  }
  std::string joined = base ? base : "";
  joined += text;
  return internArrayName(joined.c_str());
}

// An array element's name from the top (its index, the array's name below
// it), the top then joined with it as RewindStr leaves it.
StringTableEntry arrayElementName(StringTableEntry base)
{
  S32 index;
  const bool number = gStringStack.mStartStackSize && topIndex(index);
  gStringStack.rewind();
  StringTableEntry name = number ? indexedArrayName(base, index) : nullptr;
  return name ? name : internArrayName(gStringStack.getStringValue());
}

// As arrayElementName where the joined text is dropped at once: an integer
// index makes no text, and the top is the array's name.
StringTableEntry droppedElementName(StringTableEntry base)
{
  S32 index;
  if (gStringStack.mStartStackSize && topIndex(index))
    if (StringTableEntry name = indexedArrayName(base, index)) {
      gStringStack.rewindTerminate();
      return name;
    }
  return arrayElementName(base);
}

// The string top becomes array base's name joined with the text of local
// var (null: the empty text), as RewindStr leaves it.
__attribute__((noinline)) void setJoinedName(StringTableEntry base, VariableEntry *var)
{
  char digits[32];
  const char *text = "";
  if (var && var->type == VariableEntry::TypeInternalInt) {
    ScriptNumbers::formatInt(digits, var->ival);
    text = digits;
  } else if (var && var->type == VariableEntry::TypeInternalFloat) {
    ScriptNumbers::formatFloat(digits, static_cast<F32>(var->fval));
    text = digits;
  } else if (var) {
    text = var->getStringValue();
  }
  std::string joined = base ? base : "";
  joined += text;
  gStringStack.setStringValue(joined.c_str(), static_cast<U32>(joined.size()));
}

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
  return !dStricmp(top, constant);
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

// The float reading of an unbound entry: an integer's taken from the integer
// itself (the conversion then waits on no float store).
inline F64 internalFloat(const VariableEntry *var)
{
  if (var->type == VariableEntry::TypeInternalInt)
    return static_cast<F64>(var->ival);
  return var->fval;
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

// Xor, Mod, BitAnd, BitOr, Shr or Shl of two integers, the left one from the
// stack top.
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
// value stored, kept as SaveVarFloat keeps it. A single-precision constant
// added or taken away is read from its bits.
inline F64 stepLocalFloat(VariableEntry *var, const CodeWord *at, const F64 *floats)
{
  const F64 single = std::bit_cast<F32>(static_cast<U32>(at[6]));
  F64 result;
  if (__builtin_expect(at[5] == SingleAdd, 1))
    result = var->fval + single;
  else if (at[5] == SingleSub)
    result = var->fval - single;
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
    // Slot i is parameter i's.
    clearSlots(slots + used, bodySlots(flag) - used);
    for (U32 i = 0; i < used; ++i) {
      VariableEntry *var = frame->addNewParameter(wordName(params[i]));
      slots[i] = var;
      // A new "%" entry of the frame: an integer needs none of setLocalInt's tests.
      S32 value;
      if (args.number(i, value)) {
        var->type = VariableEntry::TypeInternalInt;
        var->ival = value;
        var->fval = value;
      } else {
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
  if ((operands[2] & (CallSiteResolved | 0xFF)) != CallSiteResolved || run.noCalls || gEvalState.traceOn ||
      gExecDepth >= MaxExecDepth)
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
  call->savedThis = nullptr;
  call->restoreThis = false;
  run.ip += 3;
  return true;
}

// A method site whose kept object and entry still hold (the object's text
// aside), with a script function the caller's loop can run.
inline bool methodSiteHolds(const RunState &run, const CodeBlock::CallSite *site)
{
  const SimObject *object = site->object;
  const NamespaceEntry *entry = site->entry;
  return object && entry && !run.noCalls && !gEvalState.traceOn && gExecDepth < MaxExecDepth &&
         site->objectSequence == Sim::getDictionarySequence() && site->sequence == Namespace::getCacheSequence() &&
         site->ns == object->getNamespace() && entry->mType == NamespaceEntry::ScriptFunctionType &&
         entry->mFunctionOffset && entry->mCode &&
         Con::getSimHooks().findObject == static_cast<SimObject *(*)(const char *)>(&Sim::findObject);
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
  if (!methodSiteHolds(run, site))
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

struct DirectArgs {
  static bool number(U32 i, S32 &value)
  {
    const DirectArg &arg = gDirectArgs[i];
    value = arg.ival;
    return arg.kind == DirectArg::Int ||
           (arg.kind == DirectArg::Float && ScriptStringStack::isSmallWhole(arg.fval, value));
  }
  __attribute__((always_inline)) static void bindText(VariableEntry *var, U32 i)
  {
    DirectArg &arg = gDirectArgs[i];
    if (arg.kind == DirectArg::Ident)
      var->setStringValueOfLength(arg.text, arg.len);
    else
      bindOtherText(var, arg);
  }
  __attribute__((noinline)) static void bindOtherText(VariableEntry *var, DirectArg &arg)
  {
    if (arg.kind == DirectArg::Int)
      ScriptNumbers::formatInt(arg.buffer, arg.ival);
    else if (arg.kind == DirectArg::Float)
      ScriptNumbers::formatFloat(arg.buffer, arg.fval);
    var->setStringValue(arg.kind == DirectArg::Int || arg.kind == DirectArg::Float ? arg.buffer : arg.text);
  }
};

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

// A DirectCall made as plainScriptCall or methodScriptCall would make it,
// its arguments taken from gDirectArgs; false where the call must be made
// the usual way. The callee's parameters must be plain, so that each is a new
// entry of its own frame. run.opStart at the call instruction.
__attribute__((always_inline)) inline bool directScriptCall(RunState &run, const CodeBlock::DirectCall &direct,
                                                            ScriptCall *call)
{
  const CodeWord *operands = run.code + direct.call + 1;
  const CodeWord callType = operands[2] & (CallSiteResolved | 0xFF);
  if (run.noCalls || gEvalState.traceOn || gExecDepth >= MaxExecDepth)
    return false;
  CodeBlock::CallSite *site = reinterpret_cast<CodeBlock::CallSite *>(static_cast<uintptr_t>(operands[1]));
  NamespaceEntry *entry;
  if (callType == CallSiteResolved) {
    entry = site->entry;
    if (site->sequence != Namespace::getCacheSequence() || !entry ||
        entry->mType != NamespaceEntry::ScriptFunctionType || !entry->mFunctionOffset || !entry->mCode)
      return false;
    call->savedThis = nullptr;
    call->restoreThis = false;
  } else if (callType == (CallSiteResolved | 1)) {
    // The object named by the name that named it last.
    if (!methodSiteHolds(run, site) || gDirectArgs[0].kind != DirectArg::Ident || !site->objectIdent ||
        gDirectArgs[0].text != site->objectIdent)
      return false;
    entry = site->entry;
    call->savedThis = gEvalState.thisObject;
    call->restoreThis = true;
  } else {
    return false;
  }
  if (!(entry->mCode->code[entry->mFunctionOffset + 3] & PlainParams))
    return false;
  noteCallPosition(run);
  call->entry = entry;
  call->fnName = wordName(operands[0]);
  call->argc = direct.count + 1;
  // The string stack as the popped arguments would have left it.
  gStringStack.emptyTop();
  call->resultStart = gStringStack.mStart;
  if (call->restoreThis)
    gEvalState.thisObject = site->object;
  run.ip = direct.call + 4;
  return true;
}

// What the loop keeps of a caller while a script function it called runs in
// the same loop, and what the callee's run must give back when it ends.
struct InnerCall {
  ScriptCall call;
  RunState run; // the callee's
  // The caller's.
  RunState *caller;
  U32 pc;
  char *strings;
  U32 stringsSize;
  const F64 *floats;
  VariableEntry *curVar;
  SimObject *curObject;
  StringTableEntry curField;
  // The callee's run, as a nested run keeps them; its string start is the
  // call's result start.
  U32 entryIntTop, entryFloatTop, entryStarts, entryFrames;
  CodeBlock *previousBlock;
  // What the return does besides restoring the caller (Extra flags).
  U8 extra;
  char fieldIndex[256];
};
enum : U8 {
  // The callee's code is in another block.
  OtherBlock = 1,
  // The debugger keeps a stack frame for the callee.
  DebuggerFrame = 2,
  // The caller had a field index.
  FieldIndex = 4,
};
// One per nesting level: the record of the call that entered it.
InnerCall gInnerCalls[MaxExecDepth + 2];

// A callee in another block: that block is held and current while it runs.
__attribute__((noinline)) void enterOtherBlock(InnerCall &inner, CodeBlock *block)
{
  inner.extra |= OtherBlock;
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
__attribute__((noinline)) void leaveInnerCall(InnerCall &inner, RunState &callee, const ScriptDebuggerHooks &debugger)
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
  }
  gExecDepth--;
  if ((inner.extra & DebuggerFrame) && debugger.popStackFrame)
    debugger.popStackFrame();
  gEvalState.popFrame();
  if (gEvalState.traceOn)
    traceExit(callee.functionName, callee.thisNamespace, inner.call.entry->mPackage, gStringStack.getStringValue());
  if (inner.extra & OtherBlock) {
    CodeBlock::smCurrentCodeBlock = inner.previousBlock;
    if (inner.previousBlock && inner.previousBlock->name) {
      Con::gCurrentFile = inner.previousBlock->name;
      Con::gCurrentRoot = inner.previousBlock->modPath;
    }
    callee.block->decRefCount();
  }
}

} // namespace

const char *CodeBlock::exec(U32 ip, const char *functionName, Namespace *thisNamespace, U32 argc, const char **argv,
                            bool noCalls, StringTableEntry packageName, S32 setFrame)
{
  // Only the run a script call starts has numbers for its arguments.
  const bool fromScriptCall = gCallArgInts;
  bool argInts = fromScriptCall;
  gCallArgInts = false;
  incRefCount();
  // Nesting is bounded by count and by the stack left, whichever ends first
  // (frames are larger in sanitizer builds).
  if (gExecDepth >= MaxExecDepth || Platform::getStackBytesLeft() < MinStackBytesLeft) {
    Con::errorf("%s: too many nested script runs (%d); not run.", functionName ? functionName : "<input>",
                static_cast<S32>(MaxExecDepth));
    decRefCount();
    gStringStack.setStringValue("");
    return gStringStack.getStringValue();
  }
  gStringStack.clearFunctionOffset();

  // The stacks as this run found them, for a run that ends early.
  const U32 entryIntTop = gIntTop, entryFloatTop = gFloatTop;
  const U32 entryStart = gStringStack.mStart, entryStarts = gStringStack.mStartStackSize;
  const U32 entryFrames = gStringStack.mNumFrames;

  RunState outerRun{this, code, functionName, thisNamespace, ip, ip, noCalls};
  // The running function's state: this run's, or that of a script function
  // it called (see InnerCall).
  RunState *run = &outerRun;
  char *strings;
  U32 stringsSize;
  const F64 *floats;
  bool pushedFrame = false, debuggerFrame = false;
  LocalCache locals = LocalCache::fresh(gExecDepth + 1);
  const ScriptDebuggerHooks &debugger = getScriptDebuggerHooks();

  if (argv) {
    if (gEvalState.traceOn) {
      U32 paramCount = static_cast<U32>(code[ip + 5]);
      U32 used = argc ? argc - 1 : 0;
      if (used > paramCount)
        used = paramCount;
      // What the trace prints may run script, which reuses the numbers.
      if (fromScriptCall)
        gStringStack.writeArgTexts(used + 1);
      argInts = false;
      traceEntry(functionName, thisNamespace, packageName, used, argv);
    }
    run->ip = enterFunction(code, ip, functionName, thisNamespace, argc, ArgvArgs{argv, argInts}, locals,
                            gLocalSlots[gExecDepth + 1]);
    pushedFrame = true;
    strings = functionStrings;
    stringsSize = functionStringsSize;
    floats = functionFloats;
  } else {
    clearSlots(gLocalSlots[gExecDepth + 1], MaxLocalSlots);
    strings = globalStrings;
    stringsSize = globalStringsSize;
    floats = globalFloats;
    if (setFrame < 0) {
      gEvalState.pushFrame(nullptr, nullptr);
      pushedFrame = true;
    } else if (!gEvalState.stack.empty()) {
      S32 index = gEvalState.stack.size() - 1 - setFrame;
      gEvalState.pushFrameRef(index < 0 ? 0 : index);
      pushedFrame = true;
    }
  }
  if (setFrame < 0 && debugger.pushStackFrame) {
    debugger.pushStackFrame();
    debuggerFrame = true;
  }

  CodeBlock *previousBlock = smCurrentCodeBlock;
  smCurrentCodeBlock = this;
  if (name) {
    Con::gCurrentFile = name;
    Con::gCurrentRoot = modPath;
  }
  gExecDepth++;
  if (gExecDepth == 1 && !++gArrayNames.generation)
    gArrayNames.generation = 1;
  // The slots of this run's locals, one row per nesting level, cleared above:
  // a function clears the slots its body uses (their count stands in the
  // upper half of its body flag), top-level code all of them.
  VariableEntry **slots = gLocalSlots[gExecDepth];

  VariableEntry *curVar = nullptr;
  SimObject *curObject = nullptr;
  StringTableEntry curField = nullptr;
  char curFieldIndex[256];
  curFieldIndex[0] = 0;
  // Indexes are masked so that code that pops more than it pushed (only a
  // damaged compiled file could) stays inside the stacks.
  const U32 kMask = MaxStackSize - 1;
  // Kept local: the member would be read again after every store.
  CodeWord *words = code;
  // Script functions called from this run's code run in this loop too; each
  // such call keeps its caller in gInnerCalls.
  U32 innerCalls = 0;
  U32 pc = run->ip;
  U32 opStart = pc;
  U32 op;
  // The stack tops live in registers while the run's own instructions run;
  // they are stored before anything that may run other code or read them.
  U32 itop = gIntTop, ftop = gFloatTop;
#define KV_STORE_TOPS() (gIntTop = itop, gFloatTop = ftop)
#define KV_LOAD_TOPS() (itop = gIntTop, ftop = gFloatTop)
  // An instruction's start is worked out only where a message or a handler
  // needs it: whenever a handler runs, pc has gone past its opcode word and no
  // further than its last operand, and every word in between lies on the
  // instruction's line (no line break lies inside an instruction or a joined
  // sequence).
#define KV_OVERFLOW(what)          \
  do {                             \
    run->opStart = pc - 1;         \
    reportOverflow(*run, what);    \
    goto exitRun;                  \
  } while (0)
#define KV_INT_ROOM()                      \
  if (itop + 1 >= MaxStackSize)            \
  KV_OVERFLOW("Integer")
#define KV_FLOAT_ROOM()                    \
  if (ftop + 1 >= MaxStackSize)            \
  KV_OVERFLOW("Float")
#define KV_STRING_ROOM(frames)                                                      \
  if (gStringStack.mStartStackSize + 1 > ScriptStringStack::MaxStackDepth ||        \
      gStringStack.mNumFrames + (frames) > ScriptStringStack::MaxStackDepth)        \
  KV_OVERFLOW("String")
  // Optimised builds dispatch threaded: every instruction ends in its own
  // jump to the next one's code, through a table indexed by the opcode word's
  // low byte (compiled and translated code hold nothing above it, and a
  // loaded file's code is checked for that before it runs). Unoptimised
  // builds use a switch, whose frame stays small enough for deep script
  // recursion. Words that are no opcode end the run as Return does.
#if defined(__OPTIMIZE__)
#define KV_THREADED_DISPATCH 1
#define KV_OP(name) op_##name
#define KV_XOP(name) op_##name
#define KV_GOTO_OP(name) goto op_##name
#define KV_DISPATCH() goto *kLabels.at[static_cast<U8>(op)]
// The handlers that read op set it themselves.
#define KV_NEXT() goto *kLabels.at[static_cast<U8>(words[pc++])]
  // The instruction that usually follows runs without the table jump (a
  // breakpoint's Break word never matches, so it still stops there).
#define KV_FUSE_CODE(code, name)                        \
  if (words[pc] == code) {                              \
    pc++;                                               \
    KV_GOTO_OP(name);                                   \
  }
#else
#define KV_THREADED_DISPATCH 0
#define KV_OP(name) case Op::name
#define KV_XOP(name) case XOp::name
#define KV_GOTO_OP(name) goto dispatch
#define KV_DISPATCH() goto dispatch
#define KV_NEXT() goto next
#define KV_FUSE_CODE(code, name)                        \
  if (words[pc] == code) {                              \
    opStart = pc++;                                     \
    op = code;                                          \
    KV_GOTO_OP(name);                                   \
  }
#endif
#define KV_FUSE(name) KV_FUSE_CODE(Op::name, name)
#define KV_FUSE_XOP(name) KV_FUSE_CODE(XOp::name, name)
  S64 *ints = gIntStack;
  F64 *flts = gFloatStack;
  // Held as values: otherwise the compiler makes their addresses again
  // before every table jump.
  __asm__("" : "+r"(ints), "+r"(flts));
  // A result handed on to the handler that pops it at once, in place of the
  // stack.
  F64 passedFloat = 0;
  S64 passedInt = 0;
  // The callee entered takes its arguments from gDirectArgs, not the string
  // stack.
  bool directArgs = false;

#if KV_THREADED_DISPATCH
  // Handlers that read opStart are entered through a stub that sets it.
#define KV_OP_START_OPS(X) X(CallFuncResolve) X(CallFunc) X(Break)
  struct LabelTable {
    const void *at[256];
  };
  static const LabelTable kLabels = ({
    LabelTable table;
    for (const void *&label : table.at)
      label = &&op_Invalid;
    U32 next = 0;
#define KV_OP_LABEL(name, operands) table.at[next++] = &&op_##name;
    KV_SCRIPT_OPCODES(KV_OP_LABEL)
    KV_SCRIPT_XOPS(KV_OP_LABEL)
#undef KV_OP_LABEL
#define KV_OP_START_LABEL(name) table.at[Op::name] = &&start_##name;
    KV_OP_START_OPS(KV_OP_START_LABEL)
#undef KV_OP_START_LABEL
    table;
  });
  KV_NEXT();
#define KV_OP_START_STUB(name) \
  start_##name:                \
  opStart = pc - 1;            \
  goto op_##name;
  KV_OP_START_OPS(KV_OP_START_STUB)
#undef KV_OP_START_STUB
#undef KV_OP_START_OPS
#else
next:
  opStart = pc;
  op = static_cast<U8>(words[pc++]);
dispatch:
  switch (op) {
  default:
    goto exitRun;
#endif

KV_OP(FuncDecl) : {
  U32 at = pc;
  if (!noCalls) {
    StringTableEntry fnName = wordName(words[at]);
    StringTableEntry fnNamespace = wordName(words[at + 1]);
    StringTableEntry fnPackage = wordName(words[at + 2]);
    bool hasBody = static_cast<U32>(words[at + 3]) != 0;
    Namespace::unlinkPackages();
    Namespace *ns = Namespace::find(fnNamespace, fnPackage);
    ns->addScriptFunction(fnName, run->block, hasBody ? at : 0);
    Namespace::relinkPackages();
  }
  pc = static_cast<U32>(words[at + 4]);
  KV_NEXT();
}
KV_OP(CreateObject) :
  op = Op::CreateObject;
  goto declareObject;
KV_OP(AddObject) :
  op = Op::AddObject;
declareObject:
  run->ip = pc;
  run->opStart = pc - 1;
  KV_STORE_TOPS();
  if (op == Op::CreateObject)
    createObject(*run);
  else
    addObject(*run);
  KV_LOAD_TOPS();
  pc = run->ip;
  if (run->abort)
    goto exitRun;
  KV_NEXT();
KV_OP(EndObject) :
  if (!words[pc++] && itop)
    itop--;
  KV_NEXT();

KV_OP(JumpIfFloatNot) :
  pc = flts[ftop-- & kMask] == 0 ? static_cast<U32>(words[pc]) : pc + 1;
  KV_NEXT();
KV_OP(JumpIfNot) :
  pc = ints[itop-- & kMask] == 0 ? static_cast<U32>(words[pc]) : pc + 1;
  KV_NEXT();
KV_OP(JumpIfFloat) :
  pc = flts[ftop-- & kMask] != 0 ? static_cast<U32>(words[pc]) : pc + 1;
  KV_NEXT();
KV_OP(JumpIf) :
  pc = ints[itop-- & kMask] != 0 ? static_cast<U32>(words[pc]) : pc + 1;
  KV_NEXT();
KV_OP(JumpIfNotKeep) :
  if (ints[itop & kMask] == 0) {
    pc = static_cast<U32>(words[pc]);
  } else {
    itop--;
    pc++;
  }
  KV_NEXT();
KV_OP(JumpIfKeep) :
  if (ints[itop & kMask] != 0) {
    pc = static_cast<U32>(words[pc]);
  } else {
    itop--;
    pc++;
  }
  KV_NEXT();
KV_OP(Jump) :
  pc = static_cast<U32>(words[pc]);
  KV_NEXT();

KV_OP(CmpEq) :
  ints[(itop + 1) & kMask] = !(flts[ftop & kMask] != flts[(ftop - 1) & kMask]);
  goto compared;
KV_OP(CmpGt) :
  ints[(itop + 1) & kMask] = flts[ftop & kMask] > flts[(ftop - 1) & kMask];
  goto compared;
KV_OP(CmpGe) :
  ints[(itop + 1) & kMask] = flts[ftop & kMask] >= flts[(ftop - 1) & kMask];
  goto compared;
KV_OP(CmpLt) :
  ints[(itop + 1) & kMask] = flts[ftop & kMask] < flts[(ftop - 1) & kMask];
  goto compared;
KV_OP(CmpLe) :
  ints[(itop + 1) & kMask] = flts[ftop & kMask] <= flts[(ftop - 1) & kMask];
  goto compared;
KV_OP(CmpNe) :
  ints[(itop + 1) & kMask] = !(flts[ftop & kMask] == flts[(ftop - 1) & kMask]);
compared:
  KV_INT_ROOM();
  itop++;
  ftop -= 2;
  KV_FUSE(JumpIfNot);
  KV_FUSE(JumpIf);
  KV_NEXT();

KV_OP(Xor) :
  ints[(itop - 1) & kMask] = ints[itop & kMask] ^ ints[(itop - 1) & kMask];
  itop--;
  KV_NEXT();
KV_OP(Mod) : {
  S64 left = ints[itop & kMask], right = ints[(itop - 1) & kMask];
  // The lowest value modulo -1 would trap; its remainder is 0.
  ints[(itop - 1) & kMask] = (right == 0 || right == -1) ? 0 : left % right;
  itop--;
  KV_NEXT();
}
KV_OP(BitAnd) :
  ints[(itop - 1) & kMask] = ints[itop & kMask] & ints[(itop - 1) & kMask];
  itop--;
  KV_NEXT();
KV_OP(BitOr) :
  ints[(itop - 1) & kMask] = ints[itop & kMask] | ints[(itop - 1) & kMask];
  itop--;
  KV_NEXT();
KV_OP(Not) :
  ints[itop & kMask] = ints[itop & kMask] == 0;
  KV_NEXT();
KV_OP(NotFloat) :
  KV_INT_ROOM();
  ints[++itop & kMask] = flts[ftop-- & kMask] == 0;
  KV_NEXT();
KV_OP(Complement) :
  ints[itop & kMask] = ~ints[itop & kMask];
  KV_NEXT();
KV_OP(Shr) :
  // Shift counts are taken modulo 64, as the processor does.
  ints[(itop - 1) & kMask] = ints[itop & kMask] >> (ints[(itop - 1) & kMask] & 63);
  itop--;
  KV_NEXT();
KV_OP(Shl) :
  ints[(itop - 1) & kMask] = static_cast<S64>(static_cast<U64>(ints[itop & kMask]) << (ints[(itop - 1) & kMask] & 63));
  itop--;
  KV_NEXT();
KV_OP(And) :
  ints[(itop - 1) & kMask] = ints[itop & kMask] && ints[(itop - 1) & kMask];
  itop--;
  KV_NEXT();
KV_OP(Or) :
  ints[(itop - 1) & kMask] = ints[itop & kMask] || ints[(itop - 1) & kMask];
  itop--;
  KV_NEXT();

KV_OP(Add) :
  flts[(ftop - 1) & kMask] = flts[ftop & kMask] + flts[(ftop - 1) & kMask];
  ftop--;
  KV_NEXT();
KV_OP(Sub) :
  flts[(ftop - 1) & kMask] = flts[ftop & kMask] - flts[(ftop - 1) & kMask];
  ftop--;
  KV_NEXT();
KV_OP(Mul) :
  flts[(ftop - 1) & kMask] = flts[ftop & kMask] * flts[(ftop - 1) & kMask];
  ftop--;
  KV_NEXT();
KV_OP(Div) :
  flts[(ftop - 1) & kMask] = flts[ftop & kMask] / flts[(ftop - 1) & kMask];
  ftop--;
  KV_NEXT();
KV_OP(Neg) :
  flts[ftop & kMask] = -flts[ftop & kMask];
  KV_NEXT();

KV_OP(SetCurVar) :
  curVar = findVariable(wordName(words[pc++]), locals);
  KV_FUSE(LoadVarFloat);
  KV_FUSE(LoadVarStr);
  KV_FUSE(LoadVarInt);
  KV_NEXT();
KV_OP(SetCurVarCreate) :
  curVar = createVariable(wordName(words[pc++]), locals);
  KV_FUSE(SaveVarFloat);
  KV_FUSE(SaveVarStr);
  KV_FUSE(SaveVarInt);
  KV_FUSE(LoadVarFloat);
  KV_NEXT();
KV_OP(SetCurVarArray) :
  curVar = findVariable(internArrayName(gStringStack.getStringValue()), locals);
  KV_NEXT();
KV_OP(SetCurVarArrayCreate) :
  curVar = createVariable(internArrayName(gStringStack.getStringValue()), locals);
  KV_NEXT();
KV_OP(LoadVarInt) :
  KV_INT_ROOM();
  // Unbound entries hold their numbers; bound ones read the native variable.
  ints[++itop & kMask] = !curVar ? 0 : curVar->type < 0 ? curVar->ival : curVar->getIntValue();
  KV_NEXT();
KV_OP(LoadVarFloat) :
  KV_FLOAT_ROOM();
  flts[++ftop & kMask] = !curVar ? 0.0 : curVar->type < 0 ? curVar->fval : curVar->getFloatValue();
  KV_NEXT();
KV_OP(LoadVarStr) :
  // "%s = %s @ constant" appends to the variable's own text; the string top
  // still ends as the joined text.
  if (curVar && curVar->type == VariableEntry::TypeInternalString && words[pc] == Op::AdvanceStr &&
      words[pc + 1] == Op::LoadImmStr && words[pc + 3] == Op::RewindStr && words[pc + 4] == Op::SetCurVarCreate &&
      wordName(words[pc + 5]) == curVar->name && words[pc + 6] == Op::SaveVarStr &&
      gStringStack.mStartStackSize < ScriptStringStack::MaxStackDepth) {
    U32 len = curVar->appendStringValue(strings + words[pc + 2]);
    gStringStack.setStringValue(curVar->sval, len);
    pc += 7;
    KV_FUSE(StrToNone);
    KV_NEXT();
  }
  loadVariableText(curVar);
  KV_NEXT();
KV_OP(SaveVarInt) :
  storeInt(curVar, static_cast<S32>(ints[itop & kMask]));
  KV_FUSE(IntToNone);
  KV_NEXT();
KV_OP(SaveVarFloat) :
  storeFloat(curVar, flts[ftop & kMask]);
  KV_FUSE(FloatToNone);
  KV_NEXT();
KV_OP(SaveVarStr) :
  saveVariableText(curVar);
  KV_FUSE(StrToNone);
  KV_NEXT();

KV_OP(SetCurObject) :
  curObject = topObject();
  KV_NEXT();
KV_OP(SetCurObjectNew) :
  curObject = run->newObject;
  KV_NEXT();
KV_OP(SetCurField) :
  curField = wordName(words[pc++]);
  curFieldIndex[0] = 0;
  KV_NEXT();
KV_OP(SetCurFieldArray) :
  dStrncpy(curFieldIndex, gStringStack.getStringValue(), sizeof(curFieldIndex) - 1);
  curFieldIndex[sizeof(curFieldIndex) - 1] = 0;
  KV_NEXT();
KV_OP(LoadFieldInt) :
  op = Op::LoadFieldInt;
  goto loadField;
KV_OP(LoadFieldFloat) :
  op = Op::LoadFieldFloat;
  goto loadField;
KV_OP(LoadFieldStr) :
  op = Op::LoadFieldStr;
loadField: {
  const char *text = "";
  if (curObject && curField) {
    KV_STORE_TOPS();
    text = curObject->getDataField(curField, curFieldIndex[0] ? curFieldIndex : nullptr);
    KV_LOAD_TOPS();
    if (!text)
      text = "";
  }
  if (op == Op::LoadFieldStr) {
    gStringStack.setStringValue(text);
  } else if (op == Op::LoadFieldInt) {
    KV_INT_ROOM();
    ints[++itop & kMask] = static_cast<U32>(ScriptNumbers::textToInt(text));
  } else {
    KV_FLOAT_ROOM();
    flts[++ftop & kMask] = ScriptNumbers::textToFloat(text);
  }
  KV_NEXT();
}
KV_OP(SaveFieldInt) :
  gStringStack.setIntValue(static_cast<S32>(ints[itop & kMask]));
  goto saveField;
KV_OP(SaveFieldFloat) :
  gStringStack.setFloatValue(flts[ftop & kMask]);
  goto saveField;
KV_OP(SaveFieldStr) :
saveField:
  if (curObject && curField) {
    KV_STORE_TOPS();
    curObject->setDataField(curField, curFieldIndex[0] ? curFieldIndex : nullptr, gStringStack.getStringValue());
    KV_LOAD_TOPS();
  }
  KV_NEXT();

KV_OP(StrToInt) :
  KV_INT_ROOM();
  ints[++itop & kMask] = static_cast<U32>(ScriptNumbers::textToInt(gStringStack.getStringValue()));
  KV_NEXT();
KV_OP(StrToFloat) :
  KV_FLOAT_ROOM();
  flts[++ftop & kMask] = ScriptNumbers::textToFloat(gStringStack.getStringValue());
  KV_NEXT();
KV_OP(StrToNone) :
  KV_NEXT();
KV_OP(FloatToInt) :
  ints[(itop + 1) & kMask] = truncateToS64(flts[ftop & kMask]);
  KV_INT_ROOM();
  itop++;
  ftop--;
  KV_NEXT();
KV_OP(FloatToStr) :
  gStringStack.setFloatValue(flts[ftop-- & kMask]);
  KV_NEXT();
KV_OP(FloatToNone) :
  ftop--;
  KV_NEXT();
KV_OP(IntToFloat) :
  flts[(ftop + 1) & kMask] = static_cast<F64>(ints[itop & kMask]);
  KV_FLOAT_ROOM();
  ftop++;
  itop--;
  KV_NEXT();
KV_OP(IntToStr) :
  gStringStack.setIntValue(static_cast<S32>(ints[itop-- & kMask]));
  KV_NEXT();
KV_OP(IntToNone) :
  itop--;
  KV_NEXT();

KV_OP(LoadImmInt) :
  KV_INT_ROOM();
  ints[++itop & kMask] = static_cast<U32>(words[pc++]);
  KV_NEXT();
KV_OP(LoadImmFloat) :
  KV_FLOAT_ROOM();
  flts[++ftop & kMask] = floats[words[pc++]];
  KV_FUSE(SetCurVar);
  KV_NEXT();
KV_OP(TagToStr) :
  tagToString(words, pc - 1, strings, stringsSize);
  pc++;
  KV_NEXT();
KV_OP(LoadImmStr) :
  gStringStack.setStringValue(strings + words[pc++]);
  KV_NEXT();
KV_OP(LoadImmIdent) :
  gStringStack.setStringValue(wordName(words[pc++]));
  KV_NEXT();

KV_OP(CallFuncResolve) :
KV_OP(CallFunc) : {
  run->ip = pc;
  run->opStart = opStart;
  KV_STORE_TOPS();
  InnerCall &inner = gInnerCalls[gExecDepth + 1];
  if (!plainScriptCall(*run, &inner.call) && !methodScriptCall(*run, &inner.call) &&
      !callFunction(*run, &inner.call)) {
    KV_LOAD_TOPS();
    pc = run->ip;
    if (run->abort)
      goto exitRun;
    KV_NEXT();
  }
  directArgs = false;
  goto enterCallee;
}
// The arguments of a call that its pushes would push to the string stack
// are read in place; the call is made without them where it can be.
KV_XOP(DirectCallLocalConstArith) :
KV_XOP(DirectCallLocalStr) :
KV_XOP(DirectCallIdent) :
KV_XOP(DirectCallStr) : {
  const CodeBlock::DirectCall &direct =
      *reinterpret_cast<const CodeBlock::DirectCall *>(static_cast<uintptr_t>(words[pc]));
  // Where a push would overflow, the pushes run and report it.
  if (gStringStack.mStartStackSize + direct.count + 1 >= ScriptStringStack::MaxStackDepth ||
      gStringStack.mNumFrames + 1 >= ScriptStringStack::MaxStackDepth || ftop + 2 >= MaxStackSize) {
    op = direct.frameOp;
    KV_DISPATCH();
  }
  for (U32 i = 0; i < direct.count; ++i) {
    const CodeWord *const at = words + direct.operands[i];
    DirectArg &arg = gDirectArgs[i];
    switch (direct.kinds[i]) {
    case XOp::PushLocalConstArith: {
      const LocalFloat local = localFloat(slots, at[1], at[2], locals, false);
      curVar = local.var;
      const F64 constant = floats[at[0]];
      const CodeWord arith = at[4];
      arg.kind = DirectArg::Float;
      arg.fval = arith == Op::Sub ? local.value - constant : floatArith(arith, local.value, constant);
      break;
    }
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
  opStart = direct.call;
  run->opStart = opStart;
  KV_STORE_TOPS();
  if (!directScriptCall(*run, direct, &gInnerCalls[gExecDepth + 1].call)) {
    // The usual way, from the call instruction.
    pushDirectArgs(direct);
    pc = direct.call + 1;
    op = static_cast<U8>(words[direct.call]);
    KV_GOTO_OP(CallFunc);
  }
  directArgs = true;
  goto enterCallee;
}
enterCallee: {
  InnerCall &inner = gInnerCalls[gExecDepth + 1];
  // The callee runs here, as a nested run would.
  NamespaceEntry *entry = inner.call.entry;
  CodeBlock *block = entry->mCode;
  inner.caller = run;
  inner.pc = run->ip;
  inner.curVar = curVar;
  inner.curObject = curObject;
  inner.curField = curField;
  inner.extra = 0;
  if (curFieldIndex[0]) {
    inner.extra = FieldIndex;
    dStrcpy(inner.fieldIndex, curFieldIndex);
  }
  inner.strings = strings;
  inner.stringsSize = stringsSize;
  inner.floats = floats;
  // A call within one block keeps the block's reference and current file as
  // they are.
  if (block != run->block)
    enterOtherBlock(inner, block);
  gStringStack.clearFunctionOffset();
  inner.entryIntTop = itop;
  inner.entryFloatTop = ftop;
  inner.entryStarts = gStringStack.mStartStackSize;
  inner.entryFrames = gStringStack.mNumFrames;
  const U32 entryIp = entry->mFunctionOffset;
  inner.run = RunState{block, block->code, inner.call.fnName, entry->mNamespace, entryIp, entryIp, false};
  run = &inner.run;
  locals = LocalCache::fresh(gExecDepth + 1);
  pc = directArgs ? enterFunction(block->code, entryIp, inner.call.fnName, entry->mNamespace, inner.call.argc,
                                  DirectArgs{}, locals, gLocalSlots[gExecDepth + 1])
                  : enterFunction(block->code, entryIp, inner.call.fnName, entry->mNamespace, inner.call.argc,
                                  PoppedArgs{}, locals, gLocalSlots[gExecDepth + 1]);
  if (debugger.pushStackFrame) {
    inner.extra |= DebuggerFrame;
    debugger.pushStackFrame();
  }
  gExecDepth++;
  innerCalls++;
  slots = gLocalSlots[gExecDepth];
  words = block->code;
  strings = block->functionStrings;
  stringsSize = block->functionStringsSize;
  floats = block->functionFloats;
  curVar = nullptr;
  curObject = nullptr;
  curField = nullptr;
  curFieldIndex[0] = 0;
  KV_LOAD_TOPS();
  KV_NEXT();
}

KV_OP(AdvanceStr) :
  if (!gStringStack.tryAdvance())
    KV_OVERFLOW("String");
  KV_NEXT();
KV_OP(AdvanceStrAppendChar) :
  if (!gStringStack.tryAdvanceChar(static_cast<char>(words[pc])))
    KV_OVERFLOW("String");
  pc++;
  KV_NEXT();
KV_OP(AdvanceStrComma) :
  if (!gStringStack.tryAdvanceChar('_'))
    KV_OVERFLOW("String");
  KV_NEXT();
KV_OP(AdvanceStrNul) :
  if (!gStringStack.tryAdvanceChar(0))
    KV_OVERFLOW("String");
  KV_NEXT();
KV_OP(RewindStr) :
  gStringStack.rewind();
  KV_NEXT();
KV_OP(TerminateRewindStr) :
  gStringStack.rewindTerminate();
  KV_NEXT();
KV_OP(CompareStr) :
  KV_INT_ROOM();
  ints[++itop & kMask] = gStringStack.compare() ? 1 : 0;
  KV_NEXT();
KV_OP(Push) :
  if (!gStringStack.tryPush())
    KV_OVERFLOW("String");
  KV_NEXT();
KV_OP(PushFrame) :
  if (!gStringStack.tryPushFrame())
    KV_OVERFLOW("String");
  KV_NEXT();

KV_OP(Break) : {
  if (VariableDictionary *frame = gEvalState.getCurrentFrame()) {
    frame->code = run->block;
    frame->ip = opStart;
  }
  U32 line, saved;
  run->block->findBreakLine(opStart, line, saved);
  if (line && debugger.executionStopped) {
    KV_STORE_TOPS();
    debugger.executionStopped(run->block, line);
    KV_LOAD_TOPS();
  }
  op = saved;
  // The saved opcode runs in place of the breakpoint.
  if (op == Op::Break)
    op = Op::Invalid;
  KV_DISPATCH();
}

// A slotted local read as a float by a joined instruction that pushes it,
// with the float stack's room checked as the instructions it joins do
// (before and after the variable is found).
#define KV_LOCAL_FLOAT(local, slotWord, nameWord)                                \
  KV_FLOAT_ROOM();                                                               \
  const LocalFloat local = localFloat(slots, slotWord, nameWord, locals, false); \
  curVar = local.var;                                                            \
  if (ftop + 2 >= MaxStackSize)                                                  \
  KV_OVERFLOW("Float")

// ---- the in-memory form's instructions (see XOp); pc at the opcode word + 1 ----
KV_XOP(LoadLocalInt) : {
  const CodeWord *const at = words + pc;
  curVar = slotVariable(slots, at[1], at[0], locals, false);
  pc += 2;
  op = Op::LoadVarInt;
  KV_GOTO_OP(LoadVarInt);
}
KV_XOP(LoadLocalFloat) : {
  const CodeWord *const at = words + pc;
  const LocalFloat local = localFloat(slots, at[1], at[0], locals, false);
  curVar = local.var;
  pc += 2;
  KV_FLOAT_ROOM();
  flts[++ftop & kMask] = local.value;
  KV_NEXT();
}
KV_XOP(LoadLocalStr) : {
  const CodeWord *const at = words + pc;
  curVar = slotVariable(slots, at[1], at[0], locals, false);
  pc += 2;
  op = Op::LoadVarStr;
  KV_GOTO_OP(LoadVarStr);
}
KV_XOP(StoreLocalInt) : {
  const CodeWord *const at = words + pc;
  curVar = storeLocalInt(slots, at[1], at[0], locals, static_cast<S32>(ints[itop & kMask]));
  pc += 2;
  KV_NEXT();
}
KV_XOP(StoreLocalIntPop) :
  passedInt = ints[itop-- & kMask];
storeLocalIntPassed: {
  const CodeWord *const at = words + pc;
  curVar = storeLocalInt(slots, at[1], at[0], locals, static_cast<S32>(passedInt));
  pc += 3;
  KV_NEXT();
}
KV_XOP(StoreLocalFloat) : {
  const CodeWord *const at = words + pc;
  curVar = slotVariable(slots, at[1], at[0], locals, true);
  storeFloat(curVar, flts[ftop & kMask]);
  pc += 2;
  KV_NEXT();
}
KV_XOP(StoreLocalFloatPop) :
  passedFloat = flts[ftop-- & kMask];
storeLocalFloatPassed: {
  const CodeWord *const at = words + pc;
  VariableEntry *var = slots[static_cast<U32>(at[1])];
  if (__builtin_expect(var && var->type == VariableEntry::TypeInternalFloat, 1)) {
    var->fval = VariableEntry::keptNumber(passedFloat, var->ival);
  } else {
    var = slotVariable(slots, at[1], at[0], locals, true);
    storeFloat(var, passedFloat);
  }
  curVar = var;
  pc += 3;
  KV_NEXT();
}
KV_XOP(StoreLocalStr) : {
  const CodeWord *const at = words + pc;
  curVar = slotVariable(slots, at[1], at[0], locals, true);
  pc += 2;
  op = Op::SaveVarStr;
  KV_GOTO_OP(SaveVarStr);
}
KV_XOP(LocalFloatArith) : {
  const CodeWord *const at = words + pc;
  const LocalFloat local = localFloat(slots, at[1], at[0], locals, false);
  curVar = local.var;
  KV_FLOAT_ROOM();
  flts[ftop & kMask] = floatArith(at[2], local.value, flts[ftop & kMask]);
  pc += 3;
  KV_FUSE(FloatToInt);
  KV_NEXT();
}
KV_XOP(LocalConstArith) : {
  const CodeWord *const at = words + pc;
  KV_LOCAL_FLOAT(local, at[1], at[2]);
  const F64 result = floatArith(at[4], local.value, floats[at[0]]);
  // A store that pops it takes the result as it is.
  if (at[5] == XOp::StoreLocalFloatPop) {
    pc += 6;
    passedFloat = result;
    goto storeLocalFloatPassed;
  }
  flts[++ftop & kMask] = result;
  pc += 5;
  KV_FUSE(FloatToInt);
  KV_FUSE(FloatToStr);
  KV_NEXT();
}
KV_XOP(LocalLocalArith) : {
  const CodeWord *const at = words + pc;
  // The first local is pushed first: it is the right operand.
  const F64 rightValue = localFloat(slots, at[1], at[0], locals, false).value;
  KV_LOCAL_FLOAT(left, at[2], at[3]);
  const F64 leftValue = left.value;
  const CodeWord arith = at[5];
  const F64 result = floatArith(arith, leftValue, rightValue);
  if (at[6] == XOp::FloatToIntOp) {
    pc += 7;
    passedFloat = result;
    goto floatToIntOp;
  }
  if (at[6] == XOp::StoreLocalFloatPop) {
    pc += 7;
    passedFloat = result;
    goto storeLocalFloatPassed;
  }
  pc += 6;
  flts[++ftop & kMask] = result;
  KV_FUSE(FloatToInt);
  KV_NEXT();
}
KV_XOP(FloatToIntOp) :
  passedFloat = flts[ftop-- & kMask];
floatToIntOp: {
  const CodeWord *const at = words + pc;
  KV_INT_ROOM();
  const S64 left = truncateToS64(passedFloat);
  const CodeWord arith = at[0];
  const S64 result = __builtin_expect(arith == Op::BitAnd, 1) ? left & ints[itop & kMask] : intArith(arith, left, ints[itop & kMask]);
  if (at[1] == XOp::StoreLocalIntPop) {
    pc += 2;
    itop--;
    passedInt = result;
    goto storeLocalIntPassed;
  }
  ints[itop & kMask] = result;
  pc++;
  KV_NEXT();
}
// An integer result at the end of a joined instruction whose last word lies
// at pc + last: pushed, or handed to a StoreLocalIntPop that follows (a local
// holding an integer takes it at once).
#define KV_INT_RESULT(value, last)                                                  \
  do {                                                                              \
    const S64 result_ = (value);                                                    \
    const CodeWord *const store_ = words + pc + (last) + 1;                         \
    if (store_[0] == XOp::StoreLocalIntPop) {                                       \
      VariableEntry *const var_ = slots[static_cast<U32>(store_[2])];               \
      if (__builtin_expect(var_ && var_->type == VariableEntry::TypeInternalInt, 1)) { \
        var_->ival = static_cast<S32>(result_);                                     \
        var_->fval = static_cast<S32>(result_);                                     \
        curVar = var_;                                                              \
        pc += (last) + 5;                                                           \
        KV_NEXT();                                                                  \
      }                                                                             \
      pc += (last) + 2;                                                             \
      passedInt = result_;                                                          \
      goto storeLocalIntPassed;                                                     \
    }                                                                               \
    ints[++itop & kMask] = result_;                                                 \
    pc += (last) + 1;                                                               \
    KV_NEXT();                                                                      \
  } while (0)
// Xor, Mod, BitAnd, BitOr, Shr or Shl of left and a joined constant.
#define KV_CONST_INT_OP(arith, left, constant)                                      \
  (__builtin_expect((arith) == Op::BitAnd, 1) ? (left) & (constant) : intArith((arith), (left), (constant)))

// An integer constant joined to the float result after it and the integer
// operation on both (pc at the constant). With room for the whole sequence
// it runs in one step; otherwise the instructions it joins run one by one.
#define KV_INT_CONST_ROOM()                  \
  if ((itop | ftop) + 2 >= MaxStackSize) {   \
    op = Op::LoadImmInt;                     \
    KV_GOTO_OP(LoadImmInt);                  \
  }                                          \
  const S64 constant = static_cast<U32>(words[pc])
KV_XOP(IntConstLocalLocalArith) : {
  KV_INT_CONST_ROOM();
  const CodeWord *const at = words + pc + 2;
  // The first local is pushed first: it is the right operand.
  const F64 right = localNumber(slots, at[1], at[0], locals).value;
  const LocalFloat left = localNumber(slots, at[2], at[3], locals);
  curVar = left.var;
  const S64 whole = truncateToS64(floatArith(at[5], left.value, right));
  KV_INT_RESULT(KV_CONST_INT_OP(at[7], whole, constant), 9);
}
KV_XOP(IntConstLocalConstArith) : {
  KV_INT_CONST_ROOM();
  const CodeWord *const at = words + pc + 2;
  const LocalFloat local = localNumber(slots, at[1], at[2], locals);
  curVar = local.var;
  const S64 whole = truncateToS64(floatArith(at[4], local.value, floats[at[0]]));
  KV_INT_RESULT(KV_CONST_INT_OP(at[6], whole, constant), 8);
}
#undef KV_INT_CONST_ROOM
KV_XOP(LocalConstIntOp) : {
  const CodeWord *const at = words + pc;
  KV_INT_ROOM();
  VariableEntry *const var = slotVariable(slots, at[1], at[2], locals, false);
  curVar = var;
  if (itop + 2 >= MaxStackSize)
    KV_OVERFLOW("Integer");
  // The local is pushed last: it is the left operand.
  const S64 left = !var ? 0 : var->type < 0 ? var->ival : var->getIntValue();
  const S64 constant = static_cast<U32>(at[0]);
  KV_INT_RESULT(KV_CONST_INT_OP(at[4], left, constant), 4);
}
#undef KV_CONST_INT_OP
#undef KV_INT_RESULT
  // AddLocalConst's work; pc at its operands, then past them.
#define KV_LOCAL_STEP()                                                                        \
  do {                                                                                         \
    const CodeWord *const at = words + pc;                                                     \
    KV_FLOAT_ROOM();                                                                           \
    const LocalFloat local = localFloat(slots, at[1], at[2], locals, true);    \
    curVar = local.var;                                                                        \
    if (ftop + 2 >= MaxStackSize)                                                              \
      KV_OVERFLOW("Float");                                                                    \
    const F64 constant = floats[at[0]];                                                    \
    const CodeWord arith = at[3];                                                      \
    storeFloat(curVar, floatArith(arith, local.value, constant));                              \
    pc += 7;                                                                                   \
  } while (0)
KV_XOP(AddLocalConst) : {
  const CodeWord *const at = words + pc;
  VariableEntry *const var = slots[static_cast<U32>(at[1])];
  if (__builtin_expect(ftop + 2 < MaxStackSize && var && var->type == VariableEntry::TypeInternalFloat, 1)) {
    stepLocalFloat(var, at, floats);
    curVar = var;
    pc += 7;
    KV_NEXT();
  }
  KV_LOCAL_STEP();
  KV_NEXT();
}
// With room for both and a local holding a float, the step is made in one
// go; a test of the stepped local compares the value just stored (its
// reading). Otherwise the test's handler runs on from its opcode word's
// operands.
KV_XOP(StepJumpLocalCmpConst) : {
  const CodeWord *const at = words + pc;
  VariableEntry *const var = slots[static_cast<U32>(at[1])];
  if (__builtin_expect((itop | ftop) + 2 < MaxStackSize && var && var->type == VariableEntry::TypeInternalFloat, 1)) {
    const F64 stored = stepLocalFloat(var, at, floats);
    curVar = var;
    if (at[4]) {
      const CodeWord *const test = at + 8;
      const bool holds = floatCompare(test[3], stored, floats[test[0]]);
      pc = holds == (test[4] != 0) ? static_cast<U32>(test[6]) : pc + 15;
      KV_NEXT();
    }
    pc += 8;
  } else {
    KV_LOCAL_STEP();
    pc++;
  }
  op = XOp::JumpLocalCmpConst;
  KV_GOTO_OP(JumpLocalCmpConst);
}
KV_XOP(StepJumpLocalCmpLocal) : {
  const CodeWord *const at = words + pc;
  VariableEntry *const var = slots[static_cast<U32>(at[1])];
  if (__builtin_expect((itop | ftop) + 2 < MaxStackSize && var && var->type == VariableEntry::TypeInternalFloat, 1)) {
    const F64 stored = stepLocalFloat(var, at, floats);
    curVar = var;
    const CodeWord *const test = at + 8;
    VariableEntry *const right = slots[static_cast<U32>(test[1])];
    // The right operand is read first: found before, it needs no looking up.
    if (at[4] && right && right->type < 0) {
      const bool holds = floatCompare(test[4], stored, right->fval);
      pc = holds == (test[5] != 0) ? static_cast<U32>(test[7]) : pc + 16;
      KV_NEXT();
    }
    pc += 8;
  } else {
    KV_LOCAL_STEP();
    pc++;
  }
  op = XOp::JumpLocalCmpLocal;
  KV_GOTO_OP(JumpLocalCmpLocal);
}
#undef KV_LOCAL_STEP
// With room for all the joined instructions push, a test checks the stacks
// once.
KV_XOP(JumpLocalCmpConst) : {
  const CodeWord *const at = words + pc;
  if (__builtin_expect((itop | ftop) + 2 < MaxStackSize, 1)) {
    const LocalFloat local = localFloat(slots, at[1], at[2], locals, false);
    curVar = local.var;
    const bool holds = floatCompare(at[3], local.value, floats[at[0]]);
    pc = holds == (at[4] != 0) ? static_cast<U32>(at[6]) : pc + 7;
    KV_NEXT();
  }
  KV_LOCAL_FLOAT(local, at[1], at[2]);
  KV_INT_ROOM();
  const bool holds = floatCompare(at[3], local.value, floats[at[0]]);
  pc = holds == (at[4] != 0) ? static_cast<U32>(at[6]) : pc + 7;
  KV_NEXT();
}
KV_XOP(JumpLocalCmpLocal) : {
  const CodeWord *const at = words + pc;
  // The first local is pushed first: it is the right operand.
  const F64 right = localFloat(slots, at[1], at[0], locals, false).value;
  if (__builtin_expect((itop | ftop) + 2 < MaxStackSize, 1)) {
    const LocalFloat left = localFloat(slots, at[2], at[3], locals, false);
    curVar = left.var;
    const bool holds = floatCompare(at[4], left.value, right);
    pc = holds == (at[5] != 0) ? static_cast<U32>(at[7]) : pc + 8;
    KV_NEXT();
  }
  KV_LOCAL_FLOAT(left, at[2], at[3]);
  KV_INT_ROOM();
  const bool holds = floatCompare(at[4], left.value, right);
  pc = holds == (at[5] != 0) ? static_cast<U32>(at[7]) : pc + 8;
  KV_NEXT();
}
// A string switch's tests compare one value after another, each made by
// the same code: where that code reads only variables and constants (no
// calls, no writes) and nothing can have run in between, a failed test goes
// on at the next test's comparison with the value it has, as making it again
// would give. Not while undefined variables warn (each making warns), nor
// where the debugger has a break at the next test.
#define KV_SKIP_VALUE(target, length)                                            \
  ((length) && !Con::gWarnUndefinedVariables && words[target] != Op::Break)
KV_XOP(JumpIfNotStrConst) : {
  const CodeWord *const at = words + pc;
  KV_STRING_ROOM(0);
  KV_INT_ROOM();
  if (strTopEquals(strings + at[1])) {
    clearStrTop();
    pc += 5;
    KV_NEXT();
  }
  pc = static_cast<U32>(at[4]);
  if (KV_SKIP_VALUE(pc, at[0])) {
    pc += static_cast<U32>(at[0]);
    KV_NEXT();
  }
  clearStrTop();
  KV_NEXT();
}
KV_XOP(JumpIfStrConstKeep) : {
  const CodeWord *const at = words + pc;
  KV_STRING_ROOM(0);
  KV_INT_ROOM();
  if (strTopEquals(strings + at[1])) {
    clearStrTop();
    ints[++itop & kMask] = 1;
    pc = static_cast<U32>(at[4]);
    KV_NEXT();
  }
  pc += 5;
  if (KV_SKIP_VALUE(pc, at[0])) {
    pc += static_cast<U32>(at[0]);
    KV_NEXT();
  }
  clearStrTop();
  KV_NEXT();
}
KV_XOP(CompareStrConst) : {
  const CodeWord *const at = words + pc;
  KV_STRING_ROOM(0);
  KV_INT_ROOM();
  const bool equal = strTopEquals(strings + at[1]);
  pc += 3;
  // The JumpIfNot that follows, when the test failed.
  if (!equal && words[pc] == Op::JumpIfNot) {
    const U32 target = static_cast<U32>(words[pc + 1]);
    if (KV_SKIP_VALUE(target, at[0])) {
      pc = target + static_cast<U32>(at[0]);
      KV_NEXT();
    }
  }
  clearStrTop();
  ints[++itop & kMask] = equal;
  KV_NEXT();
}
#undef KV_SKIP_VALUE
KV_XOP(LocalElementLoadStr) : {
  const CodeWord *const at = words + pc;
  KV_STRING_ROOM(0);
  VariableEntry *index = slotVariable(slots, at[4], at[3], locals, false);
  curVar = findVariable(localElementName(wordName(at[0]), index), locals);
  loadVariableText(curVar);
  pc += 8;
  KV_NEXT();
}
KV_XOP(LocalElementStore) : {
  const CodeWord *const at = words + pc;
  KV_STRING_ROOM(0);
  VariableEntry *index = slotVariable(slots, at[4], at[3], locals, false);
  curVar = createVariable(localElementName(wordName(at[0]), index), locals);
  // The text below (the value to store) is restored.
  gStringStack.rewindTerminate();
  pc += 8;
  KV_NEXT();
}
KV_XOP(LocalFieldLoad) : {
  const CodeWord *const at = words + pc;
  curVar = slotVariable(slots, at[1], at[0], locals, false);
  loadVariableText(curVar);
  curObject = topObject();
  curField = wordName(at[4]);
  curFieldIndex[0] = 0;
  op = static_cast<U32>(at[5]);
  pc += 6;
  goto loadField;
}
KV_XOP(LocalFieldStore) : {
  const CodeWord *const at = words + pc;
  KV_STRING_ROOM(0);
  // The value stays on the top, its text written as AdvanceStr writes it.
  gStringStack.getStringValue();
  gStringStack.forgetTopInt();
  curVar = slotVariable(slots, at[2], at[1], locals, false);
  curObject = localObject(curVar);
  curField = wordName(at[5]);
  curFieldIndex[0] = 0;
  pc += 8;
  goto saveField;
}
KV_XOP(LocalElementStoreTop) : {
  const CodeWord *const at = words + pc;
  // Room for the two starts the sequence pushes.
  if (gStringStack.mStartStackSize + 2 > ScriptStringStack::MaxStackDepth)
    KV_OVERFLOW("String");
  VariableEntry *index = slotVariable(slots, at[5], at[4], locals, false);
  curVar = createVariable(localElementName(wordName(at[1]), index, true), locals);
  pc += 9;
  KV_NEXT();
}
KV_XOP(LocalElementStoreInt) : {
  const CodeWord *const at = words + pc;
  KV_STRING_ROOM(0);
  VariableEntry *index = slotVariable(slots, at[4], at[3], locals, false);
  const StringTableEntry base = wordName(at[0]);
  curVar = createVariable(localElementName(base, index), locals);
  setJoinedName(base, index);
  // A local element takes the integer itself, as a local given its text does.
  const S32 value = static_cast<S32>(ints[itop & kMask]);
  if (!curVar || !setLocalInt(curVar, value))
    storeInt(curVar, value);
  pc += 8;
  KV_FUSE(IntToNone);
  KV_NEXT();
}
KV_XOP(ArrayElement) :
  curVar = findVariable(arrayElementName(wordName(words[pc])), locals);
  pc++;
  KV_NEXT();
KV_XOP(ArrayElementCreate) :
  curVar = createVariable(arrayElementName(wordName(words[pc])), locals);
  pc++;
  KV_NEXT();
KV_XOP(ArrayElementLoadStr) :
  curVar = findVariable(droppedElementName(wordName(words[pc])), locals);
  loadVariableText(curVar);
  pc += 2;
  KV_NEXT();
KV_XOP(ArrayElementStore) :
  curVar = createVariable(droppedElementName(wordName(words[pc])), locals);
  gStringStack.rewindTerminate();
  pc += 2;
  KV_NEXT();
KV_XOP(AppendLocalConst) : {
  const CodeWord *const at = words + pc;
  curVar = slotVariable(slots, at[1], at[0], locals, false);
  if (curVar && curVar->type == VariableEntry::TypeInternalString &&
      gStringStack.mStartStackSize < ScriptStringStack::MaxStackDepth) {
    // The variable's own text grows; the string top still ends as the joined text.
    U32 len = curVar->appendStringValue(strings + at[4]);
    gStringStack.setStringValue(curVar->sval, len);
    pc += 10;
    KV_NEXT();
  }
  // Otherwise the sequence's own instructions run on from AdvanceStr.
  gStringStack.setStringValue(curVar ? curVar->getStringValue() : "");
  pc += 2;
  KV_NEXT();
}

// A call's arguments: each ends as Push does. The Frame forms push the
// call's frame first and then run on as the plain ones.
// The call's frame pushed by a joined argument that starts with PushFrame;
// the plain form goes on from the next word.
#define KV_FRAME_THEN(label)                                                     \
  if (!gStringStack.tryPushFrame())                                             \
    KV_OVERFLOW("String");                                                      \
  pc++;                                                                         \
  goto label
KV_XOP(FramePushLocalConstArith) :
  KV_FRAME_THEN(pushLocalConstArith);
KV_XOP(PushLocalConstArith) :
pushLocalConstArith: {
  const CodeWord *const at = words + pc;
  KV_LOCAL_FLOAT(local, at[1], at[2]);
  // An argument one off a local is the common one.
  const CodeWord arith = at[4];
  const F64 constant = floats[at[0]];
  gStringStack.setFloatValue(arith == Op::Sub ? local.value - constant : floatArith(arith, local.value, constant));
  if (!gStringStack.tryPush())
    KV_OVERFLOW("String");
  pc += 7;
  KV_NEXT();
}
KV_XOP(FramePushLocalStr) :
  KV_FRAME_THEN(pushLocalStr);
KV_XOP(PushLocalStr) :
pushLocalStr: {
  const CodeWord *const at = words + pc;
  curVar = slotVariable(slots, at[1], at[0], locals, false);
  loadVariableText(curVar);
  if (!gStringStack.tryPush())
    KV_OVERFLOW("String");
  pc += 3;
  KV_NEXT();
}
KV_XOP(FramePushIdent) :
  KV_FRAME_THEN(pushIdent);
KV_XOP(PushIdent) :
pushIdent:
  if (!gStringStack.tryPushIdent(wordName(words[pc]), static_cast<U32>(words[pc + 1])))
    KV_OVERFLOW("String");
  pc += 2;
  KV_NEXT();
KV_XOP(FramePushStr) :
  KV_FRAME_THEN(pushStr);
KV_XOP(PushStr) :
pushStr:
  gStringStack.setStringValue(strings + words[pc]);
  if (!gStringStack.tryPush())
    KV_OVERFLOW("String");
  pc += 2;
  KV_NEXT();

// A function's result, then on as Return.
KV_XOP(ReturnFloat) :
  gStringStack.setFloatValue(flts[ftop-- & kMask]);
  goto exitRun;
KV_XOP(ReturnInt) :
  gStringStack.setIntValue(static_cast<S32>(ints[itop-- & kMask]));
  goto exitRun;
KV_XOP(ReturnLocalStr) : {
  const CodeWord *const at = words + pc;
  curVar = slotVariable(slots, at[1], at[0], locals, false);
  loadVariableText(curVar);
  goto exitRun;
}
KV_XOP(ReturnFloatArith) : {
  const CodeWord arith = words[pc];
  const F64 left = flts[ftop & kMask], right = flts[(ftop - 1) & kMask];
  const F64 result = arith == Op::Add ? left + right : floatArith(arith, left, right);
  ftop -= 2;
  gStringStack.setFloatValue(result);
  goto exitRun;
}
KV_XOP(ReturnLocalConstArith) : {
  const CodeWord *const at = words + pc;
  KV_LOCAL_FLOAT(local, at[1], at[2]);
  const CodeWord arith = at[4];
  const F64 constant = floats[at[0]];
  gStringStack.setFloatValue(arith == Op::Add ? local.value + constant : floatArith(arith, local.value, constant));
  goto exitRun;
}

KV_OP(Return) :
KV_OP(Invalid) :
  goto exitRun;
#if !KV_THREADED_DISPATCH
  }
#endif

exitRun:
  KV_STORE_TOPS();
  if (innerCalls) {
    // A script function called from this loop ends as its nested run would,
    // and its caller goes on.
    InnerCall &inner = gInnerCalls[gExecDepth];
    if (__builtin_expect(inner.extra || run->abort || gEvalState.traceOn, 0)) {
      leaveInnerCall(inner, *run, debugger);
    } else {
      gExecDepth--;
      gEvalState.popFrame();
    }
    innerCalls--;
    strings = inner.strings;
    stringsSize = inner.stringsSize;
    floats = inner.floats;

    run = inner.caller;
    words = run->code;
    curVar = inner.curVar;
    curObject = inner.curObject;
    curField = inner.curField;
    if (inner.extra & FieldIndex)
      dStrcpy(curFieldIndex, inner.fieldIndex);
    else
      curFieldIndex[0] = 0;
    slots = gLocalSlots[gExecDepth];
    locals.row = &LocalCache::sRows[gExecDepth];
    pc = inner.pc;
    // An integer result already at the frame's start needs no taking (as
    // finishScriptCall would find).
    S32 value;
    if (gStringStack.mStart == inner.call.resultStart && gStringStack.getTopInt(value)) {
      if (inner.call.restoreThis)
        gEvalState.thisObject = inner.call.savedThis;
      if (feedIntResult(words[pc], value))
        pc++;
    } else {
      run->ip = pc;
      finishScriptCall(*run, inner.call);
      pc = run->ip;
    }
    KV_LOAD_TOPS();
    KV_NEXT();
  }
#undef KV_FUSE
#undef KV_FUSE_XOP
#undef KV_FUSE_CODE
#undef KV_GOTO_OP
#undef KV_NEXT
#undef KV_THREADED_DISPATCH
#undef KV_DISPATCH
#undef KV_OP
#undef KV_XOP
#undef KV_STRING_ROOM
#undef KV_FRAME_THEN
#undef KV_LOCAL_FLOAT
#undef KV_FLOAT_ROOM
#undef KV_INT_ROOM
#undef KV_OVERFLOW
#undef KV_LOAD_TOPS
#undef KV_STORE_TOPS
  if (run->abort) {
    // Leave the stacks as the run found them; the result is empty.
    gIntTop = entryIntTop;
    gFloatTop = entryFloatTop;
    gStringStack.mNumFrames = entryFrames;
    gStringStack.mStartStackSize = entryStarts;
    gStringStack.mStart = entryStart;
    gStringStack.setStringValue("");
    if (run->newObject && !run->newObject->isProperlyAdded() && run->newObject != run->noCallsObject)
      delete run->newObject;
  }
  gExecDepth--;
  if (debuggerFrame && debugger.popStackFrame)
    debugger.popStackFrame();
  if (pushedFrame)
    gEvalState.popFrame();

  if (!argv) {
    // Top-level code runs once.
    dFree(globalStrings);
    dFree(globalFloats);
    globalStrings = nullptr;
    globalFloats = nullptr;
    globalStringsSize = 0;
    globalFloatsCount = 0;
  } else if (gEvalState.traceOn) {
    traceExit(functionName, thisNamespace, packageName, gStringStack.getStringValue());
  }

  smCurrentCodeBlock = previousBlock;
  if (previousBlock && previousBlock->name) {
    Con::gCurrentFile = previousBlock->name;
    Con::gCurrentRoot = previousBlock->modPath;
  }
  if (noCalls)
    dropNoCallsObject(*run);
  decRefCount();
  return fromScriptCall ? gStringStack.getTopPosition() : gStringStack.getStringValue();
}
