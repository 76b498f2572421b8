// The interpreter loop's dispatch and the checks its handlers share, as
// macros over the locals of CodeBlock::exec (compiledEval.cpp): words and pc
// (the code and the next word), itop and ftop (the stack tops, held in
// registers), run, and the label table kLabels. Included by compiledEval.cpp
// just before the loop, whose handlers are compiledEvalOps.inc (the plain
// instructions) and compiledEvalJoinedOps.inc (the in-memory form's).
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
