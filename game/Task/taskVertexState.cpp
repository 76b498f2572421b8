/*
 * Holds the run-time state of one task vertex as a script object, with its finished functions and
 * its completion count. mMarkedState is the requested state and mState the committed one; an
 * available vertex keeps mState after Mark or Reset until the runner commits the change. Enter,
 * Exit, Update and HandleMessage pass events to the scripts, which report progress back through
 * the console methods at the end. The vertex itself is looked up in the task manager's graph by
 * graph id and index, so code that needs it tests for null.
 */
#include "game/Task/taskVertexState.h"

#include <cstdio>

#include "console/builtins/builtinSupport.h"
#include "console/builtins/mapTaskLog.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/Message/kvMsg.h"
#include "game/Task/taskManager.h"
#include "game/Task/taskRunTime.h"
#include "game/Utilities/charStream.h"
#include "game/Utilities/exceptionHandler.h"
#include "game/Utilities/kvStringTable.h"
#include "game/Utilities/namespaceLink.h"
#include "game/Timer/kvTimerManager.h"
#include "platform/platform.h"
#include "src/kvg/FileStream.h"

namespace KVG {

IMPLEMENT_CONOBJECT(TaskVertexState);

namespace {
const U32 kTaskObjectType = 0x80000;
} // namespace

TaskVertexState::TaskVertexState() { mTypeMask |= kTaskObjectType; }

// Both states start equal, so nothing is pending. The bits get one slot per function instance: two
// creates give two slots under type 1. The default constructor leaves mVectors empty, which
// AreFunctionsComplete and Save handle separately.
TaskVertexState::TaskVertexState(U32 graphId, S32 vertexIndex, S32 state)
    : mGraphId(graphId), mVertexIndex(vertexIndex), mState(state), mMarkedState(state)
{
  mTypeMask |= kTaskObjectType;
  mVectors.resize(TSF_COUNT);
  if (const TaskVertex *vertex = GetVertex())
    for (S32 t = 0; t < TSF_COUNT; t++)
      mVectors[t].assign(vertex->GetFunctionCount(t), false);
}

TaskVertexState::~TaskVertexState() = default;

bool TaskVertexState::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A state named after its vertex answers in its name's namespace first
  // ("<vertex>::OnEnter"), then in its class's.
  Namespace *linked = nullptr;
  if (LinkObjectNamespace(this, &linked) && linked)
    mNameSpace = linked;
  // Asked after the namespace link, so an onAdd written for this vertex is found as well.
  if (hasMethod("onAdd"))
    Con::executeMethodV(this, 1, "onAdd");
  return true;
}

void TaskVertexState::onRemove()
{
  if (hasMethod("onRemove"))
    Con::executeMethodV(this, 2, "onRemove", getIdString());
  UnlinkObjectNamespace(this);
  Parent::onRemove();
}

TaskGraph *TaskVertexState::GetGraph() const { return TaskManager::GetSingleton()->GetTaskGraph(mGraphId); }

// Looked up anew at each call; a graph that is gone or an index outside it gives null. The pointer
// leads into the graph and should not be kept.
TaskVertex *TaskVertexState::GetVertex() const
{
  TaskGraph *graph = GetGraph();
  if (!graph || mVertexIndex < 0 || static_cast<U32>(mVertexIndex) >= graph->NumVertices())
    return nullptr;
  return &graph->GetVertex(static_cast<U32>(mVertexIndex));
}

void TaskVertexState::LogState(S32 state) const
{
  if (TaskGraph *graph = GetGraph())
    Con::taskPrintf(graph->GetName().CStr(), 0, "%s Vertex %s", getName() ? getName() : "",
                    GetVertexStateLogName(state));
}

// A request for TSV_AVAIL is passed to the manager and leaves mState alone, and a vertex now
// available keeps TSV_AVAIL, so these changes wait for the runner. Others take effect at once:
// from TSV_UNAVAIL, Mark(TSV_CLOSED) sets both fields to 4, while from TSV_AVAIL it sets just
// mMarkedState.
void TaskVertexState::Mark(S32 state)
{
  if (state == mMarkedState)
    return;
  LogState(state);
  mMarkedState = state;
  if (state == TSV_AVAIL)
    TaskManager::GetSingleton()->MarkVertexAvailable(this, true);
  else if (mState != TSV_AVAIL)
    mState = state;
}

