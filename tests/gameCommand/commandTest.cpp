// The command system over a real connection pair: the button data block and
// its transfer, the state tracker's order, the dispatcher's listeners and
// answers, who may command what, and the input state machine's walk.
#include <cstdio>
#include <memory>

#include "core/bitStream.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Message/msgBuilder.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Command/cCmpCommand.h"
#include "game/Command/cmdManager.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"
#include "core/stringTable.h"
#include "objTestEnv.h"
#include "support/consoleRecorder.h"
#include "xmlTestSupport.h"

using namespace KVG;

namespace {

// What the native listener saw of its last calls.
struct Seen {
  // Raised before the hook runs, so a call is counted even if the hook removes this listener.
  S32 calls = 0;
  std::vector<U32> selection;
  S32 kind = 0;
  U32 target = 0;
  NetConnection *connection = nullptr;
  // What the listener returns to the dispatcher; false makes it refuse the order.
  bool answer = true;
  // Runs inside the listener, while the dispatcher is still walking its list. Tests use it to
  // change the listeners in mid-dispatch.
  std::function<void()> during;
} gSeen;

// Copies plain ids and values out of the request into gSeen, so a test can compare them once the
// dispatch is over. The hook runs last, after everything is recorded, and the answer is read after
// it.
bool record(CmdStateData *data, NetConnection *connection)
{
  ++gSeen.calls;
  // Only the newest call's ids are kept; without this they would pile up over several orders.
  gSeen.selection.clear();
  if (KVGameObjList *list = data->GetSelection())
    for (U32 i = 0; i < list->GetSize(); ++i) {
      U32 id = 0;
      list->GetId(i, id);
      gSeen.selection.push_back(id);
    }
  gSeen.kind = data->GetTargetKind();
  // 0 stands for "no object target", which covers both a point target and a target object that is
  // gone.
  gSeen.target = data->GetObjTarget() ? data->GetObjTarget()->getId() : 0;
  gSeen.connection = connection;
  if (gSeen.during)
    gSeen.during();
  return gSeen.answer;
}

// A second function is needed beside record because native listeners are removed by command and
// function, and its own counter shows which of the two ran.
S32 gOtherCalls = 0;
bool other(CmdStateData *, NetConnection *)
{
  ++gOtherCalls;
  return true;
}

std::string str(U32 v) { return std::to_string(v); }

// The value of a script expression.
std::string ret(const std::string &expression) { return evalScript("return " + expression + ";"); }

} // namespace

// Both sides of the command system in one process, as the game builds them.
class CommandTest : public PairTest, public ::testing::WithParamInterface<bool> {
protected:
  // The base fixture comes first because it supplies the router used on the next line. The manager
  // starts without a dispatcher or tracker; those appear when a test calls build(), so a test can
  // set up settings and script functions before that.
  void SetUp() override
  {
    PairTest::SetUp();
    mRouter->Init();
    RegisterCommandConstants();
    gSeen = Seen();
    gOtherCalls = 0;
    mManager = std::make_unique<CmdManager>();
  }

  // The manager goes before the base fixture takes down the connections. Resetting gSeen also
  // drops the hook, whose lambda captures the test by reference and must not outlive it.
  void TearDown() override
  {
    mManager->Shutdown();
    mManager.reset();
    gSeen = Seen();
    PairTest::TearDown();
  }

  // Builds both sides through the same script functions, once with true and once with false, then
  // starts the system. It can be called again after a Shutdown, which is how a table of cases gets
  // a fresh set of listeners per row.
  void build(bool start = true)
  {
    evalScript("kvgBuildCommandSystem(true); kvgBuildCommandSystem(false);");
    if (start)
      evalScript("kvgStartCommandSystem();");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(mManager->GetDispatcher());
    ASSERT_TRUE(mManager->GetTracker());
  }

  void connect(bool udp)
  {
    // A remote client plays the player's team; the in-process one has no
    // team unless a case gives it one.
    if (udp) {
      connectUdp();
      // The team is set on the server's end of the connection, since that is where an order's
      // objects are checked.
      SetConnectionTeam(mServer, OST_PLAYER);
    } else {
      connectLocal();
    }
  }

  // One game tick after the network's work.
  void tick()
  {
    // Messages are delivered before the manager updates, so an order or answer that has arrived is
    // there for this same tick.
    pump();
    mManager->Update(32.0f);
  }

  // Checks before each tick and once more after the last, so a condition that already holds costs
  // no tick. It gives up after 200 ticks, which makes false mean "did not happen", as for an order
  // that is never answered.
  bool tickUntil(const std::function<bool()> &done)
  {
    for (S32 i = 0; i < 200; ++i) {
      if (done())
        return true;
      tick();
    }
    return done();
  }

  std::string tracker(const std::string &call) { return ret("CmdStateTracker." + call); }

