// Files the program writes: opened through the manager so that they join the
// catalogue, and kept inside the game folder (the working directory) and the
// user's data folder.
#include "console/console.h"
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

// No ".." component may climb out; an absolute path must lie below one of the
// two folders, a relative one is taken below the game folder.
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
  if (path[0] != '/')
    return true;
  return isBelow(path, Platform::getCurrentDirectory()) || isBelow(path, getUserDataDirectory());
}

bool ResManager::isValidWriteFileName(const char *path) { return path && isWritablePath(path); }

bool ResManager::openFileForWrite(FileStream &stream, const char *path, File::AccessMode mode)
{
  if (!path || !dStrchr(path, '/'))
    return false;
  if (!isWritablePath(path)) {
    Con::errorf("ResourceManager::openFileForWrite: '%s' is outside the game and user data folders.", path);
    return false;
  }
  StringTableEntry dir, name;
  if (!resSplitPath(path, &dir, &name))
    return false;

  Platform::createPath(path);
  if (!stream.open(path, mode))
    return false;

  ResourceObject *obj = createResource(dir, name);
  obj->flags = ResourceObject::File;
  obj->fileOffset = 0;
  obj->fileSize = 0;
  obj->compressedFileSize = 0;
  return true;
}
