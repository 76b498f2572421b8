// The resource manager: scanning mod paths and volumes into the dictionary,
// finding entries, opening their streams, and the entry lists.
#include "core/resManager.h"

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "core/zipVolume.h"
#include "platform/platform.h"

ResManager *ResourceManager = nullptr;

static constexpr U32 PathBufferSize = 1024;
static const char *const ExcludedDirectoriesPref = "$Pref::ResourceManager::excludedDirectories";

// ---- paths ------------------------------------------------------------------------

bool resSplitPath(const char *path, StringTableEntry *directory, StringTableEntry *name)
{
  // The limit also guarantees that the directory part and its terminator fit in dir below.
  if (!path || dStrlen(path) >= PathBufferSize)
    return false;
  // "a/b/c.txt" splits into "a/b" and "c.txt"; "c.txt" alone gives a null directory. Both parts
  // are interned because the dictionary compares pointers, not text.
  const char *slash = dStrrchr(path, '/');
  if (!slash) {
    *directory = nullptr;
    *name = StringTable->insert(path);
    return true;
  }
  char dir[PathBufferSize];
  dsize_t n = static_cast<dsize_t>(slash - path);
  dMemcpy(dir, path, n);
  dir[n] = 0;
  *directory = StringTable->insert(dir);
  *name = StringTable->insert(slash + 1);
  return true;
}

// directory + "/" + name, or the name alone for a null directory; false when
// the result does not fit.
static bool joinPath(char *out, U32 size, StringTableEntry directory, StringTableEntry name)
{
  S32 n = directory ? dSprintf(out, size, "%s/%s", directory, name) : dSprintf(out, size, "%s", name);
  return n >= 0 && static_cast<U32>(n) < size;
}

static const char *orEmpty(const char *s) { return s ? s : ""; }

// ---- ResourceObject ---------------------------------------------------------------

ResourceObject::~ResourceObject() { delete mInstance; }

void ResourceObject::unlinkPurge()
{
  // A null next means the object is on no purge list, so a repeated call does nothing.
  if (!next)
    return;
  next->prev = prev;
  prev->next = next;
  next = prev = nullptr;
}

void ResourceObject::linkPurgeAfter(ResourceObject *where)
{
  // The object must be off the list, or its old neighbours would go on pointing at it; callers
  // unlink it first. Linking after the sentinel puts the object at the front.
  next = where->next;
  prev = where;
  where->next->prev = this;
  where->next = this;
}

void ResourceObject::unlinkResource()
{
  if (!nextResource)
    return;
  nextResource->prevResource = prevResource;
  prevResource->nextResource = nextResource;
  nextResource = prevResource = nullptr;
}

void ResourceObject::linkResourceAfter(ResourceObject *where)
{
  nextResource = where->nextResource;
  prevResource = where;
  where->nextResource->prevResource = this;
  where->nextResource = this;
}

void ResourceObject::destroyInstance()
{
  delete mInstance;
  mInstance = nullptr;
}

// Drops the instance but keeps the entry in the dictionary, so a later load can construct it
// again.
void ResourceObject::purge()
{
  unlinkPurge();
  destroyInstance();
}

void ResourceObject::getFileTimes(Platform::FileTime *createTime, Platform::FileTime *modifyTime, bool pathIsFull)
{
  char buffer[PathBufferSize];
  if (pathIsFull)
    dSprintf(buffer, sizeof(buffer), "%s/%s", orEmpty(path), orEmpty(name));
  else
    dSprintf(buffer, sizeof(buffer), "%s/%s/%s", Platform::getCurrentDirectory(), orEmpty(path), orEmpty(name));
  Platform::getFileTimes(buffer, createTime, modifyTime);
}

// ---- life -------------------------------------------------------------------------

void ResManager::create()
{
  if (!ResourceManager)
    ResourceManager = new ResManager;
}

void ResManager::destroy()
{
  delete ResourceManager;
  ResourceManager = nullptr;
}

