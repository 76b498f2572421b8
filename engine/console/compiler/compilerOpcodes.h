// The script instruction set: one list shared by the code generator, the
// interpreter and the disassembler. The numbering is part of the compiled file
// format; add nothing in the middle.
//
// Each instruction is one code word holding the opcode, followed by its
// operand words. Operand kinds, one letter per word:
//   i  interned name (ident). In memory the word holds the StringTableEntry;
//      in a compiled file it holds 0 and the identifier table lists its position.
//   t  target: an absolute code-word index within the code block
//   f  flag, 0 or 1
//   v  32-bit immediate value (stored as its U32 bit pattern)
//   s  byte offset into the current string table
//   F  index into the current float table
//   c  one character (AdvanceStrAppendChar)
//   k  call type: 0 plain function, 1 method call, 2 parent-namespace call
//   N  a count n followed by n ident words (FuncDecl's parameter names)
//
//  No. Name                  Operands  Effect (in short; the interpreter has the rest)
//   0  FuncDecl              iiiftN    define name in namespace/package; has-body flag, end target
//   1  CreateObject          ift       parent name, data-block flag, fail target
//   2  AddObject             f         register and place the object; root flag
//   3  EndObject             f         keep the object id on the stack (1) or pop it (0)
//   4  JumpIfFloatNot        t         pop float, jump when zero
//   5  JumpIfNot             t         pop int, jump when zero
//   6  JumpIfFloat           t         pop float, jump when not zero
//   7  JumpIf                t         pop int, jump when not zero
//   8  JumpIfNotKeep         t         int top zero: jump and keep it; else pop
//   9  JumpIfKeep            t         int top not zero: jump and keep it; else pop
//  10  Jump                  t
//  11  Return                          end the run (as does any opcode above Break)
//  12-17 CmpEq CmpGt CmpGe CmpLt CmpLe CmpNe   two floats (left on top) -> int
//  18-28 Xor Mod BitAnd BitOr Not NotFloat Complement Shr Shl And Or   integer ops
//  29-33 Add Sub Mul Div Neg   float ops, left operand on top
//  34-37 SetCurVar(i) SetCurVarCreate(i) SetCurVarArray SetCurVarArrayCreate
//  38-43 LoadVar{Int,Float,Str} SaveVar{Int,Float,Str}
//  44-47 SetCurObject SetCurObjectNew SetCurField(i) SetCurFieldArray
//  48-53 LoadField{Int,Float,Str} SaveField{Int,Float,Str}
//  54-62 conversions StrTo{Int,Float,None} FloatTo{Int,Str,None} IntTo{Float,Str,None}
//  63  LoadImmInt            v
//  64  LoadImmFloat          F
//  65  TagToStr              s         tagged string constant (rewritten to LoadImmStr on first run)
//  66  LoadImmStr            s
//  67  LoadImmIdent          i
//  68  CallFuncResolve       iik       plain call, resolved and rewritten to CallFunc on first run
//  69  CallFunc              iik       function name, namespace, call type
//  70-76 AdvanceStr AdvanceStrAppendChar(c) AdvanceStrComma AdvanceStrNul RewindStr
//        TerminateRewindStr CompareStr   string stack
//  77  Push                            argument complete
//  78  PushFrame                       open an argument frame
//  79  Break                           debugger breakpoint standing in for a saved opcode
//  80  Invalid                         only for an impossible type conversion
#pragma once

#include "platform/types.h"

// One code word. 64 bits wide so that interned names (and the interpreter's
// cached lookups) fit in the word itself on 64-bit hosts; files store 32 bits.
typedef U64 CodeWord;

#define KV_SCRIPT_OPCODES(X)                                                              \
  X(FuncDecl, "iiiftN") X(CreateObject, "ift") X(AddObject, "f") X(EndObject, "f")         \
  X(JumpIfFloatNot, "t") X(JumpIfNot, "t") X(JumpIfFloat, "t") X(JumpIf, "t")              \
  X(JumpIfNotKeep, "t") X(JumpIfKeep, "t") X(Jump, "t") X(Return, "")                      \
  X(CmpEq, "") X(CmpGt, "") X(CmpGe, "") X(CmpLt, "") X(CmpLe, "") X(CmpNe, "")            \
  X(Xor, "") X(Mod, "") X(BitAnd, "") X(BitOr, "") X(Not, "") X(NotFloat, "")              \
  X(Complement, "") X(Shr, "") X(Shl, "") X(And, "") X(Or, "")                             \
  X(Add, "") X(Sub, "") X(Mul, "") X(Div, "") X(Neg, "")                                   \
  X(SetCurVar, "i") X(SetCurVarCreate, "i") X(SetCurVarArray, "") X(SetCurVarArrayCreate, "") \
  X(LoadVarInt, "") X(LoadVarFloat, "") X(LoadVarStr, "")                                  \
  X(SaveVarInt, "") X(SaveVarFloat, "") X(SaveVarStr, "")                                  \
  X(SetCurObject, "") X(SetCurObjectNew, "") X(SetCurField, "i") X(SetCurFieldArray, "")   \
  X(LoadFieldInt, "") X(LoadFieldFloat, "") X(LoadFieldStr, "")                            \
  X(SaveFieldInt, "") X(SaveFieldFloat, "") X(SaveFieldStr, "")                            \
  X(StrToInt, "") X(StrToFloat, "") X(StrToNone, "")                                       \
  X(FloatToInt, "") X(FloatToStr, "") X(FloatToNone, "")                                   \
  X(IntToFloat, "") X(IntToStr, "") X(IntToNone, "")                                       \
  X(LoadImmInt, "v") X(LoadImmFloat, "F") X(TagToStr, "s") X(LoadImmStr, "s")              \
  X(LoadImmIdent, "i") X(CallFuncResolve, "iik") X(CallFunc, "iik")                        \
  X(AdvanceStr, "") X(AdvanceStrAppendChar, "c") X(AdvanceStrComma, "") X(AdvanceStrNul, "") \
  X(RewindStr, "") X(TerminateRewindStr, "") X(CompareStr, "")                             \
  X(Push, "") X(PushFrame, "") X(Break, "") X(Invalid, "")

namespace Op {

enum Code : U32 {
#define KV_OP_ENUM(name, operands) name,
  KV_SCRIPT_OPCODES(KV_OP_ENUM)
#undef KV_OP_ENUM
  Count
};

static_assert(Break == 79 && Invalid == 80, "opcode numbers are part of the compiled file format");

inline constexpr const char *kNames[Count] = {
#define KV_OP_NAME(name, operands) #name,
  KV_SCRIPT_OPCODES(KV_OP_NAME)
#undef KV_OP_NAME
};

inline constexpr const char *kOperands[Count] = {
#define KV_OP_OPERANDS(name, operands) operands,
  KV_SCRIPT_OPCODES(KV_OP_OPERANDS)
#undef KV_OP_OPERANDS
};

// Name of an opcode, or null for a word that is no opcode.
inline const char *name(U64 code) { return code < Count ? kNames[code] : nullptr; }

} // namespace Op
