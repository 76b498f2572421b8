#include "console/core/stringStack.h"

#include "console/core/console.h"
#include "console/core/scriptNumbers.h"
#include "platform/platform.h"

constinit ScriptStringStack gStringStack;

ScriptStringStack::~ScriptStringStack()
{
  dFree(mBuffer);
  dFree(mArgBuffer);
}

void ScriptStringStack::validateBufferSize(U32 size)
{
  if (size > mBufferSize) {
    // Geometric growth: a string grown by many appends is copied O(log n) times.
    mBufferSize = size + GrowStep + mBufferSize / 2;
    mBuffer = static_cast<char *>(dRealloc(mBuffer, mBufferSize));
  }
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
  validateBufferSize(mStart + 32);
  mLen = ScriptNumbers::formatInt(mBuffer + mStart, intOf(mTopInt));
  mTopInt &= ~TextPending;
}

void ScriptStringStack::setStringValue(const char *s)
{
  if (!s)
    s = "";
  mTopInt = 0;
  mLen = static_cast<U32>(dStrlen(s));
  validateBufferSize(mStart + mLen + 2);
  // The text may already lie in the buffer.
  dMemmove(mBuffer + mStart, s, mLen + 1);
}

void ScriptStringStack::setStringValue(const char *s, U32 len)
{
  mTopInt = 0;
  mLen = len;
  validateBufferSize(mStart + mLen + 2);
  dMemcpy(mBuffer + mStart, s, mLen + 1);
}

char *ScriptStringStack::getReturnBuffer(U32 size)
{
  // The caller writes the new top.
  mTopInt = 0;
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
  mFunctionOffset += size;
  return ret;
}

void ScriptStringStack::startOverflow()
{
  AssertFatal(false, "ScriptStringStack - string stack overflow");
}

void ScriptStringStack::writeStartText()
{
  ScriptNumbers::formatInt(mBuffer + mStart, intOf(mStartInts[mStartStackSize]));
  mStartInts[mStartStackSize] &= ~TextPending;
}

void ScriptStringStack::advance()
{
  // What follows joins the earlier string.
  dropTopInt();
  pushStart(mStart);
  mStart += mLen;
  mLen = 0;
}

void ScriptStringStack::advanceChar(char c)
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
  mBuffer[mStart] = 0;
  popStart();
  mLen = static_cast<U32>(dStrlen(mBuffer + mStart));
}

bool ScriptStringStack::compare()
{
  dropTopInt();
  if (!mStartStackSize)
    return false;
  U32 oldStart = mStart;
  popStart();
  bool equal = !dStricmp(mBuffer + mStart, mBuffer + oldStart);
  mLen = 0;
  mBuffer[mStart] = 0;
  return equal;
}

void ScriptStringStack::pushFrame()
{
  AssertFatal(mNumFrames < MaxStackDepth, "ScriptStringStack - frame stack overflow");
  if (mNumFrames >= MaxStackDepth)
    return;
  // The top's start keeps a pending integer: its text lies within the
  // space the frame leaves, should anything pop back to it.
  mFrameOffsets[mNumFrames++] = mStartStackSize;
  pushStart(mStart);
  mStart += ReturnBufferSpace;
  validateBufferSize(mStart + 1);
}

void ScriptStringStack::popFrame()
{
  mTopInt = 0;
  if (!mNumFrames)
    return;
  mStartStackSize = mFrameOffsets[--mNumFrames];
  mStart = mStartOffsets[mStartStackSize];
  mLen = 0;
}

void ScriptStringStack::getArgcArgvDeferred(StringTableEntry name, U32 *argc, const char ***argv)
{
  U32 argCount = 0;
  if (mNumFrames) {
    U32 first = mFrameOffsets[mNumFrames - 1] + 1;
    argCount = mStartStackSize > first ? mStartStackSize - first : 0;
    if (argCount > MaxArgs)
      argCount = MaxArgs;
    for (U32 i = 0; i < argCount; ++i) {
      mArgV[i + 1] = mBuffer + mStartOffsets[first + i];
      mArgInts[i + 1] = mStartInts[first + i];
    }
  }
  mArgInts[0] = 0;
  mArgV[0] = name;
  *argc = argCount + 1;
  *argv = mArgV;
  popFrame();
  if (mBuffer)
    mBuffer[mStart] = 0;
}

const char *ScriptStringStack::writeArgText(U32 index)
{
  if (mArgInts[index] & TextPending) {
    ScriptNumbers::formatInt(const_cast<char *>(mArgV[index]), intOf(mArgInts[index]));
    mArgInts[index] &= ~TextPending;
  }
  return mArgV[index];
}

void ScriptStringStack::writeArgTexts(U32 argc)
{
  for (U32 i = 1; i < argc && i <= MaxArgs; ++i)
    writeArgText(i);
}

void ScriptStringStack::getArgcArgv(StringTableEntry name, U32 *argc, const char ***argv)
{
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
  dSprintf(ret, 32, "%d", arg);
  return ret;
}
} // namespace Con
