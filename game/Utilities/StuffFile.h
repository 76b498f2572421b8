// Data archives ("*.data" files beside the executable) and their index.
//
// Archive file (integers 32-bit little-endian):
//   magic    4        0xDCAC (bytes AC DC 00 00)
//   count    4        number of entries, signed; 0 or less means none
//   entries  varies   count times: the path (bytes up to a 0 byte, "/"
//                     between folders), the data offset from the start of
//                     the file (4), the data size (4)
// The index is plain. Entries under the data folder ("game/xml/"), which the
// settings load reads keyed, are stored scrambled with the data key; all
// others plain.
//
// An index is taken whole or not at all: one cut short, an entry whose data
// lies outside the file, or an entry name that could leave the data folders
// ("..", ".", an empty name, a leading "/") refuses the archive.
#pragma once

#include <vector>

#include "game/Utilities/DataStream.h"
#include "src/kvg/Hashtable.h"

namespace KVG {

inline constexpr U32 kStuffFileMagic = 0xDCAC;
// Entry names longer than this refuse the archive.
inline constexpr S32 kStuffFileMaxName = 1024;

struct StuffFileEntry {
  KVString archive; // the archive's file name as found on disk
  KVString name;    // lower-cased
  U32 offset;
  U32 size;
};

// One entry as the index gives it (name in its stored case).
struct StuffIndexEntry {
  KVString name;
  U32 offset;
  U32 size;
};

// Mount results.
enum StuffFileResult { kStuffMounted = 0, kStuffCannotOpen = 1, kStuffBadMagic = 3, kStuffDamaged = 4 };

// Reads an archive index from the stream's start; the file size bounds the
// entries. kStuffMounted with the entries, or why the index was refused
// (`reason` then says what was wrong and where).
StuffFileResult ReadStuffIndex(DataStream *stream, std::vector<StuffIndexEntry> &entries, KVString *reason = nullptr);

class StuffFileSet {
public:
  // Archives are found in, and opened relative to, this folder ("" or ending in "/").
  explicit StuffFileSet(const KVString &folder = KVString());
  ~StuffFileSet();
  StuffFileSet(const StuffFileSet &) = delete;
  StuffFileSet &operator=(const StuffFileSet &) = delete;

  // 0 when mounted; 1 when the archive cannot be opened, 3 when its magic is
  // wrong, 4 when its index is damaged (nothing of it is mounted then). An
  // entry already in the table is replaced: the archive mounted later wins.
  S32 Mount(const KVString &archive);
  // True when the archive (by its file name) has been mounted.
  bool IsMounted(const KVString &archive) const;
  // A stream over the entry named exactly so (lower case, "/"), or null.
  DataStream *OpenEntry(const KVString &name) const;
  DataStream *OpenEntryKeyed(const KVString &name, const KVString &key) const;

  const StuffFileEntry *Find(const KVString &name) const;
  S32 GetCount() const { return mEntries.GetCount(); }
  // The entry at an index in table order.
  const StuffFileEntry *GetAt(S32 index) const { return static_cast<StuffFileEntry *>(mEntries.GetAt(index)); }
  const KVString &GetFolder() const { return mFolder; }

private:
  KVString mFolder;
  Hashtable mEntries;
  std::vector<KVString> mMounted;
};

} // namespace KVG
