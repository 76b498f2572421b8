/*
 * Lists the members of a zip volume and opens single members as readable streams. openAggregate
 * finds the directory through the record at the volume's end and turns each usable header into a
 * FileEntry, whose offset, size and CRC are the kind of values openZipMember takes. That function
 * reads the local header to reach the data, then picks a stored or an inflating stream. Both kinds
 * compare a CRC-32 as the data is read, not when the member is opened.
 */
#include "core/zipVolume.h"

#include <zlib.h>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "core/zipHeaders.h"
#include "core/zipInflateStream.h"
#include "platform/platform.h"

// ---- ZipAggregate ---------------------------------------------------------------

ZipAggregate::~ZipAggregate() { closeAggregate(); }

void ZipAggregate::closeAggregate()
{
  dFree(mAggregatePath);
  mAggregatePath = nullptr;
  mFileList.clear();
}

bool ZipAggregate::openAggregate(const char *path, Stream *stream)
{
  closeAggregate();
  mAggregatePath = dStrdup(path);

  bool ok;
  if (stream) {
    ok = readCentralDirectory(stream);
  } else {
    FileStream file;
    ok = file.open(path, File::Read) && readCentralDirectory(&file);
  }
  // Closing again drops the path as well as the list, so a failed open leaves the aggregate empty.
  if (!ok)
    closeAggregate();
  return ok;
}

bool ZipAggregate::readCentralDirectory(Stream *stream)
{
  U32 start = stream->getPosition();
  U32 size = stream->getStreamSize();
  ZipEOCDRecord eocd;
  // The end record is looked for only in the last 22 bytes, so a volume with an archive comment
  // behind it is not recognised. Differing disk numbers or entry counts mean an archive split over
  // several disks, which is refused.
  if (size < ZipEOCDRecord::RecordSize || !stream->setPosition(size - ZipEOCDRecord::RecordSize) ||
      !eocd.readFromStream(stream) || eocd.diskNumber != eocd.eocdDiskNumber ||
      eocd.numEntriesOnDisk != eocd.numEntriesTotal || !stream->setPosition(eocd.directoryOffset)) {
    stream->setPosition(start);
    return false;
  }

  for (U32 i = 0; i < eocd.numEntriesTotal; ++i) {
    ZipDirFileHeader header;
    if (!header.readFromStream(stream)) {
      // One unreadable header rejects the whole volume; entries already listed are dropped so that
      // no partial directory remains.
      mFileList.clear();
      stream->setPosition(start);
      return false;
    }
    enterDirectoryHeader(header);
  }
  stream->setPosition(eocd.directoryOffset + eocd.directorySize);
  return true;
}

void ZipAggregate::enterDirectoryHeader(const ZipDirFileHeader &header)
{
  const char *memberName = header.fileName.c_str();
  U32 nameLength = dStrlen(memberName); // a stored name may hold a terminator of its own
  bool isDirectory = nameLength && memberName[nameLength - 1] == '/';
  if (isDirectory && header.compressedSize == 0 && header.uncompressedSize == 0)
    return;
  // A member with another compression method is left out of the list, but the rest of the volume
  // still opens.
  if (header.compressionType != ZipStored && header.compressionType != ZipDeflated)
    return;

  // volume path without its extension, "/", member name with "/" separators
  const char *dot = dStrrchr(mAggregatePath, '.');
  // For "data/shapes.zip" and the member "textures\rock.png" the lengths are 11 and 17, so full
  // holds 29 characters: "data/shapes/textures/rock.png". It is then split at the last slash into
  // "data/shapes/textures" and "rock.png".
  U32 baseLength = dot ? U32(dot - mAggregatePath) : dStrlen(mAggregatePath);
  U32 fullLength = baseLength + 1 + nameLength;
  char *full = static_cast<char *>(dMalloc(fullLength + 1));
  dMemcpy(full, mAggregatePath, baseLength);
  full[baseLength] = '/';
  for (U32 i = 0; i < nameLength; ++i)
    full[baseLength + 1 + i] = memberName[i] == '\\' ? '/' : memberName[i];
  full[fullLength] = 0;

  char *slash = dStrrchr(full, '/');
  *slash = 0;
  FileEntry entry;
  entry.pPath = StringTable->insert(full);
  entry.pFileName = StringTable->insert(slash + 1);
  entry.fileOffset = header.relativeOffsetOfLocalHeader;
  entry.fileSize = header.uncompressedSize;
  entry.compressedFileSize = header.compressedSize;
  entry.crc32 = header.crc32;
  entry.flags = header.compressionType == ZipDeflated ? Compressed : 0;
  mFileList.push_back(entry);
  dFree(full);
}

