// ScriptStringStack: the interpreter's string stack and argument frames, and
// the space in which native functions write their results and arguments.
//
// One growable buffer holds the strings; `start` is the offset of the current
// string. Results up to ReturnBufferSpace bytes are written at the current
// top, larger ones into a separate buffer.
//
// A top made from an integer (setIntValue, or setFloatValue of an integral
// value that "%g" writes as its digits) keeps that integer until the top
// changes, and its text is written only when something reads it; an
// argument pushed from such a top keeps the integer in its frame, so a
// script callee takes the number and no text is made or read.
#pragma once

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/types.h"

class ScriptStringStack {
public:
  enum {
    MaxStackDepth = 1024,
    MaxArgs = 20,
    ReturnBufferSpace = 512,
    GrowStep = 2048,
  };

  // Never null: an empty text until the first growth.
  char *mBuffer = sNoText;
  U32 mBufferSize = 0;
  const char *mArgV[MaxArgs + 1] = {};
  // A frame is the index of its own start, the top it was pushed on; its
  // arguments are the starts after it.
  U32 mFrameOffsets[MaxStackDepth] = {};
  U32 mNumFrames = 0;
  U32 mArgc = 0;
  U32 mStart = 0;
  // The top's length; unknown only after getReturnBuffer or getArgBuffer
  // handed the top out, or while the top is a pending integer.
  U32 mLen = 0;
  U32 mStartStackSize = 0;
  // Running offset of argument space behind the top; restarts at every exec.
  U32 mFunctionOffset = 0;
  char *mArgBuffer = nullptr;
  U32 mArgBufferSize = 0;
  // An integer whose "%d" text a string is: IntText | its 32 bits, with
  // TextPending while the text is not yet written; 0 for any other text.
  // mTopInt is the top's, mStarts[i].number that of the string at
  // mStarts[i].offset, mArgInts[i] that of mArgV[i]. A pending argument has
  // IntTextRoom bytes kept for its text.
  U64 mTopInt = 0;
  U64 mArgInts[MaxArgs + 1] = {};
  // An argument pushed from an interned name keeps it as IdentText | its
  // address (below 2^48), with neither flag above set.
  static constexpr U64 IntText = U64(1) << 62;
  static constexpr U64 TextPending = U64(1) << 63;
  static constexpr U64 IdentText = U64(1) << 61;
  enum { IntTextRoom = 12 };

  constexpr ScriptStringStack() = default;
  ~ScriptStringStack();
  ScriptStringStack(const ScriptStringStack &) = delete;
  ScriptStringStack &operator=(const ScriptStringStack &) = delete;

  void validateBufferSize(U32 size)
  {
    if (size > mBufferSize)
      growBuffer(size);
  }
  void validateArgBufferSize(U32 size);

  void setIntValue(S32 i) { mTopInt = intText(i) | TextPending; }
  void setFloatValue(F64 v)
  {
    // Integral values below a million are written as their digits.
    S32 whole;
    if (isSmallWhole(v, whole)) {
      mTopInt = intText(whole) | TextPending;
      return;
    }
    setFloatText(v);
  }
  void setStringValue(const char *s);
  // setStringValue(""), with nothing to measure.
  void setEmptyValue()
  {
    mTopInt = 0;
    mLen = 0;
    validateBufferSize(mStart + 2);
    mBuffer[mStart] = 0;
  }
  // As setStringValue, for a text of that length.
  void setStringValue(const char *s, U32 len);
  const char *getStringValue()
  {
    if (mTopInt & TextPending)
      writeTopText();
    return mBuffer + mStart;
  }
  // Where the top lies, its text possibly not written yet: for handing a
  // result on within the interpreter.
  const char *getTopPosition() const { return mBuffer + mStart; }
  // The integer whose "%d" text the top is, when it is one.
  bool getTopInt(S32 &value) const
  {
    value = intOf(mTopInt);
    return (mTopInt & IntText) != 0;
  }
  static bool isIntText(U64 number) { return (number & IntText) != 0; }
  static U64 identText(StringTableEntry name) { return IdentText | reinterpret_cast<uintptr_t>(name); }
  static S32 intOf(U64 number) { return static_cast<S32>(static_cast<U32>(number)); }
  // The top was written from outside (through a returned pointer).
  void forgetTopInt() { mTopInt = 0; }

  // v is a whole number of at most six digits, and not -0: its "%g" text is
  // its "%d" text.
  static bool isSmallWhole(F64 v, S32 &whole)
  {
#if defined(__SSE2__)
    // Out of range and NaN give INT_MIN, which the range test refuses.
    whole = _mm_cvttsd_si32(_mm_set_sd(v));
#else
    if (!(v > -1e6 && v < 1e6))
      return false;
    whole = static_cast<S32>(v);
#endif
    // Equal bits also tell -0 from 0.
    return static_cast<U32>(whole) + 999999u <= 1999998u &&
           std::bit_cast<U64>(static_cast<F64>(whole)) == std::bit_cast<U64>(v);
  }
  // The top empty, as a popped frame leaves it.
  __attribute__((always_inline)) void emptyTop()
  {
    mTopInt = 0;
    mLen = 0;
    if (mBufferSize)
      mBuffer[mStart] = 0;
  }

