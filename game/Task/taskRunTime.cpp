/*
 * Moves vertices through their states, spreads state changes over a task's graph and passes router
 * messages to vertices. A change takes two steps: TaskModifier sets the marked state of a vertex
 * and its children, and a later TaskRunner pass compares it with the current state and carries the
 * change out. TaskRuler lets a script refuse a child that is about to become available.
 * TaskMessenger registers with the router once per message type and hands each message to the
 * states subscribed under their sim ids.
 */
#include "game/Task/taskRunTime.h"

#include <algorithm>

#include "console/core/consoleRegistration.h"
#include "game/Message/kvMsg.h"
#include "game/Task/graphDB.h"
#include "game/Task/taskManager.h"
#include "game/Task/taskVertexState.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/graphManager.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platform.h"

namespace KVG {

IMPLEMENT_CONOBJECT(TaskRunner);
IMPLEMENT_CONOBJECT(TaskRuler);
IMPLEMENT_CONOBJECT(TaskModifier);
IMPLEMENT_CONOBJECT(TaskMessenger);

namespace {
const U32 kTaskObjectType = 0x80000;

void ShowAlert(const KVString &text)
{
  if (gGameApp)
    gGameApp->Alert(text);
  else
    Con::errorf("%s", text.CStr());
}
} // namespace

// ---- runner ------------------------------------------------------------------------

TaskRunner::TaskRunner() { mTypeMask |= kTaskObjectType; }

void TaskRunner::RunDatabase(GraphDB *database, F32 step)
{
  if (!database)
    return;
  GDBVertexes list;
  database->CollectAllVertexObjects(list, true);
  Run(list, step);
}

void TaskRunner::RunGraph(GraphDB *database, U32 graphId, F32 step)
{
  if (!database)
    return;
  GDBVertexes list;
  database->CollectVertexObjects(graphId, list, true);
  Run(list, step);
}

// Sorts the states first and runs Update, Exit and Enter afterwards. Completed states exit before
// new ones enter, and a state entered in this pass gets its first Update in a later one.
void TaskRunner::Run(GDBVertexes &list, F32 step)
{
  if (list.Size() == 0 || mHalted)
    return;
  mUpdate.clear();
  mComplete.clear();
  mEnter.clear();
  TaskManager *manager = TaskManager::GetSingleton();
  // Safe references first: a callback below may delete any of them.
  std::vector<SimObjectPtr<TaskVertexState>> states;
  void *item;
  while (list.GetNext(&item))
    states.emplace_back(static_cast<TaskVertexState *>(item));
  for (auto &entry : states) {
    TaskVertexState *state = entry;
    if (!state || manager->IsTaskPaused(state->GetGraphId()))
      continue;
    S32 m = state->GetMarkedState();
    S32 c = state->GetState();
    // Marked equal to current means there is nothing to change: an available state is updated, any
    // other is unmarked in the databases. Marked available over another state leads to Enter;
    // marked complete over available leads to Exit.
    if (m == c) {
      if (c == TSV_AVAIL)
        mUpdate.emplace_back(state);
      else
        manager->MarkVertexAvailable(state, false);
    } else if (m == TSV_AVAIL) {
      state->StartTimerFunction();
      mEnter.emplace_back(state);
    } else if (c == TSV_AVAIL && m == TSV_CMPLETE) {
      mComplete.emplace_back(state);
    } else {
      // The remaining changes call neither Enter nor Exit. From available to closed the state is
      // stopped first; from unavailable straight to complete only SetState is called.
      if (c == TSV_AVAIL)
        state->StopAvailable();
      state->SetState(m);
    }
  }
  // The size is read again on each turn because a callback may call HaltTasks, which empties the
  // lists and so ends the loops.
  for (size_t i = 0; i < mUpdate.size(); i++)
    if (TaskVertexState *state = mUpdate[i])
      state->Update(step);
  for (size_t i = 0; i < mComplete.size(); i++)
    if (TaskVertexState *state = mComplete[i]) {
      state->SetState(state->GetMarkedState());
      state->Exit();
    }
  for (size_t i = 0; i < mEnter.size(); i++)
    if (TaskVertexState *state = mEnter[i]) {
      state->SetState(state->GetMarkedState());
      state->Enter();
    }
}

// Unfinished changes are not lost: the marked states stay on the vertices, and a pass after the
// halt is lifted sorts them again.
void TaskRunner::HaltTasks(bool halt)
{
  mHalted = halt;
  if (halt) {
    mUpdate.clear();
    mComplete.clear();
    mEnter.clear();
  }
}

// ---- ruler -------------------------------------------------------------------------

TaskRuler::TaskRuler() { mTypeMask |= kTaskObjectType; }

bool TaskRuler::CanMarkAvailable(TaskVertexState *state)
{
  if (!state)
    return false;
  return dAtob(Con::executeMethodV(this, 2, "CanMarkAvailable", state->getIdString()));
}

// ---- modifier ----------------------------------------------------------------------

TaskModifier::TaskModifier() { mTypeMask |= kTaskObjectType; }

bool TaskModifier::MarkVertex(U32 graphId, U32 key, S32 state)
{
  TaskManager *manager = TaskManager::GetSingleton();
  TaskVertexState *vertexState = manager->FindVertexState(graphId, key);
  if (!vertexState)
    return false;
  // The object may be deleted in the course of Mark; safe then reads null, where the plain pointer
  // would dangle. The result is false in that case, although the mark was made.
  SimObjectPtr<TaskVertexState> safe(vertexState);
  vertexState->Mark(state);
  TaskGraph *graph = manager->GetTaskGraph(graphId);
  if (!graph || !safe)
    return false;
  // With A leading to B and B to C: completing A marks B available, if the ruler agrees, and
  // leaves C alone; closing A closes both; marking A available or unavailable marks both
  // unavailable.
  S32 childState = TSV_UNAVAIL;
  bool recursive = true;
  if (state == TSV_CMPLETE) {
    childState = TSV_AVAIL;
    recursive = false;
  } else if (state == TSV_CLOSED) {
    childState = TSV_CLOSED;
  }
  std::set<U32> visited;
  // The start counts as visited, so a cycle leading back to it does not overwrite the state just
  // marked.
  visited.insert(static_cast<U32>(safe->GetVertexIndex()));
  MarkChildren(graph, graphId, static_cast<U32>(safe->GetVertexIndex()), childState, recursive, visited);
  return true;
}

void TaskModifier::MarkChildren(TaskGraph *graph, U32 graphId, U32 vertex, S32 state, bool recursive,
                                std::set<U32> &visited)
{
  if (vertex >= graph->NumVertices())
    return;
  TaskManager *manager = TaskManager::GetSingleton();
  TaskGraph::Range children = graph->GetChildren(vertex);
  for (U32 i = 0; i < children.Count(); i++) {
    U32 child = children.At(i);
    TaskVertexState *childState =
        manager->FindVertexState(graphId, HashString(graph->GetVertex(child).GetName().CStr()));
    // Each vertex is marked once per spread: a cycle leads back to marked ones.
    if (!childState || visited.count(child))
      continue;
    // Only a child about to become available is put to the ruler; without a ruler it is marked
    // unasked. A refused child keeps its state.
    if (state == TSV_AVAIL) {
      TaskRuler *ruler = manager->GetRuler();
      if (ruler && !ruler->CanMarkAvailable(childState))
        continue;
    }
    visited.insert(child);
    childState->Mark(state);
    if (recursive)
      MarkChildren(graph, graphId, child, state, recursive, visited);
  }
}

bool TaskModifier::ResetVertex(U32 graphId, U32 key)
{
  TaskManager *manager = TaskManager::GetSingleton();
  TaskVertexState *vertexState = manager->FindVertexState(graphId, key);
  if (!vertexState)
    return false;
  vertexState->Reset();
  TaskGraph *graph = manager->GetTaskGraph(graphId);
  if (!graph)
    return false;
  std::set<U32> visited;
  visited.insert(static_cast<U32>(vertexState->GetVertexIndex()));
  ResetChildren(graph, graphId, static_cast<U32>(vertexState->GetVertexIndex()), visited);
  return true;
}

void TaskModifier::ResetChildren(TaskGraph *graph, U32 graphId, U32 vertex, std::set<U32> &visited)
{
  if (vertex >= graph->NumVertices())
    return;
  TaskManager *manager = TaskManager::GetSingleton();
  TaskGraph::Range children = graph->GetChildren(vertex);
  for (U32 i = 0; i < children.Count(); i++) {
    U32 child = children.At(i);
    TaskVertexState *childState =
        manager->FindVertexState(graphId, HashString(graph->GetVertex(child).GetName().CStr()));
    // insert reports whether the child is new, so the test and the note are one step; a child
    // shared by two parents is reset once.
    if (!childState || !visited.insert(child).second)
      continue;
    childState->Reset();
    ResetChildren(graph, graphId, child, visited);
  }
}

bool TaskModifier::MarkVertexByName(const char *task, const char *vertex, S32 state)
{
  if (state < TSV_UNAVAIL || state > TSV_CLOSED)
    return false;
  if (MarkVertex(HashString(task), HashString(vertex), state))
    return true;
  ShowAlert(KVString("Failed to mark vertex in database\nTask Name: ") + task + "\nVertex Name: " + vertex);
  return false;
}

bool TaskModifier::ResetVertexByName(const char *task, const char *vertex)
{
  if (ResetVertex(HashString(task), HashString(vertex)))
    return true;
  ShowAlert(KVString("Failed to reset vertex in database\nTask Name: ") + task + "\nVertex Name: " + vertex);
  return false;
}

// ---- messenger ---------------------------------------------------------------------

TaskMessenger::TaskMessenger() { mTypeMask |= kTaskObjectType; }

namespace {
void StopListening(KVMsgHandler *handler)
{
  if (KVMsgRouter *router = KVMsgRouter::Find())
    router->UnregisterHandlerFromAll(handler);
}
} // namespace

TaskMessenger::~TaskMessenger() { StopListening(this); }

void TaskMessenger::onRemove()
{
  StopListening(this);
  Parent::onRemove();
}

void TaskMessenger::Subscribe(SimObjectId id, S32 type)
{
  KVMsgRouter *router = KVMsgRouter::Find();
  if (!router || type < 0 || type >= MSG_COUNT)
    return;
  // One registration serves all the subscribers of a type, so the router is told only when the
  // list was empty. An id is listed once however often it subscribes, so a single Unsubscribe
  // removes it.
  std::vector<SimObjectId> &ids = mSubscribers[type];
  if (ids.empty())
    router->RegisterHandler(this, type);
  if (std::find(ids.begin(), ids.end(), id) == ids.end())
    ids.push_back(id);
}

void TaskMessenger::Unsubscribe(SimObjectId id, S32 type)
{
  auto found = mSubscribers.find(type);
  if (found == mSubscribers.end())
    return;
  auto it = std::find(found->second.begin(), found->second.end(), id);
  if (it == found->second.end())
    return;
  found->second.erase(it);
  if (found->second.empty()) {
    mSubscribers.erase(found);
    if (KVMsgRouter *router = KVMsgRouter::Find())
      router->UnregisterHandler(this, type);
  }
}

bool TaskMessenger::IsSubscribed(SimObjectId id, S32 type) const
{
  auto found = mSubscribers.find(type);
  return found != mSubscribers.end() && std::find(found->second.begin(), found->second.end(), id) != found->second.end();
}

S32 TaskMessenger::HandleMsg(KVMsg *message)
{
  if (!message)
    return 0;
  auto found = mSubscribers.find(message->GetType());
  if (found == mSubscribers.end())
    return 0;
  // A copy, because a handler may subscribe or unsubscribe during the loop. An id removed
  // meanwhile still gets this message if its object exists.
  std::vector<SimObjectId> ids = found->second;
  for (SimObjectId id : ids) {
    // Ids, not pointers: a deleted object, or one that is no TaskVertexState, gives null and is
    // skipped. A paused task misses the message; it is not kept here for later.
    TaskVertexState *state = dynamic_cast<TaskVertexState *>(Sim::findObjectById(id));
    if (state && !TaskManager::GetSingleton()->IsTaskPaused(state->GetGraphId()))
      state->HandleMessage(message);
  }
  return 0;
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(TaskRunner, runTask, void, 3, 3, "")
{
  // A step of 0 lets marked changes take effect without advancing time. Only the general database
  // is searched.
  object->RunGraph(TaskManager::GetSingleton()->GetGeneralDB(), HashString(argv[2]), 0.0f);
}
ConsoleMethod(TaskRunner, haltTasks, void, 3, 3, "") { object->HaltTasks(dAtob(argv[2])); }
ConsoleMethod(TaskRunner, isHalted, bool, 2, 2, "") { return object->IsHalted(); }
ConsoleMethod(TaskModifier, markVertex, void, 5, 5, "")
{
  // The id and key are read as signed numbers and then cast, so -1 becomes 4294967295.
  object->MarkVertex(static_cast<U32>(dAtoi(argv[2])), static_cast<U32>(dAtoi(argv[3])), dAtoi(argv[4]));
}
ConsoleMethod(TaskModifier, strMarkVertex, void, 5, 5, "") { object->MarkVertexByName(argv[2], argv[3], dAtoi(argv[4])); }
ConsoleMethod(TaskModifier, resetVertex, void, 4, 4, "")
{
  object->ResetVertex(static_cast<U32>(dAtoi(argv[2])), static_cast<U32>(dAtoi(argv[3])));
}
ConsoleMethod(TaskModifier, strResetVertex, void, 4, 4, "") { object->ResetVertexByName(argv[2], argv[3]); }
