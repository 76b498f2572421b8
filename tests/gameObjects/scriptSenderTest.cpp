// MsgSender from script: a posted message reaches a handler whose callback
// is script and a native one; the team change is a team-change message.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Message/kvGameObjMsgs.h"
#include "game/Message/msgBuilder.h"
#include "game/Task/kvTaskDlgMsg.h"
#include "game/Task/taskDlgData.h"
#include "game/Utilities/charStream.h"
#include "objTestEnv.h"
#include "support/consoleRecorder.h"

using namespace KVG;

// A handler that hands each message to its script method "onMessage" with
// the type and the argument text.
class ScriptHandler : public SimObject, public KVMsgHandler {
public:
  typedef SimObject Parent;
  DECLARE_CONOBJECT(ScriptHandler);
  bool RegisterForMsgs() override { return true; }
  // Takes no reference, so the message is not kept after the callback; the first test relies on
  // this when it expects the native handler's reference to be the only one left.
  S32 HandleMsg(KVMsg *msg) override
  {
    CharStream text(1024);
    msg->WriteArgs(text);
    char type[16];
    dSprintf(type, sizeof(type), "%d", msg->GetType());
    // The count of 3 covers the method name, the type and the argument text; the script function
    // receives the object as %this in front of them.
    Con::executeMethodV(this, 3, "onMessage", type, text.GetBuffer());
    return 0;
  }
};

IMPLEMENT_CONOBJECT(ScriptHandler);

// Exactly three arguments: the method name, the object and, in argv[2], the message type to listen
// for.
ConsoleMethod(ScriptHandler, listen, void, 3, 3, "")
{
  KVMsgRouter::GetSingleton()->RegisterHandler(object, dAtoi(argv[2]));
}

class ScriptSenderTest : public ObjTest {
protected:
  void SetUp() override
  {
    ObjTest::SetUp();
    // The scripts below name message types through constants such as $MSG_KVGOBJMOVE, so these
    // must exist before a test evaluates any.
    RegisterMessageConstants();
  }
};

TEST_F(ScriptSenderTest, APostFromScriptReachesAScriptHandlerAndANativeOne)
{
  TestObj *a = makeObject();
  TestObj *b = makeObject();
  RecordingHandler native;
  // 8 is the value of $MSG_KVGOBJMOVE, as the table in the last test confirms.
  mRouter->RegisterHandler(&native, 8);
  // Before the router is built the sender does nothing.
  EXPECT_EQ(callFunction({"isObject", "MsgSender"}), "0");
  callFunction({"kvgBuildMessageRouter"});
  // Created before the scripts are evaluated, so the hasError check further down covers both their
  // parsing and the callback.
  ConsoleRecorder lines;
  // The first word of the argument text is the id of the message's object list. The callback looks
  // up the list's first object itself, while the message is still being handled.
  evalScript("new ScriptHandler(Listener);"
             "function ScriptHandler::onMessage(%this, %type, %args) {"
             "  $got = %type SPC %args; $gotFirst = getWord(%args, 0).getID(0); }"
             "Listener.listen($MSG_KVGOBJMOVE);");
  evalScript("MsgSender.postMsg($MSG_KVGOBJMOVE, $MRT_LOCAL, " + std::to_string(a->getId()) + ", " +
             std::to_string(b->getId()) + ", true);");
  // Posted: nothing is queued before the dispatch.
  EXPECT_EQ(native.GetQueueLength(), 0u);
  // Dispatch only fills the handlers' queues. HandleMsg, and with it the script callback, runs
  // later in ProcessQueue, which is why the queue lengths are checked in between.
  mRouter->DispatchPostedMsgs();
  ScriptHandler *listener = dynamic_cast<ScriptHandler *>(Sim::findObject("Listener"));
  ASSERT_TRUE(listener);
  ASSERT_EQ(native.GetQueueLength(), 1u);
  ASSERT_EQ(listener->GetQueueLength(), 1u);
  listener->ProcessQueue();
  native.ProcessQueue();
  ASSERT_EQ(native.handled.size(), 1u);
  KVMsg *msg = native.handled[0];
  // The native handler holds the last reference.
  EXPECT_EQ(msg->getRefCount(), 1);
  const std::string list = std::to_string(static_cast<KVGameObjMsg *>(msg)->GetObjectList()->getId());
  // The expected text is the type 8, the list's id and then 1, joined by spaces.
  EXPECT_EQ(evalScript("return $got;"), "8 " + list + " 1");
  EXPECT_EQ(evalScript("return $gotFirst;"), std::to_string(a->getId()));
  EXPECT_FALSE(lines.hasError());
  native.Clear();
  EXPECT_EQ(KVMsg::GetLiveCount(), 0);
  // The listener belongs to the sim, which TearDown shuts down after deleting the router, so it is
  // taken off the router while that still exists.
  mRouter->UnregisterHandlerFromAll(listener);
  callFunction({"kvgShutdownMessageRouter"});
  EXPECT_EQ(callFunction({"isObject", "MsgSender"}), "0");
}

