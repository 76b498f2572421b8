// File and the single-path Platform file functions over POSIX.
#include "platform/platformFile.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/stringTable.h"
#include "platform/platform.h"

// Path limits: File::open takes paths below 2048 bytes, the queries below
// 1024, and deleteFile (like copyPath) refuses 260 and more.
static constexpr U32 OpenPathSize = 2048;
static constexpr U32 QueryPathSize = 1024;
static constexpr U32 SystemPathLimit = 260;

// ---- names without regard to case ----------------------------------------------

// Copies path into out, replacing each component that does not exist as written
// by the entry of its directory that matches it without regard to letter case
// (the first such name in byte order, so the choice does not depend on the
// directory's order). False when a component has no match or out is too small.
static bool resolvePathCase(const char *path, char *out, U32 outSize)
{
  U32 len = 0;
  const char *p = path;
  if (*p == '/') {
    out[len++] = '/';
    while (*p == '/')
      ++p;
  }
  out[len] = 0;

  while (*p) {
    const char *end = dStrchr(p, '/');
    U32 compLen = end ? static_cast<U32>(end - p) : static_cast<U32>(dStrlen(p));
    if (len && out[len - 1] != '/')
      out[len++] = '/';
    if (len + compLen + 1 > outSize)
      return false;
    U32 dirLen = len;
    dMemcpy(out + len, p, compLen);
    out[len + compLen] = 0;

    struct stat st;
    if (lstat(out, &st) != 0) {
      if (errno != ENOENT)
        return false;
      out[dirLen] = 0;
      DIR *dir = opendir(dirLen ? out : ".");
      if (!dir)
        return false;
      bool found = false;
      while (dirent *e = readdir(dir)) {
        if (dStrlen(e->d_name) != compLen || dStrnicmp(e->d_name, p, compLen) != 0)
          continue;
        if (!found || dStrcmp(e->d_name, out + dirLen) < 0) {
          dMemcpy(out + dirLen, e->d_name, compLen + 1);
          found = true;
        }
      }
      closedir(dir);
      if (!found)
        return false;
    }
    len += compLen;
    p += compLen;
    while (*p == '/')
      ++p;
  }
  return true;
}

// The path as given when it exists, else its case-insensitive match.
static bool findPath(const char *path, char *out, U32 outSize, struct stat *st)
{
  if (!path || !*path || dStrlen(path) >= outSize)
    return false;
  if (stat(path, st) == 0) {
    dStrcpy(out, path);
    return true;
  }
  return errno == ENOENT && resolvePathCase(path, out, outSize) && stat(out, st) == 0;
}

// ---- File -------------------------------------------------------------------------

File::File() = default;

File::~File()
{
  close();
  mHandle = -1;
}

File::Status File::setStatus()
{
  switch (errno) {
  case ENOENT:  // file not found
  case EMFILE:  // too many open files
  case ENFILE:
  case EBADF:   // invalid handle
  case ETXTBSY: // sharing violation
  case EBUSY:
  case ENOSPC:  // disk full
  case EDQUOT:
  case EIO:
    return mStatus = IOError;
  default:
    return mStatus = UnknownError;
  }
}

