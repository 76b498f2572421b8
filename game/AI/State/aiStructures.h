// The AI's state machines: definitions (AIStateMachine, shared, owned by the
// AI manager), their nodes (AIStateMachineNode, script objects named
// "AISMN_" + node name whose script methods do the work), one running
// machine (AIState, owned by whoever runs it), action definitions from the
// manager's "actions" block (AIActionDef) and the parameters of one queued
// action (AIParams).
//
// A node leaves its state by setting the tracker's exit (the component's
// return value): -1 stays, an exit whose name is "THIS" stays, 10001 or an
// exit named "STATE COMPLETE" ends the machine, any other exit enters the
// state of that node.
#pragma once

#include <vector>

#include "console/sim/simObject.h"
#include "game/Utilities/kvStringTable.h"
#include "game/Utilities/stateMachine.h"

class Namespace;

namespace KVG {

class FileStream;
class XMLElement;

extern const char *const kAIStructuresFile;

class AIStateMachine : public StateMachine {
public:
  // Nodes are looked up in the AI manager's node table.
  AIStateMachine();
};

class AIStateMachineNode : public StateMachineNode, public SimObject {
  typedef SimObject Parent;

public:
  // The built-in updates bound by node name; kDefault sets exit -1.
  enum BuiltIn {
    kDefault = -1,
    kWork,
    kGatherWorkObject,
    kIdleTime,
    kCitizenLookForThreat,
    kMonitorHungerNormal,
    kMonitorHomeNormal,
    kMonitorJobNormal,
    kMonitorHealth,
    kMonitorThreats,
    kBuiltInCount
  };

  explicit AIStateMachineNode(const KVString &name = KVString());
  DECLARE_CONOBJECT(AIStateMachineNode);

  bool onAdd() override;

  void OnEnter(StateTracker *tracker) override;
  void OnExit(StateTracker *tracker) override;
  S32 Update(StateTracker *tracker) override;

  BuiltIn GetBuiltIn() const { return mBuiltIn; }
  // The built-in update that a node name binds.
  static BuiltIn BuiltInOf(const KVString &name);

private:
  // The tracker's AI component id as the script argument.
  static void OwnerArgument(StateTracker *tracker, char *out, dsize_t size);

  BuiltIn mBuiltIn;
  Namespace *mLinked;
};

// Parameters of one queued action.
struct AIParams {
  virtual ~AIParams() = default;
  // The target as a save id (0 for none); the reader maps it back.
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  U8 isUsed = 0;
  F32 x = 0.0f;
  F32 y = 0.0f;
  S32 target = 0;
};

struct AIActionDef {
  // The element's name and its children; a null element is a program error.
  explicit AIActionDef(const XMLElement *element);

  KVString name;
  S32 priority = 0;
  bool reacts = true;
  bool pushfront = true;
  bool retained = false;
  bool neutral = false;
  bool toolDisabled = false;
  bool displace = true;
};

// One running machine.
class AIState {
public:
  static constexpr F32 kDefaultValue = -1.0f;

  AIState();
  // Copies everything, the owner too.
  AIState(const AIState &other);
  // Copies all but the owner, which stays this state's.
  AIState &operator=(const AIState &other);
  virtual ~AIState();
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  // True when the machine has finished (or there is none to run). Failures
  // of the nodes come out wrapped with this function's name.
  bool Run(F32 dt);
  void Reset();
  void EndState();
  void Restart();

  // "" keeps the machine; "NULL" unbinds; other names bind the manager's
  // machine of that name (none when it has none). Both reset the state.
  void SetStateMachine(const char *name);
  const char *GetStateMachineName() const;
  AIStateMachine *GetStateMachine() const { return mMachine; }

  F32 GetStateVariable(S32 index) const;
  void SetStateVariable(S32 index, F32 value);
  S32 GetStateVariableCount() const { return S32(mVariables.size()); }
  const char *GetStringVariable(const char *name) const;
  void SetStringVariable(const char *name, const char *text);
  KVStringTable &GetStringVariables() { return mStrings; }

  AIStateMachineNode *GetCurrentNode();
  void SetEnabled(bool enabled) { mEnabled = enabled ? 1 : 0; }
  bool IsEnabled() const { return mEnabled != 0; }

  StateTracker &GetTracker() { return mTracker; }
  // The AI component that runs the state.
  void SetOwner(SimObject *owner) { mTracker.SetOwner(owner); }

private:
  AIStateMachine *mMachine;
  StateTracker mTracker;
  std::vector<F32> mVariables;
  F32 mDefault;
  KVStringTable mStrings;
  U8 mEnabled;
};

} // namespace KVG
