#include "console/compiler/parserBase.h"

#include "console/compiler/compiler.h"
#include "core/stringTable.h"

namespace {

struct ParseAbort {
  S32 code;
};

// Binary operators by precedence, lowest 2 ("||") to highest 12 ("*");
// the conditional is level 1 and handled on its own.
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

// The operator an op-assignment applies, or 0 for other tokens.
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
  default: return IntBinaryExprNode::alloc(op.type, left, right);
  }
}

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

} // namespace

S32 ParserBase::run()
{
  try {
    while (peek().type != Tok::End)
      Compiler::appendStatement(parseTopDecl());
    return 0;
  } catch (const ParseAbort &abort) {
    return abort.code;
  }
}

// ---- tokens ------------------------------------------------------------------------

const Token &ParserBase::peek()
{
  if (!mHaveTok) {
    mTok = mScanner.scan();
    mHaveTok = true;
  }
  return mTok;
}

Token ParserBase::take()
{
  peek();
  mHaveTok = false;
  tookToken(mTok);
  return mTok;
}

bool ParserBase::accept(S32 type)
{
  if (!at(type))
    return false;
  take();
  return true;
}

Token ParserBase::expect(S32 type)
{
  if (!at(type))
    fail();
  return take();
}

void ParserBase::fail()
{
  reportError(false);
  throw ParseAbort{1};
}

void ParserBase::deeper()
{
  if (++mDepth > kMaxDepth) {
    reportError(true);
    throw ParseAbort{2};
  }
}

// ---- declarations --------------------------------------------------------------

StmtNode *ParserBase::parseTopDecl()
{
  if (at(Tok::Function))
    return parseFunctionDecl();
  if (at(Tok::Package))
    return parsePackageDecl();
  return parseStatement();
}

FunctionDeclStmtNode *ParserBase::parseFunctionDecl()
{
  expect(Tok::Function);
  StringTableEntry nameSpace = nullptr;
  StringTableEntry name = expect(Tok::Ident).value.name;
  if (accept(Tok::ColonColon)) {
    nameSpace = name;
    name = expect(Tok::Ident).value.name;
  }
  expect('(');
  List params;
  if (!at(')')) {
    do
      params.add(VarNode::alloc(expect(Tok::Var).value.name, nullptr));
    while (accept(','));
  }
  expect(')');
  openBody();
  StmtNode *body = parseStmtList();
  closeBody();
  return FunctionDeclStmtNode::alloc(name, nameSpace, static_cast<VarNode *>(params.head), body);
}

StmtNode *ParserBase::parsePackageDecl()
{
  expect(Tok::Package);
  StringTableEntry name = expect(Tok::Ident).value.name;
  openBody();
  List functions;
  do {
    FunctionDeclStmtNode *fn = parseFunctionDecl();
    fn->setPackage(name);
    functions.add(fn);
  } while (at(Tok::Function));
  closeDeclaration();
  return functions.head;
}

// ---- statements --------------------------------------------------------------

StmtNode *ParserBase::parseStmtList()
{
  List list;
  while (!endsStmtList(peek().type))
    list.add(parseStatement());
  return list.head;
}

