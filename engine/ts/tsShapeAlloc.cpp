/*
 * Walks three typed value sections with one cursor each and lays their contents out in a single
 * block, by running the same caller code twice. setRead with clearDest starts a counting pass, in
 * which reserve only adds up bytes; doAlloc then allocates that many, and setRead without
 * clearDest rewinds the cursors for the filling pass. Both passes must make the same requests in
 * the same order, because block offsets come from mSize alone. A failure sticks until the next
 * setRead, so one test after many calls is enough. The writing half is separate and appends to
 * three growing buffers.
 */
#include "ts/tsShapeAlloc.h"

#include <cstdlib>
#include <cstring>

// A negative size counts as an empty section. Without clearDest the block and mSize are kept, so
// filling starts from the zero that doAlloc left.
void TSShapeAlloc::setRead(const S32 *mem32, S32 size32, const S16 *mem16, S32 size16, const S8 *mem8, S32 size8,
                           bool clearDest)
{
  mMem32 = mem32, mMem16 = mem16, mMem8 = mem8;
  mSize32 = size32 < 0 ? 0 : size32, mSize16 = size16 < 0 ? 0 : size16, mSize8 = size8 < 0 ? 0 : size8;
  mIndex32 = mIndex16 = mIndex8 = 0;
  mGuard32 = mGuard16 = mGuard8 = 0;
  mFailed = false;
  mMult = 1;
  if (clearDest) {
    mDest = nullptr;
    mDestSize = 0;
    mSize = 0;
  }
}

S32 TSShapeAlloc::get32()
{
  if (!has32(1)) {
    mFailed = true;
    return 0;
  }
  return mMem32[mIndex32++];
}

S16 TSShapeAlloc::get16()
{
  if (!has16(1)) {
    mFailed = true;
    return 0;
  }
  return mMem16[mIndex16++];
}

S8 TSShapeAlloc::get8()
{
  if (!has8(1)) {
    mFailed = true;
    return 0;
  }
  return mMem8[mIndex8++];
}

F32 TSShapeAlloc::getFloat()
{
  // The section holds the float's bit pattern, so it is moved bit for bit, not converted; a failed
  // read gives 0.0.
  S32 bits = get32();
  F32 f;
  std::memcpy(&f, &bits, 4);
  return f;
}

bool TSShapeAlloc::get32(S32 *dest, S32 n)
{
  // All or nothing: when fewer than n values are left, neither dest nor the cursor changes.
  if (!has32(n)) {
    mFailed = true;
    return false;
  }
  if (n > 0)
    std::memcpy(dest, mMem32 + mIndex32, size_t(n) * 4);
  mIndex32 += n;
  return true;
}

bool TSShapeAlloc::get16(S16 *dest, S32 n)
{
  if (!has16(n)) {
    mFailed = true;
    return false;
  }
  if (n > 0)
    std::memcpy(dest, mMem16 + mIndex16, size_t(n) * 2);
  mIndex16 += n;
  return true;
}

const S32 *TSShapeAlloc::getPointer32(S32 n)
{
  if (!has32(n)) {
    mFailed = true;
    return nullptr;
  }
  const S32 *p = mMem32 + mIndex32;
  mIndex32 += n;
  return p;
}

const S16 *TSShapeAlloc::getPointer16(S32 n)
{
  if (!has16(n)) {
    mFailed = true;
    return nullptr;
  }
  const S16 *p = mMem16 + mIndex16;
  mIndex16 += n;
  return p;
}

const S8 *TSShapeAlloc::getPointer8(S32 n)
{
  if (!has8(n)) {
    mFailed = true;
    return nullptr;
  }
  const S8 *p = mMem8 + mIndex8;
  mIndex8 += n;
  return p;
}

void *TSShapeAlloc::reserve(U32 bytes)
{
  U32 at = mSize;
  mSize += bytes;
  // In the filling pass a request for zero bytes gets the current position, not null, so an empty
  // array does not look like a failure.
  if (!mDest || bytes == 0)
    return mDest ? mDest + at : nullptr;
  // With 16 bytes of room and 12 used, a request for 8 makes 20, so it fails and mSize goes back
  // to 12.
  if (mSize > mDestSize) {
    // The filling pass asked for more than the counting pass measured.
    mFailed = true;
    mSize = at;
    return nullptr;
  }
  return mDest + at;
}

void *TSShapeAlloc::copyToShape32(S32 n, bool returnSource)
{
  const S32 *src = getPointer32(n);
  if (!src)
    return nullptr;
  // Padding ignores the multiplier, so it is added in skip mode too.
  align32();
  void *dst = reserve(U32(n) * 4 * mMult);
  if (mDest && dst && mMult) {
    if (n > 0)
      std::memcpy(dst, src, size_t(n) * 4);
    return dst;
  }
  // In skip mode the filling pass hands back the source: nothing went into the block, yet the
  // caller can still read the values where they lie.
  return returnSource || (mDest && !mMult) ? const_cast<S32 *>(src) : nullptr;
}

