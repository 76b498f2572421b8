// Code generation for assignments, field access, calls and object
// declarations.
#include "console/compiler/ast.h"
#include "console/compiler/scriptTokens.h"

using namespace Compiler;

namespace {
// Measures and emits the code for assignments, field access, calls and object declarations. Each
// precompile returns the number of words its compile will write, and also registers identifiers
// and stores choices such as subType, operand and endOffset that compile reads back, so measuring
// must run first. Values are computed in the node's own type and converted at the end if the
// caller asked for another. Strings that must survive the evaluation of a further string are set
// aside with AdvanceStr and brought back in reverse order.
U32 conversionSize(TypeReq from, TypeReq to) { return from == to ? 0 : 1; }

U32 emitConversion(CodeOut &code, U32 ip, TypeReq from, TypeReq to)
{
  // The test must match conversionSize: equal types write nothing, any other pair writes one word.
  // A request of TypeReqNone counts as a different type too.
  if (from != to)
    code[ip++] = conversionOp(from, to);
  return ip;
}

U32 emitIdent(CodeOut &code, U32 ip, StringTableEntry name)
{
  // compileIdent is given the position of the very word it fills, so ip must already be the final
  // absolute address.
  code[ip] = compileIdent(name, ip);
  return ip + 1;
}

// Operand type and opcode of an op-assignment ("++" and "--" arrive as '+'
// and '-').
void assignOpTypeOp(S32 op, TypeReq &type, U32 &operand)
{
  // Integer is the starting type, so modulo, bitwise and shift cases set only the opcode, while
  // the four arithmetic cases switch to float.
  type = TypeReqUInt;
  switch (op) {
  case '+': type = TypeReqFloat; operand = Op::Add; break;
  case '-': type = TypeReqFloat; operand = Op::Sub; break;
  case '*': type = TypeReqFloat; operand = Op::Mul; break;
  case '/': type = TypeReqFloat; operand = Op::Div; break;
  case '%': operand = Op::Mod; break;
  case '&': operand = Op::BitAnd; break;
  case '^': operand = Op::Xor; break;
  case '|': operand = Op::BitOr; break;
  case Tok::Shl: operand = Op::Shl; break;
  case Tok::Shr: operand = Op::Shr; break;
  default: operand = Op::Invalid; break;
  }
}

// Selects the variable, creating it: SetCurVarCreate name, or the joined
// name and index for an array element.
U32 selectVarSize(ExprNode *arrayIndex)
{
  // For an element the words are LoadImmIdent and the name (2), AdvanceStr (1), the index,
  // RewindStr (1) and SetCurVarArrayCreate (1), so an index of 2 words gives 7. This also measures
  // the index expression, so it is part of the measuring pass and not a plain size query.
  return arrayIndex ? 2 + 1 + arrayIndex->precompile(TypeReqString) + 1 + 1 : 2;
}

U32 emitSelectVar(CodeOut &code, U32 ip, StringTableEntry varName, ExprNode *arrayIndex)
{
  if (!arrayIndex) {
    code[ip++] = Op::SetCurVarCreate;
    return emitIdent(code, ip, varName);
  }
  // The name is loaded and set aside, the index is built after it as a string, and RewindStr joins
  // the two: name a with index 1 selects a1.
  code[ip++] = Op::LoadImmIdent;
  ip = emitIdent(code, ip, varName);
  code[ip++] = Op::AdvanceStr;
  ip = arrayIndex->compile(code, ip, TypeReqString);
  code[ip++] = Op::RewindStr;
  code[ip++] = Op::SetCurVarArrayCreate;
  return ip;
}

U32 loadFieldOp(TypeReq type)
{
  // Any type other than integer or float gets the string load; SlotAccessNode::compile has already
  // returned for TypeReqNone.
  return type == TypeReqUInt ? Op::LoadFieldInt : type == TypeReqFloat ? Op::LoadFieldFloat : Op::LoadFieldStr;
}
} // namespace

// ---- variable assignment ---------------------------------------------------------

