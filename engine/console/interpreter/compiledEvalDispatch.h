// The interpreter loop's dispatch and the checks its handlers share, as
// macros over the locals of CodeBlock::exec (compiledEval.cpp): words and pc
// (the code and the next word), itop and ftop (the stack tops, held in
// registers), lv (the running level, whose run is lv->run), and the label
// table kLabels. Included by compiledEval.cpp just before the loop, whose
// handlers are compiledEvalOps.inc (the plain instructions) and
// compiledEvalJoinedOps.inc (the in-memory form's).
//
// Dispatch is threaded: every handler ends in its own jump to the next
// instruction's handler, through a table indexed by the opcode word's low
// byte (compiled and translated code hold nothing above it, and a loaded
// file's code is checked for that before it runs). Words that are no opcode
// end the run as Return does. A handler is entered with pc past its opcode
// word.
#pragma once

// The tops are stored before anything that may run other code or read them,
// and loaded again after it.
#define KV_STORE_TOPS() (gIntTop = itop, gFloatTop = ftop)
// A callee's level left with no more to do than its frame (see exitRun);
// the caller's level runs on, with no field index (the callee's record has no
// FieldIndex).
#define KV_LEAVE_PLAIN_CALL() \
  gExecDepth--;               \
  gEvalState.popPushedFrame(); \
  lv--;                       \
  curFieldIndex[0] = 0
#define KV_LOAD_TOPS() (itop = gIntTop, ftop = gFloatTop)

