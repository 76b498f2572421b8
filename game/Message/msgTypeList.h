// The game's message types, one row each in type order (the row's place is
// its number, carried on the wire and in scripts). A row names the type and
// the reader that turns a script's arguments into its message (msgBuilder).
// The list makes the enum KVG::MSG_<NAME>, the script constants "$MSG_<NAME>"
// and the builder's reader table.
#pragma once

#include "platform/types.h"

// Each use passes in its own two-parameter macro as X, which is expanded once per row, so lists
// built from it cannot drift apart in order. The reader column is a bare token, None included, and
// an expansion may ignore it, as the constant names in msgConstants.cpp do. Counting starts at 0:
// KVGOBJSELECT, the fourth row, is 3 and TRAINWATCH, the last, is 31. A row put in the middle
// renumbers all rows after it. Every row but the last needs its trailing backslash, or the macro
// ends early.
#define KVG_MESSAGE_TYPES(X)                                                                       \
  X(COMBAT_START, None)                                                                            \
  X(COMBAT_END, None)                                                                              \
  X(FADE, None)                                                                                    \
  X(KVGOBJSELECT, Selection)                                                                       \
  X(KVGOBJUNSELECT, Selection)                                                                     \
  X(KVGOBJCREATE, Create)                                                                          \
  X(KVGOBJZONE, Zone)                                                                              \
  X(KVGOBJEMPLOY, Job)                                                                             \
  X(KVGOBJMOVE, Move)                                                                              \
  X(KVGOBJDESTROY, Destroy)                                                                        \
  X(KVGOBJQUIT, Job)                                                                               \
  X(KVGOBJPICKUP, PropAction)                                                                      \
  X(KVGOBJQUICKJOB, PropAction)                                                                    \
  X(KVGOBJREPAIR, Repair)                                                                          \
  X(KVGOBJREFORM, Reform)                                                                          \
  X(KVGOBJREMOVECURSE, Reform)                                                                     \
  X(KVGOBJACTION, None)                                                                            \
  X(KVGOBJTEAMCHANGE, TeamChange)                                                                  \
  X(KVGOBJUPGRADE, Upgrade)                                                                        \
  X(KVGOBJSKILLED, Skilled)                                                                        \
  X(KVGXPLEVELUP, LevelUp)                                                                         \
  X(TASKACTIVE, TaskActive)                                                                        \
  X(TASKDLG, TaskDialog)                                                                           \
  X(DIALOGDONE, DialogDone)                                                                        \
  X(CMDREQUEST, CommandRequest)                                                                    \
  X(CMDRESPONSE, None)                                                                             \
  X(XPBUY, XpBuy)                                                                                  \
  X(TOOLUSE, ToolUse)                                                                              \
  X(TOOLPURCHASE, ToolPurchase)                                                                    \
  X(TIMERFIRE, TimerFire)                                                                          \
  X(TRAINSTOP, Train)                                                                              \
  X(TRAINWATCH, Train)

namespace KVG {

// The fixed S32 base makes the type signed, so -1 is a proper value and a plain script integer
// converts without loss.
enum MsgType : S32 {
// Pastes MSG_ onto the row's name and drops the reader; COMBAT_START becomes MSG_COMBAT_START with
// value 0.
#define KVG_MESSAGE_ENUM(name, reader) MSG_##name,
  KVG_MESSAGE_TYPES(KVG_MESSAGE_ENUM)
#undef KVG_MESSAGE_ENUM
  MSG_COUNT,
  // Stands after MSG_COUNT because an enumerator without a value continues from the one before it:
  // placed ahead of the rows, -1 would be harmless, but between rows it would restart the
  // numbering at 0.
  MSG_INVALID = -1,
};
// Stops the build when a row is added or removed. Numbers 0 to 31 fit in five bits, so a 33rd type
// would need 32 and a wider field wherever five bits are used.
static_assert(MSG_COUNT == 32, "the message types travel as numbers below 32");

} // namespace KVG
