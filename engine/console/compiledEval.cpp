// The bytecode interpreter: CodeBlock::exec runs the top-level code of a
// block or one of its functions over the integer, float and string stacks.
// Calls are in compiledEvalCalls.cpp, object declarations in
// compiledEvalObjects.cpp.
//
// The fixed stacks are checked before every push: an overflow ends the run
// with a console error and leaves the stacks as the run found them.
#include "console/compiledEval.h"

#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/simHooks.h"
#include "console/stringStack.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformThread.h"
#include "console/taggedStringHook.h"

namespace ScriptEval {

// All runs, nested ones included, share these stacks. A top is the index of the topmost value, not
// a count: a push raises it first and then stores, so slot 0 stays unused and a top of 0 means
// empty.
S64 gIntStack[MaxStackSize];
F64 gFloatStack[MaxStackSize];
U32 gIntTop = 0;
U32 gFloatTop = 0;
U32 gExecDepth = 0;

// Marks the run as ended; the stacks are put back later, at the end of exec. Only the first
// overflow of a run is printed, because abort is already set for later ones. run.opStart must hold
// the current instruction beforehand, since the message takes its source line from it.
void reportOverflow(RunState &run, const char *what)
{
  if (!run.abort)
    Con::errorf("%s: %s stack overflow; the run of %s ends.", run.block->getFileLine(run.opStart), what,
                run.functionName ? run.functionName : "<input>");
  run.abort = true;
}

// Tells whether that many more integers can be pushed. The highest slot the push would use is
// gIntTop + entries, which has to stay below MaxStackSize. On false the run is already marked as
// aborted, so the caller must stop without pushing.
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

// The string stack has two limits, one for the starts of its strings and one for its call frames,
// and both must have room. These two are counts, not top indexes, so reaching MaxStackDepth
// exactly is still allowed.
bool stringRoom(RunState &run, U32 starts, U32 frames)
{
  if (gStringStack.mStartStackSize + starts <= ScriptStringStack::MaxStackDepth &&
      gStringStack.mNumFrames + frames <= ScriptStringStack::MaxStackDepth)
    return true;
  reportOverflow(run, "String");
  return false;
}

// Cuts off the fraction, so -2.9 gives -2. Casting a value outside the S64 range is undefined in
// C++, so such values give INT64_MIN instead. The test is written as a negated range so that NaN,
// which fails every comparison, takes that path too.
S64 truncateToS64(F64 value)
{
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    return INT64_MIN;
  return static_cast<S64>(value);
}

} // namespace ScriptEval

using namespace ScriptEval;

namespace {
// While this is null, tagged texts are loaded as plain text. The function takes the text and
// returns its id, where 0 means that none was given.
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
  // Appends as much of the text as fits and drops the rest. One byte is held back for the
  // terminator, so a very long argument list is cut off at 4095 characters.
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
    // argv[0] is not a script argument, so argument i is found at i + 1. The argc passed here is
    // already reduced to the arguments that have a parameter.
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
// frame is the innermost one, so a found entry can be kept for the run.
struct LocalCache {
  enum { Slots = 8 };
  StringTableEntry names[Slots] = {};
  VariableEntry *entries[Slots]; // valid where names[] is set

  // Names are interned, so the address identifies the name and can serve as the hash. Higher bits
  // are folded in because low address bits are often equal: 0x28 gives 0x28 ^ 1 = 0x29 and slot 1,
  // 0x48 gives 0x48 ^ 2 = 0x4A and slot 2, though both end in three zero bits.
  static U32 slot(StringTableEntry name)
  {
    uintptr_t bits = reinterpret_cast<uintptr_t>(name);
    return static_cast<U32>((bits ^ (bits >> 5)) & (Slots - 1));
  }

