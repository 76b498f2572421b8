// The interpreter's rules that the transcript cases do not show: code block
// lifetimes, the no-calls mode, tagged literals, results of native functions
// and the stacks after a run that ended early.
#include <string>
#include <vector>

#include "console/interpreter/codeBlock.h"
#include "console/interpreter/compiledEval.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/core/simHooks.h"
#include "console/sim/simBase.h"
#include "console/core/stringStack.h"
#include "console/core/taggedStringHook.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "scriptTestSupport.h"
#include "disassembler.h"

namespace {
S32 gNativeCalls = 0;

ConsoleFunction(interpTestInt, S32, 2, 2, "") { return dAtoi(argv[1]); }
ConsoleFunction(interpTestFloat, F32, 2, 2, "") { return dAtof(argv[1]); }
ConsoleFunction(interpTestBool, bool, 2, 2, "") { return dAtoi(argv[1]) != 0; }
ConsoleFunction(interpTestCount, void, 1, 1, "") { gNativeCalls++; }
// Runs the text in no-calls mode, nested in the run that calls it.
ConsoleFunction(interpTestNoCallsRun, void, 2, 2, "")
{
  (new CodeBlock)->compileExec(nullptr, argv[1], true, -1);
}
ConsoleFunction(interpTestReturnBuffer, const char *, 2, 2, "")
{
  char *ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, "<%s>", argv[1]);
  return ret;
}

class InterpreterTest : public ScriptTest {
protected:
  InterpreterTest() : ScriptTest(false) {}
  void SetUp() override
  {
    ScriptTest::SetUp();
    Sim::init();
  }
  void TearDown() override
  {
    Sim::shutdown();
    ScriptTest::TearDown();
  }

  std::string eval(const char *text, const char *fileName = nullptr)
  {
    return Con::evaluate(text, false, fileName);
  }
  bool contains(const std::string &text) const
  {
    return mConsole.mentions(text);
  }
};
} // namespace

TEST_F(InterpreterTest, AnEvaluationResultIsItsLastValue)
{
  EXPECT_EQ(eval("return 2 + 3;"), "5");
  EXPECT_EQ(eval("return \"a\" @ \"b\";"), "ab");
  EXPECT_EQ(eval(""), "");
  EXPECT_EQ(eval("%local = 4; return %local * 2;", "result.cs"), "8");
}

TEST_F(InterpreterTest, ABlockThatOnlyDefinesFunctionsLivesUntilTheyAreRedefined)
{
  StringTableEntry name = StringTable->insert("lifetime/a.cs");
  eval("function lifeA() { return 1; } function lifeB() { return 2; }", name);
  CodeBlock *block = CodeBlock::find(name);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->refCount, 2u);
  EXPECT_STREQ(block->modPath, "lifetime");
  eval("function lifeA() { return 3; }");
  EXPECT_EQ(block->refCount, 1u);
  EXPECT_EQ(eval("return lifeA() + lifeB();"), "5");
  eval("function lifeB() { return 4; }");
  EXPECT_EQ(CodeBlock::find(name), nullptr);
  // A block without functions goes when its run ends.
  eval("$x = 1;", "lifetime/b.cs");
  EXPECT_EQ(CodeBlock::find(StringTable->insert("lifetime/b.cs")), nullptr);
}

TEST_F(InterpreterTest, TheRunningFileIsConFile)
{
  eval("function whereAmI() { return $Con::File @ \"|\" @ $Con::Root; }", "mod/scripts/where.cs");
  eval("$where = whereAmI();", "other/x.cs");
  EXPECT_EQ(std::string(Con::getVariable("$where")), "mod/scripts/where.cs|mod");
  EXPECT_EQ(eval("return $Con::File;", "other/y.cs"), "other/y.cs");
}

// A global given a script function's integer result holds its text itself
// (a local may take the integer): the text a native read stays while other
// texts are made after it.
TEST_F(InterpreterTest, AGlobalKeepsTheTextOfAnIntegerResult)
{
  eval("function interpSeven(%n) { return %n + 4; }");
  eval("function interpKeep() { $interpKept = interpSeven(3); %local = interpSeven(5); return %local; }");
  for (U32 i = 0; i < 3; ++i) {
    EXPECT_EQ(eval("return interpKeep();"), "9");
    const char *kept = Con::getVariable("$interpKept");
    eval("$interpOther = interpTestReturnBuffer(\"noise\") @ interpSeven(12345);");
    EXPECT_STREQ(kept, "7");
  }
}

