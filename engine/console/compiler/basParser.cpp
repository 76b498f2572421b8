// The alternate script syntax over the shared parser. Statements differ from
// the main syntax: "if" expr "then" ... ["else" ...] "end", "while" expr "do"
// ... "end", "for" expr "," expr "," expr "do" ... "end", "switch" expr
// case... "end", and functions, packages, objects and data blocks closed by
// "end". A statement may be followed by any number of semicolons. Where a
// statement could end or go on (after "return", after an expression), it
// goes on, as a table-driven parser shifting would. Nodes take the line of
// the last token taken.
#include "console/compiler/basParser.h"

#include "console/compiler/basScanner.h"
#include "console/compiler/compiler.h"
#include "console/compiler/parserBase.h"
#include "console/core/console.h"

namespace {

BasScanner gScanner;
// Line of the last token the parser took. New nodes take it, so that a
// statement without a semicolon keeps its own line, not that of the token
// after it.
S32 gLastTokenLine = 1;

S32 nodeLine() { return gLastTokenLine; }

// Tokens an expression can begin with.
bool startsExpression(S32 type)
{
  switch (type) {
  case '(': case '-': case '!': case '~': case '*':
  case Tok::IntConst: case Tok::FltConst: case Tok::StrConst: case Tok::TagConst:
  case Tok::Ident: case Tok::Var: case Tok::New: case Tok::Break:
    return true;
  default:
    return false;
  }
}

class BasSyntax : public ParserBase<BasSyntax> {
public:
  BasSyntax() : ParserBase(gScanner) {}

private:
  friend class ParserBase<BasSyntax>;

  // Every error, nesting too deep too, is the one line.
  void reportError(bool)
  {
    Compiler::gSyntaxError = true;
    if (const char *fileName = gScanner.getFileName())
      Con::errorfWithType(ConsoleLogEntry::Script, "%s Line: %d - Syntax error.", fileName, gScanner.getLine());
    else
      Con::errorfWithType(ConsoleLogEntry::Script, "Syntax error in input.");
  }
  void tookToken(const Token &tok) { gLastTokenLine = tok.line; }
  bool endsStmtList(S32 type)
  {
    return type == BasTok::EndBlock || type == Tok::Else || type == Tok::Case || type == Tok::Default ||
           type == Tok::End;
  }
  ExprNode *parseCondition() { return parseExpr(); }
  void openBody() {}
  void closeBody() { expect(BasTok::EndBlock); }
  void closeDeclaration() { expect(BasTok::EndBlock); }
  bool openObjectBody() { return true; }
  // Any run of semicolons, none included.
  void endStatement()
  {
    while (accept(';')) {
    }
  }
  bool returnHasValue() { return startsExpression(peek().type); }
  // "break" is also a bare word: followed by "." it starts a field or method
  // statement.
  bool breakStandsAlone() { return !at('.'); }

  // "then" opens an if's block, "do" (or "begin") a loop's; "end" closes
  // either.
  void openBlock(S32 keyword) { expect(keyword == Tok::If ? S32(BasTok::Then) : S32(Tok::Do)); }
  StmtNode *parseBlock() { return parseStmtList(); }
  void closeBlock() { expect(BasTok::EndBlock); }

  StmtNode *parseSyntaxStatement() { return at(Tok::For) ? parseFor() : nullptr; }

  // for init, test, end do ... end -- all three parts are required.
  StmtNode *parseFor()
  {
    S32 line = take().line;
    ExprNode *init = parseExpr();
    expect(',');
    ExprNode *test = parseExpr();
    expect(',');
    ExprNode *end = parseExpr();
    openBlock(Tok::For);
    StmtNode *body = parseBlock();
    closeBlock();
    return LoopStmtNode::alloc(line, init, test, end, body, false);
  }
};

} // namespace

namespace BasParser {

const char *getCurrentFile() { return gScanner.getFileName(); }

S32 getCurrentLine() { return gScanner.getLine(); }

S32 parse()
{
  gLastTokenLine = 1;
  Compiler::setNodeSource(getCurrentFile, nodeLine);
  BasSyntax parser;
  return parser.run();
}

void restart(void *) { gScanner.restart(); }

void setScanBuffer(const char *text, const char *fileName) { gScanner.setScanBuffer(text, fileName); }

} // namespace BasParser