  // A move to a point for the given (client-side) objects, answered.
  bool order(const std::vector<U32> &ids, const char *command = "2")
  {
    // The list from the previous order is deleted first, so the name TestSel refers to one list
    // and no old ids carry over.
    evalScript("if (isObject(TestSel)) TestSel.delete(); new KVGameObjList(TestSel);");
    for (U32 id : ids)
      evalScript("TestSel.AddObject(" + str(id) + ");");
    tracker(std::string("setCommand(") + command + ")");
    tracker("setLocTarget(\"10 20 0\")");
    tracker("setSelection(TestSel)");
    // Must come before sending: tickUntil tests its condition before the first tick, so an answer
    // left from an earlier order would end the wait at once.
    tracker("clearCmdResponse()");
    tracker("sendCmdRequest()");
    // True means that an answer came, not that the order succeeded; callers read
    // cmdRequestSuccess() for that.
    return tickUntil([&] { return tracker("cmdResponseReceived()") == "1"; });
  }

  std::unique_ptr<CmdManager> mManager;
};

// Each assignment to btnRequire appends to a list instead of replacing a value, and an empty one
// is skipped: four assignments leave three requirements. The packed block is then read into one
// that already holds other values, which shows what the transfer overwrites and what it leaves
// alone.
TEST_F(CommandTest, ButtonDataKeepsEveryRequirementAndTravels)
{
  evalScript("datablock CommandData(MoveButton) { btnText = \"Move\"; btnRequire = \"HasFood\"; btnRequire = \"\";"
             " btnRequire = \"IsDay\"; btnRequire = \"CanWalk\"; btnIconEnabled = \"Icons/Move.PNG\";"
             " btnIconOffset = \"3 0\"; goldCost = 0; chance = 0.25; };");
  EXPECT_EQ(ret("MoveButton.GetReqCount()"), "3");
  EXPECT_EQ(ret("MoveButton.GetReq(0) @ \",\" @ MoveButton.GetReq(1) @ \",\" @ MoveButton.GetReq(2)"),
            "HasFood,IsDay,CanWalk");
  // An index past the end gives an empty string, not an error.
  EXPECT_EQ(ret("MoveButton.GetReq(3)"), "");
  // Reading the field back gives nothing, since the values went into the list; GetReq is the way
  // to them.
  EXPECT_EQ(ret("MoveButton.btnRequire"), "");

  CommandData *sent = dynamic_cast<CommandData *>(Sim::findObject("MoveButton"));
  ASSERT_TRUE(sent);
  U8 buffer[2048];
  BitStream out(buffer, sizeof(buffer));
  sent->packData(&out);
  // Kept to prove that unpackData reads exactly as many bits as packData wrote. A difference would
  // shift whatever follows in a shared stream.
  const S32 bits = out.getBitPosition();

  // The receiver's cost and icon y stay: only their clear flags travelled.
  CommandData received;
  received.mGoldCost = 7;
  received.mIconOffset.y = 9;
  // Must be gone after unpacking: the received list replaces the old one, so the count is 3 and
  // not 4.
  received.AddRequirement("Stale");
  BitStream in(buffer, sizeof(buffer));
  received.unpackData(&in);
  EXPECT_EQ(in.getBitPosition(), bits);
  EXPECT_FALSE(in.getErrorFlag());
  ASSERT_EQ(received.GetReqCount(), 3);
  EXPECT_STREQ(received.GetReq(2), "CanWalk");
  EXPECT_STREQ(received.mText, "Move");
  // Compared without regard to case, unlike the button's text.
  EXPECT_EQ(dStricmp(received.mIconEnabled, "Icons/Move.PNG"), 0);
  EXPECT_EQ(received.mIconOffset.x, 3);
  EXPECT_EQ(received.mIconOffset.y, 9);
  EXPECT_EQ(received.mGoldCost, 7);
  EXPECT_FLOAT_EQ(received.mChance, 0.25f);
  char error[256] = "";
  EXPECT_TRUE(received.preload(false, error)) << error;
}

// Scripts use these numbers by name, so the table pins both ends of several ranges. Values are
// compared as strings because that is how the script returns them.
TEST_F(CommandTest, ConstantsNameTheCommandsStatesAndExits)
{
  const struct {
    const char *name;
    const char *value;
  } rows[] = {{"$CSC_MOVE", "2"},      {"$CSC_REMOVECURSE", "12"}, {"$CSC_COUNT", "13"},    {"$CSC_INVALID", "14"},
              {"$CSS_EXECUTE", "4"},   {"$CSS_INVALID", "6"},      {"$CSWI_WAIT", "-1"},    {"$CSSI_EXECUTE", "3"},
              {"$CSDI_WAIT", "2"},     {"$CSTI_TARGETCOUNT", "2"}, {"$CSEI_TARGET", "2"},   {"$CSSI_SELECTCOUNT", "4"}};
  for (const auto &row : rows)
    EXPECT_EQ(ret(row.name), row.value) << row.name;
  // Before build() there is no interpreter object to call, so the result is empty, not "0".
  EXPECT_EQ(ret("CmdInterpreter.isValidCommand(1)"), "");
  build();
  // Runs one or more steps past both ends: -1, 0, 13 and 14 are refused and 1 to 12 accepted. Id 0
  // is no valid command here, although the dispatcher has a listener list for it.
  for (S32 id = -1; id <= 14; ++id)
    EXPECT_EQ(ret("CmdInterpreter.isValidCommand(" + std::to_string(id) + ")"), id >= 1 && id <= 12 ? "1" : "0")
        << id;
}

