// TSShapeAlloc: walks the 32-, 16- and 8-bit sections of a shape file's
// memory buffer in parallel while the shape is assembled, and measures
// (counting pass) or fills (filling pass) the shape's single memory block.
// Every read is checked against its section: a read past the end marks the
// walk failed and yields zeros, so a truncated or lying file is refused
// instead of read out of bounds. The writing side builds the three sections.
#pragma once

#include <vector>

#include "math/mPoint.h"
#include "platform/types.h"

class TSShapeAlloc {
public:
  // ---- reading ----
  void setRead(const S32 *mem32, S32 size32, const S16 *mem16, S32 size16, const S8 *mem8, S32 size8,
               bool clearDest);
  bool failed() const { return mFailed; }
  void fail() { mFailed = true; }
  bool counting() const { return mDest == nullptr; }

  S32 get32();
  S16 get16();
  S8 get8();
  F32 getFloat();
  // Three floats in order (x, y, z).
  Point3F getPoint()
  {
    F32 x = getFloat();
    F32 y = getFloat();
    F32 z = getFloat();
    return Point3F(x, y, z);
  }
  // Copies n values out of a section (not into the shape).
  bool get32(S32 *dest, S32 n);
  bool get16(S16 *dest, S32 n);
  // True when n values of the width are left in the section.
  bool has32(S32 n) const { return n >= 0 && n <= mSize32 - mIndex32; }
  bool has16(S32 n) const { return n >= 0 && n <= mSize16 - mIndex16; }
  bool has8(S32 n) const { return n >= 0 && n <= mSize8 - mIndex8; }

  // Current cursor, then the cursor moves by n (null when fewer are left).
  const S32 *getPointer32(S32 n);
  const S16 *getPointer16(S32 n);
  const S8 *getPointer8(S32 n);

  // Copies n values into the shape block (filling pass) and returns where
  // they went; in the counting pass returns the source when returnSource,
  // else null. The size grows by n x width x multiplier.
  void *copyToShape32(S32 n, bool returnSource = false);
  void *copyToShape16(S32 n, bool returnSource = false);
  void *copyToShape8(S32 n, bool returnSource = false);
  // Reserves room for n values (null in the counting pass).
  void *allocShape32(S32 n);
  void *allocShape16(S32 n);
  void *allocShape8(S32 n);
  // Reserves room for one object of the size and alignment, whatever the
  // multiplier: mesh objects are kept even for skipped meshes.
  void *allocObject(U32 size, U32 align);
  // Copies n 32- or 16-bit values from elsewhere (a parent mesh's data)
  // into the block; in the counting pass returns src.
  void *copyExternal32(const void *src, S32 n);
  void *copyExternal16(const void *src, S32 n);
  void align32();

  // One guard from each section.
  void checkGuard();
  // Allocates the counted block (owned by the caller, dFree) and resets the size.
  void *doAlloc();
  U32 getSize() const { return mSize; }

  void setSkipMode(bool skip) { mMult = skip ? 0 : 1; }
  bool getSkipMode() const { return mMult == 0; }

  // ---- writing ----
  void setWrite();
  void set32(S32 v) { mBuf32.push_back(v); }
  void setFloat(F32 v);
  void set16(S16 v) { mBuf16.push_back(v); }
  void set8(S8 v) { mBuf8.push_back(v); }
  void copyToBuffer32(const void *src, S32 n);
  void copyToBuffer16(const void *src, S32 n);
  void copyToBuffer8(const void *src, S32 n);
  void setGuard();
  const std::vector<S32> &buffer32() const { return mBuf32; }
  const std::vector<S16> &buffer16() const { return mBuf16; }
  const std::vector<S8> &buffer8() const { return mBuf8; }

private:
  void *reserve(U32 bytes);
  void alignTo(U32 a);

  const S32 *mMem32 = nullptr;
  const S16 *mMem16 = nullptr;
  const S8 *mMem8 = nullptr;
  S32 mSize32 = 0, mSize16 = 0, mSize8 = 0;
  S32 mIndex32 = 0, mIndex16 = 0, mIndex8 = 0;
  S32 mGuard32 = 0, mGuard16 = 0, mGuard8 = 0;
  bool mFailed = false;

  U8 *mDest = nullptr;  // block being filled, null while counting
  U32 mDestSize = 0;    // room of the block being filled
  U32 mSize = 0;
  U32 mMult = 1;

  std::vector<S32> mBuf32;
  std::vector<S16> mBuf16;
  std::vector<S8> mBuf8;
  S32 mSave32 = 0, mSave16 = 0, mSave8 = 0;
};
