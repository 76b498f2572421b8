#include "game/Message/kvMsgRouter.h"

namespace KVG {

KVMsgRouter::~KVMsgRouter() = default;

void KVMsgRouter::DispatchPostedMsgs() {}

} // namespace KVG
