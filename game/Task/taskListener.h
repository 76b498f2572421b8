// KVG::TaskListener (script class "TaskListener"): the client side of the
// task system. Task-active messages reach the scripts at once (the method
// "<task name>Active" on the listener); task dialogs wait in a queue and
// reach "HandleTaskDlgMsg" one at a time, the next once the script has
// called processNextMessage.
//
// A handler of the game message router; the scripts register it for the
// types they want. Messages delivered in order (the dialogs) are queued.
//
// Record (little-endian): ready (1 byte), message count, each queued
// dialog message's record, a position marker.
#pragma once

#include <deque>

#include "console/sim/simBase.h"
#include "game/Message/kvMsgRouter.h"

namespace KVG {

class FileStream;
class KVMsg;

class TaskListener : public KVMsgHandler, public SimObject {
  typedef SimObject Parent;

public:
  TaskListener();
  ~TaskListener() override;
  DECLARE_CONOBJECT(TaskListener);

  void onRemove() override;
  // Registration is the scripts' (startListen).
  bool RegisterForMsgs() override { return false; }
  S32 HandleMsg(KVMsg *message) override;
  // Whether the message is done with.
  bool HandleTaskMsg(KVMsg *message);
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
  std::deque<KVMsg *> mDialogs;
};

} // namespace KVG
