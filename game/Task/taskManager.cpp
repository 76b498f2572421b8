/*
 * Starts, advances, ends and saves tasks for both the server and the client side. ActivateKVTask
 * makes a state object per graph vertex and files it in the general or second database under the
 * task id and the hash of the vertex name, where TaskModifier and TaskRunner find it. Completing a
 * task or scheduling its end only puts the id in mPending; Update deletes the states after the
 * runner's pass. Build must come first, since the databases and sets are null until then and calls
 * such as ActivateKVTask do nothing without them.
 */
#include "game/Task/taskManager.h"

#include <new>

#include "console/builtins/mapTaskLog.h"
#include "console/core/console.h"
#include "game/Message/kvMsg.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Message/msgBuilder.h"
#include "game/Saving/saveHooks.h"
#include "game/Task/badges.h"
#include "game/Task/graphDB.h"
#include "game/Task/taskBuilder.h"
#include "game/Task/taskListener.h"
#include "game/Task/taskRunTime.h"
#include "game/Task/taskVertexState.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/graphManager.h"
#include "game/Utilities/kvStringTable.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// The saved-game section and the progress file's badge record go through
// the save manager's hooks.
bool SaveTasks(FileStream &stream) { return TaskManager::GetSingleton()->Save(stream); }
bool LoadTasks(FileStream &stream, bool flag) { return TaskManager::GetSingleton()->Load(stream, flag); }
bool SaveBadges(FileStream &stream)
{
  BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB();
  return db && db->Save(stream);
}
bool LoadBadges(FileStream &stream, bool)
{
  BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB();
  return db && db->Load(stream);
}

// Puts a new object in the sim and keeps it in pointer. If registration fails the object was never
// in the sim, so it is freed with plain delete and pointer is set to null, which lets a later
// Build try again.
template <class T, class P> T *Registered(T *object, const char *name, P &pointer)
{
  if (object->registerObjectWithName(name)) {
    pointer = object;
    return object;
  }
  delete object;
  pointer = nullptr;
  return nullptr;
}

void DeleteThrough(SimObjectPtr<SimObject> &pointer)
{
  if (SimObject *object = pointer)
    object->deleteObject();
  pointer = nullptr;
}

// Sent at once on the network route, when the router has its builder.
void SendTaskActive(const char *name, bool active)
{
  KVMsgRouter *router = KVMsgRouter::Find();
  MsgBuilder *builder = router ? router->GetBuilder() : nullptr;
  KVMsg *message = builder ? builder->BuildTaskActiveMsg(name, active) : nullptr;
  if (!message)
    return;
  message->incRef();
  router->SendMsg(message, MRT_NETWORK);
  message->decRef();
}

} // namespace

TaskManager::TaskManager() : mBadges(new BadgeDB), mStrings(new KVStringTable)
{
  // The badge handler is installed for the whole life of the manager, the task section handler
  // only from a server Build until Shutdown.
  SaveSectionHandler badges;
  badges.save = SaveBadges;
  badges.load = LoadBadges;
  SetBadgeDatabaseHandler(badges);
}

TaskManager::~TaskManager()
{
  SetSaveSectionHandler(kSectionTasks, SaveSectionHandler());
  SetBadgeDatabaseHandler(SaveSectionHandler());
  mRunner = nullptr;
  mMessenger = nullptr;
  mRuler = nullptr;
  mModifier = nullptr;
  mListener = nullptr;
  mBuilder = nullptr;
}

// The pointers are kept as SimObject and go null when the object is deleted, so callers must check
// the result.
TaskRunner *TaskManager::GetRunner() const { return static_cast<TaskRunner *>(mRunner.getObject()); }
TaskMessenger *TaskManager::GetMessenger() const { return static_cast<TaskMessenger *>(mMessenger.getObject()); }
TaskRuler *TaskManager::GetRuler() const { return static_cast<TaskRuler *>(mRuler.getObject()); }
TaskModifier *TaskManager::GetModifier() const { return static_cast<TaskModifier *>(mModifier.getObject()); }
TaskListener *TaskManager::GetListener() const { return static_cast<TaskListener *>(mListener.getObject()); }
TaskBuilder *TaskManager::GetBuilder() const { return static_cast<TaskBuilder *>(mBuilder.getObject()); }

