// Code generation for statements: blocks, break and continue, return, if
// (and the switch chains built from it), loops and function declarations.
#include "console/compiler/ast.h"
#include "console/compiler/scriptTokens.h"

using namespace Compiler;

namespace {
// Gives the warnings a printable name when the source has none, since a null pointer must not
// reach "%s".
const char *fileText(const char *fileName) { return fileName ? fileName : "<input>"; }
} // namespace

// Adds up the sizes of a statement list; a null block is 0 words. loopCount is the number of loops
// around the block within the current function or top-level statement, and break and continue
// depend on it.
U32 precompileBlock(StmtNode *block, U32 loopCount)
{
  U32 sum = 0;
  for (StmtNode *walk = block; walk; walk = walk->next)
    sum += walk->precompileStmt(loopCount);
  return sum;
}

// Walks the list in the same order as precompileBlock, each statement starting where the one
// before ended. The two jump points are absolute positions, handed down unchanged to nested
// statements.
U32 compileBlock(StmtNode *block, CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint)
{
  for (StmtNode *walk = block; walk; walk = walk->next)
    ip = walk->compileStmt(code, ip, continuePoint, breakPoint);
  return ip;
}

// ---- break, continue, return -------------------------------------------------

U32 BreakStmtNode::precompileStmt(U32 loopCount)
{
  // The decision is stored for compileStmt, which no longer knows the loop depth. Outside a loop
  // both passes must produce nothing, the line entry included.
  inLoop = loopCount > 0;
  if (!inLoop) {
    generationWarning("%s (%d): break outside of loop... ignoring.", fileText(dbgFileName), dbgLineNumber);
    return 0;
  }
  // Each addBreakCount must be matched by one addBreakLine in compileStmt, because
  // generateStatement compares the two totals.
  addBreakCount();
  return 2;
}

U32 BreakStmtNode::compileStmt(CodeOut &code, U32 ip, U32, U32 breakPoint)
{
  if (inLoop) {
    addBreakLine(ip, dbgLineNumber);
    code[ip++] = Op::Jump;
    code[ip++] = breakPoint;
  }
  return ip;
}

U32 ContinueStmtNode::precompileStmt(U32 loopCount)
{
  inLoop = loopCount > 0;
  if (!inLoop) {
    generationWarning("%s (%d): continue outside of loop... ignoring.", fileText(dbgFileName), dbgLineNumber);
    return 0;
  }
  addBreakCount();
  return 2;
}

U32 ContinueStmtNode::compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32)
{
  if (inLoop) {
    addBreakLine(ip, dbgLineNumber);
    code[ip++] = Op::Jump;
    code[ip++] = continuePoint;
  }
  return ip;
}

U32 ExprNode::precompileStmt(U32)
{
  // A statement whose value is unused may take no words, as a lone constant does, yet it still has
  // its line entry.
  addBreakCount();
  return precompile(TypeReqNone);
}

U32 ExprNode::compileStmt(CodeOut &code, U32 ip, U32, U32)
{
  addBreakLine(ip, dbgLineNumber);
  return compile(code, ip, TypeReqNone);
}

U32 ReturnStmtNode::precompileStmt(U32)
{
  addBreakCount();
  // A return value is requested as a string whatever its natural type. Without an expression only
  // the Return word is left.
  return (expr ? expr->precompile(TypeReqString) : 0) + 1;
}

U32 ReturnStmtNode::compileStmt(CodeOut &code, U32 ip, U32, U32)
{
  addBreakLine(ip, dbgLineNumber);
  if (expr)
    ip = expr->compile(code, ip, TypeReqString);
  code[ip++] = Op::Return;
  return ip;
}

// ---- if and switch -------------------------------------------------------------

