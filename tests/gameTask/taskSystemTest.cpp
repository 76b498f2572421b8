/*
 * Task lists are built from XML and driven through script calls, then the task system is checked
 * by its script log, its vertex states and its files. A request such as strMarkVertex changes the
 * marked state at once; the committed state follows in the next pass, which Tick runs when time
 * has elapsed. Tick(0) still delivers messages, so several cases use it to look at delivery
 * without a pass. The save and load cases cover whole files, cut files and a file whose graph has
 * changed since. Script functions and singletons outlast a case, so some cases put them back at
 * their end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "core/bitStream.h"
#include "game/Message/kvGameObjMsgs.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Message/msgBuilder.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Task/graphDB.h"
#include "game/Task/kvTaskDlgMsg.h"
#include "game/Task/taskDlgData.h"
#include "game/Task/taskListener.h"
#include "game/Task/taskRunTime.h"
#include "game/Task/taskVertexState.h"
#include "game/Utilities/exceptionHandler.h"
#include "game/Utilities/graphManager.h"
#include "game/Utilities/kvStringTable.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Timer/kvTimerManager.h"
#include "src/kvg/FileStream.h"
#include "taskTestSupport.h"

using KVG::HashString;
using KVG::TaskVertexState;

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which then fails
// the comparison.
std::string ReadFile(const std::filesystem::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The handler as at start-up, then logging every record at once, boxes off.
void LogErrorsAtOnce()
{
  // Destroyed and built again in the same storage, so the singleton's address stays valid while
  // its state starts afresh. The settings text has to be in place before LoadSettings reads it.
  KVG::ExceptionHandler *handler = KVG::ExceptionHandler::GetSingleton();
  handler->~ExceptionHandler();
  new (handler) KVG::ExceptionHandler;
  TextSettings tree({"<application><exceptionhandler><final><logduringruntime>1</logduringruntime>"
                     "</final></exceptionhandler></application>"});
  handler->LoadSettings(true);
}

// Drops the logging settings so that later cases do not inherit them.
void RestartHandler()
{
  KVG::ExceptionHandler *handler = KVG::ExceptionHandler::GetSingleton();
  handler->~ExceptionHandler();
  new (handler) KVG::ExceptionHandler;
}

} // namespace

TEST_F(TaskTest, AListEndsAtItsMalformedGraphAndTheErrorReachesTheLog)
{
  LogErrorsAtOnce();
  BuildList(kTaskList);
  RestartHandler();
  EXPECT_NE(Tasks()->GetTaskGraph(HashString("Farming")), nullptr);
  EXPECT_NE(Tasks()->GetTaskGraph(HashString("loop")), nullptr) << "ids ignore letter case";
  EXPECT_EQ(Tasks()->GetTaskGraph(HashString("Broken")), nullptr);
  EXPECT_EQ(Tasks()->GetTaskGraph(HashString("After")), nullptr) << "nothing after the malformed graph";
  EXPECT_EQ(lines.containing("the list ends there").size(), 1u) << "a line on the console, too";
  std::string log = folder.read("error_log.txt");
  EXPECT_NE(log.find("\tInvalid vertex name: nowhere\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Call Stack: KVG::TaskBuilder::BuildTaskList->KVG::TaskBuilder::BuildTask->"
                     "KVG::GraphBuilder::BuildGraph->KVG::GraphBuilder::BuildEdge->KVG::XMLGraph::GetVertexIndex->"
                     "KVG::XMLGraph::GetVertexIndex\n"),
            std::string::npos)
      << log;
}

TEST_F(TaskTest, BuildingTheListAgainAfterTheBuilderWentFindsNoDuplicates)
{
  BuildList(kTaskList);
  KVG::GraphBase *first = KVG::GraphManager::GetSingleton()->GetGraph(HashString("Farming"));
  // Shutting the builder down deletes its graphs, and they have to leave the graph manager with
  // it; otherwise the second build would meet its own old ids and be refused.
  Tasks()->ShutdownBuilder();
  EXPECT_EQ(KVG::GraphManager::GetSingleton()->GetGraph(HashString("Farming")), nullptr)
      << "a deleted graph is never handed out";
  Tasks()->BuildBuilder();
  lines.clear();
  BuildList(kTaskList);
  EXPECT_TRUE(lines.startingWith("Unable to add task graph").empty());
  EXPECT_NE(KVG::GraphManager::GetSingleton()->GetGraph(HashString("Farming")), nullptr);
  (void)first;
}

TEST_F(TaskTest, APassRunsUpdatesThenExitsThenEntersAndSpreadsMarksThroughTheRuler)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming); KVGActivateTask(Loop);");
  ASSERT_NE(State("Farming", "f_a"), nullptr);
  Eval("TaskModifier.strMarkVertex(Loop, l_x, $TSV_AVAIL);");
  Eval("TaskModifier.strMarkVertex(Farming, f_a, $TSV_AVAIL);");
  Tick(16);
  EXPECT_EQ(TakeLog(), "enter:l_x enter:f_a ");

  // Complete: one level down, f_c refused by CanMarkAvailable.
  Eval("TaskModifier.strMarkVertex(Farming, f_a, $TSV_CMPLETE);");
  EXPECT_TRUE(State("Farming", "f_a")->GetState() == KVG::TSV_AVAIL) << "committed at the next pass";
  // The child takes its mark at once, though the pass has not run and f_a is still available.
  EXPECT_EQ(State("Farming", "f_b")->GetMarkedState(), KVG::TSV_AVAIL);
  EXPECT_EQ(State("Farming", "f_c")->GetMarkedState(), KVG::TSV_UNAVAIL);
  EXPECT_EQ(State("Farming", "f_d")->GetMarkedState(), KVG::TSV_UNAVAIL) << "grandchildren are not touched";
  // f_b's named timer (0 s) fires in the timer manager's step of the same
  // game update and reaches the script once.
  Tick(16);
  // f_a, asked to complete, gets its exit without another update, and f_b, entered in this pass,
  // gets its first update in the following one.
  EXPECT_EQ(TakeLog(), "update:l_x exit:f_a enter:f_b timer:f_b ");
  EXPECT_EQ(State("Farming", "f_a")->GetState(), KVG::TSV_CMPLETE);
  EXPECT_EQ(KVG::KVTimerManager::GetSingleton()->GetNamedTimerCount(), 0);
  Tick(16);
  EXPECT_EQ(TakeLog(), "update:l_x update:f_b ");
  Tick(0);
  EXPECT_EQ(TakeLog(), "") << "no pass without elapsed time";
}

// A state answers in its vertex's namespace first: "<vertex>::OnEnter" and
// the others run, and reach the class's through Parent.
TEST_F(TaskTest, AStateAnswersInItsVertexsNamespace)
{
  // Only while $TOwn is set, so that the other cases see the class's alone.
  Eval("function l_x::OnEnter(%this) { if ($TOwn) $TL = $TL @ \"own-enter \"; Parent::OnEnter(%this); }"
       "function l_x::OnUpdate(%this, %dt) { if ($TOwn) $TL = $TL @ \"own-update \"; Parent::OnUpdate(%this, %dt); }"
       "function l_x::OnExit(%this) { if ($TOwn) $TL = $TL @ \"own-exit \"; Parent::OnExit(%this); }");
  Eval("$TOwn = 1;");
  BuildList(kTaskList);
  Eval("KVGActivateTask(Loop);");
  Eval("TaskModifier.strMarkVertex(Loop, l_x, $TSV_AVAIL);");
  Tick(16);
  EXPECT_EQ(TakeLog(), "own-enter enter:l_x ");
  Tick(16);
  EXPECT_EQ(TakeLog(), "own-update update:l_x ");
  Eval("TaskModifier.strMarkVertex(Loop, l_x, $TSV_CMPLETE);");
  Tick(16);
  // A search instead of a full comparison, because completing l_x can also bring its child in and
  // lengthen the log.
  EXPECT_NE(TakeLog().find("own-exit exit:l_x "), std::string::npos);
  // The l_x functions stay defined in the console after this case; clearing the flag silences
  // their extra entries.
  Eval("$TOwn = 0;");
}

TEST_F(TaskTest, MarksAndResetsOfACyclicGraphEnd)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Loop);");
  // x and y are the marked states expected of l_x and l_y. The rows share the same states, so a
  // row starts from the marks the one before it left: closing l_x reaches l_y, the reset of l_y
  // comes round to l_x, and making l_y available leaves l_x alone. Closing and resetting have to
  // stop although the two vertices lead back to each other.
  struct Case {
    const char *script;
    S32 x, y;
  } cases[] = {
      {"TaskModifier.strMarkVertex(Loop, l_x, $TSV_CLOSED);", KVG::TSV_CLOSED, KVG::TSV_CLOSED},
      {"TaskModifier.strResetVertex(Loop, l_y);", KVG::TSV_UNAVAIL, KVG::TSV_UNAVAIL},
      {"TaskModifier.strMarkVertex(Loop, l_y, $TSV_AVAIL);", KVG::TSV_UNAVAIL, KVG::TSV_AVAIL},
      // Complete makes the children available, one level down.
      {"TaskModifier.strMarkVertex(Loop, l_y, $TSV_CMPLETE);", KVG::TSV_AVAIL, KVG::TSV_CMPLETE},
  };
  for (const Case &c : cases) {
    Eval(c.script);
    EXPECT_EQ(State("Loop", "l_x")->GetMarkedState(), c.x) << c.script;
    EXPECT_EQ(State("Loop", "l_y")->GetMarkedState(), c.y) << c.script;
  }
}

TEST_F(TaskTest, TheMessengerDeliversSubscribedMessagesToAvailableStates)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming);");
  Eval("TaskModifier.strMarkVertex(Farming, f_a, $TSV_AVAIL);");
  Tick(16);
  TakeLog();
  EXPECT_TRUE(KVG::KVMsgRouter::GetSingleton()->IsRegistered(Tasks()->GetMessenger(), 3));
  // Select is type 3, which f_a subscribes to; its delivery follows the update in the same tick.
  Send(new KVG::KVGameObjSelectMsg);
  Send(new KVG::KVGameObjUnselectMsg);
  Tick(16);
  EXPECT_EQ(TakeLog(), "update:f_a msg:f_a:3 ") << "type 4 has no subscriber";
  // Once Complete is asked for, messages stop.
  Eval("TaskModifier.strMarkVertex(Farming, f_a, $TSV_CMPLETE);");
  Send(new KVG::KVGameObjSelectMsg);
  // Without elapsed time no pass runs, so f_a is still committed as available. The message is held
  // back because of the mark alone.
  Tick(0);
  EXPECT_EQ(TakeLog(), "");
  // Leaving Available ends the subscription and the router forgets the messenger.
  Tick(16);
  EXPECT_FALSE(KVG::KVMsgRouter::GetSingleton()->IsRegistered(Tasks()->GetMessenger(), 3));
}

TEST_F(TaskTest, CompletingATaskDeactivatesItAtTheNextUpdate)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming);");
  Eval("KVGCompleteTask(farming);");
  EXPECT_EQ(Ask("KVGIsTaskComplete(Farming)"), "1");
  // Complete and running hold together until the next update takes the task and its state objects
  // away.
  EXPECT_EQ(Ask("KVGIsTaskRunning(Farming)"), "1");
  Tick(16);
  EXPECT_EQ(Ask("KVGIsTaskRunning(Farming)"), "0");
  EXPECT_EQ(Sim::findObject("f_a"), nullptr);
}

// The client side alone (the listener) runs no task and writes no task
// section; the server side then runs the same task.
TEST_F(TaskTest, OnlyTheServerSideRunsTasks)
{
  BuildList(kTaskList);
  // The manager is rebuilt with the client side alone; the later call with 1 adds the server side
  // without another shutdown.
  Tasks()->Shutdown();
  Eval("KVGBuildTaskManager(0);");
  Eval("KVGActivateTask(Farming);");
  EXPECT_EQ(Ask("KVGIsTaskRunning(Farming)"), "0");
  EXPECT_EQ(Sim::findObject("f_a"), nullptr);
  {
    KVG::FileStream out("client.sav", KVG::FileStream::Write);
    EXPECT_FALSE(Tasks()->Save(out));
  }
  Eval("KVGBuildTaskManager(1);");
  Eval("KVGActivateTask(Farming);");
  EXPECT_EQ(Ask("KVGIsTaskRunning(Farming)"), "1");
  EXPECT_NE(State("Farming", "f_a"), nullptr);
  KVG::FileStream out("server.sav", KVG::FileStream::Write);
  EXPECT_TRUE(Tasks()->Save(out));
}

// The town's goals: each task has one step whose vertex count and building
// kind the town's script reads.
TEST_F(TaskTest, TheTownsGoalTasksCarryTheirStepsCountsAndKinds)
{
  // This is the game's own task file, not the test list: renaming a task, a step or a building
  // kind there needs the same change in the table below.
  BuildList(ReadFile(KV_CONTENT_DIR "/game/xml/tasks.xml"));
  // front() is evaluated only when the check fails, because the macro skips the streamed text on
  // success, so an empty list is never asked for its first element.
  EXPECT_TRUE(settings->sink.alerts.empty()) << settings->sink.alerts.front();
  struct Goal {
    const char *task, *step, *count, *kind;
  };
  for (const Goal &goal : {Goal{"goal_house", "goal_house_build", "1", "HouseData"},
                           Goal{"goal_woodcutter", "goal_woodcutter_build", "1", "WoodcutterData"},
                           Goal{"goal_wood", "goal_wood_gather", "100", ""},
                           Goal{"goal_houses", "goal_houses_build", "3", "HouseData"},
                           Goal{"goal_feast", "goal_feast_gather", "200", ""},
                           Goal{"goal_town", "goal_town_gather", "10", ""}}) {
    SCOPED_TRACE(goal.task);
    Eval(std::string("KVGActivateTask(") + goal.task + ");");
    EXPECT_EQ(Ask(std::string("KVGIsTaskRunning(") + goal.task + ")"), "1");
    ASSERT_NE(State(goal.task, goal.step), nullptr);
    EXPECT_EQ(Ask(std::string(goal.step) + ".GetCompleteCount()"), goal.count);
    // The arguments are the function type, which function of that type, the tag and which value.
    // The gathering steps have no such value and answer an empty string.
    EXPECT_EQ(Ask(std::string(goal.step) + ".GetInfoValue(1, 0, 2, 0)"), goal.kind);
    // Reaching the vertex's count is enough for these steps to be completable: for goal_wood, 100
    // of 100.
    Eval(std::string(goal.step) + ".SetCompleteCount(" + goal.count + ");");
    EXPECT_EQ(Ask(std::string(goal.step) + ".CanBeCompleted()"), "1");
  }
}

TEST_F(TaskTest, ScriptBitOperationsAreBounded)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming);");
  TaskVertexState *c = State("Farming", "f_c");
  // The calls run in order on one state. f_c has two functions of type 1, so with index 1 set
  // AreFunctionsComplete stays 0 until index 0 follows. Types and indices out of range change
  // nothing when set or cleared, and answer 0 when asked. IncCompleteCount then raises the count
  // to 1 and clears the function marks, so index 0 reads 0 again.
  struct Case {
    const char *call;
    const char *answer;
  } cases[] = {
      {"f_c.CompleteFunctionType(1, 1)", ""},       {"f_c.IsFunctionComplete(1, 1)", "1"},
      {"f_c.CompleteFunctionType(23, 0)", ""},      {"f_c.CompleteFunctionType(-1, 0)", ""},
      {"f_c.CompleteFunctionType(1, 2)", ""},       {"f_c.ClearFunctionType(99, -4)", ""},
      {"f_c.IsFunctionComplete(1, 2)", "0"},        {"f_c.IsFunctionComplete(-1, 0)", "0"},
      {"f_c.IsFunctionComplete(40, 0)", "0"},       {"f_c.AreFunctionsComplete()", "0"},
      {"f_c.CompleteFunctionType(1, 0)", ""},       {"f_c.AreFunctionsComplete()", "1"},
      {"f_c.IncCompleteCount()", ""},               {"f_c.IsFunctionComplete(1, 0)", "0"},
      {"f_c.GetCurrentCompleteCount()", "1"},       {"f_c.GetInfoValue(1, 1, 2, 0)", "mill"},
      {"f_c.GetParentCount()", "1"},                {"f_c.GetParent(0) == f_a.getId()", "1"},
      {"f_c.GetParent(1)", "0"},                    {"f_c.GetParent(-1)", "0"},
  };
  for (const Case &k : cases)
    EXPECT_EQ(Ask(k.call), k.answer) << k.call;
  EXPECT_EQ(c->GetCompleteCount(), 1);
}

TEST_F(TaskTest, EmptyOrUnknownWordsAreNoFunctionsOrTags)
{
  // -1 means no match. An empty word has to give it as well, since 0 is a valid function (select)
  // and a valid tag (objecttype).
  struct Case {
    const char *word;
    S32 function;
    S32 tag;
  } cases[] = {{"select", 0, -1}, {"objecttype", -1, 0}, {"blank", -1, -1}, {"", -1, -1}, {"nonsense", -1, -1}};
  for (const Case &c : cases) {
    EXPECT_EQ(KVG::StringToFunctionType(c.word), c.function) << c.word;
    EXPECT_EQ(KVG::StringToInfoTag(c.word), c.tag) << c.word;
  }
  // The unknown function is dropped whole, with its objecttype x. Inside select the unknown tag is
  // dropped alone, which leaves one function with one value, z.
  BuildList("<tasks><graph><name>Words</name><vertex><name>w_a</name><function_list>"
            "<blank><objecttype>x</objecttype></blank><select><blank>y</blank><objecttype>z</objecttype></select>"
            "</function_list></vertex></graph></tasks>");
  KVG::TaskGraph *graph = Tasks()->GetTaskGraph(HashString("Words"));
  ASSERT_NE(graph, nullptr);
  const KVG::TaskVertex &vertex = graph->GetVertex(0);
  EXPECT_EQ(vertex.GetFunctionCount(KVG::TSF_SELECT), 1) << "the blank function is not Select";
  EXPECT_EQ(vertex.GetInfoCount(KVG::TSF_SELECT, 0, 0), 1) << "the blank tag is not objecttype";
  EXPECT_EQ(lines.containing("Vertex function type specified is invalid").size(), 1u);
  EXPECT_EQ(lines.containing("Vertex info pair tag specified is invalid").size(), 1u);
}

TEST_F(TaskTest, TheTaskSectionRoundTrips)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming); KVGActivateTask(Loop, true); KVGPauseTask(Loop);");
  Eval("TaskModifier.strMarkVertex(Farming, f_a, $TSV_AVAIL);");
  Tick(16);
  // The bit is set again after the count, because a change of the count can clear it, as
  // IncCompleteCount does; the save is to hold both.
  Eval("f_c.CompleteFunctionType(1, 1); f_c.SetCompleteCount(1); f_c.CompleteFunctionType(1, 1);");
  Eval("KVGCompleteTask(Other);");
  // A dialog about a saved game object waits in the listener's queue, with
  // pages and costs; the script has not taken the first one yet.
  Eval("TaskListener.startListen(22);");
  // Builds a registered object with the given save id. The data block is looked up by name and
  // shared between the calls, so the second call does not register the same name again. The caller
  // deletes the object.
  auto makeObject = [](S32 saveId) {
    auto *data = dynamic_cast<KVG::KVGameObjData *>(Sim::findObject("TaskObjData"));
    if (!data) {
      data = new KVG::KVGameObjData;
      data->assignId();
      EXPECT_TRUE(data->registerObjectWithName("TaskObjData"));
    }
    auto *object = new KVG::KVGameObj;
    object->setDataBlock(data);
    object->SetSaveID(saveId);
    EXPECT_TRUE(object->registerObject());
    return object;
  };
  KVG::KVGameObj *farm = makeObject(4711);
  KVG::KVTaskDlgMsg *dialog = new KVG::KVTaskDlgMsg;
  KVG::KVTaskDlgData data;
  data.mTaskNameKey = HashString("farm_title");
  data.mDialogs = std::make_unique<std::vector<U32>>(std::vector<U32>{1, 2, 3});
  data.mCosts = std::make_unique<std::vector<std::pair<S32, S32>>>(std::vector<std::pair<S32, S32>>{{5, 20}});
  data.mAlertType = 2;
  dialog->SetTargetObject(farm);
  dialog->SetDialogData(&data);
  Send(dialog);
  // Brings the dialog into the listener's queue; no time elapses, so the script does not take it
  // before the save.
  Tick(0);
  ASSERT_EQ(Tasks()->GetListener()->GetDialogCount(), 1u);
  {
    KVG::FileStream out("first.sav", KVG::FileStream::Write);
    ASSERT_TRUE(Tasks()->Save(out));
    out.Close();
  }
  // The object comes back under a new sim id and the same save id.
  farm->deleteObject();
  // The queue is emptied before both loads, so the single dialog counted later has to come from
  // the second load.
  Tasks()->GetListener()->ClearMessageQueue();
  {
    KVG::FileStream in("first.sav", KVG::FileStream::Read);
    // A dialog finds its target again by save id, so the load fails while no object carries 4711.
    EXPECT_FALSE(Tasks()->Load(in, true)) << "the dialog's object is not in the game";
  }
  Tasks()->GetListener()->ClearMessageQueue();
  // A load maps the save ids afresh.
  KVG::KVSaveManager::ClearIdMaps();
  farm = makeObject(4711);
  {
    KVG::FileStream in("first.sav", KVG::FileStream::Read);
    ASSERT_TRUE(Tasks()->Load(in, true));
  }
  ASSERT_EQ(Tasks()->GetListener()->GetDialogCount(), 1u);
  {
    KVG::FileStream out("second.sav", KVG::FileStream::Write);
    ASSERT_TRUE(Tasks()->Save(out));
    out.Close();
  }
  EXPECT_EQ(folder.read("first.sav"), folder.read("second.sav"));
  // The loaded dialog names the object it was about.
  Eval("function TaskListener::HandleTaskDlgMsg(%this, %data, %obj) {"
       "  $TL = %obj SPC %data.getTaskDialogCount(); %data.delete(); }");
  // The handler deletes the data it is given. The 3 it logs is the number of dialogs put in before
  // the save.
  Tick(16);
  EXPECT_EQ(TakeLog(), std::to_string(farm->getId()) + " 3");
  TaskVertexState *c = State("Farming", "f_c");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsFunctionComplete(1, 1));
  EXPECT_FALSE(c->IsFunctionComplete(1, 0));
  EXPECT_EQ(State("Farming", "f_a")->GetState(), KVG::TSV_AVAIL);
  EXPECT_TRUE(Tasks()->IsTaskPaused(HashString("Loop")));
  farm->deleteObject();
}

// A save made while f_c had two functions, loaded where it has one or three.
TEST_F(TaskTest, ASaveOfAChangedGraphLoadsWhatStillFits)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming);");
  Eval("f_c.CompleteFunctionType(1, 0); f_c.CompleteFunctionType(1, 1);");
  {
    KVG::FileStream out("old.sav", KVG::FileStream::Write);
    ASSERT_TRUE(Tasks()->Save(out));
    out.Close();
  }
  struct Case {
    const char *functions;
    S32 count;
  } cases[] = {
      {"<create><bldgtype>farm</bldgtype></create>", 1},
      {"<create><bldgtype>a</bldgtype></create><create><bldgtype>b</bldgtype></create>"
       "<create><bldgtype>c</bldgtype></create>",
       3},
  };
  for (const Case &k : cases) {
    // The active tasks go before the builder, since their states belong to its graphs. The builder
    // is then made anew so that the changed list meets no old ids.
    Tasks()->ClearGeneralTasks();
    Tasks()->ShutdownBuilder();
    Tasks()->BuildBuilder();
    std::string list = kTaskList;
    size_t start = list.find("<create><bldgtype>farm");
    size_t end = list.find("</function_list>", start);
    list.replace(start, end - start, k.functions);
    BuildList(list);
    KVG::FileStream in("old.sav", KVG::FileStream::Read);
    // Farming is not activated again here; the load brings its states back.
    EXPECT_TRUE(Tasks()->Load(in, true)) << k.count << " functions: the section marker matches";
    TaskVertexState *c = State("Farming", "f_c");
    ASSERT_NE(c, nullptr);
    // Old marks are kept by index: with one function index 0 is set, with three 0 and 1 are set
    // and the new index 2 is open.
    for (S32 i = 0; i < k.count; i++)
      EXPECT_EQ(c->IsFunctionComplete(1, i), i < 2) << k.count << " functions, function " << i;
  }
}

TEST_F(TaskTest, AStateRecordIsReadWholeWhateverItHolds)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming);");
  TaskVertexState bare;
  struct Case {
    const char *name;
    const TaskVertexState *state;
  } cases[] = {{"no vectors", &bare}, {"two functions", State("Farming", "f_c")}, {"none", State("Farming", "f_d")}};
  for (const Case &c : cases)
    for (bool reload : {false, true}) {
      {
        KVG::FileStream out("state.bin", KVG::FileStream::Write);
        c.state->Save(out);
        // A guard value after the record: if Load took fewer or more bytes than Save wrote, the
        // next ReadInt would start at the wrong place.
        out.WriteInt(0x5A5A5A5A);
        out.Close();
      }
      // The reader is set up alike for the three records, so the record's own sizes have to govern
      // how much is read.
      TaskVertexState reader(HashString("Farming"), 2, 1);
      KVG::FileStream in("state.bin", KVG::FileStream::Read);
      reader.Load(in, reload);
      EXPECT_EQ(in.ReadInt(), 0x5A5A5A5A) << c.name << (reload ? " reload" : "");
    }
}

// A dialog says whether its task was complete as it went: a client that
// keeps no task state of its own drops a met task's dialog by it.
TEST_F(TaskTest, ADialogCarriesWhetherItsTaskWasCompleteAsItWent)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming);");
  KVG::KVTaskDlgData data;
  data.mTaskNameKey = HashString("Farming");
  // Passes the dialog through a buffer as the network would. The case leaves the data alone
  // between the two calls, so a changed answer comes from the task's state at the time of sending.
  auto carried = [&] {
    KVG::KVTaskDlgMsg sent;
    sent.SetDialogData(&data);
    U8 buffer[512];
    BitStream out(buffer, sizeof(buffer));
    sent.pack(nullptr, &out);
    BitStream in(buffer, sizeof(buffer));
    KVG::KVTaskDlgMsg arrived;
    arrived.unpack(nullptr, &in);
    // False also when no data arrived, so the later true shows that both the data and its flag
    // came through.
    return arrived.GetDialogData() && arrived.GetDialogData()->mTaskDone;
  };
  EXPECT_FALSE(carried());
  Eval("KVGCompleteTask(Farming);");
  EXPECT_TRUE(carried());
  // The texts a message without them leaves unset read as empty.
  Eval("new KVTaskDlgData(UnsetDialog);");
  EXPECT_EQ(Ask("UnsetDialog.portraitKind @ \"|\" @ UnsetDialog.objectLabel @ \"|\" @ UnsetDialog.taskDone"), "||0");
  Eval("UnsetDialog.delete();");
}

TEST_F(TaskTest, TheListenerHandsDialogsOneAtATime)
{
  Eval("function TaskListener::HandleTaskDlgMsg(%this, %data, %obj) { $TL = $TL @ \"dlg \"; }"
       "function TaskListener::FarmingActive(%this, %on) { $TL = $TL @ \"active:\" @ %on @ \" \"; }"
       "TaskListener.startListen(21); TaskListener.startListen(22);");
  BuildList(kTaskList);
  KVG::KVTaskDlgData data;
  // Both dialogs are sent before the active message, yet that one is handled first: it goes
  // straight to the script, while dialogs wait in the queue.
  for (int i = 0; i < 2; i++) {
    KVG::KVTaskDlgMsg *dialog = new KVG::KVTaskDlgMsg;
    dialog->SetDialogData(&data);
    Send(dialog);
  }
  // The task manager sends it on the network route; here it arrives locally.
  Send(KVG::KVMsgRouter::GetSingleton()->GetBuilder()->BuildTaskActiveMsg("Farming", true));
  Tick(0);
  EXPECT_EQ(TakeLog(), "active:1 ");
  Tick(16);
  Tick(16);
  // One entry after two ticks: the second dialog is held until the script asks for it with
  // processNextMessage.
  EXPECT_EQ(TakeLog(), "dlg ");
  Eval("TaskListener.processNextMessage();");
  Tick(16);
  EXPECT_EQ(TakeLog(), "dlg ");
}

TEST_F(TaskTest, LogGraphWritesDotThatGraphVizAcceptsAndKeepsNamesInTheGraphFolder)
{
  GameFolder game;
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming);");
  Eval("TaskModifier.strMarkVertex(Farming, f_a, $TSV_AVAIL);");
  Tick(16);
  // A finished function and a deleted state put more than the plain case into the output: f_b's
  // vertex has to be written without a state object.
  Eval("f_c.CompleteFunctionType(1, 0); f_b.delete();");
  Eval("LogGraph(Farming);");
  std::string dot = ReadFile("graph/Farming.dot");
  EXPECT_EQ(dot, ReadFile(std::string(KV_TEST_DATA_DIR) + "/farming.dot"));
  EXPECT_TRUE(std::filesystem::exists("graph/Farming.txt"));
  // The comparison with the stored file above needs no GraphViz. GTEST_SKIP leaves the case at
  // once, so what follows runs only where dot is found.
  if (std::system("command -v dot > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "GraphViz is not installed (setup.sh installs it)";
  EXPECT_EQ(std::system("dot -Tsvg graph/Farming.dot -o graph/Farming.svg"), 0);
  EXPECT_NE(ReadFile("graph/Farming.svg").find("<svg"), std::string::npos);

  // Names from scripts and from the task XML stay plain files in "graph".
  Eval("KVGOutputDebugTask(Farming, \"../../outside.dot\");");
  EXPECT_TRUE(std::filesystem::exists("graph/outside.dot"));
  EXPECT_FALSE(std::filesystem::exists("../../outside.dot"));
  BuildList("<tasks><graph><name>../../up</name><vertex><name>u_a</name></vertex></graph></tasks>");
  Eval("KVGActivateTask(\"../../up\"); LogGraph(\"../../up\");");
  EXPECT_TRUE(std::filesystem::exists("graph/up.txt"));
  EXPECT_TRUE(std::filesystem::exists("graph/up.dot"));
}

TEST_F(TaskTest, ACutTaskSectionFailsToLoad)
{
  BuildList(kTaskList);
  Eval("KVGActivateTask(Farming); KVGActivateTask(Loop, true);");
  Eval("TaskModifier.strMarkVertex(Farming, f_a, $TSV_AVAIL);");
  Tick(16);
  {
    KVG::FileStream out("whole.sav", KVG::FileStream::Write);
    ASSERT_TRUE(Tasks()->Save(out));
    out.Close();
  }
  std::string whole = folder.read("whole.sav");
  // Tries the lengths from 0 to one byte short of the whole, so the cut falls once at every
  // position, inside values as well as between them. Even lengths load with the second argument
  // true, odd ones with false.
  for (size_t n = 0; n < whole.size(); n++) {
    folder.write("cut.sav", whole.substr(0, n));
    KVG::FileStream in("cut.sav", KVG::FileStream::Read);
    EXPECT_FALSE(Tasks()->Load(in, n % 2 == 0)) << n << " of " << whole.size() << " bytes";
  }
  KVG::FileStream in("whole.sav", KVG::FileStream::Read);
  // The whole file still loads after the failed attempts, so they left nothing behind that blocks
  // it.
  EXPECT_TRUE(Tasks()->Load(in, true));
}

TEST_F(TaskTest, ADuplicateTaskNameIsDroppedWithALine)
{
  BuildList("<tasks><graph><name>Dup</name><vertex><name>d_a</name></vertex></graph>"
            "<graph><name>DUP</name><vertex><name>d_b</name></vertex></graph>"
            "<graph><name>Next</name><vertex><name>n_a</name></vertex></graph></tasks>");
  EXPECT_TRUE(lines.has("Unable to add task graph to graph manager. Task Name: DUP"));
  // DUP and Dup have the same id, so this finds the first graph, whose vertex is d_a; d_b went
  // with the dropped one.
  KVG::TaskGraph *graph = Tasks()->GetTaskGraph(HashString("dup"));
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetVertex(0).GetName(), "d_a");
  EXPECT_NE(Tasks()->GetTaskGraph(HashString("Next")), nullptr) << "building goes on";
  // Activating twice adds no second set of states.
  Eval("KVGActivateTask(Dup);");
  KVG::TaskVertexState *first = State("Dup", "d_a");
  // The states of the first call stay in place: the same pointer comes back, and the refused
  // vertex is reported on the console.
  Eval("KVGActivateTask(Dup);");
  EXPECT_EQ(State("Dup", "d_a"), first);
  EXPECT_TRUE(lines.has("VERTEX ERROR: Failed to add vertex to database: d_a"));
}
