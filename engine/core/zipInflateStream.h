// ZipSubRStream: inflates a deflated zip member (raw deflate, no zlib header)
// while it is read. It sits on the volume stream positioned at the member's
// data and delivers at most the member's uncompressed size.
//
// Damaged data is a read error, never a hang: inflate reporting an error,
// inflate making no progress, the data ending before the member's size, or a
// CRC-32 that differs from the directory's once the member has been read to
// its end each set IOError and report on the console.
#pragma once

#include "core/filterStream.h"

struct z_stream_s;

class ZipSubRStream : public FilterStream {
public:
  static constexpr U32 InputBufferSize = 4096;

  ZipSubRStream() = default;
  ~ZipSubRStream() override;

  bool attachStream(Stream *stream) override;
  void detachStream() override;
  Stream *getStream() override { return mStream; }

  void setUncompressedSize(U32 size) { mUncompressedSize = size; }
  // The member's CRC-32 as the central directory gives it (the final,
  // inverted value); checked when the member has been read to its end.
  void setExpectedCrc(U32 crc);
  // Names the member in console reports.
  void setMemberName(StringTableEntry name) { mMemberName = name; }

  bool hasCapability(Capability cap) const override;
  U32 getPosition() const override { return mCurrentPosition; }
  // Forward moves inflate and drop the bytes; backward moves restart the member.
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return mUncompressedSize; }

protected:
  // True only when every byte asked for was delivered; a read past the end of
  // the member delivers what is left, sets EOS and returns false.
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

private:
  bool fillInput();
  bool restart();
  bool skip(U32 count);
  bool fail(const char *reason);

  Stream *mStream = nullptr;
  U32 mUncompressedSize = 0;
  U32 mCurrentPosition = 0;
  bool mEOS = false;        // inflate reached the end of the deflate data
  bool mInputDone = false;  // the volume has nothing more to give
  z_stream_s *mZipStream = nullptr;
  U8 *mInputBuffer = nullptr;
  U32 mOriginalSlavePosition = 0;
  U32 mCrc = 0; // CRC-32 of what was delivered so far
  U32 mExpectedCrc = 0;
  bool mCheckCrc = false;
  StringTableEntry mMemberName = nullptr;
};
