// Script functions on files and paths: searches of the resource catalogue,
// CRCs, name parts, copies, folders and deletion. Names are expanded as
// script file names unless said otherwise; writes and deletes stay inside
// the game and user data folders.
#include "console/builtins/builtinSupport.h"
#include "console/core/consoleRegistration.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

namespace {
const U32 kNameSize = 1024;

// A file search position: the last entry found, kept by its keys so that a
// catalogue that dropped the entry meanwhile ends the search instead of
// following a stale pointer.
struct SearchPosition {
  bool valid = false;
  StringTableEntry path = nullptr, name = nullptr, zipPath = nullptr, zipName = nullptr;

  void set(ResourceObject *obj)
  {
    valid = obj != nullptr;
    if (obj) {
      path = obj->path;
      name = obj->name;
      zipPath = obj->zipPath;
      zipName = obj->zipName;
    }
  }
  ResourceObject *get() const
  {
    return valid ? ResourceManager->getDictionary().find(path, name, zipPath, zipName) : nullptr;
  }
};

// The default position and the second one.
SearchPosition gSearchPosition[2];

SearchPosition &searchPosition(S32 argc, const char **argv) { return gSearchPosition[argc == 3 && dAtob(argv[2])]; }

bool expand(char (&out)[kNameSize], const char *name) { return Con::expandScriptFilename(out, kNameSize, name); }

// "<working directory>/<name>".
bool makeFullPath(char (&out)[kNameSize], const char *name)
{
  S32 n = dSprintf(out, kNameSize, "%s/%s", Platform::getCurrentDirectory(), name);
  return n > 0 && static_cast<U32>(n) < kNameSize;
}

// The expanded name made full, checked as a place scripts may write; a
// refusal names the expanded name.
bool writablePath(char (&out)[kNameSize], const char *caller, const char *name)
{
  char expanded[kNameSize];
  if (!expand(expanded, name) || !makeFullPath(out, expanded))
    return false;
  return Con::checkScriptWritePath(caller, out, expanded);
}

typedef ResourceObject *(ResManager::*MatchFunction)(const char *, const char **, ResourceObject *);

const char *findFirst(SearchPosition &position, MatchFunction match, const char *pattern)
{
  position.set(nullptr);
  char expanded[kNameSize];
  if (!ResourceManager || !expand(expanded, pattern))
    return "";
  const char *name = nullptr;
  ResourceObject *found = (ResourceManager->*match)(expanded, &name, nullptr);
  position.set(found);
  return found ? Con::returnText(name) : "";
}

const char *findNext(SearchPosition &position, MatchFunction match, const char *pattern)
{
  char expanded[kNameSize];
  if (!ResourceManager || !expand(expanded, pattern)) {
    position.set(nullptr);
    return "";
  }
  ResourceObject *after = position.get();
  if (position.valid && !after) {
    position.set(nullptr);
    return "";
  }
  const char *name = nullptr;
  ResourceObject *found = (ResourceManager->*match)(expanded, &name, after);
  position.set(found);
  return found ? Con::returnText(name) : "";
}

S32 countMatches(SearchPosition &position, MatchFunction match, const char *pattern)
{
  position.set(nullptr);
  if (!ResourceManager)
    return 0;
  S32 count = 0;
  const char *name = nullptr;
  for (ResourceObject *found = (ResourceManager->*match)(pattern, &name, nullptr); found;
       found = (ResourceManager->*match)(pattern, &name, found))
    count++;
  return count;
}

const char *afterLastSlash(const char *name)
{
  const char *slash = dStrrchr(name, '/');
  return slash ? slash + 1 : name;
}
} // namespace

ConsoleFunction(findFirstFile, const char *, 2, 3, "")
{
  return findFirst(searchPosition(argc, argv), &ResManager::findMatch, argv[1]);
}

