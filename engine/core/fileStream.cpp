/*
 * Serves reads and writes from one buffered block and passes the rest to the platform file, whose
 * own position is where the next unbuffered transfer starts. _read and writeBytes use the valid
 * buffer first, flush it if dirty, then either buffer the block at the file's position or transfer
 * directly. setPosition stays inside the buffer when it can and otherwise flushes and drops it.
 * close and discard both end in finish, which writes out what is left and settles a whole file's
 * name.
 */
#include "core/fileStream.h"

#include "platform/platform.h"

// While the buffer is valid, mBuffHead, mBuffPos and mBuffTail lie in one
// block and the byte of position p sits at mBuffer[p - block head]. A clean
// valid buffer leaves the file positioned just after mBuffTail; a dirty one is
// written back from mBuffHead by flush.

static U32 minU32(U32 a, U32 b) { return a < b ? a : b; }

FileStream::FileStream() { clearBuffer(); }

FileStream::~FileStream() { close(); }

// Drops the buffer without writing it, so a caller that must keep dirty bytes flushes first.
void FileStream::clearBuffer()
{
  mBuffHead = BUFFER_INVALID;
  mBuffPos = 0;
  mBuffTail = 0;
  mDirty = false;
  mEOF = false;
}

bool FileStream::open(const char *path, File::AccessMode mode)
{
  // Reopening must not lose what a previous file still has buffered.
  close();
  clearBuffer();
  mWriteFailed = false;
  if (mFile.open(path, mode) != File::Ok) {
    copyFileStatus();
    return false;
  }
  copyFileStatus();
  switch (mode) {
  case File::Read:
    mStreamCaps = StreamRead | StreamPosition;
    break;
  case File::Write:
  case File::WriteAppend:
  case File::WriteNew:
    mStreamCaps = StreamWrite | StreamPosition;
    break;
  case File::ReadWrite:
    mStreamCaps = StreamRead | StreamWrite | StreamPosition;
    break;
  }
  return true;
}

bool FileStream::openWhole(const char *path)
{
  close();
  if (!path || !path[0])
    return false;
  std::string temp = std::string(path) + ".tmp";
  if (!open(temp.c_str(), File::WriteNew))
    return false;
  // Set only after open succeeds: finish commits or deletes the temporary file whenever mWholePath
  // is set, and a failed open must lead to neither.
  mWholePath = path;
  mTempPath = std::move(temp);
  return true;
}

void FileStream::close() { finish(); }

bool FileStream::finish(bool keep)
{
  if (getStatus() == Closed)
    return false;
  if (!keep)
    mWriteFailed = true;
  // The bytes have to be flushed and synced and the file closed before commitNewFile gives it the
  // final name. A failure on the way is kept in mWriteFailed, and the file is still closed.
  if (mDirty && !flush())
    mWriteFailed = true;
  const bool whole = !mWholePath.empty();
  if (whole && !mWriteFailed && !mFile.sync())
    mWriteFailed = true;
  if (mFile.close() != File::Closed)
    mWriteFailed = true;
  mStreamCaps = 0;
  // With this status a second finish, such as the destructor's, returns at once, so the commit is
  // not repeated.
  setStatus(Closed);
  clearBuffer();
  bool ok = !mWriteFailed;
  if (whole) {
    ok = ok && Platform::commitNewFile(mTempPath.c_str(), mWholePath.c_str());
    if (!ok)
      Platform::deleteFile(mTempPath.c_str());
    mWholePath.clear();
    mTempPath.clear();
  }
  return ok;
}

void FileStream::discard()
{
  mWriteFailed = true;
  close();
}

bool FileStream::flush()
{
  if (!mDirty || !bufferValid())
    return true;
  // A buffer filled by a read leaves the file just after mBuffTail, so it is moved back first.
  // With head 100 and tail 149, 50 bytes are written and the file stands at 150, after the tail
  // again.
  if (mFile.getPosition() != mBuffHead) {
    mFile.setPosition(static_cast<S32>(mBuffHead), true);
    if (!usable(mFile.getStatus())) {
      copyFileStatus();
      return false;
    }
  }
  mFile.write(mBuffTail - mBuffHead + 1, reinterpret_cast<const char *>(bufferAt(mBuffHead)));
  copyFileStatus();
  if (getStatus() == EOS)
    mEOF = true;
  if (!usable(mFile.getStatus()))
    return false;
  mDirty = false;
  return true;
}

bool FileStream::fillBuffer(U32 start)
{
  if (mFile.getPosition() != start) {
    mFile.setPosition(static_cast<S32>(start), true);
    if (!usable(mFile.getStatus())) {
      copyFileStatus();
      return false;
    }
  }
  mBuffPos = start;
  if (getStatus() == EOS) {
    mBuffHead = BUFFER_INVALID;
    mEOF = true;
    return true;
  }

  // Reads from start to the end of its block: start 100 asks for 8092 bytes and puts them at
  // mBuffer + 100. bufferAt cannot be used yet, as mBuffHead is not set.
  U32 head = blockHead(start);
  U32 got = 0;
  mFile.read(head + BUFFER_SIZE - start, reinterpret_cast<char *>(mBuffer + (start - head)), &got);
  copyFileStatus();
  if (!usable(mFile.getStatus())) {
    mBuffHead = BUFFER_INVALID;
    return false;
  }
  if (got == 0) {
    // Nothing there: an empty buffer would have mBuffTail before mBuffHead.
    mBuffHead = BUFFER_INVALID;
    mEOF = true;
    setStatus(EOS);
    return true;
  }
  mBuffHead = start;
  mBuffTail = start + got - 1;
  // A short read has met the end, but its bytes are still to be handed out. The status goes back
  // to Ok, and mEOF remembers the end until the buffer runs out.
  if (getStatus() == EOS) {
    setStatus(Ok);
    mEOF = true;
  }
  return true;
}

