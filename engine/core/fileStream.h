// FileStream: a platform File behind one 8 KB buffer. The buffer mirrors part
// of one 8192-byte-aligned block of the file; transfers that stay inside a
// block are served from it, transfers that cross a block boundary go straight
// to the file (after a flush) so that large blocks are not copied twice.
#pragma once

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
  void close();
  bool flush();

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
  U8 mBuffer[BUFFER_SIZE];
};
