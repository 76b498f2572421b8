/*
 * Drives a state machine built from XML text through recording nodes and checks what each update
 * returns, what it leaves in the tracker and which node calls it makes, in order. MakeNode is the
 * factory handed to the machines, Tick plays the part of the machine's owner for one update, and
 * Walk repeats Tick over a table of expected steps. The event log and the node cache are globals,
 * so the fixture empties the log before a test and drops the nodes after it. Errors arrive as
 * thrown Exception pointers, which the helpers move into unique_ptr so that a test can inspect and
 * free them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/Utilities/Exception.h"
#include "game/Utilities/stateMachine.h"
#include "gameTestSupport.h"
#include "kvutil/assertCapture.h"
#include "src/kvg/FileStream.h"

using KVG::Exception;
using KVG::KVString;
using KVG::StateMachine;
using KVG::StateMachineNode;
using KVG::StateTracker;

namespace {

// Node calls in the order they happen. Tick empties the log before each update, so after a Tick it
// holds that update's calls only.
std::vector<std::string> gEvents;

// A node that records what the machine asks of it; its Update returns the
// tracker's requested exit, as node behaviours do.
class TestNode : public StateMachineNode {
public:
  explicit TestNode(const char *name) : StateMachineNode(name) {}
  void OnEnter(StateTracker *) override { gEvents.push_back(std::string("enter ") + GetName().CStr()); }
  void OnExit(StateTracker *) override { gEvents.push_back(std::string("exit ") + GetName().CStr()); }
  // The event is logged before the throw, so a failing update still shows in the log. Without a
  // throw, the value returned is the one Tick put in the tracker just before; -1 picks no exit.
  S32 Update(StateTracker *tracker) override
  {
    gEvents.push_back(std::string("update ") + GetName().CStr());
    if (throws)
      throw KVG::NewException("TestNode::Update", "test", 9, "node failed", 16);
    return tracker->GetRequestedExit();
  }
  // Read on every Update, so a test can switch a node to failing and back through gNodes between
  // ticks.
  bool throws = false;
};

// Owns the nodes; the machines get raw pointers from MakeNode. Tests also use it to reach a node
// by name.
std::map<std::string, std::unique_ptr<TestNode>> gNodes;

// Asking twice for one name gives the same node, so a test can compare pointers with gNodes. A
// name outside the list gives nullptr, which the load turns into the "does not exist" error.
StateMachineNode *MakeNode(const KVString &name)
{
  static const char *const known[] = {"Idle", "Move", "Rest", "Loop"};
  for (const char *k : known)
    if (name == k) {
      auto &node = gNodes[k];
      if (!node)
        node = std::make_unique<TestNode>(k);
      return node.get();
    }
  return nullptr;
}

// Idle: 0 Move, 1 THIS, 2 STATE COMPLETE. Move: 0 Idle, 1 Rest. Rest (in
// attribute form): 0 STATE COMPLETE.
const char *const kWalk = "<walk>"
                          "<state><node>Idle</node><exit>Move</exit><exit>THIS</exit>"
                          "<exit>STATE COMPLETE</exit><exit></exit></state>"
                          "<state><node>Move</node><exit>Idle</exit><exit>Rest</exit></state>"
                          "<state node=\"Rest\" exit=\"STATE COMPLETE\"/>"
                          "</walk>";

// The fixture's machine starts without states; a test fills it through Load or AddState, or leaves
// it empty.
class StateMachineTest : public ::testing::Test {
protected:
  void SetUp() override { gEvents.clear(); }
  void TearDown() override { gNodes.clear(); }

  // A machine loaded from the text; the exception of a failed load is kept.
  void Load(const char *text)
  {
    doc = ParseText(text, sink);
    // A fatal assertion in a helper returns from the helper only, so the test body goes on after a
    // parse failure here.
    ASSERT_TRUE(sink.alerts.empty() && sink.errors.empty()) << text;
    try {
      machine.LoadFromXML(doc->GetTopElement());
    } catch (Exception *e) {
      // Takes ownership of the thrown record. Tests that expect a good load assert that this stays
      // null.
      failure.reset(e);
    }
  }

  // Declared before doc because parsed elements keep a pointer to their sink: members are
  // destroyed in reverse order, so the document goes first.
  RecordingSink sink;
  std::unique_ptr<KVG::XMLDocument> doc;
  StateMachine machine{MakeNode};
  std::unique_ptr<Exception> failure;
};

// A tick of the owner: the node picks an exit, the machine runs, and a state
// index result is handed to SetState.
S32 Tick(StateMachine &machine, StateTracker &tracker, S32 exit)
{
  // Must come before Update, since the node reads the requested exit from the tracker while the
  // machine runs.
  tracker.SetRequestedExit(exit);
  gEvents.clear();
  const S32 result = machine.Update(&tracker);
  // These two results are not state indices. On completion the machine has already put the tracker
  // back to state 0 with needs-enter set, and handing the result to SetState would overwrite that.
  if (result != StateMachine::kNoChange && result != StateMachine::kCompleted)
    tracker.SetState(result);
  return result;
}

std::string Join(const std::vector<std::string> &events)
{
  std::string out;
  for (const std::string &e : events)
    out += (out.empty() ? "" : ", ") + e;
  return out;
}

// Throws the record of the call or fails.
template <class F> std::unique_ptr<Exception> Thrown(F call)
{
  // The machine throws pointers, so the handler catches Exception * and the returned unique_ptr
  // frees the record. When nothing is thrown the test is marked failed but goes on with nullptr,
  // which is why the loops assert on the result before using it.
  try {
    call();
  } catch (Exception *e) {
    return std::unique_ptr<Exception>(e);
  }
  ADD_FAILURE() << "nothing thrown";
  return nullptr;
}

// One tick of a table. For example {0, 1, 1, false, "update Idle, exit Idle, enter Move"} says
// that Idle picks its exit 0, the machine returns state 1, and the tracker then stands in state 1
// with nothing left to enter.
struct Step {
  S32 exit;          // what the current node's Update picks
  S32 result;        // what the machine's Update gives
  S32 index;         // the tracker's state index afterwards
  bool needsEnter;   // the tracker's needs-enter afterwards
  const char *events;
};

// Steps share one tracker, so each starts from the state the previous one left. The checks are not
// fatal: one wrong step is reported with its index and the later ones still run.
void Walk(StateMachine &machine, StateTracker &tracker, const std::vector<Step> &steps)
{
  for (size_t i = 0; i < steps.size(); i++) {
    const Step &s = steps[i];
    EXPECT_EQ(Tick(machine, tracker, s.exit), s.result) << "step " << i;
    EXPECT_EQ(tracker.GetStateIndex(), s.index) << "step " << i;
    EXPECT_EQ(tracker.NeedsEnter(), s.needsEnter) << "step " << i;
    EXPECT_EQ(Join(gEvents), s.events) << "step " << i;
  }
}

} // namespace

TEST_F(StateMachineTest, WalkThroughTheNodesAndExits)
{
  Load(kWalk);
  ASSERT_EQ(failure, nullptr) << failure->GetInnermostMessage().CStr();
  EXPECT_STREQ(machine.GetName().CStr(), "walk");
  // Fatal, because the next line reads state 0.
  ASSERT_EQ(machine.GetStateCount(), 3);
  EXPECT_EQ(machine.GetState(0)->exits.size(), 3u); // the empty exit is ignored

  StateTracker tracker;
  tracker.Reset();
  const S32 done = StateMachine::kCompleted, stay = StateMachine::kNoChange;
  // Exit numbers are positions in the current state's own exit list, not state indices: exit 1
  // means THIS in Idle but leads to Rest, state 2, from Move. A change of state runs the old
  // node's exit and the new node's enter within the same tick, so the tick after it starts with an
  // update alone.
  Walk(machine, tracker,
       {
           {-1, stay, 0, false, "enter Idle, update Idle"},
           {1, stay, 0, false, "update Idle"},              // THIS: no exit
           {0, 1, 1, false, "update Idle, exit Idle, enter Move"},
           {-1, stay, 1, false, "update Move"},
           {0, 0, 0, false, "update Move, exit Move, enter Idle"},
           {0, 1, 1, false, "update Idle, exit Idle, enter Move"},
           {1, 2, 2, false, "update Move, exit Move, enter Rest"},
           {0, done, 0, true, "update Rest, exit Rest"},
           // Completed: the tracker starts over in state 0.
           {-1, stay, 0, false, "enter Idle, update Idle"},
           {2, done, 0, true, "update Idle, exit Idle"},
       });
  // After completion the index is 0 again, so the current node is Idle even though it has not been
  // re-entered yet.
  EXPECT_EQ(machine.GetCurrentNode(&tracker), gNodes["Idle"].get());
}

TEST_F(StateMachineTest, SavedTrackerResumesWhereItStood)
{
  TempFolder folder;
  Load(kWalk);
  StateTracker tracker;
  // Two ticks bring the tracker to state 1 with Move already entered, which is the position the
  // record has to preserve.
  Walk(machine, tracker, {{-1, -1, 0, false, "enter Idle, update Idle"}, {0, 1, 1, false,
                                                                         "update Idle, exit Idle, enter Move"}});
  tracker.SetTimeInState(2.5f);
  {
    // The stream is closed before the file is read back, so that all bytes have reached it.
    KVG::FileStream out("tracker.bin", KVG::FileStream::Write);
    EXPECT_TRUE(tracker.Save(out));
    EXPECT_TRUE(out.Close());
  }
  const std::string bytes = folder.read("tracker.bin");
  // The record is 1 + 4 + 4 + 4 = 13 bytes, with the integers stored low byte first. The explicit
  // length 9 in the expected string is needed because the literal contains zero bytes, at which a
  // plain conversion would stop.
  const F32 time = 2.5f;
  // Needs-enter 0, state 1, requested exit 0 (the one that led here), time.
  EXPECT_EQ(bytes, std::string("\0\1\0\0\0\0\0\0\0", 9) + std::string(reinterpret_cast<const char *>(&time), 4));

  StateTracker restored;
  KVG::FileStream in("tracker.bin", KVG::FileStream::Read);
  EXPECT_TRUE(restored.Load(in));
  EXPECT_EQ(restored.GetStateIndex(), 1);
  EXPECT_EQ(restored.GetTimeInState(), 2.5f);
  // The saved needs-enter is 0, so Move is updated without a second enter.
  Walk(machine, restored, {{1, 2, 2, false, "update Move, exit Move, enter Rest"},
                           {0, StateMachine::kCompleted, 0, true, "update Rest, exit Rest"}});

  // A short record changes nothing and is reported.
  folder.write("short.bin", bytes.substr(0, 6));
  // Six of the 13 bytes cover the flag, the state index and one byte of the requested exit. The
  // record holds needs-enter 0 and state 1, so the defaults checked below show that Load applies
  // nothing until it has read everything.
  StateTracker untouched;
  KVG::FileStream shortIn("short.bin", KVG::FileStream::Read);
  EXPECT_FALSE(untouched.Load(shortIn));
  EXPECT_TRUE(untouched.NeedsEnter());
  EXPECT_EQ(untouched.GetStateIndex(), 0);
}

TEST_F(StateMachineTest, TrackerRestoredBeforeEnteringEntersItsOwnState)
{
  TempFolder folder;
  Load(kWalk);
  // The record written next is needs-enter 1, state 2, requested exit -1 (four 0xff bytes) and
  // this time.
  const F32 time = 0.0f;
  folder.write("entering.bin",
               std::string("\1\2\0\0\0\xff\xff\xff\xff", 9) + std::string(reinterpret_cast<const char *>(&time), 4));
  StateTracker tracker;
  KVG::FileStream in("entering.bin", KVG::FileStream::Read);
  ASSERT_TRUE(tracker.Load(in));
  EXPECT_TRUE(tracker.NeedsEnter());
  // The entry keeps the tracker in state 2, so its exits are state 2's.
  Walk(machine, tracker, {{-1, -1, 2, false, "enter Rest, update Rest"},
                          {0, StateMachine::kCompleted, 0, true, "update Rest, exit Rest"}});
}

TEST_F(StateMachineTest, SingleStateThatOnlyStays)
{
  // THIS counts as an exit destination, so a machine that can never complete still loads. Taking
  // it runs neither exit nor enter, and the tracker stays in state 0.
  Load("<loop><state><node>Loop</node><exit>THIS</exit></state></loop>");
  ASSERT_EQ(failure, nullptr);
  StateTracker tracker;
  Walk(machine, tracker,
       {{-1, -1, 0, false, "enter Loop, update Loop"}, {0, -1, 0, false, "update Loop"}, {0, -1, 0, false,
                                                                                           "update Loop"}});
}

TEST_F(StateMachineTest, BadDefinitionsAreRefused)
{
  // code and line are those stored in the exception. statesKept counts the states added before the
  // failure: they stay in the machine. The name attribute in the second case is refused because
  // attributes are children and come first, before the state is reached. Exit names are checked
  // after all states are added, so the "move" case keeps both of its states.
  struct Case {
    const char *xml;
    S32 code, line;
    const char *message;
    S32 statesKept;
  } cases[] = {
      {"<m><state><node>Idle</node><exit>THIS</exit></state><other/></m>", 14, 243,
       "Cannot add state to state machine. The XML block is not of type <state>", 1},
      {"<m name=\"x\"><state><node>Idle</node><exit>THIS</exit></state></m>", 14, 243,
       "Cannot add state to state machine. The XML block is not of type <state>", 0},
      {"<m><state><exit>THIS</exit></state></m>", 15, 255, "Cannot locate state's name in XML.", 0},
      {"<m><state><node>Fly</node><exit>THIS</exit></state></m>", 15, 264,
       "Supplied state machine node 'Fly' does not exist.", 0},
      {"<m><state><node>Idle</node><exit></exit><exit/></state></m>", 15, 285,
       "State 'Idle' in xml does not contain any exit destinations. State machine is infinite, and thus invalid.", 0},
      // Exits are matched by case, and exits never taken are checked too.
      {"<m><state><node>Idle</node><exit>THIS</exit><exit>move</exit></state>"
       "<state><node>Move</node><exit>Idle</exit></state></m>",
       15, 146, "State machine is invalid! Missing state: move", 2},
      {"<m><state><node>Idle</node><exit>this</exit></state></m>", 15, 146,
       "State machine is invalid! Missing state: this", 1},
  };
  for (const Case &c : cases) {
    // A new machine for each case, so that states kept from one failure do not count in the next.
    StateMachine fresh(MakeNode);
    RecordingSink parseSink;
    auto parsed = ParseText(c.xml, parseSink);
    std::unique_ptr<Exception> e = Thrown([&] { fresh.LoadFromXML(parsed->GetTopElement()); });
    ASSERT_NE(e, nullptr) << c.xml;
    EXPECT_EQ(e->GetCode(), c.code) << c.xml;
    EXPECT_EQ(e->GetInnermostLine(), c.line) << c.xml;
    EXPECT_STREQ(e->GetInnermostMessage().CStr(), c.message) << c.xml;
    EXPECT_STREQ(e->GetInnermostFile().CStr(), "game/Utilities/kvg_StateMachine") << c.xml;
    EXPECT_STREQ(e->GetFunction().CStr(), "KVG::StateMachine::LoadFromXML") << c.xml;
    EXPECT_EQ(fresh.GetStateCount(), c.statesKept) << c.xml;
  }

  std::unique_ptr<Exception> e = Thrown([&] { machine.LoadFromXML(nullptr); });
  // The call stack reads from the outermost function to the one that threw.
  EXPECT_STREQ(e->GetCallStack().CStr(), "KVG::StateMachine::LoadFromXML->KVG::ValidatePointer");
  EXPECT_EQ(e->GetCode(), 2);
  e = Thrown([&] { machine.GetStateWrapper(""); });
  EXPECT_EQ(e->GetInnermostLine(), 121);
  EXPECT_STREQ(e->GetInnermostMessage().CStr(), "Invalid state node name.");
}

TEST_F(StateMachineTest, AddStateWrapsItsFailures)
{
  RecordingSink parseSink;
  auto parsed = ParseText("<state><exit>THIS</exit></state>", parseSink);
  // AddState called directly wraps the error in a second record of the same name, hence the
  // repeated entry in the call stack. The code of the inner failure is kept.
  std::unique_ptr<Exception> e = Thrown([&] { machine.AddState(parsed->GetTopElement()); });
  EXPECT_STREQ(e->GetCallStack().CStr(), "KVG::StateMachine::AddState->KVG::StateMachine::AddState");
  EXPECT_EQ(e->GetCode(), 15);
}

TEST_F(StateMachineTest, TrackersOutsideTheMachine)
{
  Load(kWalk);
  StateTracker tracker;
  // Enters Idle first, so that the tick with the bad index below shows an update without an enter.
  Tick(machine, tracker, -1);
  // The machine has states 0 to 2, so 7 is out of range. SetState itself does not check, as the
  // tracker does not know the machine.
  tracker.SetState(7);

  // Updated as if in state 0, while the other calls refuse the index.
  EXPECT_EQ(Tick(machine, tracker, 0), 1);
  EXPECT_EQ(Join(gEvents), "update Idle, exit Idle, enter Move");
  // Set again, because the tick above moved the tracker to state 1.
  tracker.SetState(7);
  struct Case {
    const char *function;
    S32 line;
    std::function<void()> call;
  } cases[] = {
      {"KVG::StateMachine::EndState", 392, [&] { machine.EndState(&tracker); }},
      {"KVG::StateMachine::GetCurrentNode", 429, [&] { machine.GetCurrentNode(&tracker); }},
      {"KVG::StateMachine::Update", 307, [&] { machine.Update(nullptr); }},
      {"KVG::StateMachine::EndState", 385, [&] { machine.EndState(nullptr); }},
      {"KVG::StateMachine::GetCurrentNode", 422, [&] { machine.GetCurrentNode(nullptr); }},
  };
  for (const Case &c : cases) {
    std::unique_ptr<Exception> e = Thrown(c.call);
    ASSERT_NE(e, nullptr) << c.function;
    EXPECT_STREQ(e->GetFunction().CStr(), c.function);
    EXPECT_EQ(e->GetLine(), c.line) << c.function;
    EXPECT_EQ(e->GetCode(), 1) << c.function;
  }

  // Here Update has no state 0 to fall back on, so it refuses the same index 7 that it accepted
  // above.
  StateMachine empty(MakeNode);
  std::unique_ptr<Exception> e = Thrown([&] { empty.Update(&tracker); });
  EXPECT_EQ(e->GetLine(), 318);
  EXPECT_STREQ(e->GetMessage().CStr(), "StateTracker contains an invalid state index.");
}

TEST_F(StateMachineTest, EndStateRunsOnlyTheExit)
{
  Load(kWalk);
  StateTracker tracker;
  // Idle is entered and left within this first tick, which already puts the tracker in state 1.
  Tick(machine, tracker, 0);
  tracker.SetState(1);
  gEvents.clear();
  machine.EndState(&tracker);
  EXPECT_EQ(Join(gEvents), "exit Move");
  // EndState calls the node's exit and leaves the tracker's index as it was.
  EXPECT_EQ(tracker.GetStateIndex(), 1);
}

TEST_F(StateMachineTest, NodeFailuresAreWrapped)
{
  Load(kWalk);
  StateTracker tracker;
  // The entry succeeds first, so the failure that follows comes from a plain update.
  Tick(machine, tracker, -1);
  gNodes["Idle"]->throws = true;
  std::unique_ptr<Exception> e = Thrown([&] { Tick(machine, tracker, -1); });
  // The machine adds its own name in front of the node's and keeps the node's code, 16.
  EXPECT_STREQ(e->GetCallStack().CStr(), "KVG::StateMachine::Update->TestNode::Update");
  EXPECT_EQ(e->GetCode(), 16);
  // Switched off so that the next tick gets past the node's Update to the check of its exit.
  gNodes["Idle"]->throws = false;

  // An exit the state does not have is refused.
  e = Thrown([&] { Tick(machine, tracker, 3); });
  // Idle keeps three exits, the empty one being dropped, so 0 to 2 exist and 3 is the first number
  // out of range.
  EXPECT_EQ(e->GetCode(), 1);
  EXPECT_STREQ(e->GetFunction().CStr(), "KVG::StateMachine::Update");
}

TEST_F(StateMachineTest, UnvalidatedExitToNoStateGivesItsPosition)
{
  RecordingSink parseSink;
  auto parsed = ParseText("<state><node>Idle</node><exit>THIS</exit><exit>Nowhere</exit></state>", parseSink);
  // AddState does not check that exits lead to a state; LoadFromXML does that after the last one.
  // This is how the unknown name gets in.
  machine.AddState(parsed->GetTopElement());
  StateTracker tracker;
  Tick(machine, tracker, -1);
  EXPECT_EQ(Tick(machine, tracker, 1), 1);
  // Idle is exited but nothing is entered, since only state 0 exists. Tick then stores the
  // returned 1 in the tracker.
  EXPECT_EQ(Join(gEvents), "update Idle, exit Idle");
  EXPECT_EQ(tracker.GetStateIndex(), 1);
}

TEST(StateMachineNode, DeletingANodeInUseWarnsWithoutThrowing)
{
  // Collects assertion messages so that the test can count and compare them.
  ScopedAssertCapture asserts;
  auto node = std::make_unique<TestNode>("Idle");
  node->AddUse();
  EXPECT_TRUE(node->IsInUse());
  // The destructor reports the remaining use and still finishes.
  EXPECT_NO_THROW(node.reset());
  ASSERT_EQ(asserts.messages().size(), 1u);
  EXPECT_EQ(asserts.messages()[0], "Cannot delete StateMachineNode because it is still in use.");

  auto unused = std::make_unique<TestNode>("Move");
  // Balanced uses: the count is back at zero when the node is deleted, so no second message
  // appears.
  unused->AddUse();
  unused->RemoveUse();
  unused.reset();
  EXPECT_EQ(asserts.messages().size(), 1u);
}
