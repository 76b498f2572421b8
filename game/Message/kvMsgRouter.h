// KVG::KVMsgRouter: where game messages change hands. Posting delivers at
// the next dispatch (the start of the next game update), sending delivers
// now; route 0 queues the message on every handler registered for its type
// on this side, route 1 hands it to the in-process connection that its
// class's direction names; a message for one client goes on that client's
// connection (PostMsgTo). Routing never runs handler code: each handler
// (KVG::KVMsgHandler) empties its own queue in its owner's update.
//
// References: every queue entry (post queue, handler queues) holds one; a
// send holds one while it routes; the last release destroys the message.
#pragma once

#include <deque>

#include "console/sim/simBase.h"
#include "game/Message/msgTypeList.h"
#include "game/Utilities/singleton.h"
#include "src/kvg/List.h"

class NetConnection;

namespace KVG {

class KVMsg;
class MsgBuilder;
class MsgSender;

class KVMsgHandler {
public:
  KVMsgHandler();
  virtual ~KVMsgHandler();
  KVMsgHandler(const KVMsgHandler &) = delete;
  KVMsgHandler &operator=(const KVMsgHandler &) = delete;

  // Handles and releases every queued message in order. A KVG::Exception
  // from HandleMsg is wrapped and thrown on; the messages behind stay.
  virtual bool ProcessQueue();
  // The same for at most one message.
  virtual bool ProcessMsg();
  virtual bool RegisterForMsgs() = 0;
  virtual S32 HandleMsg(KVMsg *msg) = 0;

  // The front message, whose reference passes to the caller.
  bool PopMsg(KVMsg *&out);
  // Takes one reference for the entry (the router's append).
  void QueueMsg(KVMsg *msg);
  bool HasQueue() const { return mQueue != nullptr; }
  size_t GetQueueLength() const { return mQueue ? mQueue->size() : 0; }

private:
  std::deque<KVMsg *> *mQueue;
};

class KVMsgRouter : public Singleton<KVMsgRouter> {
public:
  KVMsgRouter();
  ~KVMsgRouter() override;

  // "kvgBuildMessageRouter": started; the "MsgSender" object and the builder.
  void Init();
  // Releases the posted messages, forgets every handler, drops the builder
  // and the sender; stops.
  virtual void Shutdown();
  bool IsStarted() const { return mStarted; }

  bool RegisterHandler(KVMsgHandler *handler, S32 type);
  void UnregisterHandler(KVMsgHandler *handler, S32 type);
  void UnregisterHandlerFromAll(KVMsgHandler *handler);
  bool IsRegistered(KVMsgHandler *handler, S32 type) const;

  void PostMsg(KVMsg *msg, S32 route);
  void SendMsg(KVMsg *msg, S32 route);
  void RouteMsg(KVMsg *msg, S32 route);
  // Posts a server-to-client message on one client's connection (one this
  // side serves, in-process or remote); it goes at the next dispatch unless
  // the connection has gone meanwhile. False, and nothing posted, for any
  // other message or connection.
  bool PostMsgTo(KVMsg *msg, NetConnection *connection);
  // Routes the posted messages in posting order (while started).
  virtual void DispatchPostedMsgs();
  size_t GetPostedCount() const { return mPostQueue.size(); }

  MsgBuilder *GetBuilder() const { return mBuilder; }
  MsgSender *GetSender() const;

  // The router, or null while none exists.
  static KVMsgRouter *Find() { return smInstance; }

private:
  static KVMsgRouter *smInstance;

  struct Posted {
    S32 route;
    KVMsg *msg;
    // Set for a message to one client (PostMsgTo); null once it has gone.
    SimObjectPtr<SimObject> connection;
    bool toConnection = false;
  };

  bool mStarted = false;
  List *mHandlers[MSG_COUNT] = {};
  std::deque<Posted> mPostQueue;
  SimObjectPtr<SimObject> mSender;
  MsgBuilder *mBuilder = nullptr;
};

// Defines "$MRT_LOCAL", "$MRT_NETWORK", "$MSG_INVALID", "$MSG_COUNT" and the
// message-type constants of msgTypeList.h (game start-up).
void RegisterMessageConstants();

} // namespace KVG
