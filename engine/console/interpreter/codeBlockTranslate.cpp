// The in-memory form of a code block: once its code is complete (compiled
// from source or loaded), common instruction sequences are replaced by one
// instruction each (see XOp in compiledEval.h), and the local variables of
// each function body (and of the top level) get slot numbers.
//
// A replaced sequence keeps its length and its operand words, so every
// position the block knows (jump targets, line-break pairs, function offsets,
// the debugger's breakpoints) stays where it was. Only its first word changes
// to the new opcode; its inner opcode words carry the new instruction's own
// data. A sequence is replaced only when no jump target, line-break position
// or function entry lies inside it. A call looks at the instruction that
// follows it for a conversion of its result (StrTo*); no sequence starts with
// one, so a sequence may start right after a call but never holds a call's
// follower inside.
#include "console/interpreter/codeBlock.h"
#include "console/interpreter/compiledEval.h"
#include "platform/platformAssert.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ScriptEval;

namespace {

U32 instructionLength(const CodeWord *code, U32 at, U32 size)
{
  U32 op = static_cast<U32>(code[at]);
  if (op >= Op::Count)
    return 1;
  U32 len = 1;
  for (const char *kind = Op::kOperands[op]; *kind; ++kind) {
    if (*kind == 'N' && at + len < size)
      len += static_cast<U32>(code[at + len]);
    ++len;
  }
  return len;
}

// Slot numbers of one function body's (or the top level's) "%" names.
struct SlotTable {
  std::vector<StringTableEntry> names;

  U32 slotOf(StringTableEntry name)
  {
    if (!name || name[0] != '%')
      return NoSlot;
    for (U32 i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return i;
    if (names.size() >= NoSlot)
      return NoSlot;
    names.push_back(name);
    return static_cast<U32>(names.size() - 1);
  }
};

class Translator {
public:
  // The float constants of top-level code and of function bodies.
  struct Floats {
    const F64 *values;
    U32 count;
  };

  Translator(CodeBlock *block, CodeWord *code, U32 size, const U32 *pairs, U32 pairCount)
      : mBlock(block), mCode(code), mSize(size), mGlobalFloats{block->globalFloats, block->globalFloatsCount},
        mFunctionFloats{block->functionFloats, block->functionFloatsCount}, mFloats(mGlobalFloats)
  {
    mOriginal.assign(code, code + size);
    mFixed.assign(size + 1, false);
    mStarts.assign(size + 1, false);
    mAfterCall.assign(size + 1, false);
    for (U32 i = 0; i < pairCount; ++i)
      mark(pairs[i * 2 + 1]);
    for (U32 ip = 0; ip < size;) {
      U32 op = static_cast<U32>(code[ip]);
      U32 len = instructionLength(code, ip, size);
      mStarts[ip] = true;
      if (op < Op::Count) {
        U32 word = ip + 1;
        for (const char *kind = Op::kOperands[op]; *kind && word < size; ++kind, ++word) {
          if (*kind == 't')
            mark(static_cast<U32>(code[word]));
          else if (*kind == 'N')
            word += static_cast<U32>(code[word]);
        }
        if (op == Op::FuncDecl && ip + 6 < size)
          mark(ip + 7 + static_cast<U32>(code[ip + 6]));
        if (op == Op::CallFunc || op == Op::CallFuncResolve)
          mAfterCall[ip + len < size ? ip + len : size] = true;
      }
      ip += len;
    }
  }

  void run()
  {
    SlotTable topLevel, function;
    U32 bodyEnd = 0, flagWord = 0;
    bool inBody = false, plainParams = false;
    for (U32 ip = 0; ip < mSize;) {
      if (inBody && ip >= bodyEnd) {
        endBody(flagWord, function, plainParams);
        inBody = false;
        mFloats = mGlobalFloats;
      }
      U32 op = static_cast<U32>(mCode[ip]);
      if (op == Op::FuncDecl && ip + 6 < mSize && mCode[ip + 4]) {
        // A body follows its parameter list and ends at the end target.
        flagWord = ip + 4;
        function.names.clear();
        // Parameters take the first slots, in order; they are plain when
        // parameter i is in slot i.
        U32 params = static_cast<U32>(mCode[ip + 6]);
        plainParams = params < NoSlot && ip + 7 + params <= mSize;
        for (U32 i = 0; i < params && ip + 7 + i < mSize; ++i)
          plainParams = function.slotOf(wordName(mCode[ip + 7 + i])) == i && plainParams;
        bodyEnd = static_cast<U32>(mCode[ip + 5]);
        inBody = true;
        mFloats = mFunctionFloats;
        ip += instructionLength(mCode, ip, mSize);
        continue;
      }
      U32 len = replace(ip, inBody ? function : topLevel);
      ip += len ? len : instructionLength(mCode, ip, mSize);
    }
    if (inBody)
      endBody(flagWord, function, plainParams);
  }

