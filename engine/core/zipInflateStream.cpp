/*
 * Inflates one zip member on demand while keeping a running CRC-32 of the delivered bytes.
 * attachStream prepares zlib at the volume's current position, _read pulls compressed input
 * through fillInput, and setPosition is built from restart and skip, which themselves read. The
 * volume stream's own position marks the next compressed byte, so nothing else may move it between
 * reads. The expected size must be set after attaching, because attachStream clears it.
 */
#include "core/zipInflateStream.h"

#include <zlib.h>

#include "console/core/console.h"
#include "platform/platform.h"

static constexpr U32 SkipBufferSize = 2048;

ZipSubRStream::~ZipSubRStream() { detachStream(); }

bool ZipSubRStream::attachStream(Stream *stream)
{
  if (!stream)
    return false;
  detachStream();
  mStream = stream;
  mOriginalSlavePosition = stream->getPosition();
  mCurrentPosition = 0;
  mUncompressedSize = 0;
  mEOS = false;
  mInputDone = false;
  mCrc = crc32(0L, Z_NULL, 0);

  mZipStream = new z_stream;
  dMemset(mZipStream, 0, sizeof(z_stream));
  mInputBuffer = new U8[InputBufferSize];
  // A volume with nothing left does not fail the attach; it sets mInputDone, and a later read
  // reports the error.
  fillInput();
  if (inflateInit2(mZipStream, -MAX_WBITS) != Z_OK) {
    delete mZipStream;
    mZipStream = nullptr;
    setStatus(IOError);
    return false;
  }
  setStatus(Ok);
  return true;
}

void ZipSubRStream::detachStream()
{
  if (mZipStream) {
    inflateEnd(mZipStream);
    delete mZipStream;
    mZipStream = nullptr;
  }
  delete[] mInputBuffer;
  mInputBuffer = nullptr;
  mStream = nullptr;
  mCurrentPosition = 0;
  mUncompressedSize = 0;
  mEOS = false;
  mInputDone = false;
  setStatus(Closed);
}

void ZipSubRStream::setExpectedCrc(U32 crc)
{
  mExpectedCrc = crc;
  mCheckCrc = true;
}

bool ZipSubRStream::hasCapability(Capability cap) const { return cap == StreamRead || cap == StreamPosition; }

// Refills the input buffer with up to 4096 bytes of the volume; false when
// nothing more could be read.
bool ZipSubRStream::fillInput()
{
  U32 size = mStream->getStreamSize();
  U32 pos = mStream->getPosition();
  U32 n = pos < size ? size - pos : 0;
  // The request is cut to what the volume still holds, so the last, shorter block is not mistaken
  // for a failed read.
  if (n > InputBufferSize)
    n = InputBufferSize;
  if (n == 0 || !mStream->read(n, mInputBuffer)) {
    mInputDone = true;
    mZipStream->next_in = mInputBuffer;
    mZipStream->avail_in = 0;
    return false;
  }
  mZipStream->next_in = mInputBuffer;
  mZipStream->avail_in = n;
  return true;
}

bool ZipSubRStream::fail(const char *reason)
{
  Con::errorf("ZipSubRStream: error reading '%s': %s", mMemberName ? mMemberName : "zip member", reason);
  setStatus(IOError);
  return false;
}

bool ZipSubRStream::_read(U32 size, void *buffer)
{
  if (size == 0)
    return true;
  if (getStatus() != Ok || !mZipStream)
    return false;

  // With 90 of 100 bytes delivered, a request for 20 gives a want of 10. Those 10 are delivered
  // and counted, then the call sets EOS and returns false; a request for exactly 10 returns true.
  U32 left = mUncompressedSize - mCurrentPosition;
  U32 want = size < left ? size : left;
  U8 *out = static_cast<U8 *>(buffer);
  U32 produced = 0;
  while (produced < want && !mEOS) {
    // Input is refilled only once zlib has used all of it, because fillInput overwrites the buffer
    // that next_in points into.
    if (mZipStream->avail_in == 0 && !mInputDone)
      fillInput();
    mZipStream->next_out = out + produced;
    mZipStream->avail_out = want - produced;
    uInt inBefore = mZipStream->avail_in;
    int ret = inflate(mZipStream, Z_SYNC_FLUSH);
    U32 made = (want - produced) - mZipStream->avail_out;
    produced += made;
    if (ret == Z_STREAM_END) {
      mEOS = true;
      break;
    }
    // Z_BUF_ERROR only says that this call could not move on, so it is left to the progress test
    // below.
    if (ret != Z_OK && ret != Z_BUF_ERROR)
      return fail(mZipStream->msg ? mZipStream->msg : "damaged deflate data");
    // With input and room for output inflate always moves; when it does not,
    // the volume has run out or the data is damaged.
    if (made == 0 && mZipStream->avail_in == inBefore)
      return fail(mInputDone ? "the volume ends inside the member" : "inflate made no progress");
  }

  if (produced) {
    mCrc = static_cast<U32>(crc32(mCrc, out, produced)); // zlib's: the final, inverted value
    mCurrentPosition += produced;
  }
  if (produced < want)
    return fail("the deflate data ends before the member does");
  if (mCurrentPosition == mUncompressedSize && mCheckCrc && mCrc != mExpectedCrc) {
    mCheckCrc = false; // reported once; a restart checks again
    return fail("CRC-32 does not match the zip directory");
  }
  if (want < size) {
    setStatus(EOS);
    return false;
  }
  return true;
}

bool ZipSubRStream::_write(U32, const void *) { return false; }

bool ZipSubRStream::restart()
{
  // These values are copied first because detachStream clears the stream pointer and the size, and
  // attachStream takes its start from the volume's current position. If the volume can't go back,
  // this object stays detached.
  Stream *stream = mStream;
  U32 size = mUncompressedSize;
  U32 start = mOriginalSlavePosition;
  bool check = mCheckCrc;
  U32 expected = mExpectedCrc;
  detachStream();
  if (!stream->setPosition(start) || !attachStream(stream))
    return false;
  mUncompressedSize = size;
  mCheckCrc = check;
  mExpectedCrc = expected;
  return true;
}

bool ZipSubRStream::skip(U32 count)
{
  U8 scratch[SkipBufferSize];
  // Deflate data has no random access, so skipped bytes are inflated into scratch and also enter
  // the CRC. A skip of 5000 reads 2048, 2048 and 904 bytes.
  while (count) {
    U32 n = count < SkipBufferSize ? count : SkipBufferSize;
    if (!_read(n, scratch))
      return false;
    count -= n;
  }
  return true;
}

bool ZipSubRStream::setPosition(U32 position)
{
  if (!mStream)
    return false;
  if (position == 0)
    return restart();
  if (position > mUncompressedSize)
    return false;
  // Moving from 5000 back to 1000 restarts the member and inflates its first 1000 bytes again, so
  // backward moves cost more the further in the target lies.
  if (position < mCurrentPosition) {
    if (!restart())
      return false;
    return skip(position);
  }
  return skip(position - mCurrentPosition);
}