TEST_F(ScriptSenderTest, ATeamChangeFromScriptIsATeamChangeMessage)
{
  TestObj *object = makeObject(OST_NEUTRAL);
  RecordingHandler moves, teams;
  mRouter->RegisterHandler(&moves, 8);
  mRouter->RegisterHandler(&teams, 17);
  callFunction({"kvgBuildMessageRouter"});
  // Unlike postMsg, sendMsg fills the queues at once, so no DispatchPostedMsgs call follows.
  evalScript("MsgSender.sendMsg($MSG_KVGOBJTEAMCHANGE, $MRT_LOCAL, " + std::to_string(object->getId()) + ", 2);");
  EXPECT_EQ(moves.GetQueueLength(), 0u);
  teams.ProcessQueue();
  ASSERT_EQ(teams.handled.size(), 1u);
  // The type number alone does not prove the class, so the cast checks that the message really is
  // a team change before its teams are read.
  auto *change = dynamic_cast<KVGameObjTeamChangeMsg *>(teams.handled[0]);
  ASSERT_TRUE(change);
  // The script's argument 2 comes back as the old team, while the new team equals the one the
  // object was made with. A script therefore passes the former team of an object that already has
  // its new one.
  EXPECT_EQ(change->GetOldTeam(), 2);
  EXPECT_EQ(change->GetNewTeam(), OST_NEUTRAL);
  teams.Clear();
}

TEST_F(ScriptSenderTest, AScriptTaskDialogCarriesACopyOfItsDataAndItsObject)
{
  TestObj *object = makeObject();
  RecordingHandler dialogs;
  mRouter->RegisterHandler(&dialogs, 22);
  callFunction({"kvgBuildMessageRouter"});
  // The script returns the id of the data it made, and that text serves both as the message
  // argument and for the comparison with the copy's id.
  const std::string data = evalScript("$dlg = new KVTaskDlgData(); $dlg.AddTaskDialog(\"farm_intro\"); return $dlg;");
  evalScript("MsgSender.sendMsg($MSG_TASKDLG, $MRT_LOCAL, " + data + ", " + std::to_string(object->getId()) + ");");
  dialogs.ProcessQueue();
  ASSERT_EQ(dialogs.handled.size(), 1u);
  auto *dialog = dynamic_cast<KVTaskDlgMsg *>(dialogs.handled[0]);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->GetTargetId(), object->getId());
  EXPECT_EQ(dialog->GetTargetObject(), object);
  ASSERT_TRUE(dialog->GetDialogData());
  EXPECT_NE(std::to_string(dialog->GetDialogData()->getId()), data) << "the message owns a copy";
  EXPECT_EQ(evalScript("return " + std::to_string(dialog->GetDialogData()->getId()) + ".GetTaskDialogCount();"), "1");
  // The copy goes with the message.
  const SimObjectId copy = dialog->GetDialogData()->getId();
  // The copy's id was read beforehand, because this drops the handler's reference and the dialog
  // must not be used afterwards.
  dialogs.Clear();
  EXPECT_EQ(Sim::findObjectById(copy), nullptr);
  // The message owned only its copy, so the data made by the script is still there and is deleted
  // separately.
  evalScript(data + ".delete();");
  mRouter->UnregisterHandlerFromAll(&dialogs);
}

TEST_F(ScriptSenderTest, ArgumentsThatDoNotFitBuildNothing)
{
  TestObj *object = makeObject();
  const std::string id = std::to_string(object->getId());
  // Listens to every type, so a message built by mistake shows up whatever number it was given.
  RecordingHandler all;
  for (S32 type = 0; type < MSG_COUNT; ++type)
    mRouter->RegisterHandler(&all, type);
  callFunction({"kvgBuildMessageRouter"});
  const char *scripts[] = {
      "MsgSender.sendMsg(3, 0, %o);",            // a select needs a list
      "MsgSender.sendMsg(20, 0, %o);",           // a level-up needs three arguments
      "MsgSender.sendMsg(7, 0, %o, 999999);",    // employ needs two game objects
      "MsgSender.sendMsg(11, 0, %o, %o);",       // a pick-up needs a prop
      "MsgSender.sendMsg(2, 0, %o);",            // no reader
      "MsgSender.sendMsg(40, 0, %o);",           // no type
      "MsgSender.sendMsg(21, 0, \"\", 1);",      // a task needs a name
      "MsgSender.sendMsg(22, 0, %o, %o);",       // a dialog needs dialog data
  };
  for (const char *script : scripts) {
    std::string text = script;
    // Replaces each %o with the object's id. The id is only digits, so a replacement never adds
    // another %o and the search comes to an end.
    for (size_t at; (at = text.find("%o")) != std::string::npos;)
      text.replace(at, 2, id);
    evalScript(text);
  }
  EXPECT_EQ(all.GetQueueLength(), 0u);
  // The empty queue shows that nothing was routed; the live count also catches a message that was
  // built and then kept somewhere.
  EXPECT_EQ(KVMsg::GetLiveCount(), 0);
  // The command request reads its point target from the text.
  evalScript("new KVGameObjList(Sel); new SimObject(NotAConnection);");
  // NotAConnection is a plain SimObject standing in the last place, and the call queues nothing.
  evalScript("MsgSender.sendMsg(24, 0, 2, \"10 20 0\", Sel, 1, NotAConnection);");
  EXPECT_EQ(all.GetQueueLength(), 0u);
  mRouter->UnregisterHandlerFromAll(&all);
}