// ---- stored members ---------------------------------------------------------------

void ZipStoredRStream::setExpectedCrc(U32 crc)
{
  mExpectedCrc = crc;
  mCheckCrc = true;
  mCrc = 0;
  mCrcPosition = 0;
}

bool ZipStoredRStream::setPosition(U32 position)
{
  // Going back to the start begins a new CRC run, so a complete second read is checked too.
  if (position == 0) {
    mCrc = 0;
    mCrcPosition = 0;
  }
  return ResizeFilterStream::setPosition(position);
}

bool ZipStoredRStream::_read(U32 size, void *buffer)
{
  U32 before = getPosition();
  bool ok = ResizeFilterStream::_read(size, buffer);
  U32 moved = getPosition() - before;
  // The CRC is only meaningful over bytes taken in order. After reading 40 of 100 bytes and moving
  // to 60, before is 60 but mCrcPosition is 40, so later reads pass unchecked until reading
  // resumes at 40 or from the start.
  if (!mCheckCrc || before != mCrcPosition || moved == 0)
    return ok;
  // The count is what the position moved by, not size, since a read may deliver fewer bytes than
  // asked for.
  mCrc = static_cast<U32>(crc32(mCrc, static_cast<const Bytef *>(buffer), moved));
  mCrcPosition += moved;
  if (mCrcPosition == getStreamSize() && mCrc != mExpectedCrc) {
    Con::errorf("ZipStoredRStream: error reading '%s': CRC-32 does not match the zip directory",
                mMemberName ? mMemberName : "zip member");
    setStatus(IOError);
    return false;
  }
  return ok;
}

// ---- opening a member -------------------------------------------------------------

FilterStream *openZipMember(Stream *volume, U32 headerOffset, U32 size, U32 crc, StringTableEntry name,
                            ZipMemberOpen *result)
{
  // The local header is read for its compression method and to find the data, because its name and
  // extra field have their own lengths. Size and CRC come from the caller. A returned stream is
  // the caller's to delete.
  ZipLocalFileHeader header;
  if (!volume->setPosition(headerOffset) || !header.readFromStream(volume)) {
    *result = ZipMemberNoHeader;
    return nullptr;
  }

  // An empty member needs no inflating, whatever its method, so it takes the simpler stream.
  if (header.compressionType == ZipStored || size == 0) {
    ZipStoredRStream *stored = new ZipStoredRStream;
    stored->attachStream(volume);
    if (!stored->setStreamOffset(volume->getPosition(), size)) {
      stored->detachStream();
      delete stored;
      *result = ZipMemberNoHeader; // the data does not lie inside the volume
      return nullptr;
    }
    stored->setExpectedCrc(crc);
    stored->setMemberName(name);
    *result = ZipMemberOk;
    return stored;
  }

  if (header.compressionType == ZipDeflated) {
    ZipSubRStream *inflating = new ZipSubRStream;
    if (!inflating->attachStream(volume)) {
      delete inflating;
      *result = ZipMemberNoHeader;
      return nullptr;
    }
    // These setters must follow attachStream, which resets the size to 0; without it every read
    // would end at once.
    inflating->setUncompressedSize(size);
    inflating->setExpectedCrc(crc);
    inflating->setMemberName(name);
    *result = ZipMemberOk;
    return inflating;
  }

  *result = ZipMemberUnsupportedMethod;
  return nullptr;
}
