/*
 * Parses zip records from a stream into plain structs. Each readFromStream notes the start
 * position, reads the fields in their stored order through one && chain that stops at the first
 * failure, and goes back to the start if any step failed. The order of the chain is the file
 * layout, so fields can't be rearranged. The two file headers also read their name and skip the
 * variable parts behind it.
 */
#include "core/zipHeaders.h"

#include "core/stream.h"
#include "platform/platform.h"

ZipFileName::~ZipFileName() { dFree(mText); }

bool ZipFileName::read(Stream *stream, U16 length)
{
  // The new text is read completely before the old one is released, so a failed read leaves the
  // previous name and length in place.
  char *text = static_cast<char *>(dMalloc(length + 1u));
  if (length && !stream->read(length, text)) {
    dFree(text);
    return false;
  }
  text[length] = 0;
  dFree(mText);
  mText = text;
  mLength = length;
  return true;
}

// Skips n bytes; false when the stream cannot get there.
static bool skipBytes(Stream *stream, U32 n)
{
  if (n == 0)
    return true;
  // The sum is formed in 64 bits so that a position near the 32-bit limit can't wrap round to a
  // small, seemingly valid target. Landing exactly on the stream's end is allowed.
  U64 target = U64(stream->getPosition()) + n;
  return target <= stream->getStreamSize() && stream->setPosition(static_cast<U32>(target));
}

bool ZipEOCDRecord::readFromStream(Stream *stream)
{
  U32 start = stream->getPosition();
  bool ok = stream->read(&signature) && signature == Signature && stream->read(&diskNumber) &&
            stream->read(&eocdDiskNumber) && stream->read(&numEntriesOnDisk) && stream->read(&numEntriesTotal) &&
            stream->read(&directorySize) && stream->read(&directoryOffset) && stream->read(&commentSize);
  // Only the position is restored; fields read before the failure keep their new values, so a
  // record is meaningful only after true.
  if (!ok)
    stream->setPosition(start);
  return ok;
}

bool ZipDirFileHeader::readFromStream(Stream *stream)
{
  U32 start = stream->getPosition();
  bool ok = stream->read(&signature) && signature == Signature && stream->read(&versionMadeBy) &&
            stream->read(&versionNeeded) && stream->read(&flags) && stream->read(&compressionType) &&
            stream->read(&modTime) && stream->read(&modDate) && stream->read(&crc32) &&
            stream->read(&compressedSize) && stream->read(&uncompressedSize) && stream->read(&fileNameLength) &&
            stream->read(&extraFieldLength) && stream->read(&fileCommentLength) &&
            stream->read(&diskNumberStart) && stream->read(&internalFileAttributes) &&
            stream->read(&externalFileAttributes) && stream->read(&relativeOffsetOfLocalHeader) &&
            fileName.read(stream, fileNameLength) &&
            skipBytes(stream, U32(extraFieldLength) + U32(fileCommentLength));
  if (!ok)
    stream->setPosition(start);
  return ok;
}

bool ZipLocalFileHeader::readFromStream(Stream *stream)
{
  U32 start = stream->getPosition();
  bool ok = stream->read(&signature) && signature == Signature && stream->read(&versionNeeded) &&
            stream->read(&flags) && stream->read(&compressionType) && stream->read(&modTime) &&
            stream->read(&modDate) && stream->read(&crc32) && stream->read(&compressedSize) &&
            stream->read(&uncompressedSize) && stream->read(&fileNameLength) && stream->read(&extraFieldLength) &&
            fileName.read(stream, fileNameLength) && skipBytes(stream, extraFieldLength);
  if (!ok)
    stream->setPosition(start);
  return ok;
}