TEST_F(InterpreterTest, NoCallsModeBuildsOnlyTerrainInsideTheMissionGroup)
{
  const char *text = "function noCallsFn() {}\n"
                     "interpTestCount();\n"
                     "new ScriptObject(NoCallsLoose);\n"
                     "new SimGroup(MissionGroup) { new ScriptObject(NoCallsChild); };\n";
  gNativeCalls = 0;
  CodeBlock *block = new CodeBlock;
  block->compileExec(StringTable->insert("nocalls.cs"), text, true, -1);
  EXPECT_FALSE(Con::isFunction("noCallsFn"));
  EXPECT_EQ(gNativeCalls, 0);
  EXPECT_EQ(Sim::findObject("NoCallsLoose"), nullptr);
  EXPECT_EQ(Sim::findObject("NoCallsChild"), nullptr);
  EXPECT_EQ(Sim::findObject("MissionGroup"), nullptr);
  // The same text with calls allowed.
  eval(text, "calls.cs");
  EXPECT_TRUE(Con::isFunction("noCallsFn"));
  EXPECT_EQ(gNativeCalls, 1);
  EXPECT_NE(Sim::findObject("NoCallsLoose"), nullptr);
  EXPECT_NE(Sim::findObject("NoCallsChild"), nullptr);
}

TEST_F(InterpreterTest, ANestedNoCallsRunLeavesItsLevelToTheCallsMadeLater)
{
  eval("function innerCount() { interpTestCount(); return 7; }\n"
       "function middleCount() { return innerCount() + 1; }\n"
       "function nestNoCalls() { interpTestNoCallsRun(\"interpTestCount();\"); return 0; }\n");
  gNativeCalls = 0;
  // The no-calls run's level (eval's, the function's, then its own) is the
  // one innerCount runs at next, with calls allowed.
  EXPECT_EQ(eval("return nestNoCalls();"), "0");
  EXPECT_EQ(gNativeCalls, 0);
  EXPECT_EQ(eval("return middleCount();"), "8");
  EXPECT_EQ(gNativeCalls, 1);
}

namespace {
SimObject *findNoObject(const char *) { return nullptr; }
} // namespace

// A method site keeps the object its name found; hooks set afterwards find
// the object again (a sum as the argument: the call goes the usual way).
TEST_F(InterpreterTest, AMethodSiteFindsItsObjectAgainThroughHooksSetAfterIt)
{
  eval("function Kept::name(%this, %x) { return \"kept \" @ %x; }\n"
       "new ScriptObject(KeptObj) { class = \"Kept\"; };\n"
       "function callKept() { return KeptObj.name(1 + 1); }\n");
  EXPECT_EQ(eval("return callKept();"), "kept 2");
  EXPECT_EQ(eval("return callKept();"), "kept 2");
  const Con::SimHooks saved = Con::getSimHooks();
  Con::SimHooks findsNone = saved;
  findsNone.findObject = findNoObject;
  Con::setSimHooks(findsNone);
  clearLines();
  const std::string lost = eval("return callKept();");
  Con::setSimHooks(saved);
  EXPECT_EQ(lost, "");
  EXPECT_TRUE(contains("Unable to find object: 'KeptObj'"));
  EXPECT_EQ(eval("return callKept();"), "kept 2");
  eval("KeptObj.delete();");
}

TEST_F(InterpreterTest, ANoCallsRunMakesNoScriptCallItsSitesCouldMakeAtOnce)
{
  eval("function countArg(%n) { interpTestCount(); return %n; }\n"
       "function countNone() { interpTestCount(); return 1; }\n");
  // Each site is met three times: once resolved, it could be made at once.
  const char *calls = "for (%i = 0; %i < 3; %i++) { countArg(%i); countNone(); }";
  gNativeCalls = 0;
  eval((std::string("interpTestNoCallsRun(\"") + calls + "\");").c_str());
  EXPECT_EQ(gNativeCalls, 0);
  eval(calls);
  EXPECT_EQ(gNativeCalls, 6);
}

