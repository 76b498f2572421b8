// FileStream: a platform File behind one 8 KB buffer. The buffer mirrors part
// of one 8192-byte-aligned block of the file; transfers that stay inside a
// block are served from it, transfers that cross a block boundary go straight
// to the file (after a flush) so that large blocks are not copied twice.
#pragma once

#include <string>

#include "core/stream.h"
#include "platform/platformFile.h"

class FileStream : public Stream {
public:
  static constexpr U32 BUFFER_SIZE = 8192;

  FileStream();
  ~FileStream() override;

  // Read gives StreamRead, Write and WriteAppend StreamWrite, ReadWrite both;
  // every mode can position. WriteAppend starts at 0: callers that append
  // set the position to the stream size.
  bool open(const char *path, File::AccessMode mode);
  // A file that takes path's name only once it is written whole: the bytes
  // go to "<path>.tmp", made new (File::WriteNew: never an existing file or
  // a link), and close() flushes and syncs it and moves it onto path
  // (Platform::commitNewFile). After a failed write, or with discard(), it
  // is removed and the old file stays as it was.
  bool openWhole(const char *path);
  void close();
  // Closes; true when every write reached the file and a whole file took its
  // name. With keep false a whole file is discarded and false returned.
  bool finish(bool keep = true);
  // A whole file is removed unwritten; any other file is closed.
  void discard();
  bool flush();
  // The temporary name of an open whole file, else "".
  const char *getTempPath() const { return mTempPath.c_str(); }

  bool hasCapability(Capability cap) const override { return (mStreamCaps & cap) != 0; }
  U32 getPosition() const override;
  // Positioning at or past the end is allowed and leaves EOS.
  bool setPosition(U32 position) override;
  U32 getStreamSize() override;

protected:
  // True only when every byte asked for moved; a read that meets the end of
  // the file copies what there is, sets EOS and returns false.
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

private:
  bool writeBytes(U32 size, const void *buffer);
  static constexpr U32 BUFFER_INVALID = 0xFFFFFFFFu;

  static U32 blockHead(U32 pos) { return pos & ~(BUFFER_SIZE - 1); }
  static U32 blockTail(U32 pos) { return blockHead(pos) + BUFFER_SIZE - 1; }
  bool bufferValid() const { return mBuffHead != BUFFER_INVALID; }
  U8 *bufferAt(U32 pos) { return mBuffer + (pos - blockHead(mBuffHead)); }

  void clearBuffer();
  bool fillBuffer(U32 start);
  void copyFileStatus() { setStatus(static_cast<Status>(mFile.getStatus())); }
  static bool usable(File::Status s) { return s == File::Ok || s == File::EOS; }

  File mFile;
  U32 mStreamCaps = 0;
  U32 mBuffHead = BUFFER_INVALID; // file position of the first buffered byte
  U32 mBuffPos = 0;               // stream position while the buffer is valid
  U32 mBuffTail = 0;              // file position of the last buffered byte
  bool mDirty = false;            // buffered bytes not yet in the file
  bool mEOF = false;              // the file end was met filling or writing
  bool mWriteFailed = false;      // a write or flush since opening failed
  std::string mWholePath, mTempPath; // a whole file: its name and where it is written
  U8 mBuffer[BUFFER_SIZE];
};