// A point and an object target exclude each other: setting one clears the other, and setting the
// same kind again replaces it. The fresh tracker answers 14 for both its command and its previous
// state.
TEST_F(CommandTest, TrackerKeepsOneTargetAndItsAnswer)
{
  build();
  TestObj *object = makeObject();
  EXPECT_EQ(tracker("getPreviousState()"), "14");
  EXPECT_EQ(tracker("getCommand()"), "14");
  tracker("setLocTarget(\"1 2 3\")");
  tracker("setLocTarget(\"4 5 6\")");
  EXPECT_EQ(tracker("getLocTarget()"), "4.000000 5.000000 6.000000");
  EXPECT_EQ(tracker("getObjTarget()"), "0");
  tracker("setObjTarget(" + str(object->getId()) + ")");
  EXPECT_EQ(tracker("getLocTarget()"), "");
  EXPECT_EQ(tracker("getObjTarget()"), str(object->getId()));
  // Two answers are joined into one string, here "1" for the object and "0" for the location.
  // Other checks below use the same shorthand.
  EXPECT_EQ(tracker("hasObjTarget()") + tracker("hasLocTarget()"), "10");
  // A target that does not exist leaves none; a list that is none keeps the selection.
  tracker("setObjTarget(999999)");
  EXPECT_EQ(tracker("hasTarget()"), "0");
  // The tracker itself serves as an object that exists but is not a list.
  tracker("setSelection(CmdStateTracker)");
  EXPECT_EQ(tracker("hasSelection()"), "0");

  // SetResponse marks the answer as received and stores its result. Clearing resets only the
  // first, hence "0" followed by "1".
  mManager->GetTracker()->SetResponse(true);
  tracker("clearCmdResponse()");
  EXPECT_EQ(tracker("cmdResponseReceived()") + tracker("cmdRequestSuccess()"), "01");
}

// Three sends, of which one arrives. The first has a target but no command, the second a command
// but no target, and both are held back. The third had an object target when it was set, so it
// goes out even though the object has since been deleted.
TEST_F(CommandTest, OrdersWithoutCommandOrTargetAreNotSent)
{
  connect(false);
  build();
  mManager->AddCmdListener(CSC_MOVE, record);
  TestObj *object = makeObject();
  tracker("setLocTarget(\"1 1 0\")");
  tracker("sendCmdRequest()");
  tracker("setCommand(2)");
  tracker("clearTarget()");
  tracker("sendCmdRequest()");
  // A target gone before the order leaves the request without one.
  tracker("setObjTarget(" + str(object->getId()) + ")");
  object->deleteObject();
  tracker("sendCmdRequest()");
  // A fixed number of ticks, because there is no event to wait for when a message should not come.
  for (S32 i = 0; i < 20; ++i)
    tick();
  // The single call is the third order, delivered with no object to aim at.
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gSeen.target, 0u);
}

// Each row: the listeners of the move command and the answer.
TEST_F(CommandTest, AnswerIsTrueOnlyWhenListenersRanAndAllSucceeded)
{
  connect(false);
  // Both functions count into the same variable, so $calls shows how many script listeners ran
  // whatever they answered.
  evalScript("function yes(%t, %l, %c) { $calls++; return 1; } function no(%t, %l, %c) { $calls++; return 0; }");
  const struct {
    const char *scripts;
    bool native;
    bool nativeAnswer;
    const char *success;
    S32 scriptCalls;
  } rows[] = {
      {"", false, true, "0", 0},             // nobody listens
      {"yes", false, true, "1", 1},          // all succeed
      {"no", true, true, "0", 1},            // one refuses, the rest still run
      {"yes yes", true, false, "0", 2},      // the native one refuses
      {"yes", true, true, "1", 1},
  };
  // Each row builds the system anew and shuts it down at the end, so listeners of one row cannot
  // answer in the next.
  for (const auto &row : rows) {
    build();
    gSeen = Seen();
    gSeen.answer = row.nativeAnswer;
    evalScript("$calls = 0;");
    // The first pass registers a name once if the row mentions it; the second registers it again
    // only for "yes yes". That row therefore has the same function listed twice, and both entries
    // run: $calls ends at 2.
    for (const std::string &name : {std::string("yes"), std::string("no")})
      for (S32 n = 0; n < 2; ++n)
        if (std::string(row.scripts).find(name) != std::string::npos &&
            (n == 0 || std::string(row.scripts) == "yes yes"))
          evalScript("CmdDispatcher.notifyOnCmdRequest(2, " + name + ");");
    if (row.native)
      mManager->AddCmdListener(CSC_MOVE, record);
    // An empty selection is still a complete order: a command and a target are enough to get it
    // sent and answered.
    ASSERT_TRUE(order({})) << row.scripts;
    EXPECT_EQ(tracker("cmdRequestSuccess()"), row.success) << row.scripts;
    EXPECT_EQ(ret("$calls"), std::to_string(row.scriptCalls)) << row.scripts;
    EXPECT_EQ(gSeen.calls, row.native ? 1 : 0) << row.scripts;
    mManager->Shutdown();
  }
}

