// Code generation for operators, constants and variable reads. Every
// expression is compiled for a requested type; a node whose natural type
// differs appends one conversion instruction.
#include "console/compiler/ast.h"
#include "console/compiler/scriptTokens.h"

using namespace Compiler;

namespace {
// Must answer 1 exactly when emitConversion writes a word. The precompile methods count with this
// function and the compile methods write with that one, so a change to either needs the same
// change in the other.
U32 conversionSize(TypeReq from, TypeReq to) { return from == to ? 0 : 1; }

// Appends the conversion at ip and returns the next free position. Equal types write nothing, so
// the Op::Count that conversionOp gives for them does not get into the code from here.
U32 emitConversion(CodeOut &code, U32 ip, TypeReq from, TypeReq to)
{
  if (from != to)
    code[ip++] = conversionOp(from, to);
  return ip;
}

U32 loadVarOp(TypeReq type)
{
  // Anything other than an integer or float request ends as a string load. VarNode::compile
  // returns before this call for TypeReqNone, so no request to discard the value arrives here.
  return type == TypeReqUInt ? Op::LoadVarInt : type == TypeReqFloat ? Op::LoadVarFloat : Op::LoadVarStr;
}
} // namespace

// ---- integer and comparison operators ----------------------------------------

void IntBinaryExprNode::getSubTypeOperand()
{
  // subType is the type both operands are compiled for, not the type of the result, which is
  // TypeReqUInt for the whole node.
  subType = TypeReqUInt;
  switch (op) {
  case '^': operand = Op::Xor; break;
  case '%': operand = Op::Mod; break;
  case '&': operand = Op::BitAnd; break;
  case '|': operand = Op::BitOr; break;
  case Tok::Shl: operand = Op::Shl; break;
  case Tok::Shr: operand = Op::Shr; break;
  case Tok::AndAnd: operand = Op::And; break;
  case Tok::OrOr: operand = Op::Or; break;
  default:
    // Comparisons take their operands as floats, so fractions count: 1.5 < 1.7 holds, while as
    // integers it would be 1 < 1.
    subType = TypeReqFloat;
    switch (op) {
    case '<': operand = Op::CmpLt; break;
    case '>': operand = Op::CmpGt; break;
    case Tok::Ge: operand = Op::CmpGe; break;
    case Tok::Le: operand = Op::CmpLe; break;
    case Tok::Eq: operand = Op::CmpEq; break;
    case Tok::Ne: operand = Op::CmpNe; break;
    default: operand = Op::Invalid; break;
    }
  }
}

// Has to run before compile, which relies on the operand and subType chosen here. For 1 < 2
// requested as a string, each constant takes 2 words as a float, the operator 1 and the conversion
// of the result 1, so the size is 6.
U32 IntBinaryExprNode::precompile(TypeReq type)
{
  getSubTypeOperand();
  U32 size;
  if (operand == Op::And || operand == Op::Or)
    size = left->precompile(TypeReqUInt) + 2 + right->precompile(TypeReqUInt);
  else
    size = right->precompile(subType) + left->precompile(subType) + 1;
  return size + conversionSize(TypeReqUInt, type);
}

U32 IntBinaryExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  if (operand == Op::And || operand == Op::Or) {
    // Short circuit: the deciding operand's value is the result.
    ip = left->compile(code, ip, TypeReqUInt);
    code[ip++] = operand == Op::And ? Op::JumpIfNotKeep : Op::JumpIfKeep;
    // The target is not known until the right side is emitted, so its word is reserved here and
    // filled in below.
    U32 jump = ip++;
    ip = right->compile(code, ip, TypeReqUInt);
    // The target lies just before any conversion, so both paths run through it. With constants on
    // both sides and ip starting at 10, the left side takes 10 and 11, the jump 12 and 13, the
    // right side 14 and 15, and word 13 receives 16.
    code[jump] = ip;
  } else {
    // Right first, so the left operand ends on top.
    ip = right->compile(code, ip, subType);
    ip = left->compile(code, ip, subType);
    code[ip++] = operand;
  }
  return emitConversion(code, ip, TypeReqUInt, type);
}

TypeReq IntBinaryExprNode::getPreferredType() { return TypeReqUInt; }

// ---- float arithmetic --------------------------------------------------------

namespace {
// Maps the operator character to its instruction. An unknown operator still yields one word,
// Op::Invalid, so the size measured by precompile holds.
U32 floatOperand(S32 op)
{
  switch (op) {
  case '+': return Op::Add;
  case '-': return Op::Sub;
  case '*': return Op::Mul;
  case '/': return Op::Div;
  default: return Op::Invalid;
  }
}
} // namespace