U32 AssignExprNode::precompile(TypeReq type)
{
  // The value's own type comes first, then the requested one, then string. With a field access on
  // the right, which prefers none, a statement ends up with string. Without that last fallback the
  // field access would be compiled for TypeReqNone and emit no value to save.
  subType = expr->getPreferredType();
  if (subType == TypeReqNone)
    subType = type;
  if (subType == TypeReqNone)
    subType = TypeReqString;

  U32 size = expr->precompile(subType);
  precompileIdent(varName);
  size += selectVarSize(arrayIndex) + 1;
  // Building the element name uses the string buffer and would overwrite a string value, hence one
  // AdvanceStr before the selection and one TerminateRewindStr after it. Numeric values need
  // neither.
  if (arrayIndex && subType == TypeReqString)
    size += 2; // keep the value below the element name
  return size + conversionSize(subType, type);
}

U32 AssignExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  ip = expr->compile(code, ip, subType);
  bool keepString = arrayIndex && subType == TypeReqString;
  if (keepString)
    code[ip++] = Op::AdvanceStr;
  ip = emitSelectVar(code, ip, varName, arrayIndex);
  if (keepString)
    code[ip++] = Op::TerminateRewindStr;
  code[ip++] = subType == TypeReqUInt ? Op::SaveVarInt : subType == TypeReqFloat ? Op::SaveVarFloat : Op::SaveVarStr;
  return emitConversion(code, ip, subType, type);
}

TypeReq AssignExprNode::getPreferredType() { return expr->getPreferredType(); }

U32 AssignOpExprNode::precompile(TypeReq type)
{
  // The operator alone fixes the type, whatever the right side prefers. The 3 words added below
  // are load, operator and save.
  assignOpTypeOp(op, subType, operand);
  U32 size = expr->precompile(subType);
  precompileIdent(varName);
  size += selectVarSize(arrayIndex) + 3;
  return size + conversionSize(subType, type);
}

U32 AssignOpExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  ip = expr->compile(code, ip, subType);
  ip = emitSelectVar(code, ip, varName, arrayIndex);
  bool isFloat = subType == TypeReqFloat;
  // The right side is already evaluated and the variable's current value is loaded after it. This
  // order matters for subtraction and division.
  code[ip++] = isFloat ? Op::LoadVarFloat : Op::LoadVarInt;
  code[ip++] = operand;
  code[ip++] = isFloat ? Op::SaveVarFloat : Op::SaveVarInt;
  return emitConversion(code, ip, subType, type);
}

TypeReq AssignOpExprNode::getPreferredType()
{
  // Recomputed here because a parent may ask before this node is measured, as
  // AssignExprNode::precompile does.
  assignOpTypeOp(op, subType, operand);
  return subType;
}

// ---- fields ------------------------------------------------------------------------
// An index is evaluated first and kept below the object name; after
// SetCurObject the terminate-rewind brings it back for SetCurFieldArray.

U32 SlotAccessNode::precompile(TypeReq type)
{
  // An unused field read produces no code at all: object and index are not evaluated either.
  // compile has the same early return, and the two must stay together.
  if (type == TypeReqNone)
    return 0;
  // An index adds AdvanceStr, TerminateRewindStr and SetCurFieldArray. The object part adds
  // SetCurObject, SetCurField with its name, and the load, so a plain access is the object
  // expression plus 4 words. No conversion is counted because the load opcode already delivers the
  // requested type.
  U32 size = arrayExpr ? arrayExpr->precompile(TypeReqString) + 1 + 2 : 0;
  size += objectExpr->precompile(TypeReqString) + 1 + 2 + 1;
  precompileIdent(slotName);
  return size;
}

U32 SlotAccessNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  if (type == TypeReqNone)
    return ip;
  if (arrayExpr) {
    ip = arrayExpr->compile(code, ip, TypeReqString);
    code[ip++] = Op::AdvanceStr;
  }
  ip = objectExpr->compile(code, ip, TypeReqString);
  code[ip++] = Op::SetCurObject;
  code[ip++] = Op::SetCurField;
  ip = emitIdent(code, ip, slotName);
  if (arrayExpr) {
    code[ip++] = Op::TerminateRewindStr;
    code[ip++] = Op::SetCurFieldArray;
  }
  code[ip++] = loadFieldOp(type);
  return ip;
}

// A field has no type of its own, so the choice is left to the consumer.
TypeReq SlotAccessNode::getPreferredType() { return TypeReqNone; }

U32 SlotAssignNode::precompile(TypeReq type)
{
  U32 size = valueExpr->precompile(TypeReqString) + 1;
  if (arrayExpr)
    size += arrayExpr->precompile(TypeReqString) + 1 + 2;
  // Both forms take one word here besides the object expression: SetCurObject, or SetCurObjectNew
  // when there is no object expression.
  size += objectExpr ? objectExpr->precompile(TypeReqString) + 1 : 1;
  precompileIdent(slotName);
  size += 2 + 1 + 1;
  return size + conversionSize(TypeReqString, type);
}

