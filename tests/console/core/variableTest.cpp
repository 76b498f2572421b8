#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "consoleTestUtil.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {
struct ConsoleVariables : ::testing::Test {
  ConsoleStateGuard guard;
};

StringTableEntry name(const char *n) { return StringTable->insert(n); }
} // namespace

TEST_F(ConsoleVariables, GlobalNamesGainDollarAndIgnoreCase)
{
  Con::setVariable("VarTest::alpha", "one");
  EXPECT_STREQ(Con::getVariable("$vartest::ALPHA"), "one");
  Con::setVariable("$VarTest::alpha", nullptr);
  EXPECT_STREQ(Con::getVariable("VarTest::alpha"), "");

  Con::setBoolVariable("VarTest::b", true);
  Con::setIntVariable("VarTest::i", -42);
  Con::setFloatVariable("VarTest::f", 0.25f);
  EXPECT_STREQ(Con::getVariable("VarTest::b"), "1");
  EXPECT_STREQ(Con::getVariable("VarTest::i"), "-42");
  EXPECT_STREQ(Con::getVariable("VarTest::f"), "0.25");
}

TEST_F(ConsoleVariables, TypedGettersUseDefaultOnlyForEmptyText)
{
  struct Case {
    const char *text;
    bool b;
    S32 i;
    F32 f;
  };
  const Case cases[] = {
      {"", true, 7, 1.5f},        {"TRUE", true, 0, 0.0f}, {"0", false, 0, 0.0f},
      {"12abc", true, 12, 12.0f}, {"2.75", true, 2, 2.75f}, {"word", false, 0, 0.0f},
  };
  for (const Case &c : cases) {
    Con::setVariable("VarTest::typed", c.text);
    EXPECT_EQ(Con::getBoolVariable("VarTest::typed", true), c.b) << c.text;
    EXPECT_EQ(Con::getIntVariable("VarTest::typed", 7), c.i) << c.text;
    EXPECT_FLOAT_EQ(Con::getFloatVariable("VarTest::typed", 1.5f), c.f) << c.text;
  }
  EXPECT_EQ(Con::getIntVariable("VarTest::neverSet", 99), 99);
}

TEST_F(ConsoleVariables, EntryNumberFormsFollowTheirText)
{
  VariableDictionary dict(&gEvalState);
  VariableEntry *e = dict.add(name("%num"));
  std::string longText(256, '7');
  e->setStringValue(longText.c_str());
  EXPECT_EQ(e->getIntValue(), 0);
  EXPECT_EQ(e->getFloatValue(), 0.0f);
  std::string text255 = std::string(254, ' ') + "5";
  e->setStringValue(text255.c_str());
  EXPECT_EQ(e->getIntValue(), 5);
  EXPECT_EQ(e->getFloatValue(), 5.0f);

  e->setStringValue("12abc");
  EXPECT_EQ(e->getIntValue(), 12);
  EXPECT_EQ(e->getFloatValue(), 12.0f);

  e->setFloatValue(2.9f);
  EXPECT_EQ(e->getIntValue(), 2);
  EXPECT_STREQ(e->getStringValue(), "2.9");
  e->setIntValue(-3);
  EXPECT_EQ(e->getFloatValue(), -3.0f);
  EXPECT_STREQ(e->getStringValue(), "-3");
}

TEST_F(ConsoleVariables, WholeNumbersAreExactUpToTheIntegerRangeAndFloatTextsStaySingle)
{
  VariableDictionary dict(&gEvalState);
  VariableEntry *e = dict.add(name("%whole"));
  // Whole numbers, from every form, keep their value; a float's text is the
  // "%g" text of its single-precision value.
  e->setFloatNumber(16777217.0);
  EXPECT_EQ(e->fval, 16777217.0);
  EXPECT_EQ(e->getIntValue(), 16777217);
  EXPECT_STREQ(e->getStringValue(), "1.67772e+07");
  e->setFloatNumber(-2147483648.0);
  EXPECT_EQ(e->fval, -2147483648.0);
  EXPECT_EQ(e->getIntValue(), S32_MIN);
  e->setIntValue(2147483647);
  EXPECT_EQ(e->fval, 2147483647.0);
  for (const char *text : {"16777217", "2000000001", "-2147483647"}) {
    e->setStringValue(text);
    EXPECT_EQ(e->fval, static_cast<F64>(std::atoll(text))) << text;
    EXPECT_STREQ(e->getStringValue(), text);
  }
  e->setStringValue("1234567");
  EXPECT_EQ(e->appendStringValue("89"), 9u);
  EXPECT_EQ(e->fval, 123456789.0);
  // Anything else is held in single precision, as before.
  e->setFloatNumber(16777217.5);
  EXPECT_EQ(e->fval, 16777218.0);
  e->setFloatNumber(0.1);
  EXPECT_EQ(e->fval, static_cast<F64>(0.1f));
  e->setFloatNumber(3e9);
  EXPECT_EQ(e->fval, static_cast<F64>(3e9f));
  EXPECT_EQ(e->getIntValue(), S32_MIN);
  e->setStringValue("2000000001.5");
  EXPECT_EQ(e->fval, static_cast<F64>(2000000001.5f));
}

