/*
 * Compiles short scripts and compares the resulting instruction listing, as text, with the
 * expected one. Each test hands a table of script and listing pairs to one shared helper, which
 * compiles every script and reports each mismatch with its source. The number before an
 * instruction is its word position in the code, so an instruction with operands moves the next one
 * further on, and "@n" is a jump to word n. A change in instruction choice, operand order or
 * instruction size therefore shows up here, often in the jump targets as well.
 */
#include "scriptTestSupport.h"

// Listings of what small scripts compile to, names written into the code
// words (as when compiling for immediate execution).
namespace {
// The listing has to match exactly, including the line end after the last instruction.
struct ListingCase {
  const char *text;
  const char *listing;
};

class CodeGenTest : public ScriptTest {
protected:
  // A mismatch does not stop the loop, so one run reports every wrong listing of a table, each
  // with its script.
  void expectListings(const ListingCase *cases, size_t count)
  {
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(listing(cases[i].text), cases[i].listing) << cases[i].text;
  }
};

} // namespace

TEST_F(CodeGenTest, ArithmeticCompilesTheRightOperandFirst)
{
  // For 8 - 3 the 3 is loaded first and the 8 last, and Sub works on the two. Constants are not
  // folded. The operator picks the operand type: % loads integers, the other arithmetic here loads
  // floats. In 1 < 2 == 3 the comparison leaves an integer, which needs IntToFloat before CmpEq
  // can compare it with the float 3.
  const ListingCase cases[] = {
    {"%r = 8 - 3;",
     R"(0: LoadImmFloat 3
2: LoadImmFloat 8
4: Sub
5: SetCurVarCreate %r
7: SaveVarFloat
8: FloatToNone
9: Return
)"},
    {"%r = %a % 2;",
     R"(0: LoadImmInt 2
2: SetCurVar %a
4: LoadVarInt
5: Mod
6: SetCurVarCreate %r
8: SaveVarInt
9: IntToNone
10: Return
)"},
    {"%r = 1 < 2 == 3;",
     R"(0: LoadImmFloat 3
2: LoadImmFloat 2
4: LoadImmFloat 1
6: CmpLt
7: IntToFloat
8: CmpEq
9: SetCurVarCreate %r
11: SaveVarInt
12: IntToNone
13: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, ConcatenationInsertsItsCharacter)
{
  // Here the left operand comes first. Each join is an advance after the left text and a rewind
  // after the right one; SPC, NL and TAB use the advance that also appends their character. Number
  // literals are written as strings at compile time, so 2.5 becomes "2.5" and needs no conversion
  // at run time.
  const ListingCase cases[] = {
    {"%r = %a @ \"x\" SPC %b NL 1 TAB 2.5;",
     R"(0: SetCurVar %a
2: LoadVarStr
3: AdvanceStr
4: LoadImmStr "x"
6: RewindStr
7: AdvanceStrAppendChar ' '
9: SetCurVar %b
11: LoadVarStr
12: RewindStr
13: AdvanceStrAppendChar '\n'
15: LoadImmStr "1"
17: RewindStr
18: AdvanceStrAppendChar '\t'
20: LoadImmStr "2.5"
22: RewindStr
23: SetCurVarCreate %r
25: SaveVarStr
26: StrToNone
27: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, StringComparisonComparesAndNegates)
{
  // The left string is closed with AdvanceStrNul before the right one is loaded, so CompareStr
  // finds two separate strings. Its result is an integer, hence SaveVarInt. The negated operator
  // is the same sequence with a Not behind it.
  const ListingCase cases[] = {
    {"%r = %a $= \"x\"; %r = %a !$= %b;",
     R"(0: SetCurVar %a
2: LoadVarStr
3: AdvanceStrNul
4: LoadImmStr "x"
6: CompareStr
7: SetCurVarCreate %r
9: SaveVarInt
10: IntToNone
11: SetCurVar %a
13: LoadVarStr
14: AdvanceStrNul
15: SetCurVar %b
17: LoadVarStr
18: CompareStr
19: Not
20: SetCurVarCreate %r
22: SaveVarInt
23: IntToNone
24: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, AndOrShortCircuitKeepingTheDecidingValue)
{
  // The "Keep" jumps leave the tested value in place and land on the store, past the right
  // operand. With %a = 0, %a && %b jumps to word 8 and stores 0; with %a = 5, %a || %b jumps to
  // word 20 and stores 5, not 1.
  const ListingCase cases[] = {
    {"%r = %a && %b; %r = %a || %b;",
     R"(0: SetCurVar %a
2: LoadVarInt
3: JumpIfNotKeep @8
5: SetCurVar %b
7: LoadVarInt
8: SetCurVarCreate %r
10: SaveVarInt
11: IntToNone
12: SetCurVar %a
14: LoadVarInt
15: JumpIfKeep @20
17: SetCurVar %b
19: LoadVarInt
20: SetCurVarCreate %r
22: SaveVarInt
23: IntToNone
24: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, IfElseTestsAsIntegerOrFloat)
{
  // A comparison leaves an integer and is tested with JumpIfNot. A plain variable is loaded as a
  // float and tested with JumpIfFloatNot, so a fraction is not cut off before the test. With an
  // else, the first branch ends in a jump over the second one, here from word 14 to 22.
  const ListingCase cases[] = {
    {"if (%a < 1) f(); else g();",
     R"(0: LoadImmFloat 1
2: SetCurVar %a
4: LoadVarFloat
5: CmpLt
6: JumpIfNot @16
8: PushFrame
9: CallFuncResolve f - func
13: StrToNone
14: Jump @22
16: PushFrame
17: CallFuncResolve g - func
21: StrToNone
22: Return
)"},
    {"if (%a) f();",
     R"(0: SetCurVar %a
2: LoadVarFloat
3: JumpIfFloatNot @11
5: PushFrame
6: CallFuncResolve f - func
10: StrToNone
11: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, LoopsJumpToTheirBreakAndContinueTargets)
{
  // A while or for loop compiles its condition twice: once in front, to skip the loop, and once at
  // the bottom, to jump back to the body. In the while case break goes to word 25, behind the
  // loop, and continue to 17, the second test. In a for loop continue goes to the step, word 16. A
  // missing condition becomes the constant 1. A do loop tests once, at the bottom.
  const ListingCase cases[] = {
    {"while (%i < 3) { if (%i) break; continue; }",
     R"(0: LoadImmFloat 3
2: SetCurVar %i
4: LoadVarFloat
5: CmpLt
6: JumpIfNot @25
8: SetCurVar %i
10: LoadVarFloat
11: JumpIfFloatNot @15
13: Jump @25
15: Jump @17
17: LoadImmFloat 3
19: SetCurVar %i
21: LoadVarFloat
22: CmpLt
23: JumpIf @8
25: Return
)"},
    {"for (%i = 0; %i < 3; %i++) continue;",
     R"(0: LoadImmInt 0
2: SetCurVarCreate %i
4: SaveVarInt
5: IntToNone
6: LoadImmFloat 3
8: SetCurVar %i
10: LoadVarFloat
11: CmpLt
12: JumpIfNot @32
14: Jump @16
16: LoadImmFloat 1
18: SetCurVarCreate %i
20: LoadVarFloat
21: Add
22: SaveVarFloat
23: FloatToNone
24: LoadImmFloat 3
26: SetCurVar %i
28: LoadVarFloat
29: CmpLt
30: JumpIf @14
32: Return
)"},
    {"for (;;) break;",
     R"(0: LoadImmInt 1
2: JumpIfNot @10
4: Jump @10
6: LoadImmInt 1
8: JumpIf @4
10: Return
)"},
    {"do { f(); } while (%x)",
     R"(0: PushFrame
1: CallFuncResolve f - func
5: StrToNone
6: SetCurVar %x
8: LoadVarFloat
9: JumpIfFloat @0
11: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, SwitchCompilesToChainedComparisons)
{
  // The switch value is not stored but compiled again for every comparison, so %x is loaded twice
  // for "1 or 2". The first match jumps to word 14 with its result kept, and the JumpIfNot there
  // serves both values. Each case body except the last ends in a jump behind the switch, so cases
  // do not fall through. switch$ compares as strings.
  const ListingCase cases[] = {
    {"switch (%x) { case 1 or 2: a(); default: b(); }",
     R"(0: LoadImmFloat 1
2: SetCurVar %x
4: LoadVarFloat
5: CmpEq
6: JumpIfKeep @14
8: LoadImmFloat 2
10: SetCurVar %x
12: LoadVarFloat
13: CmpEq
14: JumpIfNot @24
16: PushFrame
17: CallFuncResolve a - func
21: StrToNone
22: Jump @30
24: PushFrame
25: CallFuncResolve b - func
29: StrToNone
30: Return
)"},
    {"switch$ (%s) { case \"a\": a(); case \"b\": b(); }",
     R"(0: SetCurVar %s
2: LoadVarStr
3: AdvanceStrNul
4: LoadImmStr "a"
6: CompareStr
7: JumpIfNot @17
9: PushFrame
10: CallFuncResolve a - func
14: StrToNone
15: Jump @32
17: SetCurVar %s
19: LoadVarStr
20: AdvanceStrNul
21: LoadImmStr "b"
23: CompareStr
24: JumpIfNot @32
26: PushFrame
27: CallFuncResolve b - func
31: StrToNone
32: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, FunctionDeclarationsAndCalls)
{
  // FuncDecl holds the name, namespace, package, a flag for a body with statements, the end of the
  // function and its parameters. With two parameters it takes nine words, so the body of bar
  // starts at 9 and ends before 24. The closing Return is written even after an explicit one.
  // Arguments are pushed as strings: literals are stored that way, while 4 + 5 is computed and
  // converted. A method call pushes its object as the first argument.
  const ListingCase cases[] = {
    {"function Foo::bar(%this, %y) { return %this.baz(%y); }",
     R"(0: FuncDecl bar Foo - 1 @24 2 %this %y
9: PushFrame
10: SetCurVar %this
12: LoadVarStr
13: Push
14: SetCurVar %y
16: LoadVarStr
17: Push
18: CallFunc baz - method
22: Return
23: Return
24: Return
)"},
    {"package P { function f() {} };",
     R"(0: FuncDecl f - P 0 @8 0
7: Return
8: Return
)"},
    {"Parent::onAdd(%this);",
     R"(0: PushFrame
1: SetCurVar %this
3: LoadVarStr
4: Push
5: CallFunc onAdd Parent parent
9: StrToNone
10: Return
)"},
    {"f(1, 2.5, \"3\", 4 + 5);",
     R"(0: PushFrame
1: LoadImmStr "1"
3: Push
4: LoadImmStr "2.5"
6: Push
7: LoadImmStr "3"
9: Push
10: LoadImmFloat 5
12: LoadImmFloat 4
14: Add
15: FloatToStr
16: Push
17: CallFuncResolve f - func
21: StrToNone
22: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, ObjectCreationWithFieldsAndChildren)
{
  // The outermost object starts with LoadImmInt 0 and has 1 in AddObject and EndObject; a child
  // has no such load and 0 in both. An object's fields are set before its AddObject, and its
  // children are created after it. The jump in CreateObject leads behind the object's own
  // EndObject: 58 for Foo, 56 for Kid. The flag before the jump is 1 for a datablock. A missing
  // object name is pushed as an empty string.
  const ListingCase cases[] = {
    {"%o = new Foo(Bar : Base, 5) { x = 1; y[2] = \"z\"; new Kid(); };",
     R"(0: LoadImmInt 0
2: PushFrame
3: LoadImmIdent Foo
5: Push
6: LoadImmIdent Bar
8: Push
9: LoadImmStr "5"
11: Push
12: CreateObject Base 0 @58
16: LoadImmStr "1"
18: AdvanceStr
19: SetCurObjectNew
20: SetCurField x
22: TerminateRewindStr
23: SaveFieldStr
24: StrToNone
25: LoadImmStr "z"
27: AdvanceStr
28: LoadImmStr "2"
30: AdvanceStr
31: SetCurObjectNew
32: SetCurField y
34: TerminateRewindStr
35: SetCurFieldArray
36: TerminateRewindStr
37: SaveFieldStr
38: StrToNone
39: AddObject 1
41: PushFrame
42: LoadImmIdent Kid
44: Push
45: LoadImmStr ""
47: Push
48: CreateObject "" 0 @56
52: AddObject 0
54: EndObject 0
56: EndObject 1
58: SetCurVarCreate %o
60: SaveVarInt
61: IntToNone
62: Return
)"},
    {"new (%c)();",
     R"(0: LoadImmInt 0
2: PushFrame
3: SetCurVar %c
5: LoadVarStr
6: Push
7: LoadImmStr ""
9: Push
10: CreateObject "" 0 @18
14: AddObject 1
16: EndObject 1
18: IntToNone
19: Return
)"},
    {"datablock D(N : P) { a = 1; };",
     R"(0: LoadImmInt 0
2: PushFrame
3: LoadImmIdent D
5: Push
6: LoadImmIdent N
8: Push
9: CreateObject P 1 @26
13: LoadImmStr "1"
15: AdvanceStr
16: SetCurObjectNew
17: SetCurField a
19: TerminateRewindStr
20: SaveFieldStr
21: StrToNone
22: AddObject 1
24: EndObject 1
26: IntToNone
27: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, AssignmentOperatorsStoreTheirOperandType)
{
  // The operand is loaded before the variable is selected, and the selected variable then serves
  // both the load and the save. Shifts work on integers, the other operators here on floats; ++
  // and -- are an Add and a Sub of 1.
  const ListingCase cases[] = {
    {"%a += 2; %a <<= 1; %a++; %a--;",
     R"(0: LoadImmFloat 2
2: SetCurVarCreate %a
4: LoadVarFloat
5: Add
6: SaveVarFloat
7: FloatToNone
8: LoadImmInt 1
10: SetCurVarCreate %a
12: LoadVarInt
13: Shl
14: SaveVarInt
15: IntToNone
16: LoadImmFloat 1
18: SetCurVarCreate %a
20: LoadVarFloat
21: Add
22: SaveVarFloat
23: FloatToNone
24: LoadImmFloat 1
26: SetCurVarCreate %a
28: LoadVarFloat
29: Sub
30: SaveVarFloat
31: FloatToNone
32: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, ArrayVariablesJoinNameAndIndex)
{
  // The variable is looked up by a name built at run time from "%a" and the index text. With two
  // indices there are two rewinds, one for each join. A string value being assigned is kept below
  // that name by an extra AdvanceStr and uncovered by TerminateRewindStr; a number needs neither.
  // A plain read uses the lookup without Create.
  const ListingCase cases[] = {
    {"%a[%i] = \"s\"; %a[%i, %j] = 5; %r = %a[1]; %a[0] += 1;",
     R"(0: LoadImmStr "s"
2: AdvanceStr
3: LoadImmIdent %a
5: AdvanceStr
6: SetCurVar %i
8: LoadVarStr
9: RewindStr
10: SetCurVarArrayCreate
11: TerminateRewindStr
12: SaveVarStr
13: StrToNone
14: LoadImmInt 5
16: LoadImmIdent %a
18: AdvanceStr
19: SetCurVar %i
21: LoadVarStr
22: AdvanceStrComma
23: SetCurVar %j
25: LoadVarStr
26: RewindStr
27: RewindStr
28: SetCurVarArrayCreate
29: SaveVarInt
30: IntToNone
31: LoadImmIdent %a
33: AdvanceStr
34: LoadImmStr "1"
36: RewindStr
37: SetCurVarArray
38: LoadVarStr
39: SetCurVarCreate %r
41: SaveVarStr
42: StrToNone
43: LoadImmFloat 1
45: LoadImmIdent %a
47: AdvanceStr
48: LoadImmStr "0"
50: RewindStr
51: SetCurVarArrayCreate
52: LoadVarFloat
53: Add
54: SaveVarFloat
55: FloatToNone
56: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, FieldsReadAndWrite)
{
  // An index is loaded before the object, because loading the object's name would otherwise
  // replace it. When a string is stored in an indexed field, value and index both wait on the
  // string stack and come off in reverse order, hence two TerminateRewindStr. Compound assignment
  // loads and saves the field as a float, so there only an index has to wait.
  const ListingCase cases[] = {
    {"%r = %o.f; %r = %o.f[1];",
     R"(0: SetCurVar %o
2: LoadVarStr
3: SetCurObject
4: SetCurField f
6: LoadFieldStr
7: SetCurVarCreate %r
9: SaveVarStr
10: StrToNone
11: LoadImmStr "1"
13: AdvanceStr
14: SetCurVar %o
16: LoadVarStr
17: SetCurObject
18: SetCurField f
20: TerminateRewindStr
21: SetCurFieldArray
22: LoadFieldStr
23: SetCurVarCreate %r
25: SaveVarStr
26: StrToNone
27: Return
)"},
    {"%o.f = 2; %o.f[1] = 3; %o.f = {1, 2};",
     R"(0: LoadImmStr "2"
2: AdvanceStr
3: SetCurVar %o
5: LoadVarStr
6: SetCurObject
7: SetCurField f
9: TerminateRewindStr
10: SaveFieldStr
11: StrToNone
12: LoadImmStr "3"
14: AdvanceStr
15: LoadImmStr "1"
17: AdvanceStr
18: SetCurVar %o
20: LoadVarStr
21: SetCurObject
22: SetCurField f
24: TerminateRewindStr
25: SetCurFieldArray
26: TerminateRewindStr
27: SaveFieldStr
28: StrToNone
29: LoadImmStr "1"
31: AdvanceStr
32: SetCurVar %o
34: LoadVarStr
35: SetCurObject
36: SetCurField f
38: TerminateRewindStr
39: SaveFieldStr
40: StrToNone
41: Return
)"},
    {"%o.g *= 2; %o.g[%i]++;",
     R"(0: LoadImmFloat 2
2: SetCurVar %o
4: LoadVarStr
5: SetCurObject
6: SetCurField g
8: LoadFieldFloat
9: Mul
10: SaveFieldFloat
11: FloatToNone
12: LoadImmFloat 1
14: SetCurVar %i
16: LoadVarStr
17: AdvanceStr
18: SetCurVar %o
20: LoadVarStr
21: SetCurObject
22: SetCurField g
24: TerminateRewindStr
25: SetCurFieldArray
26: LoadFieldFloat
27: Add
28: SaveFieldFloat
29: FloatToNone
30: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, ConditionalAndUnaryOperators)
{
  // The first alternative decides the type of the whole conditional: with 1 in front, 2.5 is
  // compiled as the integer 2. Logical not follows the type of its operand, while ~ asks for an
  // integer and unary minus for a float.
  const ListingCase cases[] = {
    {"%r = %c ? 1 : 2.5;",
     R"(0: SetCurVar %c
2: LoadVarFloat
3: JumpIfFloatNot @9
5: LoadImmInt 1
7: Jump @11
9: LoadImmInt 2
11: SetCurVarCreate %r
13: SaveVarInt
14: IntToNone
15: Return
)"},
    {"%r = !%a; %r = !1.5; %r = ~%a; %r = -%a;",
     R"(0: SetCurVar %a
2: LoadVarInt
3: Not
4: SetCurVarCreate %r
6: SaveVarInt
7: IntToNone
8: LoadImmFloat 1.5
10: NotFloat
11: SetCurVarCreate %r
13: SaveVarInt
14: IntToNone
15: SetCurVar %a
17: LoadVarInt
18: Complement
19: SetCurVarCreate %r
21: SaveVarInt
22: IntToNone
23: SetCurVar %a
25: LoadVarFloat
26: Neg
27: SetCurVarCreate %r
29: SaveVarFloat
30: FloatToNone
31: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(CodeGenTest, ConstantsForEachRequestedType)
{
  // A literal is converted while compiling to the type its user asks for, so "5" + 1 loads the
  // float 5 and never a string. A leading * on a variable adds no instruction.
  const ListingCase cases[] = {
    {"%r = 'tag'; %r = foo; %r = \"5\" + 1; %r = *%x;",
     R"(0: TagToStr "tag"
2: SetCurVarCreate %r
4: SaveVarStr
5: StrToNone
6: LoadImmIdent foo
8: SetCurVarCreate %r
10: SaveVarStr
11: StrToNone
12: LoadImmFloat 1
14: LoadImmFloat 5
16: Add
17: SetCurVarCreate %r
19: SaveVarFloat
20: FloatToNone
21: SetCurVar %x
23: LoadVarStr
24: SetCurVarCreate %r
26: SaveVarStr
27: StrToNone
28: Return
)"},
  };
  expectListings(cases, KV_ARRAY_COUNT(cases));
}
