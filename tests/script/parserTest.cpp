/*
 * Checks the parser by comparing a text dump of its syntax tree with an expected string.
 * Expression tables go through exprTree, which wraps the text in an assignment and strips that
 * wrapper from the dump, while statement tables go to tree directly. The error tests look at the
 * result of parse, 0 when accepted and 1 when rejected, together with Compiler::gSyntaxError. The
 * closing tests read the program a parse leaves behind, so they must parse first.
 */
#include "console/core/console.h"
#include "scriptTestSupport.h"

namespace {
// A script text and the dump expected for it. The dump writes the operator or node kind first,
// then its operands, so nesting shows the grouping without regard to parentheses in the source.
struct TreeCase {
  const char *text;
  const char *tree;
};

class ParserTest : public ScriptTest {
protected:
  // The tree of an expression, parsed as the value of an assignment.
  std::string exprTree(const char *expr)
  {
    // "1 + 2" is parsed as "%r = 1 + 2;" and dumped as "(= %r (+ 1 2))"; dropping the
    // six-character prefix and the last parenthesis leaves "(+ 1 2)".
    std::string text = std::string("%r = ") + expr + ";";
    std::string full = tree(text.c_str());
    const std::string prefix = "(= %r ";
    // An empty dump already differs from the prefix, so back() is not reached on an empty string.
    // The marked text cannot equal an expected tree, and it shows the whole dump in the failure
    // message.
    if (full.compare(0, prefix.size(), prefix) != 0 || full.back() != ')')
      return "unexpected: " + full;
    return full.substr(prefix.size(), full.size() - prefix.size() - 1);
  }
};
} // namespace