// Creates only what is missing, so it can be called again, and once for each side in a process
// that is both client and server. The client part makes the listener alone; the server part does
// not make it.
void TaskManager::Build(bool server)
{
  if (!server) {
    if (!mListener)
      Registered(new TaskListener, "TaskListener", mListener);
    return;
  }
  if (!mRunner)
    Registered(new TaskRunner, "TaskRunner", mRunner);
  if (!mMessenger)
    Registered(static_cast<SimObject *>(new TaskMessenger), "TaskMessenger", mMessenger);
  if (!mRuler)
    Registered(new TaskRuler, "TaskRuler", mRuler);
  if (!mModifier)
    Registered(new TaskModifier, "TaskModifier", mModifier);
  if (!mGeneral)
    mGeneral = std::make_unique<GraphDB>();
  if (!mSecond)
    mSecond = std::make_unique<GraphDB>();
  if (!mCompleted)
    mCompleted = std::make_unique<std::set<U32>>();
  if (!mPaused)
    mPaused = std::make_unique<std::set<U32>>();
  if (!mPending)
    mPending = std::make_unique<std::set<U32>>();
  // A built server side writes the task section of saved games.
  SaveSectionHandler tasks;
  tasks.save = SaveTasks;
  tasks.load = LoadTasks;
  SetSaveSectionHandler(kSectionTasks, tasks);
}

void TaskManager::BuildBuilder()
{
  if (!mBuilder)
    Registered(new TaskBuilder, "TaskBuilder", mBuilder);
}

void TaskManager::ShutdownBuilder() { DeleteThrough(mBuilder); }

TaskGraph *TaskManager::GetTaskGraph(U32 id) const { return GraphManager::GetSingleton()->GetGraphAs<TaskGraph>(id); }

void TaskManager::ActivateKVTask(U32 id, bool second)
{
  GraphDB *database = second ? mSecond.get() : mGeneral.get();
  if (!database)
    return;
  TaskGraph *graph = GetTaskGraph(id);
  if (!graph) {
    Con::errorf("Graph not found in graph database!");
    return;
  }
  try {
    SendTaskActive(graph->GetName().CStr(), true);
    for (U32 i = 0; i < graph->NumVertices(); i++) {
      const KVString &name = graph->GetVertex(i).GetName();
      TaskVertexState *state = new (std::nothrow) TaskVertexState(id, static_cast<S32>(i), TSV_UNAVAIL);
      if (!state)
        KVG_THROW("KVG::TaskManager::ActivateKVTask", "Allocation of task vertex objects failed", 6);
      // There are two ways to drop a failed vertex: one that never registered is deleted directly,
      // one already in the sim needs deleteObject. Either way the loop goes on with the next
      // vertex.
      if (!state->registerObjectWithName(name.CStr())) {
        delete state;
        continue;
      }
      if (!database->AddVertex(id, HashString(name.CStr()), state)) {
        Con::errorf("VERTEX ERROR: Failed to add vertex to database: %s", name.CStr());
        state->deleteObject();
      }
    }
    Con::taskPrintf(graph->GetName().CStr(), 0, "%s Graph Activated", graph->GetName().CStr());
  } catch (Exception *e) {
    KVG_RETHROW("KVG::TaskManager::ActivateKVTask", e);
  }
}

// Deferred to Update, because the caller may be a callback of a state object that the deactivation
// would delete.
void TaskManager::ScheduleDeactivation(U32 id)
{
  if (mPending)
    mPending->insert(id);
}

void TaskManager::CompleteTask(U32 id)
{
  TaskGraph *graph = GetTaskGraph(id);
  if (!graph || !mCompleted || !mPending)
    return;
  // The id stays in mCompleted after the deactivation; mPending is what ends the run at the next
  // Update.
  mCompleted->insert(id);
  Con::taskPrintf(graph->GetName().CStr(), 0, "%s Graph Completed", graph->GetName().CStr());
  mPending->insert(id);
}