TEST_F(InterpreterTest, NativeResultsFeedTheConversionThatFollows)
{
  EXPECT_EQ(eval("return interpTestInt(-7) % 4;"), "-3");
  EXPECT_EQ(eval("return interpTestInt(-7) * 2;"), "-14");
  EXPECT_EQ(eval("return interpTestFloat(2.5) * 2;"), "5");
  EXPECT_EQ(eval("return interpTestFloat(2.9) | 0;"), "2");
  EXPECT_EQ(eval("return interpTestBool(3) + interpTestBool(0);"), "1");
  EXPECT_EQ(eval("return interpTestInt(12) @ \"|\" @ interpTestFloat(0.5) @ \"|\" @ interpTestBool(5);"), "12|0.5|1");
  EXPECT_EQ(eval("return interpTestReturnBuffer(\"x\") @ interpTestReturnBuffer(\"y\");"), "<x><y>");
  clearLines();
  eval("interpTestCount();");
  EXPECT_TRUE(lines().empty());
  eval("%v = interpTestCount();");
  EXPECT_TRUE(contains("<input> (1): Call to interpTestCount in  uses result of void function call."));
}

TEST_F(InterpreterTest, TaggedLiteralsStayInsideTheirSlots)
{
  static U32 nextId;
  Con::setAddTaggedStringHook([](const char *) { return nextId; });
  struct Case {
    U32 id;
    const char *expected;
  } cases[] = {{42, "\x01" "42"}, {99999, "\x01" "99999"}, {123456, "\x01" "123456"}, {4000000000u, "\x01" "4000000000"}};
  for (const Case &c : cases) {
    nextId = c.id;
    // The tagged slot of "a" has 7 bytes and "zz" follows it.
    std::string result = eval("function tagTest() { %t = 'a'; return %t @ \"|\" @ \"zz\"; } return tagTest() @ tagTest();");
    EXPECT_EQ(result, std::string(c.expected) + "|zz" + c.expected + "|zz") << c.id;
  }
  Con::setAddTaggedStringHook(nullptr);
  EXPECT_EQ(eval("return 'plain';"), "plain");
}

TEST_F(InterpreterTest, AnOverflowLeavesTheStacksAsTheRunFoundThem)
{
  std::string chain = "1";
  for (int i = 0; i < 1500; ++i)
    chain += "|1";
  std::string deepArgs = "echoArgs(1";
  for (int i = 0; i < 1100; ++i)
    deepArgs += ",1";
  deepArgs += ")";
  const U32 ints = ScriptEval::gIntTop, floats = ScriptEval::gFloatTop;
  const U32 starts = gStringStack.mStartStackSize, frames = gStringStack.mNumFrames;
  for (std::string text : {"return " + chain + ";", "return " + deepArgs + ";"}) {
    clearLines();
    EXPECT_EQ(eval(("$pre = 1; " + text).c_str()), "") << text.substr(0, 40);
    EXPECT_TRUE(contains("stack overflow; the run of <input> ends.")) << text.substr(0, 40);
    EXPECT_EQ(ScriptEval::gIntTop, ints);
    EXPECT_EQ(ScriptEval::gFloatTop, floats);
    EXPECT_EQ(gStringStack.mStartStackSize, starts);
    EXPECT_EQ(gStringStack.mNumFrames, frames);
    EXPECT_EQ(gEvalState.stack.size(), 0);
    EXPECT_EQ(eval("return 1 + 1;"), "2");
  }
}

TEST_F(InterpreterTest, UndefinedVariablesWarnWhenAskedTo)
{
  Con::setBoolVariable("Con::warnUndefinedVariables", true);
  clearLines();
  eval("%y = %neverSet + 1;");
  EXPECT_TRUE(contains("Variable referenced before assignment: %neverSet"));
  Con::setBoolVariable("Con::warnUndefinedVariables", false);
  // Code run without any call frame (evaluated text has one of its own).
  clearLines();
  (new CodeBlock)->compileExec(nullptr, "%a = 1;", false, 0);
  EXPECT_TRUE(contains("Accessing local variable in global scope... failed: %a"));
}

TEST_F(InterpreterTest, EvaluatedTextOutsideEveryCallKeepsItsLocals)
{
  // A loop over a local ends (it once ran for ever, its counter never kept).
  EXPECT_EQ(eval("%n = 0; for (%i = 0; %i < 5; %i++) %n += %i; return %n @ \" \" @ %i;"), "10 5");
  clearLines();
  EXPECT_EQ(eval("%s = \"a\"; %s = %s @ \"b\"; return %s;"), "ab");
  EXPECT_FALSE(contains("Accessing local variable"));
  // Each evaluation has a frame of its own: nothing is left for the next.
  EXPECT_EQ(eval("return %n;"), "");
  // Inside a call, evaluated text shares the caller's frame.
  eval("function evalInside() { %x = 3; eval(\"%y = %x + 1;\"); return %y; }");
  EXPECT_EQ(eval("return evalInside();"), "4");
}