ResManager::ResManager()
{
  // Both lists are rings closed by a sentinel. An empty list is a sentinel pointing at itself, so
  // linking and unlinking have no special case at the ends.
  mTimeoutList.next = mTimeoutList.prev = &mTimeoutList;
  mResourceList.nextResource = mResourceList.prevResource = &mResourceList;
  mModZipExtension = dStrdup(".zip");
  if (!*Con::getVariable(ExcludedDirectoriesPref))
    Con::setVariable(ExcludedDirectoriesPref, ".svn;CVS");
}

ResManager::~ResManager()
{
  // Unlocked instances go first, then every entry that is left, whether locked or not. This has to
  // come before the extension list and the path strings are released.
  purge();
  while (mResourceList.nextResource != &mResourceList)
    freeResource(mResourceList.nextResource);
  // The sentinels are not entries: keep their destructors away from the lists.
  mTimeoutList.next = mTimeoutList.prev = nullptr;
  mResourceList.nextResource = mResourceList.prevResource = nullptr;
  while (mRegisteredList) {
    RegisteredExtension *next = mRegisteredList->next;
    delete mRegisteredList;
    mRegisteredList = next;
  }
  setMissingFileLogging(false);
  dFree(mModPaths);
  dFree(mModZipExtension);
}

// ---- extensions -------------------------------------------------------------------

void ResManager::registerExtension(const char *extension, RESOURCE_CREATE_FN createFunction)
{
  // New entries go to the front and the search takes the first hit, so a later registration of an
  // extension overrides an earlier one. The extension includes its dot, since the search compares
  // from the last dot of the name.
  mRegisteredList = new RegisteredExtension{StringTable->insert(extension), createFunction, mRegisteredList};
}

RESOURCE_CREATE_FN ResManager::getCreateFunction(const char *name) const
{
  const char *ext = name ? dStrrchr(name, '.') : nullptr;
  if (!ext)
    return nullptr;
  for (RegisteredExtension *walk = mRegisteredList; walk; walk = walk->next)
    if (dStricmp(walk->extension, ext) == 0)
      return walk->createFunction;
  return nullptr;
}

// ---- entries ----------------------------------------------------------------------

ResourceObject *ResManager::createResource(StringTableEntry path, StringTableEntry name)
{
  ResourceObject *obj = mDictionary.find(path, name);
  if (obj)
    return obj;
  obj = new ResourceObject;
  mDictionary.insert(obj, path, name);
  obj->linkResourceAfter(&mResourceList);
  return obj;
}

ResourceObject *ResManager::createZipResource(StringTableEntry path, StringTableEntry name, StringTableEntry zipPath,
                                              StringTableEntry zipName)
{
  // The volume is part of the key, so one name found in two volumes gets two entries, while
  // scanning the same volume again reuses the entry and any instance it holds.
  ResourceObject *obj = mDictionary.find(path, name, zipPath, zipName);
  if (obj)
    return obj;
  obj = new ResourceObject;
  mDictionary.insert(obj, path, name);
  obj->zipPath = zipPath;
  obj->zipName = zipName;
  obj->linkResourceAfter(&mResourceList);
  return obj;
}

void ResManager::freeResource(ResourceObject *obj)
{
  obj->destroyInstance();
  obj->unlinkPurge();
  obj->unlinkResource();
  // A detached entry is no longer in the dictionary; removing it again would lower the entry count
  // once too often.
  if (!(obj->flags & ResourceObject::Detached))
    mDictionary.remove(obj);
  delete obj;
}

// Enters (path, name) as a loose file of size bytes, ahead of volume members.
ResourceObject *ResManager::addLooseFile(StringTableEntry path, StringTableEntry name, U32 size)
{
  // An existing entry of that name is reused, even one that was a volume member or marked Added.
  // It keeps its instance and locks, and only its flags, place and sizes change.
  ResourceObject *obj = createResource(path, name);
  mDictionary.pushBehind(obj, ResourceObject::File);
  obj->flags = ResourceObject::File;
  obj->fileOffset = 0;
  obj->fileSize = size;
  obj->compressedFileSize = size;
  return obj;
}