bool FileStream::_read(U32 size, void *buffer)
{
  if (!(mStreamCaps & StreamRead)) {
    setStatus(IllegalCall);
    return false;
  }
  if (getStatus() != Ok)
    return false;
  if (size == 0)
    return true;

  U8 *dst = static_cast<U8 *>(buffer);
  U32 remaining = size;

  if (bufferValid()) {
    U32 avail = mBuffTail + 1 >= mBuffPos ? mBuffTail + 1 - mBuffPos : 0;
    U32 n = minU32(remaining, avail);
    if (n)
      dMemcpy(dst, bufferAt(mBuffPos), n);
    mBuffPos += n;
    dst += n;
    remaining -= n;
    if (mBuffPos > mBuffTail && remaining) {
      if (!flush()) {
        clearBuffer();
        return false;
      }
      mBuffHead = BUFFER_INVALID;
      if (mEOF)
        setStatus(EOS);
    }
  }
  if (remaining == 0)
    return true;
  if (mEOF) {
    setStatus(EOS);
    return false;
  }

  if (mDirty && !flush())
    return false;
  U32 pos = mFile.getPosition();
  // At position 8000, a request for 191 bytes gives 8191 <= 8191 and is buffered; one for 192 or
  // more is read directly.
  if (pos + remaining <= blockTail(pos)) {
    if (!fillBuffer(pos))
      return false;
    U32 n = bufferValid() ? minU32(remaining, mBuffTail - mBuffPos + 1) : 0;
    if (n)
      dMemcpy(dst, bufferAt(mBuffPos), n);
    mBuffPos += n;
    if (n < remaining) {
      setStatus(EOS);
      mEOF = true;
      return false;
    }
    return true;
  }

  // The request crosses a block boundary: straight from the file.
  clearBuffer();
  U32 got = 0;
  mFile.read(remaining, reinterpret_cast<char *>(dst), &got);
  copyFileStatus();
  if (!usable(mFile.getStatus()))
    return false;
  if (got < remaining) {
    setStatus(EOS);
    mEOF = true;
    return false;
  }
  return true;
}

bool FileStream::_write(U32 size, const void *buffer)
{
  // A failure is kept until finish, so a later write that succeeds cannot hide it.
  if (writeBytes(size, buffer))
    return true;
  mWriteFailed = true;
  return false;
}

bool FileStream::writeBytes(U32 size, const void *buffer)
{
  if (!(mStreamCaps & StreamWrite)) {
    setStatus(IllegalCall);
    return false;
  }
  if (getStatus() != Ok && getStatus() != EOS)
    return false;
  if (size == 0)
    return true;

  const U8 *src = static_cast<const U8 *>(buffer);
  U32 remaining = size;

  if (bufferValid()) {
    U32 tail = blockTail(mBuffHead);
    U32 n = mBuffPos > tail ? 0 : minU32(remaining, tail - mBuffPos + 1);
    if (n) {
      dMemcpy(bufferAt(mBuffPos), src, n);
      mDirty = true;
    }
    mBuffPos += n;
    src += n;
    remaining -= n;
    if (mBuffPos - 1 > mBuffTail)
      mBuffTail = mBuffPos - 1;
  }
  if (remaining == 0)
    return true;

  if (mDirty && !flush())
    return false;
  U32 pos = mFile.getPosition();
  if (pos + remaining <= blockTail(pos)) {
    // Set before the copy, because bufferAt finds the block through mBuffHead.
    mBuffHead = pos;
    mBuffPos = pos + remaining;
    mBuffTail = mBuffPos - 1;
    dMemcpy(bufferAt(pos), src, remaining);
    mDirty = true;
    return true;
  }

  // The request crosses a block boundary: straight to the file.
  clearBuffer();
  mFile.write(remaining, reinterpret_cast<const char *>(src));
  copyFileStatus();
  return usable(mFile.getStatus());
}

bool FileStream::setPosition(U32 position)
{
  if (bufferValid() && mBuffHead <= position && position <= mBuffTail) {
    // Every buffered position holds a byte, the last one included.
    mBuffPos = position;
    setStatus(Ok);
    return true;
  }
  if (mDirty)
    flush();
  // This also clears mEOF, which belongs to the old position; left set, it would end the next
  // unbuffered read with EOS at once.
  clearBuffer();
  mFile.setPosition(static_cast<S32>(position), true);
  copyFileStatus();
  if (getStatus() == EOS)
    mEOF = true;
  return usable(mFile.getStatus());
}

U32 FileStream::getPosition() const { return bufferValid() ? mBuffPos : mFile.getPosition(); }

U32 FileStream::getStreamSize()
{
  U32 size = mFile.getSize();
  // Dirty bytes may lie past the end of the file: with 100 bytes on disk and a tail of 149, the
  // size is 150.
  if (mDirty && mBuffTail + 1 > size)
    size = mBuffTail + 1;
  return size;
}
