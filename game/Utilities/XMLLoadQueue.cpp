/*
 * Builds the whole list of files and folders in the constructor, then hands it out one entry at a
 * time. The disk is scanned before the archives and Add keeps the first entry for a path, so that
 * order is what lets a loose file win. The queue owns its entries: pointers it gives out last only
 * as long as it does.
 */
#include "game/Utilities/XMLLoadQueue.h"

#include <vector>

#include "console/core/console.h"
#include "game/Utilities/DataFolder.h"
#include "game/Utilities/StuffFile.h"

namespace KVG {

XMLLoadQueue::XMLLoadQueue(const KVString &base, const KVString &dataFolder, const StuffFileSet *archives)
    : mEntries(32, 32), mHandedOut(0)
{
  ScanDisk(base + dataFolder, KVString(), 0);
  ScanArchives(dataFolder, archives);
}

XMLLoadQueue::~XMLLoadQueue()
{
  for (S32 i = 0; i < mEntries.GetCount(); i++)
    delete static_cast<Entry *>(mEntries.GetAt(i));
}

const XMLLoadQueue::Entry *XMLLoadQueue::Next()
{
  // Indexes stay steady here because entries are inserted only during construction.
  if (mHandedOut >= mEntries.GetCount())
    return nullptr;
  return static_cast<Entry *>(mEntries.GetAt(mHandedOut++));
}

void XMLLoadQueue::Add(const KVString &path, bool isFolder, bool fromArchive)
{
  KVString key = path.ToLower();
  if (mEntries.Find(key.CStr()))
    return;
  mEntries.Insert(key.CStr(), new Entry{path, isFolder, fromArchive});
}

void XMLLoadQueue::ScanDisk(const KVString &folder, const KVString &relative, S32 depth)
{
  std::vector<FolderItem> items;
  if (!ListFolder(folder + relative, items))
    return;
  for (const FolderItem &item : items) {
    if (item.name.StartsWith("."))
      continue;
    KVString path = relative + item.name;
    if (!item.isFolder) {
      Add(path, false, false);
      continue;
    }
    Add(path, true, false);
    // The folder itself is already queued; only its contents are left out. Depth counts from 0, so
    // what is listed at depth 31 is the deepest that gets queued.
    if (depth + 1 >= kMaxFolderDepth) {
      Con::warnf("Data folder %s%s nests too deeply; not scanned.", folder.CStr(), path.CStr());
      continue;
    }
    ScanDisk(folder, path + "/", depth + 1);
  }
}

void XMLLoadQueue::ScanArchives(const KVString &dataFolder, const StuffFileSet *archives)
{
  if (!archives)
    return;
  // Entry names are lower-cased; so is the folder they are compared with.
  // Every folder on the way to a file is an entry of its own.
  KVString prefix = dataFolder.ToLower();
  for (S32 i = 0; i < archives->GetCount(); i++) {
    const KVString &name = archives->GetAt(i)->name;
    if (!name.StartsWith(prefix))
      continue;
    KVString rest = name.Substring(prefix.Length());
    KVString relative;
    // Each round cuts one folder off the front. With the prefix "data/", the name
    // "data/ui//menu.xml" adds "ui", skips the empty part and leaves "menu.xml", queued as
    // "ui/menu.xml".
    for (S32 slash = rest.Find('/'); slash >= 0; slash = rest.Find('/')) {
      KVString folder = rest.Substring(0, slash);
      rest = rest.Substring(slash + 1);
      if (folder.Length() == 0)
        continue;
      relative += folder;
      Add(relative, true, true);
      relative += '/';
    }
    if (rest.Length())
      Add(relative + rest, false, true);
  }
}

} // namespace KVG
