/*
 * Receives task messages from the message router and turns them into script callbacks. HandleMsg
 * acts at once on a message that is not sent as GuaranteedOrdered and puts the others in mDialogs,
 * which holds one reference per entry. TaskManager::Update later calls DeliverNextDialog while
 * mReady is set; that clears the flag, and the script's processNextMessage sets it again.
 * HandleTaskMsg does the work on every path and returns false only when a dialog should be tried
 * again later.
 */
#include "game/Task/taskListener.h"

#include <cstdio>

#include "console/core/consoleRegistration.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Task/kvTaskDlgMsg.h"
#include "game/Task/taskDlgData.h"
#include "game/Task/taskManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "platform/platform.h"
#include "src/kvg/FileStream.h"

namespace KVG {

IMPLEMENT_CONOBJECT(TaskListener);

TaskListener::TaskListener() { mTypeMask |= 0x80000; }

namespace {

// Called from both onRemove and the destructor, so that the router keeps no pointer to a handler
// that has left the sim or is being destroyed.
void StopListening(KVMsgHandler *handler)
{
  if (KVMsgRouter *router = KVMsgRouter::Find())
    router->UnregisterHandlerFromAll(handler);
}

} // namespace

TaskListener::~TaskListener()
{
  StopListening(this);
  ClearMessageQueue();
}

void TaskListener::onRemove()
{
  StopListening(this);
  Parent::onRemove();
}

S32 TaskListener::HandleMsg(KVMsg *message)
{
  if (!message)
    return 0;
  if (message->getGuaranteeType() != NetEvent::GuaranteedOrdered) {
    HandleTaskMsg(message);
    return 0;
  }
  message->incRef();
  mDialogs.push_back(message);
  return 0;
}

bool TaskListener::HandleTaskMsg(KVMsg *message)
{
  // A callback that deletes the listener leaves it until the callback's
  // caller has returned: the message queue being walked stays whole, and
  // the callers see it gone.
  if (isDeletePending())
    return true;
  SimDeletionHold hold(this);
  if (message->GetType() == MSG_TASKACTIVE) {
    KVTaskActiveMsg *active = dynamic_cast<KVTaskActiveMsg *>(message);
    const char *name = active ? active->GetTaskName() : nullptr;
    if (!name)
      return true;
    // A task named Foo calls FooActive with 1 or 0.
    char method[1024];
    std::snprintf(method, sizeof(method), "%sActive", name);
    Con::executeMethodV(this, 2, method, active->IsActive() ? "1" : "0");
    return true;
  }
  KVTaskDlgMsg *dialog = message->GetType() == MSG_TASKDLG ? dynamic_cast<KVTaskDlgMsg *>(message) : nullptr;
  if (!dialog)
    return true;
  KVGameObj *object = dialog->GetTargetObject();
  if (dialog->HasTarget() && !object) {
    // Its ghost may not have reached this side yet.
    if (dialog->TargetExists() && dialog->NextRetry())
      return false;
    Con::errorf("!*!* Task Dialog Receive Error. Task Dialog Object Not Found On Client!");
    if (KVTaskDlgData *data = dialog->GetDialogData()) {
      const char *name = "";
      if (TaskManager::GetSingleton()->GetTaskString(data->mTaskNameKey, name))
        Con::errorf("!*!* Task Name: %s", name);
      const char *page = Con::executeMethodV(data, 2, "getTaskDialog", "0");
      if (page && page[0])
        Con::errorf("!*!* Task Dialog: %s", page);
    }
    // HandleTaskDlgMsg is not called on this path, so no script would answer with
    // processNextMessage; without this the flag cleared by DeliverNextDialog would hold back the
    // rest of the queue.
    mReady = true;
    return true;
  }
  SimObjectId copyId = 0;
  if (KVTaskDlgData *data = dialog->GetDialogData()) {
    KVTaskDlgData *copy = new KVTaskDlgData(*data);
    // The script owns the copy; until it deletes it, the sim's root group does.
    if (copy->registerObject()) {
      Sim::getRootGroup()->addObject(copy);
      copyId = copy->getId();
    } else {
      delete copy;
    }
  }
  char copyText[16], objectText[16];
  std::snprintf(copyText, sizeof(copyText), "%u", static_cast<unsigned>(copyId));
  std::snprintf(objectText, sizeof(objectText), "%u", object ? static_cast<unsigned>(object->getId()) : 0u);
  Con::executeMethodV(this, 3, "HandleTaskDlgMsg", copyText, objectText);
  return true;
}

void TaskListener::DeliverNextDialog()
{
  if (mDialogs.empty())
    return;
  // Cleared before the call, as the script may call processNextMessage inside its callback;
  // clearing it afterwards would lose that.
  mReady = false;
  KVMsg *message = mDialogs.front();
  // The callback may empty the queue: the message stays alive meanwhile.
  message->incRef();
  SimCallbackWatch self(this);
  const bool handled = HandleTaskMsg(message);
  // The destructor has already released the queue's reference, so only the local one is left, and
  // no member may be touched.
  if (self.gone()) {
    message->decRef();
    return;
  }
  if (handled) {
    // If the callback cleared the queue, the queue's reference is already gone, so the entry is
    // popped and released only if it is still at the front.
    if (!mDialogs.empty() && mDialogs.front() == message) {
      mDialogs.pop_front();
      message->decRef();
    }
  } else {
    mReady = true;
  }
  message->decRef();
}

void TaskListener::PopQueuedDialogMessages()
{
  if (mDialogs.empty())
    return;
  KVMsg *first = mDialogs.front();
  // Each entry present at the start gets at most one turn. With A, B, C queued and A still waiting
  // for its target, A goes to the back, B and C are delivered, and A is left; had A been handled,
  // the loop would have ended there.
  size_t rounds = mDialogs.size();
  SimCallbackWatch self(this);
  for (size_t i = 0; i < rounds && !mDialogs.empty(); i++) {
    KVMsg *message = mDialogs.front();
    mDialogs.pop_front();
    const bool handled = message->GetType() == MSG_TASKDLG && HandleTaskMsg(message);
    if (self.gone()) {
      message->decRef();
      return;
    }
    if (handled) {
      message->decRef();
      if (message == first)
        return;
    } else {
      mDialogs.push_back(message);
    }
  }
}

void TaskListener::ClearMessageQueue()
{
  std::deque<KVMsg *> dialogs;
  dialogs.swap(mDialogs);
  for (KVMsg *message : dialogs)
    message->decRef();
}

bool TaskListener::Save(FileStream &stream) const
{
  stream.WriteByte(mReady ? 1 : 0);
  stream.WriteInt(static_cast<S32>(mDialogs.size()));
  for (KVMsg *message : mDialogs) {
    const KVTaskDlgMsg *dialog = dynamic_cast<const KVTaskDlgMsg *>(message);
    if (!dialog || !dialog->SaveToFile(stream))
      return false;
  }
  // The marker is the position just before it is written; Load compares it with its own position
  // to detect a record read out of step.
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

bool TaskListener::Load(FileStream &stream)
{
  // Read only to keep the stream in step: a loaded listener starts ready, whatever was saved, so
  // its first dialog needs no script call.
  stream.ReadByte();
  mReady = true;
  if (!mDialogs.empty())
    return false;
  S32 count = stream.ReadInt();
  for (S32 i = 0; i < count && stream.IsGood(); i++) {
    KVTaskDlgMsg *message = new KVTaskDlgMsg;
    message->incRef();
    if (!message->LoadFromFile(stream)) {
      message->decRef();
      return false;
    }
    mDialogs.push_back(message);
  }
  S32 expected = stream.GetPosition();
  return stream.ReadInt() == expected && stream.IsGood();
}

} // namespace KVG

using KVG::TaskListener;

namespace {
// The router refuses a type outside 0-31 with an exception: scripts get a line.
KVG::KVMsgRouter *RouterFor(const char *method, S32 type)
{
  KVG::KVMsgRouter *router = KVG::KVMsgRouter::Find();
  if (!router || type < 0 || type >= KVG::MSG_COUNT) {
    Con::errorf("TaskListener::%s: no message router or a bad message type %d", method, type);
    return nullptr;
  }
  return router;
}
} // namespace

ConsoleMethod(TaskListener, startListen, void, 3, 3, "")
{
  if (KVG::KVMsgRouter *router = RouterFor("startListen", dAtoi(argv[2])))
    router->RegisterHandler(object, dAtoi(argv[2]));
}
ConsoleMethod(TaskListener, stopListen, void, 3, 3, "")
{
  if (KVG::KVMsgRouter *router = RouterFor("stopListen", dAtoi(argv[2])))
    router->UnregisterHandler(object, dAtoi(argv[2]));
}
// Only raises the flag; the next dialog goes out from TaskManager::Update, not from inside this
// call.
ConsoleMethod(TaskListener, processNextMessage, void, 2, 2, "") { object->SetReady(true); }
ConsoleMethod(TaskListener, clearMessageQueue, void, 2, 2, "") { object->ClearMessageQueue(); }
