/*
 * Delivers game messages to registered handlers and runs the named timers. SendMsg only queues a
 * message with the handlers of its type; the work happens later, when each handler's ProcessQueue
 * runs. Reference counts keep a message alive until its sender and all queues have let go of it.
 * The handler lists and the timers are shared by the whole program and are changed without locks,
 * so calls must not overlap across threads.
 */
#include "game/Task/taskLinks.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/Task/taskDlgData.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/charStream.h"
#include "src/kvg/FileStream.h"

namespace KVG {

TaskMsg::TaskMsg(S32 type, bool guaranteedOrdered) : mType(type), mGuaranteedOrdered(guaranteedOrdered) {}
TaskMsg::~TaskMsg() = default;

void TaskMsg::Release()
{
  // The count starts at 1 for the creator, who must release it after sending. Sent to two handlers
  // it rises to 3, the creator's release leaves 2, and the second handler's release deletes the
  // message.
  if (--mRefs <= 0)
    delete this;
}

TaskActiveMsg::TaskActiveMsg(const char *taskName, bool active)
    : TaskMsg(MSG_TASKACTIVE), mTaskName(taskName ? taskName : ""), mActive(active)
{
}

void TaskActiveMsg::WriteArgs(CharStream &out) const
{
  out.AppendString(mTaskName.CStr());
  out.AppendSpace();
  out.AppendBool(mActive);
  out.AppendSpace();
}

TaskDlgMsg::TaskDlgMsg() : TaskMsg(MSG_TASKDLG, true) {}

TaskDlgMsg::~TaskDlgMsg() { delete mData; }

U32 TaskDlgMsg::ResolveObject() const { return mObjectId && Sim::findObjectById(mObjectId) ? mObjectId : 0; }

bool TaskDlgMsg::CountAttempt()
{
  // The first 100 calls count and return true; from the 101st on the result is false and the count
  // stays put.
  if (mAttempts >= 100)
    return false;
  mAttempts++;
  return true;
}

void TaskDlgMsg::SetDialogData(KVTaskDlgData *data)
{
  // Setting the dialog data it already holds must not delete it.
  if (data != mData)
    delete mData;
  mData = data;
}

bool TaskDlgMsg::Save(FileStream &stream) const
{
  if (!mData)
    return false;
  // An object that is gone is written as "none", because Load fails on an id it cannot find.
  U32 live = ResolveObject();
  stream.WriteByte(live ? 1 : 0);
  if (live)
    stream.WriteInt(static_cast<S32>(live));
  return mData->Save(stream) && stream.IsGood();
}

bool TaskDlgMsg::Load(FileStream &stream)
{
  if (stream.ReadByte() == 1) {
    mObjectId = static_cast<U32>(stream.ReadInt());
    // Fails before the dialog record is read, so the stream is left standing at that record.
    if (!Sim::findObjectById(mObjectId))
      return false;
  }
  if (!mData)
    mData = new KVTaskDlgData;
  return mData->Load(stream) && stream.IsGood();
}

TaskMsgHandler::~TaskMsgHandler()
{
  // Leaves all lists first, so that SendMsg can no longer reach this handler; then the messages it
  // never handled are released.
  TaskLinks::UnregisterHandlerFromAll(this);
  for (TaskMsg *message : mQueue)
    message->Release();
}

void TaskMsgHandler::Queue(TaskMsg *message)
{
  if (!message)
    return;
  message->AddRef();
  mQueue.push_back(message);
}

void TaskMsgHandler::ProcessQueue()
{
  // The queue is tested anew each time, so messages queued by HandleMsg itself are handled in the
  // same call.
  while (!mQueue.empty()) {
    TaskMsg *message = mQueue.front();
    mQueue.pop_front();
    try {
      HandleMsg(message);
    } catch (Exception *e) {
      // The message has already left the queue, so the destructor would not release it. Later
      // messages stay queued for the next call.
      message->Release();
      KVG_RETHROW("KVG::KVMsgHandler::ProcessQueue", e);
    }
    message->Release();
  }
}

namespace TaskLinks {

namespace {

std::vector<TaskMsgHandler *> gHandlers[MSG_TYPE_COUNT];

struct NamedTimer {
  F32 remaining;
};
std::map<std::string, NamedTimer> gTimers;

} // namespace

void RegisterHandler(TaskMsgHandler *handler, S32 type)
{
  // A second registration for the same type is ignored, or the handler would get each message
  // twice.
  if (!handler || type < 0 || type >= MSG_TYPE_COUNT || IsRegistered(handler, type))
    return;
  gHandlers[type].push_back(handler);
}

void UnregisterHandler(TaskMsgHandler *handler, S32 type)
{
  if (type < 0 || type >= MSG_TYPE_COUNT)
    return;
  auto &list = gHandlers[type];
  list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

void UnregisterHandlerFromAll(TaskMsgHandler *handler)
{
  for (S32 type = 0; type < MSG_TYPE_COUNT; type++)
    UnregisterHandler(handler, type);
}

bool IsRegistered(const TaskMsgHandler *handler, S32 type)
{
  if (type < 0 || type >= MSG_TYPE_COUNT)
    return false;
  const auto &list = gHandlers[type];
  return std::find(list.begin(), list.end(), handler) != list.end();
}

void SendMsg(TaskMsg *message)
{
  if (!message)
    return;
  S32 type = message->GetType();
  if (type < 0 || type >= MSG_TYPE_COUNT)
    return;
  std::vector<TaskMsgHandler *> handlers = gHandlers[type];
  for (TaskMsgHandler *handler : handlers)
    handler->Queue(message);
}

bool HasMsgBuilder() { return true; }

void CreateNamedTimer(const char *name, F32 seconds)
{
  if (!name)
    return;
  // Timers count in milliseconds: 2.5 seconds are stored as 2500. A timer that already has this
  // name starts again with the new time.
  gTimers[name] = NamedTimer{seconds * 1000.0f};
}

void RemoveNamedTimer(const char *name)
{
  if (name)
    gTimers.erase(name);
}

bool HasNamedTimer(const char *name) { return name && gTimers.count(name) != 0; }

void UpdateTimers(F32 gameStep)
{
  // Names are collected first and fired in a second pass, because the script may add or remove
  // timers, which must not happen while the map is being walked.
  std::vector<std::string> fired;
  for (auto &entry : gTimers) {
    entry.second.remaining -= gameStep;
    // With 30 ms left, a step of 32 gives -2 and the timer fires; the overshoot is dropped.
    if (entry.second.remaining <= 0.0f)
      fired.push_back(entry.first);
  }
  for (const std::string &name : fired) {
    // Removed before the call, so a timer that the script starts under the same name is kept.
    gTimers.erase(name);
    Con::executeFunctionV(2, "SendTimerFireMsg", name.c_str());
  }
}

void ClearTimers() { gTimers.clear(); }

} // namespace TaskLinks

} // namespace KVG
