/*
 * Provides read streams that can be stacked: memory and disk files are the sources, a range stream
 * narrows a source to one stretch, and a keyed stream removes the data key while reading. A
 * wrapper owns its source and closes it in its destructor, so the caller closes only the outermost
 * stream. Close deletes the object, which must therefore come from new and not be used again.
 * Reads count in whole units, but positions advance by bytes.
 */
#include "game/Utilities/DataStream.h"

#include "game/Utilities/DataKey.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

namespace KVG {

namespace {

// The bytes of a read of unitCount units of unitSize, or 0 for a bad request.
S64 RequestedBytes(S32 unitSize, S32 unitCount)
{
  if (unitSize <= 0 || unitCount <= 0)
    return 0;
  // Multiplied in 64 bits so that the product cannot overflow: 65536 units of 65536 bytes are cut
  // to S32_MAX.
  S64 bytes = static_cast<S64>(unitSize) * unitCount;
  return bytes > S32_MAX ? S32_MAX : bytes;
}

// The position a seek asks for, or -1 for a bad origin or one out of range.
S64 SeekTarget(S64 position, S64 size, S32 offset, S32 origin)
{
  S64 base;
  switch (origin) {
  case DataStream::Start: base = 0; break;
  case DataStream::Current: base = position; break;
  case DataStream::End: base = size; break;
  default: return -1;
  }
  // With size 100, End and -10 give 90; from position 5, Current and -6 give -1. Positions must
  // fit the S32 that Seek returns.
  S64 target = base + offset;
  return target < 0 || target > S32_MAX ? -1 : target;
}

class MemoryStream : public DataStream {
public:
  // The data is not copied, so the caller must keep it alive as long as the stream. Null data or a
  // negative size makes an empty stream.
  MemoryStream(const void *data, S32 size)
      : mData(static_cast<const U8 *>(data)), mSize(data && size > 0 ? size : 0), mPosition(0)
  {
  }

  S32 Seek(S32 offset, S32 origin) override
  {
    S64 position = SeekTarget(mPosition, mSize, offset, origin);
    // Seeking exactly to the end is allowed, past it is not; the file and range streams do accept
    // positions past their end.
    if (position < 0 || position > mSize)
      return -1;
    mPosition = static_cast<S32>(position);
    return mPosition;
  }

  S32 Read(void *buffer, S32 unitSize, S32 unitCount) override
  {
    S64 bytes = RequestedBytes(unitSize, unitCount);
    S64 left = static_cast<S64>(mSize) - mPosition;
    if (bytes > left)
      bytes = left;
    if (bytes <= 0)
      return 0;
    dMemcpy(buffer, mData + mPosition, static_cast<dsize_t>(bytes));
    mPosition += static_cast<S32>(bytes);
    // A partial last unit is still copied and consumed: with 10 bytes left and units of 4, the
    // position moves by 10 and the result is 2.
    return static_cast<S32>(bytes / unitSize);
  }

  void Close() override { delete this; }

private:
  const U8 *mData;
  S32 mSize;
  S32 mPosition;
};

// A disk file read through a buffer of its own: the XML reader counts a
// file's bytes one read at a time.
class LooseFileStream : public DataStream {
public:
  static constexpr S32 kBufferSize = 64 * 1024;

  ~LooseFileStream() override { mFile.close(); }

  bool Open(const KVString &path)
  {
    if (mFile.open(path.CStr(), File::Read) != File::Ok)
      return false;
    mSize = mFile.getSize();
    return true;
  }

  S32 Seek(S32 offset, S32 origin) override
  {
    S64 position = SeekTarget(mPosition, mSize, offset, origin);
    if (position < 0)
      return -1;
    mPosition = position;
    return static_cast<S32>(mPosition);
  }

  // Serves a read from the buffer when it can, refills the buffer for small remainders, and reads
  // large ones straight into the caller's memory.
  S32 Read(void *buffer, S32 unitSize, S32 unitCount) override
  {
    S64 bytes = RequestedBytes(unitSize, unitCount);
    U8 *out = static_cast<U8 *>(buffer);
    // Most reads are small and lie in the buffer.
    if (bytes > 0 && mPosition >= mBufferStart && mPosition + bytes <= mBufferStart + mBufferLength) {
      dMemcpy(out, mBuffer + (mPosition - mBufferStart), static_cast<dsize_t>(bytes));
      mPosition += bytes;
      // The whole request was in the buffer, so it is smaller than the S32_MAX limit and every
      // unit was delivered.
      return unitCount;
    }
    S64 done = 0;
    while (done < bytes) {
      S64 got;
      // Takes what the buffer still holds. With bytes 0 to 65535 buffered, a read of 1000 at 65000
      // copies 536 here, refills at 65536 and copies the other 464 on the next pass.
      if (mPosition >= mBufferStart && mPosition < mBufferStart + mBufferLength) {
        got = mBufferStart + mBufferLength - mPosition;
        if (got > bytes - done)
          got = bytes - done;
        dMemcpy(out + done, mBuffer + (mPosition - mBufferStart), static_cast<dsize_t>(got));
      } else if (bytes - done >= kBufferSize) {
        // A remainder of at least a full buffer skips the extra copy. The buffer is untouched, so
        // it still matches its own stretch of the file.
        got = ReadFile(out + done, static_cast<U32>(bytes - done));
      } else {
        mBufferStart = mPosition;
        mBufferLength = ReadFile(mBuffer, kBufferSize);
        if (mBufferLength == 0)
          break;
        // Nothing has been delivered yet; the next pass copies from the fresh buffer. The check
        // for an empty refill above keeps this from looping at the end of the file.
        continue;
      }
      if (got <= 0)
        break;
      done += got;
      mPosition += got;
    }
    return static_cast<S32>(done / unitSize);
  }

