/*
 * Checks how native functions and methods registered with the console are bound, counted, called
 * and turned into text. Callbacks are registered at file scope through ConsoleFunction and
 * ConsoleRegistration objects, and one test adds more while it runs. The tests call them by name
 * through Con::executeFunction or, with an object, through Con::execute, then compare the returned
 * text, the captured log lines and the globals that the callbacks write. A test that reads a call
 * counter sets it to zero first, because the counters live as long as the program.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "console/core/consoleRegistration.h"
#include "consoleTestUtil.h"
#include "core/stringTable.h"

namespace {
S32 gRegEchoCalls = 0;
S32 gRegMethodCalls = 0;
SimObject *gLastThis = nullptr;
// Holds a copy of argv[1] rather than the pointer, as the argument text need not outlive the call.
std::string gLastId;
} // namespace

// The limits count the function name, so 2 asks for at least one script argument. A maximum of 0
// means no upper limit.
ConsoleFunction(regEcho, void, 2, 0, "")
{
  gRegEchoCalls++;
}

ConsoleFunction(regBoolTrue, bool, 1, 1, "") { return true; }
ConsoleFunction(regBoolFalse, bool, 1, 1, "") { return false; }
ConsoleFunction(regFloat, F32, 1, 1, "") { return 0.5f; }
ConsoleFunction(regInt, S32, 1, 1, "") { return -7; }
// The limits 1 and 2 make the argument optional, so argc has to be tested before argv[1] is read.
ConsoleFunction(regString, const char *, 1, 2, "") { return argc > 1 ? argv[1] : "none"; }

// Of two records with one name, the one constructed first wins.
static const char *regDupFirst(SimObject *, S32, const char **) { return "first"; }
static const char *regDupSecond(SimObject *, S32, const char **) { return "second"; }
// Static objects of one file are constructed in the order of their definitions, so swapping these
// two lines would change which callback runs.
static ConsoleRegistration gRegDup1(nullptr, "regDup", regDupFirst, "", 1, 1);
static ConsoleRegistration gRegDup2(nullptr, "regDup", regDupSecond, "", 1, 1);

// A method with one script argument: name, object and argument.
static S32 regMethod(SimObject *obj, S32 argc, const char **argv)
{
  gRegMethodCalls++;
  gLastThis = obj;
  gLastId = argv[1];
  // Returning argc lets a test read, as text, the count that reached the callback.
  return argc;
}
static ConsoleRegistration gRegMethod("RegTestClass", "regMethod", regMethod, "", 3, 3);

namespace {
struct ConsoleRegistrationTest : ::testing::Test {
  ConsoleStateGuard guard;
};

// Builds argv from the arguments, so the count includes the function name: call("regInt") passes
// 1. The result may point into the console's shared buffer, so compare or copy it before the next
// call.
template <class... T> const char *call(T... args)
{
  const char *argv[] = {args...};
  return Con::executeFunction(static_cast<S32>(sizeof...(T)), argv);
}
} // namespace

TEST_F(ConsoleRegistrationTest, RecordsListNewestFirstAndBindIntoNamespaces)
{
  // The list runs from the last constructed record to the first.
  int pos = 0, pos1 = -1, pos2 = -1;
  for (ConsoleRegistration *walk = ConsoleRegistration::first; walk; walk = walk->next, ++pos) {
    if (walk == &gRegDup1)
      pos1 = pos;
    if (walk == &gRegDup2)
      pos2 = pos;
  }
  ASSERT_GE(pos1, 0);
  ASSERT_GE(pos2, 0);
  // gRegDup2 is constructed later and so stands nearer the head of the list, yet the call below
  // still reaches regDupFirst.
  EXPECT_LT(pos2, pos1);
  EXPECT_STREQ(call("regDup"), "first");

  NamespaceEntry *method = Namespace::find(StringTable->insert("RegTestClass"))->lookup(StringTable->insert("regMethod"));
  ASSERT_NE(method, nullptr);
  // The entry kind follows from the callback's signature: regMethod returns S32, so it is bound as
  // an integer callback.
  EXPECT_EQ(method->mType, NamespaceEntry::IntCallbackType);
  EXPECT_EQ(method->mMinArgs, 3);
  EXPECT_EQ(method->mMaxArgs, 3);
}

TEST_F(ConsoleRegistrationTest, TooFewArgumentsWarnWithNamespaceAndUsage)
{
  LineCapture capture;
  gRegEchoCalls = 0;
  // Only the name is passed, so argc is 1 against a minimum of 2. The callback is skipped and the
  // result is empty text, not null.
  EXPECT_STREQ(call("regEcho"), "");
  EXPECT_EQ(gRegEchoCalls, 0);
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Warning);
  // The function belongs to no named namespace, which the message prints as "(null)".
  EXPECT_EQ(capture.lines()[0], "(null)::regEcho - wrong number of arguments.");
  EXPECT_EQ(capture.lines()[1], "usage: ");

  const LogBufferEntry *entries;
  U32 count;
  Con::getLogBuffer(&entries, &count);
  ASSERT_GE(count, 2u);
  EXPECT_EQ(entries[count - 1].type, ConsoleLogEntry::Script);
  EXPECT_EQ(entries[count - 2].type, ConsoleLogEntry::Script);
  // Pairs with getLogBuffer above. The entries must be read before this call, while the buffer is
  // still locked.
  Con::unlockLogBuffer();

  // No upper limit: 30 arguments run.
  std::vector<const char *> argv(30, "x");
  argv[0] = "regEcho";
  Con::executeFunction(30, argv.data());
  EXPECT_EQ(gRegEchoCalls, 1);
}

TEST_F(ConsoleRegistrationTest, MethodCountsIncludeNameAndObject)
{
  FakeSim sim;
  FakeObject &obj = sim.add(4321, "regObj", "RegTestClass");
  LineCapture capture;
  gRegMethodCalls = 0;

  // The second element is a placeholder that Con::execute overwrites with the object's id, so the
  // array must be writable and must keep that slot free.
  const char *one[] = {"regMethod", "slot", "arg"};
  EXPECT_STREQ(Con::execute(FakeSim::asSim(obj), 3, one), "3");
  EXPECT_EQ(gRegMethodCalls, 1);
  EXPECT_EQ(gLastThis, FakeSim::asSim(obj));
  EXPECT_EQ(gLastId, "4321");
  EXPECT_STREQ(one[1], "4321") << "argv[1] receives the id";
  EXPECT_EQ(gEvalState.thisObject, nullptr) << "the previous this object comes back";

  // Four entries exceed the maximum of 3, so the counter below stays at 1.
  const char *two[] = {"regMethod", "slot", "arg", "extra"};
  EXPECT_STREQ(Con::execute(FakeSim::asSim(obj), 4, two), "");
  EXPECT_EQ(gRegMethodCalls, 1);
  EXPECT_TRUE(capture.contains("RegTestClass::regMethod - wrong number of arguments."));

  // The count of 2 covers the name and "arg" only. The object's slot is added on the way, so the
  // callback again sees 3.
  EXPECT_STREQ(Con::executeMethodV(FakeSim::asSim(obj), 2, "regMethod", "arg"), "3");
  EXPECT_EQ(gRegMethodCalls, 2);
}

TEST_F(ConsoleRegistrationTest, ResultKindsBecomeTextInOneSharedBuffer)
{
  struct Case {
    const char *fn;
    const char *text;
  };
  const Case cases[] = {{"regBoolTrue", "1"}, {"regBoolFalse", "0"}, {"regFloat", "0.5"}, {"regInt", "-7"},
                        {"regString", "none"}};
  for (const Case &c : cases)
    EXPECT_STREQ(call(c.fn), c.text) << c.fn;
  EXPECT_STREQ(call("regString", "given"), "given");

  // Both numeric results are written to the same memory. The second call therefore replaces "-7"
  // with "0.5", and the first pointer now reads "0.5" too.
  const char *first = call("regInt");
  const char *second = call("regFloat");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "0.5");
}

TEST_F(ConsoleRegistrationTest, UnknownCommandWarnsAndYieldsNothing)
{
  LineCapture capture;
  EXPECT_STREQ(call("regNoSuchFunction", "a"), "");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Warning);
  EXPECT_EQ(capture.lines()[0], "regNoSuchFunction: Unknown command.");
}

TEST_F(ConsoleRegistrationTest, ExecuteOnObjectsChecksArgcNamespaceAndMethod)
{
  FakeSim sim;
  FakeObject &plain = sim.add(4400, "regPlain");
  FakeObject &withNs = sim.add(4401, "regWithNs", "RegTestClass");
  LineCapture capture;
  gRegMethodCalls = 0;

  // With a count of 1 there is no slot for the object's id, so the call returns empty text before
  // any lookup or message.
  const char *only[] = {"regMethod"};
  EXPECT_STREQ(Con::execute(FakeSim::asSim(withNs), 1, only), "");
  EXPECT_EQ(gRegMethodCalls, 0);
  EXPECT_TRUE(capture.lines().empty());

  const char *args[] = {"regMethod", "", "x"};
  EXPECT_STREQ(Con::execute(FakeSim::asSim(plain), 3, args), "");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "Con::execute - 4400 has no namespace: regMethod");

  capture.clear();
  const char *missing[] = {"regNoSuchMethod", "", "x"};
  EXPECT_STREQ(Con::execute(FakeSim::asSim(withNs), 3, missing), "");
  EXPECT_TRUE(capture.lines().empty()) << "an unknown method is silent";
}

TEST_F(ConsoleRegistrationTest, RunTimeRegistrationOfEachKind)
{
  Con::addIntCommand(nullptr, "regRtInt", [](SimObject *, S32 argc, const char **) { return argc * 10; }, "regRtInt()",
                     1, 2);
  Con::addFloatCommand(nullptr, "regRtFloat", [](SimObject *, S32, const char **) { return 1.25f; }, "", 0, 0);
  Con::addBoolCommand("RegRtClass", "regRtBool", [](SimObject *, S32, const char **) { return true; }, "", 0, 0);
  Con::addVoidCommand(nullptr, "regRtVoid", [](SimObject *, S32, const char **) {}, "", 0, 0);

  // The callback gets the name and "a", so argc is 2 and the result is 2 * 10 = 20.
  EXPECT_STREQ(call("regRtInt", "a"), "20");
  EXPECT_STREQ(call("regRtFloat"), "1.25");
  EXPECT_STREQ(call("regRtVoid"), "");
  NamespaceEntry *b = Con::lookupNamespace("RegRtClass")->lookup(StringTable->insert("regRtBool"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mType, NamespaceEntry::BoolCallbackType);

  LineCapture capture;
  // Three entries exceed the maximum of 2. The usage text given at registration is then printed
  // after "usage: ".
  call("regRtInt", "a", "b");
  EXPECT_TRUE(capture.contains("usage: regRtInt()"));
}

TEST_F(ConsoleRegistrationTest, VariadicFunctionFormPassesTheStrings)
{
  EXPECT_STREQ(Con::executeFunctionV(2, "regString", "viaV"), "viaV");
}

TEST_F(ConsoleRegistrationTest, CallsFromOtherThreadsGoThroughTheSim)
{
  std::string result;
  {
    FakeSim sim;
    // The temporary vector lives until the end of the full expression, so argv stays valid for the
    // whole call.
    std::thread worker([&] { result = Con::executeFunction(2, std::vector<const char *>{"regString", "w"}.data()); });
    // The join must come before result and threadCalls are read, since the worker thread writes
    // them.
    worker.join();
    EXPECT_EQ(result, "posted");
    ASSERT_EQ(FakeSim::threadCalls.size(), 1u);
    EXPECT_EQ(FakeSim::threadCalls[0], "regString w");
  }
  // Without a sim the call cannot run and fails with a message.
  LineCapture capture;
  std::thread worker([&] { result = Con::executeFunction(2, std::vector<const char *>{"regString", "w"}.data()); });
  worker.join();
  EXPECT_EQ(result, "");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Error);
}