// Removal in mid-dispatch must not upset the walk over the list, yet it takes effect at once for
// those still to be called. So record runs, other does not although it was registered when the
// order arrived, and the list is empty afterwards.
TEST_F(CommandTest, ListenersRemovedDuringADispatchGoAfterIt)
{
  connect(false);
  build();
  mManager->AddCmdListener(CSC_MOVE, record);
  mManager->AddCmdListener(CSC_MOVE, other);
  // The first removes itself and the one behind it.
  gSeen.during = [&] {
    mManager->RemoveCmdListener(CSC_MOVE, record);
    mManager->RemoveCmdListener(CSC_MOVE, other);
  };
  ASSERT_TRUE(order({}));
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gOtherCalls, 0);
  EXPECT_EQ(mManager->GetDispatcher()->GetListenerCount(CSC_MOVE), 0);
  // With nobody left to listen the order is still answered, but as a failure.
  ASSERT_TRUE(order({}));
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(tracker("cmdRequestSuccess()"), "0");

  // A script listener registered with an object is not removed without it.
  evalScript("new ScriptObject(Listener); function Listener::go(%this, %t, %l, %c) { return 1; }");
  // The entry is known by function and object together, so naming the function alone matches
  // nothing and the count stays at 1.
  evalScript("CmdDispatcher.notifyOnCmdRequest(2, go, Listener); CmdDispatcher.stopCmdRequestNotification(2, go);");
  EXPECT_EQ(mManager->GetDispatcher()->GetListenerCount(CSC_MOVE), 1);
  evalScript("CmdDispatcher.stopCmdRequestNotification(2, go, Listener);");
  EXPECT_EQ(mManager->GetDispatcher()->GetListenerCount(CSC_MOVE), 0);

  // A listener whose object is gone is not called as a global function.
  evalScript("$global = 0; function go(%t, %l, %c) { $global++; return 1; }"
             "CmdDispatcher.notifyOnCmdRequest(2, go, Listener); Listener.delete();");
  // A global function with the same name now exists, which is what a call without its object would
  // reach. The order finds no listener able to run and fails.
  ASSERT_TRUE(order({}));
  EXPECT_EQ(ret("$global"), "0");
  EXPECT_EQ(tracker("cmdRequestSuccess()"), "0");
}

// The script listener is registered first, so the native one is still waiting behind it when the
// dispatcher goes. It must not be called, and no answer is sent, so order() runs through all its
// ticks and returns false.
TEST_F(CommandTest, ADispatcherDeletedByItsListenerRunsNoFurther)
{
  connect(false);
  build();
  evalScript("function quit(%t, %l, %c) { CmdDispatcher.delete(); return 1; }");
  evalScript("CmdDispatcher.notifyOnCmdRequest(2, quit);");
  mManager->AddCmdListener(CSC_MOVE, record);
  EXPECT_FALSE(order({}));
  EXPECT_EQ(gSeen.calls, 0);
  // The manager must notice the deletion and not hand out a stale pointer.
  EXPECT_FALSE(mManager->GetDispatcher());
}

TEST_F(CommandTest, CommandIdsOutsideTheListsAreRefused)
{
  connect(false);
  build();
  // Created before the refused calls so that it catches the console lines they write.
  ConsoleRecorder lines;
  EXPECT_FALSE(mManager->GetDispatcher()->AddHandler(13, record));
  EXPECT_TRUE(lines.has("CmdDispatcher::AddHandler: command id 13 is not a command (0 to 12)"));
  EXPECT_EQ(ret("CmdDispatcher.notifyOnCmdRequest(-1, yes)"), "");
  // Neither refused registration may end up in some other command's list.
  for (S32 id = 0; id < CMD_LIST_COUNT; ++id)
    EXPECT_EQ(mManager->GetDispatcher()->GetListenerCount(id), 0);
  // The tracker does send 13, so the refusal comes from the dispatcher, as an answer the client
  // receives and not as silence.
  ASSERT_TRUE(order({}, "13"));
  EXPECT_EQ(tracker("cmdRequestSuccess()"), "0");
  EXPECT_TRUE(lines.has("CmdDispatcher: command id 13 refused"));
}