File::Status File::open(const char *path, AccessMode mode)
{
  if (mHandle >= 0 && ::close(mHandle) != 0)
    setStatus();
  mHandle = -1;
  mCapability = 0;

  if (!path || dStrlen(path) >= OpenPathSize) {
    errno = ENAMETOOLONG;
    return setStatus();
  }

  int flags = O_CLOEXEC;
  switch (mode) {
  case Read:
    flags |= O_RDONLY;
    mCapability = FileRead;
    break;
  case Write:
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
    mCapability = FileWrite;
    break;
  case ReadWrite:
    flags |= O_RDWR | O_CREAT;
    mCapability = FileRead | FileWrite;
    break;
  case WriteAppend:
    flags |= O_WRONLY | O_CREAT;
    mCapability = FileWrite;
    break;
  case WriteNew:
    mCapability = FileWrite;
    break;
  }

  int fd = mode == WriteNew ? Platform::openNewFile(path) : ::open(path, flags, 0666);
  if (fd < 0 && errno == ENOENT && mode == Read) {
    char resolved[OpenPathSize];
    if (resolvePathCase(path, resolved, sizeof(resolved)))
      fd = ::open(resolved, flags, 0666);
    else
      errno = ENOENT;
  }
  if (fd >= 0) {
    // A directory opens for reading on POSIX but is no file.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      errno = EISDIR;
    }
  }
  if (fd < 0) {
    mCapability = 0;
    return setStatus();
  }
  mHandle = fd;
  return mStatus = Ok;
}

File::Status File::close()
{
  if (mStatus == Closed)
    return Closed;
  if (mHandle < 0)
    return mStatus = Closed;
  // The descriptor is released even when close reports an error, so it is
  // never kept: a later close could hit a descriptor reused by another file.
  int rc = ::close(mHandle);
  mHandle = -1;
  mCapability = 0;
  if (rc != 0)
    return setStatus();
  return mStatus = Closed;
}

bool File::sync() { return mHandle >= 0 && Platform::syncDescriptor(mHandle); }

File::Status File::read(U32 size, char *dst, U32 *bytesRead)
{
  if (bytesRead)
    *bytesRead = 0;
  if (mStatus != Ok)
    return mStatus;
  if (size == 0)
    return mStatus = Ok;
  U32 got = 0;
  while (got < size) {
    ssize_t n = ::read(mHandle, dst + got, size - got);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (bytesRead)
        *bytesRead = got;
      return setStatus();
    }
    if (n == 0)
      break;
    got += static_cast<U32>(n);
  }
  if (bytesRead)
    *bytesRead = got;
  return mStatus = got == size ? Ok : EOS;
}

File::Status File::write(U32 size, const char *src, U32 *bytesWritten)
{
  if (bytesWritten)
    *bytesWritten = 0;
  if (mStatus != Ok && mStatus != EOS)
    return mStatus;
  if (size == 0)
    return mStatus;
  U32 done = 0;
  while (done < size) {
    ssize_t n = ::write(mHandle, src + done, size - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (bytesWritten)
        *bytesWritten = done;
      return setStatus();
    }
    done += static_cast<U32>(n);
  }
  if (bytesWritten)
    *bytesWritten = done;
  return mStatus = Ok;
}

U32 File::getPosition() const
{
  if (mHandle < 0)
    return 0;
  off_t pos = lseek(mHandle, 0, SEEK_CUR);
  return pos < 0 ? 0 : static_cast<U32>(pos);
}

File::Status File::setPosition(S32 position, bool absolute)
{
  if (mStatus != Ok && mStatus != EOS)
    return mStatus;
  off_t pos = absolute ? lseek(mHandle, static_cast<off_t>(static_cast<U32>(position)), SEEK_SET)
                       : lseek(mHandle, static_cast<off_t>(position), SEEK_CUR);
  if (pos < 0)
    return setStatus();
  struct stat st;
  if (fstat(mHandle, &st) != 0)
    return setStatus();
  return mStatus = pos >= st.st_size ? EOS : Ok;
}

U32 File::getSize() const
{
  if (mStatus != Ok && mStatus != EOS)
    return 0;
  struct stat st;
  if (fstat(mHandle, &st) != 0)
    return 0;
  return static_cast<U32>(static_cast<U64>(st.st_size) & 0xFFFFFFFFu);
}

// ---- Platform: single paths ----------------------------------------------------------