bool TaskManager::IsTaskPaused(U32 id) const { return mPaused && mPaused->count(id) != 0; }
bool TaskManager::IsTaskComplete(U32 id) const { return mCompleted && mCompleted->count(id) != 0; }

bool TaskManager::IsTaskRunning(U32 id) const
{
  // A completed task still counts as running until its graph is removed from the database.
  return (mGeneral && mGeneral->HasGraph(id)) || (mSecond && mSecond->HasGraph(id));
}

void TaskManager::PauseTask(U32 id, bool pause)
{
  if (!mPaused)
    return;
  if (pause)
    mPaused->insert(id);
  else
    mPaused->erase(id);
}

bool TaskManager::GetVertexKey(const TaskVertexState *state, U32 &key) const
{
  const TaskVertex *vertex = state ? state->GetVertex() : nullptr;
  if (!vertex)
    return false;
  // The hash must be taken from the same name as in ActivateKVTask, or the database lookups would
  // miss. On failure key is left unset.
  key = HashString(vertex->GetName().CStr());
  return true;
}

void TaskManager::MarkVertexAvailable(TaskVertexState *state, bool on)
{
  U32 key;
  if (!GetVertexKey(state, key))
    return;
  for (GraphDB *database : {mGeneral.get(), mSecond.get()})
    if (database) {
      if (on)
        database->MarkVertex(state->GetGraphId(), key);
      else
        database->UnmarkVertex(state->GetGraphId(), key);
    }
}

// The general database wins if both hold the same task and key.
TaskVertexState *TaskManager::FindVertexState(U32 id, U32 key) const
{
  TaskVertexState *state = nullptr;
  if (mGeneral && mGeneral->GetVertexObject(id, key, &state))
    return state;
  if (mSecond && mSecond->GetVertexObject(id, key, &state))
    return state;
  return nullptr;
}

bool TaskManager::GetTaskString(U32 key, const char *&text) const { return mStrings && mStrings->GetText(key, text); }

void TaskManager::Deactivate(U32 id)
{
  TaskGraph *graph = GetTaskGraph(id);
  if (!graph)
    return;
  SendTaskActive(graph->GetName().CStr(), false);
  // Stays false when no state was found, for example for a task that was scheduled but never
  // activated: the inactive message is still sent, but no log line is written and no log is
  // closed.
  bool any = false;
  for (GraphDB *database : {mGeneral.get(), mSecond.get()}) {
    if (!database)
      continue;
    GDBVertexes list;
    database->CollectVertexObjects(id, list, false);
    void *item;
    while (list.GetNext(&item)) {
      any = true;
      if (TaskVertexState *state = static_cast<TaskVertexState *>(item))
        state->deleteObject();
    }
    database->RemoveGraph(id);
  }
  if (any) {
    Con::taskPrintf(graph->GetName().CStr(), 0, "%s Graph Deactivated", graph->GetName().CStr());
    Con::closeTaskLog(graph->GetName().CStr());
  }
}

void TaskManager::Update(F32 step)
{
  // A step of 0 skips the runner and the dialog delivery but still handles deactivations and
  // message queues.
  if (TaskRunner *runner = GetRunner())
    if (step > 0.0f) {
      runner->RunDatabase(mGeneral.get(), step);
      runner->RunDatabase(mSecond.get(), step);
    }
  if (mPending && !mPending->empty()) {
    // Swapped out first, so that ids scheduled while the states are being deleted go into the
    // emptied set and wait for the next Update instead of changing the set being walked.
    std::set<U32> pending;
    pending.swap(*mPending);
    for (U32 id : pending)
      Deactivate(id);
  }
  if (TaskMessenger *messenger = GetMessenger())
    messenger->ProcessQueue();
  TaskListener *listener = GetListener();
  if (!listener)
    return;
  // Its callbacks may delete the listener.
  SimCallbackWatch watched(listener);
  listener->ProcessQueue();
  if (!watched.gone() && step > 0.0f && listener->IsReady())
    listener->DeliverNextDialog();
}

