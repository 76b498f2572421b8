/*
 * Passes reads, positions and sizes on to an inner stream; writing through either filter fails.
 * The plain filter uses the inner stream's own position, while the window keeps its own in
 * mCurrOffset and places the inner stream before each read. attachStream comes first, then
 * setStreamOffset picks the window.
 */
#include "core/filterStream.h"

// ---- FilterStream -------------------------------------------------------------

bool FilterStream::_read(U32 size, void *buffer)
{
  Stream *s = getStream();
  if (!s)
    return false;
  bool ok = s->read(size, buffer);
  setStatus(s->getStatus());
  return ok;
}

bool FilterStream::_write(U32, const void *) { return false; }

bool FilterStream::hasCapability(Capability cap) const
{
  Stream *s = inner();
  return s && s->hasCapability(cap);
}

U32 FilterStream::getPosition() const
{
  Stream *s = inner();
  return s ? s->getPosition() : 0;
}

bool FilterStream::setPosition(U32 position)
{
  Stream *s = getStream();
  return s && s->setPosition(position);
}

U32 FilterStream::getStreamSize()
{
  Stream *s = getStream();
  return s ? s->getStreamSize() : 0;
}

// ---- ResizeFilterStream ---------------------------------------------------------

ResizeFilterStream::~ResizeFilterStream() { detachStream(); }

bool ResizeFilterStream::attachStream(Stream *stream)
{
  if (!stream)
    return false;
  mStream = stream;
  mStartOffset = 0;
  mStreamLen = stream->getStreamSize();
  mCurrOffset = 0;
  setStatus(EOS);
  return true;
}

void ResizeFilterStream::detachStream()
{
  mStream = nullptr;
  mStartOffset = 0;
  mStreamLen = 0;
  mCurrOffset = 0;
  setStatus(Closed);
}

bool ResizeFilterStream::setStreamOffset(U32 startOffset, U32 streamLen)
{
  if (!mStream)
    return false;
  U32 size = mStream->getStreamSize();
  // With startOffset below size the subtraction cannot wrap, which adding the two values could.
  // For an inner size of 100 and a start of 40, length 60 passes and 61 fails.
  if (startOffset >= size || streamLen > size - startOffset)
    return false;
  mStartOffset = startOffset;
  mStreamLen = streamLen;
  mCurrOffset = 0;
  setStatus(streamLen ? Ok : EOS);
  return true;
}

bool ResizeFilterStream::hasCapability(Capability cap) const
{
  return mStream && mStream->hasCapability(cap);
}

bool ResizeFilterStream::setPosition(U32 position)
{
  if (!mStream)
    return false;
  if (position < mStreamLen) {
    mCurrOffset = position;
    return true;
  }
  // A position equal to the length also lands here: the window moves to its end and the call
  // returns false.
  mCurrOffset = mStreamLen;
  return false;
}

bool ResizeFilterStream::_read(U32 size, void *buffer)
{
  if (size == 0)
    return true;
  if (getStatus() == Closed || !mStream)
    return false;

  U32 savedPosition = mStream->getPosition();
  if (!mStream->setPosition(mStartOffset + mCurrOffset))
    return false;

  U32 left = mStreamLen - mCurrOffset;
  bool ok = false;
  if (left == 0) {
    setStatus(EOS);
  } else {
    U32 n = size < left ? size : left;
    ok = mStream->read(n, buffer);
    mCurrOffset += n;
    // Taken before the inner stream is moved back, since positioning it can change its status.
    setStatus(mStream->getStatus());
    // In a window of 100 at offset 90, a request for 20 copies 10 bytes, moves to 100 and ends
    // here.
    if (ok && n < size) {
      setStatus(EOS);
      ok = false;
    }
  }
  mStream->setPosition(savedPosition);
  return ok;
}

bool ResizeFilterStream::_write(U32, const void *) { return false; }
