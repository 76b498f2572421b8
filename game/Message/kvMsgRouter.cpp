#include "game/Message/kvMsgRouter.h"

namespace KVG {

KVMsgRouter::~KVMsgRouter() = default;

void KVMsgRouter::DispatchPostedMsgs() {}

// No message is posted and no handler listens yet.
void KVMsgRouter::Shutdown() {}

} // namespace KVG