TEST_F(InterpreterTest, TraceShowsEntriesAndResults)
{
  eval("function traced(%a, %b) { return %a + %b; }");
  gEvalState.setTrace(true);
  clearLines();
  eval("traced(2, 3);");
  gEvalState.setTrace(false);
  EXPECT_TRUE(contains("Entering traced(2, 3)"));
  EXPECT_TRUE(contains("Leaving traced() - return 5"));
}

namespace {
std::vector<U32> gStopLines;
void recordStop(CodeBlock *, U32 line) { gStopLines.push_back(line); }
// The block of that file, with the debugger's stops recorded from now on.
CodeBlock *recordStopsIn(const char *fileName)
{
  ScriptDebuggerHooks hooks;
  hooks.executionStopped = recordStop;
  setScriptDebuggerHooks(hooks);
  gStopLines.clear();
  return CodeBlock::find(StringTable->insert(fileName));
}
} // namespace

// Joined instructions and slotted locals: the frame still holds every local
// by name, and a breakpoint on a joined line stops there and runs on.
TEST_F(InterpreterTest, JoinedInstructionsKeepLocalsByNameAndBreakpoints)
{
  eval("function slotted(%a) { %b = %a + 1; eval(\"%b = %b * 10; %c = 7;\"); %b += 2; return %b @ \" \" @ %c; }");
  EXPECT_EQ(eval("return slotted(4);"), "52 7");

  eval("function counted(%n)\n"
       "{\n"
       "  %sum = 0;\n"
       "  for (%i = 0; %i < %n; %i++)\n"
       "    %sum = %sum + %i;\n"
       "  return %sum @ \"/\" @ %i;\n"
       "}\n",
       "joined.cs");
  CodeBlock *block = recordStopsIn("joined.cs");
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(block->setBreakpoint(5));
  EXPECT_EQ(eval("return counted(4);"), "6/4");
  EXPECT_EQ(gStopLines, std::vector<U32>(4, 5));
  block->clearAllBreaks();
  gStopLines.clear();
  EXPECT_EQ(eval("return counted(3);"), "3/3");
  EXPECT_TRUE(gStopLines.empty());
  setScriptDebuggerHooks(ScriptDebuggerHooks());

  // A local read before it exists warns on every read, slotted or not.
  Con::gWarnUndefinedVariables = true;
  clearLines();
  eval("function unset() { for (%i = 0; %i < 2; %i++) %t = %t @ %u; return %t; }");
  EXPECT_EQ(eval("return unset();"), "");
  Con::gWarnUndefinedVariables = false;
  EXPECT_EQ(mConsole.containing("Variable referenced before assignment: %u").size(), 2u);
}

// A string switch's later tests use the value the first one made; a break on
// a later case's line, or stepping, still stops there.
TEST_F(InterpreterTest, StringSwitchTestsStopAtEveryCaseLine)
{
  eval("function kind(%w)\n"
       "{\n"
       "  %a[0] = %w;\n"
       "  switch$ (%a[0])\n"
       "  {\n"
       "    case \"x\":\n"
       "      return \"ex\";\n"
       "    case \"y\" or \"z\":\n"
       "      return \"yz\";\n"
       "    case \"w\":\n"
       "      return \"double\";\n"
       "  }\n"
       "  return \"none\";\n"
       "}\n",
       "cases.cs");
  CodeBlock *block = recordStopsIn("cases.cs");
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(block->setBreakpoint(10));
  EXPECT_EQ(eval("return kind(\"W\");"), "double");
  EXPECT_EQ(eval("return kind(\"z\");"), "yz");
  EXPECT_EQ(gStopLines, std::vector<U32>{10});
  block->clearAllBreaks();
  gStopLines.clear();
  block->setAllBreaks();
  EXPECT_EQ(eval("return kind(\"q\");"), "none");
  block->clearAllBreaks();
  setScriptDebuggerHooks(ScriptDebuggerHooks());
  EXPECT_EQ(gStopLines, (std::vector<U32>{3, 6, 8, 10, 13}));
}

