// Listings of the game's data folders: the names in one folder exactly as the
// file system has them (the engine's listings intern names without regard to
// case), sorted by bytes.
#pragma once

#include <vector>

#include "src/kvg/KVString.h"

namespace KVG {

struct FolderItem {
  KVString name;
  bool isFolder;
};

// The plain files and folders directly in `folder` ("" is the current
// folder); false when it cannot be read. Other kinds of entries are left out.
bool ListFolder(const KVString &folder, std::vector<FolderItem> &items);

// The absolute current folder, ending in "/"; "" when it cannot be had.
KVString CurrentFolder();

} // namespace KVG