TEST_F(ConsoleVariables, BuffersGrowInSixteenByteStepsAndAreReused)
{
  VariableDictionary dict(&gEvalState);
  VariableEntry *e = dict.add(name("%buf"));
  EXPECT_EQ(e->bufferLen, 0u);
  e->setStringValue("short");
  EXPECT_EQ(e->bufferLen, 16u);
  e->setStringValue("exactly sixteen!");
  EXPECT_EQ(e->bufferLen, 32u);
  e->setStringValue("x");
  EXPECT_EQ(e->bufferLen, 32u);
  EXPECT_STREQ(e->getStringValue(), "x");
  e->setIntValue(1);
  EXPECT_EQ(e->bufferLen, 0u);
}

// Appends start from the entry's current text whatever set it last: a new
// text, a reused entry, a cleared one.
TEST_F(ConsoleVariables, AppendsFollowTheCurrentText)
{
  VariableDictionary dict(&gEvalState);
  VariableEntry *e = dict.add(name("%app"));
  e->setStringValue("abc");
  EXPECT_EQ(e->appendStringValue("de"), 5u);
  EXPECT_STREQ(e->getStringValue(), "abcde");
  e->setStringValue("1");
  EXPECT_EQ(e->appendStringValue("2"), 2u);
  EXPECT_STREQ(e->getStringValue(), "12");
  EXPECT_EQ(e->ival, 12);
  e->setStringValue(std::string(40, 'q').c_str());
  e->setStringValue("");
  EXPECT_EQ(e->appendStringValue("z"), 1u);
  EXPECT_STREQ(e->getStringValue(), "z");
  dict.reset();
  VariableEntry *reused = dict.add(name("%app2"));
  EXPECT_EQ(reused->appendStringValue("new"), 3u);
  EXPECT_STREQ(reused->getStringValue(), "new");
  reused->setIntValue(7);
  reused->setStringValue("");
  EXPECT_EQ(reused->appendStringValue("8"), 1u);
  EXPECT_STREQ(reused->getStringValue(), "8");
}

// A variable set from a part of its own text (the text getVariable gave).
TEST_F(ConsoleVariables, ATextSetFromItsOwnTailIsKept)
{
  Con::setVariable("VarTest::own", "0123456789abcdefghijklmnop");
  Con::setVariable("VarTest::own", Con::getVariable("VarTest::own") + 2);
  EXPECT_STREQ(Con::getVariable("VarTest::own"), "23456789abcdefghijklmnop");
  Con::setVariable("VarTest::own", Con::getVariable("VarTest::own") + 20);
  EXPECT_STREQ(Con::getVariable("VarTest::own"), "mnop");
}

TEST_F(ConsoleVariables, TableGrowsToTwiceAndOneBuckets)
{
  VariableDictionary dict(&gEvalState);
  EXPECT_EQ(dict.getBucketCount(), 15);
  // Entries added so far and the buckets they hold.
  const std::pair<int, int> steps[] = {{15, 15}, {16, 31}, {31, 31}, {32, 63}, {63, 63}, {64, 127}, {119, 127}};
  int added = 0;
  for (const auto &[count, buckets] : steps) {
    for (; added < count; ++added) {
      std::string n = "$grow" + std::to_string(added + 1);
      dict.setVariable(name(n.c_str()), n.c_str());
    }
    EXPECT_EQ(dict.getBucketCount(), buckets) << count << " entries";
  }
  for (int i = 1; i <= 119; ++i) {
    std::string n = "$grow" + std::to_string(i);
    EXPECT_STREQ(dict.getVariable(name(n.c_str())), n.c_str());
  }
  dict.reset();
  EXPECT_EQ(dict.getBucketCount(), 15);
  EXPECT_EQ(dict.getCount(), 0);
}