// Joined arithmetic on locals: operand order, integer operations on a float
// result, stores that pop, and a loop's joined step and test, inside a
// function and at the top level (both have slotted locals).
TEST_F(InterpreterTest, JoinedLocalArithmeticKeepsOperandOrder)
{
  struct Case {
    const char *body;
    const char *expected;
  } cases[] = {
      {"return %a - %b;", "5.5"},
      {"return %b - %a;", "-5.5"},
      {"return %a / %b;", "3.75"},
      {"return %b * %a;", "15"},
      {"return (%a + %b) & 12;", "8"},
      {"return (%a + %b) | 16;", "25"},
      {"return (%a + %b) ^ 3;", "10"},
      {"return (%a - %b) % 3;", "2"},
      {"return (%b - %a) % 3;", "-2"},
      {"return (%a + %b) % 0;", "0"},
      {"return (%a + %b) << 66;", "36"},
      {"return (%a + %b) >> 1;", "4"},
      // Out of range and NaN read as the lowest integer.
      {"return (%a * 1e30) >> 62;", "-2"},
      {"%c = 0.5; %c = %a * 1e10; return %c | 0;", "-2147483648"},
      {"%c = 0.5; %c = %c / 0 - %c / 0; return %c | 0;", "-2147483648"},
      {"%c = 0.5; %c += 3e9; return %c | 0;", "-2147483648"},
      {"%c = 0.5; %c -= 2.75; return %c | 0;", "-2"},
      {"%c = (%a + %b) & 12; return %c + 1;", "9"},
      {"%c = %d = (%a + %b) & 12; return %c @ %d;", "88"},
      {"%c = %a - %b; return %c * 2;", "11"},
      {"%c = %d = %a - %b; return %c @ %d;", "5.55.5"},
      {"for (%i = 10; %i > 0; %i -= 3) %n++; return %n @ \"/\" @ %i;", "4/-2"},
      {"for (%i = 0; %j < 3; %i++) %j++; return %i @ \"/\" @ %j;", "3/3"},
      {"for (%i = 0; %i != 5; %i += 2.5) %n++; return %n @ \"/\" @ %i;", "2/5"},
      {"for (%i = 1; %i < 100; %i *= 3) %n++; return %n @ \"/\" @ %i;", "5/243"},
      {"for (%i = 64; %i > %b; %i /= 2) %n++; return %n @ \"/\" @ %i;", "5/2"},
      {"if (%a > %b) %n += 1; if (%a <= %b) %n += 10; if (%b != %a) %n += 100; if (%b == %b) %n += 1000;"
       " if (%a >= %a) %n += 10000; if (%b < %a) %n += 100000; return %n;",
       "111101"},
      {"%c = 0.5; %c = %c / 0 - %c / 0; if (%c == %c) %n += 1; if (%c != %c) %n += 10; if (%c < %a) %n += 100;"
       " if (%c >= %a) %n += 1000; return %n;",
       "10"},
      // Arguments and results joined around calls.
      {"return joinedArgs(%a - 1, %b / 4, \"t\");", "6.5|0.5|t"},
      {"return joinedArgs(%a, BareWord, %b * 3e6);", "7.5|BareWord|6e+06"},
      {"%i = 5; return joinedArgs(%i, %i + 1, %i - 5.5);", "5|6|-0.5"},
      {"return joinedArgs(%u, %u - 1, %u);", "|-1|"},
      {"return joinedArgs(joinedArgs(%a - 7.5, \"s\", %b), JoinedWord, joinedArgs(%b));", "0|s|2|JoinedWord|2||"},
      {"return %a - 0.25;", "7.25"},
      {"return %a * 1e6;", "7.5e+06"},
      {"return %b;", "2"},
      {"return %u;", ""},
      {"return %a ^ 1;", "6"},
      {"return %a * %b;", "15"},
      {"return joinedSeven() - joinedTwo();", "5"},
      {"return joinedSeven() / joinedTwo();", "3.5"},
      {"return joinedLocal(%a - 0.5) * joinedLocal(%b);", "14"},
  };
  eval("function joinedArgs(%x, %y, %z) { return %x @ \"|\" @ %y @ \"|\" @ %z; }");
  eval("function joinedSeven() { return 7; } function joinedTwo() { return 2; }");
  eval("function joinedLocal(%x) { return %x; }");
  int n = 0;
  for (const Case &c : cases) {
    std::string body = std::string("%a = 7.5; %b = 2; ") + c.body;
    std::string name = "joinedArith" + std::to_string(n++);
    eval(("function " + name + "() { " + body + " }").c_str());
    EXPECT_EQ(eval(("return " + name + "();").c_str()), c.expected) << c.body;
    EXPECT_EQ(eval(body.c_str()), c.expected) << "top level: " << c.body;
  }
}