  char *getReturnBuffer(U32 size);
  char *getArgBuffer(U32 size);
  void clearFunctionOffset() { mFunctionOffset = 0; }

  // The result of a nested run becomes the top at start. A result at the
  // top keeps what the stack knows of it; its length is measured when
  // lengthKnown is false (a native may have written it).
  void takeResult(const char *ret, U32 start, bool lengthKnown)
  {
    if (ret == mBuffer + mStart && mStart == start) {
      if (!lengthKnown && !(mTopInt & IntText))
        measureTop();
      return;
    }
    moveResult(ret, start);
  }

  // The next string is written right after the current one.
  void advance()
  {
    if (!tryAdvance())
      advanceSlow();
  }
  // As advance, with c and a terminator between the two.
  void advanceChar(char c)
  {
    if (!tryAdvanceChar(c))
      advanceCharSlow(c);
  }
  // As advance, advanceChar, push and pushFrame while the stack has room
  // for one more start and frame; false, changing nothing, when it has not.
  bool tryAdvance()
  {
    const U32 starts = mStartStackSize;
    if (starts >= MaxStackDepth)
      return false;
    // What follows joins the earlier string's text; an integer's text is
    // written, and kept for rewindTerminate.
    const U64 top = mTopInt & ~TextPending;
    if (mTopInt)
      dropTopInt();
    const U32 start = mStart;
    mStarts[starts] = {start, top};
    mStartStackSize = starts + 1;
    mStart = start + mLen;
    mLen = 0;
    return true;
  }
  bool tryAdvanceChar(char c)
  {
    const U64 top = mTopInt;
    const U32 start = mStart, starts = mStartStackSize;
    if (starts >= MaxStackDepth)
      return false;
    // Only a NUL keeps an earlier integer's text unwritten: it is written
    // where it lies when it is asked for.
    const U32 end = start + ((top & TextPending) ? U32(IntTextRoom) : mLen);
    if ((top && c) || end + 2 > mBufferSize) {
      advanceCharSlow(c);
      return true;
    }
    char *const buffer = mBuffer;
    mStarts[starts] = {start, top};
    mStartStackSize = starts + 1;
    mTopInt = 0;
    mStart = end + 1;
    mLen = 0;
    buffer[end] = c;
    buffer[end + 1] = 0;
    return true;
  }
  bool tryPush() { return tryAdvanceChar(0); }
  // As setStringValue(name, len) and tryPush, the argument keeping the name
  // (identText).
  bool tryPushIdent(StringTableEntry name, U32 len)
  {
    setStringValue(name, len);
    if (!tryPush())
      return false;
    mStarts[mStartStackSize - 1].number = identText(name);
    return true;
  }
  bool tryPushFrame()
  {
    const U32 frames = mNumFrames, starts = mStartStackSize, start = mStart;
    // Both depths below a power of two: neither has a bit at or above it.
    static_assert((MaxStackDepth & (MaxStackDepth - 1)) == 0);
    if ((frames | starts) >= MaxStackDepth)
      return false;
    if (start + ReturnBufferSpace + 1 > mBufferSize) {
      pushFrameSlow();
      return true;
    }
    // The top's start keeps a pending integer: its text lies within the
    // space the frame leaves, should anything pop back to it.
    mStarts[starts] = {start, mTopInt};
    mFrameOffsets[frames] = starts;
    mNumFrames = frames + 1;
    mStartStackSize = starts + 1;
    mTopInt = 0;
    mStart = start + ReturnBufferSpace;
    return true;
  }
  // Ends an argument.
  void push() { advanceChar(0); }
  // The string top becomes the earlier string joined with what followed.
  void rewind();
  // Restores the earlier string unchanged, an integer's text as that integer.
  void rewindTerminate();
  // Compares the top with the string below ignoring case and drops both.
  bool compare();