// An entry found by its text meets the entry of an interned name of that
// text in any letter case, either way round; a text no interned one equals
// names its entry without being interned, until the entry is removed.
TEST_F(ConsoleVariables, EntriesFoundByTextMeetInternedNames)
{
  VariableDictionary dict(&gEvalState);
  for (int i = 0; i < 20; ++i) {
    std::string n = "$byText" + std::to_string(i);
    dict.setVariable(name(n.c_str()), "x");
  }
  ASSERT_TRUE(dict.isHashed());
  EXPECT_EQ(dict.findText("$BYTEXT3", 8, false), dict.lookup(name("$byText3")));
  EXPECT_EQ(dict.findText("$byText20", 9, false), nullptr);

  // Texts no earlier run of the test has interned.
  static int runs = 0;
  const std::string suffix = std::to_string(getpid()) + "r" + std::to_string(++runs);
  const std::string kept = "$ownKept" + suffix, removed = "$ownGone" + suffix;
  ASSERT_EQ(StringTable->lookup(kept.c_str()), nullptr);
  VariableEntry *own = dict.findText(kept.c_str(), static_cast<U32>(kept.size()), true);
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own->name, kept.c_str());
  EXPECT_EQ(StringTable->lookup(kept.c_str()), nullptr);
  EXPECT_EQ(dict.findText(kept.c_str(), static_cast<U32>(kept.size()), true), own);
  std::string upper = kept;
  for (char &c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(dict.lookup(name(upper.c_str())), own);
  EXPECT_EQ(dict.add(name(upper.c_str())), own);
  EXPECT_STREQ(own->name, kept.c_str());

  VariableEntry *gone = dict.findText(removed.c_str(), static_cast<U32>(removed.size()), true);
  dict.remove(gone);
  EXPECT_EQ(dict.findText(removed.c_str(), static_cast<U32>(removed.size()), false), nullptr);
  std::string lower = removed;
  for (char &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_STREQ(StringTable->insert(lower.c_str()), removed.c_str());
  EXPECT_EQ(dict.getCount(), 21);
}

// Elements of the dense part meet every lookup by name and text in any
// letter case; an element name already in the buckets keeps its entry there,
// and the part goes with a reset.
TEST_F(ConsoleVariables, DenseElementsMeetNamesAndTexts)
{
  VariableDictionary dict(&gEvalState);
  for (int i = 0; i < 10; ++i)
    dict.setVariable(name(("$dnsFill" + std::to_string(i)).c_str()), "x");
  dict.setVariable(name("$dnsB3"), "by name");
  ASSERT_TRUE(dict.isHashed());
  const StringTableEntry stem = name("$dnsA");
  VariableEntry *made[50];
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(dict.denseElement(stem, i, true, made[i])) << i;
    made[i]->setIntValue(i * 2);
  }
  VariableEntry *found = nullptr;
  EXPECT_TRUE(dict.denseElement(stem, 7, false, found));
  EXPECT_EQ(found, made[7]);
  EXPECT_EQ(dict.lookup(name("$DNSA12")), made[12]);
  EXPECT_EQ(dict.findText("$dnsa13", 7, false), made[13]);
  EXPECT_EQ(dict.add(name("$dnsA14")), made[14]);
  EXPECT_EQ(dict.lookup(name("$dnsA012")), nullptr);
  EXPECT_STREQ(dict.getVariable(name("$dnsA49")), "98");
  // Made at the array's end by name, then found by index.
  VariableEntry *end = dict.add(name("$dnsA50"));
  EXPECT_TRUE(dict.denseElement(stem, 50, false, found));
  EXPECT_EQ(found, end);
  // A bucket entry of the name comes first.
  VariableEntry *byName = dict.lookup(name("$dnsB3"));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(dict.denseElement(name("$dnsB"), i, true, found));
  EXPECT_FALSE(dict.denseElement(name("$dnsB"), 3, true, found));
  EXPECT_EQ(dict.findText("$dnsB3", 6, true), byName);
  // Stems that end in a digit or "-" keep none.
  EXPECT_FALSE(dict.denseElement(name("$dnsC1"), 0, true, found));
  EXPECT_FALSE(dict.denseElement(name("$dnsC-"), 0, true, found));

  dict.remove(made[20]);
  EXPECT_EQ(dict.lookup(name("$dnsA20")), nullptr);
  EXPECT_TRUE(dict.denseElement(stem, 20, false, found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(dict.lookup(name("$dnsA21")), made[21]);
  dict.reset();
  EXPECT_EQ(dict.lookup(name("$dnsA21")), nullptr);
  EXPECT_EQ(dict.getCount(), 0);
}

// A small table keeps its entries in one chain and moves them to buckets as
// it grows; every entry must stay findable, removable and reusable across
// that change and across resets that keep some entries for reuse.
TEST_F(ConsoleVariables, EntriesSurviveTheMoveFromChainToBuckets)
{
  VariableDictionary dict(&gEvalState);
  S32 bound = 5;
  for (int round = 0; round < 3; ++round) {
    const int count = round == 1 ? 5 : 12; // stays chained in round 1
    std::vector<VariableEntry *> entries;
    for (int i = 0; i < count; ++i) {
      std::string n = "%chain" + std::to_string(i);
      VariableEntry *e = dict.add(name(n.c_str()));
      EXPECT_EQ(e->type, VariableEntry::TypeInternalString) << n;
      EXPECT_STREQ(e->getStringValue(), "") << n;
      EXPECT_EQ(e->ival, 0) << n;
      e->setStringValue(i == 3 ? std::string(300, 'x').c_str() : n.c_str());
      entries.push_back(e);
      // Every earlier entry is still the one found by name.
      for (int j = 0; j <= i; ++j) {
        std::string m = "%chain" + std::to_string(j);
        ASSERT_EQ(dict.lookup(name(m.c_str())), entries[j]) << "after " << i << ", " << m;
        ASSERT_EQ(dict.add(name(m.c_str())), entries[j]) << "after " << i << ", " << m;
      }
    }
    EXPECT_EQ(dict.getCount(), count);
    EXPECT_EQ(dict.getBucketCount(), 15);
    if (round == 0)
      dict.add(name("%chainBound"))->bind(TypeS32, &bound);
    dict.remove(entries[1]);
    EXPECT_EQ(dict.lookup(name("%chain1")), nullptr);
    EXPECT_STREQ(dict.getVariable(name("%chain2")), "%chain2");
    EXPECT_EQ(dict.getCount(), count - 1 + (round == 0 ? 1 : 0));
    dict.reset();
    EXPECT_EQ(dict.getCount(), 0);
    EXPECT_EQ(dict.lookup(name("%chain2")), nullptr);
    EXPECT_EQ(dict.lookup(name("%chainBound")), nullptr);
  }
  EXPECT_EQ(bound, 5);
}

TEST_F(ConsoleVariables, LocalsLiveInTheInnermostFrameAndFrameRefsShareThem)
{
  gEvalState.pushFrame(name("outer"), nullptr);
  Con::setLocalVariable("x", "outerValue");
  EXPECT_STREQ(gEvalState.getCurrentFrame()->getVariable(name("%x")), "outerValue");

  gEvalState.pushFrame(name("inner"), nullptr);
  EXPECT_EQ(gEvalState.getCurrentFrame()->lookup(name("%x")), nullptr);
  gEvalState.popFrame();

  gEvalState.pushFrameRef(0);
  Con::setLocalVariable("%y", "shared");
  gEvalState.popFrame();
  EXPECT_STREQ(gEvalState.getCurrentFrame()->getVariable(name("%y")), "shared");
  EXPECT_STREQ(gEvalState.getCurrentFrame()->getVariable(name("%x")), "outerValue");
  gEvalState.popFrame();

  LineCapture capture;
  Con::setLocalVariable("z", "nowhere");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Error);
}

// What heldFrameRead saw of its caller's frame.
namespace {
std::string gHeldSeen;
std::string entryText(VariableEntry *entry) { return entry ? entry->getStringValue() : "<none>"; }
} // namespace

// Reads or writes the caller's frame by name in the way argv[1] names.
ConsoleFunction(heldFrameRead, void, 2, 2, "(way)")
{
  VariableDictionary *frame = gEvalState.getCurrentFrame();
  const std::string way = argv[1];
  if (way == "lookup") {
    gHeldSeen = entryText(frame->lookup(name("%p"))) + " " + entryText(frame->lookup(name("%l")));
  } else if (way == "getVariable") {
    gHeldSeen = std::string(frame->getVariable(name("%p"))) + " " + frame->getVariable(name("%l"));
  } else if (way == "setVariable") {
    frame->setVariable(name("%p"), "set");
  } else if (way == "setLocal") {
    Con::setLocalVariable("l", "local");
  } else if (way == "export") {
    LineCapture capture;
    frame->exportVariables("%*", nullptr, false);
    for (const std::string &line : capture.lines())
      gHeldSeen += line + "|";
  } else if (way == "tab") {
    const char *found = frame->tabComplete("%g", 2, true);
    gHeldSeen = found ? found : "<none>";
  } else if (way == "delete") {
    frame->deleteVariables("%gone");
    gHeldSeen = entryText(frame->lookup(name("%gone"))) + " " + std::to_string(frame->getCount());
  } else if (way == "count") {
    gHeldSeen = std::to_string(frame->getCount());
  }
}

// A call's frame holds its parameters and slotted locals without names until
// it is read by name: each way native code reads or writes it by name sees
// them as the slots left them, and the slots read what it wrote.
TEST_F(ConsoleVariables, NativeReadersByNameSeeTheLocalsACallHolds)
{
  struct Case {
    const char *way;
    const char *seen;
    const char *result;
  };
  const Case cases[] = {
      {"lookup", "2 loc2", "2 loc2"},
      {"getVariable", "2 loc2", "2 loc2"},
      {"setVariable", "", "set loc2"},
      {"setLocal", "", "2 local"},
      {"export", "%gone = 1;|%l = \"loc2\";|%p = 2;|%way = \"export\";|", "2 loc2"},
      {"tab", "%gone", "2 loc2"},
      {"delete", "<none> 3", "2 loc2"},
      {"count", "4", "2 loc2"},
  };
  // The parameter and the locals written by slot before the native reads
  // the frame; %gone is not read again after it.
  Con::evaluate("function heldCall(%p, %way) { %p = %p + 1; %l = \"loc\" @ %p; %gone = 1;"
                " heldFrameRead(%way); return %p SPC %l; }");
  for (const Case &c : cases) {
    gHeldSeen.clear();
    // Twice: once through a direct call, once through a call whose argument
    // is computed.
    Con::evaluate((std::string("$heldResult = heldCall(1, \"") + c.way + "\");").c_str());
    EXPECT_EQ(gHeldSeen, c.seen) << c.way;
    EXPECT_STREQ(Con::getVariable("$heldResult"), c.result) << c.way;
    gHeldSeen.clear();
    Con::evaluate((std::string("$heldResult = heldCall(0 + 1, \"") + c.way + "\");").c_str());
    EXPECT_EQ(gHeldSeen, c.seen) << c.way << " (computed argument)";
    EXPECT_STREQ(Con::getVariable("$heldResult"), c.result) << c.way << " (computed argument)";
  }
}

// A frame pushed where another was popped starts empty and at its own
// scope, whatever the one before held or shared.
TEST_F(ConsoleVariables, FramesPushedAgainStartEmpty)
{
  enum Use { FewLocals, ManyLocals, SharedOuter, LongText };
  const char *const uses[] = {"few locals", "many locals", "shared outer frame", "long text"};
  gEvalState.pushFrame(name("outer"), nullptr)->add(name("%outer"))->setStringValue("kept");
  S32 marker = 0;
  for (int use = FewLocals; use <= LongText; ++use) {
    VariableDictionary *frame = gEvalState.pushFrame(name("previous"), Namespace::global());
    const int locals = use == ManyLocals ? 12 : 3;
    if (use == SharedOuter) {
      gEvalState.popFrame();
      gEvalState.pushFrameRef(0);
      frame = gEvalState.getCurrentFrame();
    }
    const std::string text = use == LongText ? std::string(1000, 'x') : "old";
    for (int i = 0; i < locals; ++i)
      frame->add(name(("%old" + std::to_string(i)).c_str()))->setStringValue(text.c_str());
    frame->code = reinterpret_cast<CodeBlock *>(&marker);
    frame->ip = 7;
    gEvalState.popFrame();

    VariableDictionary *next = gEvalState.pushFrame(name("next"), nullptr);
    EXPECT_EQ(next->scopeName, name("next")) << uses[use];
    EXPECT_EQ(next->scopeNamespace, nullptr) << uses[use];
    EXPECT_EQ(next->code, nullptr) << uses[use];
    EXPECT_EQ(next->ip, 0u) << uses[use];
    EXPECT_EQ(next->getCount(), 0) << uses[use];
    for (int i = 0; i < locals; ++i)
      EXPECT_EQ(next->lookup(name(("%old" + std::to_string(i)).c_str())), nullptr) << uses[use] << " " << i;
    // Reused entries are empty, a parameter's is the value it is given,
    // and neither keeps a large buffer.
    VariableEntry *param = next->addParameter(name("%param"));
    param->setStringValue("Counter");
    EXPECT_EQ(next->addParameter(name("%param")), param) << uses[use];
    VariableEntry *local = next->add(name("%fresh"));
    EXPECT_STREQ(local->getStringValue(), "") << uses[use];
    EXPECT_EQ(local->ival, 0) << uses[use];
    EXPECT_EQ(local->fval, 0.0f) << uses[use];
    EXPECT_STREQ(next->getVariable(name("%param")), "Counter") << uses[use];
    EXPECT_EQ(param->ival, 0) << uses[use];
    EXPECT_LE(param->bufferLen, U32(VariableEntry::MaxReusedBuffer)) << uses[use];
    EXPECT_LE(local->bufferLen, U32(VariableEntry::MaxReusedBuffer)) << uses[use];
    EXPECT_EQ(next->getCount(), 2) << uses[use];
    gEvalState.popFrame();

    VariableDictionary *outer = gEvalState.getCurrentFrame();
    EXPECT_STREQ(outer->getVariable(name("%outer")), "kept") << uses[use];
    // Only the shared round wrote to the outer frame.
    EXPECT_EQ(outer->lookup(name("%old0")) != nullptr, use >= SharedOuter) << uses[use];
  }
  gEvalState.popFrame();
  EXPECT_EQ(gEvalState.getCurrentFrame(), nullptr);
}

// Deep call chains: every level keeps its own many locals, the chain reads
// outermost first, and after it unwinds the same depths start empty.
TEST_F(ConsoleVariables, DeepFramesKeepTheirOwnLocals)
{
  const int depth = 300, locals = 10;
  auto local = [](int i) { return name(("%deep" + std::to_string(i)).c_str()); };
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < depth; ++d) {
      VariableDictionary *frame = gEvalState.pushFrame(name(("level" + std::to_string(d)).c_str()), nullptr);
      ASSERT_EQ(frame->getCount(), 0) << "round " << round << " depth " << d;
      for (int i = 0; i < locals; ++i)
        frame->add(local(i))->setIntValue(d * 100 + i);
    }
    ASSERT_EQ(gEvalState.stack.size(), depth);
    int d = 0;
    for (VariableDictionary *frame : gEvalState.stack)
      EXPECT_EQ(frame->scopeName, name(("level" + std::to_string(d++)).c_str()));
    for (d = depth - 1; d >= 0; --d) {
      VariableDictionary *frame = gEvalState.getCurrentFrame();
      ASSERT_EQ(frame, gEvalState.stack[static_cast<U32>(d)]);
      for (int i = 0; i < locals; ++i)
        ASSERT_EQ(frame->lookup(local(i))->getIntValue(), d * 100 + i) << "depth " << d;
      gEvalState.popFrame();
    }
    EXPECT_TRUE(gEvalState.stack.empty());
  }
}

