// The resource manager's loaded objects: construction through the create
// functions, sharing with lock counts, the purge list, objects added from
// memory and file CRCs.
#include "console/core/console.h"
#include "core/crc.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platform.h"

// Extensions whose files always get their CRC when loaded.
static const char *const AlwaysCrcExtensions = ".ter.dif.dts";

ResourceInstance *ResManager::construct(ResourceObject *obj, bool computeCrc)
{
  Stream *stream = loadStream(obj);
  if (!stream)
    return nullptr;

  const char *ext = dStrrchr(obj->name, '.');
  if (computeCrc || (ext && dStrstr(AlwaysCrcExtensions, ext))) {
    obj->crc = calculateCrcStream(stream, InitialCRC);
    // The sum has moved the position, and the create function must see the file from its first
    // byte.
    stream->setPosition(0);
  } else {
    obj->crc = InitialCRC;
  }

  RESOURCE_CREATE_FN createFunction = getCreateFunction(obj->name);
  if (!createFunction) {
    Con::errorf("ResourceObject::construct: NULL resource create function for '%s'.", obj->name);
    closeStream(stream);
    return nullptr;
  }
  mLoadingObject = obj;
  ResourceInstance *instance = createFunction(*stream);
  mLoadingObject = nullptr;
  if (instance)
    instance->mSourceResource = obj;
  closeStream(stream);
  return instance;
}

ResourceObject *ResManager::load(const char *path, bool computeCrc)
{
  ResourceObject *obj = find(path);
  if (!obj)
    return nullptr;
  // Without locks the old instance can go, which forces a new construct and so a fresh CRC. While
  // a lock is held, the instance and its CRC stay as they are, even if computeCrc is set.
  if (obj->lockCount == 0 && computeCrc && obj->mInstance)
    obj->destroyInstance();

  // Locked and off the purge list before construction, so a purge started by the create function
  // cannot reach this entry.
  ++obj->lockCount;
  obj->unlinkPurge();
  if (obj->mInstance)
    return obj;

  obj->mInstance = construct(obj, computeCrc);
  if (!obj->mInstance) {
    --obj->lockCount;
    return nullptr;
  }
  return obj;
}

ResourceInstance *ResManager::loadInstance(const char *path, bool computeCrc)
{
  // The instance is not stored in the entry and takes no lock, so each call builds a new one and
  // the caller owns it.
  ResourceObject *obj = find(path);
  return obj ? construct(obj, computeCrc) : nullptr;
}

void ResManager::unlock(ResourceObject *obj)
{
  if (!obj)
    return;
  if (--obj->lockCount == 0 && (obj->flags & ResourceObject::Detached)) {
    freeResource(obj);
    return;
  }
  // The instance stays in memory on the purge list; a later load takes it back without
  // constructing it again.
  if (obj->lockCount == 0) {
    obj->unlinkPurge();
    obj->linkPurgeAfter(&mTimeoutList);
  }
}

void ResManager::purge()
{
  while (mTimeoutList.next != &mTimeoutList) {
    ResourceObject *obj = mTimeoutList.next;
    // This also unlinks the entry, which is what moves the loop on to the next one.
    obj->purge();
    if (obj->flags & (ResourceObject::Added | ResourceObject::Detached))
      freeResource(obj);
  }
}

bool ResManager::add(const char *path, ResourceInstance *instance, bool locked)
{
  StringTableEntry dir, name;
  if (!resSplitPath(path, &dir, &name))
    return false;
  ResourceObject *obj = createResource(dir, name);
  // On a false return the instance has not been taken over and still belongs to the caller.
  if (obj->mInstance)
    return false;
  mDictionary.pushBehind(obj, ResourceObject::File | ResourceObject::VolumeBlock);
  obj->mInstance = instance;
  instance->mSourceResource = obj;
  if (locked) {
    obj->lockCount = 1;
  } else {
    obj->lockCount = 0;
    obj->unlinkPurge();
    obj->linkPurgeAfter(&mTimeoutList);
  }
  return true;
}

bool ResManager::getCrc(const char *path, U32 &crc, U32 initialValue)
{
  ResourceObject *obj = find(path);
  // A locked entry is refused because the purge below would delete an instance in use.
  if (!obj || !(obj->flags & (ResourceObject::File | ResourceObject::VolumeBlock)) || obj->lockCount > 0)
    return false;
  Stream *stream = loadStream(obj);
  if (!stream)
    return false;

  obj->purge();
  // In pieces: a damaged directory may claim any size.
  U8 piece[4096];
  U32 sum = initialValue;
  bool ok = true;
  // A 10000-byte file is summed in pieces of 4096, 4096 and 1808 bytes. Each sum is the start
  // value of the next, and crc is written only if every read succeeds.
  for (U32 left = obj->fileSize; left && ok;) {
    U32 n = left < sizeof(piece) ? left : U32(sizeof(piece));
    ok = stream->read(n, piece);
    sum = calculateCrc(piece, static_cast<S32>(n), sum);
    left -= n;
  }
  if (ok)
    crc = sum;
  closeStream(stream);
  return ok;
}