// ---- scanning ---------------------------------------------------------------------

bool ResManager::scanZip(ResourceObject *zipObject, bool reportFailure)
{
  char volumePath[PathBufferSize];
  ZipAggregate aggregate;
  if (!joinPath(volumePath, sizeof(volumePath), zipObject->zipPath, zipObject->zipName) ||
      !aggregate.openAggregate(volumePath)) {
    if (reportFailure)
      Con::errorf("Error opening zip (%s/%s), need to handle this better...", orEmpty(zipObject->zipPath),
                  orEmpty(zipObject->zipName));
    return false;
  }
  for (const ZipAggregate::FileEntry &member : aggregate) {
    ResourceObject *obj = createZipResource(member.pPath, member.pFileName, zipObject->zipPath, zipObject->zipName);
    obj->flags = ResourceObject::VolumeBlock;
    obj->fileSize = member.fileSize;
    obj->compressedFileSize = member.compressedFileSize;
    obj->fileOffset = member.fileOffset;
    obj->memberCrc = member.crc32;
    // The member goes in front of the first entry that is not a loose file. It therefore lies
    // ahead of the same name from a volume scanned earlier, and the volume scanned last wins.
    mDictionary.pushBehind(obj, ResourceObject::File);
  }
  return true;
}

void ResManager::searchPath(const char *path)
{
  Vector<Platform::FileInfo> files;
  Platform::listFiles(path, files, -1);
  for (const Platform::FileInfo &info : files)
    addFoundFile(info);
}

// A file a scan found: a loose file, and a volume too when it has the mod zip
// extension.
void ResManager::addFoundFile(const Platform::FileInfo &info)
{
  ResourceObject *obj = addLooseFile(info.pFullPath, info.pFileName, info.fileSize);
  const char *ext = dStrrchr(info.pFileName, '.');
  if (ext && dStricmp(ext, mModZipExtension) == 0) {
    // scanZip opens the volume through these two fields and copies them into each member, so they
    // must be set before the call.
    obj->zipPath = info.pFullPath;
    obj->zipName = info.pFileName;
    scanZip(obj, true);
  }
}

bool ResManager::addModZip(const char *mod)
{
  char zipName[PathBufferSize];
  S32 n = dSprintf(zipName, sizeof(zipName), "%s%s", mod, mModZipExtension);
  if (n < 0 || static_cast<U32>(n) >= sizeof(zipName))
    return false;

  Vector<Platform::FileInfo> files;
  Platform::listFiles(".", files, -1);
  for (const Platform::FileInfo &info : files) {
    // The listing is searched instead of opening the name directly, so that letter case does not
    // matter. For the mod "base" and the extension ".zip", a file "Base.ZIP" matches, and its
    // spelling on disk is the one kept.
    if (dStricmp(info.pFileName, zipName) != 0)
      continue;
    StringTableEntry name = StringTable->insert(info.pFileName);
    // The null directory is what resSplitPath gives for a bare file name, so find reaches this
    // entry by the name alone.
    ResourceObject *obj = addLooseFile(nullptr, name, info.fileSize);
    obj->zipPath = nullptr;
    obj->zipName = name;
    return scanZip(obj, false);
  }
  return false;
}

void ResManager::initExcludedDirectories()
{
  Platform::clearExcludedDirectories();
  char list[PathBufferSize];
  // The split writes terminators into the text, so it works on a copy and leaves the console
  // variable whole.
  dStrncpy(list, Con::getVariable(ExcludedDirectoriesPref), sizeof(list) - 1);
  list[sizeof(list) - 1] = 0;
  char *start = list;
  for (char *p = list;; ++p) {
    if (*p == ';' || *p == 0) {
      // Noted before the separator is overwritten, as afterwards a ";" and the end of the list
      // look the same. ".svn;CVS" adds ".svn" and then "CVS"; empty pieces are skipped.
      bool last = *p == 0;
      *p = 0;
      if (*start)
        Platform::addExcludedDirectory(start);
      if (last)
        break;
      start = p + 1;
    }
  }
}