void *TSShapeAlloc::copyToShape16(S32 n, bool returnSource)
{
  const S16 *src = getPointer16(n);
  if (!src)
    return nullptr;
  alignTo(2);
  void *dst = reserve(U32(n) * 2 * mMult);
  if (mDest && dst && mMult) {
    if (n > 0)
      std::memcpy(dst, src, size_t(n) * 2);
    return dst;
  }
  return returnSource || (mDest && !mMult) ? const_cast<S16 *>(src) : nullptr;
}

void *TSShapeAlloc::copyToShape8(S32 n, bool returnSource)
{
  const S8 *src = getPointer8(n);
  if (!src)
    return nullptr;
  void *dst = reserve(U32(n) * mMult);
  if (mDest && dst && mMult) {
    if (n > 0)
      std::memcpy(dst, src, size_t(n));
    return dst;
  }
  return returnSource || (mDest && !mMult) ? const_cast<S8 *>(src) : nullptr;
}

void *TSShapeAlloc::allocShape32(S32 n)
{
  // A negative count would become a huge unsigned size, so it is refused before the cast.
  if (n < 0)
    return mFailed = true, nullptr;
  align32();
  return reserve(U32(n) * 4 * mMult);
}
void *TSShapeAlloc::allocShape16(S32 n)
{
  if (n < 0)
    return mFailed = true, nullptr;
  alignTo(2);
  return reserve(U32(n) * 2 * mMult);
}
void *TSShapeAlloc::allocShape8(S32 n) { return n < 0 ? (mFailed = true, nullptr) : reserve(U32(n) * mMult); }

void *TSShapeAlloc::allocObject(U32 size, U32 align)
{
  // Rounds up by division: at 20 with align 8, 27 / 8 * 8 gives 24, so 4 bytes of padding go
  // first.
  U32 padded = (mSize + align - 1) / align * align;
  reserve(padded - mSize);
  return reserve(size);
}

void TSShapeAlloc::align32() { alignTo(4); }

void TSShapeAlloc::alignTo(U32 a)
{
  U32 padded = (mSize + a - 1) / a * a;
  reserve(padded - mSize);
}

void TSShapeAlloc::checkGuard()
{
  get32();
  get16();
  get8();
  mGuard32++, mGuard16++, mGuard8++;
}

void *TSShapeAlloc::doAlloc()
{
  // Mesh objects in the block carry pointers: align the block for them.
  U32 bytes = mSize ? mSize : 1;
  // aligned_alloc wants a multiple of the alignment, so 20 bytes become 32. mDestSize keeps the
  // exact count, so reserve does not hand out the extra bytes.
  mDest = static_cast<U8 *>(std::aligned_alloc(16, (bytes + 15) & ~15u));
  if (mDest)
    std::memset(mDest, 0, bytes);
  mDestSize = mSize;
  mSize = 0;
  return mDest;
}

void TSShapeAlloc::setWrite()
{
  mBuf32.clear(), mBuf16.clear(), mBuf8.clear();
  mSave32 = mSave16 = mSave8 = 0;
}

void TSShapeAlloc::setFloat(F32 v)
{
  S32 bits;
  std::memcpy(&bits, &v, 4);
  mBuf32.push_back(bits);
}

void TSShapeAlloc::copyToBuffer32(const void *src, S32 n)
{
  const S32 *p = static_cast<const S32 *>(src);
  if (n > 0)
    mBuf32.insert(mBuf32.end(), p, p + n);
}

void TSShapeAlloc::copyToBuffer16(const void *src, S32 n)
{
  const S16 *p = static_cast<const S16 *>(src);
  if (n > 0)
    mBuf16.insert(mBuf16.end(), p, p + n);
}

void TSShapeAlloc::copyToBuffer8(const void *src, S32 n)
{
  const S8 *p = static_cast<const S8 *>(src);
  if (n > 0)
    mBuf8.insert(mBuf8.end(), p, p + n);
}

void TSShapeAlloc::setGuard()
{
  // The same running number goes into all three sections, from 0 after setWrite; the narrower ones
  // keep its low bits.
  mBuf32.push_back(mSave32++);
  mBuf16.push_back(S16(mSave16++));
  mBuf8.push_back(S8(mSave8++));
}

void *TSShapeAlloc::copyExternal32(const void *src, S32 n)
{
  if (n < 0 || (n > 0 && !src))
    return mFailed = true, nullptr;
  align32();
  void *dst = reserve(U32(n) * 4 * mMult);
  if (mDest && dst && mMult) {
    if (n > 0)
      std::memcpy(dst, src, size_t(n) * 4);
    return dst;
  }
  // Counting, skip mode and a full block all end here with the caller's own pointer, so a non-null
  // result does not prove that a copy was made.
  return const_cast<void *>(src);
}

void *TSShapeAlloc::copyExternal16(const void *src, S32 n)
{
  if (n < 0 || (n > 0 && !src))
    return mFailed = true, nullptr;
  alignTo(2);
  void *dst = reserve(U32(n) * 2 * mMult);
  if (mDest && dst && mMult) {
    if (n > 0)
      std::memcpy(dst, src, size_t(n) * 2);
    return dst;
  }
  return const_cast<void *>(src);
}
