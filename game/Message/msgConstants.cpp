// The script constants of the message routes and the message types.
#include "console/core/console.h"
#include "game/Message/kvMsgRouter.h"

namespace KVG {

namespace {
// ORDER: the message type numbers.
const char *const kMessageTypeNames[] = {
    "$MSG_COMBAT_START",     "$MSG_COMBAT_END",      "$MSG_FADE",           "$MSG_KVGOBJSELECT",
    "$MSG_KVGOBJUNSELECT",   "$MSG_KVGOBJCREATE",    "$MSG_KVGOBJZONE",     "$MSG_KVGOBJEMPLOY",
    "$MSG_KVGOBJMOVE",       "$MSG_KVGOBJDESTROY",   "$MSG_KVGOBJQUIT",     "$MSG_KVGOBJPICKUP",
    "$MSG_KVGOBJQUICKJOB",   "$MSG_KVGOBJREPAIR",    "$MSG_KVGOBJREFORM",   "$MSG_KVGOBJREMOVECURSE",
    "$MSG_KVGOBJACTION",     "$MSG_KVGOBJTEAMCHANGE", "$MSG_KVGOBJUPGRADE", "$MSG_KVGOBJSKILLED",
    "$MSG_KVGXPLEVELUP",     "$MSG_TASKACTIVE",      "$MSG_TASKDLG",        "$MSG_DIALOGDONE",
    "$MSG_CMDREQUEST",       "$MSG_CMDRESPONSE",     "$MSG_XPBUY",          "$MSG_TOOLUSE",
    "$MSG_TOOLPURCHASE",     "$MSG_TIMERFIRE",       "$MSG_TRAINSTOP",      "$MSG_TRAINWATCH",
};
static_assert(sizeof(kMessageTypeNames) / sizeof(kMessageTypeNames[0]) == 32, "one name per message type");
} // namespace

void RegisterMessageConstants()
{
  Con::setIntVariable("$MRT_LOCAL", 0);
  Con::setIntVariable("$MRT_NETWORK", 1);
  Con::setIntVariable("$MSG_INVALID", -1);
  Con::setIntVariable("$MSG_COUNT", 32);
  for (S32 type = 0; type < 32; ++type)
    Con::setIntVariable(kMessageTypeNames[type], type);
}

} // namespace KVG