U32 FloatBinaryExprNode::precompile(TypeReq type)
{
  return right->precompile(TypeReqFloat) + left->precompile(TypeReqFloat) + 1 + conversionSize(TypeReqFloat, type);
}

U32 FloatBinaryExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  // Right before left, as in IntBinaryExprNode. The order matters to Sub and Div, where swapped
  // operands would change the result.
  ip = right->compile(code, ip, TypeReqFloat);
  ip = left->compile(code, ip, TypeReqFloat);
  code[ip++] = floatOperand(op);
  return emitConversion(code, ip, TypeReqFloat, type);
}

TypeReq FloatBinaryExprNode::getPreferredType() { return TypeReqFloat; }

// ---- string operators ------------------------------------------------------------

U32 StreqExprNode::precompile(TypeReq type)
{
  // The two single words are AdvanceStrNul after the left side and CompareStr after the right
  // side. An inequality test needs one more for the Not.
  U32 size = left->precompile(TypeReqString) + 1 + right->precompile(TypeReqString) + 1;
  if (!eq)
    ++size;
  return size + conversionSize(TypeReqUInt, type);
}

U32 StreqExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  // Strings are compiled left side first, unlike the operands of the arithmetic nodes, with an
  // advance instruction between the two sides.
  ip = left->compile(code, ip, TypeReqString);
  code[ip++] = Op::AdvanceStrNul;
  ip = right->compile(code, ip, TypeReqString);
  code[ip++] = Op::CompareStr;
  // There is no separate instruction for "not equal" here: the result of the comparison is
  // inverted, before any conversion to the requested type.
  if (!eq)
    code[ip++] = Op::Not;
  return emitConversion(code, ip, TypeReqUInt, type);
}

TypeReq StreqExprNode::getPreferredType() { return TypeReqUInt; }

U32 StrcatExprNode::precompile(TypeReq type)
{
  // A separator character costs a second word, as the operand of its advance instruction. Joining
  // two string constants takes 2 + 1 + 2 + 1 = 6 words, or 7 with a separator.
  U32 size = left->precompile(TypeReqString) + (appendChar ? 2 : 1) + right->precompile(TypeReqString) + 1;
  return size + conversionSize(TypeReqString, type);
}

U32 StrcatExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  ip = left->compile(code, ip, TypeReqString);
  if (appendChar) {
    code[ip++] = Op::AdvanceStrAppendChar;
    // The cast to U8 keeps a character above 127 from being sign-extended into a large code word
    // where char is signed.
    code[ip++] = static_cast<U8>(appendChar);
  } else {
    code[ip++] = Op::AdvanceStr;
  }
  ip = right->compile(code, ip, TypeReqString);
  code[ip++] = Op::RewindStr;
  return emitConversion(code, ip, TypeReqString, type);
}

TypeReq StrcatExprNode::getPreferredType() { return TypeReqString; }

U32 CommaCatExprNode::precompile(TypeReq type)
{
  // The warning is given while measuring and does not stop anything: the string is still built and
  // then converted. Requests for a string or for no value stay silent.
  if (type == TypeReqUInt || type == TypeReqFloat)
    generationWarning("%s (%d): converting comma string to a number... probably wrong.",
                      dbgFileName ? dbgFileName : "<input>", dbgLineNumber);
  U32 size = left->precompile(TypeReqString) + 1 + right->precompile(TypeReqString) + 1;
  return size + conversionSize(TypeReqString, type);
}

U32 CommaCatExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  ip = left->compile(code, ip, TypeReqString);
  code[ip++] = Op::AdvanceStrComma;
  ip = right->compile(code, ip, TypeReqString);
  code[ip++] = Op::RewindStr;
  return emitConversion(code, ip, TypeReqString, type);
}

TypeReq CommaCatExprNode::getPreferredType() { return TypeReqString; }

// ---- unary operators -------------------------------------------------------------

U32 IntUnaryExprNode::precompile(TypeReq type)
{
  // The operand's natural type decides how it is tested. A float or string operand of '!' is
  // tested as a float, so !0.5 is not cut down to !0. A variable has no natural type and is read
  // as an integer, and '~' forces an integer whatever the operand is.
  TypeReq prefType = expr->getPreferredType();
  integer = op == '~' || !(prefType == TypeReqFloat || prefType == TypeReqString);
  return expr->precompile(integer ? TypeReqUInt : TypeReqFloat) + 1 + conversionSize(TypeReqUInt, type);
}