U32 SlotAssignNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  // The strings are stacked as value, index, object. For o.f[2] = "x", SetCurObject uses o, the
  // first rewind brings back "2" for SetCurFieldArray, and the second brings back "x" for
  // SaveFieldStr. Changing the order of evaluation means changing the rewinds too.
  ip = valueExpr->compile(code, ip, TypeReqString);
  code[ip++] = Op::AdvanceStr;
  if (arrayExpr) {
    ip = arrayExpr->compile(code, ip, TypeReqString);
    code[ip++] = Op::AdvanceStr;
  }
  if (objectExpr) {
    ip = objectExpr->compile(code, ip, TypeReqString);
    code[ip++] = Op::SetCurObject;
  } else {
    code[ip++] = Op::SetCurObjectNew;
  }
  code[ip++] = Op::SetCurField;
  ip = emitIdent(code, ip, slotName);
  if (arrayExpr) {
    code[ip++] = Op::TerminateRewindStr;
    code[ip++] = Op::SetCurFieldArray;
  }
  code[ip++] = Op::TerminateRewindStr;
  code[ip++] = Op::SaveFieldStr;
  return emitConversion(code, ip, TypeReqString, type);
}

TypeReq SlotAssignNode::getPreferredType() { return TypeReqString; }

U32 SlotAssignOpNode::precompile(TypeReq type)
{
  assignOpTypeOp(op, subType, operand);
  U32 size = valueExpr->precompile(subType);
  if (arrayExpr)
    size += arrayExpr->precompile(TypeReqString) + 1 + 2;
  size += objectExpr->precompile(TypeReqString) + 1 + 2 + 3;
  precompileIdent(slotName);
  return size + conversionSize(subType, type);
}

U32 SlotAssignOpNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  // The value is numeric, so unlike in SlotAssignNode it needs no AdvanceStr; only the index has
  // to be kept below the object name.
  ip = valueExpr->compile(code, ip, subType);
  if (arrayExpr) {
    ip = arrayExpr->compile(code, ip, TypeReqString);
    code[ip++] = Op::AdvanceStr;
  }
  ip = objectExpr->compile(code, ip, TypeReqString);
  code[ip++] = Op::SetCurObject;
  code[ip++] = Op::SetCurField;
  ip = emitIdent(code, ip, slotName);
  if (arrayExpr) {
    code[ip++] = Op::TerminateRewindStr;
    code[ip++] = Op::SetCurFieldArray;
  }
  bool isFloat = subType == TypeReqFloat;
  code[ip++] = isFloat ? Op::LoadFieldFloat : Op::LoadFieldInt;
  code[ip++] = operand;
  code[ip++] = isFloat ? Op::SaveFieldFloat : Op::SaveFieldInt;
  return emitConversion(code, ip, subType, type);
}

TypeReq SlotAssignOpNode::getPreferredType()
{
  assignOpTypeOp(op, subType, operand);
  return subType;
}

// ---- calls -------------------------------------------------------------------------

U32 FuncCallExprNode::precompile(TypeReq type)
{
  // One word for PushFrame, one Push per argument, then four for the call opcode, function name,
  // namespace and call type. A call with two arguments takes 7 words plus the argument code.
  U32 size = 1;
  for (StmtNode *walk = args; walk; walk = walk->next)
    size += static_cast<ExprNode *>(walk)->precompile(TypeReqString) + 1;
  precompileIdent(funcName);
  precompileIdent(nameSpace);
  return size + 4 + conversionSize(TypeReqString, type);
}

U32 FuncCallExprNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  // The frame is opened before the arguments are evaluated, so a call nested in an argument pushes
  // into a frame of its own.
  code[ip++] = Op::PushFrame;
  for (StmtNode *walk = args; walk; walk = walk->next) {
    ip = static_cast<ExprNode *>(walk)->compile(code, ip, TypeReqString);
    code[ip++] = Op::Push;
  }
  // Plain calls are resolved on their first run and rewritten to CallFunc.
  code[ip++] = callType == FunctionCall ? Op::CallFuncResolve : Op::CallFunc;
  ip = emitIdent(code, ip, funcName);
  ip = emitIdent(code, ip, nameSpace);
  code[ip++] = callType;
  return emitConversion(code, ip, TypeReqString, type);
}