StmtNode *ParserBase::parseStatement()
{
  deeper();
  StmtNode *stmt = parseSyntaxStatement();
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
    endStatement();
    stmt = ContinueStmtNode::alloc();
    break;
  case Tok::Return: {
    take();
    ExprNode *value = returnHasValue() ? parseExpr() : nullptr;
    endStatement();
    stmt = ReturnStmtNode::alloc(value);
    break;
  }
  case Tok::Break:
    take();
    if (breakStandsAlone()) {
      endStatement();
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

StmtNode *ParserBase::finishStmtExpr(ExprNode *expr)
{
  if (!isStmtExpr(expr) || expr == mParenExpr)
    fail();
  endStatement();
  return expr;
}

StmtNode *ParserBase::parseIf()
{
  S32 line = take().line;
  ExprNode *test = parseCondition();
  openBlock(Tok::If);
  StmtNode *thenBlock = parseBlock();
  StmtNode *elseBlock = accept(Tok::Else) ? parseBlock() : nullptr;
  closeBlock();
  return IfStmtNode::alloc(line, test, thenBlock, elseBlock, false);
}

StmtNode *ParserBase::parseWhile()
{
  S32 line = take().line;
  ExprNode *test = parseCondition();
  openBlock(Tok::While);
  StmtNode *body = parseBlock();
  closeBlock();
  return LoopStmtNode::alloc(line, nullptr, test, nullptr, body, false);
}

StmtNode *ParserBase::parseSwitch()
{
  bool string = take().type == Tok::SwitchStr;
  ExprNode *value = parseCondition();
  openBody();
  IfStmtNode *cases = parseCaseBlock();
  closeBody();
  cases->propagateSwitchExpr(value, string);
  return cases;
}

// case values: stmts [case ... | default: stmts]
IfStmtNode *ParserBase::parseCaseBlock()
{
  deeper();
  S32 line = expect(Tok::Case).line;
  List values;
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

StmtNode *ParserBase::parseDatablock()
{
  take();
  StringTableEntry className = expect(Tok::Ident).value.name;
  expect('(');
  StringTableEntry objectName = expect(Tok::Ident).value.name;
  StringTableEntry parent = accept(':') ? expect(Tok::Ident).value.name : nullptr;
  expect(')');
  openBody();
  if (!at(Tok::Ident) && !at(Tok::Datablock))
    fail(); // at least one field
  SlotAssignNode *fields = parseFieldList();
  closeDeclaration();
  return ObjectDeclNode::alloc(ConstantNode::alloc(className), ConstantNode::alloc(objectName), nullptr, parent,
                               fields, nullptr, true);
}

// field = value, each ended as a statement (fields of an object or data
// block; no object)
SlotAssignNode *ParserBase::parseFieldList()
{
  List fields;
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
    endStatement();
    fields.add(SlotAssignNode::alloc(nullptr, index, name, value));
  }
  return static_cast<SlotAssignNode *>(fields.head);
}

// new class(name : parent, args), then its fields and child objects
ObjectDeclNode *ParserBase::parseObjectDecl()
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
  List children;
  if (openObjectBody()) {
    fields = parseFieldList();
    while (at(Tok::New)) {
      children.add(parseObjectDecl());
      endStatement();
    }
    closeBody();
  }
  if (!objectName)
    objectName = StrConstNode::alloc(Compiler::consoleStrdup(""), false);
  shallower();
  return ObjectDeclNode::alloc(className, objectName, args, parent, fields,
                               static_cast<ObjectDeclNode *>(children.head), false);
}

// ---- expressions -------------------------------------------------------------

ExprNode *ParserBase::parseExprList()
{
  List list;
  do
    list.add(parseExpr());
  while (accept(','));
  return static_cast<ExprNode *>(list.head);
}

ExprNode *ParserBase::parseArgs()
{
  ExprNode *args = at(')') ? nullptr : parseExprList();
  expect(')');
  return args;
}

// a, b, c joins as ((a _ b) _ c).
ExprNode *ParserBase::parseIndexList()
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
ExprNode *ParserBase::parseExpr(ExprNode *primary)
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
ExprNode *ParserBase::parseBinary(S32 minLevel, ExprNode *primary)
{
  ExprNode *left = primary ? parsePostfix(primary) : parseUnary();
  U32 saved = mDepth;
  for (;;) {
    S32 level = binaryLevel(peek().type);
    if (level < minLevel)
      break;
    Token op = take();
    deeper();
    ExprNode *right = parseBinary(level + 1);
    left = makeBinary(op, left, right);
  }
  mDepth = saved;
  return left;
}

ExprNode *ParserBase::parseUnary()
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
ExprNode *ParserBase::parseAssignValue(S32 token)
{
  if (token == Tok::PlusPlus || token == Tok::MinusMinus)
    return FloatNode::alloc(1);
  return parseExpr();
}

// . field [index] with = / op= / call, chained.
ExprNode *ParserBase::parsePostfix(ExprNode *expr)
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
    } else if (S32 op = assignOperator(peek().type)) {
      ExprNode *value = parseAssignValue(take().type);
      expr = SlotAssignOpNode::alloc(expr, name, index, op, value);
    } else {
      expr = SlotAccessNode::alloc(expr, index, name);
    }
  }
  mDepth = saved;
  return expr;
}

ExprNode *ParserBase::parsePrimary()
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
    if (S32 op = assignOperator(peek().type)) {
      ExprNode *value = parseAssignValue(take().type);
      return AssignOpExprNode::alloc(tok.value.name, index, value, op);
    }
    return VarNode::alloc(tok.value.name, index);
  }
  default: fail();
  }
}