namespace Platform {

bool deleteFile(const char *path)
{
  if (!path || dStrlen(path) >= SystemPathLimit)
    return false;
  return unlink(path) == 0;
}

bool replaceFile(const char *from, const char *to)
{
  if (!from || !to || dStrlen(from) >= SystemPathLimit || dStrlen(to) >= SystemPathLimit)
    return false;
  return rename(from, to) == 0;
}

int openNewFile(const char *path)
{
  if (!path || dStrlen(path) >= OpenPathSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path, flags, 0666);
  if (fd < 0 && errno == EEXIST) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
      errno = ELOOP;
      return -1;
    }
    if (unlink(path) != 0)
      return -1;
    fd = ::open(path, flags, 0666);
    if (fd < 0 && errno == EEXIST)
      errno = ELOOP;
  }
  return fd;
}

bool syncDescriptor(int fd)
{
  while (fsync(fd) != 0)
    if (errno != EINTR)
      return false;
  return true;
}

bool commitNewFile(const char *from, const char *to)
{
  if (!replaceFile(from, to))
    return false;
  const char *slash = dStrrchr(to, '/');
  char folder[OpenPathSize];
  if (!slash)
    dStrcpy(folder, ".");
  else if (slash == to)
    dStrcpy(folder, "/");
  else if (dsize_t(slash - to) < sizeof(folder)) {
    dMemcpy(folder, to, dsize_t(slash - to));
    folder[slash - to] = 0;
  }
  else
    return true;
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncDescriptor(fd);
    ::close(fd);
  }
  return true;
}

U32 getProcessId() { return U32(getpid()); }

bool removeDirectory(const char *path)
{
  if (!path || dStrlen(path) >= SystemPathLimit)
    return false;
  return rmdir(path) == 0;
}

bool touchFile(const char *path)
{
  return path && utimensat(AT_FDCWD, path, nullptr, 0) == 0;
}

S32 compareFileTimes(const FileTime &a, const FileTime &b)
{
  if (a > b)
    return 1;
  if (a < b)
    return -1;
  return 0;
}

static FileTime toFileTime(const struct statx_timestamp &t)
{
  return static_cast<FileTime>(t.tv_sec) * 1000000000u + t.tv_nsec;
}

