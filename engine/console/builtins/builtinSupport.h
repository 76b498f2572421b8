// Small helpers shared by the built-in script functions.
#pragma once

#include "platform/types.h"

namespace Con {

// A fresh script return buffer holding the first len bytes of text and a
// terminator. The text may lie in the argument or return space itself.
char *returnText(const char *text, dsize_t len);
char *returnText(const char *text);

// Whether scripts may write or delete at path: below the game folder or the
// user's data folder, never above them. Refusals print
// "<caller>: '<name>' is outside the game and user data folders.", with the
// name as the script gave it (the path when none is given).
bool checkScriptWritePath(const char *caller, const char *path, const char *name = nullptr);

} // namespace Con