// An instruction's start is worked out only where a message or a handler
// needs it: whenever a handler runs, pc has gone past its opcode word and no
// further than its last operand, and every word in between lies on the
// instruction's line (no line break lies inside an instruction or a joined
// sequence).
#define KV_OVERFLOW(what)          \
  do {                             \
    lv->run.opStart = pc - 1;      \
    reportOverflow(lv->run, what); \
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

// A handler's label: plain instructions (Op) and the in-memory form's (XOp).
#define KV_OP(name) op_##name
#define KV_XOP(name) op_##name
#define KV_GOTO_OP(name) goto op_##name
// To the handler of the opcode in op (the handlers that read op set it).
#define KV_DISPATCH() goto *kLabels.at[static_cast<U8>(op)]
// To the next instruction's handler.
#define KV_NEXT() goto *kLabels.at[static_cast<U8>(words[pc++])]
// The instruction that usually follows runs without the table jump (a
// breakpoint's Break word never matches, so it still stops there).
#define KV_FUSE_CODE(code, name) \
  if (words[pc] == code) {       \
    pc++;                        \
    KV_GOTO_OP(name);            \
  }
#define KV_FUSE(name) KV_FUSE_CODE(Op::name, name)
#define KV_FUSE_XOP(name) KV_FUSE_CODE(XOp::name, name)

// The table of handlers, made once: every opcode's, those that read opStart
// through a stub that sets it. While tests count joined instructions
// (CodeBlock::countJoinedForms), the joined ones go through stubs that count.
#define KV_OP_START_OPS(X) X(CallFuncResolve) X(CallFunc) X(Break)
#define KV_LABEL_TABLE()                                                                   \
  struct LabelTable {                                                                      \
    const void *at[256];                                                                   \
  };                                                                                       \
  static LabelTable kLabels = ({                                                           \
    LabelTable table;                                                                      \
    for (const void *&label : table.at)                                                    \
      label = &&op_Invalid;                                                                \
    U32 next = 0;                                                                          \
    KV_SCRIPT_OPCODES(KV_OP_LABEL)                                                         \
    KV_SCRIPT_XOPS(KV_OP_LABEL)                                                            \
    KV_OP_START_OPS(KV_OP_START_LABEL)                                                     \
    table;                                                                                 \
  });                                                                                      \
  static U32 *kCounting = nullptr;                                                         \
  if (__builtin_expect(kCounting != gJoinedCounts, 0)) {                                   \
    kCounting = gJoinedCounts;                                                             \
    KV_SCRIPT_XOPS(KV_XOP_COUNT_LABEL)                                                     \
  }
#define KV_OP_LABEL(name, operands) table.at[next++] = &&op_##name;
#define KV_OP_START_LABEL(name) table.at[Op::name] = &&start_##name;
#define KV_XOP_COUNT_LABEL(name, operands) kLabels.at[XOp::name] = kCounting ? &&count_##name : &&op_##name;
#define KV_OP_START_STUB(name) \
  start_##name:                \
  opStart = pc - 1;            \
  goto op_##name;
#define KV_XOP_COUNT_STUB(name, operands)      \
  count_##name:                                \
  kCounting[static_cast<U32>(XOp::name) - Op::Count]++; \
  goto op_##name;
#define KV_STUBS() KV_OP_START_OPS(KV_OP_START_STUB) KV_SCRIPT_XOPS(KV_XOP_COUNT_STUB)

// A handler's steps.
// Code that may run other code: the run's position and the tops stored first.
#define KV_CALL_OUT(statement) \
  do {                         \
    lv->run.ip = pc;           \
    KV_STORE_TOPS();           \
    statement;                 \
  } while (0)
// A push of value (read after the room is checked), then on.
#define KV_PUSH_INT(value)         \
  KV_INT_ROOM();                   \
  ints[++itop & kMask] = (value); \
  KV_NEXT()
#define KV_PUSH_FLOAT(value)       \
  KV_FLOAT_ROOM();                 \
  flts[++ftop & kMask] = (value); \
  KV_NEXT()
// A return whose result is the integer value (a 32-bit one), its text put on
// the top: on as exitRunWhole.
#define KV_RETURN_WHOLE(value)                            \
  do {                                                    \
    passedInt = (value);                                  \
    gStringStack.setIntValue(static_cast<S32>(passedInt)); \
    goto exitRunWhole;                                    \
  } while (0)
// Jumps to the target operand when cond holds, else on past it.
#define KV_JUMP_WHEN(cond)                                   \
  pc = (cond) ? static_cast<U32>(words[pc]) : pc + 1; \
  KV_NEXT()
// A jump that keeps the tested integer when it jumps.
#define KV_JUMP_KEEP(cond)              \
  if (cond) {                           \
    pc = static_cast<U32>(words[pc]);   \
  } else {                              \
    itop--;                             \
    pc++;                               \
  }                                     \
  KV_NEXT()
// A string stack step that may overflow, then on past its operands.
#define KV_STRING_STEP(done, operands) \
  if (!(done))                         \
    KV_OVERFLOW("String");             \
  pc += (operands);                    \
  KV_NEXT()
// The joined instructions' operands are read through at (their first operand
// word). A slotted local by its slot and name words.
#define KV_SLOT(slot, name, create) slotVariable(lv->slots, at[slot], at[name], lv->locals, create)
// A slotted local read as a float by a joined instruction that pushes it,
// with the float stack's room checked as the instructions it joins do
// (before and after the variable is found).
#define KV_LOCAL_FLOAT(local, slotWord, nameWord, create)                         \
  KV_FLOAT_ROOM();                                                                \
  const LocalFloat local = localFloat(lv->slots, slotWord, nameWord, lv->locals, create); \
  curVar = local.var;                                                             \
  if (ftop + 2 >= MaxStackSize)                                                   \
  KV_OVERFLOW("Float")
// The checks after the variable KV_LOCAL_FLOAT makes where the stacks had
// no room for the whole sequence (roomy false) and the comparison's integer.
#define KV_LATE_ROOM(roomy)            \
  if (!(roomy)) {                      \
    if (ftop + 2 >= MaxStackSize)      \
      KV_OVERFLOW("Float");            \
    KV_INT_ROOM();                     \
  }
// A joined test: to target when holds is when, else past its operands.
#define KV_JUMP_IF_HOLDS(holds, when, target, past)                          \
  {                                                                          \
    pc = (holds) == ((when) != 0) ? static_cast<U32>(target) : pc + (past); \
    KV_NEXT();                                                               \
  }
// Xor, Mod, BitAnd, BitOr, Shr or Shl of left and a joined constant.
#define KV_CONST_INT_OP(arith, left, constant) \
  (__builtin_expect((arith) == Op::BitAnd, 1) ? (left) & (constant) : intArith((arith), (left), (constant)))
// LocalConstIntOp's local (at its operands) as curVar, with the integer
// stack's room checked as its two pushes do (before and after the local is
// found).
#define KV_LOCAL_INT_ROOM()              \
  KV_INT_ROOM();                         \
  curVar = KV_SLOT(1, 2, false);         \
  if (itop + 2 >= MaxStackSize)          \
  KV_OVERFLOW("Integer")
// The float value handed to the FloatToIntOp whose operand is skip words on.
#define KV_TO_INT_OP(value, skip) \
  do {                            \
    passedFloat = (value);        \
    pc += (skip);                 \
    goto floatToIntOp;            \
  } while (0)
// An integer constant joined to the float result after it and the integer
// operation on both (pc at the constant). With room for the whole sequence
// it runs in one step; otherwise the instructions it joins run one by one.
#define KV_INT_CONST_ROOM()                \
  if ((itop | ftop) + 2 >= MaxStackSize) { \
    KV_GOTO_OP(LoadImmInt);                \
  }                                        \
  const S64 constant = static_cast<U32>(words[pc])
// An integer result at the end of a joined instruction whose last word lies
// at pc + last: pushed, or handed to a StoreLocalIntPop that follows (a local
// holding an integer takes it at once).
#define KV_INT_RESULT(value, last)                                                  \
  do {                                                                              \
    const S64 result_ = (value);                                                    \
    const CodeWord *const store_ = words + pc + (last) + 1;                         \
    if (store_[0] == XOp::StoreLocalIntPop) {                                       \
      VariableEntry *const var_ = lv->slots[static_cast<U32>(store_[2])];               \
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
// AddLocalConst's work (at its operands), pc then past them: stepped is the
// local where it held a float and the stacks had room, else null.
#define KV_LOCAL_STEP(room)                                                                     \
  VariableEntry *stepped = lv->slots[static_cast<U32>(at[1])];                                      \
  if (__builtin_expect((room) && stepped && stepped->type == VariableEntry::TypeInternalFloat, 1)) { \
    stepLocalFloat(stepped, at, lv->floats);                                                        \
    curVar = stepped;                                                                           \
  } else {                                                                                      \
    stepped = nullptr;                                                                          \
    KV_LOCAL_FLOAT(local_, at[1], at[2], true);                                                 \
    storeFloat(curVar, floatArith(at[3], local_.value, lv->floats[at[0]]));                         \
  }                                                                                             \
  pc += 7
// "%v = %v @ constant" in the slotted local's own text (the top then the joined
// text where keepTop); otherwise the sequence runs on from its AdvanceStr.
#define KV_APPEND_CONST(keepTop)                                                                       \
  curVar = KV_SLOT(1, 0, false);                                                                       \
  if (curVar && curVar->type == VariableEntry::TypeInternalString &&                                  \
      gStringStack.mStartStackSize < ScriptStringStack::MaxStackDepth) {                               \
    passedInt = curVar->appendStringValue(lv->strings + at[4]);                                            \
    if (keepTop)                                                                                       \
      gStringStack.setStringValue(curVar->sval, static_cast<U32>(passedInt));                          \
    pc += 10;                                                                                          \
    KV_NEXT();                                                                                         \
  }                                                                                                    \
  gStringStack.setStringValue(curVar ? curVar->getStringValue() : "");                                 \
  pc += 2;                                                                                             \
  KV_NEXT()
// The argument forms' variants (KV_SCRIPT_XOP_ARGUMENTS): a DirectCall, its
// first argument's binding made for its form (the arguments of a call that
// its pushes would push to the string stack are read in place; the call is
// made without them where it can be), and a Frame form that pushes the
// call's frame, then runs on as its push.
#define KV_XOP_DIRECT_HANDLER(X, name, operands)                                                              \
  KV_XOP(DirectCall##name) : {                                                                                \
    CodeBlock::DirectCall &direct = *reinterpret_cast<CodeBlock::DirectCall *>(static_cast<uintptr_t>(words[pc])); \
    /* Where a push would overflow, the pushes run and report it. */                                          \
    if (!directRoom(direct, itop, ftop)) {                                                                    \
      op = direct.frameOp;                                                                                    \
      KV_DISPATCH();                                                                                          \
    }                                                                                                         \
    lv->run.opStart = direct.call;                                                                            \
    RunLevel &inner = lv[1];                                                                                  \
    VariableDictionary *frame;                                                                                \
    if (!__builtin_expect(directScriptCall<XOp::Push##name>(lv->run, words, direct, &inner.call, frame), 1)) {   \
      opStart = direct.call;                                                                                  \
      KV_STORE_TOPS();                                                                                        \
      goto directCallPushed;                                                                                  \
    }                                                                                                         \
    /* Nothing up to the callee's run reads the stored tops (see enterBoundCall). */                          \
    /* The arguments go straight into the callee's parameters. */                                             \
    /* The record's sequence is the namespace cache's (directScriptCall). */                                 \
    fillLevelFor(inner, direct.script, direct.scriptSequence);                                                \
    lv->curVar = bindDirectArgs<XOp::Push##name>(direct, words, *lv, curVar, inner, frame, inner.slots);      \
    inner.keepCaller(curFieldIndex);                                                                          \
    gStringStack.emptyTop();                                                                                  \
    pc = enterBoundCall(inner, *lv, frame, itop, ftop, direct.bodyStart);                                     \
    lv = &inner;                                                                                              \
    goto boundCalleeEntered;                                                                                  \
  }
#define KV_XOP_FRAME_HANDLER(X, name, operands)  \
  KV_XOP(FramePush##name) :                      \
    if (!gStringStack.tryPushFrame())            \
      KV_OVERFLOW("String");                     \
  pc++;                                          \
  KV_GOTO_OP(Push##name);
// The end of "%v = %v @ pieces" that kept a long text in the variable:
// the pieces appended (the top then the joined text where keepTop);
// otherwise SaveVarStr runs.
#define KV_APPEND_END(keepTop)                                                       \
  curVar = KV_SLOT(1, 0, true);                                                      \
  pc += 2;                                                                           \
  if (!appendsLong(curVar))                                                          \
    KV_GOTO_OP(SaveVarStr);                                                          \
  passedInt = curVar->appendStringValue(gStringStack.getStringValue());              \
  if (keepTop)                                                                       \
    gStringStack.setStringValue(curVar->sval, static_cast<U32>(passedInt));          \
  KV_NEXT()
// A joined instruction that finds the current variable after its checks,
// then goes on past its operands.
#define KV_STEP_ON(checks, variable, operands) \
  checks;                                      \
  curVar = (variable);                         \
  pc += (operands);                            \
  KV_NEXT()
