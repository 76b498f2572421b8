/*
 * Classifies operator tokens and expression nodes for the shared parser, and turns a binary
 * operator with its two operands into the matching syntax-tree node.
 */
#include "console/compiler/parserBase.h"

namespace ParserSupport {

// A higher level binds tighter: * at 12 groups before + at 11. 0 marks a token that is no binary
// operator.
S32 binaryLevel(S32 type)
{
  switch (type) {
  case Tok::OrOr: return 2;
  case Tok::AndAnd: return 3;
  case '|': return 4;
  case '^': return 5;
  case '&': return 6;
  case Tok::Eq: case Tok::Ne: return 7;
  case '<': case '>': case Tok::Le: case Tok::Ge: return 8;
  case Tok::Cat: case Tok::StrEq: case Tok::StrNe: return 9;
  case Tok::Shl: case Tok::Shr: return 10;
  case '+': case '-': return 11;
  case '*': case '/': case '%': return 12;
  default: return 0;
  }
}

// Both ++ and += give '+'; 0 means no compound assignment, plain = included.
S32 assignOperator(S32 type)
{
  switch (type) {
  case Tok::PlusPlus: case Tok::PlusAsn: return '+';
  case Tok::MinusMinus: case Tok::MinusAsn: return '-';
  case Tok::MulAsn: return '*';
  case Tok::DivAsn: return '/';
  case Tok::ModAsn: return '%';
  case Tok::AndAsn: return '&';
  case Tok::XorAsn: return '^';
  case Tok::OrAsn: return '|';
  case Tok::ShlAsn: return Tok::Shl;
  case Tok::ShrAsn: return Tok::Shr;
  default: return 0;
  }
}

// A null expression gives false, as each cast then yields null.
bool isStmtExpr(ExprNode *e)
{
  return dynamic_cast<FuncCallExprNode *>(e) || dynamic_cast<ObjectDeclNode *>(e) ||
         dynamic_cast<AssignExprNode *>(e) || dynamic_cast<AssignOpExprNode *>(e) ||
         dynamic_cast<SlotAssignNode *>(e) || dynamic_cast<SlotAssignOpNode *>(e);
}

ExprNode *makeBinary(const Token &op, ExprNode *left, ExprNode *right)
{
  switch (op.type) {
  case '+': case '-': case '*': case '/': return FloatBinaryExprNode::alloc(op.type, left, right);
  case Tok::StrEq: return StreqExprNode::alloc(left, right, true);
  case Tok::StrNe: return StreqExprNode::alloc(left, right, false);
  case Tok::Cat: return StrcatExprNode::alloc(left, right, op.value.ch);
  // Comparisons, logical, bitwise and shift operators land here, and so does %, unlike /.
  default: return IntBinaryExprNode::alloc(op.type, left, right);
  }
}

} // namespace ParserSupport
