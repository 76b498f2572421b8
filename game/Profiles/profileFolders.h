// Helpers behind the profile manager's file operations.
#pragma once

#include <string>
#include <vector>

#include "src/kvg/KVString.h"

namespace KVG {

// The plain files directly in the folder (links to plain files included),
// sorted by bytes; false when the folder cannot be read.
bool ListProfileFiles(const KVString &folder, std::vector<std::string> &names);
// A plain file (or a link to one) is at the path.
bool IsPlainFileAt(const KVString &path);
// Anything, a dangling link included, is at the path.
bool PathExists(const KVString &path);
// Removes a file or a link (never what a link points to).
bool RemoveFile(const KVString &path);
// The file-search wildcards without regard to ASCII letter case: "*" is any
// run of characters, "?" any one; "*.*" matches every name.
bool MatchesWildcard(const char *pattern, const char *name);

} // namespace KVG
