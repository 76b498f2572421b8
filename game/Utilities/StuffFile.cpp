#include "game/Utilities/StuffFile.h"

#include <cstdio>

#include "platform/platform.h"

namespace KVG {

namespace {

// Each entry takes at least a name byte, the name's 0 and two integers.
constexpr S64 kMinEntrySize = 1 + 1 + 4 + 4;
constexpr S64 kHeaderSize = 8;

bool ReadU32(DataStream *stream, U32 &value)
{
  U8 b[4];
  if (stream->Read(b, 1, 4) != 4)
    return false;
  value = static_cast<U32>(b[0]) | static_cast<U32>(b[1]) << 8 | static_cast<U32>(b[2]) << 16 |
          static_cast<U32>(b[3]) << 24;
  return true;
}

// False when a component of the name (split at "/" or "\") is "..", or the
// name starts at the root: such a name would lead outside the data folders
// when it is taken as a path.
bool IsSafeName(const KVString &name)
{
  const char *s = name.CStr();
  if (!*s || *s == '/' || *s == '\\')
    return false;
  for (const char *part = s; *part;) {
    const char *end = part;
    while (*end && *end != '/' && *end != '\\')
      end++;
    if (end - part == 2 && part[0] == '.' && part[1] == '.')
      return false;
    part = *end ? end + 1 : end;
  }
  return true;
}

void SetReason(KVString *reason, const KVString &text)
{
  if (reason)
    *reason = text;
}

} // namespace

StuffFileResult ReadStuffIndex(DataStream *stream, std::vector<StuffIndexEntry> &entries, KVString *reason)
{
  entries.clear();
  if (!stream)
    return kStuffCannotOpen;
  S32 fileSize = stream->Seek(0, DataStream::End);
  stream->Seek(0, DataStream::Start);
  U32 magic = 0;
  if (!ReadU32(stream, magic) || magic != kStuffFileMagic) {
    SetReason(reason, "wrong magic");
    return kStuffBadMagic;
  }
  U32 rawCount = 0;
  if (fileSize < 0 || !ReadU32(stream, rawCount)) {
    SetReason(reason, "index cut short at the entry count");
    return kStuffDamaged;
  }
  S32 count = static_cast<S32>(rawCount);
  if (count <= 0)
    return kStuffMounted;
  if (count > (fileSize - kHeaderSize) / kMinEntrySize) {
    SetReason(reason, KVString("index of ") + count + " entries does not fit in a file of " + fileSize + " bytes");
    return kStuffDamaged;
  }
  entries.reserve(static_cast<size_t>(count));
  char name[kStuffFileMaxName + 1];
  for (S32 i = 0; i < count; i++) {
    S32 length = 0;
    bool ended = false;
    U8 c = 0;
    while (length <= kStuffFileMaxName && stream->Read(&c, 1, 1) == 1) {
      if (c == 0) {
        ended = true;
        break;
      }
      if (length < kStuffFileMaxName)
        name[length] = static_cast<char>(c);
      length++;
    }
    if (!ended) {
      SetReason(reason, KVString("entry ") + i + (length > kStuffFileMaxName ? ": name too long" : ": index cut short"));
      entries.clear();
      return kStuffDamaged;
    }
    StuffIndexEntry entry{KVString(name, length), 0, 0};
    if (!ReadU32(stream, entry.offset) || !ReadU32(stream, entry.size)) {
      SetReason(reason, KVString("entry ") + i + " (" + entry.name + "): index cut short");
      entries.clear();
      return kStuffDamaged;
    }
    if (static_cast<U64>(entry.offset) + entry.size > static_cast<U64>(fileSize)) {
      SetReason(reason, KVString("entry ") + i + " (" + entry.name + "): data lies outside the file");
      entries.clear();
      return kStuffDamaged;
    }
    if (!IsSafeName(entry.name)) {
      SetReason(reason, KVString("entry ") + i + " (" + entry.name + "): name leads outside the data folders");
      entries.clear();
      return kStuffDamaged;
    }
    entries.push_back(entry);
  }
  return kStuffMounted;
}

StuffFileSet::StuffFileSet(const KVString &folder) : mFolder(folder), mEntries(32, 32) {}

StuffFileSet::~StuffFileSet()
{
  while (mEntries.GetCount()) {
    StuffFileEntry *entry = static_cast<StuffFileEntry *>(mEntries.First());
    mEntries.RemoveValue(entry);
    delete entry;
  }
}

S32 StuffFileSet::Mount(const KVString &archive)
{
  DataStream *stream = OpenLooseFileStream(mFolder + archive);
  if (!stream)
    return kStuffCannotOpen;
  std::vector<StuffIndexEntry> index;
  KVString reason;
  StuffFileResult result = ReadStuffIndex(stream, index, &reason);
  stream->Close();
  if (result != kStuffMounted) {
    // The caller reports the archive; this says what was wrong with it.
    std::fprintf(stderr, "stuff file %s: %s\n", archive.CStr(), reason.CStr());
    return result;
  }
  for (const StuffIndexEntry &item : index) {
    KVString name = item.name.ToLower();
    if (StuffFileEntry *old = static_cast<StuffFileEntry *>(mEntries.Find(name.CStr()))) {
      // To the debugger output in the original; standard error here.
      std::fprintf(stderr, "\nremoving %s in favor of %s\n", name.CStr(), name.CStr());
      mEntries.Remove(name.CStr());
      delete old;
    }
    mEntries.Insert(name.CStr(), new StuffFileEntry{archive, name, item.offset, item.size});
  }
  mMounted.push_back(archive);
  return kStuffMounted;
}

bool StuffFileSet::IsMounted(const KVString &archive) const
{
  // By name, not by whether one of its entry names is in the table: an
  // archive that replaces entries of another (a patch) must still mount.
  for (const KVString &name : mMounted)
    if (name == archive)
      return true;
  return false;
}

const StuffFileEntry *StuffFileSet::Find(const KVString &name) const
{
  return static_cast<const StuffFileEntry *>(mEntries.Find(name.CStr()));
}

DataStream *StuffFileSet::OpenEntryKeyed(const KVString &name, const KVString &key) const
{
  const StuffFileEntry *entry = Find(name);
  if (!entry)
    return nullptr;
  DataStream *archive = OpenLooseFileStream(mFolder + entry->archive);
  if (!archive)
    return nullptr;
  // The archive may have changed since it was mounted.
  S32 size = archive->Seek(0, DataStream::End);
  if (size < 0 || static_cast<U64>(entry->offset) + entry->size > static_cast<U64>(size)) {
    archive->Close();
    return nullptr;
  }
  archive->Seek(0, DataStream::Start);
  return OpenKeyedStream(OpenRangeStream(archive, entry->offset, entry->size), key);
}

DataStream *StuffFileSet::OpenEntry(const KVString &name) const { return OpenEntryKeyed(name, KVString()); }

} // namespace KVG
