// The one thing the interpreter asks of the network string table: the id of
// a tagged string literal. The table sets the hook when it is made and clears
// it when it goes; with no hook a tagged literal stands for its plain text.
#pragma once

#include "platform/types.h"

namespace Con {
// Adds the text to the table and returns its id (0: not added).
typedef U32 (*AddTaggedStringFn)(const char *text);
void setAddTaggedStringHook(AddTaggedStringFn fn);
AddTaggedStringFn getAddTaggedStringHook();
} // namespace Con