// Each script name builds a message of its own number: the constants, the
// classes and the readers come from one list in the same order.
TEST_F(ScriptSenderTest, EveryNamedTypeBuildsAMessageOfThatType)
{
  TestObj *object = makeObject();
  TestObj *other = makeObject();
  RecordingHandler all;
  for (S32 type = 0; type < MSG_COUNT; ++type)
    mRouter->RegisterHandler(&all, type);
  callFunction({"kvgBuildMessageRouter"});
  // The objects go into script globals so that the argument texts in the table can name them. $l
  // already holds $o, so the select and unselect rows send a list that is not empty.
  evalScript("$o = " + std::to_string(object->getId()) + "; $p = " + std::to_string(other->getId()) +
             "; $l = new KVGameObjList(); $l.AddObject($o);");
  // Each row gives the constant's name without its $MSG_ prefix, the script arguments after the
  // route, and the number expected both for the constant and for the built message.
  const struct {
    const char *name, *args;
    S32 number;
  } rows[] = {
      {"KVGOBJSELECT", "$l", 3},          {"KVGOBJUNSELECT", "$l", 4},      {"KVGOBJCREATE", "$o", 5},
      {"KVGOBJZONE", "$o, zoneA", 6},     {"KVGOBJEMPLOY", "$o, $p", 7},    {"KVGOBJMOVE", "$o, $p", 8},
      {"KVGOBJDESTROY", "$o", 9},         {"KVGOBJQUIT", "$o, $p", 10},     {"KVGOBJREFORM", "$o, $p", 14},
      {"KVGOBJREMOVECURSE", "$o, $p", 15}, {"KVGOBJTEAMCHANGE", "$o, 2", 17}, {"KVGOBJUPGRADE", "$o", 18},
      {"KVGOBJSKILLED", "$o", 19},        {"KVGXPLEVELUP", "$o, 2, 1", 20}, {"TASKACTIVE", "farm, 1", 21},
      {"DIALOGDONE", "$o, 1", 23},        {"XPBUY", "scout", 26},           {"TOOLUSE", "1, $o", 27},
      {"TOOLPURCHASE", "1", 28},          {"TIMERFIRE", "t", 29},
  };
  for (const auto &row : rows) {
    const std::string name = std::string("$MSG_") + row.name;
    EXPECT_EQ(evalScript("return " + name + ";"), std::to_string(row.number)) << name;
    evalScript("MsgSender.sendMsg(" + name + ", $MRT_LOCAL, " + row.args + ");");
  }
  all.ProcessQueue();
  // Fatal on purpose: the loop below indexes the handled messages by row. A single message that
  // failed to build would also shift all later ones, so that row 5 would be compared with the
  // message of row 6.
  ASSERT_EQ(all.handled.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(all.handled[i]->GetType(), rows[i].number) << rows[i].name;
  all.Clear();
  // The train messages take more arguments than a script sends.
  const std::string id = std::to_string(object->getId());
  // Seven texts, matching the count given to BuildFromArgs. The fifth points into the local string
  // id, which has to outlive the calls.
  const char *train[] = {"1", "n", "t", "r", id.c_str(), "1", "2"};
  MsgBuilder builder;
  for (S32 type : {30, 31}) {
    KVMsg *msg = builder.BuildFromArgs(type, 7, train);
    ASSERT_TRUE(msg) << type;
    EXPECT_EQ(msg->GetType(), type);
    // The built message is never routed, so nobody else holds it. Taking one reference and
    // dropping it again frees it, which the live count check in ObjTest::TearDown depends on.
    msg->incRef();
    msg->decRef();
  }
  mRouter->UnregisterHandlerFromAll(&all);
  // The list was made by this test's script and not by a message, so clearing the handler did not
  // remove it.
  evalScript("$l.delete();");
}
