/*
 * Lists one folder and names the current one through std::filesystem, using error codes so that
 * failures come back as return values.
 */
#include "game/Utilities/DataFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace KVG {

bool ListFolder(const KVString &folder, std::vector<FolderItem> &items)
{
  namespace fs = std::filesystem;
  // Cleared first, so a folder that cannot be opened leaves an empty list.
  items.clear();
  std::error_code error;
  fs::directory_iterator it(folder.Length() ? fs::path(folder.CStr()) : fs::path("."), error);
  if (error)
    return false;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error)
      break;
    std::error_code kindError;
    // Links count as what they point to.
    fs::file_status status = it->status(kindError);
    // An entry whose kind cannot be read is skipped without failing the whole listing.
    if (kindError)
      continue;
    bool folderItem = fs::is_directory(status);
    if (!folderItem && !fs::is_regular_file(status))
      continue;
    std::string name = it->path().filename().string();
    items.push_back(FolderItem{KVString(name.c_str(), static_cast<S32>(name.size())), folderItem});
  }
  // Directory iteration has no defined order; sorting makes the result repeatable.
  std::sort(items.begin(), items.end(),
            [](const FolderItem &a, const FolderItem &b) { return a.name.Compare(b.name) < 0; });
  return true;
}

KVString CurrentFolder()
{
  std::error_code error;
  std::string path = std::filesystem::current_path(error).string();
  if (error || path.empty())
    return KVString();
  // Appended only when missing: "/data" becomes "/data/", while the root "/" stays as it is.
  if (path.back() != '/')
    path += '/';
  return KVString(path.c_str(), static_cast<S32>(path.size()));
}

} // namespace KVG