  // Returns the entry from the cache or else from the innermost frame, adding it there when create
  // is set. Two names that share a slot simply replace each other, which costs a new lookup but
  // gives the same entry. The result is null when there is no frame, or when the name is missing
  // and create is false.
  VariableEntry *find(StringTableEntry name, bool create)
  {
    U32 at = slot(name);
    if (names[at] == name)
      return entries[at];
    VariableDictionary *frame = gEvalState.getCurrentFrame();
    VariableEntry *var = nullptr;
    if (frame)
      var = create ? frame->add(name) : frame->lookup(name);
    // A miss is not remembered, so a local that is created later in the run is still found.
    if (var) {
      names[at] = name;
      entries[at] = var;
    }
    return var;
  }
};

// The variable of that name: "$" names in the global table, others in the
// innermost frame.
VariableEntry *findVariable(StringTableEntry name, LocalCache &locals)
{
  VariableEntry *var = name[0] == '$' ? gEvalState.globalVars.lookup(name) : locals.find(name, false);
  if (!var && Con::gWarnUndefinedVariables)
    Con::warnf("Variable referenced before assignment: %s", name);
  return var;
}

// Like findVariable, but adds a missing variable. Null comes back only for a local name while no
// frame exists; the save instructions then do nothing.
VariableEntry *createVariable(StringTableEntry name, LocalCache &locals)
{
  if (name[0] == '$')
    return gEvalState.globalVars.add(name);
  VariableEntry *var = locals.find(name, true);
  if (!var)
    Con::errorf("Accessing local variable in global scope... failed: %s", name);
  return var;
}

// TagToStr: the tagged text of the current string table as byte 1 and the
// network string table id. The id goes into the text's own slot when it fits
// in the 7 bytes a tagged slot is sure to have; otherwise (an id of six or
// more digits) the instruction keeps it in its operand word.
__attribute__((noinline)) void tagToString(CodeWord *code, U32 opStart, char *strings, U32 stringsSize)
{
  // The operand word has two halves: the low 32 bits are the offset of the text, the high 32 bits
  // an id that did not fit into the slot. Id 123456 at offset 16 is stored as (123456 << 32) | 16,
  // and later runs of the instruction build the text from the high half alone.
  CodeWord &operand = code[opStart + 1];
  if (operand >> 32) {
    char text[16];
    dSprintf(text, sizeof(text), "\x01%u", static_cast<U32>(operand >> 32));
    gStringStack.setStringValue(text);
    return;
  }
  U32 offset = static_cast<U32>(operand);
  char *slot = strings + offset;
  // A first byte of 1 means that the slot was already rewritten, by an earlier run or by another
  // instruction that uses the same text, so it must not be registered again.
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
    // The slot has the old text's length plus terminator, at least 7 bytes, but not beyond the end
    // of the table. For "Hi" that is 3, raised to 7: id 42 needs 4 bytes and fits, id 123456 needs
    // 8 and goes into the operand.
    U32 room = static_cast<U32>(dStrlen(slot)) + 1;
    if (room < 7)
      room = 7;
    if (room > stringsSize - offset)
      room = stringsSize - offset;
    if (dStrlen(text) + 1 > room) {
      // The opcode has to remain TagToStr here, because LoadImmStr would take the whole word, id
      // included, as the offset.
      operand |= static_cast<CodeWord>(id) << 32;
      gStringStack.setStringValue(text);
      return;
    }
    dStrcpy(slot, text);
  }
  // The slot now holds the final text, so later runs can load it directly. When a breakpoint
  // covers the instruction, the word holds Op::Break and is left alone, or the breakpoint would be
  // lost; the check of the slot's first byte then avoids a second registration.
  if (code[opStart] == Op::TagToStr)
    code[opStart] = Op::LoadImmStr;
  gStringStack.setStringValue(slot);
}
} // namespace

