// Directory listings and tree copy over POSIX. Entries are visited in name
// order (ignoring case, then by bytes) so that listings do not depend on the
// order a file system happens to keep.
#include "platform/platformFile.h"

#include <dirent.h>
#include <sys/stat.h>

#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"

// Lists and copies directory trees on top of one sorted directory reader. dumpStep() collects
// directories and listFiles() collects files; both recurse, and both ask the replaceable exclusion
// test before entering a subdirectory. copyPath() runs the two listings to the end, then creates
// the directories and only then copies the files into them. Listings leave out entries whose
// joined path does not fit the buffer, whereas a copy fails on a file path that does not fit.
static constexpr U32 ListPathSize = 1024;
// copyPath() accepts at most 259 characters, which with the terminator fills its buffers.
static constexpr U32 SystemPathLimit = 260;

// ---- excluded directory names -----------------------------------------------------

// Directory scans skip the names of the platform exclusion list; tests may swap the test.

static Platform::ExcludedDirectoryTest gExcludedDirectoryTest = Platform::isExcludedDirectory;

void Platform::setExcludedDirectoryTest(ExcludedDirectoryTest test)
{
  // Null brings back the platform's own list, so the pointer can be called without a check.
  gExcludedDirectoryTest = test ? test : Platform::isExcludedDirectory;
}

static bool isExcluded(const char *name) { return gExcludedDirectoryTest(name); }

// ---- reading a directory ----------------------------------------------------------

namespace {

enum EntryKind { OtherEntry, PlainFileEntry, DirectoryEntry };

// The names of one directory other than "." and "..", sorted.
struct DirectoryNames {
  // The strings are dStrdup copies owned by this struct. Pass it by reference, since a copy would
  // free the same names twice.
  Vector<char *> names;
  ~DirectoryNames()
  {
    for (char *n : names)
      dFree(n);
  }
};

S32 compareNames(const void *a, const void *b)
{
  const char *x = *static_cast<char *const *>(a);
  const char *y = *static_cast<char *const *>(b);
  S32 c = dStricmp(x, y);
  // Names equal but for case fall back to byte order, so "README" comes before "Readme" in every
  // run.
  return c ? c : dStrcmp(x, y);
}

bool readDirectory(const char *path, DirectoryNames &out)
{
  // An empty path reads the current directory.
  DIR *dir = opendir(*path ? path : ".");
  if (!dir)
    return false;
  while (dirent *e = readdir(dir)) {
    if (dStrcmp(e->d_name, ".") == 0 || dStrcmp(e->d_name, "..") == 0)
      continue;
    // The name is copied because readdir may reuse its entry on the next call.
    out.names.push_back(dStrdup(e->d_name));
  }
  closedir(dir);
  if (out.names.size() > 1)
    dQsort(out.names.address(), out.names.size(), sizeof(char *), compareNames);
  return true;
}

// Joins a, b and c into out; false when the result does not fit.
bool joinPath(char *out, const char *a, const char *b, const char *c)
{
  S32 n = dSprintf(out, ListPathSize, "%s%s%s", a, b, c);
  // The length excludes the terminator, so 1023 characters fit and 1024 do not. The buffer passed
  // as out must hold ListPathSize bytes.
  return n >= 0 && static_cast<U32>(n) < ListPathSize;
}

EntryKind entryKind(const char *fullPath, U32 *size = nullptr)
{
  struct stat st;
  // stat follows symbolic links: a link to a directory counts as a directory, and a dangling link
  // as OtherEntry.
  if (stat(fullPath, &st) != 0)
    return OtherEntry;
  if (S_ISDIR(st.st_mode))
    return DirectoryEntry;
  if (!S_ISREG(st.st_mode))
    return OtherEntry;
  if (size)
    *size = static_cast<U32>(static_cast<U64>(st.st_size) & 0xFFFFFFFFu);
  return PlainFileEntry;
}

bool endsWithSlash(const char *s)
{
  dsize_t n = dStrlen(s);
  return n && s[n - 1] == '/';
}

// One step of dumpDirectories for the directory base + sub.
bool dumpStep(const char *base, const char *sub, S32 current, S32 depth, bool noBasePath,
              Vector<StringTableEntry> &directories)
{
  char dirPath[ListPathSize];
  DirectoryNames entries;
  // Only the outermost call's result reaches the caller; an unreadable directory further down is
  // just left out.
  if (!joinPath(dirPath, base, sub, "") || !readDirectory(dirPath, entries))
    return false;

  if (!isExcluded(sub)) {
    if (noBasePath) {
      // The starting directory has an empty relative path and so gets no entry in this form.
      if (*sub)
        directories.push_back(StringTable->insert(sub));
    } else {
      // sub starts with "/" unless base ends with one, so this joins with one "/".
      directories.push_back(StringTable->insert(dirPath));
    }
  }

  // The start directory has current -1, so depth 0 lists it and its direct children, depth 1 adds
  // the grandchildren, and -1 has no limit.
  bool descend = current < depth || depth == -1;
  if (!descend)
    return true;
  for (char *name : entries.names) {
    char full[ListPathSize], child[ListPathSize];
    // Skipping an excluded name here cuts off everything beneath it as well.
    if (!joinPath(full, dirPath, "/", name) || entryKind(full) != DirectoryEntry || isExcluded(name))
      continue;
    bool fits;
    // With base "/data" the child "a" becomes "/a", and with "/data/" it becomes "a"; either way
    // base + sub gives "/data/a".
    if (!*sub)
      fits = joinPath(child, endsWithSlash(base) ? "" : "/", name, "");
    else
      fits = joinPath(child, sub, endsWithSlash(sub) ? "" : "/", name);
    if (fits)
      dumpStep(base, child, current + 1, depth, noBasePath, directories);
  }
  return true;
}

} // namespace

