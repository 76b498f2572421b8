// The parser both script syntaxes share: recursive descent with precedence
// climbing for the binary operators, building the syntax tree.
//
// Expressions, operators, calls, field references, assignments, object
// creation, if and while statements, switches and the declarations are
// parsed here for both syntaxes. A statement is an if, loop, switch,
// datablock, break/continue/return, or a statement expression (call, object
// creation or assignment). Assignments may stand wherever an operand may;
// their right side takes the rest of the expression. Tokens are pulled only
// when a decision needs them.
//
// Each syntax derives Syntax from ParserBase<Syntax> and gives what differs
// as these members (statically bound, so that the deep recursion of a parse
// pays for no dispatch):
//   void reportError(bool overflow)     prints the syntax error (nesting too
//                                       deep when overflow is set)
//   void tookToken(const Token &)       a token was taken (optional)
//   bool endsStmtList(S32 type)         the token closes a statement list
//   StmtNode *parseSyntaxStatement()    a statement only this syntax has (its
//                                       for and do loops) at the current
//                                       token, or null when it starts none
//   ExprNode *parseCondition()          the test of an if, loop or switch
//   void openBlock(S32 keyword)         around the block of an if (its then
//   StmtNode *parseBlock()              and else parts) or of a loop; keyword
//   void closeBlock()                   is the statement's (If, While, For)
//   void openBody(), closeBody()        around the body of a function,
//                                       package, switch or data block
//   void closeDeclaration()             closes a package or data block
//   bool openObjectBody()               opens the fields and children of a
//                                       new object; false when it has none
//   void endStatement()                 after a simple statement, a field or
//                                       a child object
//   bool returnHasValue()               after "return": a value follows
//   bool breakStandsAlone()             after "break": the break statement,
//                                       not the bare word in an expression
//
// A syntax error ends the parse through a C++ exception caught in run(); the
// tree lives in the arena, so nothing needs unwinding. Each completed
// top-level declaration goes to Compiler::appendStatement, which may
// generate it and drop its tree before the next one is parsed.
#pragma once

#include "console/compiler/ast.h"
#include "console/compiler/compiler.h"
#include "console/compiler/scannerBase.h"
#include "core/stringTable.h"

namespace ParserSupport {

struct ParseAbort {
  S32 code;
};

// Binary operators by precedence, lowest 2 ("||") to highest 12 ("*"); 0 for
// other tokens. The conditional is level 1 and handled on its own.
S32 binaryLevel(S32 type);
// The operator an op-assignment applies, or 0 for other tokens.
S32 assignOperator(S32 type);
// A call, object creation or assignment.
bool isStmtExpr(ExprNode *e);
ExprNode *makeBinary(const Token &op, ExprNode *left, ExprNode *right);

// Head and tail of a list being built.
struct List {
  StmtNode *head = nullptr;
  StmtNode *tail = nullptr;
  void add(StmtNode *node)
  {
    if (!node)
      return;
    if (tail)
      tail->next = node;
    else
      head = node;
    tail = node->getTail();
  }
};

} // namespace ParserSupport

// Deepest nesting of blocks, parentheses, operator chains and the like that a
// parse accepts; the tree is walked recursively, so this bounds the stack.
constexpr U32 kMaxParseDepth = 2000;

