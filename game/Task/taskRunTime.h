// The task system's run time, four script objects registered by the task
// manager as "TaskRunner", "TaskRuler", "TaskModifier" and "TaskMessenger":
//
// - the runner commits requested state changes once per tick: in one pass
//   every OnUpdate runs first, then every OnExit, then every OnEnter;
// - the modifier marks or resets a vertex state and spreads the change to
//   the vertices below it (each vertex at most once per spread, so cyclic
//   graphs end);
// - the ruler asks the scripts' CanMarkAvailable whether a child may
//   become available;
// - the messenger hands subscribed game messages to the vertex states.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "console/sim/simBase.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Task/taskVertex.h"

namespace KVG {

class GraphDB;
class GDBVertexes;
class TaskVertexState;

class TaskRunner : public SimObject {
  typedef SimObject Parent;

public:
  TaskRunner();
  DECLARE_CONOBJECT(TaskRunner);

  void RunDatabase(GraphDB *database, F32 step);
  void RunGraph(GraphDB *database, U32 graphId, F32 step);
  void Run(GDBVertexes &list, F32 step);
  void HaltTasks(bool halt);
  bool IsHalted() const { return mHalted; }

private:
  std::vector<SimObjectPtr<TaskVertexState>> mUpdate;
  std::vector<SimObjectPtr<TaskVertexState>> mComplete;
  std::vector<SimObjectPtr<TaskVertexState>> mEnter;
  bool mHalted = false;
};

class TaskRuler : public SimObject {
  typedef SimObject Parent;

public:
  TaskRuler();
  DECLARE_CONOBJECT(TaskRuler);
  bool CanMarkAvailable(TaskVertexState *state);
};

class TaskModifier : public SimObject {
  typedef SimObject Parent;

public:
  TaskModifier();
  DECLARE_CONOBJECT(TaskModifier);

  bool MarkVertex(U32 graphId, U32 key, S32 state);
  bool ResetVertex(U32 graphId, U32 key);
  bool MarkVertexByName(const char *task, const char *vertex, S32 state);
  bool ResetVertexByName(const char *task, const char *vertex);

private:
  void MarkChildren(TaskGraph *graph, U32 graphId, U32 vertex, S32 state, bool recursive, std::set<U32> &visited);
  void ResetChildren(TaskGraph *graph, U32 graphId, U32 vertex, std::set<U32> &visited);
};

class TaskMessenger : public KVMsgHandler, public SimObject {
  typedef SimObject Parent;

public:
  TaskMessenger();
  ~TaskMessenger() override;
  DECLARE_CONOBJECT(TaskMessenger);

  void onRemove() override;
  void Subscribe(SimObjectId id, S32 type);
  void Unsubscribe(SimObjectId id, S32 type);
  bool IsSubscribed(SimObjectId id, S32 type) const;
  // Registration follows the subscriptions.
  bool RegisterForMsgs() override { return false; }
  S32 HandleMsg(KVMsg *message) override;

private:
  std::map<S32, std::vector<SimObjectId>> mSubscribers;
};

} // namespace KVG
