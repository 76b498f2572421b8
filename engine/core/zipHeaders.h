// The three zip records the volume reader needs: the end-of-central-directory
// record, the central directory file header and the local file header. Each
// is read field by field (little-endian); a record that cannot be read whole
// or whose signature differs leaves the stream where it was.
#pragma once

#include "platform/types.h"

class Stream;

// A member name exactly as stored: as many bytes as the record's name length
// field gives, then a terminator.
class ZipFileName {
public:
  ZipFileName() = default;
  ~ZipFileName();
  ZipFileName(const ZipFileName &) = delete;
  ZipFileName &operator=(const ZipFileName &) = delete;

  bool read(Stream *stream, U16 length);
  const char *c_str() const { return mText ? mText : ""; }
  U32 length() const { return mLength; }

private:
  char *mText = nullptr;
  U32 mLength = 0;
};

struct ZipEOCDRecord {
  enum { Signature = 0x06054B50, RecordSize = 22 };

  U32 signature = 0;
  U16 diskNumber = 0;
  U16 eocdDiskNumber = 0;
  U16 numEntriesOnDisk = 0;
  U16 numEntriesTotal = 0;
  U32 directorySize = 0;
  U32 directoryOffset = 0;
  U16 commentSize = 0;

  bool readFromStream(Stream *stream);
};

struct ZipDirFileHeader {
  enum { Signature = 0x02014B50 };

  U32 signature = 0;
  U16 versionMadeBy = 0;
  U16 versionNeeded = 0;
  U16 flags = 0;
  U16 compressionType = 0;
  U16 modTime = 0;
  U16 modDate = 0;
  U32 crc32 = 0;
  U32 compressedSize = 0;
  U32 uncompressedSize = 0;
  U16 fileNameLength = 0;
  U16 extraFieldLength = 0;
  U16 fileCommentLength = 0;
  U16 diskNumberStart = 0;
  U16 internalFileAttributes = 0;
  U32 externalFileAttributes = 0;
  U32 relativeOffsetOfLocalHeader = 0;
  ZipFileName fileName;

  // Leaves the stream at the next header (after the extra field and comment).
  bool readFromStream(Stream *stream);
};

struct ZipLocalFileHeader {
  enum { Signature = 0x04034B50 };

  U32 signature = 0;
  U16 versionNeeded = 0;
  U16 flags = 0;
  U16 compressionType = 0;
  U16 modTime = 0;
  U16 modDate = 0;
  U32 crc32 = 0;
  U32 compressedSize = 0;
  U32 uncompressedSize = 0;
  U16 fileNameLength = 0;
  U16 extraFieldLength = 0;
  ZipFileName fileName;

  // Leaves the stream at the member's data (after the extra field).
  bool readFromStream(Stream *stream);
};

// Compression methods a volume may use.
enum ZipCompressionMethod { ZipStored = 0, ZipDeflated = 8 };
