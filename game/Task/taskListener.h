// KVG::TaskListener (script class "TaskListener"): the client side of the
// task system. Task-active messages reach the scripts at once (the method
// "<task name>Active" on the listener); task dialogs wait in a queue and
// reach "HandleTaskDlgMsg" one at a time, the next once the script has
// called processNextMessage.
//
// Record (little-endian): ready (1 byte), message count, each queued
// message's record, a position marker.
#pragma once

#include <deque>

#include "console/sim/simBase.h"
#include "game/Task/taskLinks.h"

namespace KVG {

class TaskListener : public TaskMsgHandler, public SimObject {
  typedef SimObject Parent;

public:
  TaskListener();
  ~TaskListener() override;
  DECLARE_CONOBJECT(TaskListener);

  void onRemove() override;
  void HandleMsg(TaskMsg *message) override;
  bool HandleTaskMsg(TaskMsg *message);
  void DeliverNextDialog();
  void PopQueuedDialogMessages();
  void ClearMessageQueue();
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  bool IsReady() const { return mReady; }
  void SetReady(bool ready) { mReady = ready; }
  size_t GetDialogCount() const { return mDialogs.size(); }

private:
  bool mReady = true;
  std::deque<TaskMsg *> mDialogs;
};

} // namespace KVG