// An available vertex keeps mState here too, as in Mark. The bits and the count are cleared even
// when the vertex was already marked unavailable, so leftover progress does not survive a reset.
void TaskVertexState::Reset()
{
  if (mMarkedState != TSV_UNAVAIL) {
    LogState(TSV_UNAVAIL);
    mMarkedState = TSV_UNAVAIL;
    if (mState != TSV_AVAIL)
      mState = TSV_UNAVAIL;
  }
  ClearFunctions();
  mCompleteCount = 0;
}

// Asks the scripts which message belongs to each function type and skips a type whose answer is
// empty or not a message number. The question is put again when unsubscribing, so
// TSFunctionToMessage must give the same answer both times or the old subscription stays behind.
void TaskVertexState::Subscribe(bool on)
{
  TaskMessenger *messenger = TaskManager::GetSingleton()->GetMessenger();
  const TaskVertex *vertex = GetVertex();
  if (!vertex || !messenger)
    return;
  FunctionTypeList types;
  vertex->GetFunctionTypes(types);
  eTaskSysFunctions type;
  while (types.GetNext(&type)) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(type));
    const char *result = Con::executeFunctionV(2, "TSFunctionToMessage", text);
    if (!result || !result[0])
      continue;
    S32 messageType = dAtoi(result);
    if (messageType < 0 || messageType >= MSG_COUNT)
      continue;
    if (on)
      messenger->Subscribe(getId(), messageType);
    else
      messenger->Unsubscribe(getId(), messageType);
  }
}

void TaskVertexState::StartTimerFunction()
{
  const TaskVertex *vertex = GetVertex();
  if (!vertex || !vertex->HasFunctionType(TSF_TIMERFIRE))
    return;
  KVString seconds;
  vertex->GetInfoValue(TSF_TIMERFIRE, 0, TSI_TIME, 0, seconds);
  // The timer takes its name from the vertex, and StopAvailable builds the same name to remove it.
  // The first timer function and its first time value are used; further ones are ignored.
  KVTimerManager::GetSingleton()->CreateNamedTimer(StringTable->insert(vertex->GetName().CStr(), false),
                                                   static_cast<F32>(dAtof(seconds.CStr())));
}

void TaskVertexState::StopAvailable()
{
  const TaskVertex *vertex = GetVertex();
  if (vertex && vertex->HasFunctionType(TSF_TIMERFIRE))
    KVTimerManager::GetSingleton()->RemoveNamedTimer(StringTable->insert(vertex->GetName().CStr(), false));
  TaskManager::GetSingleton()->MarkVertexAvailable(this, false);
  Subscribe(false);
}

// argc counts the method name too, so it is 1 for OnEnter and 3 for OnMessage with its two
// arguments. The begin and end calls must stay paired around the script call.
void TaskVertexState::CallInTaskLog(S32 argc, const char *method, const char *a, const char *b)
{
  TaskGraph *graph = GetGraph();
  const char *task = graph ? graph->GetName().CStr() : "";
  Con::beginTaskOutput(task);
  Con::executeMethodV(this, argc, method, a, b);
  Con::endTaskOutput();
}

// Neither Enter nor Exit changes mState; that is left to the caller. Subscribing and the manager's
// mark come first, so both are in place when OnEnter runs.
void TaskVertexState::Enter()
{
  Subscribe(true);
  TaskManager::GetSingleton()->MarkVertexAvailable(this, true);
  CallInTaskLog(1, "OnEnter");
}

void TaskVertexState::Exit()
{
  StopAvailable();
  CallInTaskLog(1, "OnExit");
}

void TaskVertexState::Update(F32 step)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(step));
  CallInTaskLog(2, "OnUpdate", text);
}

void TaskVertexState::HandleMessage(KVMsg *message)
{
  // Testing the marked state as well stops messages as soon as completion is requested, without
  // waiting for the tick that commits it.
  if (!message || mState == TSV_CMPLETE || mMarkedState == TSV_CMPLETE)
    return;
  CharStream args(1024);
  message->WriteArgs(args);
  char type[16];
  std::snprintf(type, sizeof(type), "%d", static_cast<int>(message->GetType()));
  CallInTaskLog(3, "OnMessage", type, args.GetBuffer());
}

// Scripts pass type and index straight in, so numbers outside the slots are ignored: with two
// creates, (1, 1) is set and (1, 2) does nothing.
void TaskVertexState::SetFunctionBit(S32 type, S32 index, bool on)
{
  if (type < 0 || type >= static_cast<S32>(mVectors.size()) || index < 0 ||
      index >= static_cast<S32>(mVectors[type].size()))
    return;
  mVectors[type][index] = on;
}