// ---- listings ---------------------------------------------------------------------

namespace Platform {

bool hasSubdirectory(const char *path)
{
  DirectoryNames entries;
  if (!path || !readDirectory(path, entries))
    return false;
  for (char *name : entries.names) {
    char full[ListPathSize];
    if (joinPath(full, path, endsWithSlash(path) ? "" : "/", name) && entryKind(full) == DirectoryEntry &&
        !isExcluded(name))
      return true;
  }
  return false;
}

bool listFiles(const char *path, Vector<FileInfo> &files, S32 depth)
{
  DirectoryNames entries;
  if (!path || !readDirectory(path, entries))
    return false;
  for (char *name : entries.names) {
    char full[ListPathSize];
    if (!joinPath(full, path, "/", name))
      continue;
    U32 size = 0;
    switch (entryKind(full, &size)) {
    case DirectoryEntry:
      // Depth 2 passes 1 and then 0, where descent stops; a negative depth stays -1 and is
      // unlimited. A subdirectory that cannot be read does not fail the listing.
      if (depth != 0 && !isExcluded(name))
        listFiles(full, files, depth > 0 ? depth - 1 : -1);
      break;
    case PlainFileEntry:
      // The path recorded is the containing directory, without the file name. Both strings are
      // interned because the names in entries are freed on return.
      files.push_back(FileInfo{StringTable->insert(path), StringTable->insert(name), size});
      break;
    case OtherEntry:
      break;
    }
  }
  return true;
}

bool dumpDirectories(const char *path, Vector<StringTableEntry> &directories, S32 depth, bool noBasePath)
{
  if (!path)
    return false;
  return dumpStep(path, "", -1, depth, noBasePath, directories);
}

// ---- copying ---------------------------------------------------------------------

static bool copyFile(const char *from, const char *to, bool noOverwrite)
{
  // An existing directory at the target blocks the copy just as a file does.
  if (noOverwrite && (isFile(to) || isDirectory(to)))
    return false;
  File src, dst;
  if (src.open(from, File::Read) != File::Ok || dst.open(to, File::Write) != File::Ok)
    return false;
  char buffer[8192];
  for (;;) {
    U32 got = 0;
    File::Status s = src.read(sizeof(buffer), buffer, &got);
    if (s != File::Ok && s != File::EOS)
      return false;
    // The bytes are written before the end is tested, since the last read may bring data together
    // with EOS.
    if (got && dst.write(got, buffer) != File::Ok)
      return false;
    if (s == File::EOS)
      break;
  }
  // The copy counts as done only when the target also closes properly.
  return dst.close() == File::Closed;
}

// A copy of path without a trailing "/" (the root keeps its own).
static void trimmedCopy(char *out, const char *path)
{
  dStrcpy(out, path);
  dsize_t n = dStrlen(out);
  // Stopping at one character keeps "/" intact, while "/a//" becomes "/a".
  while (n > 1 && out[n - 1] == '/')
    out[--n] = 0;
}

bool copyPath(const char *fromPath, const char *toPath, bool noOverwrite)
{
  // The lengths are checked first because trimmedCopy() copies without a bound.
  if (!fromPath || !toPath || dStrlen(fromPath) >= SystemPathLimit || dStrlen(toPath) >= SystemPathLimit)
    return false;
  char from[SystemPathLimit], to[SystemPathLimit];
  trimmedCopy(from, fromPath);
  trimmedCopy(to, toPath);

  if (isFile(from))
    return copyFile(from, to, noOverwrite);
  if (!isDirectory(from))
    return false;
  // For a tree, noOverwrite refuses any existing target outright instead of merging into it.
  if (noOverwrite && (isFile(to) || isDirectory(to)))
    return false;

  Vector<StringTableEntry> directories;
  Vector<FileInfo> files;
  // Both listings finish before anything is created, so a target inside the source is not picked
  // up by its own copy. Excluded directories are missing from both and are not copied.
  dumpDirectories(from, directories, -1, false);
  listFiles(from, files, -1);

  // Listed paths begin with from; the rest of each is rebuilt below to.
  const dsize_t fromLen = dStrlen(from);
  for (StringTableEntry dir : directories) {
    char target[ListPathSize];
    // From "/src" to "/dst", "/src/a" loses its first four characters and becomes "/dst/a/".
    if (dStrlen(dir) >= fromLen && joinPath(target, to, dir + fromLen, "/"))
      createPath(target);
  }
  for (const FileInfo &f : files) {
    char source[ListPathSize], target[ListPathSize];
    if (dStrlen(f.pFullPath) < fromLen || !joinPath(source, f.pFullPath, "/", f.pFileName))
      return false;
    S32 n = dSprintf(target, sizeof(target), "%s%s/%s", to, f.pFullPath + fromLen, f.pFileName);
    // The first file that fails ends the copy; directories and files already written stay in
    // place.
    if (n < 0 || static_cast<U32>(n) >= sizeof(target) || !copyFile(source, target, noOverwrite))
      return false;
  }
  return true;
}

} // namespace Platform