  // A call whose arguments are all pushed by one joined Push form each
  // becomes a DirectCall form on its first push, which keeps that push's
  // Frame form in its record: the pushes and the call stay as they are for
  // when the call is made the usual way.
  void joinDirectCalls()
  {
    for (U32 ip = 0; ip < mSize; ip += joinedLength(ip)) {
      const U32 frameOp = op(ip);
      const U32 first = pushWithoutFrame(frameOp);
      if (!first)
        continue;
      U32 kinds[CodeBlock::DirectCall::MaxArgs] = {first};
      U32 operands[CodeBlock::DirectCall::MaxArgs] = {ip + 2};
      U32 count = 1;
      U32 at = ip + joinedLength(ip);
      for (; at < mSize && count < CodeBlock::DirectCall::MaxArgs && isPush(op(at)) && inside(at);
           at += joinedLength(at)) {
        kinds[count] = op(at);
        operands[count++] = at + 1;
      }
      if (at >= mSize || !inside(at) || (op(at) != Op::CallFunc && op(at) != Op::CallFuncResolve))
        continue;
      CodeBlock::DirectCall *direct = mBlock->newDirectCall();
      direct->call = at;
      direct->count = count;
      direct->frameOp = frameOp;
      for (U32 i = 0; i < count; ++i) {
        direct->kinds[i] = kinds[i];
        direct->operands[i] = operands[i];
      }
      mCode[ip] = directCallOf(frameOp);
      mCode[ip + 1] = static_cast<CodeWord>(reinterpret_cast<uintptr_t>(direct));
    }
  }

  // "%s = %s @ ..." with pieces that only read: the load and the store
  // become the AppendLocal forms, which keep a long text in the variable.
  // Those and AppendLocalConst leave the joined text off the top where no
  // later instruction reads it there.
  void joinAppends()
  {
    for (U32 ip = 0; ip < mSize; ip += joinedLength(ip)) {
      const U32 code = op(ip);
      if (code == XOp::AppendLocalConst) {
        if (topUnreadFrom(ip + joinedLength(ip)))
          mCode[ip] = droppedOf(code);
        continue;
      }
      if (code != XOp::LoadLocalStr)
        continue;
      const U32 end = appendEnd(ip);
      if (!end)
        continue;
      mCode[ip] = XOp::AppendLocalBegin;
      mCode[end] = op(end + 3) == Op::StrToNone && topUnreadFrom(end + 4) ? droppedOf(XOp::AppendLocalEnd)
                                                                          : XOp::AppendLocalEnd;
    }
  }

  // The element forms that leave the joined name on the top leave it off
  // where no later instruction reads it there.
  void dropUnreadElementNames()
  {
    for (U32 ip = 0; ip < mSize; ip += joinedLength(ip)) {
      const U32 code = op(ip);
      const U32 dropped = droppedOf(code);
      if (dropped && code != XOp::AppendLocalConst && code != XOp::AppendLocalEnd && topUnreadFrom(ip + joinedLength(ip)))
        mCode[ip] = dropped;
    }
  }

private:
  CodeBlock *mBlock;
  CodeWord *mCode;
  U32 mSize;
  Floats mGlobalFloats, mFunctionFloats;
  // Those of the code being translated.
  Floats mFloats;
  // Positions that must stay the start of an instruction as it is.
  std::vector<bool> mFixed;
  std::vector<bool> mStarts;
  std::vector<bool> mAfterCall;
  // The code as it came, for looking back over joined instructions.
  std::vector<CodeWord> mOriginal;

  // The instruction start before at, or at itself when there is none.
  U32 previousStart(U32 at) const
  {
    for (U32 j = at; j > 0;)
      if (mStarts[--j])
        return j;
    return at;
  }

  // Whether the instruction at is one a value may be made of: it reads
  // variables and constants only, with no call, jump or write.
  bool readsOnly(U32 at) const
  {
    static const U32 kValueOps[] = {
        Op::SetCurVar, Op::SetCurVarArray, Op::LoadVarInt, Op::LoadVarFloat, Op::LoadVarStr, Op::LoadImmInt,
        Op::LoadImmFloat, Op::LoadImmStr, Op::LoadImmIdent, Op::AdvanceStr, Op::AdvanceStrAppendChar,
        Op::AdvanceStrComma, Op::RewindStr, Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Neg, Op::Xor, Op::Mod,
        Op::BitAnd, Op::BitOr, Op::Shr, Op::Shl, Op::And, Op::Or, Op::Not, Op::NotFloat, Op::Complement,
        Op::CmpEq, Op::CmpGt, Op::CmpGe, Op::CmpLt, Op::CmpLe, Op::CmpNe, Op::FloatToInt, Op::IntToFloat,
        Op::FloatToStr, Op::IntToStr, Op::StrToInt, Op::StrToFloat};
    const U32 op = static_cast<U32>(mOriginal[at]);
    for (U32 allowed : kValueOps)
      if (op == allowed)
        return true;
    return false;
  }

  // A string test compares at compare (its AdvanceStrNul) the value the code
  // just before it made; when the code at next makes the same value the same
  // way, reading only, and runs straight into its own AdvanceStrNul: that
  // code's length, else 0.
  U32 sameValueAt(U32 compare, U32 next) const
  {
    enum { MaxValueInstructions = 48 };
    if (next >= mSize || next <= compare)
      return 0;
    U32 end = next;
    for (U32 count = 0; end < mSize && mOriginal[end] != Op::AdvanceStrNul; ++count) {
      if (count == MaxValueInstructions || !mStarts[end] || !readsOnly(end) || (end != next && mFixed[end]))
        return 0;
      end += instructionLength(mOriginal.data(), end, mSize);
    }
    const U32 length = end - next;
    if (end >= mSize || !mStarts[end] || mFixed[end] || !length || length > compare)
      return 0;
    const U32 made = compare - length;
    for (U32 i = 0; i < length; ++i)
      if (mOriginal[made + i] != mOriginal[next + i] || mStarts[made + i] != mStarts[next + i] ||
          (i && mFixed[made + i]))
        return 0;
    return mFixed[compare] ? 0 : length;
  }

