// Constructors of the syntax-tree nodes. Every node is placed in the compiler
// arena and takes the running parser's file name and line.
#include <new>

#include "console/compiler/ast.h"
#include "console/compiler/scriptTokens.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {
// Builds syntax-tree nodes in the compiler arena and links them into lists. allocNode places the
// object, the StmtNode constructor stamps the file and line, and the node's alloc function then
// stores its arguments in the fields. Child pointers are kept as given, so a subtree is built
// before the node that holds it. Fields that measuring fills in, such as endOffset, keep their
// class defaults until then.
template <class T> T *allocNode()
{
  // Placement new without parentheses still runs the default member initializers, so pointers,
  // flags and offsets start at their declared values and not at whatever the arena memory held.
  return new (Compiler::consoleAlloc(sizeof(T))) T;
}
} // namespace

// Both values are read at the moment of construction, so a node gets the line the parser has
// reached by then; the alloc functions that take a line number overwrite it afterwards.
StmtNode::StmtNode() : dbgFileName(Compiler::getNodeFile()), dbgLineNumber(Compiler::getNodeLine()) {}

// The tail may itself head a chain, which is joined whole; null leaves the list as it was.
// Appending a node that is already in this list would close a ring, and getTail would then never
// return.
void StmtNode::append(StmtNode *tail) { getTail()->next = tail; }

StmtNode *StmtNode::getTail()
{
  StmtNode *walk = this;
  while (walk->next)
    walk = walk->next;
  return walk;
}

// The default ignores the name, so a caller can pass a package to any statement without testing
// its type; FunctionDeclStmtNode overrides this to store it.
void StmtNode::setPackage(StringTableEntry) {}

BreakStmtNode *BreakStmtNode::alloc() { return allocNode<BreakStmtNode>(); }

ContinueStmtNode *ContinueStmtNode::alloc() { return allocNode<ContinueStmtNode>(); }

ReturnStmtNode *ReturnStmtNode::alloc(ExprNode *expr)
{
  ReturnStmtNode *ret = allocNode<ReturnStmtNode>();
  ret->expr = expr;
  return ret;
}

IfStmtNode *IfStmtNode::alloc(S32 lineNumber, ExprNode *testExpr, StmtNode *ifBlock, StmtNode *elseBlock,
                              bool propagate)
{
  IfStmtNode *ret = allocNode<IfStmtNode>();
  // The caller's line replaces the one from the constructor, since the parser may already have
  // read past the whole statement when this node is built.
  ret->dbgLineNumber = lineNumber;
  ret->testExpr = testExpr;
  ret->ifBlock = ifBlock;
  ret->elseBlock = elseBlock;
  ret->propagate = propagate;
  return ret;
}

LoopStmtNode *LoopStmtNode::alloc(S32 lineNumber, ExprNode *initExpr, ExprNode *testExpr, ExprNode *endLoopExpr,
                                  StmtNode *loopBlock, bool isDoLoop)
{
  LoopStmtNode *ret = allocNode<LoopStmtNode>();
  ret->dbgLineNumber = lineNumber;
  ret->initExpr = initExpr;
  ret->testExpr = testExpr;
  ret->endLoopExpr = endLoopExpr;
  ret->loopBlock = loopBlock;
  ret->isDoLoop = isDoLoop;
  return ret;
}

FunctionDeclStmtNode *FunctionDeclStmtNode::alloc(StringTableEntry fnName, StringTableEntry nameSpace,
                                                  VarNode *args, StmtNode *stmts)
{
  FunctionDeclStmtNode *ret = allocNode<FunctionDeclStmtNode>();
  ret->fnName = fnName;
  ret->nameSpace = nameSpace;
  ret->args = args;
  ret->stmts = stmts;
  // Counts the parameters through their next links: a list of two gives 2, and null gives 0. The
  // count is taken once, so parameters appended later would not be included.
  for (StmtNode *walk = args; walk; walk = walk->next)
    ++ret->argc;
  return ret;
}