  void pushFrame()
  {
    if (!tryPushFrame())
      pushFrameSlow();
  }
  void popFrame()
  {
    mTopInt = 0;
    if (!mNumFrames)
      return;
    mStartStackSize = mFrameOffsets[--mNumFrames];
    mStart = mStarts[mStartStackSize].offset;
    mLen = 0;
  }
  // An entry of the start stack: a string's offset and its integer (as
  // mTopInt).
  struct Start {
    U32 offset;
    U64 number;
  };
  // Pops the innermost frame, leaving the top empty at the frame's start; the
  // number of its arguments (at most MaxArgs). Their starts stay as they were
  // (poppedArg) until the next push.
  U32 popArgFrame()
  {
    const U32 frames = mNumFrames;
    if (!frames) {
      emptyTop();
      return 0;
    }
    mTopInt = 0;
    // The arguments are the starts after the frame's own.
    const U32 frame = mFrameOffsets[frames - 1], starts = mStartStackSize, first = frame + 1;
    const U32 count = starts <= first ? 0 : starts - first < U32(MaxArgs) ? starts - first : U32(MaxArgs);
    const U32 start = mStarts[frame].offset;
    mNumFrames = frames - 1;
    mStartStackSize = frame;
    mStart = start;
    mLen = 0;
    // A frame has its space: pushFrame grew the buffer for it.
    mBuffer[start] = 0;
    return count;
  }
  // Argument i (from 0) of the frame popArgFrame popped last.
  const Start &poppedArg(U32 i) const { return mStarts[mStartStackSize + 1 + i]; }
  // Its text, written first where it is a pending integer's.
  const char *poppedArgText(U32 i) { return startText(mStarts[mStartStackSize + 1 + i]); }
  // Argument i of the innermost frame, not yet popped: its number (as a
  // start's), 0 where the frame has no such argument; its text as
  // poppedArgText's, null where it has none.
  U64 frameArgNumber(U32 i) const
  {
    const U32 at = frameArg(i);
    return at ? mStarts[at].number : 0;
  }
  const char *frameArgText(U32 i)
  {
    const U32 at = frameArg(i);
    return at ? startText(mStarts[at]) : nullptr;
  }
  // Pops the innermost frame into (name, arguments...) and their mArgInts.
  void getArgcArgv(StringTableEntry name, U32 *argc, const char ***argv);
  // As getArgcArgv, leaving the texts of integer arguments unwritten until
  // writeArgText asks for them (before anything else uses the stack).
  void getArgcArgvDeferred(StringTableEntry name, U32 *argc, const char ***argv)
  {
    const U32 count = popArgFrame();
    mArgInts[0] = 0;
    mArgV[0] = name;
    *argv = mArgV;
    *argc = count + 1;
    const Start *from = &poppedArg(0);
    for (U32 i = 0; i < count; ++i) {
      mArgV[i + 1] = mBuffer + from[i].offset;
      mArgInts[i + 1] = from[i].number;
    }
  }
  const char *writeArgText(U32 index)
  {
    if (mArgInts[index] & TextPending)
      writeArgNumber(index);
    return mArgV[index];
  }
  // The bytes that may be read from text on: the rest of the buffer where
  // text lies in it, else 0.
  U32 readableAt(const char *text) const
  {
    const uintptr_t at = reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(mBuffer);
    return at < mBufferSize ? mBufferSize - static_cast<U32>(at) : 0;
  }
  void writeArgTexts(U32 argc)
  {
    for (U32 i = 1; i < argc && i <= MaxArgs; ++i)
      writeArgText(i);
  }

private:
  Start mStarts[MaxStackDepth] = {};
  static inline char sNoText[1] = {};

  void growBuffer(U32 size);
  void setGrowingText(const char *s, U32 len);
  void pushStart(U32 offset)
  {
    if (mStartStackSize < MaxStackDepth)
      mStarts[mStartStackSize++] = {offset, mTopInt};
    else
      startOverflow();
    mTopInt = 0;
  }
  void startOverflow();
  void advanceSlow();
  void advanceCharSlow(char c);
  void pushFrameSlow();
  void writeTopText();
  void writeArgNumber(U32 index);
  static void writeIntText(char *at, S32 value);
  void measureTop();
  void moveResult(const char *ret, U32 start);
  // The top stays as text only.
  void dropTopInt()
  {
    if (mTopInt) {
      if (mTopInt & TextPending)
        writeTopText();
      mTopInt = 0;
    }
  }
  void setFloatText(F64 v);
  // Pops a start, writing the text of a pending integer there.
  void popStart()
  {
    Start &start = mStarts[--mStartStackSize];
    mStart = start.offset;
    startText(start);
  }
  // The start index of argument i of the innermost frame, or 0.
  U32 frameArg(U32 i) const
  {
    if (!mNumFrames)
      return 0;
    const U32 at = mFrameOffsets[mNumFrames - 1] + 1 + i;
    return at < mStartStackSize ? at : 0;
  }
  const char *startText(Start &start)
  {
    if (start.number & TextPending) {
      writeIntText(mBuffer + start.offset, intOf(start.number));
      start.number &= ~TextPending;
    }
    return mBuffer + start.offset;
  }
  static U64 intText(S32 value) { return IntText | static_cast<U32>(value); }
};

extern ScriptStringStack gStringStack;
