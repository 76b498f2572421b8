// The script constants of the message routes and the message types.
#include "console/core/console.h"
#include "game/Message/kvMsg.h"
#include "game/Message/kvMsgRouter.h"

namespace KVG {

namespace {
const char *const kMessageTypeNames[] = {
#define KVG_MESSAGE_NAME(name, reader) "$MSG_" #name,
    KVG_MESSAGE_TYPES(KVG_MESSAGE_NAME)
#undef KVG_MESSAGE_NAME
};
} // namespace

void RegisterMessageConstants()
{
  Con::setIntVariable("$MRT_LOCAL", MRT_LOCAL);
  Con::setIntVariable("$MRT_NETWORK", MRT_NETWORK);
  Con::setIntVariable("$MSG_INVALID", MSG_INVALID);
  Con::setIntVariable("$MSG_COUNT", MSG_COUNT);
  for (S32 type = 0; type < MSG_COUNT; ++type)
    Con::setIntVariable(kMessageTypeNames[type], type);
}

} // namespace KVG