void FunctionDeclStmtNode::setPackage(StringTableEntry packageName) { package = packageName; }

IntBinaryExprNode *IntBinaryExprNode::alloc(S32 op, ExprNode *left, ExprNode *right)
{
  IntBinaryExprNode *ret = allocNode<IntBinaryExprNode>();
  ret->op = op;
  ret->left = left;
  ret->right = right;
  return ret;
}

FloatBinaryExprNode *FloatBinaryExprNode::alloc(S32 op, ExprNode *left, ExprNode *right)
{
  FloatBinaryExprNode *ret = allocNode<FloatBinaryExprNode>();
  ret->op = op;
  ret->left = left;
  ret->right = right;
  return ret;
}

StreqExprNode *StreqExprNode::alloc(ExprNode *left, ExprNode *right, bool eq)
{
  StreqExprNode *ret = allocNode<StreqExprNode>();
  ret->op = eq ? Tok::StrEq : Tok::StrNe;
  ret->left = left;
  ret->right = right;
  // eq repeats the choice already held in op, so the two must change together: true goes with
  // Tok::StrEq, false with Tok::StrNe.
  ret->eq = eq;
  return ret;
}

StrcatExprNode *StrcatExprNode::alloc(ExprNode *left, ExprNode *right, S32 appendChar)
{
  StrcatExprNode *ret = allocNode<StrcatExprNode>();
  ret->op = Tok::Cat;
  ret->left = left;
  ret->right = right;
  ret->appendChar = appendChar;
  return ret;
}

CommaCatExprNode *CommaCatExprNode::alloc(ExprNode *left, ExprNode *right)
{
  CommaCatExprNode *ret = allocNode<CommaCatExprNode>();
  ret->op = ',';
  ret->left = left;
  ret->right = right;
  return ret;
}

IntUnaryExprNode *IntUnaryExprNode::alloc(S32 op, ExprNode *expr)
{
  IntUnaryExprNode *ret = allocNode<IntUnaryExprNode>();
  ret->op = op;
  ret->expr = expr;
  return ret;
}

FloatUnaryExprNode *FloatUnaryExprNode::alloc(S32 op, ExprNode *expr)
{
  FloatUnaryExprNode *ret = allocNode<FloatUnaryExprNode>();
  ret->op = op;
  ret->expr = expr;
  return ret;
}

ConditionalExprNode *ConditionalExprNode::alloc(ExprNode *testExpr, ExprNode *trueExpr, ExprNode *falseExpr)
{
  ConditionalExprNode *ret = allocNode<ConditionalExprNode>();
  ret->testExpr = testExpr;
  ret->trueExpr = trueExpr;
  ret->falseExpr = falseExpr;
  return ret;
}

VarNode *VarNode::alloc(StringTableEntry varName, ExprNode *arrayIndex)
{
  VarNode *ret = allocNode<VarNode>();
  ret->varName = varName;
  ret->arrayIndex = arrayIndex;
  return ret;
}

IntNode *IntNode::alloc(S32 value)
{
  IntNode *ret = allocNode<IntNode>();
  ret->value = value;
  return ret;
}

FloatNode *FloatNode::alloc(F64 value)
{
  FloatNode *ret = allocNode<FloatNode>();
  ret->value = value;
  return ret;
}

StrConstNode *StrConstNode::alloc(char *str, bool tag)
{
  StrConstNode *ret = allocNode<StrConstNode>();
  // Only the pointer is stored, so the text must live at least as long as the node.
  ret->str = str;
  ret->tag = tag;
  return ret;
}

ConstantNode *ConstantNode::alloc(StringTableEntry value)
{
  ConstantNode *ret = allocNode<ConstantNode>();
  ret->value = value;
  return ret;
}