// Entries taken out of a short chain at its head, middle or newest end: the
// rest stay findable and the table keeps adding and emptying.
TEST_F(ConsoleVariables, RemovingChainedEntriesKeepsTheChainWhole)
{
  for (int removed = 0; removed < 4; ++removed) {
    VariableDictionary dict(&gEvalState);
    // Spare entries follow the ones in use.
    for (int i = 0; i < 6; ++i)
      dict.add(name(("%spare" + std::to_string(i)).c_str()));
    dict.reset();
    std::vector<VariableEntry *> entries;
    for (int i = 0; i < 4; ++i)
      entries.push_back(dict.add(name(("%rm" + std::to_string(i)).c_str())));
    dict.remove(entries[removed]);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(dict.lookup(name(("%rm" + std::to_string(i)).c_str())), i == removed ? nullptr : entries[i])
          << removed << " " << i;
    VariableEntry *added = dict.add(name("%rmNew"));
    added->setStringValue("new");
    EXPECT_EQ(dict.getCount(), 4) << removed;
    EXPECT_EQ(dict.lookup(name("%rmNew")), added) << removed;
    dict.reset();
    EXPECT_EQ(dict.lookup(name("%rmNew")), nullptr) << removed;
    for (int i = 0; i < 6; ++i)
      dict.add(name(("%again" + std::to_string(i)).c_str()))->setIntValue(i);
    EXPECT_EQ(dict.getCount(), 6) << removed;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(dict.lookup(name(("%again" + std::to_string(i)).c_str()))->getIntValue(), i) << removed;
  }
}

