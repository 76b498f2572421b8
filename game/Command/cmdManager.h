// KVG::CmdManager: the command system of both sides. The carrying-out side
// has the dispatcher (script class "CmdDispatcher"), which takes command
// requests (MSG_CMDREQUEST), calls the listeners of the request's command id and
// answers with a command response (MSG_CMDRESPONSE) when asked. The issuing side
// has the command states ("CmdState", read from "cmdsys/states"), the input
// state machine ("cmdsys/state_machine") that drives the state tracker, the
// interpreter ("CmdInterpreter") and takes the responses.
//
// A request from a remote client commands only the objects its
// connection's team owns; the others are dropped from it before any
// listener runs; an order that acts on objects (KV_COMMAND_IDS) and is left
// with none is refused, a build order acts for the client's team. A command
// id outside the list is refused. A request succeeds
// when at least one listener ran and every one that ran reported success.
#pragma once

#include <vector>

#include "console/sim/simBase.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/repeatedLine.h"
#include "game/Utilities/singleton.h"
#include "game/Utilities/stateMachine.h"
#include "game/Command/cmdStateTracker.h"
#include "game/Command/commandData.h"

class NetConnection;

namespace KVG {

class KVGameObjList;
class KVListener;

enum { CMD_LIST_COUNT = CSC_COUNT };

// A native listener: the order and the connection it came over (null for
// one made on this side).
typedef bool (*CmdHandler)(CmdStateData *data, NetConnection *connection);

class CmdDispatcher : public SimObject, public KVMsgHandler {
public:
  typedef SimObject Parent;

  CmdDispatcher();
  ~CmdDispatcher() override;
  DECLARE_CONOBJECT(CmdDispatcher);

  bool onAdd() override;
  void onRemove() override;

  bool RegisterForMsgs() override;
  S32 HandleMsg(KVMsg *msg) override;

  // False (with a console line) for a command id outside 0..12.
  bool AddHandler(S32 command, CmdHandler handler);
  bool AddScript(S32 command, const char *function, SimObject *object);
  // Removes the first equal listener; during a dispatch it is skipped at
  // once and deleted when the dispatch ends.
  void RemoveHandler(S32 command, CmdHandler handler);
  void RemoveScript(S32 command, const char *function, SimObject *object);
  S32 GetListenerCount(S32 command) const;

  // Calls the listeners of the command; sends the response when asked.
  void Dispatch(S32 command, CmdStateData *data, const char *targetText, KVGameObjList *list,
                NetConnection *connection, bool response);

  // Handles the queued requests; stops should the dispatcher be deleted.
  void ProcessRequests();

  static bool IsListId(S32 command) { return command >= 0 && command < CMD_LIST_COUNT; }

private:
  bool Add(S32 command, KVListener *listener, const char *caller);
  void Remove(S32 command, const KVListener &like);
  void FlushRemovals();
  static void SendResponse(bool success, NetConnection *connection);

  std::vector<KVListener *> mLists[CMD_LIST_COUNT];
  std::vector<KVListener *> mRemoved;
  RepeatedLine mRefusals;
  // Script listeners made with an object: skipped once it is gone.
  std::vector<const KVListener *> mBound;
  S32 mDispatching = 0;
};

class CmdInterpreter : public SimObject {
public:
  typedef SimObject Parent;
  DECLARE_CONOBJECT(CmdInterpreter);
};

// One state of the input state machine; its behaviour is the script methods
// "OnEnter", "OnExit" and "OnUpdate" (which returns the exit index).
class CmdState : public SimObject, public StateMachineNode {
public:
  typedef SimObject Parent;

  explicit CmdState(const KVString &name = KVString(""));
  DECLARE_CONOBJECT(CmdState);

  bool onAdd() override;
  void onRemove() override;

  void OnEnter(StateTracker *tracker) override;
  void OnExit(StateTracker *tracker) override;
  S32 Update(StateTracker *tracker) override;
};

class CmdManager : public Singleton<CmdManager>, public KVMsgHandler {
public:
  CmdManager() = default;
  ~CmdManager() override;

  // Builds the carrying-out side (true) or the issuing side (false).
  void Init(bool carriesOut);
  void Start() { mStarted = true; }
  bool IsStarted() const { return mStarted; }

  // Responses, the state machine, then the dispatcher's requests; step in
  // milliseconds (not read). Nothing while not started.
  virtual void Update(F32 step);
  // Deletes every part; the manager may be built again. Called from a
  // script callback inside Update it takes effect when Update returns.
  virtual void Shutdown();

  void AddCmdListener(S32 command, CmdHandler handler);
  void RemoveCmdListener(S32 command, CmdHandler handler);

  bool RegisterForMsgs() override;
  S32 HandleMsg(KVMsg *msg) override;

  CmdDispatcher *GetDispatcher() const { return mDispatcher; }
  CmdStateTracker *GetTracker() const { return mTracker; }
  CmdInterpreter *GetInterpreter() const { return mInterpreter; }
  StateMachine *GetStateMachine() const { return mMachine; }

  // The node of the first state read with that name (byte for byte).
  static StateMachineNode *FindState(const KVString &name);

private:
  void ReadStates();
  void DeleteParts();

  // The machine runs the states through these, which outlive a state
  // object that a script deletes (that state then stays where it is).
  struct StateNode : StateMachineNode {
    explicit StateNode(CmdState *state);
    void OnEnter(StateTracker *tracker) override;
    void OnExit(StateTracker *tracker) override;
    S32 Update(StateTracker *tracker) override;
    SimObjectPtr<CmdState> state;
  };
  std::vector<StateNode *> mStates;
  StateMachine *mMachine = nullptr;
  SimObjectPtr<CmdStateTracker> mTracker;
  SimObjectPtr<CmdInterpreter> mInterpreter;
  SimObjectPtr<CmdDispatcher> mDispatcher;
  bool mStarted = false;
  bool mUpdating = false;
  bool mShutdownPending = false;
};

} // namespace KVG
