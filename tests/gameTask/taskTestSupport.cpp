/*
 * Starts the engine's shared services once for the test run and gives each task test a freshly
 * built task manager to work on. The environment creates the router, timer manager and task
 * manager, and the fixture reaches them through their singletons. A test loads a task list with
 * BuildList, moves it on with Tick or Send, and reads what the script callbacks appended to $TL
 * through TakeLog. GameFolder separately switches the working folder and clears the graph output.
 */
#include "taskTestSupport.h"

#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "platform/platformFile.h"
#include "game/Message/kvMsg.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Task/taskVertexState.h"
#include "game/Utilities/kvStringTable.h"
#include "game/Timer/kvTimerManager.h"
#include "sim/netStringTable.h"

namespace {

// Teardown runs in the reverse order of setup: task manager, timers and router first, then the
// sim, resources, string table and console. The explicit resets matter, because the unique_ptr
// members would otherwise outlive the shutdown calls and be destroyed after the console had gone.
class TaskEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    NetStringTable::create();
    ResManager::create();
    Sim::init();
    // The game folder: the working folder at start, as in the game.
    Platform::getCurrentDirectory();
    KVG::RegisterTaskSystemConstants();
    router = std::make_unique<KVG::KVMsgRouter>();
    router->Init();
    timers = std::make_unique<KVG::KVTimerManager>();
    manager = std::make_unique<KVG::TaskManager>();
  }
  void TearDown() override
  {
    manager.reset();
    timers.reset();
    router.reset();
    Sim::shutdown();
    ResManager::destroy();
    NetStringTable::destroy();
    Con::shutdown();
  }
  std::unique_ptr<KVG::KVMsgRouter> router;
  std::unique_ptr<KVG::KVTimerManager> timers;
  std::unique_ptr<KVG::TaskManager> manager;
};
// The initializer registers the environment before main runs the tests. googletest takes ownership
// of the object and deletes it, so this pointer must not be deleted here.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new TaskEnvironment);

} // namespace

const char *const kTaskList =
    "<tasks>"
    "<graph><name>Farming</name><vertex_list>"
    "<vertex><name>f_a</name><function_list><select><objecttype>farm</objecttype></select></function_list></vertex>"
    "<vertex><name>f_b</name><function_list><timer><time>0</time></timer></function_list></vertex>"
    "<vertex><name>f_c</name><count>2</count><function_list><create><bldgtype>farm</bldgtype></create>"
    "<create><bldgtype>mill</bldgtype></create></function_list></vertex>"
    "<vertex><name>f_d</name></vertex></vertex_list><edge_list>"
    "<edge><src_vertex>f_a</src_vertex><dst_vertex>f_b</dst_vertex></edge>"
    "<edge><src_vertex>f_a</src_vertex><dst_vertex>f_c</dst_vertex></edge>"
    "<edge><src_vertex>f_b</src_vertex><dst_vertex>f_d</dst_vertex></edge></edge_list></graph>"
    "<graph><name>Loop</name><vertex_list><vertex><name>l_x</name></vertex><vertex><name>l_y</name></vertex>"
    "</vertex_list><edge_list><edge><src_vertex>l_x</src_vertex><dst_vertex>l_y</dst_vertex></edge>"
    "<edge><src_vertex>l_y</src_vertex><dst_vertex>l_x</dst_vertex></edge></edge_list></graph>"
    "<graph><name>Broken</name><edge><src_vertex>nowhere</src_vertex><dst_vertex>f_a</dst_vertex></edge></graph>"
    "<graph><name>After</name><vertex><name>z_after</name></vertex></graph>"
    "</tasks>";