// Runs from ip until Return, an invalid opcode or an abort, and leaves the result on the string
// stack. With argv, ip points at a function's declaration words, not at its first instruction. All
// endings after the depth check go through exitRun, which undoes in turn what the setup did.
const char *CodeBlock::exec(U32 ip, const char *functionName, Namespace *thisNamespace, U32 argc, const char **argv,
                            bool noCalls, StringTableEntry packageName, S32 setFrame)
{
  // Holds the block while it runs, since script code may drop the other references to it. It also
  // means that a block nobody else refers to is freed when the run ends, including the refused run
  // below.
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

  RunState run{this, code, ip, ip, noCalls, functionName, thisNamespace};
  char *strings;
  U32 stringsSize;
  const F64 *floats;
  bool pushedFrame = false, debuggerFrame = false;
  const ScriptDebuggerHooks &debugger = getScriptDebuggerHooks();

  if (argv) {
    // Words of a declaration from ip: name, namespace, package, body flag, end address, parameter
    // count, then the parameter names. The body follows them, so with 2 parameters it starts at ip
    // + 8.
    U32 paramCount = static_cast<U32>(code[ip + 5]);
    // argc counts argv[0] as well. Surplus arguments are dropped and missing ones leave their
    // parameter unset: argc 4 with 2 parameters gives 3, cut to 2.
    U32 used = argc ? argc - 1 : 0;
    if (used > paramCount)
      used = paramCount;
    if (gEvalState.traceOn)
      traceEntry(functionName, thisNamespace, packageName, used, argv);
    // The frame has to be pushed before the parameters are bound, because they are added to the
    // current frame.
    gEvalState.pushFrame(functionName, thisNamespace);
    pushedFrame = true;
    for (U32 i = 0; i < used; ++i) {
      StringTableEntry param = wordName(code[ip + 6 + i]);
      VariableEntry *var = param[0] == '$' ? gEvalState.globalVars.add(param) : gEvalState.getCurrentFrame()->add(param);
      var->setStringValue(argv[i + 1]);
    }
    run.ip = ip + paramCount + 6;
    // Functions and top-level code have separate string and float tables, as those of the
    // top-level code are freed at the end of its run while the functions may still be called.
    strings = functionStrings;
    stringsSize = functionStringsSize;
    floats = functionFloats;
  } else {
    strings = globalStrings;
    stringsSize = globalStringsSize;
    floats = globalFloats;
    if (setFrame < 0) {
      gEvalState.pushFrame(nullptr, nullptr);
      pushedFrame = true;
    } else if (!gEvalState.stack.empty()) {
      // Counts down from the innermost frame: with 5 frames, setFrame 1 gives index 3. A selector
      // that reaches too deep ends at the outermost frame, index 0. With no frame at all nothing
      // is pushed, and local variables are then unavailable to the run.
      S32 index = gEvalState.stack.size() - 1 - setFrame;
      gEvalState.pushFrameRef(index < 0 ? 0 : index);
      pushedFrame = true;
    }
  }
  if (setFrame < 0 && debugger.pushStackFrame) {
    // Remembered in a flag so that the debugger is told of a pop only if it was told of the push,
    // even if the hooks change during the run.
    debugger.pushStackFrame();
    debuggerFrame = true;
  }

  CodeBlock *previousBlock = smCurrentCodeBlock;
  smCurrentCodeBlock = this;
  // Evaluated text without a file name keeps the current file and root of the code that started
  // it.
  if (name) {
    Con::gCurrentFile = name;
    Con::gCurrentRoot = modPath;
  }
  // Raised only after the depth check has passed, so the refused run above has nothing to take
  // back.
  gExecDepth++;

  VariableEntry *curVar = nullptr;
  LocalCache locals;
  SimObject *curObject = nullptr;
  StringTableEntry curField = nullptr;
  char curFieldIndex[256];
  curFieldIndex[0] = 0;
  // Indexes are masked so that code that pops more than it pushed (only a
  // damaged compiled file could) stays inside the stacks.
  const U32 kMask = MaxStackSize - 1;
  U32 pc = run.ip;
  U32 opStart = pc;
// Leaves the loop from inside an instruction. opStart is copied into run first, because the loop
// keeps it in a local and the message needs it for the source line.
#define KV_OVERFLOW(what)          \
  do {                             \
    run.opStart = opStart;         \
    reportOverflow(run, what);     \
    goto exitRun;                  \
  } while (0)
// Same limit as intRoom for one entry, written out here so that the normal case needs no call.
#define KV_INT_ROOM()                      \
  if (gIntTop + 1 >= MaxStackSize)         \
  KV_OVERFLOW("Integer")
#define KV_FLOAT_ROOM()                    \
  if (gFloatTop + 1 >= MaxStackSize)       \
  KV_OVERFLOW("Float")
#define KV_STRING_ROOM(frames)                                                      \
  if (gStringStack.mStartStackSize + 1 > ScriptStringStack::MaxStackDepth ||        \
      gStringStack.mNumFrames + (frames) > ScriptStringStack::MaxStackDepth)        \
  KV_OVERFLOW("String")
  S64 *const ints = gIntStack;
  F64 *const flts = gFloatStack;

  for (;;) {
    opStart = pc;
    U32 op = static_cast<U32>(code[pc++]);
  dispatch:
    switch (op) {
    case Op::FuncDecl: {
      // The declaration's words start after the opcode, so this index is at least 1 and 0 is free
      // to mean a function without a body. The same index comes back as ip when exec is called for
      // the function.
      U32 at = pc;
      if (!noCalls) {
        StringTableEntry fnName = wordName(code[at]);
        StringTableEntry fnNamespace = wordName(code[at + 1]);
        StringTableEntry fnPackage = wordName(code[at + 2]);
        bool hasBody = code[at + 3] != 0;
        Namespace::unlinkPackages();
        Namespace *ns = Namespace::find(fnNamespace, fnPackage);
        ns->addScriptFunction(fnName, this, hasBody ? at : 0);
        Namespace::relinkPackages();
      }
      // The body is skipped in either case; with noCalls the function is just not registered.
      pc = static_cast<U32>(code[at + 4]);
      break;
    }
    case Op::CreateObject:
      // The loop works on local copies of the position. They are stored in run before a helper is
      // called and read back afterwards, as the helper consumes operand words itself. Its abort
      // flag has to be checked before the next instruction.
      run.ip = pc;
      run.opStart = opStart;
      createObject(run);
      pc = run.ip;
      if (run.abort)
        goto exitRun;
      break;
    case Op::AddObject:
      run.ip = pc;
      run.opStart = opStart;
      addObject(run);
      pc = run.ip;
      if (run.abort)
        goto exitRun;
      break;
    case Op::EndObject:
      // A zero operand means that the integer on top is not wanted and is dropped. The test of
      // gIntTop keeps the unsigned top from wrapping below 0.
      if (!code[pc++] && gIntTop)
        gIntTop--;
      break;

    case Op::JumpIfFloatNot:
      pc = flts[gFloatTop-- & kMask] == 0 ? static_cast<U32>(code[pc]) : pc + 1;
      break;
    case Op::JumpIfNot:
      pc = ints[gIntTop-- & kMask] == 0 ? static_cast<U32>(code[pc]) : pc + 1;
      break;
    case Op::JumpIfFloat:
      pc = flts[gFloatTop-- & kMask] != 0 ? static_cast<U32>(code[pc]) : pc + 1;
      break;
    case Op::JumpIf:
      pc = ints[gIntTop-- & kMask] != 0 ? static_cast<U32>(code[pc]) : pc + 1;
      break;
    // This and JumpIfKeep serve short-circuit logic: the value stays as the result when the jump
    // is taken and is popped otherwise. For "a && b" with a = 0 the jump leaves 0; with a = 5 the
    // 5 is popped and b is evaluated.
    case Op::JumpIfNotKeep:
      if (ints[gIntTop & kMask] == 0) {
        pc = static_cast<U32>(code[pc]);
      } else {
        gIntTop--;
        pc++;
      }
      break;
    case Op::JumpIfKeep:
      if (ints[gIntTop & kMask] != 0) {
        pc = static_cast<U32>(code[pc]);
      } else {
        gIntTop--;
        pc++;
      }
      break;
    case Op::Jump:
      pc = static_cast<U32>(code[pc]);
      break;

    case Op::CmpEq:
      // In all binary operations the left operand is on top and the right one below it, so the
      // right one was pushed first. The result is stored before the room check; on a full stack
      // the mask sends it to the unused slot 0, so no live value is overwritten.
      ints[(gIntTop + 1) & kMask] = !(flts[gFloatTop & kMask] != flts[(gFloatTop - 1) & kMask]);
      goto compared;
    case Op::CmpGt:
      ints[(gIntTop + 1) & kMask] = flts[gFloatTop & kMask] > flts[(gFloatTop - 1) & kMask];
      goto compared;
    case Op::CmpGe:
      ints[(gIntTop + 1) & kMask] = flts[gFloatTop & kMask] >= flts[(gFloatTop - 1) & kMask];
      goto compared;
    case Op::CmpLt:
      ints[(gIntTop + 1) & kMask] = flts[gFloatTop & kMask] < flts[(gFloatTop - 1) & kMask];
      goto compared;
    case Op::CmpLe:
      ints[(gIntTop + 1) & kMask] = flts[gFloatTop & kMask] <= flts[(gFloatTop - 1) & kMask];
      goto compared;
    case Op::CmpNe:
      ints[(gIntTop + 1) & kMask] = !(flts[gFloatTop & kMask] == flts[(gFloatTop - 1) & kMask]);
    compared:
      KV_INT_ROOM();
      gIntTop++;
      gFloatTop -= 2;
      break;

    case Op::Xor:
      ints[(gIntTop - 1) & kMask] = ints[gIntTop & kMask] ^ ints[(gIntTop - 1) & kMask];
      gIntTop--;
      break;
    case Op::Mod: {
      // A zero divisor gives 0 as well. Otherwise the remainder has the sign of the left operand:
      // -7 and 3 give -1.
      S64 left = ints[gIntTop & kMask], right = ints[(gIntTop - 1) & kMask];
      // The lowest value modulo -1 would trap; its remainder is 0.
      ints[(gIntTop - 1) & kMask] = (right == 0 || right == -1) ? 0 : left % right;
      gIntTop--;
      break;
    }
    case Op::BitAnd:
      ints[(gIntTop - 1) & kMask] = ints[gIntTop & kMask] & ints[(gIntTop - 1) & kMask];
      gIntTop--;
      break;
    case Op::BitOr:
      ints[(gIntTop - 1) & kMask] = ints[gIntTop & kMask] | ints[(gIntTop - 1) & kMask];
      gIntTop--;
      break;
    case Op::Not:
      ints[gIntTop & kMask] = ints[gIntTop & kMask] == 0;
      break;
    case Op::NotFloat:
      KV_INT_ROOM();
      ints[++gIntTop & kMask] = flts[gFloatTop-- & kMask] == 0;
      break;
    case Op::Complement:
      ints[gIntTop & kMask] = ~ints[gIntTop & kMask];
      break;
    case Op::Shr:
      // Shift counts are taken modulo 64, as the processor does.
      ints[(gIntTop - 1) & kMask] = ints[gIntTop & kMask] >> (ints[(gIntTop - 1) & kMask] & 63);
      gIntTop--;
      break;
    case Op::Shl:
      ints[(gIntTop - 1) & kMask] = static_cast<S64>(static_cast<U64>(ints[gIntTop & kMask]) << (ints[(gIntTop - 1) & kMask] & 63));
      gIntTop--;
      break;
    case Op::And:
      ints[(gIntTop - 1) & kMask] = ints[gIntTop & kMask] && ints[(gIntTop - 1) & kMask];
      gIntTop--;
      break;
    case Op::Or:
      ints[(gIntTop - 1) & kMask] = ints[gIntTop & kMask] || ints[(gIntTop - 1) & kMask];
      gIntTop--;
      break;

    case Op::Add:
      // The result replaces the right operand, and dropping the top makes it the new topmost
      // value. For 7 - 2 the stack holds 2, then 7, and Sub leaves 5.
      flts[(gFloatTop - 1) & kMask] = flts[gFloatTop & kMask] + flts[(gFloatTop - 1) & kMask];
      gFloatTop--;
      break;
    case Op::Sub:
      flts[(gFloatTop - 1) & kMask] = flts[gFloatTop & kMask] - flts[(gFloatTop - 1) & kMask];
      gFloatTop--;
      break;
    case Op::Mul:
      flts[(gFloatTop - 1) & kMask] = flts[gFloatTop & kMask] * flts[(gFloatTop - 1) & kMask];
      gFloatTop--;
      break;
    case Op::Div:
      flts[(gFloatTop - 1) & kMask] = flts[gFloatTop & kMask] / flts[(gFloatTop - 1) & kMask];
      gFloatTop--;
      break;
    case Op::Neg:
      flts[gFloatTop & kMask] = -flts[gFloatTop & kMask];
      break;

    case Op::SetCurVar:
      // curVar stays selected until the next SetCurVar instruction. It may be null: loads then
      // give 0 or an empty text, and saves are skipped.
      curVar = findVariable(wordName(code[pc++]), locals);
      break;
    case Op::SetCurVarCreate:
      curVar = createVariable(wordName(code[pc++]), locals);
      break;
    case Op::SetCurVarArray:
      // An array element is an ordinary variable whose full name was put together on the string
      // stack. It must be interned first, because names are compared by address.
      curVar = findVariable(StringTable->insert(gStringStack.getStringValue()), locals);
      break;
    case Op::SetCurVarArrayCreate:
      curVar = createVariable(StringTable->insert(gStringStack.getStringValue()), locals);
      break;
    case Op::LoadVarInt:
      KV_INT_ROOM();
      // Unbound entries hold their numbers; bound ones read the native variable.
      ints[++gIntTop & kMask] = !curVar ? 0 : curVar->type < 0 ? curVar->ival : curVar->getIntValue();
      break;
    case Op::LoadVarFloat:
      KV_FLOAT_ROOM();
      flts[++gFloatTop & kMask] = !curVar ? 0.0 : curVar->type < 0 ? curVar->fval : curVar->getFloatValue();
      break;
    case Op::LoadVarStr:
      gStringStack.setStringValue(curVar ? curVar->getStringValue() : "");
      break;
    case Op::SaveVarInt: {
      if (!curVar)
        break;
      // Saves keep the low 32 bits, so 4294967295 is stored as -1. The value is not popped, since
      // an assignment is itself an expression; a separate instruction drops it if it is unused.
      S32 value = static_cast<S32>(ints[gIntTop & kMask]);
      // An integer entry has no text buffer: only its numbers change.
      if (curVar->type == VariableEntry::TypeInternalInt) {
        // Both numbers are kept in step because LoadVarInt and LoadVarFloat read them directly.
        // The float copy is rounded above 2^24: 16777217 is kept there as 16777216.
        curVar->ival = value;
        curVar->fval = static_cast<F32>(value);
      } else {
        curVar->setIntValue(value);
      }
      break;
    }
    case Op::SaveVarFloat: {
      if (!curVar)
        break;
      F32 value = static_cast<F32>(flts[gFloatTop & kMask]);
      // The shortcut is for floats whose integer part fits in S32, because the cast below is
      // undefined otherwise. 3.75 stores 3.75 and 3. The lower bound rounds to -2147483648 as a
      // float, so that exact value, like NaN and anything larger in size, goes through
      // setFloatValue.
      if (curVar->type == VariableEntry::TypeInternalFloat && value > -2147483649.0f && value < 2147483648.0f) {
        curVar->fval = value;
        curVar->ival = static_cast<S32>(value);
      } else {
        curVar->setFloatValue(value);
      }
      break;
    }
    case Op::SaveVarStr:
      if (curVar)
        curVar->setStringValue(gStringStack.getStringValue());
      break;

    case Op::SetCurObject:
      curObject = Con::findObject(gStringStack.getStringValue());
      break;
    case Op::SetCurObjectNew:
      curObject = run.newObject;
      break;
    case Op::SetCurField:
      curField = wordName(code[pc++]);
      // A new field starts without an index, so an index has to be set after its field. An empty
      // index is passed on as null.
      curFieldIndex[0] = 0;
      break;
    case Op::SetCurFieldArray:
      // Kept in a buffer of its own because the current string is overwritten before the field is
      // used, for instance by the value to be saved. Indexes longer than 255 characters are cut.
      dStrncpy(curFieldIndex, gStringStack.getStringValue(), sizeof(curFieldIndex) - 1);
      curFieldIndex[sizeof(curFieldIndex) - 1] = 0;
      break;
    case Op::LoadFieldInt:
    case Op::LoadFieldFloat:
    case Op::LoadFieldStr: {
      const char *text = "";
      if (curObject && curField) {
        text = curObject->getDataField(curField, curFieldIndex[0] ? curFieldIndex : nullptr);
        if (!text)
          text = "";
      }
      // Tests op and not the code word, which holds Op::Break when the instruction runs from under
      // a breakpoint.
      if (op == Op::LoadFieldStr) {
        gStringStack.setStringValue(text);
      } else if (op == Op::LoadFieldInt) {
        KV_INT_ROOM();
        ints[++gIntTop & kMask] = static_cast<U32>(ScriptNumbers::textToInt(text));
      } else {
        KV_FLOAT_ROOM();
        flts[++gFloatTop & kMask] = ScriptNumbers::textToFloat(text);
      }
      break;
    }
    case Op::SaveFieldInt:
      // Fields are set from text, so a number is first written into the current string, replacing
      // what was there. The number itself stays on its stack as the value of the assignment.
      gStringStack.setIntValue(static_cast<S32>(ints[gIntTop & kMask]));
      goto saveField;
    case Op::SaveFieldFloat:
      gStringStack.setFloatValue(flts[gFloatTop & kMask]);
      goto saveField;
    case Op::SaveFieldStr:
    saveField:
      if (curObject && curField)
        curObject->setDataField(curField, curFieldIndex[0] ? curFieldIndex : nullptr, gStringStack.getStringValue());
      break;

    case Op::StrToInt:
      KV_INT_ROOM();
      ints[++gIntTop & kMask] = static_cast<U32>(ScriptNumbers::textToInt(gStringStack.getStringValue()));
      break;
    case Op::StrToFloat:
      KV_FLOAT_ROOM();
      flts[++gFloatTop & kMask] = ScriptNumbers::textToFloat(gStringStack.getStringValue());
      break;
    case Op::StrToNone:
      break;
    case Op::FloatToInt:
      ints[(gIntTop + 1) & kMask] = truncateToS64(flts[gFloatTop & kMask]);
      KV_INT_ROOM();
      gIntTop++;
      gFloatTop--;
      break;
    case Op::FloatToStr:
      gStringStack.setFloatValue(flts[gFloatTop-- & kMask]);
      break;
    case Op::FloatToNone:
      gFloatTop--;
      break;
    case Op::IntToFloat:
      flts[(gFloatTop + 1) & kMask] = static_cast<F64>(ints[gIntTop & kMask]);
      KV_FLOAT_ROOM();
      gFloatTop++;
      gIntTop--;
      break;
    case Op::IntToStr:
      gStringStack.setIntValue(static_cast<S32>(ints[gIntTop-- & kMask]));
      break;
    case Op::IntToNone:
      gIntTop--;
      break;

    case Op::LoadImmInt:
      KV_INT_ROOM();
      // Integers from constants and from text are widened without a sign: -1 is pushed as
      // 4294967295. Saving to a variable or converting to text cuts it to 32 bits and yields -1
      // again, but a right shift by 1 gives 2147483647.
      ints[++gIntTop & kMask] = static_cast<U32>(code[pc++]);
      break;
    case Op::LoadImmFloat:
      KV_FLOAT_ROOM();
      flts[++gFloatTop & kMask] = floats[code[pc++]];
      break;
    case Op::TagToStr:
      tagToString(code, opStart, strings, stringsSize);
      pc++;
      break;
    case Op::LoadImmStr:
      gStringStack.setStringValue(strings + code[pc++]);
      break;
    case Op::LoadImmIdent:
      gStringStack.setStringValue(wordName(code[pc++]));
      break;

    case Op::CallFuncResolve:
    case Op::CallFunc:
      run.ip = pc;
      run.opStart = opStart;
      callFunction(run);
      pc = run.ip;
      if (run.abort)
        goto exitRun;
      break;

    case Op::AdvanceStr:
      KV_STRING_ROOM(0);
        gStringStack.advance();
      break;
    case Op::AdvanceStrAppendChar:
      KV_STRING_ROOM(0);
        gStringStack.advanceChar(static_cast<char>(code[pc]));
      pc++;
      break;
    case Op::AdvanceStrComma:
      KV_STRING_ROOM(0);
        gStringStack.advanceChar('_');
      break;
    case Op::AdvanceStrNul:
      KV_STRING_ROOM(0);
        gStringStack.advanceChar(0);
      break;
    case Op::RewindStr:
      gStringStack.rewind();
      break;
    case Op::TerminateRewindStr:
      gStringStack.rewindTerminate();
      break;
    case Op::CompareStr:
      KV_INT_ROOM();
      ints[++gIntTop & kMask] = gStringStack.compare() ? 1 : 0;
      break;
    case Op::Push:
      KV_STRING_ROOM(0);
        gStringStack.push();
      break;
    case Op::PushFrame:
      KV_STRING_ROOM(1);
        gStringStack.pushFrame();
      break;

    case Op::Break: {
      // The frame records where it stopped before the debugger is called, so that the position can
      // be read from there during the stop.
      if (VariableDictionary *frame = gEvalState.getCurrentFrame()) {
        frame->code = this;
        frame->ip = opStart;
      }
      U32 line, saved;
      findBreakLine(opStart, line, saved);
      if (line && debugger.executionStopped)
        debugger.executionStopped(this, line);
      op = saved;
      // The saved opcode runs in place of the breakpoint.
      if (op == Op::Break)
        op = Op::Invalid;
      goto dispatch;
    }

    default: // Return, Invalid and anything above
      goto exitRun;
    }
  }

exitRun:
#undef KV_STRING_ROOM
#undef KV_FLOAT_ROOM
#undef KV_INT_ROOM
#undef KV_OVERFLOW
  if (run.abort) {
    // Leave the stacks as the run found them; the result is empty.
    gIntTop = entryIntTop;
    gFloatTop = entryFloatTop;
    gStringStack.mNumFrames = entryFrames;
    gStringStack.mStartStackSize = entryStarts;
    gStringStack.mStart = entryStart;
    gStringStack.setStringValue("");
    // An object still under construction and not yet added belongs to this run, so it is deleted
    // here. The noCalls object is left out because dropNoCallsObject deals with it below; deleting
    // it here too would handle it twice.
    if (run.newObject && !run.newObject->isProperlyAdded() && run.newObject != run.noCallsObject)
      delete run.newObject;
  }
  gExecDepth--;
  // Popped in the reverse order of the setup: the debugger's frame was pushed last and goes first.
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
    // Tracing is tested again at the end, so a function that switches it on or off prints only one
    // of its two lines.
    traceExit(functionName, thisNamespace, packageName, gStringStack.getStringValue());
  }

  smCurrentCodeBlock = previousBlock;
  if (previousBlock && previousBlock->name) {
    Con::gCurrentFile = previousBlock->name;
    Con::gCurrentRoot = previousBlock->modPath;
  }
  if (noCalls)
    dropNoCallsObject(run);
  // May delete this block, so no member may be used after it. The result is read from the global
  // string stack, which does not depend on the block.
  decRefCount();
  return gStringStack.getStringValue();
}