ConsoleFunction(findNextFile, const char *, 2, 3, "")
{
  return findNext(searchPosition(argc, argv), &ResManager::findMatch, argv[1]);
}

ConsoleFunction(getFileCount, S32, 2, 3, "")
{
  return countMatches(searchPosition(argc, argv), &ResManager::findMatch, argv[1]);
}

ConsoleFunction(findFirstFileMultiExpr, const char *, 2, 2, "")
{
  return findFirst(gSearchPosition[0], &ResManager::findMatchAny, argv[1]);
}

ConsoleFunction(findNextFileMultiExpr, const char *, 2, 2, "")
{
  return findNext(gSearchPosition[0], &ResManager::findMatchAny, argv[1]);
}

ConsoleFunction(getFileCountMultiExpr, S32, 2, 2, "")
{
  return countMatches(gSearchPosition[0], &ResManager::findMatchAny, argv[1]);
}

ConsoleFunction(getFileCRC, S32, 2, 2, "")
{
  char name[kNameSize];
  U32 crc = 0;
  if (!ResourceManager || !expand(name, argv[1]) || !ResourceManager->getCrc(name, crc, 0xFFFFFFFFu))
    return -1;
  return static_cast<S32>(crc);
}

ConsoleFunction(isFile, bool, 2, 2, "")
{
  char name[kNameSize];
  return ResourceManager && expand(name, argv[1]) && ResourceManager->find(name) != nullptr;
}

// A name that does not exist yet is writeable; one that exists must open for
// reading and writing.
ConsoleFunction(isWriteableFileName, bool, 2, 2, "")
{
  char name[kNameSize];
  if (!expand(name, argv[1]) || !ResManager::isValidWriteFileName(name))
    return false;
  File file;
  if (file.open(name, File::Read) != File::Ok)
    return true;
  file.close();
  return file.open(name, File::ReadWrite) == File::Ok;
}

ConsoleFunction(fileExt, const char *, 2, 2, "")
{
  char name[kNameSize];
  if (!expand(name, argv[1]))
    return "";
  const char *dot = dStrrchr(name, '.');
  return dot ? Con::returnText(dot) : "";
}

ConsoleFunction(fileBase, const char *, 2, 2, "")
{
  char name[kNameSize];
  if (!expand(name, argv[1]))
    return "";
  const char *base = afterLastSlash(name);
  const char *dot = dStrrchr(base, '.');
  return Con::returnText(base, dot ? static_cast<dsize_t>(dot - base) : dStrlen(base));
}

ConsoleFunction(fileName, const char *, 2, 2, "")
{
  char name[kNameSize];
  if (!expand(name, argv[1]))
    return "";
  return Con::returnText(afterLastSlash(name));
}

ConsoleFunction(filePath, const char *, 2, 2, "")
{
  char name[kNameSize];
  if (!expand(name, argv[1]))
    return "";
  const char *slash = dStrrchr(name, '/');
  return slash ? Con::returnText(name, static_cast<dsize_t>(slash - name)) : "";
}

// pathCopy(from, to [, no overwrite = true]).
ConsoleFunction(pathCopy, bool, 3, 4, "")
{
  char fromName[kNameSize], from[kNameSize], to[kNameSize];
  if (!expand(fromName, argv[1]) || !makeFullPath(from, fromName) || !writablePath(to, "pathCopy", argv[2]))
    return false;
  bool noOverwrite = argc == 4 ? dAtob(argv[3]) : true;
  return Platform::copyPath(from, to, noOverwrite);
}

ConsoleFunction(fileSize, S32, 2, 2, "")
{
  char name[kNameSize];
  return expand(name, argv[1]) ? Platform::getFileSize(name) : -1;
}

ConsoleFunction(getWorkingDirectory, const char *, 1, 1, "") { return Platform::getCurrentDirectory(); }

ConsoleFunction(getExecutableName, const char *, 1, 1, "") { return Platform::getExecutableName(); }

