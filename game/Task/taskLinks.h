// Where the task system meets the game message router, its messages and the
// named game timers. Everything the task code asks of them goes through
// this header, so that it can be pointed at the router's and the timer
// manager's own operations in one place.
//
// TaskMsg: a reference-counted game message of a type 0 to 31.
// TaskMsgHandler: a queue of referenced messages that ProcessQueue hands,
// one by one, to HandleMsg. The local route pushes a sent message onto the
// queue of every handler registered for its type.
#pragma once

#include <deque>

#include "platform/types.h"
#include "src/kvg/KVString.h"

namespace KVG {

class CharStream;
class FileStream;
class KVTaskDlgData;

enum { MSG_TASKACTIVE = 21, MSG_TASKDLG = 22, MSG_TYPE_COUNT = 32 };

class TaskMsg {
public:
  explicit TaskMsg(S32 type, bool guaranteedOrdered = false);
  virtual ~TaskMsg();
  TaskMsg(const TaskMsg &) = delete;
  TaskMsg &operator=(const TaskMsg &) = delete;

  S32 GetType() const { return mType; }
  bool IsGuaranteedOrdered() const { return mGuaranteedOrdered; }
  void AddRef() { mRefs++; }
  // Deletes the message with its last reference.
  void Release();
  // The payload as script argument text.
  virtual void WriteArgs(CharStream &out) const {}
  virtual bool Save(FileStream &stream) const { return false; }
  virtual bool Load(FileStream &stream) { return false; }

private:
  S32 mType;
  bool mGuaranteedOrdered;
  S32 mRefs = 1;
};

// Type 21: a task became active (1) or inactive (0).
class TaskActiveMsg : public TaskMsg {
public:
  TaskActiveMsg(const char *taskName, bool active);
  const KVString &GetTaskName() const { return mTaskName; }
  bool IsActive() const { return mActive; }
  void WriteArgs(CharStream &out) const override;

private:
  KVString mTaskName;
  bool mActive;
};

// Type 22: a dialog for the client, with the id of the game object it is
// about (0 for none). Owns its dialog data (an unregistered sim object).
class TaskDlgMsg : public TaskMsg {
public:
  TaskDlgMsg();
  ~TaskDlgMsg() override;
  void SetObjectId(U32 id) { mObjectId = id; }
  U32 GetObjectId() const { return mObjectId; }
  // The object on this side, or 0 when it cannot be found.
  U32 ResolveObject() const;
  bool NamesObject() const { return mObjectId != 0; }
  // Counts one more try; false once 100 were counted.
  bool CountAttempt();
  KVTaskDlgData *GetDialogData() const { return mData; }
  // Takes ownership.
  void SetDialogData(KVTaskDlgData *data);
  // U8 1 and the object id when it names a live object, else U8 0; then the
  // dialog data record. False without dialog data.
  bool Save(FileStream &stream) const override;
  bool Load(FileStream &stream) override;

private:
  U32 mObjectId = 0;
  S32 mAttempts = 0;
  KVTaskDlgData *mData = nullptr;
};

class TaskMsgHandler {
public:
  TaskMsgHandler() = default;
  virtual ~TaskMsgHandler();
  TaskMsgHandler(const TaskMsgHandler &) = delete;
  TaskMsgHandler &operator=(const TaskMsgHandler &) = delete;

  // Pops every queued message, hands it to HandleMsg and releases it; an
  // error is wrapped with "KVG::KVMsgHandler::ProcessQueue" and thrown on.
  virtual void ProcessQueue();
  virtual void HandleMsg(TaskMsg *message) = 0;
  // Queues the message with a reference of its own.
  void Queue(TaskMsg *message);
  size_t GetQueuedCount() const { return mQueue.size(); }

private:
  std::deque<TaskMsg *> mQueue;
};

namespace TaskLinks {

// The router's handler lists (types 0 to 31).
void RegisterHandler(TaskMsgHandler *handler, S32 type);
void UnregisterHandler(TaskMsgHandler *handler, S32 type);
void UnregisterHandlerFromAll(TaskMsgHandler *handler);
bool IsRegistered(const TaskMsgHandler *handler, S32 type);
// Routes the message at once on the local route.
void SendMsg(TaskMsg *message);
// Whether the router can build messages.
bool HasMsgBuilder();

// The named game timers: a timer of that many seconds, which calls the
// script function "SendTimerFireMsg" with its name when it runs out, and
// whose removal deletes it if it still runs.
void CreateNamedTimer(const char *name, F32 seconds);
void RemoveNamedTimer(const char *name);
bool HasNamedTimer(const char *name);
// Game milliseconds; fired timers are removed.
void UpdateTimers(F32 gameStep);
void ClearTimers();

} // namespace TaskLinks

} // namespace KVG
