/*
 * Hands frames over by swapping two bitmap pointers under the mutex, so publishing copies no
 * pixels and the reader makes the one copy. mFresh rises in publish and falls after a successful
 * copy; a second publish before a read replaces the waiting frame.
 */
#include "dgl/theoraFrameBuffer.h"

#include "dgl/gBitmap.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"

TheoraFrameBuffer::TheoraFrameBuffer() : mMutex(Mutex::create()) {}

TheoraFrameBuffer::~TheoraFrameBuffer()
{
  free();
  Mutex::destroy(mMutex);
}

void TheoraFrameBuffer::allocate(U32 width, U32 height)
{
  free();
  mBack = new GBitmap(width, height, false, GBitmap::FormatRGB24);
  mFront = new GBitmap(width, height, false, GBitmap::FormatRGB24);
  dMemset(mBack->bits, 0, mBack->byteSize);
  dMemset(mFront->bits, 0, mFront->byteSize);
}

void TheoraFrameBuffer::free()
{
  Mutex::lock(mMutex);
  delete mBack;
  delete mFront;
  mBack = mFront = nullptr;
  mFresh = false;
  Mutex::unlock(mMutex);
}

void TheoraFrameBuffer::publish()
{
  Mutex::lock(mMutex);
  dSwap(mBack, mFront);
  mFresh = true;
  Mutex::unlock(mMutex);
}

bool TheoraFrameBuffer::copyNewFrame(GBitmap &dst)
{
  Mutex::lock(mMutex);
  // A mismatched destination leaves mFresh set, so the frame stays available for a later call.
  const bool copied = mFresh && mFront && dst.bits && dst.byteSize == mFront->byteSize;
  if (copied) {
    dMemcpy(dst.bits, mFront->bits, mFront->byteSize);
    mFresh = false;
  }
  Mutex::unlock(mMutex);
  return copied;
}
