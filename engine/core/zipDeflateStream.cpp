/*
 * Compresses written data on its way to another stream. _write feeds zlib, flushOutput passes each
 * full buffer on, and detachStream drains what zlib still holds before it frees everything. The
 * deflate data is complete only after detaching, so the inner stream must stay usable until then.
 */
#include "core/zipDeflateStream.h"

#include <zlib.h>

#include "platform/platform.h"

ZipSubWStream::~ZipSubWStream() { detachStream(); }

bool ZipSubWStream::attachStream(Stream *stream)
{
  if (!stream)
    return false;
  detachStream();
  mZipStream = new z_stream;
  // Zeroed allocator fields make zlib use its own default allocation functions.
  dMemset(mZipStream, 0, sizeof(z_stream));
  // Negative window bits select raw deflate, without zlib header or checksum trailer.
  if (deflateInit2(mZipStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    delete mZipStream;
    mZipStream = nullptr;
    setStatus(IOError);
    return false;
  }
  mStream = stream;
  mOutputBuffer = new U8[OutputBufferSize];
  mZipStream->next_out = mOutputBuffer;
  mZipStream->avail_out = OutputBufferSize;
  mPosition = 0;
  setStatus(Ok);
  return true;
}

// Writes the filled part of the output buffer and makes it empty again.
bool ZipSubWStream::flushOutput()
{
  U32 n = OutputBufferSize - mZipStream->avail_out;
  bool ok = n == 0 || mStream->write(n, mOutputBuffer);
  mZipStream->next_out = mOutputBuffer;
  mZipStream->avail_out = OutputBufferSize;
  return ok;
}

void ZipSubWStream::detachStream()
{
  if (mZipStream) {
    mZipStream->next_in = nullptr;
    mZipStream->avail_in = 0;
    // Z_FINISH has to be repeated until Z_STREAM_END, since the remaining data may need more than
    // one output buffer. A full buffer is written out and the loop goes on.
    for (;;) {
      int ret = deflate(mZipStream, Z_FINISH);
      if (ret == Z_STREAM_END || (ret != Z_OK && ret != Z_BUF_ERROR))
        break;
      if (mZipStream->avail_out == 0) {
        if (!flushOutput())
          break;
      } else if (ret == Z_BUF_ERROR) {
        break; // room for output and still no progress
      }
    }
    flushOutput();
    deflateEnd(mZipStream);
    delete mZipStream;
    mZipStream = nullptr;
  }
  delete[] mOutputBuffer;
  mOutputBuffer = nullptr;
  mStream = nullptr;
  mPosition = 0;
  setStatus(Closed);
}

bool ZipSubWStream::_read(U32, void *)
{
  setStatus(IllegalCall);
  return false;
}

bool ZipSubWStream::_write(U32 size, const void *buffer)
{
  if (size == 0)
    return true;
  if (getStatus() == Closed || !mZipStream)
    return false;
  mZipStream->next_in = static_cast<Bytef *>(const_cast<void *>(buffer));
  mZipStream->avail_in = size;
  // zlib may keep input inside its own state, so a successful write does not mean that anything
  // has reached the inner stream yet.
  while (mZipStream->avail_in) {
    if (mZipStream->avail_out == 0 && !flushOutput()) {
      setStatus(IOError);
      return false;
    }
    if (deflate(mZipStream, Z_NO_FLUSH) == Z_STREAM_ERROR) {
      setStatus(IOError);
      return false;
    }
  }
  mPosition += size;
  setStatus(Ok);
  return true;
}
