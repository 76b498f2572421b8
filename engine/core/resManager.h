// The resource manager: one catalogue of every file the game may read, loose
// files below the mod paths and members of the zip volumes found there,
// keyed by (directory, file name) as interned strings. It opens a stream for
// any entry, builds loaded objects through create functions registered per
// file extension, shares each loaded object among its users with a lock
// count, and keeps unlocked objects on a purge list until they are purged.
//
// Which copy of a name is found: a loose file beats a volume member of the
// same name, and a member of a volume scanned later beats one scanned
// earlier (the dictionary keeps loose files at the head of each chain and
// puts newer members just behind them).
//
// Writes (openFileForWrite) stay inside the game folder (the working
// directory) and the user's data folder.
//
// Main thread only. Joined names are returned in shared buffers that the next
// call overwrites.
#pragma once

#include "core/tVector.h"
#include "platform/platformFile.h"
#include "platform/types.h"

class Stream;
class FileStream;
class FindMatch;
class ResourceObject;

// Base of every loaded object (bitmaps, fonts, shapes, chunk files, ...).
class ResourceInstance {
public:
  ResourceInstance() = default;
  virtual ~ResourceInstance() = default;
  ResourceInstance(const ResourceInstance &) = delete;
  ResourceInstance &operator=(const ResourceInstance &) = delete;

  ResourceObject *mSourceResource = nullptr; // set by the manager
};

// Builds an object from a stream positioned at 0; null when it cannot.
typedef ResourceInstance *(*RESOURCE_CREATE_FN)(Stream &stream);

// One dictionary entry. Owned by the manager.
class ResourceObject {
  friend class ResDictionary;
  friend class ResManager;

  ResourceObject *prev = nullptr, *next = nullptr; // purge list
  ResourceObject *nextEntry = nullptr;             // dictionary chain
  ResourceObject *nextResource = nullptr, *prevResource = nullptr; // all entries

public:
  enum Flags {
    VolumeBlock = 1 << 0, // a member of a zip volume
    File = 1 << 1,        // a loose file
    Added = 1 << 2,       // made but not confirmed by the last scan, or added from memory
    Detached = 1 << 3,    // out of the dictionary (its file went), freed once unlocked
  };

  S32 flags = Added;
  StringTableEntry path = nullptr; // null for a file of the working directory itself
  StringTableEntry name = nullptr;
  StringTableEntry zipPath = nullptr; // the volume holding a member (or a volume's own)
  StringTableEntry zipName = nullptr;
  U32 fileOffset = 0; // a member's local header in its volume
  U32 fileSize = 0;   // uncompressed bytes
  U32 compressedFileSize = 0;
  U32 memberCrc = 0; // a member's CRC-32 from the volume's directory
  ResourceInstance *mInstance = nullptr;
  S32 lockCount = 0;
  U32 crc = 0xFFFFFFFFu; // CRC-32 register of the file; all bits set when not computed

  ResourceObject() = default;
  ~ResourceObject();
  ResourceObject(const ResourceObject &) = delete;
  ResourceObject &operator=(const ResourceObject &) = delete;

  // "%s/%s" (path, name) when pathIsFull, else below the working directory.
  void getFileTimes(Platform::FileTime *createTime, Platform::FileTime *modifyTime, bool pathIsFull);
  // Off the purge list, loaded object deleted.
  void purge();
  void destroyInstance();

private:
  bool isInPurgeList() const { return next != nullptr; }
  void unlinkPurge();
  void linkPurgeAfter(ResourceObject *where);
  void unlinkResource();
  void linkResourceAfter(ResourceObject *where);
};

// The (directory, name) → entry hash. The bucket is (path ÷ 4 + name ÷ 4) mod
// size over the addresses of the interned strings.
class ResDictionary {
public:
  static constexpr S32 DefaultTableSize = 1023;

  ResDictionary();
  ~ResDictionary();
  ResDictionary(const ResDictionary &) = delete;
  ResDictionary &operator=(const ResDictionary &) = delete;