// A text's numbers are those of atoi and atof whether the entry is new, has
// a small buffer, or one the text fills.
TEST_F(ConsoleVariables, TextNumbersMatchTheLibraryForEveryBuffer)
{
  const std::string longWord = "w" + std::string(300, 'o'), filling(200, 'b');
  const char *const texts[] = {"Counter", "_under", "x",        "inf",      "Infinity", "nan",  "Nope",
                               "i",       "n",      "12abc",    "-7",       "1234",     "-0",   "  5",
                               "0x10",    "1e3",    "[Counter]", "",        "zz9",      "Z",    longWord.c_str()};
  const char *const before[] = {nullptr, "", "sixteen bytes ..", filling.c_str()};
  for (const char *text : texts) {
    for (const char *previous : before) {
      VariableDictionary dict(&gEvalState);
      VariableEntry *e = dict.add(name("%numbers"));
      if (previous)
        e->setStringValue(previous);
      e->setStringValue(text);
      const bool countable = std::strlen(text) <= VariableEntry::MaxNumericTextLength;
      EXPECT_STREQ(e->getStringValue(), text);
      EXPECT_EQ(e->textLen, std::strlen(text)) << text;
      EXPECT_EQ(e->getIntValue(), countable ? dAtoi(text) : 0) << text;
      const F32 expected = countable ? dAtof(text) : 0.0f;
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(e->getFloatValue())) << text;
      else
        EXPECT_EQ(e->getFloatValue(), expected) << text;
    }
  }
}