// The same order for a player's and a bandit's object, over each connection.
TEST_P(CommandTest, AClientCommandsOnlyWhatItsTeamOwns)
{
  TestObj *mine = makeObject(OST_PLAYER);
  TestObj *theirs = makeObject(OST_BANDIT);
  connect(GetParam());
  // Gives the in-process connection a team too, so both variants start under the same rule.
  SetConnectionTeam(mServer, OST_PLAYER);
  // Orders name objects by their ghosts' ids, so both ghosts must have arrived before one can be
  // built.
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(mine) && ghostOf(theirs); }));
  build();
  mManager->AddCmdListener(CSC_MOVE, record);
  ASSERT_TRUE(order({ghostOf(mine)->getId(), ghostOf(theirs)->getId()}));
  ASSERT_EQ(gSeen.calls, 1);
  // The order was given with ghost ids but the listener sees server ids, and the bandit's object
  // has been dropped while the rest of the order goes on.
  EXPECT_EQ(gSeen.selection, (std::vector<U32>{mine->getId()}));
  EXPECT_EQ(gSeen.connection, static_cast<NetConnection *>(mServer));
  EXPECT_EQ(gSeen.kind, CmdStateData::TargetLocation);

  // Only the bandit: refused whole by the server, whatever reached it.
  gSeen = Seen();
  ASSERT_TRUE(order({ghostOf(theirs)->getId()}));
  EXPECT_EQ(gSeen.calls, 0);
  EXPECT_EQ(tracker("cmdRequestSuccess()"), "0");

  // The in-process client without a team commands what it names.
  SetConnectionTeam(mServer, OST_NONE);
  gSeen = Seen();
  ASSERT_TRUE(order({ghostOf(theirs)->getId()}));
  // Only the in-process connection gets this freedom. A remote one without a team is refused, so
  // it gains nothing by having none.
  EXPECT_EQ(gSeen.calls, GetParam() ? 0 : 1);
  SetConnectionTeam(mServer, OST_PLAYER);

  // The dispatcher checks on its own what the request names.
  gSeen = Seen();
  // Built by hand with server ids and passed straight to the dispatcher, skipping the tracker and
  // the network, so that no earlier check can drop the object first.
  KVRequestCmdMsg *request = new KVRequestCmdMsg;
  // Holds a reference of the test's own across HandleMsg, released by the decRef after it.
  request->incRef();
  request->SetCommandId(CSC_MOVE);
  Point3F point(1, 2, 0);
  request->SetLocationTarget(&point);
  request->AddObjectId(mine->getId());
  request->AddObjectId(theirs->getId());
  request->SetConnection(mServer);
  // Starts here so that refusals from the orders above are not counted below.
  ConsoleRecorder lines;
  mManager->GetDispatcher()->HandleMsg(request);
  request->decRef();
  ASSERT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gSeen.selection, (std::vector<U32>{mine->getId()}));
  const std::string refusal =
      "CmdDispatcher: connection " + str(mServer->getId()) + " may not command 1 of the 2 objects of its order; "
      "they are dropped";
  EXPECT_TRUE(lines.has(refusal));

  // The same refusal again and again is one line, and its count follows
  // once an order goes through whole.
  for (int i = 0; i < 40; i++) {
    KVRequestCmdMsg *again = new KVRequestCmdMsg;
    again->incRef();
    again->SetCommandId(CSC_MOVE);
    again->SetLocationTarget(&point);
    again->AddObjectId(mine->getId());
    again->AddObjectId(theirs->getId());
    again->SetConnection(mServer);
    mManager->GetDispatcher()->HandleMsg(again);
    again->decRef();
  }
  // Forty further refusals add no line; they are only counted.
  EXPECT_EQ(lines.containing("may not command").size(), 1u);
  // An order with nothing to drop ends the run of refusals and brings out the count. That makes
  // two lines in all: the first refusal and the one with "(40 more times)".
  KVRequestCmdMsg *whole = new KVRequestCmdMsg;
  whole->incRef();
  whole->SetCommandId(CSC_MOVE);
  whole->SetLocationTarget(&point);
  whole->AddObjectId(mine->getId());
  whole->SetConnection(mServer);
  mManager->GetDispatcher()->HandleMsg(whole);
  whole->decRef();
  EXPECT_TRUE(lines.has(refusal + " (40 more times)"));
  EXPECT_EQ(lines.containing("may not command").size(), 2u);
}

