#include "game/Task/taskListener.h"

#include <cstdio>

#include "console/core/consoleRegistration.h"
#include "game/Task/taskDlgData.h"
#include "game/Task/taskManager.h"
#include "platform/platform.h"
#include "src/kvg/FileStream.h"

namespace KVG {

IMPLEMENT_CONOBJECT(TaskListener);

TaskListener::TaskListener() { mTypeMask |= 0x80000; }

TaskListener::~TaskListener() { ClearMessageQueue(); }

void TaskListener::onRemove()
{
  TaskLinks::UnregisterHandlerFromAll(this);
  Parent::onRemove();
}

void TaskListener::HandleMsg(TaskMsg *message)
{
  if (!message)
    return;
  if (!message->IsGuaranteedOrdered()) {
    HandleTaskMsg(message);
    return;
  }
  message->AddRef();
  mDialogs.push_back(message);
}

bool TaskListener::HandleTaskMsg(TaskMsg *message)
{
  if (message->GetType() == MSG_TASKACTIVE) {
    TaskActiveMsg *active = static_cast<TaskActiveMsg *>(message);
    char method[1024];
    std::snprintf(method, sizeof(method), "%sActive", active->GetTaskName().CStr());
    Con::executeMethodV(this, 2, method, active->IsActive() ? "1" : "0");
    return true;
  }
  if (message->GetType() != MSG_TASKDLG)
    return true;
  TaskDlgMsg *dialog = static_cast<TaskDlgMsg *>(message);
  U32 object = dialog->ResolveObject();
  if (dialog->NamesObject() && !object) {
    Con::errorf("!*!* Task Dialog Receive Error. Task Dialog Object Not Found On Client!");
    if (KVTaskDlgData *data = dialog->GetDialogData()) {
      const char *name = "";
      if (TaskManager::GetSingleton()->GetTaskString(data->mTaskNameKey, name))
        Con::errorf("!*!* Task Name: %s", name);
      // The data is no sim object here: its first page is read directly.
      const char *page = nullptr;
      if (data->mDialogs && !data->mDialogs->empty() &&
          TaskManager::GetSingleton()->GetTaskString((*data->mDialogs)[0], page))
        Con::errorf("!*!* Task Dialog: %s", page);
    }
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
  std::snprintf(objectText, sizeof(objectText), "%u", static_cast<unsigned>(object));
  Con::executeMethodV(this, 3, "HandleTaskDlgMsg", copyText, objectText);
  return true;
}

void TaskListener::DeliverNextDialog()
{
  if (mDialogs.empty())
    return;
  mReady = false;
  TaskMsg *message = mDialogs.front();
  if (HandleTaskMsg(message)) {
    // The callback may have emptied the queue.
    if (!mDialogs.empty() && mDialogs.front() == message) {
      mDialogs.pop_front();
      message->Release();
    }
  } else {
    mReady = true;
  }
}

void TaskListener::PopQueuedDialogMessages()
{
  if (mDialogs.empty())
    return;
  TaskMsg *first = mDialogs.front();
  size_t rounds = mDialogs.size();
  for (size_t i = 0; i < rounds && !mDialogs.empty(); i++) {
    TaskMsg *message = mDialogs.front();
    mDialogs.pop_front();
    if (message->GetType() == MSG_TASKDLG && HandleTaskMsg(message)) {
      message->Release();
      if (message == first)
        return;
    } else {
      mDialogs.push_back(message);
    }
  }
}

void TaskListener::ClearMessageQueue()
{
  for (TaskMsg *message : mDialogs)
    message->Release();
  mDialogs.clear();
}

bool TaskListener::Save(FileStream &stream) const
{
  stream.WriteByte(mReady ? 1 : 0);
  stream.WriteInt(static_cast<S32>(mDialogs.size()));
  for (TaskMsg *message : mDialogs)
    if (!message->Save(stream))
      return false;
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

bool TaskListener::Load(FileStream &stream)
{
  stream.ReadByte();
  mReady = true;
  if (!mDialogs.empty())
    return false;
  S32 count = stream.ReadInt();
  for (S32 i = 0; i < count && stream.IsGood(); i++) {
    TaskDlgMsg *message = new TaskDlgMsg;
    if (!message->Load(stream)) {
      message->Release();
      return false;
    }
    mDialogs.push_back(message);
  }
  S32 expected = stream.GetPosition();
  return stream.ReadInt() == expected && stream.IsGood();
}

} // namespace KVG

using KVG::TaskListener;

ConsoleMethod(TaskListener, startListen, void, 3, 3, "") { KVG::TaskLinks::RegisterHandler(object, dAtoi(argv[2])); }
ConsoleMethod(TaskListener, stopListen, void, 3, 3, "") { KVG::TaskLinks::UnregisterHandler(object, dAtoi(argv[2])); }
ConsoleMethod(TaskListener, processNextMessage, void, 2, 2, "") { object->SetReady(true); }
ConsoleMethod(TaskListener, clearMessageQueue, void, 2, 2, "") { object->ClearMessageQueue(); }
