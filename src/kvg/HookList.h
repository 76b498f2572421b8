// The game's side of the hook registry (engine/core/hookList.h): the game's
// areas declare their slots with the same macros as the engine's, and the
// script functions "kvgUnsetHooks", "kvgHookSeams" and "kvgHookCount" read
// the one list.
#pragma once

#include "platform/hookList.h"

namespace KVG {
using ::HookList;
} // namespace KVG