  // The array name of the element whose RewindStr is at: the code before it
  // is LoadImmIdent name, AdvanceStr and an index made without calls, jumps
  // or other string starts, entered only at its start. Null otherwise.
  StringTableEntry arrayNameBefore(U32 at) const
  {
    static const U32 kIndexOps[] = {
        Op::SetCurVar, Op::LoadVarInt, Op::LoadVarFloat, Op::LoadVarStr, Op::LoadImmInt, Op::LoadImmFloat,
        Op::LoadImmStr, Op::LoadImmIdent, Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Neg, Op::Xor, Op::Mod,
        Op::BitAnd, Op::BitOr, Op::Shr, Op::Shl, Op::And, Op::Or, Op::Not, Op::NotFloat, Op::Complement,
        Op::CmpEq, Op::CmpGt, Op::CmpGe, Op::CmpLt, Op::CmpLe, Op::CmpNe, Op::FloatToInt, Op::IntToFloat,
        Op::FloatToStr, Op::IntToStr, Op::StrToInt, Op::StrToFloat};
    enum { MaxIndexInstructions = 32 };
    U32 j = at;
    for (U32 count = 0; count <= MaxIndexInstructions; ++count) {
      if (mFixed[j] || mAfterCall[j])
        return nullptr;
      const U32 previous = previousStart(j);
      if (previous == j)
        return nullptr;
      j = previous;
      const U32 op = static_cast<U32>(mOriginal[j]);
      if (op == Op::AdvanceStr) {
        const U32 ident = previousStart(j);
        if (ident + 2 != j || mOriginal[ident] != Op::LoadImmIdent || mFixed[j])
          return nullptr;
        return wordName(mOriginal[ident + 1]);
      }
      bool index = false;
      for (U32 allowed : kIndexOps)
        index = index || op == allowed;
      if (!index)
        return nullptr;
    }
    return nullptr;
  }

  // The SetCurVarCreate of "%v = %v @ piece ..." whose load of %v is at
  // load: each piece joined by AdvanceStr or AdvanceStrAppendChar and its
  // RewindStr, made of reading instructions only, entered at the load alone;
  // the load and the store joined as LoadLocalStr and StoreLocalStr. Else 0.
  U32 appendEnd(U32 load) const
  {
    enum { MaxInstructions = 64 };
    static const U32 kPieceOps[] = {Op::SetCurObject, Op::SetCurField, Op::SetCurFieldArray, Op::LoadFieldInt,
                                    Op::LoadFieldFloat, Op::LoadFieldStr};
    if (load + 3 >= mSize || mOriginal[load] != Op::SetCurVar || mOriginal[load + 2] != Op::LoadVarStr)
      return 0;
    const CodeWord name = mOriginal[load + 1];
    U32 depth = 0, pieces = 0;
    U32 at = load + 3;
    for (U32 count = 0; count < MaxInstructions && at < mSize; ++count) {
      if (!mStarts[at] || mFixed[at])
        return 0;
      const U32 code = static_cast<U32>(mOriginal[at]);
      if (depth == 0) {
        if (code == Op::SetCurVarCreate && pieces && at + 2 < mSize && mOriginal[at + 1] == name &&
            mOriginal[at + 2] == Op::SaveVarStr && op(at) == XOp::StoreLocalStr && !mFixed[at + 2])
          return joinedStartsAt(load, at) ? at : 0;
        if (code != Op::AdvanceStr && code != Op::AdvanceStrAppendChar)
          return 0;
        depth = 1;
      } else if (code == Op::AdvanceStr || code == Op::AdvanceStrAppendChar || code == Op::AdvanceStrComma ||
                 code == Op::AdvanceStrNul) {
        ++depth;
      } else if (code == Op::RewindStr || code == Op::CompareStr) {
        if (--depth == 0) {
          if (code != Op::RewindStr)
            return 0;
          ++pieces;
        }
      } else {
        bool reads = readsOnly(at);
        for (U32 allowed : kPieceOps)
          reads = reads || code == allowed;
        if (!reads)
          return 0;
      }
      at += instructionLength(mOriginal.data(), at, mSize);
    }
    return 0;
  }

  // Whether the joined instructions from `from` reach `to` as a start.
  bool joinedStartsAt(U32 from, U32 to) const
  {
    U32 at = from;
    while (at < to)
      at += joinedLength(at);
    return at == to;
  }

  // Whether, on every way on from `from`, an instruction sets the string top
  // before any reads it (followed for a few instructions, over jumps). A jump
  // target taken before is not walked again: a loop's way back is checked
  // once.
  bool topUnreadFrom(U32 from) const
  {
    enum { MaxSteps = 32, MaxWays = 8, MaxTargets = 16 };
    U32 ways[MaxWays] = {from};
    U32 targets[MaxTargets];
    U32 wayCount = 1, steps = 0, targetCount = 0;
    // Whether target is new (then kept), false when walked before.
    auto firstTime = [&](U32 target) {
      for (U32 i = 0; i < targetCount; ++i)
        if (targets[i] == target)
          return false;
      if (targetCount < MaxTargets)
        targets[targetCount++] = target;
      return true;
    };
    while (wayCount) {
      U32 at = ways[--wayCount];
      for (;;) {
        if (at >= mSize || ++steps > MaxSteps)
          return false;
        const U32 code = op(at);
        if (setsTop(code))
          break;
        if (!leavesTop(code))
          return false;
        const U32 target = jumpTarget(at);
        if (code == Op::Jump) {
          if (!firstTime(target))
            break;
          at = target;
          continue;
        }
        if (target != NoTarget && firstTime(target)) {
          if (wayCount == MaxWays)
            return false;
          ways[wayCount++] = target;
        }
        at += joinedLength(at);
      }
    }
    return true;
  }