bool TaskVertexState::IsFunctionComplete(S32 type, S32 index) const
{
  const TaskVertex *vertex = GetVertex();
  if (!vertex || !vertex->HasFunctionType(type) || type < 0 || type >= static_cast<S32>(mVectors.size()) ||
      index < 0 || index >= static_cast<S32>(mVectors[type].size()))
    return false;
  return mVectors[type][index];
}

// Nothing to do counts as done: a missing vertex, empty mVectors or a vertex without functions
// gives true. A function without a slot counts as unfinished.
bool TaskVertexState::AreFunctionsComplete() const
{
  const TaskVertex *vertex = GetVertex();
  if (mVectors.empty() || !vertex || !vertex->GetFunctionMap())
    return true;
  for (S32 t = 0; t < TSF_COUNT; t++)
    for (S32 i = 0; i < vertex->GetFunctionCount(t); i++)
      if (i >= static_cast<S32>(mVectors[t].size()) || !mVectors[t][i])
        return false;
  return true;
}

void TaskVertexState::ClearFunctions()
{
  for (auto &vector : mVectors)
    vector.assign(vector.size(), false);
}

// Looks at the count alone, not at the function bits: a vertex with a count of 2 turns true at the
// second completion.
bool TaskVertexState::CanBeCompleted() const
{
  const TaskVertex *vertex = GetVertex();
  return !vertex || mCompleteCount >= vertex->GetCount();
}

// Writes five integers, a slot count and one byte per slot, ordered by type and then by index;
// Load depends on this order. Two creates and one zone with the second create done give the count
// 3 and the bytes 0, 1, 0. A count of -1 means there were no vectors, 0 a vertex that is gone or
// has no functions.
bool TaskVertexState::Save(FileStream &stream) const
{
  stream.WriteInt(static_cast<S32>(mGraphId));
  stream.WriteInt(mVertexIndex);
  stream.WriteInt(mState);
  stream.WriteInt(mMarkedState);
  stream.WriteInt(mCompleteCount);
  if (mVectors.empty()) {
    stream.WriteInt(-1);
    return stream.IsGood();
  }
  std::vector<U8> bytes;
  if (const TaskVertex *vertex = GetVertex())
    for (S32 t = 0; t < TSF_COUNT; t++)
      for (S32 i = 0; i < vertex->GetFunctionCount(t); i++)
        bytes.push_back(i < static_cast<S32>(mVectors[t].size()) && mVectors[t][i] ? 1 : 0);
  stream.WriteInt(static_cast<S32>(bytes.size()));
  for (U8 b : bytes)
    stream.WriteByte(b);
  return stream.IsGood();
}

// Reads the whole header before changing a field, so a stream that fails there leaves the object
// as it was. Without reload the record is read and dropped, which moves the stream past it.
bool TaskVertexState::Load(FileStream &stream, bool reload)
{
  U32 graphId = static_cast<U32>(stream.ReadInt());
  S32 vertexIndex = stream.ReadInt();
  S32 state = stream.ReadInt();
  S32 marked = stream.ReadInt();
  S32 completeCount = stream.ReadInt();
  S32 count = stream.ReadInt();
  if (!stream.IsGood())
    return false;
  if (reload) {
    mGraphId = graphId;
    mVertexIndex = vertexIndex;
    mState = state;
    mMarkedState = marked;
    mCompleteCount = completeCount;
    // Must follow the assignments above, because Subscribe finds the vertex through the graph id
    // and index.
    if (mState == TSV_AVAIL)
      Subscribe(true);
  }
  // The writer's order, as far as the vertex still has functions.
  std::vector<std::pair<S32, S32>> slots;
  if (const TaskVertex *vertex = GetVertex())
    for (S32 t = 0; t < TSF_COUNT; t++)
      for (S32 i = 0; i < vertex->GetFunctionCount(t); i++)
        slots.push_back({t, i});
  // A stored -1 makes no pass. Bytes beyond the present slots are still read, so the stream ends
  // up behind this record.
  for (S32 n = 0; n < count && stream.IsGood(); n++) {
    U8 done = stream.ReadByte();
    if (reload && n < static_cast<S32>(slots.size()))
      SetFunctionBit(slots[n].first, slots[n].second, done == 1);
  }
  return stream.IsGood();
}

KVString TaskVertexState::GetProgressText() const
{
  const TaskVertex *vertex = GetVertex();
  if (mState != TSV_AVAIL || !vertex)
    return KVString();
  char text[128];
  std::snprintf(text, sizeof(text), "(%d/%d)", static_cast<int>(mCompleteCount), static_cast<int>(vertex->GetCount()));
  return KVString(text);
}

