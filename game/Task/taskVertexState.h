// KVG::TaskVertexState (script class "TaskVertexState"): the run-time state
// of one vertex of an active task, registered under the vertex's name. The
// state is what the runner has committed, the marked state what the task
// modifier asked for; the completion vectors hold one bit per function of
// each of the 23 function types.
//
// Record (little-endian): graph id, vertex index, state, marked state,
// complete count (4 bytes each); the number n of completion bytes that
// follow (-1 for a state without completion vectors, then none); n bytes,
// 1 for a function done, by function type ascending and functions in order.
// A reader whose graph has changed applies the bytes it has functions for
// and reads past the rest.
#pragma once

#include <vector>

#include "console/sim/simBase.h"
#include "game/Task/taskVertex.h"

namespace KVG {

class FileStream;
class KVMsg;

class TaskVertexState : public SimObject {
  typedef SimObject Parent;

public:
  TaskVertexState();
  TaskVertexState(U32 graphId, S32 vertexIndex, S32 state);
  ~TaskVertexState() override;
  DECLARE_CONOBJECT(TaskVertexState);

  bool onAdd() override;
  void onRemove() override;
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream, bool reload);

  void Mark(S32 state);
  void Reset();
  // The vertex in its task graph, or null.
  TaskVertex *GetVertex() const;
  TaskGraph *GetGraph() const;

  void StartTimerFunction();
  void StopAvailable();
  void Enter();
  void Exit();
  void Update(F32 step);
  void HandleMessage(KVMsg *message);
  void Subscribe(bool on);

  // Bit operations take the type 0 to 22 and an index below the type's
  // function count; anything else does nothing or answers false.
  void SetFunctionBit(S32 type, S32 index, bool on);
  bool IsFunctionComplete(S32 type, S32 index) const;
  bool AreFunctionsComplete() const;
  void ClearFunctions();
  bool CanBeCompleted() const;
  bool HasVectors() const { return !mVectors.empty(); }

  KVString GetProgressText() const;
  void WriteDebugText(FileStream &stream) const;

  U32 GetGraphId() const { return mGraphId; }
  S32 GetVertexIndex() const { return mVertexIndex; }
  S32 GetState() const { return mState; }
  void SetState(S32 state) { mState = state; }
  S32 GetMarkedState() const { return mMarkedState; }
  S32 GetCompleteCount() const { return mCompleteCount; }
  void SetCompleteCount(S32 count) { mCompleteCount = count; }

private:
  // Runs a script callback with the console output in the task's log.
  void CallInTaskLog(S32 argc, const char *method, const char *a = nullptr, const char *b = nullptr);
  void LogState(S32 state) const;

  U32 mGraphId = 0;
  S32 mVertexIndex = 0;
  S32 mState = 1;
  S32 mMarkedState = 1;
  S32 mCompleteCount = 0;
  std::vector<std::vector<bool>> mVectors;
};

} // namespace KVG
