// Files the program writes: opened through the manager so that they join the
// catalogue, and kept inside the game folder (the working directory) and the
// user's data folder.
#include <cerrno>
#include <cstring>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

const char *ResManager::getUserDataDirectory() { return Platform::getUserDataDirectory(); }

// path lies below root: root itself followed by "/".
static bool isBelow(const char *path, const char *root)
{
  dsize_t n = dStrlen(root);
  return n && dStrncmp(path, root, n) == 0 && path[n] == '/';
}

// path lies below the real folder of root.
static bool isBelowResolved(const char *path, const char *root)
{
  char real[2048];
  return root && root[0] == '/' && Platform::resolvePath(root, real, sizeof(real)) && isBelow(path, real);
}

// No ".." component may climb out; a relative path is taken below the game
// folder. The place is decided where the path leads: every link on the way,
// a final one included, is followed before the folders are compared.
bool ResManager::isWritablePath(const char *path)
{
  for (const char *p = path; *p;) {
    const char *end = dStrchr(p, '/');
    dsize_t len = end ? dsize_t(end - p) : dStrlen(p);
    if (len == 2 && p[0] == '.' && p[1] == '.')
      return false;
    if (!end)
      break;
    p = end + 1;
  }
  const char *cwd = Platform::getCurrentDirectory();
  // Stated outside both folders: refused before anything is resolved.
  if (path[0] == '/' && !isBelow(path, cwd) && !isBelow(path, getUserDataDirectory()))
    return false;
  char full[2048], real[2048];
  S32 n = path[0] == '/' ? dSprintf(full, sizeof(full), "%s", path) : dSprintf(full, sizeof(full), "%s/%s", cwd, path);
  if (n <= 0 || n >= S32(sizeof(full)) || !Platform::resolvePath(full, real, sizeof(real)))
    return false;
  return isBelowResolved(real, cwd) || isBelowResolved(real, getUserDataDirectory());
}

// A file just written joins the catalogue as a loose file of unknown size.
void ResManager::addWrittenFile(StringTableEntry path, StringTableEntry name)
{
  ResourceObject *obj = createResource(path, name);
  obj->flags = ResourceObject::File;
  obj->fileOffset = 0;
  obj->fileSize = 0;
  obj->compressedFileSize = 0;
}

bool ResManager::replaceFile(const char *from, const char *path)
{
  StringTableEntry fromDir, fromName, dir, name;
  if (!from || !path || !isWritablePath(from) || !isWritablePath(path) || !resSplitPath(from, &fromDir, &fromName) ||
      !resSplitPath(path, &dir, &name) || !name || !name[0]) {
    Con::errorf("ResourceManager::replaceFile: '%s' may not replace '%s'.", from ? from : "", path ? path : "");
    return false;
  }
  errno = 0;
  if (!Platform::replaceFile(from, path)) {
    Con::errorf("ResourceManager::replaceFile: could not move '%s' onto '%s' (%s).", from, path,
                errno ? std::strerror(errno) : "unknown error");
    return false;
  }
  if (ResourceObject *moved = mDictionary.find(fromDir, fromName))
    freeResource(moved);
  addWrittenFile(dir, name);
  return true;
}

void ResManager::forgetFile(const char *path)
{
  StringTableEntry dir, name;
  if (!path || !resSplitPath(path, &dir, &name))
    return;
  ResourceObject *obj = mDictionary.find(dir, name);
  if (!obj || !(obj->flags & ResourceObject::File))
    return;
  if (obj->lockCount == 0) {
    freeResource(obj);
    return;
  }
  mDictionary.remove(obj);
  obj->flags |= ResourceObject::Detached;
}

bool ResManager::freeUnused(const char *path)
{
  StringTableEntry dir, name;
  ResourceObject *obj = path && resSplitPath(path, &dir, &name) ? mDictionary.find(dir, name) : nullptr;
  if (!obj)
    return true;
  if (obj->lockCount > 0)
    return false;
  freeResource(obj);
  return true;
}

bool ResManager::isValidWriteFileName(const char *path) { return path && isWritablePath(path); }

bool ResManager::isConfinedFileName(const char *path, const char *owner)
{
  if (!path || !path[0] || isWritablePath(path))
    return true;
  Con::errorf("%s: the file name '%s' leaves the game folders; it is not read.", owner, path);
  return false;
}

// A plain file name (no folder) is a file of the game folder. Every refusal
// says why on the console.
bool ResManager::openFileForWrite(FileStream &stream, const char *path, File::AccessMode mode)
{
  if (!path || !path[0]) {
    Con::errorf("ResourceManager::openFileForWrite: no file name given.");
    return false;
  }
  if (!isWritablePath(path)) {
    Con::errorf("ResourceManager::openFileForWrite: '%s' is outside the game and user data folders.", path);
    return false;
  }
  StringTableEntry dir, name;
  if (!resSplitPath(path, &dir, &name) || !name || !name[0]) {
    Con::errorf("ResourceManager::openFileForWrite: '%s' names no file.", path);
    return false;
  }

  if (dir)
    Platform::createPath(path);
  errno = 0;
  const bool whole = mode == File::Write;
  // A folder is never replaced by a file.
  const bool folder = whole && Platform::isDirectory(path);
  if (folder)
    errno = EISDIR;
  if (folder || !(whole ? stream.openWhole(path) : stream.open(path, mode))) {
    if (whole && errno == ELOOP)
      Con::errorf("ResourceManager::openFileForWrite: '%s.tmp' is a link or not a plain file; '%s' is not written.",
                  path, path);
    else if (mode == File::WriteNew && errno == ELOOP)
      Con::errorf("ResourceManager::openFileForWrite: '%s' is a link or not a plain file; it is not written.", path);
    else
      Con::errorf("ResourceManager::openFileForWrite: could not open '%s' for writing (%s).", path,
                  errno ? std::strerror(errno) : "unknown error");
    return false;
  }

  addWrittenFile(dir, name);
  return true;
}