TEST_F(ParserTest, BinaryOperatorsFollowThePrecedenceLevels)
{
  // Rows pair operators of neighbouring levels, from the tightest down to the conditional. The
  // text joins and the text comparisons share one level: "%a @ %b $= %c" joins first, but "%a !$=
  // %b SPC %c" compares first, simply because the left operator wins.
  const TreeCase cases[] = {
    {"1 + 2 * 3", "(+ 1 (* 2 3))"},
    {"1 * 2 + 3 % 4", "(+ (* 1 2) (% 3 4))"},
    {"1 << 2 + 3", "(<< 1 (+ 2 3))"},
    {"1 + 2 >> 3", "(>> (+ 1 2) 3)"},
    {"\"a\" @ 1 << 2", "(@ \"a\" (<< 1 2))"},
    {"%a @ %b $= %c", "($= (@ %a %b) %c)"},
    {"%a !$= %b SPC %c", "(SPC (!$= %a %b) %c)"},
    {"%a @ %b < %c", "(< (@ %a %b) %c)"},
    {"1 < 2 == 3 >= 4", "(== (< 1 2) (>= 3 4))"},
    {"1 != 2 & 3", "(& (!= 1 2) 3)"},
    {"1 & 2 ^ 3 & 4", "(^ (& 1 2) (& 3 4))"},
    {"1 ^ 2 | 3 ^ 4", "(| (^ 1 2) (^ 3 4))"},
    {"1 | 2 && 3 | 4", "(&& (| 1 2) (| 3 4))"},
    {"1 && 2 || 3 && 4", "(|| (&& 1 2) (&& 3 4))"},
    {"%a || %b ? 1 : 2", "(? (|| %a %b) 1 2)"},
    {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(exprTree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, BinaryOperatorsGroupFromTheLeft)
{
  // Grouping changes results: 8 - 3 - 2 must be (8 - 3) - 2 = 3, not 8 - (3 - 2) = 7. The mixed
  // rows show that different operators of one level also group in source order.
  const TreeCase cases[] = {
    {"8 - 3 - 2", "(- (- 8 3) 2)"},
    {"8 / 4 * 2", "(* (/ 8 4) 2)"},
    {"1 << 2 >> 3", "(>> (<< 1 2) 3)"},
    {"\"a\" NL \"b\" TAB \"c\" SPC \"d\" @ \"e\"", "(@ (SPC (TAB (NL \"a\" \"b\") \"c\") \"d\") \"e\")"},
    {"1 == 2 != 3", "(!= (== 1 2) 3)"},
    {"%a || %b || %c", "(|| (|| %a %b) %c)"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(exprTree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, ConditionalsGroupFromTheLeft)
{
  // Unlike in C, a finished conditional becomes the condition of the next one, so the first row
  // tests the result of "%a ? 1 : %b". In the last row the assignment to %b takes the whole second
  // conditional as its value.
  const TreeCase cases[] = {
    {"%a ? 1 : %b ? 2 : 3", "(? (? %a 1 %b) 2 3)"},
    {"%a ? %b ? 1 : 2 : 3", "(? %a (? %b 1 2) 3)"},
    {"%a ? 1 : 2 + 3", "(? %a 1 (+ 2 3))"},
    {"%a ? 1 : %b = 2 ? 3 : 4", "(? %a 1 (= %b (? 2 3 4)))"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(exprTree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, PrefixOperatorsBindTighterThanBinaryAndLooserThanFields)
{
  // The blank in "- - 1" matters, because two adjacent minus signs scan as the single token "--".
  const TreeCase cases[] = {
    {"-%a * 2", "(* (neg %a) 2)"},
    {"-%a.b", "(neg (. %a b))"},
    {"!%a == ~%b", "(== (! %a) (~ %b))"},
    {"- - 1", "(neg (neg 1))"},
    {"!%o.f()", "(! (method f %o))"},
    {"*%x", "(deref %x)"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(exprTree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, OperandsFieldsAndCalls)
{
  // Several indexes fold into nested comma nodes from the left, so [1, 2, 3] becomes (, (, 1 2)
  // 3). A method call dumps its name before its object, and a call through Parent, in either
  // spelling, gets its own node kind instead of a plain call.
  const TreeCase cases[] = {
    {"1.5", "1.5f"},
    {"foo", "foo"},
    {"break", "break"},
    {"'tag' @ \"s\"", "(@ 'tag' \"s\")"},
    {"%a[1, 2, 3]", "%a[(, (, 1 2) 3)]"},
    {"$g::x[%i]", "$g::x[%i]"},
    {"%a.b.c", "(. (. %a b) c)"},
    {"%a.b[1, 2].c", "(. (. %a b[(, 1 2)]) c)"},
    {"foo(1, 2).bar(3)", "(method bar (call foo 1 2) 3)"},
    {"%o.f().g", "(. (method f %o) g)"},
    {"Obj::bar()", "(call Obj::bar)"},
    {"Parent::bar(%this)", "(parent Parent::bar %this)"},
    {"PARENT::baz()", "(parent Parent::baz)"}, // first spelling kept
    {"5 .x", "(. 5 x)"},
    {"(%a)", "%a"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(exprTree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, AssignmentsTakeTheRestOfTheExpression)
{
  // An assignment binds to the operand just before it and takes everything after it, so "1 + %b =
  // 2 + 3" stores 5 in %b and then adds 1. Increments are the exception: "%a++" turns into += with
  // the float 1 and ends there, leaving "+ 1" to the outer expression. Field targets use separate
  // dotted nodes that hold object and field apart.
  const TreeCase cases[] = {
    {"1 + %b = 2 + 3", "(+ 1 (= %b (+ 2 3)))"},
    {"%b = %c = 4", "(= %b (= %c 4))"},
    {"-%b = 4", "(neg (= %b 4))"},
    {"%o.f = %c ? 1 : 2", "(.= %o f (? %c 1 2))"},
    {"%o.f = {1, 2}", "(.= %o f {1 2})"},
    {"%o.f[%i] = 5", "(.= %o f[%i] 5)"},
    {"%a++ + 1", "(+ (+= %a 1f) 1)"},
    {"%a-- * 2", "(* (-= %a 1f) 2)"},
    {"%a[1] <<= 2 + 1", "(<<= %a[1] (+ 2 1))"},
    {"%a %= 2", "(%= %a 2)"},
    {"%o.f += 1", "(.+= %o f 1)"},
    {"%o.f[2]++", "(.+= %o f[2] 1f)"},
    {"%o.f >>= 1", "(.>>= %o f 1)"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(exprTree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, ObjectDeclarations)
{
  // Inside a body the fields have no object expression, which the dump shows as "-", and a missing
  // object name shows as an empty string. Fields come before child objects; the rejection table
  // has the reverse order. With "%c ? %a : %b : Base" the first colon completes the conditional
  // and the second introduces the base.
  const TreeCase cases[] = {
    {"new Foo()", "(new Foo \"\")"},
    {"new Foo() {}", "(new Foo \"\")"},
    {"new Foo(Bar : Base, 1, 2) { x = 1; y[0] = 2; datablock = 3; new Child(); new Kid(k) { z = 4; }; }",
     "(new Foo Bar :Base args{1 2} {(.= - x 1) (.= - y[0] 2) (.= - datablock 3)} "
     "{(new Child \"\") (new Kid k {(.= - z 4)})})"},
    {"new (%cls)(%n)", "(new %cls %n)"},
    {"new Foo(:Base)", "(new Foo \"\" :Base)"},
    {"new Foo(, 1)", "(new Foo \"\" args{1})"},
    {"new Foo(%c ? %a : %b : Base)", "(new Foo (? %c %a %b) :Base)"},
    {"new Foo(\"n\" @ %i)", "(new Foo (@ \"n\" %i))"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(exprTree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, Statements)
{
  // An else goes to the nearest if, and an empty else block disappears from the tree. A for
  // without any of its three parts becomes a while on 1; if only the test is missing, the for node
  // stays and its test is 1. The do loop takes no semicolon after its condition.
  const TreeCase cases[] = {
    {"%a = 1; %b = 2;", "(= %a 1) (= %b 2)"},
    {"foo(); %o.m(); new Thing(); %a++; %o.f = 1; %o.f -= 2;",
     "(call foo) (method m %o) (new Thing \"\") (+= %a 1f) (.= %o f 1) (.-= %o f 2)"},
    {"(foo()).x = 1;", "(.= (call foo) x 1)"},
    {"break.x = 1; return break;", "(.= break x 1) (return break)"},
    {"if (%a) if (%b) x(); else y();", "(if %a {(if %b {(call x)} {(call y)})})"},
    {"if (%a) { x(); } else { y(); z(); }", "(if %a {(call x)} {(call y) (call z)})"},
    {"if (%a) {} else {}", "(if %a {})"},
    {"while (%i < 3) %i++;", "(while (< %i 3) {(+= %i 1f)})"},
    {"do %i++; while (%i < 3)", "(do {(+= %i 1f)} (< %i 3))"},
    {"for (%i = 0; %i < 3; %i++) { foo(%i); }", "(for (= %i 0) (< %i 3) (+= %i 1f) {(call foo %i)})"},
    {"for (;;) break;", "(while 1 {(break)})"},
    {"for (%i = 0;;) continue;", "(for (= %i 0) 1 - {(continue)})"},
    {"for (; %x; %i++) {}", "(for - %x (+= %i 1f) {})"},
    {"return; return %a @ 1;", "(return) (return (@ %a 1))"},
    {"datablock ItemData(Gun : Base) { shape = \"x\"; mass[0] = 2; };",
     "(datablock ItemData Gun :Base {(.= - shape \"x\") (.= - mass[0] 2)})"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(tree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, SwitchPushesTheValueIntoEveryCase)
{
  // A switch has no node of its own: it becomes a chain of ifs in which each later case sits in
  // the else of the one before. Values joined by "or" nest to the right. An empty case keeps its
  // empty block, so with %x equal to 1 the third row runs nothing and does not fall through to
  // b().
  const TreeCase cases[] = {
    {"switch (%x) { case 1: a(); case 2 or 3: b(); default: c(); }",
     "(if (== %x 1) {(call a)} case{(if (|| (== %x 2) (== %x 3)) {(call b)} {(call c)})})"},
    {"switch$ (%s) { case \"a\" or \"b\" or \"c\": a(); }",
     "(if (|| ($= %s \"a\") (|| ($= %s \"b\") ($= %s \"c\"))) {(call a)})"},
    {"switch (%x) { case 1: case 2: b(); }", "(if (== %x 1) {} case{(if (== %x 2) {(call b)})})"},
    {"switch (%x) { case %a ? 1 : 2: f(); }", "(if (== %x (? %a 1 2)) {(call f)})"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(tree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, FunctionsAndPackages)
{
  // A package leaves no node either; its functions join the top-level list in source order, each
  // tagged with the package name.
  const TreeCase cases[] = {
    {"function f() {}", "(function f () {})"},
    {"function Foo::bar(%this, $g) { return; }", "(function Foo::bar (%this $g) {(return)})"},
    {"package P { function a() {} function B::c() {} }; x();",
     "(function [P] a () {}) (function [P] B::c () {}) (call x)"},
    {"function a() { g(); } c(); function d() {}", "(function a () {(call g)}) (call c) (function d () {})"},
  };
  for (const TreeCase &c : cases)
    EXPECT_EQ(tree(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, RejectsWhatTheGrammarDoesNotAccept)
{
  // An expression alone is not a statement unless it is an assignment, a call or an object
  // creation, and parentheses around it do not help. Stray semicolons and bare blocks are refused
  // too, as are a switch without a case and a package without functions.
  const char *bad[] = {
    "1 + 2;", "%a;", "foo;", "(foo());", "(%a = 1);", "foo() + 1;", ";", "{ foo(); }", "foo()",
    "%a = 1", "x = 1;", "%a = 1 = 2;", "%a = {1};", "%o.b = {};", "foo(1 2);", "foo(,);", "%a = 1 ? 2;",
    "do {} while (1);", "if (1) else foo();", "for (%i = 0; %i < 3) foo();", "break 1;",
    "function f() { function g() {} }", "package P { };", "package P { function a() {} }",
    "datablock A(B) {};", "datablock A(B) { x = 1; }", "datablock A(%b) { x = 1; };",
    "switch (1) { default: f(); }", "switch (1) { }", "switch (1) { case 1: f(); default: g(); case 2: h(); }",
    "case 1: foo();", "Foo::bar;", "a::b::c();", "%a.b::c();",
    "new A() { new B().x(); };", "new A() { new B(); x = 1; };", "new A() { f(); };",
    "namespace x;", "$1a = 2;", "%a = #;", "foo(\"abc\nx\");", "%a = 1 or 2;", "%a[] = 1;",
    "else foo();", "function (%a) {}", "function f(%a, ) {}", "function f(a) {}",
  };
  for (const char *text : bad) {
    // The flag is checked besides the result, so a rejection must also have been recorded as a
    // syntax error.
    EXPECT_EQ(parse(text), 1) << text;
    EXPECT_TRUE(Compiler::gSyntaxError) << text;
  }
}

TEST_F(ParserTest, DeclarationsBeforeAnErrorStayInTheProgram)
{
  // Parsing stops at "1 + 2;", so a, f and b remain in the program and c is not added.
  EXPECT_EQ(parse("a(); function f() {} b(); 1 + 2; c();"), 1);
  EXPECT_EQ(dumpTreeOfProgram(), "(call a) (function f () {}) (call b)");
}

TEST_F(ParserTest, AMalformedEscapeEndsTheProgramThere)
{
  // Complete up to the bad literal: accepted.
  EXPECT_EQ(parse("a(); b(\"\\x4\"); c();"), 1);
  // The scanner reports end of input at the bad literal. In the line before, that cuts off an open
  // call and is a syntax error; here it follows a complete statement, so the parse succeeds with
  // a() alone and c() is lost.
  EXPECT_EQ(parse("a(); \"\\cz\" c();"), 0);
  EXPECT_FALSE(Compiler::gSyntaxError);
  EXPECT_EQ(dumpTreeOfProgram(), "(call a)");
}

TEST_F(ParserTest, NodesTakeTheirLines)
{
  // The recorded line depends on the kind of statement: the if takes its keyword (2), the do loop
  // its while (8), the switch its first case (10), the assignment its semicolon (16), the call its
  // closing parenthesis (19) and the function its closing brace (23).
  ASSERT_EQ(parse("\nif (1)\n{\n}\ndo\n{\n}\nwhile (1)\nswitch (1) {\ncase 1:\n a();\ncase 2:\n b(); }\n"
                  "%a =\n 1\n;\nfoo(\n1\n)\n;\nfunction f()\n{\n}\n"),
            0);
  std::vector<S32> lines;
  for (StmtNode *walk = Compiler::getStatementList(); walk; walk = walk->next)
    lines.push_back(walk->dbgLineNumber);
  EXPECT_EQ(lines, (std::vector<S32>{2, 8, 10, 16, 19, 23}));
  StmtNode *switchNode = Compiler::getStatementList()->next->next;
  EXPECT_EQ(static_cast<IfStmtNode *>(switchNode)->elseBlock->dbgLineNumber, 12);
}
