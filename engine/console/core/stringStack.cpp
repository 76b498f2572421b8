/*
 * Holds the interpreter's strings one behind another in a single growable buffer, with a stack of
 * start offsets to return to earlier ones. The inline methods of the class do the common work; the
 * slow paths here take over when the buffer must grow, a stack is full or an integer's text has to
 * be written. They all share mStart, mLen and mTopInt, so a pending integer must be written or
 * saved with its start before the top moves. The Con functions give native code space in the same
 * buffer.
 */
#include "console/core/stringStack.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/scriptNumbers.h"
#include "console/core/textMove.h"
#include "platform/platform.h"

constinit ScriptStringStack gStringStack;

ScriptStringStack::~ScriptStringStack()
{
  // With size 0, mBuffer still points to the static empty text, which must not be freed.
  if (mBufferSize)
    dFree(mBuffer);
  dFree(mArgBuffer);
}

// The buffer may move here, so pointers into it do not survive; setGrowingText and moveResult
// carry an offset across instead. A first request for 34 bytes allocates 2082.
void ScriptStringStack::growBuffer(U32 size)
{
  // Geometric growth: a string grown by many appends is copied O(log n) times.
  char *old = mBufferSize ? mBuffer : nullptr;
  mBufferSize = size + GrowStep + mBufferSize / 2;
  mBuffer = static_cast<char *>(dRealloc(old, mBufferSize));
  if (!old)
    mBuffer[0] = 0;
}

void ScriptStringStack::validateArgBufferSize(U32 size)
{
  if (size > mArgBufferSize) {
    mArgBufferSize = size + GrowStep + mArgBufferSize / 2;
    mArgBuffer = static_cast<char *>(dRealloc(mArgBuffer, mArgBufferSize));
  }
}

void ScriptStringStack::setFloatText(F64 v)
{
  mTopInt = 0;
  validateBufferSize(mStart + 32);
  mLen = ScriptNumbers::formatFloat(mBuffer + mStart, v);
}

void ScriptStringStack::writeTopText()
{
  // mLen is unknown while the integer is pending and becomes valid here. IntText stays set, so the
  // number can still be taken without reading the text.
  validateBufferSize(mStart + 32);
  mLen = ScriptNumbers::formatInt(mBuffer + mStart, intOf(mTopInt));
  mTopInt &= ~TextPending;
}

void ScriptStringStack::setStringValue(const char *s)
{
  if (!s)
    s = "";
  // A tail call: only s lives across the measuring.
  setStringValue(s, static_cast<U32>(std::strlen(s)));
}

__attribute__((noinline)) void ScriptStringStack::setStringValue(const char *s, U32 len)
{
  mTopInt = 0;
  mLen = len;
  // The two spare bytes let a following advanceChar place its character and terminator without
  // growing.
  if (mStart + len + 2 > mBufferSize)
    setGrowingText(s, len);
  else
    moveText(mBuffer + mStart, s, len + 1);
}

void ScriptStringStack::setGrowingText(const char *s, U32 len)
{
  // The text may already lie in the buffer, and then moves with it.
  const uintptr_t at = reinterpret_cast<uintptr_t>(s) - reinterpret_cast<uintptr_t>(mBuffer);
  // The unsigned difference wraps to a huge value for a pointer below the buffer, so one
  // comparison tests both ends. It has to be made before growBuffer changes the address and size.
  const bool inBuffer = at < mBufferSize;
  growBuffer(mStart + len + 2);
  if (inBuffer)
    s = mBuffer + at;
  moveText(mBuffer + mStart, s, len + 1);
}

char *ScriptStringStack::getReturnBuffer(U32 size)
{
  // The caller writes the new top.
  mTopInt = 0;
  // A large result lies outside the string buffer, and the next large request reuses the same
  // space.
  if (size > ReturnBufferSpace) {
    validateArgBufferSize(size);
    return mArgBuffer;
  }
  validateBufferSize(mStart + size);
  return mBuffer + mStart;
}

char *ScriptStringStack::getArgBuffer(U32 size)
{
  // The first such space is the top itself.
  mTopInt = 0;
  validateBufferSize(mStart + mFunctionOffset + size);
  char *ret = mBuffer + mStart + mFunctionOffset;
  // Successive requests lie side by side: three of 32 bytes start 0, 32 and 64 bytes behind the
  // top, until clearFunctionOffset starts over.
  mFunctionOffset += size;
  return ret;
}

void ScriptStringStack::measureTop() { mLen = static_cast<U32>(dStrlen(mBuffer + mStart)); }

void ScriptStringStack::moveResult(const char *ret, U32 start)
{
  if (!ret)
    ret = "";
  // A result already in place needs at most its length measured. One at the top but bound for
  // another start must have its pending text written before mTopInt is cleared.
  if (ret == mBuffer + mStart) {
    if (mStart == start) {
      if (!(mTopInt & IntText))
        measureTop();
      return;
    }
    ret = getStringValue();
  }
  mTopInt = 0;
  const uintptr_t at = reinterpret_cast<uintptr_t>(ret) - reinterpret_cast<uintptr_t>(mBuffer);
  const bool inBuffer = at < mBufferSize;
  const U32 len = static_cast<U32>(dStrlen(ret));
  mStart = start;
  validateBufferSize(start + len + 2);
  if (inBuffer)
    ret = mBuffer + at;
  // Source and target may overlap when a result moves a short way down the buffer.
  dMemmove(mBuffer + start, ret, len + 1);
  mLen = len;
}