  void insert(ResourceObject *obj, StringTableEntry path, StringTableEntry name);
  ResourceObject *find(StringTableEntry path, StringTableEntry name) const;
  ResourceObject *find(StringTableEntry path, StringTableEntry name, StringTableEntry zipPath,
                       StringTableEntry zipName) const;
  // Moves obj in its chain to just before the first entry whose flags share
  // no bit with mask (to the end when all share one).
  void pushBehind(ResourceObject *obj, S32 mask);
  void remove(ResourceObject *obj);

  S32 getEntryCount() const { return mEntryCount; }
  S32 getTableSize() const { return mHashTableSize; }

private:
  S32 hash(StringTableEntry path, StringTableEntry name) const;
  void unlink(ResourceObject *obj);
  void resize();

  ResourceObject **mHashTable = nullptr;
  S32 mEntryCount = 0;
  S32 mHashTableSize = DefaultTableSize;
};

class ResManager {
public:
  static void create();
  static void destroy();

  ResManager();
  ~ResManager();
  ResManager(const ResManager &) = delete;
  ResManager &operator=(const ResManager &) = delete;

  // A later registration of the same extension wins.
  void registerExtension(const char *extension, RESOURCE_CREATE_FN createFunction);
  RESOURCE_CREATE_FN getCreateFunction(const char *name) const;

  void setModZipExtension(const char *extension);
  const char *getModZipExtension() const { return mModZipExtension; }
  void setModPaths(U32 numPaths, const char **paths);
  const char *getModPaths() const { return mModPaths ? mModPaths : ""; }
  // Reloads the folder-scan exclusion list from $Pref::ResourceManager::excludedDirectories.
  void initExcludedDirectories();
  void rescanPath(const char *path);

  ResourceObject *find(const char *path);
  U32 getSize(const char *path);
  StringTableEntry getPathOf(const char *path);

  Stream *openStream(const char *path);
  Stream *loadStream(ResourceObject *obj);
  void closeStream(Stream *stream);

  // Locked entry, or null.
  ResourceObject *load(const char *path, bool computeCrc = false);
  // A new object the caller owns; the entry does not keep it.
  ResourceInstance *loadInstance(const char *path, bool computeCrc = false);
  void unlock(ResourceObject *obj);
  bool add(const char *path, ResourceInstance *instance, bool locked = false);
  void purge();

  bool getCrc(const char *path, U32 &crc, U32 initialValue = 0xFFFFFFFFu);

  // False for a path without "/", a path outside the game and user data
  // folders (reported) or a file that cannot be opened. File::Write opens a
  // whole file (FileStream::openWhole): the old file stays until close()
  // moves the new one onto its name; WriteNew makes the file new in place (a
  // name of the writer's own); WriteAppend and ReadWrite write in place.
  bool openFileForWrite(FileStream &stream, const char *path, File::AccessMode mode = File::Write);
  // Moves a file written through openFileForWrite onto path in one step (see
  // Platform::replaceFile); the catalogue then holds path in its place.
  // Refusals and failures are reported.
  bool replaceFile(const char *from, const char *path);
  // A loose file removed or moved from disk leaves the catalogue at once, so
  // that the next find or load looks for the file again. An entry still in
  // use is detached and freed once unlocked.
  void forgetFile(const char *path);
  // Frees the entry of path with its object when nothing holds it; false
  // only while it is in use.
  bool freeUnused(const char *path);
  // The folder rule of openFileForWrite alone: a relative path without a ".."
  // component, or an absolute one below the game or the user data folder.
  static bool isValidWriteFileName(const char *path);
  // A file a mission or a server names for reading (terrain, textures) must
  // lie inside the same folders; otherwise a console line naming the owner,
  // and false. An empty name is no file and passes.
  static bool isConfinedFileName(const char *path, const char *owner);

  // The first entry after `after` (from the head when null) whose joined name
  // matches; the name in a shared buffer.
  ResourceObject *findMatch(const char *expression, const char **fileName, ResourceObject *after = nullptr);
  ResourceObject *findMatchAny(const char *expressions, const char **fileName, ResourceObject *after = nullptr);
  S32 findMatches(FindMatch *matcher);

  void setFileAccessLogging(bool on) { mLoggingFileAccess = on; }
  void setMissingFileLogging(bool on);
  bool getMissingFileList(Vector<char *> &names);