U32 IntUnaryExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  // Must ask for the same type as precompile did, since constants below have stored their table
  // index or number for that type. The stored integer flag ensures this.
  ip = expr->compile(code, ip, integer ? TypeReqUInt : TypeReqFloat);
  if (op == '!')
    code[ip++] = integer ? Op::Not : Op::NotFloat;
  else
    code[ip++] = Op::Complement;
  return emitConversion(code, ip, TypeReqUInt, type);
}

TypeReq IntUnaryExprNode::getPreferredType() { return TypeReqUInt; }

U32 FloatUnaryExprNode::precompile(TypeReq type)
{
  // The operand is requested as a float whatever its natural type, so negating an integer constant
  // loads it from the float table.
  return expr->precompile(TypeReqFloat) + 1 + conversionSize(TypeReqFloat, type);
}

U32 FloatUnaryExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  ip = expr->compile(code, ip, TypeReqFloat);
  code[ip++] = Op::Neg;
  return emitConversion(code, ip, TypeReqFloat, type);
}

TypeReq FloatUnaryExprNode::getPreferredType() { return TypeReqFloat; }

// ---- conditional -------------------------------------------------------------------

U32 ConditionalExprNode::precompile(TypeReq type)
{
  // Only a test that is naturally an integer is compiled as one. Anything else, a variable
  // included, is tested as a float, so a value such as 0.5 counts as true.
  integer = testExpr->getPreferredType() == TypeReqUInt;
  U32 size = testExpr->precompile(integer ? TypeReqUInt : TypeReqFloat) + 2;
  // Both branches are compiled directly for the requested type, so the node adds no conversion of
  // its own. Each 2 is a jump and its target word.
  return size + trueExpr->precompile(type) + 2 + falseExpr->precompile(type);
}

U32 ConditionalExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  ip = testExpr->compile(code, ip, integer ? TypeReqUInt : TypeReqFloat);
  code[ip++] = integer ? Op::JumpIfNot : Op::JumpIfFloatNot;
  // Both jump targets are reserved and patched later: the first to the start of the false branch,
  // the second to the word after it. Both are absolute code positions.
  U32 falseJump = ip++;
  ip = trueExpr->compile(code, ip, type);
  code[ip++] = Op::Jump;
  U32 endJump = ip++;
  code[falseJump] = ip;
  ip = falseExpr->compile(code, ip, type);
  code[endJump] = ip;
  return ip;
}

// Only the true branch is asked. The false branch is still compiled for whatever type the parent
// requests, so the two agree in the emitted code.
TypeReq ConditionalExprNode::getPreferredType() { return trueExpr->getPreferredType(); }

// ---- variables -------------------------------------------------------------------

U32 VarNode::precompile(TypeReq type)
{
  // An unused read emits nothing at all, and an array index expression is then neither measured
  // nor compiled. The same test in compile keeps the two passes equal.
  if (type == TypeReqNone)
    return 0;
  precompileIdent(varName);
  // An element read with a constant string index takes 2 words for the name, 1 for the advance, 2
  // for the index, 1 for the rewind and 1 to select the variable; the load makes 8. A plain
  // variable takes 2 + 1 = 3.
  U32 select = arrayIndex ? 2 + 1 + arrayIndex->precompile(TypeReqString) + 1 + 1 : 2;
  return select + 1;
}

U32 VarNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  if (type == TypeReqNone)
    return ip;
  if (arrayIndex) {
    code[ip++] = Op::LoadImmIdent;
    // compileIdent is given the position of the operand word itself, because it may record that
    // position. That is why ip moves on in a separate statement.
    code[ip] = compileIdent(varName, ip);
    ++ip;
    code[ip++] = Op::AdvanceStr;
    ip = arrayIndex->compile(code, ip, TypeReqString);
    code[ip++] = Op::RewindStr;
    code[ip++] = Op::SetCurVarArray;
  } else {
    code[ip++] = Op::SetCurVar;
    code[ip] = compileIdent(varName, ip);
    ++ip;
  }
  code[ip++] = loadVarOp(type);
  return ip;
}

// TypeReqNone means no natural type. Parents that look at it choose for themselves:
// IntUnaryExprNode reads a variable as an integer, while the conditional, if and loop tests read
// it as a float.
TypeReq VarNode::getPreferredType() { return TypeReqNone; }

// ---- constants ---------------------------------------------------------------------

