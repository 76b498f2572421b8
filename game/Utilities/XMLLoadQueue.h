// KVG::XMLLoadQueue: the files and folders of the data folder that the
// settings load walks, loose ones from the disk and the rest from the
// archives. Keyed by the lower-cased path relative to the data folder, so a
// loose file hides an archived one of the same path in any case, and handed
// out in the order of those keys' hashes (not alphabetically). Paths whose
// hashes are equal are separate entries.
#pragma once

#include "src/kvg/Hashtable.h"
#include "src/kvg/KVString.h"

namespace KVG {

class StuffFileSet;

class XMLLoadQueue {
public:
  // Loose folders nest at most this deep below the data folder; deeper ones
  // (a link back up, say) are reported and not scanned.
  static constexpr S32 kMaxFolderDepth = 32;

  struct Entry {
    KVString path; // relative to the data folder, as found
    bool isFolder;
    bool fromArchive;
  };

  // Scans `base` + `dataFolder` (ending in "/") on disk, then the entries of
  // the archives under the data folder.
  XMLLoadQueue(const KVString &base, const KVString &dataFolder, const StuffFileSet *archives);
  ~XMLLoadQueue();
  XMLLoadQueue(const XMLLoadQueue &) = delete;
  XMLLoadQueue &operator=(const XMLLoadQueue &) = delete;

  S32 GetCount() const { return mEntries.GetCount(); }
  S32 GetHandedOut() const { return mHandedOut; }
  // The next entry, counted as handed out, or null when all are.
  const Entry *Next();
  const Entry *GetAt(S32 index) const { return static_cast<Entry *>(mEntries.GetAt(index)); }

private:
  // Does nothing when the queue already holds the path in any case.
  void Add(const KVString &path, bool isFolder, bool fromArchive);
  void ScanDisk(const KVString &folder, const KVString &relative, S32 depth);
  void ScanArchives(const KVString &dataFolder, const StuffFileSet *archives);

  Hashtable mEntries;
  S32 mHandedOut;
};

} // namespace KVG
