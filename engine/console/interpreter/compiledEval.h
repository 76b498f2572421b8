// The interpreter's shared state and the pieces of CodeBlock::exec that live
// in their own files: calls (compiledEvalCalls.cpp) and object declarations
// (compiledEvalObjects.cpp). Internal to the console.
#pragma once

#include "console/compiler/compilerOpcodes.h"
#include "console/core/consoleInternal.h"
#include "console/core/stringStack.h"
#include "platform/types.h"

class CodeBlock;
class Namespace;
class NamespaceEntry;
class SimObject;

namespace ScriptEval {

enum {
  // Entries of the integer and float stacks.
  MaxStackSize = 1024,
  // Nested runs (script calls and evaluations inside native functions); past
  // it a run is refused with an error, long before the thread's stack ends.
  MaxExecDepth = 1000,
  // Stack a nested run needs left before it starts (native calls in between
  // take their share too).
  MinStackBytesLeft = 256 * 1024,
};

static_assert((MaxStackSize & (MaxStackSize - 1)) == 0, "stack indexes are masked");

// Slot 0 is never used: the top index names the top entry.
extern S64 gIntStack[MaxStackSize];
extern F64 gFloatStack[MaxStackSize];
extern U32 gIntTop;
extern U32 gFloatTop;
extern U32 gExecDepth;
// The loop's own ways into a script call (a DirectCall, a call through a
// resolved site) are taken while the nesting level is below it: MaxExecDepth,
// or 0 while the console traces, a no-calls run goes or a debugger keeps
// stack frames (their calls go the usual way). setLoopCallLimit sets it again.
extern U32 gLoopCallLimit;
void setLoopCallLimit();

inline CodeWord nameWord(StringTableEntry name) { return static_cast<CodeWord>(reinterpret_cast<uintptr_t>(name)); }
inline StringTableEntry wordName(CodeWord word) { return reinterpret_cast<StringTableEntry>(static_cast<uintptr_t>(word)); }

// A call type word whose call site is resolved: the namespace word then
// points at the block's CallSite record.
enum : CodeWord { CallSiteResolved = 0x100 };

// Instructions of the in-memory form only (codeBlockTranslate.cpp): each
// stands on the first word of the sequence it replaces, which keeps its
// length and operands; the words in brackets are inner opcode words reused
// for the instruction's data. A slot word holds the local's slot number or
// NoSlot (then the variable is found by name).
// Each with its operand words in the letters of compilerOpcodes.h, and '-'
// for a reused word (the slot, a comparison, ...) or one left unread.
#define KV_SCRIPT_XOPS(X)                                                                \
  /* SetCurVar i [slot] LoadVar{Int,Float,Str} */                                       \
  X(LoadLocalInt, "i-") X(LoadLocalFloat, "i-") X(LoadLocalStr, "i-")                   \
  /* SetCurVarCreate i [slot] SaveVar{Int,Float,Str} */                                 \
  X(StoreLocalInt, "i-") X(StoreLocalFloat, "i-") X(StoreLocalStr, "i-")                \
  /* SetCurVarCreate i [slot] SaveVar{Int,Float} {Int,Float}ToNone: the value stored and popped */ \
  X(StoreLocalIntPop, "i--") X(StoreLocalFloatPop, "i--")                               \
  /* SetCurVar i [slot] LoadVarFloat Add|Sub|Mul|Div: the local with the float below */ \
  X(LocalFloatArith, "i--")                                                             \
  /* LoadImmFloat F [slot] i - Add|Sub|Mul|Div: the local with a constant, pushed */   \
  X(LocalConstArith, "F-i--")                                                           \
  /* SetCurVar i [slot] [slot] i - Add|Sub|Mul|Div: the second local with the first */   \
  X(LocalLocalArith, "i--i--")                                                          \
  /* FloatToInt Xor|Mod|BitAnd|BitOr|Shr|Shl: the float top as the left operand */      \
  X(FloatToIntOp, "-")                                                                  \
  /* LoadImmFloat F [slot] i [Add|Sub|Mul|Div] - SaveVarFloat FloatToNone: local op= constant */ \
  X(AddLocalConst, "F-i----")                                                           \
  /* LoadImmFloat F [slot] i [CmpXX] [jump when true] JumpIf(Not) t */                  \
  X(JumpLocalCmpConst, "F-i---t")                                                       \
  /* JumpLocalCmpConst of CmpLt that jumps when the test fails */                       \
  X(JumpLocalNotLtConst, "F-i---t")                                                     \
  /* SetCurVar i [slot] [slot] i [CmpXX] [jump when true] JumpIf(Not) t: the second local against the first */ \
  X(JumpLocalCmpLocal, "i--i---t")                                                      \
  /* AddLocalConst, then JumpLocalCmpConst or JumpLocalCmpLocal (a loop's step and test); */ \
  /* AddLocalConst's fifth operand word set where the test reads the stepped local; */  \
  /* its sixth SingleAdd, SingleSub or WholeAdd, its seventh then the constant's float  */ \
  /* bits (and for WholeAdd the integer step, the constant or its negation, above them) */ \
  X(StepJumpLocalCmpConst, "F-i-----F-i---t") X(StepJumpLocalCmpLocal, "F-i-----i--i---t") \
  /* StepJumpLocalCmpConst of a whole step whose test reads the stepped local and goes */ \
  /* back while it is below the constant (a counted loop's) */                            \
  X(CountLocalBelowConst, "F-i-----F-i---t")                                            \
  /* LoadImmInt v, then LocalLocalArith or LocalConstArith, then FloatToIntOp: the constant as */ \
  /* the integer operation's right operand (the inner instructions stay as they are) */   \
  X(IntConstLocalLocalArith, "v---------") X(IntConstLocalConstArith, "v--------")      \
  /* LoadImmInt v SetCurVar i [slot] LoadVarInt Xor|Mod|BitAnd|BitOr|Shr|Shl: the local's integer with a constant */ \
  X(LocalConstIntOp, "v-i--")                                                           \
  /* AdvanceStrNul LoadImmStr s CompareStr JumpIfNot t: the string top against s */     \
  X(JumpIfNotStrConst, "-s--t")                                                         \
  /* AdvanceStrNul LoadImmStr s CompareStr JumpIfKeep t; and AdvanceStrNul LoadImmStr s */ \
  /* CompareStr before a JumpIfNot that is a jump target. In each the first word is the */ \
  /* length of the value the code compared next makes again (see SwitchValue) */        \
  X(JumpIfStrConstKeep, "-s--t") X(CompareStrConst, "-s-")                               \
  /* RewindStr [array name] SetCurVarArray|SetCurVarArrayCreate: the element named by the */ \
  /* array's name (below, from LoadImmIdent AdvanceStr) and the index text on the top */ \
  X(ArrayElement, "i") X(ArrayElementCreate, "i")                                       \
  /* RewindStr [array name] [SetCurVarArray] LoadVarStr: the element's text */            \
  X(ArrayElementLoadStr, "i-")                                                          \
  /* RewindStr [array name] [SetCurVarArrayCreate] TerminateRewindStr: the element, the */ \
  /* text below restored to be stored */                                                \
  X(ArrayElementStore, "i-")                                                            \
  /* LoadImmIdent i AdvanceStr SetCurVar i [slot] RewindStr SetCurVarArray LoadVarStr: */ \
  /* an array element indexed by a local, read as text */                               \
  X(LocalElementLoadStr, "i--i----")                                                    \
  /* The same sequence ending in LoadVarInt|LoadVarFloat: the element found and the */  \
  /* joined name on the top; that load runs next on its own word */                      \
  X(LocalElementLoad, "i--i---")                                                        \
  /* LocalElementLoad, LocalElementStoreInt and LocalElementStoreFloat whose joined name */ \
  /* no later instruction reads from the top */                                         \
  X(LocalElementLoadDrop, "i--i---")                                                    \
  X(LocalElementStoreIntDrop, "i--i----") X(LocalElementStoreFloatDrop, "i--i----")     \
  /* AdvanceStr LoadImmIdent i AdvanceStr SetCurVar i [slot] RewindStr */              \
  /* SetCurVarArrayCreate TerminateRewindStr: the value stays on the top as it is */    \
  X(LocalElementStoreTop, "-i--i----")                                                  \
  /* LoadImmIdent i AdvanceStr SetCurVar i [slot] RewindStr SetCurVarArrayCreate */      \
  /* SaveVarInt|SaveVarFloat: the number stored in an element indexed by a local */     \
  X(LocalElementStoreInt, "i--i----") X(LocalElementStoreFloat, "i--i----")             \
  /* LoadImmIdent i AdvanceStr [LocalConstArith over LoadImmFloat F SetCurVar i LoadVarFloat */ \
  /* Add|Sub] FloatToStr RewindStr SetCurVarArrayCreate TerminateRewindStr: the element of */ \
  /* the local with a constant, the text below restored to be stored */                 \
  X(LocalConstElementStore, "i--F-i------")                                             \
  /* AdvanceStr, then LocalConstElementStore: the value stays on the top as it is */      \
  X(LocalConstElementStoreTop, "-i--F-i------")                                         \
  /* SetCurVar i [slot] SetCurObject SetCurField i LoadField{Int,Float,Str}: a field of the */ \
  /* object a local names (the load's word kept) */                                      \
  X(LocalFieldLoad, "i---i-")                                                           \
  /* AdvanceStr SetCurVar i [slot] SetCurObject SetCurField i TerminateRewindStr */      \
  /* SaveFieldStr: the string top stored in that field */                               \
  X(LocalFieldStore, "-i---i--")                                                        \
  /* SetCurVar i [slot] AdvanceStr LoadImmStr s RewindStr SetCurVarCreate i SaveVarStr StrToNone */ \
  X(AppendLocalConst, "i---s--i--")                                                   \
  /* AppendLocalConst whose joined text no later instruction reads from the top */       \
  X(AppendLocalConstDrop, "i---s--i--")                                               \
  /* SetCurVar i [slot] LoadVarStr, then pieces joined by AdvanceStr(AppendChar) and */   \
  /* RewindStr that read only, then SetCurVarCreate i [slot] SaveVarStr: a long text */   \
  /* stays in the variable, the pieces are joined on an empty top and appended to it */   \
  X(AppendLocalBegin, "i-") X(AppendLocalEnd, "i-")                                    \
  /* AppendLocalEnd whose joined text no later instruction reads from the top */          \
  X(AppendLocalEndDrop, "i-")                                                          \
  /* Returns: FloatToStr Return; IntToStr Return; SetCurVar i [slot] Return (the local's text); */ \
  /* Add|Sub|Mul|Div [arith] Return (the float result's text); LoadImmFloat F [slot] i - */ \
  /* Add|Sub|Mul|Div FloatToStr Return (the local with a constant; its sixth word WholeAdd */ \
  /* with the step above it where the constant is whole, else 0) */                      \
  X(ReturnFloat, "-") X(ReturnInt, "-") X(ReturnLocalStr, "i--") X(ReturnFloatArith, "--") \
  X(ReturnLocalConstArith, "F-i----")                                                    \
  /* A call's arguments (KV_SCRIPT_XOP_ARGUMENTS): Push, Frame and DirectCall forms */     \
  KV_SCRIPT_XOP_ARGUMENTS(X, KV_XOP_PUSH_ROW)                                            \
  KV_SCRIPT_XOP_ARGUMENTS(X, KV_XOP_FRAME_ROW)                                           \
  KV_SCRIPT_XOP_ARGUMENTS(X, KV_XOP_DIRECT_ROW)

// The forms of a call's argument, each with its Push form's operands. The
// Push form: LoadImmFloat F [slot] i - Add|Sub|Mul|Div FloatToStr Push (the
// local with a constant); LoadImmInt v SetCurVar i [slot] LoadVarInt
// Xor|Mod|BitAnd|BitOr|Shr|Shl IntToStr Push (the local's integer with a
// constant); SetCurVar i [slot] Push (the local's text);
// LoadImmIdent i [its length] (the ident pushed); LoadImmStr s Push. In the
// first, FloatToStr's word is ReturnLocalConstArith's sixth (WholeAdd). Its Frame
// form starts with PushFrame (its word left unread). A call whose arguments
// are all pushed by Push forms is a DirectCall form on its first push's Frame
// form, whose unread word holds the call's CodeBlock::DirectCall record.
#define KV_SCRIPT_XOP_ARGUMENTS(X, M) \
  M(X, LocalConstArith, "F-i----") M(X, LocalConstIntOp, "v-i----") M(X, LocalStr, "i--") M(X, Ident, "i-") \
  M(X, Str, "s-")
#define KV_XOP_PUSH_ROW(X, name, operands) X(Push##name, operands)
#define KV_XOP_FRAME_ROW(X, name, operands) X(FramePush##name, "-" operands)
#define KV_XOP_DIRECT_ROW(X, name, operands) X(DirectCall##name, "-" operands)

// The forms that leave the joined text or name off the top where no later
// instruction reads it there, each after the form it is made from.
#define KV_SCRIPT_XOP_DROPS(X)                                                           \
  X(LocalElementLoad, LocalElementLoadDrop) X(LocalElementStoreInt, LocalElementStoreIntDrop) \
  X(LocalElementStoreFloat, LocalElementStoreFloatDrop) X(AppendLocalConst, AppendLocalConstDrop) \
  X(AppendLocalEnd, AppendLocalEndDrop)

// AddLocalConst with a single-precision constant (see above).
enum : CodeWord { SingleAdd = 1, SingleSub = 2, WholeAdd = 3 };

namespace XOp {
enum Code : U32 {
  First = Op::Count - 1,
#define KV_XOP_ENUM(name, operands) name,
  KV_SCRIPT_XOPS(KV_XOP_ENUM)
#undef KV_XOP_ENUM
  End
};
static_assert(End <= 0xFF, "saved opcodes of breakpoints and the dispatch table hold 8 bits");

inline constexpr const char *kOperands[static_cast<U32>(End) - static_cast<U32>(Op::Count)] = {
#define KV_XOP_OPERANDS(name, operands) operands,
    KV_SCRIPT_XOPS(KV_XOP_OPERANDS)
#undef KV_XOP_OPERANDS
};
inline constexpr const char *kNames[static_cast<U32>(End) - static_cast<U32>(Op::Count)] = {
#define KV_XOP_NAME(name, operands) #name,
    KV_SCRIPT_XOPS(KV_XOP_NAME)
#undef KV_XOP_NAME
};
} // namespace XOp

// The operand kinds of an instruction of the in-memory form; null for a word
// that is none.
inline const char *operandKinds(CodeWord op)
{
  return op < Op::Count ? Op::kOperands[op] : op < XOp::End ? XOp::kOperands[op - Op::Count] : nullptr;
}
// Its name, or null.
inline const char *instructionName(CodeWord op)
{
  return op < Op::Count ? Op::kNames[op] : op < XOp::End ? XOp::kNames[op - Op::Count] : nullptr;
}

enum : U32 {
  // Slots of one run's locals; names past them are found by name. A
  // function's FuncDecl keeps the count its body uses in the upper half of
  // its body flag word.
  MaxLocalSlots = 32,
  // The last slot is never filled: names without a slot of their own read
  // it, find it empty and look for the variable by name.
  NoSlot = MaxLocalSlots - 1,
};

// A function's body flag word (FuncDecl's fourth operand) as the translation
// leaves it: the file's flag in the lower half, above it the count of slots
// the body uses, and PlainParams where the parameters are distinct "%" names,
// each in the slot of its position.
inline constexpr CodeWord PlainParams = CodeWord(1) << 63;
inline U32 bodySlots(CodeWord flag) { return static_cast<U32>(flag >> 32) & 0x7FFFFFFFu; }

// What one run keeps while it goes.
struct RunState {
  CodeBlock *block;
  CodeWord *code;
  const char *functionName; // of the running function, or the file name
  Namespace *thisNamespace;
  U32 ip;          // the next word
  U32 opStart;     // the running instruction, for messages
  bool noCalls;
  // Set when the run must end now (stack overflow, refused object).
  bool abort = false;
  // Of a nesting level's record, beside abort: what its end does besides
  // switching back (the interpreter's level flags).
  U8 extra = 0;
  // Object declarations.
  U32 failJump = 0;
  SimObject *newObject = nullptr;
  // No-calls mode: the first object built that is no TerrainBlock.
  SimObject *noCallsObject = nullptr;
};

// The caller's frame notes a call's position (for the debugger's stack).
inline void noteCallPosition(const RunState &run)
{
  if (VariableDictionary *frame = gEvalState.getCurrentFrame()) {
    frame->code = run.block;
    frame->ip = run.opStart;
  }
}

// Stack room: false after reporting an overflow (the run ends).
bool intRoom(RunState &run, U32 entries = 1);
bool floatRoom(RunState &run, U32 entries = 1);
bool stringRoom(RunState &run, U32 starts = 1, U32 frames = 0);
void reportOverflow(RunState &run, const char *what);

// While set (CodeBlock::countJoinedForms), each joined instruction run adds
// one to its entry, at the opcode less Op::Count.
extern U32 *gJoinedCounts;

// Set by a script call just before the callee's run, which takes it first:
// its arguments' integers are in gStringStack.mArgInts, their texts maybe
// not yet written, and its result is handed back where it lies.
extern bool gCallArgInts;

// A local given the "%d" text of value takes that integer, whose readings
// and text are the text's; false for globals and bound entries, which must
// take the text.
inline bool setLocalInt(VariableEntry *var, S32 value)
{
  if (var->type >= 0 || var->name[0] == '$')
    return false;
  // Its text buffer stays for later texts.
  var->type = VariableEntry::TypeInternalInt;
  var->ival = value;
  var->fval = value;
  return true;
}

// LoadVarStr and SaveVarStr (var may be null). A local holding an integer
// keeps it as a number through the string top, so that passing it to a
// script function or storing a script result reads no text.
inline void loadVariableText(VariableEntry *var)
{
  if (var && var->type == VariableEntry::TypeInternalInt)
    gStringStack.setIntValue(var->ival);
  else if (var && var->type == VariableEntry::TypeInternalString)
    gStringStack.setStringValue(var->sval, var->textLen);
  else
    gStringStack.setStringValue(var ? var->getStringValue() : "");
}

inline void saveVariableText(VariableEntry *var)
{
  if (!var)
    return;
  S32 value;
  if (!gStringStack.getTopInt(value) || !setLocalInt(var, value))
    var->setStringValue(gStringStack.getStringValue());
}

// A call of a script function that the caller's loop runs itself.
struct ScriptCall {
  NamespaceEntry *entry;
  StringTableEntry fnName;
  // With the name, as an argv's count; the arguments are the ones the
  // string stack popped last (poppedArg).
  U32 argc;
  U32 resultStart; // where the result goes on the string stack
  SimObject *savedThis; // set and read with restoreThis only
  bool restoreThis;
};

// A script result that is an integer's text feeds the conversion next that
// follows as the number it reads as: StrToInt gives the 32 bits
// zero-extended, StrToFloat the single-precision value. True when it did (the
// conversion is done); a full stack is left to the conversion, which reports
// it.
inline bool feedIntResult(CodeWord next, S32 value)
{
  if (next == Op::StrToFloat && gFloatTop + 1 < MaxStackSize) {
    gFloatStack[++gFloatTop & (MaxStackSize - 1)] = static_cast<F64>(static_cast<F32>(value));
    return true;
  }
  if (next == Op::StrToInt && gIntTop + 1 < MaxStackSize) {
    gIntStack[++gIntTop & (MaxStackSize - 1)] = static_cast<U32>(value);
    return true;
  }
  return false;
}

// CallFuncResolve and CallFunc; run.ip at the operands. With enter, a call of
// a script function may be left to the caller: true when it is, with enter
// filled in, and finishScriptCall to end it after the callee's run.
bool callFunction(RunState &run, ScriptCall *enter = nullptr);
void finishScriptCall(RunState &run, const ScriptCall &call);
// A method call (at its operands) with the object's id as its one argument,
// made at once where the object's namespace gives a native entry: true when
// it was (run.ip past the call), false where nothing was done.
bool nativeMethodCall(RunState &run, U32 at, S32 id);
// CreateObject and AddObject; run.ip at the operands.
void createObject(RunState &run);
void addObject(RunState &run);
// No-calls mode: the run is over, its object goes.
void dropNoCallsObject(RunState &run);

// Con::findObject, with the objects found by short names and ids kept per
// thread until the sim's id or name tables change.
SimObject *findObjectCached(const char *text);
// As findObjectCached for the "%d" text of number, with no text made for an id.
SimObject *findObjectCached(S32 number);

// The result of truncating a float toward zero into 64 bits; NaN and values
// out of range give the lowest value (as the processor's conversion does).
S64 truncateToS64(F64 value);

} // namespace ScriptEval