U32 IntNode::precompile(TypeReq type)
{
  if (type == TypeReqNone)
    return 0;
  // index belongs to the table that is current now, and compile reuses it without another lookup.
  // An integer request needs no table, since the value goes into the code word itself.
  if (type == TypeReqString)
    index = getCurrentStringTable().addIntString(value);
  else if (type == TypeReqFloat)
    index = getCurrentFloatTable().add(value);
  return 2;
}

U32 IntNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  switch (type) {
  case TypeReqUInt:
    code[ip++] = Op::LoadImmInt;
    code[ip++] = static_cast<U32>(value);
    break;
  case TypeReqString:
    code[ip++] = Op::LoadImmStr;
    code[ip++] = index;
    break;
  case TypeReqFloat:
    code[ip++] = Op::LoadImmFloat;
    code[ip++] = index;
    break;
  case TypeReqNone:
    break;
  }
  return ip;
}

TypeReq IntNode::getPreferredType() { return TypeReqUInt; }

U32 FloatNode::precompile(TypeReq type)
{
  if (type == TypeReqNone)
    return 0;
  // The text comes from "%g", which keeps six significant digits: 1234567.0 becomes "1.23457e+06".
  if (type == TypeReqString)
    index = getCurrentStringTable().addFloatString(value);
  else if (type == TypeReqFloat)
    index = getCurrentFloatTable().add(value);
  return 2;
}

U32 FloatNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  switch (type) {
  case TypeReqUInt:
    code[ip++] = Op::LoadImmInt;
    // The fraction is dropped toward zero here at compile time, so 2.9 loads 2 and -2.9 loads -2,
    // with no conversion instruction.
    code[ip++] = static_cast<U32>(truncateToS32(value));
    break;
  case TypeReqString:
    code[ip++] = Op::LoadImmStr;
    code[ip++] = index;
    break;
  case TypeReqFloat:
    code[ip++] = Op::LoadImmFloat;
    code[ip++] = index;
    break;
  case TypeReqNone:
    break;
  }
  return ip;
}

TypeReq FloatNode::getPreferredType() { return TypeReqFloat; }

U32 StrConstNode::precompile(TypeReq type)
{
  // As a string, the constant is stored with its exact case, and tagged strings are kept apart
  // from plain ones of the same text.
  if (type == TypeReqString) {
    index = getCurrentStringTable().add(str, true, tag);
    return 2;
  }
  if (type == TypeReqNone)
    return 0;
  // A numeric request is settled now, and compile uses the stored fVal or index. The conversion
  // may warn, so it belongs in this pass and not in compile.
  fVal = consoleStringToNumber(str, dbgFileName, dbgLineNumber);
  if (type == TypeReqFloat)
    index = getCurrentFloatTable().add(fVal);
  return 2;
}

U32 StrConstNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  switch (type) {
  case TypeReqString:
    // The tag matters only when a string is wanted. For a numeric request the text is converted
    // like that of any other string.
    code[ip++] = tag ? Op::TagToStr : Op::LoadImmStr;
    code[ip++] = index;
    break;
  case TypeReqUInt:
    code[ip++] = Op::LoadImmInt;
    code[ip++] = static_cast<U32>(truncateToS32(fVal));
    break;
  case TypeReqFloat:
    code[ip++] = Op::LoadImmFloat;
    code[ip++] = index;
    break;
  case TypeReqNone:
    break;
  }
  return ip;
}

TypeReq StrConstNode::getPreferredType() { return TypeReqString; }

U32 ConstantNode::precompile(TypeReq type)
{
  if (type == TypeReqString) {
    // The string form goes through the identifier functions, which use the global string table
    // even inside a function body, unlike StrConstNode, which uses the current table.
    precompileIdent(value);
    return 2;
  }
  if (type == TypeReqNone)
    return 0;
  fVal = consoleStringToNumber(value, dbgFileName, dbgLineNumber);
  if (type == TypeReqFloat)
    index = getCurrentFloatTable().add(fVal);
  return 2;
}

U32 ConstantNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  switch (type) {
  case TypeReqString:
    code[ip++] = Op::LoadImmIdent;
    // The operand's own position is passed on, as in VarNode, so ip must not advance until the
    // call is done.
    code[ip] = compileIdent(value, ip);
    ++ip;
    break;
  case TypeReqUInt:
    code[ip++] = Op::LoadImmInt;
    code[ip++] = static_cast<U32>(truncateToS32(fVal));
    break;
  case TypeReqFloat:
    code[ip++] = Op::LoadImmFloat;
    code[ip++] = index;
    break;
  case TypeReqNone:
    break;
  }
  return ip;
}

TypeReq ConstantNode::getPreferredType() { return TypeReqString; }