void ScriptStringStack::startOverflow()
{
  AssertFatal(false, "ScriptStringStack - string stack overflow");
}

void ScriptStringStack::advanceSlow()
{
  // What follows joins the earlier string; an integer's text is written.
  const U64 top = mTopInt & ~TextPending;
  // Writing the text first gives mLen its real value, which places the next string directly behind
  // the digits.
  dropTopInt();
  mTopInt = top;
  pushStart(mStart);
  mStart += mLen;
  mLen = 0;
}

void ScriptStringStack::advanceCharSlow(char c)
{
  U32 room = mLen;
  if (mTopInt) {
    if (c) {
      // Only a NUL keeps the earlier string's text as it was.
      dropTopInt();
      room = mLen;
    } else if (mTopInt & TextPending) {
      // An integer's text is written where it lies when it is asked for.
      room = IntTextRoom;
    }
  }
  // A pending 42 at offset 100 followed by a NUL keeps 12 bytes: the NUL goes to 112 and the next
  // string starts at 113. pushStart saves the integer with offset 100.
  pushStart(mStart);
  mStart += room;
  validateBufferSize(mStart + 2);
  mBuffer[mStart] = c;
  mBuffer[mStart + 1] = 0;
  mStart += 1;
  mLen = 0;
}

void ScriptStringStack::rewind()
{
  // The top's digits must be in the buffer before mStart moves back, as they become the tail of
  // the joined text: "ab", advance and "12" give "ab12".
  dropTopInt();
  if (!mStartStackSize)
    return;
  popStart();
  mLen = static_cast<U32>(dStrlen(mBuffer + mStart));
}

void ScriptStringStack::rewindTerminate()
{
  mTopInt = 0;
  if (!mStartStackSize)
    return;
  validateBufferSize(mStart + 1);
  // After a plain advance the later text has overwritten the earlier string's terminator, so it is
  // put back here.
  mBuffer[mStart] = 0;
  popStart();
  mLen = static_cast<U32>(dStrlen(mBuffer + mStart));
  // popStart has lowered the count, so this index is the entry just popped. A kept name carries no
  // IntText and is not restored.
  const U64 number = mStarts[mStartStackSize].number;
  if (number & IntText)
    mTopInt = number & ~TextPending;
}

bool ScriptStringStack::compare()
{
  dropTopInt();
  if (!mStartStackSize)
    return false;
  U32 oldStart = mStart;
  // Besides moving the top down, this writes the lower string's pending integer, so both sides are
  // text when compared.
  popStart();
  bool equal = !dStricmp(mBuffer + mStart, mBuffer + oldStart);
  mLen = 0;
  mBuffer[mStart] = 0;
  return equal;
}

void ScriptStringStack::pushFrameSlow()
{
  AssertFatal(mNumFrames < MaxStackDepth, "ScriptStringStack - frame stack overflow");
  if (mNumFrames >= MaxStackDepth)
    return;
  // The frame records the index of its own start, taken before pushStart adds it. Pushed at offset
  // 40, its arguments begin at 552.
  mFrameOffsets[mNumFrames++] = mStartStackSize;
  pushStart(mStart);
  mStart += ReturnBufferSpace;
  validateBufferSize(mStart + 1);
}

void ScriptStringStack::writeArgNumber(U32 index)
{
  // Dropping const is possible because a pending argument points into the string buffer, where
  // IntTextRoom bytes were kept for it.
  ScriptNumbers::formatInt(const_cast<char *>(mArgV[index]), intOf(mArgInts[index]));
  mArgInts[index] &= ~TextPending;
}

void ScriptStringStack::writeIntText(char *at, S32 value) { ScriptNumbers::formatInt(at, value); }

void ScriptStringStack::getArgcArgv(StringTableEntry name, U32 *argc, const char ***argv)
{
  // The integer texts are written at once, since the caller gets plain pointers and could not tell
  // a pending one.
  getArgcArgvDeferred(name, argc, argv);
  writeArgTexts(*argc);
}

namespace Con {
char *getReturnBuffer(U32 bufferSize) { return gStringStack.getReturnBuffer(bufferSize); }
char *getArgBuffer(U32 bufferSize) { return gStringStack.getArgBuffer(bufferSize); }
char *getFloatArg(F64 arg)
{
  char *ret = getArgBuffer(32);
  dSprintf(ret, 32, "%g", arg);
  return ret;
}
char *getIntArg(S32 arg)
{
  char *ret = getArgBuffer(32);
  ScriptNumbers::formatInt(ret, arg);
  return ret;
}
} // namespace Con
