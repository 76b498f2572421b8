// The alternate script syntax: its scanner's differences from the main one,
// trees equal to those of the same program in the main syntax, what it
// refuses, and its one-line syntax-error report.
#include <cstdio>

#include "console/compiler/basParser.h"
#include "console/compiler/basScanner.h"
#include "console/core/console.h"
#include "console/compiler/consoleParser.h"
#include "script/treeDump.h"
#include "scriptTestSupport.h"

namespace {

// Gives a token one short text, with its value where the type carries one, so that a whole scan
// can be compared as a single string. Types without a case of their own, such as operators, get
// their text from tokenName.
std::string describe(const Token &t)
{
  char buf[64];
  switch (t.type) {
  case Tok::Ident: return std::string("ident:") + t.value.name;
  case Tok::Var: return std::string("var:") + t.value.name;
  case Tok::IntConst: return "int:" + std::to_string(t.value.i);
  case Tok::FltConst:
    std::snprintf(buf, sizeof(buf), "float:%g", t.value.f);
    return buf;
  case Tok::StrConst: return std::string("str:") + t.value.str;
  // The joining character is printed as its number, which keeps control characters readable: NL
  // gives "cat:10", and @, which puts nothing between its operands, gives "cat:0".
  case Tok::Cat: return "cat:" + std::to_string(t.value.ch);
  case Tok::Illegal: return "illegal";
  case BasTok::Then: return "then";
  case BasTok::EndBlock: return "end";
  case BasTok::Cfor: return "cfor";
  case BasTok::To: return "to";
  case BasTok::Step: return "step";
  default: return tokenName(t.type);
  }
}

// The expected tokens are written in describe's form with one space between them. An empty string
// means that the text holds no token at all.
struct ScanCase {
  const char *text;
  const char *tokens;
};

class BasSyntaxTest : public ScriptTest {
protected:
  void SetUp() override
  {
    ScriptTest::SetUp();
    addConsoleParser("bas", BasParser::getCurrentFile, BasParser::getCurrentLine, BasParser::parse,
                     BasParser::restart, BasParser::setScanBuffer, false);
  }

  std::string scanAll(const char *text)
  {
    BasScanner scanner;
    scanner.setScanBuffer(text, nullptr);
    std::string out;
    // The end token stops the loop without being described, so a text that is nothing but a
    // comment gives an empty string.
    for (Token t = scanner.scan(); t.type != Tok::End; t = scanner.scan())
      out += (out.empty() ? "" : " ") + describe(t);
    return out;
  }

  // The tree of a text in one syntax; a failed parse gives "error".
  std::string treeOf(const char *text, const char *fileName)
  {
    // The extension of the file name selects the syntax. The dump takes no argument and reads the
    // program this parse left behind, so it has to follow directly.
    if (parse(text, fileName) != 0)
      return "error";
    return dumpTreeOfProgram();
  }
};

} // namespace

TEST_F(BasSyntaxTest, ScannerDiffersFromTheMainOneInCommentsNumbersAndWords)
{
  // A point makes a float only with digits on both sides: ".5" scans as "." and 5, "1." as 1 and
  // ".". An exponent is enough without a point, as in 1e3. Keywords and "rem" match in lower case
  // only, so "End" and "REM" are identifiers. "begin" scans as the same token as "do", and "sub"
  // as the same token as "function".
  const ScanCase cases[] = {
    {"rem a comment\nx", "ident:x"},
    {"rem\tcomment", ""},
    {"a rem comment", "ident:a"},
    {"remark REM x", "ident:remark ident:REM ident:x"},
    {"// comment\n1", "int:1"},
    {"/* not a comment */", "/ * ident:not ident:a ident:comment * /"},
    {".5 1. 1.5 1e3 2.5e-1 0x1F", ". int:5 int:1 . float:1.5 float:1000 float:0.25 int:31"},
    {"then end begin do sub function", "then end do do function function"},
    {"cfor to step namespace", "cfor to step ident:namespace"},
    {"End Then true false", "ident:End ident:Then int:1 int:0"},
    {"switch$ or NL @", "switch$ or cat:10 cat:0"},
    {"%a::b $c \"s\\n\" <<= !$=", "var:%a::b var:$c str:s\n <<= !$="},
  };
  for (const ScanCase &c : cases)
    EXPECT_EQ(scanAll(c.text), c.tokens) << c.text;
}