TEST_F(ConsoleVariables, UndefinedVariableWarnsOnlyWhenAsked)
{
  LineCapture capture;
  EXPECT_STREQ(Con::getVariable("$VarTest::undefinedA"), "");
  EXPECT_TRUE(capture.lines().empty());
  Con::setBoolVariable("$Con::warnUndefinedVariables", true);
  EXPECT_TRUE(Con::gWarnUndefinedVariables);
  EXPECT_STREQ(Con::getVariable("$VarTest::undefinedB"), "");
  Con::setBoolVariable("$Con::warnUndefinedVariables", false);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Warning);
  EXPECT_EQ(capture.lines()[0], " *** Accessed undefined variable '$VarTest::undefinedB'");
}

TEST_F(ConsoleVariables, BoundNativeVariablesAreTheirOnlyStorage)
{
  static bool b = false;
  static S32 i = 0;
  static F32 f = 0.0f;
  static const char *s = "";
  Con::addVariable("VarTest::boundBool", TypeBool, &b);
  Con::addVariable("$VarTest::boundInt", TypeS32, &i);
  Con::addVariable("VarTest::boundFloat", TypeF32, &f);
  Con::addVariable("VarTest::boundString", TypeString, &s);

  struct Case {
    const char *var;
    const char *set;
    const char *get;
  };
  const Case cases[] = {
      {"VarTest::boundBool", "true", "1"},     {"VarTest::boundBool", "0", "0"},
      {"VarTest::boundInt", "-12", "-12"},     {"VarTest::boundInt", "7.9", "7"},
      {"VarTest::boundFloat", "1.5", "1.5"},   {"VarTest::boundString", "Hello", "Hello"},
  };
  for (const Case &c : cases) {
    Con::setVariable(c.var, c.set);
    EXPECT_STREQ(Con::getVariable(c.var), c.get) << c.var << " = " << c.set;
  }
  EXPECT_EQ(i, 7);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_STREQ(s, "Hello");

  // Native writes show through at once; number setters go through the type.
  i = 55;
  EXPECT_STREQ(Con::getVariable("VarTest::boundInt"), "55");
  VariableEntry *e = gEvalState.globalVars.lookup(name("$VarTest::boundInt"));
  ASSERT_NE(e, nullptr);
  e->setFloatValue(3.75f);
  EXPECT_EQ(i, 3);
  e->setIntValue(9);
  EXPECT_EQ(i, 9);
  EXPECT_EQ(e->getIntValue(), 9);
}