void ResManager::setModZipExtension(const char *extension)
{
  dFree(mModZipExtension);
  mModZipExtension = dStrdup(extension ? extension : "");
}

void ResManager::setModPaths(U32 numPaths, const char **paths)
{
  // Added serves here as the mark for "not found yet". The scans overwrite the flags of each entry
  // they meet, so whatever still has the mark at the end was not found in the new paths.
  for (ResourceObject *walk = mResourceList.nextResource; walk != &mResourceList; walk = walk->nextResource)
    walk->flags = ResourceObject::Added;

  initExcludedDirectories();
  for (U32 i = 0; i < numPaths; ++i) {
    // The mod's volume is scanned before its directory, and later paths after earlier ones. This
    // order matters, because it decides which copy of a name comes first in a chain.
    addModZip(paths[i]);
    searchPath(paths[i]);
  }
  Platform::clearExcludedDirectories();

  // With no paths the call ends here: the joined list keeps its old text and no entry is freed,
  // though all of them are marked Added by now.
  if (numPaths == 0)
    return;
  dsize_t total = 0;
  // The extra byte is the separator or, for the last path, the terminator. "a" and "bc" need 2 + 3
  // = 5 bytes for "a;bc" and its end.
  for (U32 i = 0; i < numPaths; ++i)
    total += dStrlen(paths[i]) + 1;
  dFree(mModPaths);
  mModPaths = static_cast<char *>(dMalloc(total));
  mModPaths[0] = 0;
  for (U32 i = 0; i < numPaths; ++i) {
    if (i)
      dStrcat(mModPaths, ";");
    dStrcat(mModPaths, paths[i]);
  }

  ResourceObject *walk = mResourceList.nextResource;
  while (walk != &mResourceList) {
    ResourceObject *next = walk->nextResource;
    // An entry with an instance stays, as someone may hold a lock on it; purge frees it once it is
    // unlocked. The next pointer is read beforehand because freeResource deletes the entry.
    if ((walk->flags & ResourceObject::Added) && !walk->mInstance)
      freeResource(walk);
    walk = next;
  }
}

void ResManager::rescanPath(const char *path)
{
  char expanded[PathBufferSize];
  if (!path || !Con::expandScriptFilename(expanded, sizeof(expanded), path))
    return;
  Vector<Platform::FileInfo> files;
  Platform::listFiles(expanded, files, -1);
  // Only names without an entry are added. Known entries keep their flags, size and place in the
  // chain, and entries whose files are gone are not removed.
  for (const Platform::FileInfo &info : files)
    if (!mDictionary.find(info.pFullPath, info.pFileName))
      addFoundFile(info);
}

// ---- finding ----------------------------------------------------------------------

ResourceObject *ResManager::find(const char *path)
{
  StringTableEntry dir, name;
  if (!resSplitPath(path, &dir, &name))
    return nullptr;
  ResourceObject *obj = mDictionary.find(dir, name);
  if (obj)
    return obj;
  // A file that appeared after the scan gets its entry on the first request. A size that is
  // negative is entered as 0, and loadStream sets the real size when it opens the file.
  if (Platform::isFile(path)) {
    S32 size = Platform::getFileSize(path);
    return addLooseFile(dir, name, size > 0 ? static_cast<U32>(size) : 0);
  }
  if (mLoggingMissingFiles)
    mMissingFileList.push_back(dStrdup(path));
  return nullptr;
}

U32 ResManager::getSize(const char *path)
{
  ResourceObject *obj = find(path);
  return obj ? obj->fileSize : 0;
}

StringTableEntry ResManager::getPathOf(const char *path)
{
  ResourceObject *obj = find(path);
  return obj ? obj->path : nullptr;
}