  enum : U32 { NoTarget = ~0u };
  U32 jumpTarget(U32 at) const
  {
    const char *kinds = operandKinds(mCode[at]);
    for (U32 i = 0; kinds && kinds[i]; ++i)
      if (kinds[i] == 't')
        return at + 1 + i < mSize ? static_cast<U32>(mCode[at + 1 + i]) : NoTarget;
    return NoTarget;
  }

  // Instructions that replace the string top without reading it.
  static bool setsTop(U32 code)
  {
    static const U32 kSetters[] = {
        Op::LoadImmStr, Op::LoadImmIdent, Op::LoadVarStr, Op::IntToStr, Op::FloatToStr, Op::PushFrame,
        XOp::LoadLocalStr, XOp::AppendLocalBegin, XOp::AppendLocalConst, XOp::AppendLocalConstDrop,
        XOp::FramePushLocalConstArith, XOp::FramePushLocalConstIntOp, XOp::FramePushLocalStr, XOp::FramePushIdent,
        XOp::FramePushStr, XOp::DirectCallLocalConstArith, XOp::DirectCallLocalConstIntOp, XOp::DirectCallLocalStr,
        XOp::DirectCallIdent, XOp::DirectCallStr,
        XOp::ReturnFloat, XOp::ReturnInt, XOp::ReturnLocalStr, XOp::ReturnFloatArith, XOp::ReturnLocalConstArith,
        // The element forms that start with the array's LoadImmIdent.
        XOp::LocalElementLoadStr, XOp::LocalElementLoad, XOp::LocalElementStoreInt,
        XOp::LocalElementStoreFloat, XOp::LocalConstElementStore};
    for (U32 setter : kSetters)
      if (code == setter)
        return true;
    return false;
  }
  // Instructions that neither read nor change the string top.
  static bool leavesTop(U32 code)
  {
    static const U32 kNumberOps[] = {
        Op::Jump, Op::JumpIfFloatNot, Op::JumpIfNot, Op::JumpIfFloat, Op::JumpIf, Op::JumpIfNotKeep,
        Op::JumpIfKeep, Op::CmpEq, Op::CmpGt, Op::CmpGe, Op::CmpLt, Op::CmpLe, Op::CmpNe, Op::Xor, Op::Mod,
        Op::BitAnd, Op::BitOr, Op::Not, Op::NotFloat, Op::Complement, Op::Shr, Op::Shl, Op::And, Op::Or,
        Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Neg, Op::SetCurVar, Op::SetCurVarCreate, Op::LoadVarInt,
        Op::LoadVarFloat, Op::SaveVarInt, Op::SaveVarFloat, Op::StrToNone, Op::FloatToInt, Op::FloatToNone,
        Op::IntToFloat, Op::IntToNone, Op::LoadImmInt, Op::LoadImmFloat, XOp::LoadLocalInt,
        XOp::LoadLocalFloat, XOp::StoreLocalInt, XOp::StoreLocalFloat, XOp::StoreLocalIntPop,
        XOp::StoreLocalFloatPop, XOp::LocalFloatArith, XOp::LocalConstArith, XOp::LocalLocalArith,
        XOp::FloatToIntOp, XOp::AddLocalConst, XOp::JumpLocalCmpConst, XOp::JumpLocalNotLtConst,
        XOp::JumpLocalCmpLocal,
        XOp::StepJumpLocalCmpConst, XOp::StepJumpLocalCmpLocal, XOp::CountLocalBelowConst,
        XOp::IntConstLocalLocalArith,
        XOp::IntConstLocalConstArith, XOp::LocalConstIntOp};
    for (U32 number : kNumberOps)
      if (code == number)
        return true;
    return false;
  }

  // A run of the function clears only the slots its body uses: their count
  // goes into the upper half of FuncDecl's body flag (bodySlots), with
  // PlainParams.
  void endBody(U32 flagWord, const SlotTable &slots, bool plainParams)
  {
    mCode[flagWord] = (mCode[flagWord] & 0xFFFFFFFFu) | (static_cast<CodeWord>(slots.names.size()) << 32) |
                      (plainParams ? PlainParams : 0);
  }

  static CodeWord identLength(CodeWord word)
  {
    StringTableEntry ident = wordName(word);
    return ident ? dStrlen(ident) : 0;
  }

  // Whether an instruction at that position may be joined to the one before.
  bool joinable(U32 at) const { return mStarts[at] && !mFixed[at] && !mAfterCall[at]; }

  void mark(U32 at)
  {
    if (at <= mSize)
      mFixed[at] = true;
  }

  U32 op(U32 at) const { return at < mSize ? static_cast<U32>(mCode[at]) : Op::Invalid; }

  // The length of the instruction at, joined or not.
  U32 joinedLength(U32 at) const
  {
    const char *kinds = operandKinds(mCode[at]);
    return kinds && op(at) >= Op::Count ? 1 + static_cast<U32>(strlen(kinds)) : instructionLength(mCode, at, mSize);
  }

  // An instruction start inside a joined call: no jump target or line break.
  bool inside(U32 at) const { return mStarts[at] && !mFixed[at]; }

