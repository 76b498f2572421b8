/*
 * Takes messages from posters and senders and passes them to handler queues or to a connection. A
 * posted message waits in mPostQueue until DispatchPostedMsgs routes it, which needs Init to have
 * run; a sent one is routed at once. Either way a local handler sees it when it next processes its
 * own queue. The handler lists hold plain pointers, so a handler must be unregistered before it is
 * destroyed, and must register again after a Shutdown.
 */
#include "game/Message/kvMsgRouter.h"

#include <new>

#include "game/Message/kvMsg.h"
#include "game/Message/msgBuilder.h"
#include "game/Utilities/Exception.h"
#include "sim/netConnection.h"

namespace KVG {

// ---- handlers -------------------------------------------------------------------------------

KVMsgHandler::KVMsgHandler() : mQueue(new (std::nothrow) std::deque<KVMsg *>) {}

KVMsgHandler::~KVMsgHandler()
{
  if (!mQueue)
    return;
  // Messages still waiting are released without being handled.
  while (!mQueue->empty()) {
    KVMsg *msg = mQueue->front();
    mQueue->pop_front();
    msg->decRef();
  }
  delete mQueue;
}

void KVMsgHandler::QueueMsg(KVMsg *msg)
{
  if (!mQueue || !msg)
    return;
  msg->incRef();
  mQueue->push_back(msg);
}

bool KVMsgHandler::PopMsg(KVMsg *&out)
{
  if (!mQueue || mQueue->empty())
    return false;
  out = mQueue->front();
  mQueue->pop_front();
  return true;
}

bool KVMsgHandler::ProcessQueue()
{
  KVMsg *msg = nullptr;
  while (PopMsg(msg)) {
    try {
      HandleMsg(msg);
    } catch (Exception *e) {
      // PopMsg passed the queue's reference to this call, so it must be released before the throw.
      // If B throws in a queue of A, B and C, then A and B are gone and C waits for the next call.
      msg->decRef();
      throw NewWrappedException("KVG::KVMsgHandler::ProcessQueue", "ms_msgsys", e);
    }
    msg->decRef();
  }
  return false;
}

bool KVMsgHandler::ProcessMsg()
{
  KVMsg *msg = nullptr;
  if (!PopMsg(msg))
    return false;
  try {
    HandleMsg(msg);
  } catch (Exception *e) {
    msg->decRef();
    throw NewWrappedException("KVG::KVMsgHandler::ProcessMsg", "ms_msgsys", e);
  }
  msg->decRef();
  return false;
}

// ---- the router -----------------------------------------------------------------------------

namespace {
// Our own reference across the post: a refusing connection releases one.
void postOn(NetConnection *connection, KVMsg *msg)
{
  msg->incRef();
  connection->postNetEvent(msg);
  msg->decRef();
}
} // namespace

KVMsgRouter *KVMsgRouter::smInstance = nullptr;

KVMsgRouter::KVMsgRouter()
{
  smInstance = this;
  for (List *&list : mHandlers)
    list = new (std::nothrow) List;
}

KVMsgRouter::~KVMsgRouter()
{
  // Within the destructor this runs KVMsgRouter's own Shutdown, not an override in a derived
  // class.
  Shutdown();
  for (List *&list : mHandlers) {
    delete list;
    list = nullptr;
  }
  // A newer router may have taken over smInstance; destroying the older one must not clear it.
  if (smInstance == this)
    smInstance = nullptr;
}

void KVMsgRouter::Init()
{
  mStarted = true;
  // A second Init keeps the sender and builder that already exist.
  if (!mSender) {
    MsgSender *sender = new MsgSender;
    if (sender->registerObjectWithName("MsgSender"))
      mSender = sender;
    else
      delete sender;
  }
  if (!mBuilder)
    mBuilder = new (std::nothrow) MsgBuilder;
}

void KVMsgRouter::Shutdown()
{
  while (!mPostQueue.empty()) {
    KVMsg *msg = mPostQueue.front().msg;
    mPostQueue.pop_front();
    msg->decRef();
  }
  for (List *list : mHandlers)
    if (list)
      list->Clear();
  delete mBuilder;
  mBuilder = nullptr;
  if (SimObject *sender = mSender) {
    mSender = nullptr;
    if (sender->isProperlyAdded())
      sender->deleteObject();
    else
      delete sender;
  }
  mStarted = false;
}

MsgSender *KVMsgRouter::GetSender() const { return static_cast<MsgSender *>(static_cast<SimObject *>(mSender)); }

bool KVMsgRouter::RegisterHandler(KVMsgHandler *handler, S32 type)
{
  ValidatePointer(handler, "Registering message handler is invalid");
  ValidateInt(type, MSG_COUNT, 0);
  if (List *list = mHandlers[type])
    if (!list->Contains(handler))
      list->PushBack(handler);
  return true;
}

void KVMsgRouter::UnregisterHandler(KVMsgHandler *handler, S32 type)
{
  ValidatePointer(handler, "Registering message handler is invalid");
  ValidateInt(type, MSG_COUNT, 0);
  if (List *list = mHandlers[type])
    list->Remove(handler);
}

void KVMsgRouter::UnregisterHandlerFromAll(KVMsgHandler *handler)
{
  if (!handler)
    return;
  for (List *list : mHandlers)
    if (list)
      list->Remove(handler);
}

bool KVMsgRouter::IsRegistered(KVMsgHandler *handler, S32 type) const
{
  return type >= 0 && type < MSG_COUNT && mHandlers[type] && mHandlers[type]->Contains(handler);
}

void KVMsgRouter::PostMsg(KVMsg *msg, S32 route)
{
  if (!msg)
    return;
  msg->incRef();
  mPostQueue.push_back({route, msg, nullptr, false});
}

bool KVMsgRouter::PostMsgTo(KVMsg *msg, NetConnection *connection)
{
  if (!msg)
    return false;
  // Taken before the test so that a refusal also disposes of a new message nobody holds. After
  // false, the caller may use the message only if it has a reference of its own.
  msg->incRef();
  const bool fits = connection && !connection->isConnectionToServer() &&
                    msg->GetDirection() == NetEventDirServerToClient;
  if (fits)
    mPostQueue.push_back({MRT_NETWORK, msg, connection, true});
  else
    msg->decRef();
  return fits;
}

void KVMsgRouter::SendMsg(KVMsg *msg, S32 route)
{
  if (!msg)
    return;
  msg->incRef();
  // Set before routing so that pack carries the flag and the receiving end also routes at once.
  // Nothing here clears it again.
  msg->SetImmediate();
  RouteMsg(msg, route);
  msg->decRef();
}

// Takes no reference for itself, so the caller must hold one throughout, as SendMsg and
// DispatchPostedMsgs do.
void KVMsgRouter::RouteMsg(KVMsg *msg, S32 route)
{
  if (!msg)
    return;
  if (route == MRT_LOCAL) {
    const S32 type = msg->GetType();
    if (type < 0 || type >= MSG_COUNT || !mHandlers[type])
      return;
    for (ListIterator it(mHandlers[type]); it.HasCurrent();) {
      KVMsgHandler *handler = static_cast<KVMsgHandler *>(it.Next());
      if (handler->HasQueue())
        handler->QueueMsg(msg);
    }
    return;
  }
  if (route != MRT_NETWORK)
    return;
  NetConnection *connection = nullptr;
  switch (msg->GetDirection()) {
  case NetEventDirServerToClient:
    // This reaches just the in-process client; without one the message is dropped. Remote clients
    // are reached through PostMsgTo.
    connection = NetConnection::getLocalClientConnection();
    break;
  case NetEventDirClientToServer:
    connection = NetConnection::getConnectionToServer();
    break;
  default:
    return;
  }
  if (connection)
    postOn(connection, msg);
}

void KVMsgRouter::DispatchPostedMsgs()
{
  if (!mStarted)
    return;
  while (!mPostQueue.empty()) {
    // Copied and removed first, so routing may post further messages; those are handled in this
    // same loop.
    Posted front = mPostQueue.front();
    mPostQueue.pop_front();
    // The flag tells a plain post from one whose client has gone, since both have a null
    // connection. Without it, a message for a departed client would be routed by direction to the
    // local one.
    if (!front.toConnection)
      RouteMsg(front.msg, front.route);
    else if (NetConnection *connection = dynamic_cast<NetConnection *>(front.connection.getObject()))
      postOn(connection, front.msg);
    front.msg->decRef();
  }
}

} // namespace KVG
