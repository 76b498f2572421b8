// Feeds any bytes to the archive index reader as a whole archive: the index
// is read from memory and every accepted entry is read plain and keyed, with
// seeks; then the same bytes are mounted from a file as the game mounts
// them, the settings load queue is built over them, and each queued entry is
// opened keyed and parsed as XML.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/Utilities/DataKey.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/StuffFile.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLLoadQueue.h"

namespace {

class CountingSink : public KVG::ErrorHandler {
public:
  void Error(const KVG::KVString &) override { count++; }
  void Alert(const KVG::KVString &) override { count++; }
  int count = 0;
};

void Exercise(KVG::DataStream *s)
{
  if (!s)
    return;
  U8 buffer[64];
  while (s->Read(buffer, 3, 7) > 0) {
  }
  s->Seek(-5, KVG::DataStream::End);
  s->Read(buffer, 4, 16);
  s->Seek(1, KVG::DataStream::Start);
  s->Read(buffer, 1, sizeof(buffer));
  s->Close();
}

// In memory when the machine has a memory file system: a disk file written
// per input makes the run wait on the disk. Removed at exit.
const std::string &ScratchFolder()
{
  static std::string folder = [] {
    char name[64];
    std::snprintf(name, sizeof(name), "%s/kvfuzz_archive_XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    const char *made = mkdtemp(name);
    std::string result = std::string(made ? made : "/tmp") + "/";
    static std::string removeAtExit = made ? result : std::string();
    std::atexit([] {
      if (!removeAtExit.empty()) {
        std::remove((removeAtExit + "fuzz.data").c_str());
        rmdir(removeAtExit.c_str());
      }
    });
    return result;
  }();
  return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  const KVG::KVString key = KVG::kDefaultDataKey;

  std::vector<KVG::StuffIndexEntry> entries;
  KVG::DataStream *memory = KVG::OpenMemoryStream(data, static_cast<S32>(size));
  KVG::StuffFileResult result = KVG::ReadStuffIndex(memory, entries);
  memory->Close();
  if (result != KVG::kStuffMounted && !entries.empty())
    __builtin_trap();
  for (const KVG::StuffIndexEntry &e : entries) {
    if (static_cast<uint64_t>(e.offset) + e.size > size)
      __builtin_trap();
    Exercise(KVG::OpenRangeStream(KVG::OpenMemoryStream(data, static_cast<S32>(size)), e.offset, e.size));
    Exercise(KVG::OpenKeyedStream(
        KVG::OpenRangeStream(KVG::OpenMemoryStream(data, static_cast<S32>(size)), e.offset, e.size), key));
  }

  const std::string &folder = ScratchFolder();
  std::string path = folder + "fuzz.data";
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  KVG::StuffFileSet archives(folder.c_str());
  archives.Mount("fuzz.data");
  KVG::XMLLoadQueue queue(folder.c_str(), "game/xml/", &archives);
  CountingSink sink;
  while (const KVG::XMLLoadQueue::Entry *entry = queue.Next()) {
    if (entry->isFolder)
      continue;
    KVG::KVString name = KVG::KVString("game/xml/") + entry->path;
    if (KVG::DataStream *stream = archives.OpenEntryKeyed(name, key)) {
      KVG::XMLDocument document;
      document.Load(name, stream, &sink);
      stream->Close();
    }
  }
  return 0;
}
