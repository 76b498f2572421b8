/*
 * Copies bytes between the caller's buffers and a fixed memory block, with one position shared by
 * reads and writes. The capability bits set at construction decide whether a transfer of at least
 * one byte may start. It is then cut to what is left, moves the position by the bytes really
 * copied and leaves its outcome in the stream status.
 */
#include "core/memStream.h"

#include "platform/platform.h"

MemStream::MemStream(U32 size, void *buffer, bool allowRead, bool allowWrite)
    : mBufferSize(size), mBufferBase(static_cast<U8 *>(buffer))
{
  if (allowRead)
    mStreamCaps |= StreamRead;
  if (allowWrite)
    mStreamCaps |= StreamWrite;
  setStatus(Ok);
}

MemStream::~MemStream()
{
  mBufferBase = nullptr;
  mCurrentPosition = 0;
  setStatus(Closed);
}

bool MemStream::hasCapability(Capability cap) const
{
  if (getStatus() == Closed)
    return false;
  return ((mStreamCaps | StreamPosition) & cap) != 0;
}

// Bytes left between the position and the end (0 when positioned past it).
static U32 bytesLeft(U32 position, U32 size) { return position < size ? size - position : 0; }

bool MemStream::_read(U32 size, void *buffer)
{
  if (size == 0)
    return true;
  if (!(mStreamCaps & StreamRead)) {
    setStatus(IllegalCall);
    return false;
  }
  U32 n = bytesLeft(mCurrentPosition, mBufferSize);
  bool whole = size <= n;
  if (whole)
    n = size;
  if (n)
    dMemcpy(buffer, mBufferBase + mCurrentPosition, n);
  mCurrentPosition += n;
  setStatus(whole ? Ok : EOS);
  return whole;
}

bool MemStream::_write(U32 size, const void *buffer)
{
  if (size == 0)
    return true;
  if (!(mStreamCaps & StreamWrite)) {
    setStatus(IllegalCall);
    return false;
  }
  U32 n = bytesLeft(mCurrentPosition, mBufferSize);
  bool whole = size <= n;
  if (whole)
    n = size;
  if (n)
    dMemcpy(mBufferBase + mCurrentPosition, buffer, n);
  mCurrentPosition += n;
  // A write that exactly fills the block returns true and still leaves EOS, while a read that ends
  // there leaves Ok. With 4 bytes left, writing 4 gives EOS and reading 4 gives Ok.
  setStatus(mCurrentPosition >= mBufferSize ? EOS : Ok);
  return whole;
}

bool MemStream::setPosition(U32 position)
{
  mCurrentPosition = position;
  if (position > mBufferSize) {
    setStatus(UnknownError);
    return false;
  }
  setStatus(position == mBufferSize ? EOS : Ok);
  return true;
}
