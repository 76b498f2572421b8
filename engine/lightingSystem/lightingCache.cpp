/*
 * Names, writes, reads and prunes the light-map cache files. The CRC from calcMissionCRC goes into
 * the name built by cacheFileName, save and load work on that path, and purge picks out its files
 * with isCacheFileName, so the two name functions must agree on the format. Saving, loading and
 * purging first check that the path stays inside the permitted folders. The sort method reaches
 * the comparison function through a file-level variable that purge sets just before it sorts.
 */
#include "lightingSystem/lightingCache.h"

#include "console/core/console.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "lightingSystem/persistInfo.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lightingCache {

namespace {

// The difference wraps and is then read as signed, so 0xFFFFFFFF sorts before 1 (the difference is
// -2). The order feeds the CRC and through it the file names: another comparison would leave
// existing caches unfound.
S32 compareWrapped(const void *a, const void *b)
{
  return S32(*static_cast<const U32 *>(a) - *static_cast<const U32 *>(b));
}

// A file that purge may delete. The two times hold values only when hasTimes is set, and size is
// read back as unsigned.
struct Candidate {
  std::string path, name;
  S32 size;
  bool hasTimes;
  Platform::FileTime created, modified;
};

const char *gPurgeMethod = "";

// Sorts the files to be removed first to the end, as purge takes them from the back. For
// "minSize", sizes 10 and 30 compare as 20, so 10 comes after 30 and goes first.
S32 compareCandidates(const void *pa, const void *pb)
{
  const Candidate &a = **static_cast<Candidate *const *>(pa);
  const Candidate &b = **static_cast<Candidate *const *>(pb);
  if (!dStricmp(gPurgeMethod, "minSize"))
    return S32(U32(b.size) - U32(a.size));
  if (!dStricmp(gPurgeMethod, "maxSize"))
    return S32(U32(a.size) - U32(b.size));
  // Files without times sort behind the others and so are removed before them.
  if (a.hasTimes != b.hasTimes)
    return a.hasTimes ? -1 : 1;
  if (!a.hasTimes)
    return 0;
  const bool created = !dStricmp(gPurgeMethod, "lastCreated");
  return Platform::compareFileTimes(created ? b.created : b.modified, created ? a.created : a.modified);
}

bool firstWordIsVersion(const char *path)
{
  FileStream stream;
  if (!stream.open(path, File::Read))
    return true; // a file that does not open is kept
  U32 version = 0;
  const bool read = stream.read(&version);
  stream.close();
  // A file too short to hold the word fails the read and counts as outdated.
  return read && version == PersistInfo::smFileVersion;
}

// The folder, and every file in it, must lead inside the game and user data
// folders whatever links the user folder holds.
bool confined(const std::string &path, const char *what)
{
  if (ResManager::isValidWriteFileName(path.c_str()))
    return true;
  Con::errorf("Lighting: '%s' is outside the game and user data folders; the %s.", path.c_str(), what);
  return false;
}

} // namespace

std::string cacheFolder()
{
  const char *user = Platform::getUserDataDirectory();
  if (!user || !*user)
    return "lighting";
  return std::string(user) + "/lighting";
}

U32 calcMissionCRC(const std::vector<U32> &proxyCrcs, U32 missionCrc)
{
  std::vector<U32> values = proxyCrcs;
  // The mission's value joins the list before the sort, so its place among the proxies depends on
  // its value alone.
  values.push_back(17u ^ missionCrc);
  dQsort(values.data(), U32(values.size()), sizeof(U32), compareWrapped);
  // Each value is laid out low byte first, 0x01020304 as 04 03 02 01, which gives the same CRC on
  // hosts of either byte order.
  std::vector<U8> bytes(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i)
    for (int b = 0; b < 4; ++b)
      bytes[i * 4 + b] = U8(values[i] >> (8 * b));
  return calculateCrc(bytes.data(), S32(bytes.size()), InitialCRC);
}

// For example "maps/My Map.mis" with CRC 0x1f and raw false gives "My_Map_1f.ml" in the folder.
std::string cacheFileName(const std::string &folder, const char *missionFile, U32 crc, bool raw)
{
  std::string base = missionFile ? missionFile : "";
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos)
    base.erase(0, slash + 1);
  const size_t mis = base.find(".mis");
  if (mis != std::string::npos)
    base.erase(mis);
  for (char &c : base)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
      c = '_';
  // An empty base would give a name starting with the underscore, which isCacheFileName refuses,
  // so purge would pass the file by.
  if (base.empty() || base.find_first_not_of('.') == std::string::npos)
    base = "mission";
  char suffix[32];
  std::snprintf(suffix, sizeof(suffix), "_%x%s", crc, raw ? "-raw.ml" : ".ml");
  return folder + "/" + base + suffix;
}