namespace {
// (left == v1) || ((left == v2) || ...) for the value list starting at values.
ExprNode *buildSwitchTest(ExprNode *values, ExprNode *left, bool string)
{
  // Built from the last value back, so the "||" chain nests to the right.
  StmtNode *reversed = nullptr;
  // Reverses the list in place through the next links; the caller's list is used up.
  while (values) {
    StmtNode *next = values->next;
    values->next = reversed;
    reversed = values;
    values = static_cast<ExprNode *>(next);
  }
  ExprNode *test = nullptr;
  while (reversed) {
    ExprNode *value = static_cast<ExprNode *>(reversed);
    // The next link is read before it is cleared. Clearing it detaches the value from its list, as
    // it is now an operand and no longer a list member.
    reversed = reversed->next;
    value->next = nullptr;
    // left is one node shared by all comparisons, so it is measured and emitted once per value.
    // That works because each comparison requests the same type from it.
    ExprNode *cmp = string ? static_cast<ExprNode *>(StreqExprNode::alloc(left, value, true))
                           : IntBinaryExprNode::alloc(Tok::Eq, left, value);
    // For the values 1, 2, 3 the chain starts as left == 3, becomes (left == 2) || that, and ends
    // with left == 1 in front, so the values are tested in source order.
    test = test ? IntBinaryExprNode::alloc(Tok::OrOr, cmp, test) : cmp;
  }
  return test;
}
} // namespace

// Until this runs, testExpr of each case holds its list of values, not a test, so it must come
// before precompileStmt. Each list needs at least one value, since an empty one would leave a null
// test.
void IfStmtNode::propagateSwitchExpr(ExprNode *left, bool string)
{
  // propagate marks that elseBlock is the IfStmtNode of the next case. Without it the else block
  // may be ordinary statements, a default body for example, and the cast would be wrong.
  for (IfStmtNode *walk = this; walk; walk = walk->propagate ? static_cast<IfStmtNode *>(walk->elseBlock) : nullptr)
    walk->testExpr = buildSwitchTest(walk->testExpr, left, string);
}

U32 IfStmtNode::precompileStmt(U32 loopCount)
{
  addBreakCount();
  integer = testExpr->getPreferredType() == TypeReqUInt;
  U32 size = testExpr->precompile(integer ? TypeReqUInt : TypeReqFloat) + 2;
  size += precompileBlock(ifBlock, loopCount);
  // The else part costs two more words, for the jump that takes the if block past it.
  if (elseBlock)
    size += 2 + precompileBlock(elseBlock, loopCount);
  return size;
}

U32 IfStmtNode::compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint)
{
  addBreakLine(ip, dbgLineNumber);
  ip = testExpr->compile(code, ip, integer ? TypeReqUInt : TypeReqFloat);
  code[ip++] = integer ? Op::JumpIfNot : Op::JumpIfFloatNot;
  U32 elseJump = ip++;
  ip = compileBlock(ifBlock, code, ip, continuePoint, breakPoint);
  if (elseBlock) {
    code[ip++] = Op::Jump;
    U32 endJump = ip++;
    // A failed test lands after the jump that ends the if block, at the first word of the else
    // block.
    code[elseJump] = ip;
    ip = compileBlock(elseBlock, code, ip, continuePoint, breakPoint);
    code[endJump] = ip;
  } else {
    code[elseJump] = ip;
  }
  return ip;
}

// ---- loops -----------------------------------------------------------------------

// Layout: init; [test; JumpIfNot break]; start: body; continue: end expr;
// test; JumpIf start; break:
U32 LoopStmtNode::precompileStmt(U32 loopCount)
{
  addBreakCount();
  integer = testExpr->getPreferredType() == TypeReqUInt;
  TypeReq testType = integer ? TypeReqUInt : TypeReqFloat;
  U32 initSize = initExpr ? initExpr->precompile(TypeReqNone) : 0;
  // Measured once but emitted twice when the loop tests at the top, so the test's compile must
  // give the same result when repeated.
  U32 testSize = testExpr->precompile(testType);
  // The deeper count lets break and continue in the body take effect.
  U32 blockSize = precompileBlock(loopBlock, loopCount + 1);
  U32 endSize = endLoopExpr ? endLoopExpr->precompile(TypeReqNone) : 0;

  // Offsets are relative to the loop's first word. With an init of 4 words, a test of 7, a body of
  // 10 and an end expression of 5, the body starts at 4 + 7 + 2 = 13, continue is at 23 and break
  // at 23 + 5 + 7 + 2 = 37, which is also the size.
  loopBlockStartOffset = initSize + (isDoLoop ? 0 : testSize + 2);
  continueOffset = loopBlockStartOffset + blockSize;
  breakOffset = continueOffset + endSize + testSize + 2;
  return breakOffset;
}