template <class Syntax> class ParserBase {
public:
  explicit ParserBase(ScannerBase &scanner) : mScanner(scanner) {}

  // Parses the scanner's text, appending each completed top-level
  // declaration to the compiler's statement list: 0 accepted, 1 syntax
  // error, 2 nesting too deep.
  S32 run();

protected:
  void tookToken(const Token &) {}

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
  Syntax &self() { return static_cast<Syntax &>(*this); }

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

template <class Syntax>
S32 ParserBase<Syntax>::run()
{
  try {
    while (peek().type != Tok::End) {
      // A streamed declaration's tree is gone once generated; no later node
      // may be taken for its last parenthesised expression.
      mParenExpr = nullptr;
      Compiler::appendStatement(parseTopDecl());
    }
    return 0;
  } catch (const ParserSupport::ParseAbort &abort) {
    return abort.code;
  }
}

// ---- tokens ------------------------------------------------------------------------

template <class Syntax>
const Token &ParserBase<Syntax>::peek()
{
  if (!mHaveTok) {
    mTok = mScanner.scan();
    mHaveTok = true;
  }
  return mTok;
}

template <class Syntax>
Token ParserBase<Syntax>::take()
{
  peek();
  mHaveTok = false;
  self().tookToken(mTok);
  return mTok;
}

template <class Syntax>
bool ParserBase<Syntax>::accept(S32 type)
{
  if (!at(type))
    return false;
  take();
  return true;
}

template <class Syntax>
Token ParserBase<Syntax>::expect(S32 type)
{
  if (!at(type))
    fail();
  return take();
}

template <class Syntax>
void ParserBase<Syntax>::fail()
{
  self().reportError(false);
  throw ParserSupport::ParseAbort{1};
}

template <class Syntax>
void ParserBase<Syntax>::deeper()
{
  if (++mDepth > kMaxParseDepth) {
    self().reportError(true);
    throw ParserSupport::ParseAbort{2};
  }
}

// ---- declarations --------------------------------------------------------------

template <class Syntax>
StmtNode *ParserBase<Syntax>::parseTopDecl()
{
  if (at(Tok::Function))
    return parseFunctionDecl();
  if (at(Tok::Package))
    return parsePackageDecl();
  return parseStatement();
}

template <class Syntax>
FunctionDeclStmtNode *ParserBase<Syntax>::parseFunctionDecl()
{
  expect(Tok::Function);
  StringTableEntry nameSpace = nullptr;
  StringTableEntry name = expect(Tok::Ident).value.name;
  if (accept(Tok::ColonColon)) {
    nameSpace = name;
    name = expect(Tok::Ident).value.name;
  }
  expect('(');
  ParserSupport::List params;
  if (!at(')')) {
    do
      params.add(VarNode::alloc(expect(Tok::Var).value.name, nullptr));
    while (accept(','));
  }
  expect(')');
  self().openBody();
  StmtNode *body = parseStmtList();
  self().closeBody();
  return FunctionDeclStmtNode::alloc(name, nameSpace, static_cast<VarNode *>(params.head), body);
}

template <class Syntax>
StmtNode *ParserBase<Syntax>::parsePackageDecl()
{
  expect(Tok::Package);
  StringTableEntry name = expect(Tok::Ident).value.name;
  self().openBody();
  ParserSupport::List functions;
  do {
    FunctionDeclStmtNode *fn = parseFunctionDecl();
    fn->setPackage(name);
    functions.add(fn);
  } while (at(Tok::Function));
  self().closeDeclaration();
  return functions.head;
}

// ---- statements --------------------------------------------------------------

template <class Syntax>
StmtNode *ParserBase<Syntax>::parseStmtList()
{
  ParserSupport::List list;
  while (!self().endsStmtList(peek().type))
    list.add(parseStatement());
  return list.head;
}

template <class Syntax>
StmtNode *ParserBase<Syntax>::parseStatement()
{
  deeper();
  StmtNode *stmt = self().parseSyntaxStatement();
  if (stmt) {
    shallower();
    return stmt;
  }
  switch (peek().type) {
  case Tok::If: stmt = parseIf(); break;
  case Tok::While: stmt = parseWhile(); break;
  case Tok::Datablock: stmt = parseDatablock(); break;
  case Tok::Switch:
  case Tok::SwitchStr: stmt = parseSwitch(); break;
  case Tok::Continue:
    take();
    self().endStatement();
    stmt = ContinueStmtNode::alloc();
    break;
  case Tok::Return: {
    take();
    ExprNode *value = self().returnHasValue() ? parseExpr() : nullptr;
    self().endStatement();
    stmt = ReturnStmtNode::alloc(value);
    break;
  }
  case Tok::Break:
    take();
    if (self().breakStandsAlone()) {
      self().endStatement();
      stmt = BreakStmtNode::alloc();
      break;
    }
    // "break" is also a bare word that can start an expression.
    stmt = finishStmtExpr(parseExpr(ConstantNode::alloc(StringTable->insert("break"))));
    break;
  default: stmt = finishStmtExpr(parseExpr()); break;
  }
  shallower();
  return stmt;
}

template <class Syntax>
StmtNode *ParserBase<Syntax>::finishStmtExpr(ExprNode *expr)
{
  if (!ParserSupport::isStmtExpr(expr) || expr == mParenExpr)
    fail();
  self().endStatement();
  return expr;
}

template <class Syntax>
StmtNode *ParserBase<Syntax>::parseIf()
{
  S32 line = take().line;
  ExprNode *test = self().parseCondition();
  self().openBlock(Tok::If);
  StmtNode *thenBlock = self().parseBlock();
  StmtNode *elseBlock = accept(Tok::Else) ? self().parseBlock() : nullptr;
  self().closeBlock();
  return IfStmtNode::alloc(line, test, thenBlock, elseBlock, false);
}

template <class Syntax>
StmtNode *ParserBase<Syntax>::parseWhile()
{
  S32 line = take().line;
  ExprNode *test = self().parseCondition();
  self().openBlock(Tok::While);
  StmtNode *body = self().parseBlock();
  self().closeBlock();
  return LoopStmtNode::alloc(line, nullptr, test, nullptr, body, false);
}

template <class Syntax>
StmtNode *ParserBase<Syntax>::parseSwitch()
{
  bool string = take().type == Tok::SwitchStr;
  ExprNode *value = self().parseCondition();
  self().openBody();
  IfStmtNode *cases = parseCaseBlock();
  self().closeBody();
  cases->propagateSwitchExpr(value, string);
  return cases;
}

// case values: stmts [case ... | default: stmts]
template <class Syntax>
IfStmtNode *ParserBase<Syntax>::parseCaseBlock()
{
  deeper();
  S32 line = expect(Tok::Case).line;
  ParserSupport::List values;
  U32 saved = mDepth;
  values.add(parseExpr());
  while (accept(Tok::CaseOr)) {
    deeper();
    values.add(parseExpr());
  }
  mDepth = saved;
  expect(':');
  StmtNode *body = parseStmtList();
  IfStmtNode *node;
  if (accept(Tok::Default)) {
    expect(':');
    StmtNode *otherwise = parseStmtList();
    node = IfStmtNode::alloc(line, static_cast<ExprNode *>(values.head), body, otherwise, false);
  } else if (at(Tok::Case)) {
    IfStmtNode *next = parseCaseBlock();
    node = IfStmtNode::alloc(line, static_cast<ExprNode *>(values.head), body, next, true);
  } else {
    node = IfStmtNode::alloc(line, static_cast<ExprNode *>(values.head), body, nullptr, false);
  }
  shallower();
  return node;
}

template <class Syntax>
StmtNode *ParserBase<Syntax>::parseDatablock()
{
  take();
  StringTableEntry className = expect(Tok::Ident).value.name;
  expect('(');
  StringTableEntry objectName = expect(Tok::Ident).value.name;
  StringTableEntry parent = accept(':') ? expect(Tok::Ident).value.name : nullptr;
  expect(')');
  self().openBody();
  if (!at(Tok::Ident) && !at(Tok::Datablock))
    fail(); // at least one field
  SlotAssignNode *fields = parseFieldList();
  self().closeDeclaration();
  return ObjectDeclNode::alloc(ConstantNode::alloc(className), ConstantNode::alloc(objectName), nullptr, parent,
                               fields, nullptr, true);
}

// field = value, each ended as a statement (fields of an object or data
// block; no object)
template <class Syntax>
SlotAssignNode *ParserBase<Syntax>::parseFieldList()
{
  ParserSupport::List fields;
  while (at(Tok::Ident) || at(Tok::Datablock)) {
    StringTableEntry name;
    ExprNode *index = nullptr;
    if (accept(Tok::Datablock)) {
      name = StringTable->insert("datablock");
    } else {
      name = take().value.name;
      if (accept('[')) {
        index = parseIndexList();
        expect(']');
      }
    }
    expect('=');
    ExprNode *value = parseExpr();
    self().endStatement();
    fields.add(SlotAssignNode::alloc(nullptr, index, name, value));
  }
  return static_cast<SlotAssignNode *>(fields.head);
}

// new class(name : parent, args), then its fields and child objects
template <class Syntax>
ObjectDeclNode *ParserBase<Syntax>::parseObjectDecl()
{
  deeper();
  expect(Tok::New);
  ExprNode *className;
  if (at(Tok::Ident)) {
    className = ConstantNode::alloc(take().value.name);
  } else {
    expect('(');
    className = parseExpr();
    expect(')');
  }
  expect('(');
  ExprNode *objectName = nullptr;
  if (!at(':') && !at(',') && !at(')'))
    objectName = parseExpr();
  StringTableEntry parent = accept(':') ? expect(Tok::Ident).value.name : nullptr;
  ExprNode *args = accept(',') ? parseExprList() : nullptr;
  expect(')');

  SlotAssignNode *fields = nullptr;
  ParserSupport::List children;
  if (self().openObjectBody()) {
    fields = parseFieldList();
    while (at(Tok::New)) {
      children.add(parseObjectDecl());
      self().endStatement();
    }
    self().closeBody();
  }
  if (!objectName)
    objectName = StrConstNode::alloc(Compiler::consoleStrdup(""), false);
  shallower();
  return ObjectDeclNode::alloc(className, objectName, args, parent, fields,
                               static_cast<ObjectDeclNode *>(children.head), false);
}

// ---- expressions -------------------------------------------------------------

template <class Syntax>
ExprNode *ParserBase<Syntax>::parseExprList()
{
  ParserSupport::List list;
  do
    list.add(parseExpr());
  while (accept(','));
  return static_cast<ExprNode *>(list.head);
}

template <class Syntax>
ExprNode *ParserBase<Syntax>::parseArgs()
{
  ExprNode *args = at(')') ? nullptr : parseExprList();
  expect(')');
  return args;
}

// a, b, c joins as ((a _ b) _ c).
template <class Syntax>
ExprNode *ParserBase<Syntax>::parseIndexList()
{
  U32 saved = mDepth;
  ExprNode *index = parseExpr();
  while (accept(',')) {
    deeper();
    index = CommaCatExprNode::alloc(index, parseExpr());
  }
  mDepth = saved;
  return index;
}

// Conditional level. a ? b : c ? d : e groups as (a ? b : c) ? d : e.
template <class Syntax>
ExprNode *ParserBase<Syntax>::parseExpr(ExprNode *primary)
{
  ExprNode *expr = parseBinary(2, primary);
  U32 saved = mDepth;
  while (accept('?')) {
    deeper();
    ExprNode *trueExpr = parseExpr();
    expect(':');
    ExprNode *falseExpr = parseBinary(2);
    expr = ConditionalExprNode::alloc(expr, trueExpr, falseExpr);
  }
  mDepth = saved;
  return expr;
}

// Left-grouping binary operators of level minLevel and up.
template <class Syntax>
ExprNode *ParserBase<Syntax>::parseBinary(S32 minLevel, ExprNode *primary)
{
  ExprNode *left = primary ? parsePostfix(primary) : parseUnary();
  U32 saved = mDepth;
  for (;;) {
    S32 level = ParserSupport::binaryLevel(peek().type);
    if (level < minLevel)
      break;
    Token op = take();
    deeper();
    ExprNode *right = parseBinary(level + 1);
    left = ParserSupport::makeBinary(op, left, right);
  }
  mDepth = saved;
  return left;
}

template <class Syntax>
ExprNode *ParserBase<Syntax>::parseUnary()
{
  deeper();
  ExprNode *expr;
  switch (peek().type) {
  case '-':
    take();
    expr = FloatUnaryExprNode::alloc('-', parseUnary());
    break;
  case '!':
  case '~': {
    S32 op = take().type;
    expr = IntUnaryExprNode::alloc(op, parseUnary());
    break;
  }
  case '*':
    take();
    expr = TTagDerefNode::alloc(parseUnary());
    break;
  default: expr = parsePostfix(parsePrimary()); break;
  }
  shallower();
  return expr;
}

// The value of an op-assignment: 1 for "++" and "--", else the rest.
template <class Syntax>
ExprNode *ParserBase<Syntax>::parseAssignValue(S32 token)
{
  if (token == Tok::PlusPlus || token == Tok::MinusMinus)
    return FloatNode::alloc(1);
  return parseExpr();
}

// . field [index] with = / op= / call, chained.
template <class Syntax>
ExprNode *ParserBase<Syntax>::parsePostfix(ExprNode *expr)
{
  U32 saved = mDepth;
  while (accept('.')) {
    deeper();
    StringTableEntry name = expect(Tok::Ident).value.name;
    if (accept('(')) {
      expr->next = parseArgs();
      expr = FuncCallExprNode::alloc(name, nullptr, expr, true);
      continue;
    }
    ExprNode *index = nullptr;
    if (accept('[')) {
      index = parseIndexList();
      expect(']');
    }
    if (accept('=')) {
      ExprNode *value;
      if (accept('{')) {
        value = parseExprList();
        expect('}');
      } else {
        value = parseExpr();
      }
      expr = SlotAssignNode::alloc(expr, index, name, value);
    } else if (S32 op = ParserSupport::assignOperator(peek().type)) {
      ExprNode *value = parseAssignValue(take().type);
      expr = SlotAssignOpNode::alloc(expr, name, index, op, value);
    } else {
      expr = SlotAccessNode::alloc(expr, index, name);
    }
  }
  mDepth = saved;
  return expr;
}

template <class Syntax>
ExprNode *ParserBase<Syntax>::parsePrimary()
{
  Token tok = peek();
  switch (tok.type) {
  case '(': {
    take();
    ExprNode *expr = parseExpr();
    expect(')');
    mParenExpr = expr;
    return expr;
  }
  case Tok::IntConst: take(); return IntNode::alloc(tok.value.i);
  case Tok::FltConst: take(); return FloatNode::alloc(tok.value.f);
  case Tok::StrConst: take(); return StrConstNode::alloc(const_cast<char *>(tok.value.str), false);
  case Tok::TagConst: take(); return StrConstNode::alloc(const_cast<char *>(tok.value.str), true);
  case Tok::Break: take(); return ConstantNode::alloc(StringTable->insert("break"));
  case Tok::New: return parseObjectDecl();
  case Tok::Ident:
    take();
    if (accept('('))
      return FuncCallExprNode::alloc(tok.value.name, nullptr, parseArgs(), false);
    if (accept(Tok::ColonColon)) {
      StringTableEntry name = expect(Tok::Ident).value.name;
      expect('(');
      return FuncCallExprNode::alloc(name, tok.value.name, parseArgs(), false);
    }
    return ConstantNode::alloc(tok.value.name);
  case Tok::Var: {
    take();
    ExprNode *index = nullptr;
    if (accept('[')) {
      index = parseIndexList();
      expect(']');
    }
    if (accept('='))
      return AssignExprNode::alloc(tok.value.name, index, parseExpr());
    if (S32 op = ParserSupport::assignOperator(peek().type)) {
      ExprNode *value = parseAssignValue(take().type);
      return AssignOpExprNode::alloc(tok.value.name, index, value, op);
    }
    return VarNode::alloc(tok.value.name, index);
  }
  default: fail();
  }
}