void ResManager::setMissingFileLogging(bool on)
{
  mLoggingMissingFiles = on;
  if (!on) {
    for (char *name : mMissingFileList)
      dFree(name);
    mMissingFileList.clear();
  }
}

bool ResManager::getMissingFileList(Vector<char *> &names)
{
  // Tells whether anything was logged since the last call, even when every name turns out to be in
  // names already.
  bool any = !mMissingFileList.empty();
  for (char *missing : mMissingFileList) {
    bool known = false;
    // names grows during the outer loop, so a file logged twice is also caught here. Copies that
    // are pushed belong to the caller from then on; duplicates are freed.
    for (char *name : names)
      if (dStrcmp(name, missing) == 0) {
        known = true;
        break;
      }
    if (known)
      dFree(missing);
    else
      names.push_back(missing);
  }
  mMissingFileList.clear();
  return any;
}

// ---- streams ----------------------------------------------------------------------

Stream *ResManager::openStream(const char *path)
{
  ResourceObject *obj = find(path);
  return obj ? loadStream(obj) : nullptr;
}

Stream *ResManager::loadStream(ResourceObject *obj)
{
  if (!obj)
    return nullptr;
  if (mLoggingFileAccess)
    Con::printf("FILE ACCESS: %s/%s", orEmpty(obj->path), orEmpty(obj->name));

  char buffer[PathBufferSize];
  if (obj->flags & ResourceObject::File) {
    if (!joinPath(buffer, sizeof(buffer), obj->path, obj->name))
      return nullptr;
    FileStream *stream = new FileStream;
    if (!stream->open(buffer, File::Read)) {
      delete stream;
      return nullptr;
    }
    // The file may have changed since it was scanned, and getCrc relies on this size for the
    // number of bytes it reads.
    obj->fileSize = stream->getStreamSize();
    return stream;
  }

  if (obj->flags & ResourceObject::VolumeBlock) {
    FileStream *volume = new FileStream;
    // This start value makes a volume that cannot be opened report the same error as a member
    // without a header. Other results of openZipMember give no message here.
    ZipMemberOpen result = ZipMemberNoHeader;
    FilterStream *member = nullptr;
    if (joinPath(buffer, sizeof(buffer), obj->zipPath, obj->zipName) && volume->open(buffer, File::Read))
      member = openZipMember(volume, obj->fileOffset, obj->fileSize, obj->memberCrc, obj->name, &result);
    // The member stream now stands on the volume stream, and closeStream deletes both. Without a
    // member the volume still belongs to this function and is deleted below.
    if (member)
      return member;
    if (result == ZipMemberNoHeader)
      Con::errorf("ResourceManager::loadStream: '%s' Not in the zip! (%s/%s)", orEmpty(obj->name),
                  orEmpty(obj->zipPath), orEmpty(obj->zipName));
    delete volume;
    return nullptr;
  }
  // An entry with neither flag, such as one left as Added, has no file behind it to open.
  return nullptr;
}

void ResManager::closeStream(Stream *stream)
{
  // Filters are peeled off from the outside in. Each is detached before it is deleted, so that it
  // no longer refers to the inner stream, which is deleted in its turn. A null stream skips the
  // loop, and deleting null does nothing.
  while (FilterStream *filter = dynamic_cast<FilterStream *>(stream)) {
    Stream *inner = filter->getStream();
    filter->detachStream();
    delete filter;
    stream = inner;
  }
  delete stream;
}

ResourceObject *resWrongKind(ResourceObject *obj)
{
  Con::errorf("Resource: %s%s%s is not a file of the kind asked for; it is not used.", obj->path ? obj->path : "",
              obj->path ? "/" : "", obj->name ? obj->name : "");
  // Gives back the lock the caller got from load. The message comes first because unlocking may
  // delete a detached entry.
  ResourceManager->unlock(obj);
  return nullptr;
}