  // The argument forms' variants and the Drop forms, from their tables
  // (compiledEval.h).
  static bool isPush(U32 code)
  {
#define KV_IS_PUSH(X, name, operands) code == XOp::Push##name ||
    return KV_SCRIPT_XOP_ARGUMENTS(_, KV_IS_PUSH) false;
#undef KV_IS_PUSH
  }
  // The Push and DirectCall forms of a Frame form, from one row of the table.
  struct FrameForms {
    U32 push, directCall;
  };
  static FrameForms frameForms(U32 frameOp)
  {
#define KV_FRAME_FORMS(X, name, operands) \
  if (frameOp == XOp::FramePush##name)    \
    return {XOp::Push##name, XOp::DirectCall##name};
    KV_SCRIPT_XOP_ARGUMENTS(_, KV_FRAME_FORMS)
#undef KV_FRAME_FORMS
    return {0, Op::Invalid};
  }
  // The Push form a Frame form pushes with, or 0.
  static U32 pushWithoutFrame(U32 code) { return frameForms(code).push; }
  // The DirectCall form on a Frame form.
  static U32 directCallOf(U32 frameOp) { return frameForms(frameOp).directCall; }
  // The Drop form of a form, or 0.
  static U32 droppedOf(U32 code)
  {
#define KV_DROP_OF(form, drop) \
  if (code == XOp::form)       \
    return XOp::drop;
    KV_SCRIPT_XOP_DROPS(KV_DROP_OF)
#undef KV_DROP_OF
    return 0;
  }

  // A sequence of instructions: each step one of a few opcodes.
  struct Pattern {
    enum { MaxSteps = 11, MaxChoices = 6 };
    U32 steps = 0;
    U32 choices[MaxSteps][MaxChoices + 1];
  };

  // "LoadImmFloat SetCurVar LoadVarFloat Add|Sub|Mul|Div": the steps, blank
  // separated, each one opcode name or several joined by "|".
  static Pattern pattern(const char *text)
  {
    Pattern out;
    const char *at = text;
    U32 choice = 0;
    while (*at) {
      const char *end = at;
      while (*end && *end != ' ' && *end != '|')
        ++end;
      U32 code = Op::Count;
      for (U32 i = 0; i < Op::Count; ++i)
        if (strlen(Op::kNames[i]) == static_cast<size_t>(end - at) && !strncmp(Op::kNames[i], at, end - at))
          code = i;
      AssertFatal(code < Op::Count && out.steps < Pattern::MaxSteps && choice < Pattern::MaxChoices,
                  "a joined form's pattern names no opcode");
      out.choices[out.steps][choice++] = code;
      if (*end != '|') {
        out.choices[out.steps++][choice] = Op::Count;
        choice = 0;
      }
      at = *end ? end + 1 : end;
    }
    return out;
  }

  // Whether the instructions starting at ip follow the pattern and nothing
  // may jump into them; the length of the sequence, else 0.
  U32 matches(U32 ip, const Pattern &pattern) const
  {
    U32 at = ip;
    for (U32 step = 0; step < pattern.steps; ++step) {
      if (at >= mSize || !mStarts[at] || (at != ip && (mFixed[at] || mAfterCall[at])))
        return 0;
      bool found = false;
      for (const U32 *choice = pattern.choices[step]; *choice != Op::Count; ++choice)
        found = found || op(at) == *choice;
      if (!found)
        return 0;
      at += instructionLength(mCode, at, mSize);
    }
    return at - ip;
  }

  // A sequence that matched a joined form's pattern: its words (as w[0] the
  // first opcode word), position and length.
  struct Match {
    Translator &t;
    CodeWord *w;
    U32 ip;
    U32 len;
    SlotTable &slots;
    CodeWord slot(CodeWord nameWord) const { return slots.slotOf(wordName(nameWord)); }
  };
  // A joined form: the pattern of the sequence it replaces, and what writes
  // it over the sequence's words (the length it replaced, or 0 when it does
  // not apply after all and nothing was written).
  struct Join {
    Pattern pattern;
    U32 (*write)(const Match &m);
  };

  // LocalConstElementStore over the words of its sequence.
  static void joinLocalConstElementStore(CodeWord *w, SlotTable &slots)
  {
    w[5] = slots.slotOf(wordName(w[6]));
    w[3] = XOp::LocalConstArith;
    w[0] = XOp::LocalConstElementStore;
  }

  static const std::vector<Join> &joins()
  {
    static const std::vector<Join> kJoins = {
        // A call's arguments and a function's result.
        {pattern("PushFrame LoadImmFloat SetCurVar LoadVarFloat Add|Sub|Mul|Div FloatToStr Push"),
         [](const Match &m) {
           m.w[3] = m.slot(m.w[4]);
           m.w[7] = m.t.wholeStep(static_cast<U32>(m.w[2]), static_cast<U32>(m.w[6]));
           m.w[0] = XOp::FramePushLocalConstArith;
           return m.len;
         }},
        {pattern("PushFrame LoadImmInt SetCurVar LoadVarInt Xor|Mod|BitAnd|BitOr|Shr|Shl IntToStr Push"),
         [](const Match &m) {
           m.w[3] = m.slot(m.w[4]);
           m.w[0] = XOp::FramePushLocalConstIntOp;
           return m.len;
         }},
        {pattern("PushFrame SetCurVar LoadVarStr Push"),
         [](const Match &m) {
           m.w[3] = m.slot(m.w[2]);
           m.w[0] = XOp::FramePushLocalStr;
           return m.len;
         }},
        {pattern("PushFrame LoadImmIdent Push"),
         [](const Match &m) {
           m.w[3] = identLength(m.w[2]);
           m.w[0] = XOp::FramePushIdent;
           return m.len;
         }},
        {pattern("PushFrame LoadImmStr Push"),
         [](const Match &m) {
           m.w[0] = XOp::FramePushStr;
           return m.len;
         }},
        {pattern("LoadImmFloat SetCurVar LoadVarFloat Add|Sub|Mul|Div FloatToStr Push"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[3]);
           m.w[6] = m.t.wholeStep(static_cast<U32>(m.w[1]), static_cast<U32>(m.w[5]));
           m.w[0] = XOp::PushLocalConstArith;
           return m.len;
         }},
        {pattern("LoadImmInt SetCurVar LoadVarInt Xor|Mod|BitAnd|BitOr|Shr|Shl IntToStr Push"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[3]);
           m.w[0] = XOp::PushLocalConstIntOp;
           return m.len;
         }},
        {pattern("SetCurVar LoadVarStr Push"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = XOp::PushLocalStr;
           return m.len;
         }},
        {pattern("LoadImmFloat SetCurVar LoadVarFloat Add|Sub|Mul|Div FloatToStr Return"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[3]);
           m.w[6] = m.t.wholeStep(static_cast<U32>(m.w[1]), static_cast<U32>(m.w[5]));
           m.w[0] = XOp::ReturnLocalConstArith;
           return m.len;
         }},
        {pattern("SetCurVar LoadVarStr Return"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = XOp::ReturnLocalStr;
           return m.len;
         }},
        {pattern("LoadImmIdent Push"),
         [](const Match &m) {
           m.w[2] = identLength(m.w[1]);
           m.w[0] = XOp::PushIdent;
           return m.len;
         }},
        {pattern("LoadImmStr Push"),
         [](const Match &m) {
           m.w[0] = XOp::PushStr;
           return m.len;
         }},
        {pattern("Add|Sub|Mul|Div FloatToStr Return"),
         [](const Match &m) {
           m.w[1] = m.w[0]; // the arithmetic
           m.w[0] = XOp::ReturnFloatArith;
           return m.len;
         }},
        {pattern("FloatToStr Return"),
         [](const Match &m) {
           m.w[0] = XOp::ReturnFloat;
           return m.len;
         }},
        {pattern("IntToStr Return"),
         [](const Match &m) {
           m.w[0] = XOp::ReturnInt;
           return m.len;
         }},
        // Tests and steps of locals.
        {pattern("LoadImmFloat SetCurVar LoadVarFloat CmpEq|CmpGt|CmpGe|CmpLt|CmpLe|CmpNe JumpIf|JumpIfNot"),
         [](const Match &m) {
           m.w[4] = m.w[5];               // the comparison
           m.w[5] = m.w[6] == Op::JumpIf; // jump when it holds
           m.w[2] = m.slot(m.w[3]);
           m.w[0] = m.w[4] == Op::CmpLt && !m.w[5] ? XOp::JumpLocalNotLtConst : XOp::JumpLocalCmpConst;
           return m.len;
         }},
        {pattern("SetCurVar LoadVarFloat SetCurVar LoadVarFloat CmpEq|CmpGt|CmpGe|CmpLt|CmpLe|CmpNe JumpIf|JumpIfNot"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[1]);
           m.w[3] = m.slot(m.w[4]);
           m.w[5] = m.w[6];               // the comparison
           m.w[6] = m.w[7] == Op::JumpIf; // jump when it holds
           m.w[0] = XOp::JumpLocalCmpLocal;
           return m.len;
         }},
        {pattern("LoadImmFloat SetCurVarCreate LoadVarFloat Add|Sub|Mul|Div SaveVarFloat FloatToNone"),
         [](const Match &m) { return m.t.joinStep(m); }},
        {pattern("LoadImmFloat SetCurVar LoadVarFloat Add|Sub|Mul|Div"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[3]);
           m.w[0] = XOp::LocalConstArith;
           return m.len;
         }},
        {pattern("SetCurVar LoadVarFloat SetCurVar LoadVarFloat Add|Sub|Mul|Div"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[1]);
           m.w[3] = m.slot(m.w[4]);
           m.w[0] = XOp::LocalLocalArith;
           return m.len;
         }},
        {pattern("FloatToInt Xor|Mod|BitAnd|BitOr|Shr|Shl"),
         [](const Match &m) {
           m.w[0] = XOp::FloatToIntOp;
           return m.len;
         }},
        {pattern("SetCurVar LoadVarFloat Add|Sub|Mul|Div"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = XOp::LocalFloatArith;
           return m.len;
         }},
        {pattern("LoadImmInt SetCurVar LoadVarInt Xor|Mod|BitAnd|BitOr|Shr|Shl"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[3]);
           m.w[0] = XOp::LocalConstIntOp;
           return m.len;
         }},
        {pattern("LoadImmInt"), [](const Match &m) { return m.t.joinIntConstant(m); }},
        // String tests.
        {pattern("AdvanceStrNul LoadImmStr CompareStr JumpIfNot|JumpIfKeep"),
         [](const Match &m) {
           const bool keep = m.w[4] == Op::JumpIfKeep;
           // A failed test goes on at the jump target, or after the jump that keeps.
           m.w[1] = m.t.sameValueAt(m.ip, keep ? m.ip + m.len : static_cast<U32>(m.w[5]));
           m.w[0] = keep ? XOp::JumpIfStrConstKeep : XOp::JumpIfNotStrConst;
           return m.len;
         }},
        {pattern("AdvanceStrNul LoadImmStr CompareStr"),
         [](const Match &m) {
           const U32 next = m.ip + m.len;
           const bool jumpNext = m.t.op(next) == Op::JumpIfNot && next + 1 < m.t.mSize;
           m.w[1] = jumpNext ? m.t.sameValueAt(m.ip, static_cast<U32>(m.t.mOriginal[next + 1])) : 0;
           m.w[0] = XOp::CompareStrConst;
           return m.len;
         }},
        // Array elements and fields.
        {pattern("AdvanceStr LoadImmIdent AdvanceStr SetCurVar LoadVarStr RewindStr SetCurVarArrayCreate "
                 "TerminateRewindStr"),
         [](const Match &m) {
           m.w[6] = m.slot(m.w[5]);
           m.w[0] = XOp::LocalElementStoreTop;
           return m.len;
         }},
        // An element indexed by a local: read as text or as a number, or stored
        // as a number (a text store always has the AdvanceStr above before it).
        {pattern("LoadImmIdent AdvanceStr SetCurVar LoadVarStr RewindStr SetCurVarArray|SetCurVarArrayCreate "
                 "LoadVarStr|LoadVarInt|LoadVarFloat|SaveVarInt|SaveVarFloat"),
         [](const Match &m) {
           const bool create = m.w[7] == Op::SetCurVarArrayCreate;
           const bool number = m.w[8] == Op::LoadVarInt || m.w[8] == Op::LoadVarFloat;
           const U32 joined = !create && m.w[8] == Op::LoadVarStr          ? static_cast<U32>(XOp::LocalElementLoadStr)
                              : !create && number                          ? static_cast<U32>(XOp::LocalElementLoad)
                              : create && m.w[8] == Op::SaveVarInt         ? static_cast<U32>(XOp::LocalElementStoreInt)
                              : create && m.w[8] == Op::SaveVarFloat       ? static_cast<U32>(XOp::LocalElementStoreFloat)
                                                                           : 0u;
           if (!joined)
             return 0u;
           m.w[5] = m.slot(m.w[4]);
           m.w[0] = joined;
           return m.len;
         }},
        // An element stored from the text below, indexed by a local with a
        // constant; with the AdvanceStr before it, the text on the top.
        {pattern("AdvanceStr LoadImmIdent AdvanceStr LoadImmFloat SetCurVar LoadVarFloat Add|Sub FloatToStr "
                 "RewindStr SetCurVarArrayCreate TerminateRewindStr"),
         [](const Match &m) {
           joinLocalConstElementStore(m.w + 1, m.slots);
           m.w[0] = XOp::LocalConstElementStoreTop;
           return m.len;
         }},
        {pattern("LoadImmIdent AdvanceStr LoadImmFloat SetCurVar LoadVarFloat Add|Sub FloatToStr RewindStr "
                 "SetCurVarArrayCreate TerminateRewindStr"),
         [](const Match &m) {
           joinLocalConstElementStore(m.w, m.slots);
           return m.len;
         }},
        {pattern("SetCurVar LoadVarStr SetCurObject SetCurField LoadFieldInt|LoadFieldFloat|LoadFieldStr"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = XOp::LocalFieldLoad;
           return m.len;
         }},
        {pattern("AdvanceStr SetCurVar LoadVarStr SetCurObject SetCurField TerminateRewindStr SaveFieldStr"),
         [](const Match &m) {
           m.w[3] = m.slot(m.w[2]);
           m.w[0] = XOp::LocalFieldStore;
           return m.len;
         }},
        {pattern("RewindStr SetCurVarArray|SetCurVarArrayCreate"), [](const Match &m) { return m.t.joinElement(m); }},
        // Locals.
        {pattern("SetCurVar LoadVarStr AdvanceStr LoadImmStr RewindStr SetCurVarCreate SaveVarStr StrToNone"),
         [](const Match &m) {
           if (m.w[1] != m.w[8])
             return 0u;
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = XOp::AppendLocalConst;
           return m.len;
         }},
        {pattern("SetCurVar LoadVarInt|LoadVarFloat|LoadVarStr"),
         [](const Match &m) {
           const CodeWord load = m.w[2];
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = load == Op::LoadVarInt     ? XOp::LoadLocalInt
                    : load == Op::LoadVarFloat ? XOp::LoadLocalFloat
                                               : XOp::LoadLocalStr;
           return m.len;
         }},
        {pattern("SetCurVarCreate SaveVarInt IntToNone"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = XOp::StoreLocalIntPop;
           return m.len;
         }},
        {pattern("SetCurVarCreate SaveVarFloat FloatToNone"),
         [](const Match &m) {
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = XOp::StoreLocalFloatPop;
           return m.len;
         }},
        {pattern("SetCurVarCreate SaveVarInt|SaveVarFloat|SaveVarStr"),
         [](const Match &m) {
           const CodeWord save = m.w[2];
           m.w[2] = m.slot(m.w[1]);
           m.w[0] = save == Op::SaveVarInt     ? XOp::StoreLocalInt
                    : save == Op::SaveVarFloat ? XOp::StoreLocalFloat
                                               : XOp::StoreLocalStr;
           return m.len;
         }},
    };
    return kJoins;
  }

  // Replaces the sequence at ip when it is one of the joined forms' (the
  // first in the table that applies); its length, or 0 when nothing was
  // replaced.
  U32 replace(U32 ip, SlotTable &slots)
  {
    for (const Join &join : joins())
      if (const U32 len = matches(ip, join.pattern))
        if (const U32 done = join.write(Match{*this, mCode + ip, ip, len, slots}))
          return done;
    return 0;
  }

  // A whole constant of at most 2^24 added or taken away: WholeAdd with the
  // step (the constant or its negation) in the upper half; else 0.
  CodeWord wholeStep(U32 index, U32 arith) const
  {
    if (index >= mFloats.count || (arith != Op::Add && arith != Op::Sub))
      return 0;
    const F64 constant = mFloats.values[index];
    if (constant != std::trunc(constant) || std::fabs(constant) > 16777216.0)
      return 0;
    const S32 step = static_cast<S32>(arith == Op::Add ? constant : -constant);
    return WholeAdd | static_cast<CodeWord>(static_cast<U32>(step)) << 32;
  }

  // AddLocalConst: local op= constant; with the loop test that follows it, a
  // Step form.
  U32 joinStep(const Match &m)
  {
    CodeWord *const w = m.w;
    const U32 len = m.len;
    w[4] = w[5]; // the arithmetic
    w[2] = m.slot(w[3]);
    w[0] = XOp::AddLocalConst;
    // A single-precision constant added or taken away: the step reads the
    // constant from its bits.
    const U32 index = static_cast<U32>(w[1]);
    const F64 constant = index < mFloats.count ? mFloats.values[index] : 0.0;
    const F32 single = static_cast<F32>(constant);
    const bool inSingle = index < mFloats.count && static_cast<F64>(single) == constant;
    w[6] = !inSingle ? CodeWord(0) : w[4] == Op::Add ? SingleAdd : w[4] == Op::Sub ? SingleSub : CodeWord(0);
    w[7] = std::bit_cast<U32>(single);
    // A whole one is also an integer step, in the upper half.
    if (w[6] && constant == std::trunc(constant) && std::fabs(constant) <= 16777216.0) {
      const S32 step = static_cast<S32>(w[6] == SingleAdd ? constant : -constant);
      w[7] |= static_cast<CodeWord>(static_cast<U32>(step)) << 32;
      w[6] = WholeAdd;
    }
    // A counted loop's test follows its step.
    const U32 next = m.ip + len;
    if (next < mSize && !mFixed[next] && !mAfterCall[next] &&
        (op(next) == Op::LoadImmFloat || op(next) == Op::SetCurVar)) {
      const U32 testLen = replace(next, m.slots);
      if (op(next) == XOp::JumpLocalCmpConst || op(next) == XOp::JumpLocalNotLtConst ||
          op(next) == XOp::JumpLocalCmpLocal) {
        const bool constTest = op(next) != XOp::JumpLocalCmpLocal;
        w[0] = constTest ? XOp::StepJumpLocalCmpConst : XOp::StepJumpLocalCmpLocal;
        // Whether the test reads the local the step stores (its only one,
        // or its second, the left operand).
        w[5] = w[2] < NoSlot && w[2] == w[len + (constTest ? 2 : 3)];
        // A whole step, back to the loop's top while below the limit.
        if (constTest && w[5] && w[6] == WholeAdd && w[len + 4] == Op::CmpLt && w[len + 5])
          w[0] = XOp::CountLocalBelowConst;
        return len + testLen;
      }
      // Whatever it became stays on its own.
      if (testLen)
        return len + testLen;
    }
    return len;
  }

  // An integer constant pushed before a float result that an integer
  // operation takes as its left operand: the constant is its right one.
  // Only where one of those forms may start, so that a long run of
  // constants is not translated recursively.
  U32 joinIntConstant(const Match &m)
  {
    const U32 arith = m.ip + 2;
    if (!(arith < mSize && joinable(arith) && (op(arith) == Op::SetCurVar || op(arith) == Op::LoadImmFloat)))
      return 0;
    const U32 arithLen = replace(arith, m.slots);
    if (!arithLen)
      return 0;
    const U32 toInt = arith + arithLen;
    const U32 toIntLen = toInt < mSize && joinable(toInt) ? replace(toInt, m.slots) : 0;
    if (toIntLen && op(toInt) == XOp::FloatToIntOp &&
        (op(arith) == XOp::LocalLocalArith || op(arith) == XOp::LocalConstArith))
      m.w[0] = op(arith) == XOp::LocalLocalArith ? XOp::IntConstLocalLocalArith : XOp::IntConstLocalConstArith;
    // Otherwise whatever they became stays on its own.
    return 2 + arithLen + toIntLen;
  }

  // An element named by the array's name below and the index text on top.
  U32 joinElement(const Match &m)
  {
    StringTableEntry array = arrayNameBefore(m.ip);
    if (!array)
      return 0;
    const bool create = op(m.ip + 1) == Op::SetCurVarArrayCreate;
    static const Pattern kLoad = pattern("RewindStr SetCurVarArray LoadVarStr");
    static const Pattern kStore = pattern("RewindStr SetCurVarArrayCreate TerminateRewindStr");
    static const Pattern kElement = pattern("RewindStr SetCurVarArray|SetCurVarArrayCreate");
    U32 len;
    if ((len = matches(m.ip, kLoad)) || (len = matches(m.ip, kStore)))
      m.w[0] = create ? XOp::ArrayElementStore : XOp::ArrayElementLoadStr;
    else if ((len = matches(m.ip, kElement)))
      m.w[0] = create ? XOp::ArrayElementCreate : XOp::ArrayElement;
    if (!len)
      return 0;
    m.w[1] = nameWord(array);
    return len;
  }
};

} // namespace

namespace {
bool plainFromEnvironment()
{
  const char *value = std::getenv("KV_SCRIPT_PLAIN");
  return value && *value && std::strcmp(value, "0") != 0;
}
bool gPlainForm = plainFromEnvironment();
} // namespace

bool CodeBlock::plainForm() { return gPlainForm; }
void CodeBlock::setPlainForm(bool plain) { gPlainForm = plain; }

void CodeBlock::translate()
{
  if (!code || !codeSize || gPlainForm)
    return;
  Translator translator(this, code, codeSize, lineBreakPairs, lineBreakPairCount);
  translator.run();
  translator.joinDirectCalls();
  translator.joinAppends();
  translator.dropUnreadElementNames();
}