// Runs the parameterised test once for each kind of connection. The plain tests of this fixture
// run once without a parameter, so they must not call GetParam().
INSTANTIATE_TEST_SUITE_P(Connections, CommandTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Udp" : "Local"; });

// The number a state's OnUpdate returns picks an exit by its position in that state's exit list.
// Select lists Wait, Drag, Target, Execute, so 2 leads to Target. The order of the exits in the
// XML must therefore match the script constants. Returning the wait value -1 stays put.
TEST_F(CommandTest, StateMachineWalksAsTheUpdatesSay)
{
  RecordingSink sink;
  XMLSettings settings(&sink);
  auto doc = ParseText("<cmdsys><states><s><name>Wait</name></s><s><name>Select</name></s><s><name>Drag</name></s>"
                       "<s><name>Target</name></s><s><name>Execute</name></s></states>"
                       "<state_machine>"
                       "<state><node>Wait</node><exit>Select</exit></state>"
                       "<state><node>Select</node><exit>Wait</exit><exit>Drag</exit><exit>Target</exit>"
                       "<exit>Execute</exit></state>"
                       "<state><node>Drag</node><exit>Select</exit><exit>Execute</exit><exit>Wait</exit></state>"
                       "<state><node>Target</node><exit>Select</exit><exit>Execute</exit></state>"
                       "<state><node>Execute</node><exit>Select</exit><exit>Drag</exit><exit>Target</exit></state>"
                       "</state_machine></cmdsys>",
                       sink);
  // Settings and state functions are in place before build(), since the machine is expected to
  // exist as soon as it returns.
  ASSERT_TRUE(settings.AddDocument(*doc));
  evalScript("$next = -1; $entered = \"\";"
             "function Wait::OnUpdate(%s) { return $next; }   function Select::OnUpdate(%s) { return $next; }"
             "function Target::OnUpdate(%s) { return $next; } function Execute::OnUpdate(%s) { return $next; }"
             "function Wait::OnEnter(%s) { $entered = $entered @ \"W\"; }"
             "function Target::OnEnter(%s) { $entered = $entered @ \"T\"; }"
             "function Execute::OnEnter(%s) { $entered = $entered @ \"E\"; }");
  build();
  ASSERT_TRUE(mManager->GetStateMachine());
  const struct {
    const char *next;
    S32 state;
    S32 previous;
  } steps[] = {
      {"$CSWI_WAIT", CSS_WAIT, 14},        {"$CSWI_SELECT", CSS_SELECT, CSS_WAIT},
      {"$CSSI_TARGET", CSS_TARGET, CSS_SELECT}, {"$CSTI_TARGET", CSS_TARGET, CSS_SELECT},
      {"$CSTI_EXECUTE", CSS_EXECUTE, CSS_TARGET}, {"$CSEI_SELECT", CSS_SELECT, CSS_EXECUTE},
  };
  // One update makes one move: the current state's function returns $next, and the new state shows
  // right after. In the fourth step Target returns its own "stay" value, so both the state and the
  // previous state keep their values.
  for (const auto &step : steps) {
    evalScript(std::string("$next = ") + step.next + ";");
    mManager->Update(32.0f);
    EXPECT_EQ(tracker("isInState(" + std::to_string(step.state) + ")"), "1") << step.next;
    EXPECT_EQ(tracker("getPreviousState()"), std::to_string(step.previous)) << step.next;
  }
  // Target appears once although the machine spent two updates in it, so staying does not enter
  // again. Select has no OnEnter here and leaves no letter.
  EXPECT_EQ(ret("$entered"), "WTE");

  // A state that deletes itself, or the tracker, from its own update: the
  // machine goes on without touching either.
  evalScript("function Select::OnUpdate(%s) { %s.delete(); return $CSSI_TARGET; }");
  // The walk above ended in Select, so this update runs the new function. Its returned exit is
  // still followed after the object is gone.
  mManager->Update(32.0f);
  EXPECT_EQ(ret("isObject(Select)"), "0");
  EXPECT_EQ(tracker("isInState(" + std::to_string(CSS_TARGET) + ")"), "1");
  evalScript("function Target::OnUpdate(%s) { CmdStateTracker.delete(); return $CSTI_SELECT; }");
  mManager->Update(32.0f);
  EXPECT_EQ(ret("isObject(CmdStateTracker)"), "0");
  // One more update with no tracker at all must simply return.
  mManager->Update(32.0f);
}

// ---- the command component ------------------------------------------------------------------

class CommandComponentTest : public ObjTest {
protected:
  // A fatal failure in here keeps the test body from running, so the tests use mData and mCommand
  // without checking them.
  void SetUp() override
  {
    ObjTest::SetUp();
    // Comes before CreateComponentFromData, which needs the component type to be known.
    CCmpCommand::RegisterComponent(mObjects);
    // addCommand opens a new slot and pushCommand appends to the latest one. "MoveCmd 3 1" gives
    // button index 3 and a disabled tool; without the numbers they are -1 and 0. The unknown
    // NoSuchCmd leaves no slot, so two remain, each a list of two.
    evalScript("datablock CommandData(MoveCmd) { chance = 1; }; datablock CommandData(AttackCmd) { chance = 3; };"
               "datablock CommandData(HalfA) { chance = 0.5; }; datablock CommandData(HalfB) { chance = 0.5; };"
               "datablock CCmpCommandData(SettlerCommands) { addCommand = \"MoveCmd 3 1\"; pushCommand = \"AttackCmd\";"
               " addCommand = \"HalfA\"; pushCommand = \"HalfB\"; addCommand = \"NoSuchCmd 1\"; };");
    mData = dynamic_cast<CCmpCommandData *>(Sim::findObject("SettlerCommands"));
    ASSERT_TRUE(mData);
    TestObj *owner = makeObject();
    IComponent *component = mObjects->CreateComponentFromData(mData);
    ASSERT_TRUE(component && mObjects->AddComponentToObject(owner->getId(), component));
    mCommand = dynamic_cast<CCmpCommand *>(component);
    ASSERT_TRUE(mCommand);
    mId = mCommand->getIdString();
  }

  std::string call(const std::string &method) { return ret(mId + "." + method); }

  CCmpCommandData *mData = nullptr;
  CCmpCommand *mCommand = nullptr;
  std::string mId;
};

// Several answers are joined per line: "311" is index 3, disabled 1, list 1, and "-10" is index
// -1, disabled 0. The last line asks for a slot and a list entry past the end, which give 0 for
// data and -1 for the index.
TEST_F(CommandComponentTest, SlotsFollowTheDeclarations)
{
  EXPECT_EQ(call("getCommandCount()"), "2");
  EXPECT_EQ(call("getCommandBtnIndex(0)") + call("isToolDisabled(0)") + call("isCommandList(0)"), "311");
  EXPECT_EQ(call("getCommandListCount(0)"), "2");
  EXPECT_EQ(call("getCommandDataInList(0, 1)"), ret("AttackCmd.getId()"));
  EXPECT_EQ(call("getCommandBtnIndex(1)") + call("isToolDisabled(1)"), "-10");
  EXPECT_EQ(call("getCommandData(2)") + call("getCommandBtnIndex(2)") + call("getCommandDataInList(0, 2)"), "0-10");
}

TEST_F(CommandComponentTest, RandomCommandsFollowTheirChances)
{
  // A fixed seed makes the draws the same on every run, so the bounds below cannot fail by chance.
  mSeedGlobalRandom(77);
  S32 counts[2][2] = {};
  // getRandomCommand returns a position in the slot's list, which is used directly as the array
  // index. Both slots hold two commands, so it must be 0 or 1.
  for (S32 i = 0; i < 400; ++i)
    for (S32 slot = 0; slot < 2; ++slot)
      ++counts[slot][dAtoi(call("getRandomCommand(" + std::to_string(slot) + ")").c_str())];
  // Chances 1 and 3: about a quarter first; 0.5 and 0.5: about half.
  EXPECT_GT(counts[0][0], 60);
  // Chances are weighed against their sum: 1 / (1 + 3) of 400 draws is 100, with 40 allowed either
  // way. The second slot expects 200, with 50 either way.
  EXPECT_LT(counts[0][0], 140);
  EXPECT_GT(counts[1][0], 150);
  EXPECT_LT(counts[1][0], 250);
}

TEST_F(CommandComponentTest, SlotsTravelWithTheDataBlock)
{
  U8 buffer[1024];
  BitStream out(buffer, sizeof(buffer));
  mData->packData(&out);
  CCmpCommandData received;
  BitStream in(buffer, sizeof(buffer));
  received.unpackData(&in);
  char error[256] = "";
  // Unpacking alone is not enough: preload looks the commands up in the simulation, so the slots
  // are compared after it.
  ASSERT_TRUE(received.preload(false, error)) << error;
  ASSERT_EQ(received.GetSlotCount(), 2);
  for (S32 s = 0; s < 2; ++s) {
    CmdSlotEntry *a = mData->GetSlot(s), *b = received.GetSlot(s);
    EXPECT_EQ(b->buttonIndex, a->buttonIndex);
    EXPECT_EQ(b->toolDisabled, a->toolDisabled);
    EXPECT_EQ(b->isList, a->isList);
    ASSERT_EQ(b->commands.GetCount(), a->commands.GetCount());
    // Sender and receiver share one simulation here, so equal entries mean that the same data
    // blocks were found.
    for (S32 c = 0; c < a->commands.GetCount(); ++c)
      EXPECT_EQ(b->commands.GetAt(c), a->commands.GetAt(c));
  }
  // A command that the client does not have fails the preload.
  CCmpCommandData missing;
  BitStream again(buffer, sizeof(buffer));
  missing.unpackData(&again);
  // Deleted between unpacking and preload, so the lookup is what fails.
  evalScript("AttackCmd.delete();");
  EXPECT_FALSE(missing.preload(false, error));
  EXPECT_STREQ(error, "Failed to find command data in simulation");
  // All slots are dropped, even the second one, whose commands still exist; a half-filled block is
  // not left behind.
  EXPECT_EQ(missing.GetSlotCount(), 0);
}

// Only the client's copy of the one selected player object runs its
// script "OnUpdate", with the elapsed time.
TEST_F(CommandComponentTest, TheOnlySelectedPlayerGhostUpdatesItsButtons)
{
  struct Copy : CCmpCommand {
    // Reaches the protected net flags from a subclass, so the component can pose as a client's
    // copy without a connection.
    void SetGhost(bool ghost) { mNetFlags = ghost ? (mNetFlags | IsGhost) : (mNetFlags & ~U32(IsGhost)); }
  };
  // The selection the object database holds: the owner alone, or with another.
  KVObjectDatabase database;
  KVGameObjList *selection = new KVGameObjList;
  ASSERT_TRUE(selection->registerObject());
  Sim::getRootGroup()->addObject(selection);
  // The database is given the list's id, so the list has to be registered first.
  database.SetSelectedGroup(selection->getId());
  TestObj *other = makeObject();
  // Appends the elapsed time and a separator, so a second call or a wrong time would both show in
  // the string.
  evalScript("$updated = \"\"; function CCmpCommand::onUpdate(%this, %dt) { $updated = $updated @ %dt @ \";\"; }");
  TestObj *owner = makeObject();
  auto *copy = new Copy;
  copy->setDataBlock(mData);
  ASSERT_TRUE(copy->registerObject());
  ASSERT_TRUE(mObjects->AddComponentToObject(owner->getId(), copy));
  // The second row meets all three conditions and updates. Each of the others breaks just one of
  // them: not a ghost, a second object selected, or a bandit's object.
  const struct {
    bool ghost, only;
    S32 team;
    const char *updated;
  } rows[] = {{false, true, OST_PLAYER, ""}, {true, true, OST_PLAYER, "0.5;"}, {true, false, OST_PLAYER, ""},
              {true, true, OST_BANDIT, ""}};
  for (const auto &row : rows) {
    copy->SetGhost(row.ghost);
    // The selection is rebuilt for each row, since the row before may have left the other object
    // in it.
    selection->Clear();
    selection->AddObject(owner->getId());
    if (!row.only)
      selection->AddObject(other->getId());
    owner->SetTeam(row.team);
    evalScript("$updated = \"\";");
    copy->Update(0.5f, 0);
    EXPECT_EQ(ret("$updated"), row.updated) << row.ghost << row.only << row.team;
  }
  // Sets the component back to a normal object before the fixture cleans up, and the empty
  // function stops later updates from writing to $updated.
  copy->SetGhost(false);
  evalScript("function CCmpCommand::onUpdate(%this, %dt) {}");
}

// An empty and a filled list both survive the round trip, but LoadUseList runs only for the filled
// one: two loads leave $loads at 1.
TEST_F(CommandComponentTest, UseListIsSavedAndLoaded)
{
  evalScript("$loads = 0; function CCmpCommand::LoadUseList(%this) { $loads++; }");
  const std::string path = ::testing::TempDir() + "commandRecord.bin";
  for (const char *list : {"", "build repair"}) {
    evalScript(mId + ".useList = \"" + list + "\";");
    {
      KVG::FileStream file(path.c_str(), KVG::FileStream::Write);
      ASSERT_TRUE(mCommand->SaveToFile(file));
      // Closed before the same path is opened for reading, so the whole record is in the file.
      file.Close();
    }
    // Wiped first, because the same component is loaded again and would otherwise still hold the
    // expected text.
    mCommand->mUseList = StringTable->insert("");
    KVG::FileStream file(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(mCommand->LoadFromFile(file));
    EXPECT_STREQ(mCommand->GetUseList(), list);
  }
  EXPECT_EQ(ret("$loads"), "1");
  std::remove(path.c_str());
}

// Data blocks read from bad bytes stay whole: counts are bounded by the bits
// there are.
TEST_F(CommandComponentTest, BadTransferBytesAreSurvived)
{
  MRandomLCG random;
  // A fixed seed gives the same bytes on every run, so a failing round can be repeated.
  random.setSeed(5);
  for (S32 round = 0; round < 300; ++round) {
    U8 buffer[256];
    for (U8 &b : buffer)
      b = U8(random.randI());
    BitStream a(buffer, sizeof(buffer));
    CommandData button;
    button.unpackData(&a);
    // Each requirement takes at least one bit, so 256 bytes cannot yield more than 2048 of them,
    // whatever count the bytes claim.
    EXPECT_LE(button.GetReqCount(), 256 * 8);
    // The same bytes are read again from the start, this time as a command component's block.
    BitStream b(buffer, sizeof(buffer));
    CCmpCommandData slots;
    slots.unpackData(&b);
    char error[256] = "";
    // The result is ignored, as random bytes may or may not resolve; what matters is that it
    // returns.
    slots.preload(false, error);
  }
}