  // The user's data folder that writes may also go to:
  // $XDG_DATA_HOME (else ~/.local/share) / executable name.
  static const char *getUserDataDirectory();

  // The entry whose loader is running, so that a loader can name its file.
  const ResourceObject *getLoadingObject() const { return mLoadingObject; }

  // For tests and tools: the dictionary in use.
  const ResDictionary &getDictionary() const { return mDictionary; }

private:
  struct RegisteredExtension {
    StringTableEntry extension;
    RESOURCE_CREATE_FN createFunction;
    RegisteredExtension *next;
  };

  ResourceObject *createResource(StringTableEntry path, StringTableEntry name);
  ResourceObject *createZipResource(StringTableEntry path, StringTableEntry name, StringTableEntry zipPath,
                                    StringTableEntry zipName);
  void freeResource(ResourceObject *obj);
  void addWrittenFile(StringTableEntry path, StringTableEntry name);
  void searchPath(const char *path);
  ResourceObject *addLooseFile(StringTableEntry path, StringTableEntry name, U32 size);
  void addFoundFile(const Platform::FileInfo &info);
  bool scanZip(ResourceObject *zipObject, bool reportFailure);
  bool addModZip(const char *mod);
  ResourceInstance *construct(ResourceObject *obj, bool computeCrc);
  static bool isWritablePath(const char *path);
  template <class Test> ResourceObject *findMatchWith(Test test, const char **fileName, ResourceObject *after);

  char *mModPaths = nullptr;
  char *mModZipExtension = nullptr;
  ResourceObject mTimeoutList; // purge list sentinel; next is the most recently released
  ResourceObject mResourceList; // all entries sentinel
  ResDictionary mDictionary;
  bool mLoggingFileAccess = false;
  bool mLoggingMissingFiles = false;
  Vector<char *> mMissingFileList; // owned copies
  RegisteredExtension *mRegisteredList = nullptr;
  const ResourceObject *mLoadingObject = nullptr;
};

extern ResManager *ResourceManager;

// Splits path at its last "/" into a directory and a file name, both interned
// ignoring case; a path without "/" has a null directory. False for a null
// path or one of 1024 characters or more.
bool resSplitPath(const char *path, StringTableEntry *directory, StringTableEntry *name);

// Prints that the entry holds no resource of the kind asked for and drops
// the lock; null.
ResourceObject *resWrongKind(ResourceObject *obj);

// A handle on a loaded resource of type T that holds one lock of its entry.
// An entry whose resource is of another kind (a picture named as a shape) is
// refused with a console line: the handle stays empty.
template <class T> class Resource {
public:
  Resource() = default;
  // Takes over the lock of an entry that ResManager::load returned.
  Resource(ResourceObject *obj) : mObj(checked(obj)) {}
  Resource(const Resource &other) : mObj(other.mObj)
  {
    if (mObj)
      ++mObj->lockCount;
  }
  ~Resource() { unlock(); }
  Resource &operator=(const Resource &other)
  {
    if (this != &other) {
      if (other.mObj)
        ++other.mObj->lockCount;
      unlock();
      mObj = other.mObj;
    }
    return *this;
  }

  // Unlocks the entry held so far, then holds obj (and its lock).
  void assign(ResourceObject *obj)
  {
    unlock();
    mObj = checked(obj);
  }
  void unlock()
  {
    if (mObj)
      ResourceManager->unlock(mObj);
    mObj = nullptr;
  }

  bool isValid() const { return mObj && mObj->mInstance; }
  ResourceObject *getObject() const { return mObj; }
  T *operator->() const { return static_cast<T *>(mObj->mInstance); }
  T &operator*() const { return *static_cast<T *>(mObj->mInstance); }
  operator T *() const { return mObj ? static_cast<T *>(mObj->mInstance) : nullptr; }

private:
  static ResourceObject *checked(ResourceObject *obj)
  {
    if (obj && obj->mInstance && !dynamic_cast<T *>(obj->mInstance))
      return resWrongKind(obj);
    return obj;
  }

  ResourceObject *mObj = nullptr;
};