U32 LoopStmtNode::compileStmt(CodeOut &code, U32 ip, U32, U32)
{
  addBreakLine(ip, dbgLineNumber);
  // The offsets from precompileStmt become absolute positions once start is added, so the jumps
  // need no patching.
  U32 start = ip;
  TypeReq testType = integer ? TypeReqUInt : TypeReqFloat;
  if (initExpr)
    ip = initExpr->compile(code, ip, TypeReqNone);
  if (!isDoLoop) {
    ip = testExpr->compile(code, ip, testType);
    code[ip++] = integer ? Op::JumpIfNot : Op::JumpIfFloatNot;
    code[ip++] = start + breakOffset;
  }
  // The body gets this loop's own jump points. Those of an enclosing loop are ignored, so break
  // and continue act on the innermost loop.
  ip = compileBlock(loopBlock, code, ip, start + continueOffset, start + breakOffset);
  if (endLoopExpr)
    ip = endLoopExpr->compile(code, ip, TypeReqNone);
  ip = testExpr->compile(code, ip, testType);
  code[ip++] = integer ? Op::JumpIf : Op::JumpIfFloat;
  code[ip++] = start + loopBlockStartOffset;
  return ip;
}

// ---- function declarations -------------------------------------------------------

// FuncDecl name namespace package hasBody end argc params... body Return
U32 FunctionDeclStmtNode::precompileStmt(U32)
{
  // Constants in the body go to the function tables. They must be current during precompile, when
  // the nodes store their indices; compileStmt does not look at them again.
  setCurrentStringTable(&getFunctionStringTable());
  setCurrentFloatTable(&getFunctionFloatTable());

  precompileIdent(fnName);
  precompileIdent(nameSpace);
  precompileIdent(package);
  for (StmtNode *walk = args; walk; walk = walk->next)
    precompileIdent(static_cast<VarNode *>(walk)->varName);
  // The loop count restarts at 0, so a break in the body cannot refer to a loop outside the
  // function.
  U32 size = precompileBlock(stmts, 0);
  addBreakCount();

  // Back to the global tables, so that the top-level statements that follow do not put their
  // constants among those of functions.
  setCurrentStringTable(&getGlobalStringTable());
  setCurrentFloatTable(&getGlobalFloatTable());
  // The 7 covers the instruction and its six fixed operands, then come the parameter names and the
  // final Return. argc must equal the length of args, because compileStmt writes one word per list
  // entry.
  return size + 7 + argc + 1;
}

U32 FunctionDeclStmtNode::compileStmt(CodeOut &code, U32 ip, U32, U32)
{
  code[ip++] = Op::FuncDecl;
  code[ip] = compileIdent(fnName, ip);
  ++ip;
  code[ip] = compileIdent(nameSpace, ip);
  ++ip;
  code[ip] = compileIdent(package, ip);
  ++ip;
  code[ip++] = stmts ? 1 : 0;
  U32 endTarget = ip++;
  code[ip++] = argc;
  for (StmtNode *walk = args; walk; walk = walk->next) {
    code[ip] = compileIdent(static_cast<VarNode *>(walk)->varName, ip);
    ++ip;
  }
  // The zero jump points are not used: the body was measured at loop depth 0, and loops inside it
  // supply their own.
  ip = compileBlock(stmts, code, ip, 0, 0);
  addBreakLine(ip, dbgLineNumber);
  // Emitted even after an explicit return or with no body, so that execution cannot run past the
  // end of the function.
  code[ip++] = Op::Return;
  // The end target is the word after the final Return, where the code following the declaration
  // begins.
  code[endTarget] = ip;
  return ip;
}