// An overflow inside joined instructions names the statement's line.
TEST_F(InterpreterTest, AnOverflowInJoinedInstructionsNamesItsLine)
{
  std::string floats = "%x = %a - %b", ints = "%y = 1";
  for (int i = 0; i < 1100; ++i) {
    floats = "(" + floats.substr(5) + ") - %b";
    floats = "%x = " + floats;
    ints += " | 1";
  }
  // Arguments past the string stack's depth, each kind joined with its push.
  // Array elements indexed by elements, each joined with its index.
  std::string elements = "%x = %b";
  for (int i = 0; i < 1100; ++i)
    elements = "%x = %a[" + elements.substr(5) + "]";
  std::vector<std::string> statements = {floats, ints, elements};
  for (const char *argument : {"%a - 1", "%a", "Name", "\"t\""}) {
    std::string call = std::string("echo(") + argument;
    for (int i = 0; i < 1100; ++i)
      call += std::string(", ") + argument;
    statements.push_back(call + ")");
  }
  for (const std::string &statement : statements) {
    clearLines();
    eval(("%a = 1; %b = 2;\n" + statement + ";\n%z = 3;\n").c_str(), "overflow.cs");
    EXPECT_TRUE(contains("overflow.cs (2): ")) << statement.substr(0, 20);
    EXPECT_TRUE(contains("stack overflow; the run of overflow.cs ends.")) << statement.substr(0, 20);
  }
}

// Past the slots, locals are found by name: none takes another's value.
TEST_F(InterpreterTest, LocalsBeyondTheSlotsKeepTheirOwnValues)
{
  std::string body;
  for (int i = 0; i < 40; ++i)
    body += "%l" + std::to_string(i) + " = %p + " + std::to_string(i) + "; ";
  body += "for (%i = 0; %i < 2; %i++) %l38 += %l39 - %l33; ";
  body += "return %l30 @ \" \" @ %l32 @ \" \" @ %l37 @ \" \" @ %l38;";
  eval(("function manyLocals(%p) { " + body + " }").c_str());
  EXPECT_EQ(eval("return manyLocals(100);"), "130 132 137 150");
  EXPECT_EQ(eval(("%p = 100; " + body).c_str()), "130 132 137 150");
}

// The in-memory form walks by its operand kinds as the compiled form does:
// every statement's start is an instruction start (readers such as the
// compiled-file fuzz target depend on it).
TEST_F(InterpreterTest, JoinedInstructionsWalkByTheirOperandKinds)
{
  eval("function walked(%n)\n"
       "{\n"
       "  %a = 1; %b = 2;\n"
       "  %c = %a - %b;\n"
       "  %d = (%a + %b) & 3;\n"
       "  %e = %a * 2;\n"
       "  for (%i = 0; %i < %n; %i++) %s = %s @ \"x\";\n"
       "  for (%j = 0; %j < 3; %j++) %d += %j;\n"
       "  for (%k = 10; %k >= %j; %k -= 2) %d = %d - %k;\n"
       "  if (%c < %a) %d = %d * %c;\n"
       "  switch$ (%s) { case \"xx\": %d = 2; }\n"
       "  %f = walkedArgs(%n - 1, %a, \"s\", Name);\n"
       "  %f = walkedArgs(\"s\", %n + 1) + walkedArgs(Name, %a) + walkedArgs(%a);\n"
       "  %g = walkedArgs(%n - 1, %a @ 1) @ walkedArgs(%a, %a @ 1) @ walkedArgs(\"s\", %a @ 1) @ walkedArgs(Name, %a @ 1);\n"
       "  %h = walkedArgs(%a & 3, %n | 1, %e ^ 7) + walkedArgs(%a >> 1, %a @ 1) + walkedArgs(\"s\", $walkedG << 2);\n"
       "  return %d @ %e @ %h;\n"
       "}\n"
       "function walkedArgs(%p, %q, %r, %t) { if (%p $= \"s\") return %q; if (%p $= Name) return %q | 1;"
       " if (%p > 0) return %p + 0.5; return %p * %q; }\n"
       "function walkedSum(%p) { return walkedArgs(%p) - walkedArgs(1); }\n",
       "walked.cs");
  EXPECT_EQ(eval("$walkedG = 5; return walked(2);"), "2221.5");
  EXPECT_EQ(eval("return walkedArgs(\"s\", 3) @ walkedArgs(Name, 4) @ walkedArgs(2) @ walkedArgs(-2, 3);"),
            "352.5-6");
  EXPECT_EQ(eval("return walkedSum(3);"), "2");
  CodeBlock *block = CodeBlock::find(StringTable->insert("walked.cs"));
  ASSERT_NE(block, nullptr);
  std::vector<bool> starts(block->codeSize + 1, false);
  U32 ip = 0;
  while (ip < block->codeSize) {
    starts[ip] = true;
    const char *kinds = ScriptEval::operandKinds(block->code[ip]);
    ASSERT_NE(kinds, nullptr) << ip;
    ++ip;
    for (; *kinds && ip < block->codeSize; ++kinds)
      ip += *kinds == 'N' ? 1 + static_cast<U32>(block->code[ip]) : 1;
  }
  EXPECT_EQ(ip, block->codeSize);
  // The block holds each instruction joined around a call.
  std::vector<bool> seen(ScriptEval::XOp::End, false);
  for (U32 at = 0; at < block->codeSize; ++at)
    if (starts[at] && block->code[at] < ScriptEval::XOp::End)
      seen[block->code[at]] = true;
  using namespace ScriptEval;
  for (U32 joined : {XOp::PushLocalConstArith, XOp::FramePushLocalConstArith, XOp::PushLocalStr, XOp::FramePushLocalStr,
                     XOp::PushIdent, XOp::FramePushIdent, XOp::PushStr, XOp::FramePushStr, XOp::ReturnLocalStr,
                     XOp::ReturnInt, XOp::ReturnFloat, XOp::ReturnFloatArith, XOp::ReturnLocalConstArith,
                     XOp::DirectCallLocalConstArith, XOp::DirectCallLocalStr, XOp::DirectCallIdent, XOp::DirectCallStr,
                     XOp::PushLocalConstIntOp, XOp::FramePushLocalConstIntOp, XOp::DirectCallLocalConstIntOp})
    EXPECT_TRUE(seen[joined]) << joined;
  for (U32 i = 0; i < block->lineBreakPairCount; ++i)
    EXPECT_TRUE(starts[block->lineBreakPairs[i * 2 + 1]]) << "line " << block->lineBreakPairs[i * 2];
}