void TaskVertexState::WriteDebugText(FileStream &stream) const
{
  const TaskVertex *vertex = GetVertex();
  if (!vertex)
    return;
  stream.WriteRaw("\r\n", 2);
  char line[1024];
  KVString progress = GetProgressText();
  S32 n = std::snprintf(line, sizeof(line), "%s:%s%s\n", vertex->GetName().CStr(), GetVertexStateName(mState),
                        progress.CStr());
  // snprintf returns the full length even when it cuts the text, so the length is held to the 1023
  // characters the buffer can contain.
  stream.WriteRaw(line, n < static_cast<S32>(sizeof(line)) ? n : static_cast<S32>(sizeof(line)) - 1);
  for (S32 t = 0; t < TSF_COUNT; t++)
    for (S32 i = 0; i < vertex->GetFunctionCount(t); i++) {
      CharStream text(1023);
      text.AppendString("\t");
      // Three stars mark an unfinished function: an open create of a farm is written as ***Create
      // Object-farm(bldgtype) after the tab.
      text.AppendString(IsFunctionComplete(t, i) ? "" : "***");
      text.AppendString(GetFunctionTypeName(t));
      text.AppendString("-");
      bool first = true;
      if (const TaskVertex::Function *function = vertex->FindFunction(t, i))
        for (const auto &info : *function) {
          if (!first)
            text.AppendString(",");
          first = false;
          text.AppendString(info.second.CStr());
          text.AppendString("(");
          text.AppendString(GetInfoTagName(info.first));
          text.AppendString(")");
        }
      text.AppendString("\r\n");
      stream.WriteRaw(text.GetBuffer(), text.GetLength());
    }
}

} // namespace KVG

using KVG::TaskVertexState;

namespace {

char *IntText(S32 value)
{
  char *buffer = Con::getReturnBuffer(16);
  std::snprintf(buffer, 16, "%d", static_cast<int>(value));
  return buffer;
}

} // namespace

ConsoleMethod(TaskVertexState, GetParentCount, S32, 2, 2, "")
{
  KVG::TaskGraph *graph = object->GetGraph();
  if (!graph || !object->GetVertex())
    return 0;
  return static_cast<S32>(graph->GetParents(static_cast<U32>(object->GetVertexIndex())).Count());
}

ConsoleMethod(TaskVertexState, GetParent, S32, 3, 3, "")
{
  KVG::TaskGraph *graph = object->GetGraph();
  if (!graph || !object->GetVertex())
    return 0;
  KVG::TaskVertex *parent;
  try {
    parent = &graph->GetParent(static_cast<U32>(object->GetVertexIndex()), dAtoi(argv[2]));
  } catch (KVG::Exception *e) {
    // Nothing is thrown through the script interpreter: the record goes to
    // the exception handler from here.
    KVG::ExceptionHandler::GetSingleton()->InterpretException(
        KVG::NewWrappedException("KVG::cTaskVertexStateGetParent", "ts_taskvertex", e));
    return 0;
  }
  // Graph and states are joined by the vertex name: its hash is the key of the parent's state. A
  // parent without a state gives 0.
  TaskVertexState *state = KVG::TaskManager::GetSingleton()->FindVertexState(
      object->GetGraphId(), KVG::HashString(parent->GetName().CStr()));
  return state ? static_cast<S32>(state->getId()) : 0;
}

