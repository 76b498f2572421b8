// KVG::TaskManager: the task (quest) system. It activates a task by making
// one state object per vertex of the task's graph and filing them in one of
// its two graph databases (general tasks and the second set), completes and
// deactivates tasks, keeps the completed, paused and to-be-deactivated sets,
// the task string table and the badge database, holds the run-time objects
// (runner, messenger, ruler, modifier, listener, builder) and drives them
// once per tick. Tasks are known by their id, KVG::HashString of the name.
//
// Saved-game section (little-endian): the listener record, the general and
// second database records, the completed, paused and pending id sets (each
// a count and ascending ids), a position marker.
//
// Update and Shutdown are virtual so that a stand-in can take the manager's
// place.
#pragma once

#include <memory>
#include <set>

#include "console/sim/simBase.h"
#include "game/Task/taskTypes.h"
#include "game/Task/taskVertex.h"
#include "game/Utilities/singleton.h"

namespace KVG {

class BadgeDB;
class FileStream;
class GraphDB;
class KVStringTable;
class TaskBuilder;
class TaskListener;
class TaskMessenger;
class TaskModifier;
class TaskRuler;
class TaskRunner;
class TaskVertexState;

class TaskManager : public Singleton<TaskManager> {
public:
  TaskManager();
  ~TaskManager() override;

  // Advances the active task graphs; step in milliseconds.
  virtual void Update(F32 step);
  // Game shutdown: frees the run-time objects and the databases.
  virtual void Shutdown();
  virtual bool Save(FileStream &stream);
  virtual bool Load(FileStream &stream, bool reloadSecond);

  // Server: runner, messenger, ruler, modifier, databases, sets; client:
  // the listener.
  void Build(bool server);
  void BuildBuilder();
  void ShutdownBuilder();

  void ActivateKVTask(U32 id, bool second);
  void ScheduleDeactivation(U32 id);
  void CompleteTask(U32 id);
  bool IsTaskPaused(U32 id) const;
  bool IsTaskComplete(U32 id) const;
  bool IsTaskRunning(U32 id) const;
  void PauseTask(U32 id, bool pause);
  void MarkVertexAvailable(TaskVertexState *state, bool on);
  TaskVertexState *FindVertexState(U32 id, U32 key) const;
  TaskGraph *GetTaskGraph(U32 id) const;
  bool GetVertexKey(const TaskVertexState *state, U32 &key) const;
  bool GetTaskString(U32 key, const char *&text) const;
  void ClearGeneralTasks();
  void ClearSecondTasks();
  // The task's text dump and dot file in the "graph" folder; the base is
  // reduced to a plain file name.
  bool LogGraph(U32 id, bool markedOnly, const char *base);

  TaskRunner *GetRunner() const;
  TaskMessenger *GetMessenger() const;
  TaskRuler *GetRuler() const;
  TaskModifier *GetModifier() const;
  TaskListener *GetListener() const;
  TaskBuilder *GetBuilder() const;
  GraphDB *GetGeneralDB() const { return mGeneral.get(); }
  GraphDB *GetSecondDB() const { return mSecond.get(); }
  BadgeDB *GetBadgeDB() const { return mBadges.get(); }
  KVStringTable *GetStringTable() const { return mStrings.get(); }

private:
  void Deactivate(U32 id);
  void ClearDatabase(GraphDB *database);

  SimObjectPtr<SimObject> mRunner;
  SimObjectPtr<SimObject> mMessenger;
  SimObjectPtr<SimObject> mRuler;
  SimObjectPtr<SimObject> mModifier;
  SimObjectPtr<SimObject> mListener;
  SimObjectPtr<SimObject> mBuilder;
  std::unique_ptr<GraphDB> mGeneral;
  std::unique_ptr<GraphDB> mSecond;
  std::unique_ptr<BadgeDB> mBadges;
  std::unique_ptr<KVStringTable> mStrings;
  std::unique_ptr<std::set<U32>> mCompleted;
  std::unique_ptr<std::set<U32>> mPaused;
  std::unique_ptr<std::set<U32>> mPending;
};

} // namespace KVG
