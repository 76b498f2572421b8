// Text forms of the profile code: names and paths are 16-bit strings inside
// the manager and UTF-8 toward scripts and the file system.
#pragma once

#include "src/kvg/KVString.h"
#include "src/kvg/KVWString.h"

namespace KVG {

KVWString WideFromUTF8(const char *text);
KVString UTF8FromWide(const KVWString &text);

// -1, 0 or 1 by the first differing 16-bit unit; a prefix orders first.
S32 CompareWide(const KVWString &a, const KVWString &b);

} // namespace KVG