TEST_F(BasSyntaxTest, ProgramsBuildTheTreesOfTheMainSyntax)
{
  struct Pair {
    const char *bas;
    const char *cs;
  };
  // Statements need no separator, and a line end does not act as one: "return\nfoo()" returns the
  // result of the call. Each "end" closes the innermost open block, so in the nested if the first
  // "end" closes the inner one and the else belongs to the outer one.
  const Pair pairs[] = {
    {"%a = 1 %b = 2", "%a = 1; %b = 2;"},
    {"foo();;; bar()", "foo(); bar();"},
    {"if %a then x() end", "if (%a) { x(); }"},
    {"if %a then x() else y() z() end", "if (%a) x(); else { y(); z(); }"},
    {"if %a then if %b then x() end else y() end", "if (%a) { if (%b) x(); } else y();"},
    {"while %i < 3 do %i++ end", "while (%i < 3) %i++;"},
    {"while %i < 3 begin %i++ end", "while (%i < 3) %i++;"},
    {"for %i = 0, %i < 3, %i++ do foo(%i) end", "for (%i = 0; %i < 3; %i++) foo(%i);"},
    {"for %i = 0, %i < 3, %i++ begin continue; break end", "for (%i = 0; %i < 3; %i++) { continue; break; }"},
    {"switch %x case 1: a() case 2 or 3: b() default: c() end",
     "switch (%x) { case 1: a(); case 2 or 3: b(); default: c(); }"},
    {"switch$ %s case \"a\": a() end", "switch$ (%s) { case \"a\": a(); }"},
    {"function f(%a, %b) return %a + %b end", "function f(%a, %b) { return %a + %b; }"},
    {"sub Foo::bar(%this) return end", "function Foo::bar(%this) { return; }"},
    {"package P function a() end sub B::c() end end x()", "package P { function a() {} function B::c() {} }; x();"},
    {"%o = new Foo(Bar : Base, 1) x = 1 y[0] = 2; datablock = 3 new Child() end new Kid(k) z = 4 end end",
     "%o = new Foo(Bar : Base, 1) { x = 1; y[0] = 2; datablock = 3; new Child(); new Kid(k) { z = 4; }; };"},
    {"new Foo() end", "new Foo();"},
    {"datablock ItemData(Gun : Base) shape = \"x\" end", "datablock ItemData(Gun : Base) { shape = \"x\"; };"},
    {"%o.f = {1, 2} %o.m(1).n = 2", "%o.f = {1, 2}; %o.m(1).n = 2;"},
    {"break.x = 1 return break", "break.x = 1; return break;"},
    {"return\nfoo()", "return foo();"},
    {"%a = 1 + 2 * 3 @ \"x\" SPC (4 << 1) ? %b : %c", "%a = 1 + 2 * 3 @ \"x\" SPC (4 << 1) ? %b : %c;"},
    {"%a = true rem comment\n%b = false", "%a = true; %b = false;"},
  };
  for (const Pair &p : pairs) {
    std::string cs = treeOf(p.cs, "x.cs");
    // Without this check a pair that fails in both syntaxes would compare "error" with "error" and
    // pass.
    EXPECT_NE(cs, "error") << p.cs;
    EXPECT_EQ(treeOf(p.bas, "x.bas"), cs) << p.bas;
  }
}

TEST_F(BasSyntaxTest, RefusesWhatItsGrammarDoesNotAccept)
{
  const char *bad[] = {
    "for %i = 0, , %i++ do end",       // every part of a for loop is required
    "for %i = 0, %i < 3 do end",
    "new Foo()",                       // an object needs its "end"
    "%o = new Foo() x = 1",
    "if %a x() end",                   // "then" is required
    "if (%a) { x(); }",                // no braces for blocks
    "while %a x() end",
    "do x() while %a",                 // no do-while loop
    "x() end",
    "function f() { }",
    "package P end",
    "datablock A(B) end",
    "switch %x end",
    "cfor %i to 3 step 1 do end",      // reserved words
    "%a = .5",
    "namespace = 1",                   // an identifier, not a statement
    "%a = 1 /* c */",
    "1 + 2",
    "rem\nx()",                        // "rem" without a blank is a word
  };
  for (const char *text : bad) {
    // A syntax error has to show in both places, as the result 1 and in the compiler's flag.
    EXPECT_EQ(parse(text, "x.bas"), 1) << text;
    EXPECT_TRUE(Compiler::gSyntaxError) << text;
  }
}

TEST_F(BasSyntaxTest, SyntaxErrorsAreOneLineWithoutContext)
{
  // Both variables get known values first, so the checks at the end can tell that neither failed
  // parse wrote to them.
  Con::setVariable("$ScriptError", "");
  Con::setVariable("$ScriptErrorHash", "7");

  clearLines();
  EXPECT_EQ(parse("x()\n\nif %a then\n  y(\nend", "scripts/t.bas"), 1);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(levels()[0], ConsoleLogEntry::Error);
  EXPECT_EQ(lines()[0], "scripts/t.bas Line: 5 - Syntax error.");

  // Without a file name (the registry would pick the main syntax for that).
  clearLines();
  // This part calls the parser's functions directly, so it clears the statements of the earlier
  // parse itself.
  Compiler::clearStatementList();
  BasParser::setScanBuffer("x(", nullptr);
  BasParser::restart();
  EXPECT_EQ(BasParser::parse(), 1);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0], "Syntax error in input.");

  EXPECT_STREQ(Con::getVariable("$ScriptError"), "");
  EXPECT_STREQ(Con::getVariable("$ScriptErrorHash"), "7");
}

TEST_F(BasSyntaxTest, DeclarationsBeforeAnErrorStayAndDeepNestingIsRefused)
{
  // "1 + 2" is not a statement, so parsing stops there. What was complete before it stays in the
  // program, and c() after it never gets in.
  EXPECT_EQ(parse("a() function f() end b() 1 + 2 c()", "x.bas"), 1);
  EXPECT_EQ(dumpTreeOfProgram(), "(call a) (function f () {}) (call b)");

  // The parentheses are never closed, so an ordinary syntax error would give 1. The result 2 shows
  // that the nesting depth stopped the parse instead.
  std::string deep = "%a = ";
  for (int i = 0; i < 3000; ++i)
    deep += "(";
  EXPECT_EQ(parse(deep.c_str(), "x.bas"), 2);
}

TEST_F(BasSyntaxTest, RegisteredForTheBasExtensionOnly)
{
  // The upper-case extension shows that the lookup ignores case. A null file name, checked below,
  // falls back to the main syntax.
  ConsoleParser *bas = getParserForFile("scripts/a.BAS");
  ASSERT_NE(bas, nullptr);
  EXPECT_STREQ(bas->ext, "bas");
  EXPECT_STREQ(getParserForFile("a.cs")->ext, "cs");
  EXPECT_STREQ(getParserForFile(nullptr)->ext, "cs");
}
