// The main script syntax over the shared parser: blocks in braces (a single
// statement stands for a block of one), conditions in parentheses, every
// simple statement, field and child object ended by ";", packages and data
// blocks by "};". Nodes take the line of the last token looked at, as a
// table-driven parser's reductions would.
#include "console/compiler/parser.h"

#include "console/compiler/compiler.h"
#include "console/compiler/parserBase.h"
#include "console/compiler/scanner.h"
#include "console/compiler/syntaxError.h"

namespace {

CmdScanner gScanner;

class CmdSyntax : public ParserBase<CmdSyntax> {
public:
  CmdSyntax() : ParserBase(gScanner) {}

private:
  friend class ParserBase<CmdSyntax>;

  void reportError(bool overflow)
  {
    reportSyntaxError(gScanner, "%s", overflow ? "parser stack overflow" : "parse error");
  }
  bool endsStmtList(S32 type)
  {
    return type == '}' || type == Tok::Case || type == Tok::Default || type == Tok::End;
  }
  ExprNode *parseCondition()
  {
    expect('(');
    ExprNode *test = parseExpr();
    expect(')');
    return test;
  }
  void openBody() { expect('{'); }
  void closeBody() { expect('}'); }
  void closeDeclaration()
  {
    expect('}');
    expect(';');
  }
  bool openObjectBody() { return accept('{'); }
  void endStatement() { expect(';'); }
  bool returnHasValue() { return !at(';'); }
  bool breakStandsAlone() { return at(';'); }

  // No word opens or closes a block; braces are a statement of their own.
  void openBlock(S32) {}
  void closeBlock() {}
  // { statements } or a single statement
  StmtNode *parseBlock()
  {
    if (!accept('{'))
      return parseStatement();
    StmtNode *list = parseStmtList();
    expect('}');
    return list;
  }

  StmtNode *parseSyntaxStatement()
  {
    switch (peek().type) {
    case Tok::Do: return parseDo();
    case Tok::For: return parseFor();
    default: return nullptr;
    }
  }

  // do block while (test) -- no ";" follows.
  StmtNode *parseDo()
  {
    take();
    StmtNode *body = parseBlock();
    S32 line = expect(Tok::While).line;
    ExprNode *test = parseCondition();
    return LoopStmtNode::alloc(line, nullptr, test, nullptr, body, true);
  }

  StmtNode *parseFor()
  {
    S32 line = take().line;
    expect('(');
    ExprNode *init = at(';') ? nullptr : parseExpr();
    expect(';');
    ExprNode *test = at(';') ? nullptr : parseExpr();
    expect(';');
    ExprNode *end = at(')') ? nullptr : parseExpr();
    expect(')');
    StmtNode *body = parseBlock();
    if (!test)
      test = IntNode::alloc(1);
    return LoopStmtNode::alloc(line, init, test, end, body, false);
  }
};

void scannerError(const char *message) { reportSyntaxError(gScanner, "%s", message); }

} // namespace

namespace CmdParser {

const char *getCurrentFile() { return gScanner.getFileName(); }

S32 getCurrentLine() { return gScanner.getLine(); }

S32 parse()
{
  gScanner.setErrorReport(scannerError);
  Compiler::setNodeSource(getCurrentFile, getCurrentLine);
  CmdSyntax parser;
  return parser.run();
}

void restart(void *) { gScanner.restart(); }

void setScanBuffer(const char *text, const char *fileName) { gScanner.setScanBuffer(text, fileName); }

} // namespace CmdParser
