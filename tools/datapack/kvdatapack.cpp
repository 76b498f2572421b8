// kvdatapack: packs the files of a folder into a ".data" archive of the game
// (the format is told in game/Utilities/StuffFile.h).
//
//   kvdatapack [--key KEY] [--prefix PATH] FOLDER ARCHIVE
//
// Every plain file below FOLDER becomes one entry, named PATH/ followed by
// its path relative to FOLDER ("/" between folders), in byte order of the
// names; names beginning with "." are left out, as the settings load leaves
// them out of a loose folder. Entries under "game/xml/" (the data folder,
// whose files the settings load reads keyed) are scrambled with the key, the
// product's data key unless --key gives another; all others are stored plain.
//
// The scrambling is obfuscation, not protection (see DataKey.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/Utilities/DataKey.h"
#include "game/Utilities/StuffFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kKeyedFolder[] = "game/xml/";

struct Item {
  std::string name;
  fs::path source;
};

void Usage()
{
  std::fprintf(stderr, "usage: kvdatapack [--key KEY] [--prefix PATH] FOLDER ARCHIVE\n");
}

std::string Lower(std::string s)
{
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void PutU32(std::string &out, U32 value)
{
  for (int i = 0; i < 4; i++)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool HiddenPart(const fs::path &relative)
{
  for (const fs::path &part : relative)
    if (!part.empty() && part.string()[0] == '.')
      return true;
  return false;
}

bool Collect(const fs::path &folder, const std::string &prefix, std::vector<Item> &items)
{
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  if (error) {
    std::fprintf(stderr, "kvdatapack: cannot read %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
  }
  for (fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      std::fprintf(stderr, "kvdatapack: cannot read below %s: %s\n", folder.c_str(), error.message().c_str());
      return false;
    }
    fs::path relative = it->path().lexically_relative(folder);
    if (HiddenPart(relative)) {
      if (it->is_directory(error))
        it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(error))
      continue;
    items.push_back(Item{prefix + relative.generic_string(), it->path()});
  }
  std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.name < b.name; });
  return true;
}

bool ReadWhole(const fs::path &path, std::string &bytes)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

} // namespace

int main(int argc, char **argv)
{
  std::string key = KVG::kDefaultDataKey;
  std::string prefix;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if ((arg == "--key" || arg == "--prefix") && i + 1 < argc) {
      (arg == "--key" ? key : prefix) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      Usage();
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || key.empty()) {
    Usage();
    return 2;
  }
  while (!prefix.empty() && prefix.back() == '/')
    prefix.pop_back();
  if (!prefix.empty())
    prefix += '/';

  std::vector<Item> items;
  if (!Collect(positional[0], prefix, items))
    return 1;

  // The index first, to learn where the data begins.
  U64 indexSize = 8;
  for (const Item &item : items) {
    if (item.name.size() > static_cast<size_t>(KVG::kStuffFileMaxName)) {
      std::fprintf(stderr, "kvdatapack: entry name too long: %s\n", item.name.c_str());
      return 1;
    }
    indexSize += item.name.size() + 1 + 8;
  }

  std::string index, data;
  PutU32(index, KVG::kStuffFileMagic);
  PutU32(index, static_cast<U32>(items.size()));
  KVG::KVString scrambleKey(key.c_str());
  for (const Item &item : items) {
    std::string bytes;
    if (!ReadWhole(item.source, bytes)) {
      std::fprintf(stderr, "kvdatapack: cannot read %s\n", item.source.c_str());
      return 1;
    }
    U64 offset = indexSize + data.size();
    if (offset + bytes.size() > 0xFFFFFFFFull) {
      std::fprintf(stderr, "kvdatapack: the archive would pass 4 GB at %s\n", item.name.c_str());
      return 1;
    }
    if (Lower(item.name).rfind(kKeyedFolder, 0) == 0)
      KVG::ScrambleBytes(reinterpret_cast<U8 *>(bytes.data()), static_cast<S32>(bytes.size()), scrambleKey, 0);
    index += item.name;
    index += '\0';
    PutU32(index, static_cast<U32>(offset));
    PutU32(index, static_cast<U32>(bytes.size()));
    data += bytes;
  }

  std::ofstream out(positional[1], std::ios::binary | std::ios::trunc);
  out.write(index.data(), static_cast<std::streamsize>(index.size()));
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "kvdatapack: cannot write %s\n", positional[1].c_str());
    return 1;
  }
  std::printf("kvdatapack: %zu entries, %zu bytes to %s\n", items.size(), index.size() + data.size(),
              positional[1].c_str());
  return 0;
}
