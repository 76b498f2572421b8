// Zip volumes: ZipAggregate reads a volume's central directory into a list of
// members, and openZipMember opens one member's data for reading. Only the
// methods stored and deflated are supported. A volume behaves like a
// directory named after itself: the volume a/b.zip holding c/d.png gives the
// member directory a/b/c and the file name d.png.
#pragma once

#include "core/filterStream.h"
#include "core/tVector.h"

class ZipAggregate {
public:
  enum { Compressed = 1 << 0 };

  struct FileEntry {
    StringTableEntry pPath;     // member directory, interned ignoring case
    StringTableEntry pFileName; // interned ignoring case
    U32 fileOffset;             // offset of the member's local header
    U32 fileSize;               // uncompressed bytes
    U32 compressedFileSize;
    U32 crc32;                  // as the central directory gives it
    U32 flags;
  };

  ZipAggregate() = default;
  ~ZipAggregate();
  ZipAggregate(const ZipAggregate &) = delete;
  ZipAggregate &operator=(const ZipAggregate &) = delete;

  // Reads the central directory of the volume at path, from stream when one
  // is given (the path then only names the members). False, with no
  // members, when the end record or any directory header cannot be read.
  bool openAggregate(const char *path, Stream *stream = nullptr);
  void closeAggregate();

  const Vector<FileEntry> &getEntries() const { return mFileList; }
  const FileEntry *begin() const { return mFileList.begin(); }
  const FileEntry *end() const { return mFileList.end(); }

private:
  bool readCentralDirectory(Stream *stream);
  void enterDirectoryHeader(const struct ZipDirFileHeader &header);

  char *mAggregatePath = nullptr;
  Vector<FileEntry> mFileList;
};

// A stored member: a window on the volume whose CRC-32 is checked when it has
// been read front to back to its end (a mismatch is a read error, IOError).
class ZipStoredRStream : public ResizeFilterStream {
public:
  void setExpectedCrc(U32 crc);
  void setMemberName(StringTableEntry name) { mMemberName = name; }
  bool setPosition(U32 position) override;

protected:
  bool _read(U32 size, void *buffer) override;

private:
  U32 mCrc = 0;          // CRC-32 of the bytes summed so far
  U32 mCrcPosition = 0; // bytes summed so far, read in order from 0
  U32 mExpectedCrc = 0;
  bool mCheckCrc = false;
  StringTableEntry mMemberName = nullptr;
};

enum ZipMemberOpen {
  ZipMemberOk,
  ZipMemberNoHeader,          // the local header cannot be read
  ZipMemberUnsupportedMethod, // neither stored nor deflated
};

// Opens the member whose local header lies at headerOffset of volume, with
// the uncompressed size and CRC-32 of its directory entry. The result is a
// filter attached to volume (stored and empty members a ZipStoredRStream,
// deflated ones a ZipSubRStream) or null with the reason in *result. The
// caller detaches and deletes the filter before the volume.
FilterStream *openZipMember(Stream *volume, U32 headerOffset, U32 size, U32 crc, StringTableEntry name,
                            ZipMemberOpen *result);