TEST_F(ConsoleVariables, DottedNamesReadObjectFields)
{
  FakeSim sim;
  FakeObject &obj = sim.add(4100, "obj");
  obj.fields["field"] = "objField";
  FakeObject &a = sim.add(4101, "a");
  a.fields["b"] = "aB";
  FakeObject &c = sim.add(4102, "c");
  c.fields["c"] = "cC";

  EXPECT_STREQ(Con::getVariable("obj.field"), "objField");
  EXPECT_STREQ(Con::getVariable("4100.field"), "objField");
  EXPECT_STREQ(Con::getVariable("obj.missing"), "");
  EXPECT_STREQ(Con::getVariable("nobody.field"), "");
  EXPECT_STREQ(Con::getVariable("obj."), "");
  // a.b.c: field b of a, then field c of the object named c.
  EXPECT_STREQ(Con::getVariable("a.b.c"), "cC");
  EXPECT_STREQ(Con::getVariable("a.b.nobody"), "");
  // "$" names never go to objects.
  Con::setVariable("$obj.field", "global");
  EXPECT_STREQ(Con::getVariable("$obj.field"), "global");
}

TEST_F(ConsoleVariables, DottedFunctionNameReadsTheGlobalVariable)
{
  Con::addCommand(nullptr, "varTest.fn", static_cast<VoidCallback>([](SimObject *, S32, const char **) {}), "", 1,
                  1);
  Con::setVariable("varTest.fn", "asVariable");
  EXPECT_STREQ(Con::getVariable("varTest.fn"), "asVariable");
}

TEST_F(ConsoleVariables, ExportWritesSortedAssignmentsAndDeleteRemovesMatches)
{
  VariableDictionary dict(&gEvalState);
  dict.setVariable(name("$Exp::b"), "two\t\"q\"");
  dict.add(name("$Exp::a"))->setIntValue(5);
  dict.add(name("$Exp::C"))->setFloatValue(0.5f);
  dict.setVariable(name("$Other"), "x");

  char pattern[] = "/tmp/kvexportXXXXXX";
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  unlink(pattern);
  std::string path = pattern;

  dict.exportVariables("$nomatch*", path.c_str(), false);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file for no match";

  dict.exportVariables("$EXP::*", path.c_str(), false);
  dict.exportVariables("$Oth?r", path.c_str(), true);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "$Exp::a = 5;\r\n$Exp::b = \"two\\t\\\"q\\\"\";\r\n$Exp::C = 0.5;\r\n$Other = \"x\";\r\n");
  unlink(path.c_str());

  LineCapture capture;
  dict.exportVariables("$Other", nullptr, false);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "$Other = \"x\";");

  dict.deleteVariables("$exp::*");
  EXPECT_EQ(dict.lookup(name("$Exp::a")), nullptr);
  EXPECT_EQ(dict.lookup(name("$Exp::b")), nullptr);
  EXPECT_NE(dict.lookup(name("$Other")), nullptr);
  EXPECT_EQ(dict.getCount(), 1);
}