TypeReq FuncCallExprNode::getPreferredType() { return TypeReqString; }

// ---- object declarations -------------------------------------------------------------
// LoadImmInt 0, then the object block: PushFrame; class, name and arguments
// pushed; CreateObject parent datablock fail; fields; AddObject root;
// children's blocks; EndObject keep. The fail target skips the whole block.

U32 ObjectDeclNode::precompileSubObject(bool)
{
  // The root flag is ignored because it changes only operand values in compileSubObject, never the
  // number of words.
  U32 size = 1 + classNameExpr->precompile(TypeReqString) + 1 + objectNameExpr->precompile(TypeReqString) + 1;
  for (StmtNode *walk = argList; walk; walk = walk->next)
    size += static_cast<ExprNode *>(walk)->precompile(TypeReqString) + 1;
  precompileIdent(parentObject);
  size += 4;
  for (StmtNode *walk = slotDecls; walk; walk = walk->next)
    size += static_cast<ExprNode *>(walk)->precompile(TypeReqNone);
  size += 2;
  for (StmtNode *walk = subObjects; walk; walk = walk->next)
    size += static_cast<ObjectDeclNode *>(walk)->precompileSubObject(false);
  size += 2;
  // Stored relative to the block's first word, since its address is not known yet. Nested objects
  // have set their own endOffset by now.
  endOffset = size;
  return size;
}

U32 ObjectDeclNode::compileSubObject(CodeOut &code, U32 ip, bool root)
{
  U32 start = ip;
  code[ip++] = Op::PushFrame;
  ip = classNameExpr->compile(code, ip, TypeReqString);
  code[ip++] = Op::Push;
  ip = objectNameExpr->compile(code, ip, TypeReqString);
  code[ip++] = Op::Push;
  for (StmtNode *walk = argList; walk; walk = walk->next) {
    ip = static_cast<ExprNode *>(walk)->compile(code, ip, TypeReqString);
    code[ip++] = Op::Push;
  }
  code[ip++] = Op::CreateObject;
  ip = emitIdent(code, ip, parentObject);
  code[ip++] = isDatablock ? 1 : 0;
  // Turns the measured size into an absolute target: a block of 20 words starting at 102 gives
  // 122, the word after EndObject's operand. Children lie inside this range, so a failed parent
  // skips them as well.
  code[ip++] = start + endOffset;
  // Fields are requested as none, so each one discards its string result. They must stay between
  // CreateObject and AddObject, as SetCurObjectNew refers to the object being declared.
  for (StmtNode *walk = slotDecls; walk; walk = walk->next)
    ip = static_cast<ExprNode *>(walk)->compile(code, ip, TypeReqNone);
  code[ip++] = Op::AddObject;
  code[ip++] = root ? 1 : 0;
  for (StmtNode *walk = subObjects; walk; walk = walk->next)
    ip = static_cast<ObjectDeclNode *>(walk)->compileSubObject(code, ip, false);
  code[ip++] = Op::EndObject;
  // The flag is 0 only for a nested object that is not a datablock.
  code[ip++] = (root || isDatablock) ? 1 : 0;
  return ip;
}

U32 ObjectDeclNode::precompile(TypeReq type)
{
  return 2 + precompileSubObject(true) + conversionSize(TypeReqUInt, type);
}

U32 ObjectDeclNode::compile(CodeOut &code, U32 ip, TypeReq type)
{
  // The 0 is loaded before the block, and the fail target is the word after the block, so the
  // conversion that may follow is reached on both paths.
  code[ip++] = Op::LoadImmInt;
  code[ip++] = 0;
  ip = compileSubObject(code, ip, true);
  return emitConversion(code, ip, TypeReqUInt, type);
}

TypeReq ObjectDeclNode::getPreferredType() { return TypeReqUInt; }

// ---- tag dereference -----------------------------------------------------------------

U32 TTagDerefNode::precompile(TypeReq type) { return expr->precompile(type); }

// Passing the same type through in both passes keeps the measured and emitted sizes equal.
U32 TTagDerefNode::compile(CodeOut &code, U32 ip, TypeReq type) { return expr->compile(code, ip, type); }

TypeReq TTagDerefNode::getPreferredType() { return expr->getPreferredType(); }