ConsoleMethod(TaskVertexState, CompleteFunctionType, void, 4, 4, "")
{
  object->SetFunctionBit(dAtoi(argv[2]), dAtoi(argv[3]), true);
}
ConsoleMethod(TaskVertexState, ClearFunctionType, void, 4, 4, "")
{
  object->SetFunctionBit(dAtoi(argv[2]), dAtoi(argv[3]), false);
}
ConsoleMethod(TaskVertexState, HasFunctionType, bool, 3, 3, "")
{
  const KVG::TaskVertex *vertex = object->GetVertex();
  return vertex && vertex->HasFunctionType(dAtoi(argv[2]));
}
ConsoleMethod(TaskVertexState, IsFunctionComplete, bool, 4, 4, "")
{
  return object->IsFunctionComplete(dAtoi(argv[2]), dAtoi(argv[3]));
}
ConsoleMethod(TaskVertexState, AreFunctionsComplete, bool, 2, 2, "") { return object->AreFunctionsComplete(); }
ConsoleMethod(TaskVertexState, ClearFunctions, void, 2, 2, "") { object->ClearFunctions(); }
ConsoleMethod(TaskVertexState, CanBeCompleted, bool, 2, 2, "") { return object->CanBeCompleted(); }
ConsoleMethod(TaskVertexState, SetCompleteCount, void, 3, 3, "")
{
  // A new count starts a new round, so the function bits are cleared and the functions must be
  // completed again. IncCompleteCount and DecCompleteCount do the same.
  object->ClearFunctions();
  object->SetCompleteCount(dAtoi(argv[2]));
}
ConsoleMethod(TaskVertexState, IncCompleteCount, void, 2, 2, "")
{
  object->ClearFunctions();
  object->SetCompleteCount(object->GetCompleteCount() + 1);
}
ConsoleMethod(TaskVertexState, DecCompleteCount, void, 2, 2, "")
{
  object->SetCompleteCount(object->GetCompleteCount() - 1);
  object->ClearFunctions();
}
// These four read the committed state, the IsMarked ones the request. Between Mark(TSV_CMPLETE)
// and the commit, an available vertex answers true to both IsAvailable and IsMarkedComplete.
ConsoleMethod(TaskVertexState, IsUnavailable, bool, 2, 2, "") { return object->GetState() == KVG::TSV_UNAVAIL; }
ConsoleMethod(TaskVertexState, IsAvailable, bool, 2, 2, "") { return object->GetState() == KVG::TSV_AVAIL; }
ConsoleMethod(TaskVertexState, IsComplete, bool, 2, 2, "") { return object->GetState() == KVG::TSV_CMPLETE; }
ConsoleMethod(TaskVertexState, IsClosed, bool, 2, 2, "") { return object->GetState() == KVG::TSV_CLOSED; }
ConsoleMethod(TaskVertexState, IsMarkedAvailable, bool, 2, 2, "")
{
  return object->GetMarkedState() == KVG::TSV_AVAIL;
}
ConsoleMethod(TaskVertexState, IsMarkedComplete, bool, 2, 2, "")
{
  return object->GetMarkedState() == KVG::TSV_CMPLETE;
}
ConsoleMethod(TaskVertexState, IsMarkedClosed, bool, 2, 2, "") { return object->GetMarkedState() == KVG::TSV_CLOSED; }
// A state whose vertex is gone answers 0 and an empty name.
ConsoleMethod(TaskVertexState, GetVertexId, const char *, 2, 2, "")
{
  U32 key = 0;
  KVG::TaskManager::GetSingleton()->GetVertexKey(object, key);
  return IntText(static_cast<S32>(key));
}
ConsoleMethod(TaskVertexState, GetTaskId, const char *, 2, 2, "")
{
  return IntText(static_cast<S32>(object->GetGraphId()));
}
ConsoleMethod(TaskVertexState, GetInfoValue, const char *, 6, 6, "")
{
  const KVG::TaskVertex *vertex = object->GetVertex();
  KVG::KVString value;
  if (!vertex || !vertex->GetInfoValue(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]), value))
    return "";
  // The XML words true and false become 1 and 0 for the scripts. A missing value and an empty one
  // both come back as an empty string.
  if (value == "true")
    return "1";
  if (value == "false")
    return "0";
  return Con::returnText(value.CStr());
}
ConsoleMethod(TaskVertexState, GetFunctionTypeCount, S32, 3, 3, "")
{
  const KVG::TaskVertex *vertex = object->GetVertex();
  return vertex ? vertex->GetFunctionCount(dAtoi(argv[2])) : 0;
}
ConsoleMethod(TaskVertexState, GetInfoTagCount, S32, 5, 5, "")
{
  const KVG::TaskVertex *vertex = object->GetVertex();
  return vertex ? vertex->GetInfoCount(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4])) : 0;
}
ConsoleMethod(TaskVertexState, GetVertexName, const char *, 2, 2, "")
{
  const KVG::TaskVertex *vertex = object->GetVertex();
  return vertex ? StringTable->insert(vertex->GetName().CStr(), true) : "";
}
ConsoleMethod(TaskVertexState, GetCompleteCount, S32, 2, 2, "")
{
  const KVG::TaskVertex *vertex = object->GetVertex();
  // This is the number of completions the vertex requires; GetCurrentCompleteCount gives the
  // number reached so far.
  return vertex ? vertex->GetCount() : 0;
}
ConsoleMethod(TaskVertexState, GetCurrentCompleteCount, S32, 2, 2, "") { return object->GetCompleteCount(); }