AssignExprNode *AssignExprNode::alloc(StringTableEntry varName, ExprNode *arrayIndex, ExprNode *expr)
{
  AssignExprNode *ret = allocNode<AssignExprNode>();
  ret->varName = varName;
  ret->arrayIndex = arrayIndex;
  ret->expr = expr;
  return ret;
}

AssignOpExprNode *AssignOpExprNode::alloc(StringTableEntry varName, ExprNode *arrayIndex, ExprNode *expr, S32 op)
{
  AssignOpExprNode *ret = allocNode<AssignOpExprNode>();
  ret->varName = varName;
  ret->arrayIndex = arrayIndex;
  ret->expr = expr;
  ret->op = op;
  return ret;
}

SlotAccessNode *SlotAccessNode::alloc(ExprNode *objectExpr, ExprNode *arrayExpr, StringTableEntry slotName)
{
  SlotAccessNode *ret = allocNode<SlotAccessNode>();
  ret->objectExpr = objectExpr;
  ret->arrayExpr = arrayExpr;
  ret->slotName = slotName;
  return ret;
}

SlotAssignNode *SlotAssignNode::alloc(ExprNode *objectExpr, ExprNode *arrayExpr, StringTableEntry slotName,
                                      ExprNode *valueExpr)
{
  SlotAssignNode *ret = allocNode<SlotAssignNode>();
  ret->objectExpr = objectExpr;
  ret->arrayExpr = arrayExpr;
  ret->slotName = slotName;
  ret->valueExpr = valueExpr;
  return ret;
}

// Here slotName comes before arrayExpr, the reverse of SlotAssignNode::alloc. Swapping two null
// arguments would compile unnoticed.
SlotAssignOpNode *SlotAssignOpNode::alloc(ExprNode *objectExpr, StringTableEntry slotName, ExprNode *arrayExpr,
                                          S32 op, ExprNode *valueExpr)
{
  SlotAssignOpNode *ret = allocNode<SlotAssignOpNode>();
  ret->objectExpr = objectExpr;
  ret->slotName = slotName;
  ret->arrayExpr = arrayExpr;
  ret->op = op;
  ret->valueExpr = valueExpr;
  return ret;
}

FuncCallExprNode *FuncCallExprNode::alloc(StringTableEntry funcName, StringTableEntry nameSpace, ExprNode *args,
                                          bool dot)
{
  FuncCallExprNode *ret = allocNode<FuncCallExprNode>();
  ret->funcName = funcName;
  ret->nameSpace = nameSpace;
  ret->args = args;
  // The dot test comes first, so a method call stays a MethodCall whatever its namespace is.
  // Without a dot, "PARENT" gives ParentCall because the comparison ignores case, while a null or
  // other namespace gives FunctionCall.
  if (dot)
    ret->callType = MethodCall;
  else if (nameSpace && !dStricmp(nameSpace, "Parent"))
    ret->callType = ParentCall;
  else
    ret->callType = FunctionCall;
  return ret;
}

ObjectDeclNode *ObjectDeclNode::alloc(ExprNode *classNameExpr, ExprNode *objectNameExpr, ExprNode *argList,
                                      StringTableEntry parentObject, SlotAssignNode *slotDecls,
                                      ObjectDeclNode *subObjects, bool isDatablock)
{
  ObjectDeclNode *ret = allocNode<ObjectDeclNode>();
  ret->classNameExpr = classNameExpr;
  ret->objectNameExpr = objectNameExpr;
  ret->argList = argList;
  // A null parent becomes an interned empty name, because code generation passes parentObject on
  // as an identifier without testing it.
  ret->parentObject = parentObject ? parentObject : StringTable->insert("");
  ret->slotDecls = slotDecls;
  ret->subObjects = subObjects;
  ret->isDatablock = isDatablock;
  return ret;
}

TTagDerefNode *TTagDerefNode::alloc(ExprNode *expr)
{
  TTagDerefNode *ret = allocNode<TTagDerefNode>();
  ret->expr = expr;
  return ret;
}