TEST_F(InterpreterTest, TheDisassemblerShowsTheInMemoryFormAndThePlainSwitchKeepsThePlainOne)
{
  const char *text = "function memForm(%n) { %s = 0; for (%i = 0; %i < %n; %i++) %s = %s + %i; return %s; }";
  eval(text, StringTable->insert("memform/joined.cs"));
  const std::string joined = disassemble(*CodeBlock::find(StringTable->insert("memform/joined.cs")));
  const bool wasPlain = CodeBlock::plainForm();
  CodeBlock::setPlainForm(true);
  eval(text, StringTable->insert("memform/plain.cs"));
  CodeBlock::setPlainForm(wasPlain);
  const std::string plain = disassemble(*CodeBlock::find(StringTable->insert("memform/plain.cs")));
  // The counted loop's step and test are one instruction; the words a joined
  // form reuses (slots, inner opcodes, the step's bits) are numbers.
  EXPECT_EQ(joined, "0: FuncDecl memform - - 9223372049739677697 @62 1 %n\n"
                    "8: LoadImmInt 0\n"
                    "10: StoreLocalIntPop %s 1 62\n"
                    "14: LoadImmInt 0\n"
                    "16: StoreLocalIntPop %i 2 62\n"
                    "20: JumpLocalCmpLocal %n 0 2 %i 15 0 5 @57\n"
                    "29: LocalLocalArith %i 2 1 %s 39 29\n"
                    "36: StoreLocalFloatPop %s 1 59\n"
                    "40: StepJumpLocalCmpLocal 1 2 %i 29 1 3 5360320512 96 %n 0 2 %i 15 1 7 @29\n"
                    "57: ReturnLocalStr %s 1 11\n"
                    "61: Return\n"
                    "62: Return\n");
  // The plain form: the same positions, plain instructions only.
  EXPECT_NE(plain.find("20: SetCurVar %n\n22: LoadVarFloat\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("40: LoadImmFloat 1\n42: SetCurVarCreate %i\n"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("Local"), std::string::npos) << plain;
  EXPECT_EQ(eval("return memForm(5);"), "10");
}

TEST_F(InterpreterTest, AnElementReadInNestedLoopsLeavesItsNameOffTheTop)
{
  // Every way on from the reads, the loops' ways back included, sets the top
  // before reading it: the Drop forms, with the plain form's results.
  const char *text = "function elLoops(%n) { for (%i = 0; %i < %n; %i++) %a[%i] = %i * 7; %s = 0;\n"
                     "  for (%p = 0; %p < 3; %p++) for (%i = 0; %i < %n; %i++) %s = (%s + %a[%i]) & 65535;\n"
                     "  return %s SPC %a[%n - 1]; }\n";
  eval(text, StringTable->insert("elementForms/joined.cs"));
  const std::string joined = disassemble(*CodeBlock::find(StringTable->insert("elementForms/joined.cs")));
  EXPECT_NE(joined.find("LocalElementStoreFloatDrop %a"), std::string::npos) << joined;
  EXPECT_NE(joined.find("LocalElementLoadDrop %a"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("LocalElementLoad %a"), std::string::npos) << joined;
  EXPECT_EQ(eval("return elLoops(100);"), "38414 693");
  const bool wasPlain = CodeBlock::plainForm();
  CodeBlock::setPlainForm(true);
  eval(text, StringTable->insert("elementForms/plain.cs"));
  EXPECT_EQ(eval("return elLoops(100);"), "38414 693");
  CodeBlock::setPlainForm(wasPlain);
}

TEST_F(InterpreterTest, AppendsOfReadingPiecesKeepTheTextInTheVariable)
{
  // Each function appends to its own local; the forms its load and store
  // became, then the run's results against the plain form's.
  const char *text =
      "function apLoop(%n) { %a = \"\"; for (%i = 0; %i < %n; %i++) %a = %a @ %i @ \",\"; return strlen(%a); }\n"
      "function apKinds(%t, %o) { %b = %t; %b = %b SPC %o.f TAB %b NL $apEl[%o] @ (%b $= \"x\") @ -1.5; return %b; }\n"
      "function apValue(%t) { %d = %t; echo(%d = %d @ \"v\"); %d = %d @ \"w\" @ 1; }\n"
      "function apCall(%t) { %e = %t; %e = %e @ strlen(%e) @ \"!\"; return %e; }\n"
      "function apConst(%t) { %f = %t; for (%i = 0; %i < 3; %i++) %f = %f @ \"k\"; return %f; }\n";
  eval(text, StringTable->insert("appendForms/joined.cs"));
  const std::string joined = disassemble(*CodeBlock::find(StringTable->insert("appendForms/joined.cs")));
  const struct {
    const char *name, *load, *store;
  } forms[] = {
      {"%a", "AppendLocalBegin", "AppendLocalEndDrop"},
      {"%b", "AppendLocalBegin", "AppendLocalEndDrop"},
      // The echoed value and the function's result are read from the top.
      {"%d", "AppendLocalBegin", "AppendLocalEnd"},
      // A call may change what the pieces read: none in apCall (below).
      {"%f", "", "AppendLocalConstDrop"},
  };
  for (const auto &form : forms) {
    const std::string name = std::string(" ") + form.name + " ";
    if (*form.load) {
      EXPECT_NE(joined.find(form.load + name), std::string::npos) << form.name << "\n" << joined;
    }
    EXPECT_NE(joined.find(form.store + name), std::string::npos) << form.name << "\n" << joined;
  }
  EXPECT_EQ(joined.find("Append", joined.find("FuncDecl apCall")), joined.find("Append", joined.find("FuncDecl apConst")))
      << joined;
  const char *runs[] = {
      "$apLong = \"\"; for (%i = 0; %i < 300; %i++) $apLong = $apLong @ \"L\"; return apLoop(3000);",
      ("new ScriptObject(ApBox) { f = \"field\"; }; $apEl[ApBox] = \"el\"; %r = apKinds($apLong, ApBox);"
       "ApBox.delete(); return %r;"),
      "return apKinds(\"x\", 0);",
      "return apValue($apLong);",
      "return apCall($apLong);",
      "return apConst($apLong);",
  };
  std::vector<std::string> joinedResults, plainResults;
  for (const char *run : runs)
    joinedResults.push_back(eval(run));
  const bool wasPlain = CodeBlock::plainForm();
  CodeBlock::setPlainForm(true);
  eval(text, StringTable->insert("appendForms/plain.cs"));
  for (const char *run : runs)
    plainResults.push_back(eval(run));
  CodeBlock::setPlainForm(wasPlain);
  EXPECT_EQ(joinedResults, plainResults);
  EXPECT_EQ(joinedResults[0], "13890");
  EXPECT_EQ(joinedResults[3].size(), 303u);
  EXPECT_EQ(joinedResults[3].substr(298), "LLvw1");
  EXPECT_EQ(joinedResults[1].size(), 300u + 1 + 5 + 1 + 300 + 1 + 2 + 1 + 4);
  EXPECT_EQ(joinedResults[2], "x \tx\n1-1.5");
}