void TaskManager::ClearDatabase(GraphDB *database)
{
  if (!database)
    return;
  GDBVertexes list;
  // The objects must be collected before Clear, which empties the database; deleting them
  // afterwards means that the database no longer lists an object while it is being removed.
  database->CollectAllVertexObjects(list, false);
  // The list holds plain pointers: the objects are checked through the sim.
  std::vector<SimObjectPtr<TaskVertexState>> states;
  void *item;
  while (list.GetNext(&item))
    states.emplace_back(static_cast<TaskVertexState *>(item));
  database->Clear();
  for (auto &state : states)
    if (TaskVertexState *object = state)
      if (object->isProperlyAdded() && !object->isRemoved())
        object->deleteObject();
}

void TaskManager::ClearGeneralTasks() { ClearDatabase(mGeneral.get()); }
void TaskManager::ClearSecondTasks() { ClearDatabase(mSecond.get()); }

void TaskManager::Shutdown()
{
  // The run-time objects go before the databases. The builder has its own ShutdownBuilder, and the
  // badge database and string table live until the manager is destroyed. A later Build can create
  // again what is freed here.
  DeleteThrough(mRunner);
  DeleteThrough(mMessenger);
  DeleteThrough(mRuler);
  DeleteThrough(mModifier);
  DeleteThrough(mListener);
  ClearGeneralTasks();
  ClearSecondTasks();
  mGeneral.reset();
  mSecond.reset();
  mCompleted.reset();
  mPaused.reset();
  mPending.reset();
  SetSaveSectionHandler(kSectionTasks, SaveSectionHandler());
}

namespace {

void SaveSet(FileStream &stream, const std::set<U32> &ids)
{
  stream.WriteInt(static_cast<S32>(ids.size()));
  for (U32 id : ids)
    stream.WriteInt(static_cast<S32>(id));
}

bool LoadSet(FileStream &stream, std::set<U32> *ids)
{
  if (!ids)
    return false;
  ids->clear();
  S32 count = stream.ReadInt();
  // A negative count reads no ids, and a failing stream ends the loop early. The old ids are gone
  // in either case.
  for (S32 i = 0; i < count && stream.IsGood(); i++)
    ids->insert(static_cast<U32>(stream.ReadInt()));
  return stream.IsGood();
}

} // namespace

bool TaskManager::Save(FileStream &stream)
{
  // The listener comes from Build(false) and the rest from Build(true), so a section can be saved
  // only where both have run. A false result may leave part of the section written.
  TaskListener *listener = GetListener();
  if (!listener || !listener->Save(stream))
    return false;
  if (!mGeneral || !mGeneral->Save(stream) || !mSecond || !mSecond->Save(stream))
    return false;
  if (!mCompleted || !mPaused || !mPending)
    return false;
  SaveSet(stream, *mCompleted);
  SaveSet(stream, *mPaused);
  SaveSet(stream, *mPending);
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

bool TaskManager::Load(FileStream &stream, bool reloadSecond)
{
  TaskListener *listener = GetListener();
  if (!listener)
    return false;
  listener->Load(stream);
  if (!mGeneral)
    return false;
  ClearGeneralTasks();
  mGeneral->Load(stream, 0, true);
  if (!mSecond)
    return false;
  if (reloadSecond)
    ClearSecondTasks();
  // Called either way, since the id sets follow this record in the stream. With reloadSecond false
  // the current states of the second set are not cleared first.
  mSecond->Load(stream, 1, reloadSecond);
  if (!LoadSet(stream, mCompleted.get()) || !LoadSet(stream, mPaused.get()) || !LoadSet(stream, mPending.get()))
    return false;
  S32 expected = stream.GetPosition();
  return stream.ReadInt() == expected && stream.IsGood();
}

} // namespace KVG