  void Close() override { delete this; }

private:
  // Reads at the stream's position; the bytes read (0 at the end or on an error).
  S64 ReadFile(U8 *out, U32 count)
  {
    if (mPosition > U32_MAX)
      return 0;
    // Buffered reads and seeks move mPosition without moving the file, so the two are brought
    // together only here. A status other than Ok, such as the end of file after an earlier read,
    // also calls for a new setPosition.
    if (mFile.getPosition() != mPosition || mFile.getStatus() != File::Ok)
      mFile.setPosition(static_cast<S32>(static_cast<U32>(mPosition)), true);
    U32 got = 0;
    File::Status status = mFile.read(count, reinterpret_cast<char *>(out), &got);
    // The read that reaches the end reports EOS but may have delivered bytes, so those are
    // counted.
    return status == File::Ok || status == File::EOS ? got : 0;
  }

  File mFile;
  S64 mSize = 0;
  S64 mPosition = 0;
  U8 mBuffer[kBufferSize];
  // The buffer holds the file's bytes from mBufferStart up to, not including, mBufferStart +
  // mBufferLength; length 0 means empty.
  S64 mBufferStart = 0;
  S64 mBufferLength = 0;
};

// Shows size bytes of the source, from offset on, as a stream with positions starting at 0.
class RangeStream : public DataStream {
public:
  RangeStream(DataStream *source, U32 offset, U32 size) : mSource(source), mOffset(offset), mSize(size) {}
  ~RangeStream() override { mSource->Close(); }

  S32 Seek(S32 offset, S32 origin) override
  {
    S64 position = SeekTarget(mPosition, mSize, offset, origin);
    if (position < 0)
      return -1;
    mPosition = position;
    return static_cast<S32>(mPosition);
  }

  S32 Read(void *buffer, S32 unitSize, S32 unitCount) override
  {
    // At or past the end the answer is -1, unlike the 0 given for a bad request or a failed
    // source.
    if (mPosition >= mSize)
      return -1;
    S64 bytes = RequestedBytes(unitSize, unitCount);
    if (bytes > mSize - mPosition)
      bytes = mSize - mPosition;
    if (bytes <= 0)
      return 0;
    S64 at = static_cast<S64>(mOffset) + mPosition;
    // The source is positioned anew for each read, so its own position does not matter: offset
    // 1000 and position 20 seek to 1020. Seek takes an S32, hence the limit.
    if (at > S32_MAX || mSource->Seek(static_cast<S32>(at), Start) != at)
      return 0;
    S32 got = mSource->Read(buffer, 1, static_cast<S32>(bytes));
    if (got <= 0)
      return 0;
    mPosition += got;
    return got / unitSize;
  }

  void Close() override { delete this; }

private:
  DataStream *mSource;
  U32 mOffset;
  S64 mSize;
  S64 mPosition = 0;
};

// Keeps its own count of the source's position, because the key byte depends on it. The source
// must be at position 0 when wrapped and be moved only through this stream afterwards.
class KeyedStream : public DataStream {
public:
  KeyedStream(DataStream *source, const KVString &key) : mSource(source), mKey(key) {}
  ~KeyedStream() override { mSource->Close(); }

  S32 Seek(S32 offset, S32 origin) override
  {
    S32 position = mSource->Seek(offset, origin);
    // A refused seek leaves the count alone, in step with a source that did not move.
    if (position >= 0)
      mPosition = position;
    return position;
  }

  S32 Read(void *buffer, S32 unitSize, S32 unitCount) override
  {
    S64 bytes = RequestedBytes(unitSize, unitCount);
    if (bytes <= 0)
      return 0;
    // Read as bytes, so that the key index follows every byte the source
    // delivers, a partial last unit included.
    S32 got = mSource->Read(buffer, 1, static_cast<S32>(bytes));
    if (got <= 0)
      return got;
    // Uses the position before the read, that of the first byte delivered; advancing it earlier
    // would shift the key.
    DescrambleBytes(static_cast<U8 *>(buffer), got, mKey, mPosition);
    mPosition += got;
    return got / unitSize;
  }

  void Close() override { delete this; }

private:
  DataStream *mSource;
  KVString mKey;
  S64 mPosition = 0;
};

} // namespace

DataStream *OpenMemoryStream(const void *data, S32 size) { return new MemoryStream(data, size); }

DataStream *OpenLooseFileStream(const KVString &path)
{
  LooseFileStream *stream = new LooseFileStream;
  if (!stream->Open(path)) {
    delete stream;
    return nullptr;
  }
  return stream;
}

// Takes over the source; a null source gives null, so a failed open can be passed straight in.
DataStream *OpenRangeStream(DataStream *source, U32 offset, U32 size)
{
  return source ? new RangeStream(source, offset, size) : nullptr;
}

// For an archive entry, wrap the range stream and not the whole archive: the key then starts at
// the entry's first byte. Over the archive, an entry at offset 1005 would start at index 5 of a
// 20-byte key.
DataStream *OpenKeyedStream(DataStream *source, const KVString &key)
{
  // With an empty key the source itself is returned, so the caller closes the result in either
  // case and never the source as well.
  if (!source || key.Length() == 0)
    return source;
  return new KeyedStream(source, key);
}

} // namespace KVG
