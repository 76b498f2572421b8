/*
 * Takes orders in on the carrying-out side and runs the order input on the issuing side. A request
 * waits in the dispatcher's queue until CmdManager::Update; HandleMsg then checks it, drops
 * objects the sender may not command, and hands a CmdStateData to Dispatch, which calls the
 * listeners and may send a response. On the other side Update feeds responses to the tracker
 * first, then steps the state machine. Callbacks may delete these script objects, so the code
 * holds them through SimObjectPtr and looks again after each call. Init builds a side, and Update
 * does nothing before Start.
 */
#include "game/Command/cmdManager.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Message/kvMsg.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/kvListener.h"
#include "game/Utilities/namespaceLink.h"
#include "game/Command/cmdStateTracker.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "sim/netConnection.h"

namespace KVG {

// ---- CmdDispatcher ----------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(CmdDispatcher);

CmdDispatcher::CmdDispatcher() = default;

// Listeners waiting in mRemoved have already left mLists, so the two passes delete different ones
// and none is deleted twice.
CmdDispatcher::~CmdDispatcher()
{
  FlushRemovals();
  for (auto &list : mLists) {
    for (KVListener *listener : list)
      delete listener;
    list.clear();
  }
}

bool CmdDispatcher::onAdd()
{
  if (!Parent::onAdd())
    return false;
  RegisterForMsgs();
  return true;
}

void CmdDispatcher::onRemove()
{
  // The router may already be gone at shutdown, hence the lookup by Find instead of a kept
  // pointer.
  if (KVMsgRouter *router = KVMsgRouter::Find())
    router->UnregisterHandler(this, MSG_CMDREQUEST);
  Parent::onRemove();
}

bool CmdDispatcher::RegisterForMsgs()
{
  KVMsgRouter *router = KVMsgRouter::Find();
  return router && router->RegisterHandler(this, MSG_CMDREQUEST);
}

// Takes ownership of the listener either way: it is stored in the list or, for a bad id, deleted
// here. After false the caller must not touch it.
bool CmdDispatcher::Add(S32 command, KVListener *listener, const char *caller)
{
  if (!IsListId(command)) {
    Con::errorf("%s: command id %d is not a command (0 to %d)", caller, command, CMD_LIST_COUNT - 1);
    delete listener;
    return false;
  }
  mLists[command].push_back(listener);
  return true;
}

bool CmdDispatcher::AddHandler(S32 command, CmdHandler handler)
{
  return Add(command, new KVListener(handler), "CmdDispatcher::AddHandler");
}

bool CmdDispatcher::AddScript(S32 command, const char *function, SimObject *object)
{
  KVListener *listener = new KVListener(function, object);
  if (!Add(command, listener, "CmdDispatcher::notifyOnCmdRequest"))
    return false;
  // Dispatch needs this note to tell a listener whose object has since been deleted from one that
  // was made for a plain function; both have a null object by then.
  if (object)
    mBound.push_back(listener);
  return true;
}

// Only the first match goes, so a listener added twice has to be removed twice. An id outside the
// lists or a listener that is not found changes nothing.
void CmdDispatcher::Remove(S32 command, const KVListener &like)
{
  if (!IsListId(command))
    return;
  auto &list = mLists[command];
  auto found = std::find_if(list.begin(), list.end(), [&](KVListener *l) { return *l == like; });
  if (found == list.end())
    return;
  KVListener *listener = *found;
  list.erase(found);
  mBound.erase(std::remove(mBound.begin(), mBound.end(), listener), mBound.end());
  // A running Dispatch walks a copy of the list that still holds this pointer. Deleting it now
  // would leave the copy dangling, so it is parked until the walk is over.
  if (mDispatching)
    mRemoved.push_back(listener);
  else
    delete listener;
}

void CmdDispatcher::RemoveHandler(S32 command, CmdHandler handler) { Remove(command, KVListener(handler)); }

void CmdDispatcher::RemoveScript(S32 command, const char *function, SimObject *object)
{
  Remove(command, KVListener(function, object));
}

S32 CmdDispatcher::GetListenerCount(S32 command) const
{
  return IsListId(command) ? S32(mLists[command].size()) : 0;
}

// Call it only when no dispatch will go on to read the listeners: Dispatch does so when its depth
// is back at zero, the destructor at the end of the object's life.
void CmdDispatcher::FlushRemovals()
{
  for (KVListener *listener : mRemoved)
    delete listener;
  mRemoved.clear();
}

// The answer goes back over the connection the request came on; one made
// on this side is answered on the network route.
void CmdDispatcher::SendResponse(bool success, NetConnection *connection)
{
  KVMsgRouter *router = KVMsgRouter::Find();
  if (!router || !router->IsStarted())
    return;
  KVCmdResponseMsg *msg = new KVCmdResponseMsg;
  msg->SetSuccess(success);
  // The reference taken here keeps the message alive through the send; the decRef below gives it
  // up, whichever route was used.
  msg->incRef();
  if (connection) {
    msg->SetImmediate();
    connection->postNetEvent(msg);
  } else {
    router->SendMsg(msg, MRT_NETWORK);
  }
  msg->decRef();
}

// Success needs at least one listener that ran and no failure among those that ran. Two listeners
// answering true and a third skipped for its deleted object give success; with all three skipped,
// called stays false and the answer is a failure.
void CmdDispatcher::Dispatch(S32 command, CmdStateData *data, const char *targetText, KVGameObjList *list,
                             NetConnection *connection, bool response)
{
  if (!IsListId(command)) {
    if (response)
      SendResponse(false, connection);
    return;
  }
  // Listeners added meanwhile wait for the next request; removed ones are
  // skipped and deleted at the end.
  const std::vector<KVListener *> walk = mLists[command];
  // These references turn null when a callback deletes the object, which the raw parameters could
  // not show.
  SimObjectPtr<SimObject> self(this);
  SimObjectPtr<SimObject> listRef(list);
  SimObjectPtr<NetConnection> connectionRef(connection);
  // Remembers that the order came over a connection, so that one lost during the walk is not taken
  // for an order made on this side, where the connection is null from the start.
  const bool hadConnection = connection != nullptr;
  bool success = true;
  bool called = false;
  // A depth and not a flag, since a listener may dispatch another command. With an inner dispatch
  // the depth goes 1, 2, 1, 0, and removed listeners are deleted only at 0, when no walk holds
  // them.
  ++mDispatching;
  for (KVListener *listener : walk) {
    if (std::find(mRemoved.begin(), mRemoved.end(), listener) != mRemoved.end())
      continue;
    bool result = true;
    if (KVConListener *script = listener->GetScriptListener()) {
      const bool bound = std::find(mBound.begin(), mBound.end(), listener) != mBound.end();
      // A bound listener whose object is gone must not fall through to the plain function call
      // below, which would run a global function of the same name.
      if (!script->GetFunction() || (bound && !script->GetObject()))
        continue;
      char listId[16], connectionId[16], kindId[16];
      // The ids are written anew for each listener, because an earlier one may have deleted the
      // list or the connection; the script then gets "0".
      dSprintf(listId, sizeof(listId), "%u", listRef ? U32(listRef->getId()) : 0u);
      dSprintf(connectionId, sizeof(connectionId), "%u", connectionRef ? U32(connectionRef->getId()) : 0u);
      dSprintf(kindId, sizeof(kindId), "%u", data ? data->GetKind() : 0u);
      // The count of 5 is the function name and its four arguments: target text, list id,
      // connection id and build kind.
      const char *answer = script->GetObject()
                               ? Con::executeMethodV(script->GetObject(), 5, script->GetFunction(), targetText,
                                                     listId, connectionId, kindId)
                               : Con::executeFunctionV(5, script->GetFunction(), targetText, listId, connectionId,
                                                       kindId);
      // The returned text is read as a boolean, so a script listener has to return a true value
      // for the order to succeed.
      result = dAtob(answer);
    } else if (CmdHandler handler = reinterpret_cast<CmdHandler>(listener->GetHandler())) {
      // A null connection tells a native handler that the order was made on this side. The walk
      // therefore ends here once the connection has gone.
      if (hadConnection && connectionRef.isNull())
        break;
      result = handler(data, connectionRef);
    } else {
      continue;
    }
    // A callback may have deleted the dispatcher: nothing of it runs on.
    if (self.isNull())
      return;
    called = true;
    // The result is combined after the call, so a failure does not keep later listeners from
    // running.
    success = success && result;
  }
  if (--mDispatching == 0)
    FlushRemovals();
  // An answer for a connection that has gone goes nowhere.
  if (response && !(hadConnection && connectionRef.isNull()))
    SendResponse(called && success, connectionRef);
}

// Checks come in order: command id, ownership of each object, then whether anything is left to
// command. Only an order that passes them reaches Dispatch. The return value is 0 on every path.
S32 CmdDispatcher::HandleMsg(KVMsg *msg)
{
  if (!msg || msg->GetType() != MSG_CMDREQUEST)
    return 0;
  KVRequestCmdMsg *request = static_cast<KVRequestCmdMsg *>(msg);
  NetConnection *connection = request->GetConnection();
  const S32 command = S32(request->GetCommandId());
  if (!IsListId(command)) {
    mRefusals.Error("CmdDispatcher: command id %u refused", request->GetCommandId());
    if (request->GetResponse())
      SendResponse(false, connection);
    return 0;
  }
  // A remote client commands only what its team owns.
  // A refusal a client repeats order after order is logged once, with
  // the number of its repeats.
  KVGameObjList *list = request->GetObjectList();
  U32 dropped = 0;
  if (list) {
    // Taken before the removals so that the log line can give both numbers: an order naming 5
    // objects with 2 refused reports 2 of the 5 and goes on with 3.
    const U32 named = list->GetSize();
    // Runs from the end down, so that taking an entry out does not disturb the indices still to be
    // visited.
    for (U32 i = list->GetSize(); i-- > 0;) {
      U32 id = 0;
      list->GetId(i, id);
      KVGameObj *object = nullptr;
      if (list->GetObject(i, &object) && !MayCommand(connection, object)) {
        list->RemoveObject(id);
        dropped++;
      }
    }
    if (dropped)
      mRefusals.Error("CmdDispatcher: connection %d may not command %u of the %u objects of its order; they are "
                      "dropped",
                      connection->getId(), dropped, named);
  }
  // A remote client's order that is left without objects (its own or those
  // its connection's reader dropped) is refused whole.
  if (CommandActsOnObjects(command) && !MayCommand(connection, nullptr) && (!list || list->IsEmpty())) {
    mRefusals.Error("CmdDispatcher: connection %d commands none of the objects of its order; refused",
                    connection->getId());
    if (request->GetResponse())
      SendResponse(false, connection);
    return 0;
  }
  // An order with nothing dropped ends the run of repeated refusals; one that lost some of its
  // objects keeps it going.
  if (!dropped)
    mRefusals.Flush();
  // Lives only for this call, so a listener must copy whatever it wants to keep. Native handlers
  // see the copied selection in it, while script listeners get the id of the request's own list.
  CmdStateData data;
  data.SetCommand(U32(command));
  data.SetKind(request->GetKind());
  if (list && data.GetSelection())
    *data.GetSelection() = *list;
  char targetText[128] = "";
  if (request->GetTargetKind() == KVRequestCmdMsg::TargetObject) {
    KVGameObj *target = request->GetObjectTarget();
    if (target)
      data.SetObjTarget(target->getId());
    // An object target that no longer exists is passed on as "0", and data is left without a
    // target.
    dSprintf(targetText, sizeof(targetText), "%u", target ? U32(target->getId()) : 0u);
  } else if (const Point3F *point = request->GetLocationTarget()) {
    data.SetLocTarget(point);
    dSprintf(targetText, sizeof(targetText), "%f %f %f", point->x, point->y, point->z);
  }
  Dispatch(command, &data, targetText, list, connection, request->GetResponse());
  return 0;
}

// A listener may delete the dispatcher, so self is tested before the queue is read again. The
// length is read anew each round, so requests queued meanwhile are handled in the same call.
void CmdDispatcher::ProcessRequests()
{
  SimObjectPtr<SimObject> self(this);
  while (!self.isNull() && GetQueueLength() > 0)
    ProcessMsg();
}

// argv[0] is the method name and argv[1] the object, so the script's own arguments begin at
// argv[2].
ConsoleMethod(CmdDispatcher, notifyOnCmdRequest, void, 4, 5, "(command, function[, object])")
{
  SimObject *target = argc > 4 ? Sim::findObject(argv[4]) : nullptr;
  object->AddScript(dAtoi(argv[2]), argv[3], target);
}

ConsoleMethod(CmdDispatcher, stopCmdRequestNotification, void, 4, 5, "(command, function[, object])")
{
  SimObject *target = argc > 4 ? Sim::findObject(argv[4]) : nullptr;
  object->RemoveScript(dAtoi(argv[2]), argv[3], target);
}

// ---- CmdInterpreter ---------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(CmdInterpreter);

ConsoleMethod(CmdInterpreter, isValidCommand, bool, 3, 3, "(command)")
{
  return IsOrderCommand(dAtoi(argv[2]));
}

// ---- CmdState ---------------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(CmdState);

CmdState::CmdState(const KVString &name) : StateMachineNode(name) { mTypeMask |= 0x100000; }

// The namespace is linked first, because hasMethod finds the script's "onAdd" through it.
bool CmdState::onAdd()
{
  if (!Parent::onAdd())
    return false;
  Namespace *linked = nullptr;
  if (LinkObjectNamespace(this, &linked) && linked)
    mNameSpace = linked;
  if (hasMethod("onAdd"))
    Con::executeMethodV(this, 1, "onAdd");
  return true;
}

// Runs in the reverse order of onAdd: the script callback still needs the linked namespace and a
// registered object.
void CmdState::onRemove()
{
  if (hasMethod("onRemove")) {
    char id[16];
    dSprintf(id, sizeof(id), "%u", U32(getId()));
    Con::executeMethodV(this, 2, "onRemove", id);
  }
  UnlinkObjectNamespace(this);
  Parent::onRemove();
}

void CmdState::OnEnter(StateTracker *) { Con::executeMethodV(this, 1, "OnEnter"); }

void CmdState::OnExit(StateTracker *) { Con::executeMethodV(this, 1, "OnExit"); }

S32 CmdState::Update(StateTracker *) { return dAtoi(Con::executeMethodV(this, 1, "OnUpdate")); }

// ---- CmdManager -------------------------------------------------------------------------------

CmdManager::~CmdManager() { delete mMachine; }


bool CmdManager::RegisterForMsgs()
{
  KVMsgRouter *router = KVMsgRouter::Find();
  return router && router->RegisterHandler(this, MSG_CMDRESPONSE);
}

// Without a tracker, for instance after a script deleted it, the response is ignored.
S32 CmdManager::HandleMsg(KVMsg *msg)
{
  if (msg && msg->GetType() == MSG_CMDRESPONSE && mTracker)
    mTracker->SetResponse(static_cast<KVCmdResponseMsg *>(msg)->GetSuccess());
  return 0;
}

// A child without a name ends the reading and keeps the states read so far; one that cannot be
// registered is skipped and the reading goes on.
void CmdManager::ReadStates()
{
  XMLElement *states = gXMLSettings ? gXMLSettings->GetElement("cmdsys/states") : nullptr;
  if (!states)
    return;
  for (S32 i = 0; i < states->GetChildCount(); ++i) {
    XMLElement *child = states->GetChildAt(i);
    XMLElement *name = child ? child->FindByPathOrReport("name") : nullptr;
    if (!name)
      return;
    const KVString text = name->GetText();
    CmdState *state = new CmdState(text);
    if (!state->registerObjectWithName(text.CStr())) {
      delete state;
      continue;
    }
    mStates.push_back(new StateNode(state));
  }
}

// Each call builds one side, and a side that already exists is left alone. A program that both
// issues and carries out orders calls it twice.
void CmdManager::Init(bool carriesOut)
{
  if (carriesOut) {
    if (mDispatcher)
      return;
    CmdDispatcher *dispatcher = new CmdDispatcher;
    if (dispatcher->registerObjectWithName("CmdDispatcher"))
      mDispatcher = dispatcher;
    else
      delete dispatcher;
    return;
  }
  if (mMachine || mTracker)
    return;
  // The states must exist before the machine loads, since it looks them up by name through
  // FindState.
  ReadStates();
  mMachine = new StateMachine(&CmdManager::FindState);
  if (XMLElement *element = gXMLSettings ? gXMLSettings->GetElement("cmdsys/state_machine") : nullptr) {
    try {
      mMachine->LoadFromXML(element);
    } catch (Exception *e) {
      // The machine is dropped before the exception goes on to the caller, so mMachine does not
      // point at a half-loaded one. The tracker and interpreter are then not made.
      delete mMachine;
      mMachine = nullptr;
      KVG_RETHROW("KVG::CmdManager::Init", e);
    }
  }
  CmdStateTracker *tracker = new CmdStateTracker;
  if (tracker->registerObjectWithName("CmdStateTracker")) {
    mTracker = tracker;
    tracker->SetState(0);
  } else {
    delete tracker;
  }
  CmdInterpreter *interpreter = new CmdInterpreter;
  if (interpreter->registerObjectWithName("CmdInterpreter"))
    mInterpreter = interpreter;
  else
    delete interpreter;
  RegisterForMsgs();
}

CmdManager::StateNode::StateNode(CmdState *object) : StateMachineNode(object->GetName()), state(object) {}

void CmdManager::StateNode::OnEnter(StateTracker *tracker)
{
  if (state)
    state->OnEnter(tracker);
}

void CmdManager::StateNode::OnExit(StateTracker *tracker)
{
  if (state)
    state->OnExit(tracker);
}

// Update takes over only indices of 0 and above, so the -1 for a deleted state leaves the
// tracker's state as it is.
S32 CmdManager::StateNode::Update(StateTracker *tracker) { return state ? state->Update(tracker) : -1; }

// Static because the machine gets it as a plain function pointer; it reaches the states through
// the singleton.
StateMachineNode *CmdManager::FindState(const KVString &name)
{
  CmdManager *manager = GetSingleton();
  for (StateNode *node : manager->mStates)
    if (node->GetName() == name)
      return node;
  return nullptr;
}

void CmdManager::Update(F32)
{
  if (!mStarted || mUpdating)
    return;
  mUpdating = true;
  // The destructor runs on every way out of Update, an exception included, so the flag cannot stay
  // set and a postponed shutdown is carried out.
  struct Done {
    CmdManager *manager;
    ~Done()
    {
      // Must be cleared before Shutdown, which would otherwise only postpone itself again.
      manager->mUpdating = false;
      if (manager->mShutdownPending)
        manager->Shutdown();
    }
  } done{this};
  // Responses go first so that the states' "OnUpdate" can already see them in this step.
  ProcessQueue();
  // A machine without states (no settings) has nothing to run.
  if (mMachine && mMachine->GetStateCount() > 0 && mTracker && !mShutdownPending) {
    // The machine walks a copy: a script may delete the tracker from a
    // state's callback, and nothing touches it afterwards.
    SimObjectPtr<CmdStateTracker> tracker(mTracker);
    StateTracker walk(*tracker);
    const S32 index = mMachine->Update(&walk);
    if (CmdStateTracker *live = tracker) {
      // Copies back only the StateTracker part; the order data and response flags of the live
      // tracker, which callbacks may have changed, are untouched.
      static_cast<StateTracker &>(*live) = walk;
      if (index >= 0)
        live->SetState(index);
    }
  }
  if (mDispatcher && !mShutdownPending)
    mDispatcher->ProcessRequests();
}

// Has no effect without a dispatcher, so Init(true) comes first. A dispatcher built after a
// Shutdown starts with empty lists and needs its listeners added again.
void CmdManager::AddCmdListener(S32 command, CmdHandler handler)
{
  if (mDispatcher)
    mDispatcher->AddHandler(command, handler);
}

void CmdManager::RemoveCmdListener(S32 command, CmdHandler handler)
{
  if (mDispatcher)
    mDispatcher->RemoveHandler(command, handler);
}

// Each member is cleared before its object is deleted, so a script callback run by the deletion
// finds null and not a dying object.
void CmdManager::DeleteParts()
{
  if (CmdDispatcher *dispatcher = mDispatcher) {
    mDispatcher = nullptr;
    dispatcher->deleteObject();
  }
  if (CmdInterpreter *interpreter = mInterpreter) {
    mInterpreter = nullptr;
    interpreter->deleteObject();
  }
  if (CmdStateTracker *tracker = mTracker) {
    mTracker = nullptr;
    tracker->deleteObject();
  }
  // The machine refers to the nodes in mStates, so it goes before they do.
  delete mMachine;
  mMachine = nullptr;
  for (StateNode *node : mStates) {
    if (CmdState *state = node->state) {
      node->state = nullptr;
      state->deleteObject();
    }
    delete node;
  }
  mStates.clear();
}

// During Update this only stops the system and marks the shutdown; the second call, from Update's
// end, deletes the parts.
void CmdManager::Shutdown()
{
  if (KVMsgRouter *router = KVMsgRouter::Find())
    router->UnregisterHandler(this, MSG_CMDRESPONSE);
  mStarted = false;
  if (mUpdating) {
    mShutdownPending = true;
    return;
  }
  mShutdownPending = false;
  DeleteParts();
  // Responses that arrived for the old tracker are dropped.
  KVMsg *msg = nullptr;
  // Each popped message carries the queue's reference, which has to be released here.
  while (PopMsg(msg))
    msg->decRef();
}

// ---- script functions -------------------------------------------------------------------------

ConsoleFunction(kvgBuildCommandSystem, void, 2, 2, "(carriesOut)")
{
  // Exceptions from Init end here as a console line and do not reach the script engine.
  try {
    CmdManager::GetSingleton()->Init(dAtob(argv[1]));
  } catch (Exception *e) {
    Con::errorf("kvgBuildCommandSystem: %s (code %d, %s)", e->GetInnermostMessage().CStr(), e->GetCode(),
                e->GetCallStack().CStr());
    // Exceptions are thrown as pointers, so whoever catches one last deletes it, after its texts
    // have been printed.
    delete e;
  }
}

ConsoleFunction(kvgStartCommandSystem, void, 1, 1, "()") { CmdManager::GetSingleton()->Start(); }

ConsoleFunction(kvgShutdownCommandSystem, void, 1, 1, "()") { CmdManager::GetSingleton()->Shutdown(); }

} // namespace KVG