TEST_F(ConsoleVariables, ExportWritesLongValuesWhole)
{
  VariableDictionary dict(&gEvalState);
  const std::string value(5000, 'v');
  dict.setVariable(name("$Long::a"), value.c_str());
  char pattern[] = "/tmp/kvexportlongXXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  dict.exportVariables("$Long::*", pattern, false);
  std::ifstream in(pattern, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "$Long::a = \"" + value + "\";\r\n");
  unlink(pattern);
}

TEST_F(ConsoleVariables, ExportReplacesTheFileWholeThroughATemporaryOne)
{
  // Written in place, a process killed while writing leaves a cut file: the
  // new text goes to a file beside it that then takes the name, so the old
  // file (seen here through a second link) is never changed.
  VariableDictionary dict(&gEvalState);
  dict.setVariable(name("$Keep::a"), "new");
  char folder[] = "/tmp/kvexportdirXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/prefs.cs", link = std::string(folder) + "/old.cs";
  std::ofstream(path, std::ios::binary) << "$Keep::a = \"old\";\r\n";
  ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);

  dict.exportVariables("$Keep::*", path.c_str(), false);
  auto text = [](const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  EXPECT_EQ(text(path), "$Keep::a = \"new\";\r\n");
  EXPECT_EQ(text(link), "$Keep::a = \"old\";\r\n");
  EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "no temporary file is left";
  unlink(path.c_str());
  unlink(link.c_str());
  rmdir(folder);
}

TEST_F(ConsoleVariables, ExportNeverWritesThroughALinkAtItsTemporaryName)
{
  VariableDictionary dict(&gEvalState);
  dict.setVariable(name("$Keep::a"), "new");
  char folder[] = "/tmp/kvexportlinkXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/prefs.cs", victim = std::string(folder) + "/victim.txt";
  std::ofstream(victim, std::ios::binary) << "outside";
  ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
  {
    LineCapture capture;
    dict.exportVariables("$Keep::*", path.c_str(), false);
    EXPECT_TRUE(capture.contains("Unable to open file '" + path + " for writing: '" + path +
                                 ".tmp' is a link or not a plain file."));
  }
  std::ifstream in(victim, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "outside");
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  unlink((path + ".tmp").c_str());
  unlink(victim.c_str());
  rmdir(folder);
}

TEST_F(ConsoleVariables, ExportToUnwritablePathReportsError)
{
  VariableDictionary dict(&gEvalState);
  dict.setVariable(name("$Unw"), "x");
  LineCapture capture;
  dict.exportVariables("$Unw", "/nonexistent-dir/out.cs", false);
  EXPECT_TRUE(capture.contains("Unable to open file '/nonexistent-dir/out.cs for writing."));
}

// A kept entry must never outlive its variable: each read sees what a plain
// read by name would, through sets, removal (and the entry's reuse by
// another name), binding and the table's growth into buckets.
TEST_F(ConsoleVariables, CachedReadsSeeWhatReadsByNameSee)
{
  // Earlier runs of the case leave their variables (one of them bound).
  gEvalState.globalVars.deleteVariables("$VarTest::*");
  Con::CachedVariable cached("$VarTest::cached");
  EXPECT_STREQ(cached.get(), "");
  EXPECT_EQ(cached.getInt(7), 7) << "no variable yet";
  Con::setIntVariable("VarTest::cached", 12);
  EXPECT_EQ(cached.getInt(7), 12) << "made after the first read";
  Con::setVariable("$VARTEST::Cached", "true");
  EXPECT_TRUE(cached.getBool());
  gEvalState.globalVars.deleteVariables("$VarTest::cach*");
  Con::setVariable("VarTest::other", "99");
  EXPECT_EQ(cached.getInt(7), 7) << "gone, its entry taken by another";
  Con::setVariable("VarTest::cached", "3");
  EXPECT_EQ(cached.getInt(7), 3);
  static S32 bound = 5;
  Con::addVariable("VarTest::cached", TypeS32, &bound);
  bound = 9;
  EXPECT_EQ(cached.getInt(), 9);
  for (S32 i = 0; i < 300; ++i)
    Con::setIntVariable(("VarTest::filler" + std::to_string(i) + "x").c_str(), i);
  bound = 4;
  EXPECT_EQ(cached.getInt(), 4) << "after the table grew";
  EXPECT_STREQ(cached.get(), Con::getVariable("VarTest::cached"));
  gEvalState.globalVars.deleteVariables("$VarTest::*");
}