// The folder for the user's own files ("" when there is none).
ConsoleFunction(getUserDataDirectory, const char *, 1, 1, "") { return Platform::getUserDataDirectory(); }

// The full name of a file of the user data folder; false, with a line from
// caller, for a name that climbs out of it.
static bool userDataPath(char *path, const char *caller, const char *name)
{
  const char *folder = Platform::getUserDataDirectory();
  return folder[0] && name[0] && name[0] != '/' && dSprintf(path, kNameSize, "%s/%s", folder, name) < S32(kNameSize) &&
         Con::checkScriptWritePath(caller, path, name);
}

// deleteUserDataFile(relative name): deletes that file of the user data
// folder; the name may not climb out of it. The catalogue forgets it at once.
ConsoleFunction(deleteUserDataFile, bool, 2, 2, "")
{
  char path[kNameSize];
  if (!userDataPath(path, "deleteUserDataFile", argv[1]) || !Platform::isFile(path) || !Platform::deleteFile(path))
    return false;
  if (ResourceManager)
    ResourceManager->forgetFile(path);
  return true;
}

// setAsideUserDataFile(name): moves that file of the user data folder (a
// name relative to it, or the full one) to the same name with ".damaged"
// added (over an older one), so that it is no longer loaded but is kept;
// false when it is not there or cannot move.
ConsoleFunction(setAsideUserDataFile, bool, 2, 2, "")
{
  const char *folder = Platform::getUserDataDirectory();
  const dsize_t length = dStrlen(folder);
  const char *name = argv[1];
  if (length && !dStrncmp(name, folder, length) && name[length] == '/')
    name += length + 1;
  char path[kNameSize], aside[kNameSize];
  if (!userDataPath(path, "setAsideUserDataFile", name) || !Platform::isFile(path) ||
      dSprintf(aside, kNameSize, "%s.damaged", path) >= S32(kNameSize) ||
      !Con::checkScriptWritePath("setAsideUserDataFile", aside) || !Platform::replaceFile(path, aside))
    return false;
  if (ResourceManager) {
    ResourceManager->forgetFile(path);
    ResourceManager->forgetFile(aside);
  }
  return true;
}

ConsoleFunction(createPath, bool, 2, 2, "")
{
  char path[kNameSize];
  return writablePath(path, "createPath", argv[1]) && Platform::createPath(path);
}

ConsoleFunction(fileDelete, bool, 2, 2, "")
{
  char path[kNameSize];
  return writablePath(path, "fileDelete", argv[1]) && Platform::deleteFile(path);
}

// getDirectoryList(path [, depth = 0]): the folders below the path (taken
// below the working directory, not expanded), joined by spaces.
ConsoleFunction(getDirectoryList, const char *, 2, 3, "")
{
  char path[512];
  S32 n = dSprintf(path, sizeof(path), "%s/%s", Platform::getCurrentDirectory(), argv[1]);
  if (n <= 0 || static_cast<U32>(n) >= sizeof(path) - 1)
    return "";
  if (path[n - 1] != '/')
    dStrcat(path, "/");
  S32 depth = argc == 3 ? dAtoi(argv[2]) : 0;
  Vector<StringTableEntry> folders;
  Platform::dumpDirectories(path, folders, depth, true);
  if (folders.empty())
    return "";
  dsize_t len = 0;
  for (StringTableEntry folder : folders)
    len += dStrlen(folder) + 1;
  char *ret = Con::getReturnBuffer(static_cast<U32>(len));
  ret[0] = 0;
  for (U32 i = 0; i < static_cast<U32>(folders.size()); ++i) {
    if (i)
      dStrcat(ret, " ");
    dStrcat(ret, folders[i]);
  }
  return ret;
}

ConsoleFunction(UpdateResources, bool, 2, 2, "")
{
  if (ResourceManager)
    ResourceManager->rescanPath(argv[1]);
  return true;
}