bool isCacheFileName(const char *fileName)
{
  std::string name = fileName ? fileName : "";
  // The longer ending is tried first: a raw name also ends in ".ml", and with that cut off, its
  // "-raw" would fail the hex test.
  for (const char *ending : {"-raw.ml", ".ml"}) {
    const size_t length = std::strlen(ending);
    if (name.size() <= length || name.compare(name.size() - length, length, ending) != 0)
      continue;
    const std::string stem = name.substr(0, name.size() - length);
    const size_t underscore = stem.rfind('_');
    // The base must not be empty, and one to eight digits must follow the last underscore, as a
    // 32-bit CRC prints without padding.
    if (underscore == std::string::npos || underscore == 0 || underscore + 1 == stem.size() ||
        underscore + 9 < stem.size())
      return false;
    // Capitals are refused because cacheFileName prints the CRC in lower case.
    for (size_t i = underscore + 1; i < stem.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(stem[i])) || std::isupper(static_cast<unsigned char>(stem[i])))
        return false;
    return true;
  }
  return false;
}

bool save(const char *path, const PersistInfo &info)
{
  if (!confined(path, "cache is not written"))
    return false;
  FileStream stream;
  Platform::createPath(path);
  if (!stream.openWhole(path)) {
    // errno is read straight after the failed open, before another call can change it.
    if (errno == ELOOP)
      Con::errorf("Lighting: '%s.tmp' is a link or not a plain file; the cache is not written.", path);
    return false;
  }
  // finish is told of a failed write too, so that an incomplete file does not take the old one's
  // place.
  const bool written = info.write(stream) && stream.getStatus() != Stream::IOError;
  return stream.finish(written);
}

bool load(const char *path, PersistInfo &info)
{
  if (!confined(path, "cache is not read"))
    return false;
  FileStream stream;
  if (!stream.open(path, File::Read))
    return false;
  const bool read = info.read(stream);
  stream.close();
  return read;
}

// Works in two passes: outdated files go whatever the limit, then the rest are removed in sorted
// order until the total fits.
void purge(const std::string &folder, const std::string &currentFile, S32 cacheSizeKb, const char *method)
{
  if (currentFile.empty() || !confined(folder, "cache is not purged"))
    return;
  Vector<Platform::FileInfo> files;
  if (!Platform::listFiles(folder.c_str(), files, 0))
    return;
  const size_t slash = currentFile.find_last_of('/');
  const std::string currentName = slash == std::string::npos ? currentFile : currentFile.substr(slash + 1);
  S64 total = 0;
  std::vector<Candidate> candidates;
  for (const Platform::FileInfo &file : files) {
    if (!isCacheFileName(file.pFileName))
      continue;
    Candidate c;
    c.name = file.pFileName;
    c.path = std::string(file.pFullPath) + "/" + c.name;
    c.size = S32(file.fileSize);
    if (!ResManager::isValidWriteFileName(c.path.c_str()))
      continue; // a link leading out is never removed nor counted
    if (c.name == currentName) {
      // The current file counts towards the total but is no candidate, so the others have to make
      // room for it.
      total += file.fileSize;
      continue;
    }
    c.hasTimes = Platform::getFileTimes(c.path.c_str(), &c.created, &c.modified);
    candidates.push_back(c);
  }
  // Runs backwards, so that erasing an entry does not move those still to be checked.
  for (size_t i = candidates.size(); i-- > 0;) {
    if (firstWordIsVersion(candidates[i].path.c_str()))
      continue;
    Con::warnf("Removing old lighting file '%s'.", candidates[i].path.c_str());
    Platform::deleteFile(candidates[i].path.c_str());
    candidates.erase(candidates.begin() + S64(i));
  }
  if (cacheSizeKb == -1 || candidates.empty())
    return;
  // Sizes are added after the first pass, which keeps the outdated files out of the total.
  for (const Candidate &c : candidates)
    total += U32(c.size);
  if (S32(total >> 10) < cacheSizeKb)
    return;
  // dQsort moves raw bytes, which a Candidate with its strings would not survive, so pointers are
  // sorted; candidates must not change from here on.
  std::vector<Candidate *> order;
  for (Candidate &c : candidates)
    order.push_back(&c);
  gPurgeMethod = method ? method : "";
  dQsort(order.data(), U32(order.size()), sizeof(Candidate *), compareCandidates);
  // The shift drops part kilobytes: with a limit of 100, a total of 103423 bytes counts as 100 and
  // nothing more is removed.
  while (S32(total >> 10) > cacheSizeKb && !order.empty()) {
    Candidate *c = order.back();
    order.pop_back();
    total -= U32(c->size);
    Con::warnf("Removing lighting file '%s'.", c->path.c_str());
    Platform::deleteFile(c->path.c_str());
  }
}

} // namespace lightingCache
