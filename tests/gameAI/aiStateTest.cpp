/*
 * Drives an AIState through two small state machines whose nodes are answered by console scripts.
 * Run calls the current node's script functions; a script's Update picks an exit through
 * TestReturnValue, which writes it into the state's tracker, and Run then stays, moves to another
 * node or finishes. The scripts append each call to $log, so the tests can compare the exact order
 * of calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "aiTestSupport.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/scriptObject.h"
#include "game/AI/State/aiStructures.h"
#include "game/AI/aiMan.h"
#include "game/Utilities/Exception.h"
#include "xmlTestSupport.h"

using KVG::AIState;

namespace {

// The console function gets only script arguments, so it reaches the tracker of the running test
// through this pointer. It is set in SetUp and null between tests.
KVG::StateTracker *gTracker = nullptr;

// Idle: 0 Walk, 1 THIS, 2 STATE COMPLETE. Walk: 0 Idle. The scripts log
// their calls and answer the exit held in $exit<Node>.
const char *const kSettings = "<ai_manager><states><Idle/><Walk/><Quiet/></states>"
                              "<state_machines><wander>"
                              "<state><node>Idle</node><exit>Walk</exit><exit>THIS</exit>"
                              "<exit>STATE COMPLETE</exit></state>"
                              "<state><node>Walk</node><exit>Idle</exit></state>"
                              "</wander><hush><state node=\"Quiet\" exit=\"STATE COMPLETE\"/></hush></state_machines>"
                              "<pathing_grids/><actions><move><priority>3</priority><displace>0</displace></move>"
                              "<plain/></actions><components/></ai_manager>";

// Idle logs the id it is handed, which shows that the scripts receive the owner. Walk's Update
// requests an exit only if $exitWalk holds something, so a test can have it leave the tracker
// untouched. Quiet has no functions at all.
const char *const kScripts =
    "function AISMN_Idle::OnEnter(%this, %ai) { $log = $log @ \"enter Idle \" @ %ai @ \";\"; }"
    "function AISMN_Idle::OnExit(%this, %ai) { $log = $log @ \"exit Idle;\"; }"
    "function AISMN_Idle::Update(%this, %ai) { $log = $log @ \"update Idle;\"; TestReturnValue($exitIdle); }"
    "function AISMN_Walk::OnEnter(%this, %ai) { $log = $log @ \"enter Walk;\"; }"
    "function AISMN_Walk::OnExit(%this, %ai) { $log = $log @ \"exit Walk;\"; }"
    "function AISMN_Walk::Update(%this, %ai) { $log = $log @ \"update Walk;\"; if ($exitWalk !$= \"\") TestReturnValue($exitWalk); }";

class AIStateTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    doc = ParseText(kSettings, sink);
    KVG::AIMan::GetSingleton()->LoadFromXML(doc->GetTopElement());
    Con::evaluate(kScripts);
    // Script variables outlive a test, since the console runs for the whole binary.
    Con::setVariable("log", "");
    owner = new ScriptObject;
    // Registration gives the owner the id that the scripts log.
    ASSERT_TRUE(owner->registerObject());
    state.SetOwner(owner);
    gTracker = &state.GetTracker();
  }
  void TearDown() override
  {
    // Cleared because the state it points into dies with the fixture.
    gTracker = nullptr;
    owner->deleteObject();
    KVG::AIMan::GetSingleton()->Clear();
  }
  // Returns the calls logged since the last read and empties the log, so each check sees only its
  // own step. The text is copied before the variable is reset.
  std::string Log()
  {
    std::string log = Con::getVariable("log");
    Con::setVariable("log", "");
    return log;
  }

  RecordingSink sink;
  std::unique_ptr<KVG::XMLDocument> doc;
  ScriptObject *owner = nullptr;
  AIState state;
};

} // namespace

// The argument counts include the function's own name, so 2 and 2 mean exactly one argument,
// argv[1]. Outside a test the call does nothing.
ConsoleFunction(TestReturnValue, void, 2, 2, "")
{
  if (gTracker)
    gTracker->SetRequestedExit(dAtoi(argv[1]));
}

TEST_F(AIStateTest, ExitProtocol)
{
  // The exit is an index into the node's own exit list, with -1 for none, whereas stateAfter is
  // the index of a node in the machine.
  struct Case {
    const char *what;
    S32 exit;
    bool finished;
    S32 stateAfter;
    const char *log;
  };
  const Case cases[] = {
      {"stay", -1, false, 0, "update Idle;"},
      {"THIS stays without OnExit", 1, false, 0, "update Idle;"},
      {"10001 ends the machine", 10001, true, 0, "update Idle;exit Idle;"},
      {"STATE COMPLETE ends the machine", 2, true, 0, "update Idle;exit Idle;"},
      {"an exit to another node", 0, false, 1, "update Idle;exit Idle;enter Walk;"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Binding the machine again restarts it, so every case begins by entering Idle although the
    // state object is reused.
    state.SetStateMachine("wander");
    ASSERT_TRUE(state.GetStateMachine());
    // The first Run enters and updates without leaving, so the second shows the effect of the
    // case's exit alone.
    Con::setIntVariable("exitIdle", -1);
    EXPECT_FALSE(state.Run(0.5f));
    const std::string id = std::to_string(owner->getId());
    EXPECT_EQ(Log(), "enter Idle " + id + ";update Idle;");
    // A marker value that shows whether the scratch values survive the second Run.
    state.SetStateVariable(1, 7.0f);
    Con::setIntVariable("exitIdle", c.exit);
    EXPECT_EQ(state.Run(0.25f), c.finished);
    // A move calls OnExit and the new node's OnEnter within the same Run; the new node's first
    // Update waits for the next one.
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(state.GetTracker().GetStateIndex(), c.stateAfter);
    if (c.finished) {
      // A finished machine is back at its start: the index is 0, and another Run would have to
      // enter the node again.
      EXPECT_TRUE(state.GetTracker().NeedsEnter());
      EXPECT_EQ(state.GetStateVariableCount(), 0);
    } else if (c.stateAfter != 0) {
      // A new node gets its scratch values fresh.
      EXPECT_EQ(state.GetStateVariable(1), -1.0f);
      EXPECT_EQ(state.GetStateVariableCount(), 2);
    } else {
      // Staying keeps the marker, even through THIS. The clock below reads 0.25 and not 0.75, as
      // the first Run's 0.5 does not count.
      EXPECT_EQ(state.GetStateVariable(1), 7.0f);
      // OnEnter started the clock at 0.
      EXPECT_FLOAT_EQ(state.GetTracker().GetTimeInState(), 0.25f);
    }
  }
}

TEST_F(AIStateTest, ReachedNodeKeepsTheExitThatLedThere)
{
  // Walk never sets its own exit: it leaves through the 0 it was reached by.
  state.SetStateMachine("wander");
  Con::setIntVariable("exitIdle", 0);
  // With this empty, Walk's Update never calls TestReturnValue, so the 0 that Idle requested is
  // still in the tracker. In Walk's own list 0 means Idle.
  Con::setVariable("exitWalk", "");
  EXPECT_FALSE(state.Run(0.1f));
  EXPECT_EQ(state.GetTracker().GetStateIndex(), 1);
  // Throws away the calls of the first Run so that the next check starts clean.
  Log();
  EXPECT_FALSE(state.Run(0.1f));
  EXPECT_EQ(Log(), "update Walk;exit Walk;enter Idle " + std::to_string(owner->getId()) + ";");
  EXPECT_EQ(state.GetTracker().GetStateIndex(), 0);
}

TEST_F(AIStateTest, UnknownExitIsAnErrorWithTheCallChain)
{
  state.SetStateMachine("wander");
  Con::setIntVariable("exitIdle", -1);
  state.Run(0.1f);
  // Idle has exits 0 to 2, so 7 names none of them, and it isn't the special 10001 either.
  Con::setIntVariable("exitIdle", 7);
  try {
    state.Run(0.1f);
    FAIL() << "no error";
  } catch (KVG::Exception *e) {
    EXPECT_EQ(e->GetCode(), 1);
    // The function reported is the outer Run, while the call stack also holds the machine's
    // Update.
    EXPECT_EQ(std::string(e->GetFunction().CStr()), "KVG::AIState::Run");
    EXPECT_NE(std::string(e->GetCallStack().CStr()).find("KVG::StateMachine::Update"), std::string::npos);
    delete e;
  }
}

// Nothing requests an exit for Quiet, so the tracker keeps -1 and the STATE COMPLETE at index 0 is
// never taken.
TEST_F(AIStateTest, NodeWithoutScriptUpdateStaysForever)
{
  state.SetStateMachine("hush");
  for (int i = 0; i < 3; i++)
    EXPECT_FALSE(state.Run(1.0f));
  EXPECT_EQ(state.GetTracker().GetRequestedExit(), -1);
  EXPECT_EQ(state.GetCurrentNode()->GetName(), "Quiet");
}

TEST_F(AIStateTest, BindingAndVariables)
{
  EXPECT_TRUE(state.Run(1.0f)) << "an unbound state is finished";
  state.SetStateMachine("wander");
  state.SetStringVariable("anim", "walk");
  // An empty name leaves the binding as it was, while an unknown name or "NULL" removes it.
  state.SetStateMachine("");
  EXPECT_STREQ(state.GetStateMachineName(), "wander");
  state.SetStateMachine("nosuch");
  EXPECT_EQ(state.GetStateMachine(), nullptr);
  state.SetStateMachine("NULL");
  EXPECT_EQ(state.GetStateMachine(), nullptr);
  // A reset without a prototype keeps the strings.
  EXPECT_STREQ(state.GetStringVariable("anim"), "walk");
  EXPECT_EQ(state.GetStringVariable(nullptr), nullptr);

  state.SetStateVariable(0, 1.0f);
  state.SetStateVariable(1, 2.0f);
  // Reading past the end or below zero gives -1, the same value an unset entry has.
  EXPECT_EQ(state.GetStateVariable(5), -1.0f);
  EXPECT_EQ(state.GetStateVariable(-1), -1.0f);
  // Writing index 5 with two entries grows the list to six and fills 2 to 4 with -1. A negative
  // index, tried below, is ignored.
  state.SetStateVariable(5, 2.0f);
  EXPECT_EQ(state.GetStateVariableCount(), 6);
  for (S32 i = 2; i < 5; i++)
    EXPECT_EQ(state.GetStateVariable(i), -1.0f);
  state.SetStateVariable(-3, 9.0f);
  EXPECT_EQ(state.GetStateVariableCount(), 6);

  AIState copy;
  ScriptObject other;
  copy.SetOwner(&other);
  // Assignment copies the variables but keeps the target's own owner; the copy constructor further
  // down takes the owner over as well.
  copy = state;
  EXPECT_EQ(copy.GetTracker().GetOwner(), &other);
  EXPECT_EQ(copy.GetStateVariable(5), 2.0f);
  EXPECT_STREQ(copy.GetStringVariable("anim"), "walk");
  AIState twin(state);
  EXPECT_EQ(twin.GetTracker().GetOwner(), owner);
}

// The move action shows that its elements are read, and the plain one, which has none, shows the
// defaults. An unknown action is null, not an error.
TEST_F(AIStateTest, ActionDefinitions)
{
  KVG::AIActionDef *move = KVG::AIMan::GetSingleton()->GetAction("move");
  ASSERT_TRUE(move);
  EXPECT_EQ(move->priority, 3);
  EXPECT_FALSE(move->displace);
  KVG::AIActionDef *plain = KVG::AIMan::GetSingleton()->GetAction("plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->priority, 0);
  EXPECT_TRUE(plain->reacts && plain->pushfront && plain->displace);
  EXPECT_FALSE(plain->retained || plain->neutral || plain->toolDisabled);
  EXPECT_EQ(KVG::AIMan::GetSingleton()->GetAction("nosuch"), nullptr);
}
