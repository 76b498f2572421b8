// The parser both script syntaxes share: recursive descent with precedence
// climbing for the binary operators, building the syntax tree.
//
// Expressions, operators, calls, field references, assignments, object
// creation and the declarations are parsed here for both syntaxes; each
// syntax supplies what differs (its blocks, statement ends, conditions and
// loops, its error report) by overriding the hooks below. A statement is an
// if, loop, switch, datablock, break/continue/return, or a statement
// expression (call, object creation or assignment). Assignments may stand
// wherever an operand may; their right side takes the rest of the
// expression. Tokens are pulled only when a decision needs them.
//
// A syntax error ends the parse through a C++ exception caught in run(); the
// tree lives in the arena, so nothing needs unwinding.
#pragma once

#include "console/compiler/ast.h"
#include "console/compiler/scannerBase.h"

class ParserBase {
public:
  // Deepest nesting of blocks, parentheses, operator chains and the like that a
  // parse accepts; the tree is walked recursively, so this bounds the stack.
  static constexpr U32 kMaxDepth = 2000;

  explicit ParserBase(ScannerBase &scanner) : mScanner(scanner) {}
  virtual ~ParserBase() = default;

  // Parses the scanner's text, appending each completed top-level
  // declaration to the compiler's statement list: 0 accepted, 1 syntax
  // error, 2 nesting too deep.
  S32 run();

protected:
  // ---- what differs between the syntaxes -------------------------------------------
  // Prints the syntax error (nesting too deep when overflow is set).
  virtual void reportError(bool overflow) = 0;
  // A token was taken.
  virtual void tookToken(const Token &) {}
  // The token closes a statement list.
  virtual bool endsStmtList(S32 type) = 0;
  // A statement only this syntax has (its for and do loops) at the current
  // token, or null when it starts none.
  virtual StmtNode *parseSyntaxStatement() = 0;
  // The test of an if, loop or switch.
  virtual ExprNode *parseCondition() = 0;
  // The block of an if (its then and else parts) or of a loop; keyword is
  // the statement's (If, While, For).
  virtual void openBlock(S32 keyword) = 0;
  virtual StmtNode *parseBlock() = 0;
  virtual void closeBlock() = 0;
  // Around the body of a function, package, switch or data block.
  virtual void openBody() = 0;
  virtual void closeBody() = 0;
  // Closes a package or data block.
  virtual void closeDeclaration() = 0;
  // Opens the fields and children of a new object; false when it has none.
  virtual bool openObjectBody() = 0;
  // After a simple statement, a field or a child object.
  virtual void endStatement() = 0;
  // After "return": a value follows.
  virtual bool returnHasValue() = 0;
  // After "break": the break statement, not the bare word in an expression.
  virtual bool breakStandsAlone() = 0;

  // ---- tokens --------------------------------------------------------------------
  const Token &peek();
  Token take();
  bool at(S32 type) { return peek().type == type; }
  bool accept(S32 type);
  Token expect(S32 type);
  [[noreturn]] void fail();
  void deeper();
  void shallower() { --mDepth; }

  StmtNode *parseStatement();
  StmtNode *parseStmtList();
  ExprNode *parseExpr(ExprNode *primary = nullptr);

private:
  StmtNode *parseTopDecl();
  FunctionDeclStmtNode *parseFunctionDecl();
  StmtNode *parsePackageDecl();
  StmtNode *finishStmtExpr(ExprNode *expr);
  StmtNode *parseIf();
  StmtNode *parseWhile();
  StmtNode *parseSwitch();
  IfStmtNode *parseCaseBlock();
  StmtNode *parseDatablock();
  SlotAssignNode *parseFieldList();
  ObjectDeclNode *parseObjectDecl();

  ExprNode *parseExprList();
  ExprNode *parseArgs();
  ExprNode *parseIndexList();
  ExprNode *parseBinary(S32 minLevel, ExprNode *primary = nullptr);
  ExprNode *parseUnary();
  ExprNode *parseAssignValue(S32 token);
  ExprNode *parsePostfix(ExprNode *expr);
  ExprNode *parsePrimary();

  ScannerBase &mScanner;
  Token mTok;
  bool mHaveTok = false;
  U32 mDepth = 0;
  ExprNode *mParenExpr = nullptr; // the last expression closed by ")"
};