bool getFileTimes(const char *path, FileTime *createTime, FileTime *modifyTime)
{
  char found[QueryPathSize];
  struct stat st;
  if (!findPath(path, found, sizeof(found), &st))
    return false;
  struct statx sx;
  if (statx(AT_FDCWD, found, 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
    return false;
  // Not every file system keeps a birth time; the last write stands in.
  if (createTime)
    *createTime = toFileTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  if (modifyTime)
    *modifyTime = toFileTime(sx.stx_mtime);
  return true;
}

bool createPath(const char *path)
{
  if (!path)
    return true;
  char prefix[QueryPathSize];
  for (U32 i = 1; path[i]; ++i) {
    if (path[i] != '/')
      continue;
    if (i >= sizeof(prefix))
      break;
    dMemcpy(prefix, path, i);
    prefix[i] = 0;
    mkdir(prefix, 0777);
  }
  return true;
}

// Read once. The spelling is kept here too: a string table made anew (or none,
// as in exit handlers) never leaves the caller a freed entry.
StringTableEntry getCurrentDirectory()
{
  static char cwd[OpenPathSize];
  static bool read = false;
  static StringTableEntry interned = nullptr;
  if (!read) {
    read = true;
    if (!getcwd(cwd, sizeof(cwd)))
      cwd[0] = 0;
  }
  if (!StringTable)
    return cwd;
  if (!interned || StringTable->lookup(cwd) != interned)
    interned = StringTable->insert(cwd);
  return interned;
}

// Read once, kept as the current folder is.
StringTableEntry getExecutableName()
{
  static char buf[OpenPathSize];
  static const char *name = nullptr;
  static StringTableEntry interned = nullptr;
  if (!name) {
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    buf[n > 0 ? n : 0] = 0;
    const char *slash = dStrrchr(buf, '/');
    name = slash ? slash + 1 : buf;
  }
  if (!StringTable)
    return name;
  if (!interned || StringTable->lookup(name) != interned)
    interned = StringTable->insert(name);
  return interned;
}

// A chain of dangling links is followed at most this far (a loop of links
// ends here too).
static constexpr S32 MaxLinkHops = 40;

static bool resolvePathFrom(const char *path, char *out, U32 size, S32 hops)
{
  if (!path || path[0] != '/' || !size || hops > MaxLinkHops)
    return false;
  dsize_t len = dStrlen(path);
  char probe[OpenPathSize];
  if (len >= sizeof(probe))
    return false;
  dStrcpy(probe, path);
  // Walk up until a prefix exists; realpath follows every link in it.
  dsize_t cut = len;
  char real[PATH_MAX];
  for (;;) {
    probe[cut] = 0;
    if (cut == 0) {
      dStrcpy(real, "/");
      break;
    }
    if (realpath(probe, real))
      break;
    // A dangling final link: resolve the folder it names.
    char target[OpenPathSize];
    ssize_t n = cut == len ? readlink(probe, target, sizeof(target) - 1) : -1;
    if (n > 0) {
      target[n] = 0;
      char joined[OpenPathSize];
      if (target[0] == '/')
        dStrcpy(joined, target);
      else {
        const char *slash = dStrrchr(probe, '/');
        S32 w = dSprintf(joined, sizeof(joined), "%.*s/%s", S32(slash - probe), probe, target);
        if (w <= 0 || U32(w) >= sizeof(joined))
          return false;
      }
      if (dStrcmp(joined, path) != 0)
        return resolvePathFrom(joined, out, size, hops + 1);
    }
    while (cut > 0 && probe[cut - 1] != '/')
      --cut;
    if (cut > 0)
      --cut; // drop the "/"
  }
  const char *rest = path + cut; // empty or from a "/"
  if (real[1] == 0 && rest[0])
    real[0] = 0; // "/" plus "/rest"
  S32 n = dSprintf(out, size, "%s%s", real, rest);
  return n > 0 && U32(n) < size;
}

bool resolvePath(const char *path, char *out, U32 size) { return resolvePathFrom(path, out, size, 0); }

bool findUserDataDirectory(char *out, U32 size)
{
  const char *dataHome = std::getenv("XDG_DATA_HOME");
  const char *home = std::getenv("HOME");
  S32 length = 0;
  if (dataHome && dataHome[0] == '/')
    length = dSprintf(out, size, "%s/%s", dataHome, getExecutableName());
  else if (home && home[0] == '/')
    length = dSprintf(out, size, "%s/.local/share/%s", home, getExecutableName());
  // A cut-off path would name some other folder.
  if (length <= 0 || U32(length) >= size) {
    if (size)
      out[0] = 0;
    return false;
  }
  return true;
}

const char *getUserDataDirectory()
{
  static char folder[QueryPathSize];
  static bool known = false;
  if (!known) {
    known = true;
    findUserDataDirectory(folder, sizeof(folder));
  }
  return folder;
}

bool isFile(const char *path)
{
  char found[QueryPathSize];
  struct stat st;
  return findPath(path, found, sizeof(found), &st) && S_ISREG(st.st_mode);
}

S32 getFileSize(const char *path)
{
  char found[QueryPathSize];
  struct stat st;
  if (!findPath(path, found, sizeof(found), &st) || !S_ISREG(st.st_mode))
    return -1;
  return static_cast<S32>(static_cast<U32>(static_cast<U64>(st.st_size) & 0xFFFFFFFFu));
}

bool isDirectory(const char *path)
{
  char found[QueryPathSize];
  struct stat st;
  return findPath(path, found, sizeof(found), &st) && S_ISDIR(st.st_mode);
}

bool canChangeDirectory(const char *path)
{
  return path && path[0] && access(path, W_OK | X_OK) == 0;
}

} // namespace Platform
