// XML-defined state machines. A KVG::StateMachine is a shared, read-only
// definition: states, each with a behaviour node and named exits. Every user
// of a machine keeps its own KVG::StateTracker; one machine drives any
// number of trackers.
//
//   <walk>
//     <state><node>Idle</node><exit>Move</exit><exit>STATE COMPLETE</exit></state>
//     <state node="Move" exit="Idle"/>
//   </walk>
//
// An exit names another state (by its node's name, case-sensitive), "THIS"
// (stay) or "STATE COMPLETE" (the machine has finished). The users supply the
// nodes through a factory function and drive a machine like this:
//
//   tracker.Reset();
//   S32 r = machine.Update(&tracker);        // once per tick of the owner
//   if (r == StateMachine::kCompleted) ...   // the behaviour has ended
//   else if (r != StateMachine::kNoChange) tracker.SetState(r);
//
// and call EndState when the owner stops the behaviour before completion.
// Failures are KVG::Exception records with the file name kStateMachineFile.
#pragma once

#include <vector>

#include "src/kvg/KVString.h"
#include "src/kvg/List.h"

namespace KVG {

class FileStream;
class StateTracker;
class XMLElement;

extern const char *const kStateMachineFile;

// The behaviour of one state; the users derive their nodes from it. Nodes
// belong to their creators, who keep the use count and delete a node only
// when it is no longer in use.
class StateMachineNode {
public:
  explicit StateMachineNode(const KVString &name);
  // A node still in use is reported, not thrown over.
  virtual ~StateMachineNode();
  StateMachineNode(const StateMachineNode &) = delete;
  StateMachineNode &operator=(const StateMachineNode &) = delete;

  virtual void OnEnter(StateTracker *tracker) {}
  virtual void OnExit(StateTracker *tracker) {}
  // -1 to stay in the state, or the position of one of the state's exits.
  virtual S32 Update(StateTracker *tracker) { return -1; }

  const KVString &GetName() const { return mName; }
  S32 GetUseCount() const { return mUseCount; }
  bool IsInUse() const { return mUseCount > 0; }
  void AddUse() { mUseCount++; }
  void RemoveUse() { mUseCount--; }

private:
  KVString mName;
  S32 mUseCount;
};

// One state of a machine: its node (not owned), its exit names in XML order
// (never empty for an added state) and its position in the machine.
struct StateWrapper {
  StateWrapper();
  ~StateWrapper();

  StateMachineNode *node;
  std::vector<KVString> exits;
  S32 index;
};

class StateMachine {
public:
  // Results of Update besides a state index.
  static constexpr S32 kNoChange = -1;
  static constexpr S32 kCompleted = 10001;

  // Turns a node name into a node; null when there is no node of that name.
  typedef StateMachineNode *(*GetStateFunc)(const KVString &name);

  // The factory is required.
  explicit StateMachine(GetStateFunc getState);
  // Frees the states, not their nodes.
  virtual ~StateMachine();
  StateMachine(const StateMachine &) = delete;
  StateMachine &operator=(const StateMachine &) = delete;

  // Takes the element's name, adds every child as a state and validates the
  // exits. A failure keeps the states added before it.
  void LoadFromXML(const XMLElement *element);
  void AddState(const XMLElement *element);
  // Throws at the first exit that is neither special nor a state.
  void Validate() const;
  // The first state whose node has that name; null when none. An empty name
  // throws.
  StateWrapper *GetStateWrapper(const KVString &name) const;

  // Advances one tracker: kNoChange, kCompleted, or the index of the state
  // just entered (for the caller to pass to SetState). An exit that names no
  // state, which only an unvalidated machine has, gives its own position.
  virtual S32 Update(StateTracker *tracker);
  // Runs OnExit of the tracker's state; the tracker is not changed.
  void EndState(StateTracker *tracker);
  StateMachineNode *GetCurrentNode(StateTracker *tracker) const;

  const KVString &GetName() const { return mName; }
  S32 GetStateCount() const { return mStates.GetCount(); }
  StateWrapper *GetState(S32 index) const { return static_cast<StateWrapper *>(mStates.GetAt(index)); }

  // "STATE COMPLETE" and "THIS".
  static bool IsSpecialExit(const KVString &name);

private:
  // The tracker's state for EndState and GetCurrentNode, whose checks differ
  // only in the function name and lines.
  StateWrapper *CheckedState(const StateTracker *tracker, const char *function, S32 baseLine) const;

  // Owned StateWrapper records in the order added.
  List mStates;
  KVString mName;
  GetStateFunc m_pGetStateFunc;
};

// Where one user stands in a machine.
//
// Stream record: needs-enter (1 byte), state index (4 bytes), requested exit
// (4 bytes), time in state (4-byte float).
class StateTracker {
public:
  StateTracker();
  virtual void SetState(S32 index) { m_stateIndex = index; }
  virtual bool Save(FileStream &stream) const;
  // The tracker changes only when the whole record was read.
  virtual bool Load(FileStream &stream);
  virtual ~StateTracker();

  // Needs-enter set; state index, requested exit and time 0.
  void Reset();

  bool NeedsEnter() const { return m_needsEnter != 0; }
  S32 GetStateIndex() const { return m_stateIndex; }
  // The exit a node's behaviour picked for its Update to return; -1 for none.
  S32 GetRequestedExit() const { return m_requestedExit; }
  void SetRequestedExit(S32 exit) { m_requestedExit = exit; }
  void *GetOwner() const { return m_owner; }
  void SetOwner(void *owner) { m_owner = owner; }
  F32 GetTimeInState() const { return m_timeInState; }
  void SetTimeInState(F32 seconds) { m_timeInState = seconds; }

protected:
  friend class StateMachine;

  U8 m_needsEnter;
  S32 m_stateIndex;
  S32 m_requestedExit;
  void *m_owner;
  F32 m_timeInState;
};

} // namespace KVG