// Known words map to numbers, unknown words to -1, and "blank" to an empty string, so tests can
// tell the last two apart. For example, "create" becomes function 1, which maps to message 4,
// while "timer" becomes 11 and has no message, giving -1. Each log entry ends in a space, which
// expected strings must include.
const char *const kTaskScripts =
    "function TSStringToFunction(%w) { if (%w $= \"select\") return 0; if (%w $= \"create\") return 1;"
    "  if (%w $= \"timer\") return 11; if (%w $= \"blank\") return \"\"; return -1; }"
    "function TSStringToInfoType(%w) { if (%w $= \"objecttype\") return 0; if (%w $= \"bldgtype\") return 2;"
    "  if (%w $= \"time\") return 17; if (%w $= \"blank\") return \"\"; return -1; }"
    "function TSFunctionToMessage(%t) { if (%t == 0) return 3; if (%t == 1) return 4; return -1; }"
    "function TaskVertexState::OnEnter(%this) { $TL = $TL @ \"enter:\" @ %this.getName() @ \" \"; }"
    "function TaskVertexState::OnUpdate(%this, %dt) { $TL = $TL @ \"update:\" @ %this.getName() @ \" \"; }"
    "function TaskVertexState::OnExit(%this) { $TL = $TL @ \"exit:\" @ %this.getName() @ \" \"; }"
    "function TaskVertexState::OnMessage(%this, %type, %args) {"
    "  $TL = $TL @ \"msg:\" @ %this.getName() @ \":\" @ %type @ \" \"; }"
    "function TaskRuler::CanMarkAvailable(%this, %id) { return %id.getName() !$= \"f_c\"; }"
    "function SendTimerFireMsg(%name) { $TL = $TL @ \"timer:\" @ %name @ \" \"; }";

// The scripts are defined before the builds, so callbacks exist by the time a list is built, and
// $TL is emptied so that nothing from an earlier test shows up in the log.
void TaskTest::SetUp()
{
  Con::evaluate(kTaskScripts);
  Con::setVariable("$TL", "");
  Tasks()->Build(true);
  Tasks()->Build(false);
  Tasks()->BuildBuilder();
}

// The managers outlive the test, so named timers and built tasks are removed here or they would
// carry over into the next one. The settings text is released last, after both shutdowns.
void TaskTest::TearDown()
{
  KVG::KVTimerManager::GetSingleton()->ClearNamedTimers();
  Tasks()->Shutdown();
  Tasks()->ShutdownBuilder();
  settings.reset();
}

void TaskTest::BuildList(const std::string &list)
{
  settings = std::make_unique<TextSettings>(std::vector<std::string>{list});
  Con::evaluate("TaskBuilder.buildTaskList(\"tasks\");");
}

// Messages go out before the update, so one posted by a task or a timer during this call waits for
// the next Tick.
void TaskTest::Tick(F32 step)
{
  KVG::KVMsgRouter::GetSingleton()->DispatchPostedMsgs();
  Tasks()->Update(step);
  KVG::KVTimerManager::GetSingleton()->Update(step, step);
}

// The reference held across SendMsg keeps the message alive until the call returns. The final
// decRef gives it up, so a caller passing a new message must not touch it afterwards without a
// reference of its own.
void TaskTest::Send(KVG::KVMsg *message)
{
  message->incRef();
  KVG::KVMsgRouter::GetSingleton()->SendMsg(message, KVG::MRT_LOCAL);
  message->decRef();
}

KVG::TaskVertexState *TaskTest::State(const char *task, const char *vertex) const
{
  return Tasks()->FindVertexState(KVG::HashString(task), KVG::HashString(vertex));
}

std::string TaskTest::Ask(const std::string &expression)
{
  return Con::evaluate(("return " + expression + ";").c_str());
}

GameFolder::GameFolder() : mPrevious(std::filesystem::current_path())
{
  // The relative "graph" below is resolved against the working folder, so the switch has to come
  // first. mPrevious was already taken in the initializer list.
  std::filesystem::current_path(Platform::getCurrentDirectory());
  std::filesystem::remove_all("graph");
}

GameFolder::~GameFolder()
{
  std::error_code ignored;
  // The full path finds the folder even if the test has changed the working folder, and the
  // error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(std::filesystem::path(Platform::getCurrentDirectory()) / "graph", ignored);
  std::filesystem::current_path(mPrevious);
}

std::string TaskTest::TakeLog()
{
  // Copied into a string before the variable is emptied, so the result does not depend on the
  // console's storage.
  std::string log = Con::getVariable("$TL");
  Con::setVariable("$TL", "");
  return log;
}
