// MemStream: a stream over a caller-owned memory block of fixed size. The
// stream never frees the block.
#pragma once

#include "core/stream.h"

class MemStream : public Stream {
public:
  MemStream(U32 size, void *buffer, bool allowRead = true, bool allowWrite = true);
  ~MemStream() override;

  bool hasCapability(Capability cap) const override;
  U32 getPosition() const override { return mCurrentPosition; }
  // The position is stored in every case; past the end gives UnknownError and
  // false, exactly at the end EOS and true.
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return mBufferSize; }

protected:
  // A transfer that would pass the end moves what fits and returns false.
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

private:
  U32 mBufferSize;
  U8 *mBufferBase;
  U32 mStreamCaps = 0;
  U32 mCurrentPosition = 0;
};
