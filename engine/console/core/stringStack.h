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

#include <cmath>

#include "platform/types.h"

class ScriptStringStack {
public:
  enum {
    MaxStackDepth = 1024,
    MaxArgs = 20,
    ReturnBufferSpace = 512,
    GrowStep = 2048,
  };

  char *mBuffer = nullptr;
  U32 mBufferSize = 0;
  const char *mArgV[MaxArgs + 1] = {};
  U32 mFrameOffsets[MaxStackDepth] = {};
  U32 mStartOffsets[MaxStackDepth] = {};
  U32 mNumFrames = 0;
  U32 mArgc = 0;
  U32 mStart = 0;
  U32 mLen = 0;
  U32 mStartStackSize = 0;
  // Running offset of argument space behind the top; restarts at every exec.
  U32 mFunctionOffset = 0;
  char *mArgBuffer = nullptr;
  U32 mArgBufferSize = 0;
  // An integer whose "%d" text a string is: IntText | its 32 bits, with
  // TextPending while the text is not yet written; 0 for any other text.
  // mTopInt is the top's, mStartInts[i] that of the string at
  // mStartOffsets[i], mArgInts[i] that of mArgV[i]. A pending argument has
  // IntTextRoom bytes kept for its text.
  U64 mTopInt = 0;
  U64 mStartInts[MaxStackDepth] = {};
  U64 mArgInts[MaxArgs + 1] = {};
  static constexpr U64 IntText = U64(1) << 32;
  static constexpr U64 TextPending = U64(1) << 33;
  enum { IntTextRoom = 12 };

  constexpr ScriptStringStack() = default;
  ~ScriptStringStack();
  ScriptStringStack(const ScriptStringStack &) = delete;
  ScriptStringStack &operator=(const ScriptStringStack &) = delete;

  void validateBufferSize(U32 size);
  void validateArgBufferSize(U32 size);

  void setIntValue(S32 i) { mTopInt = intText(i) | TextPending; }
  void setFloatValue(F64 v)
  {
    // Integral values below a million are written as their digits.
    if (v > -1e6 && v < 1e6) {
      S32 whole = static_cast<S32>(v);
      if (static_cast<F64>(whole) == v && (whole || !std::signbit(v))) {
        mTopInt = intText(whole) | TextPending;
        return;
      }
    }
    setFloatText(v);
  }
  void setStringValue(const char *s);
  // As setStringValue, for a text of that length outside the buffer.
  void setStringValue(const char *s, U32 len);
  const char *getStringValue()
  {
    if (mTopInt & TextPending)
      writeTopText();
    return mBuffer ? mBuffer + mStart : "";
  }
  // Where the top lies, its text possibly not written yet: for handing a
  // result on within the interpreter.
  const char *getTopPosition() const { return mBuffer ? mBuffer + mStart : ""; }
  // The integer whose "%d" text the top is, when it is one.
  bool getTopInt(S32 &value) const
  {
    value = intOf(mTopInt);
    return (mTopInt & IntText) != 0;
  }
  static bool isIntText(U64 number) { return (number & IntText) != 0; }
  static S32 intOf(U64 number) { return static_cast<S32>(static_cast<U32>(number)); }
  // The top was written from outside (through a returned pointer).
  void forgetTopInt() { mTopInt = 0; }

  char *getReturnBuffer(U32 size);
  char *getArgBuffer(U32 size);
  void clearFunctionOffset() { mFunctionOffset = 0; }

  // The next string is written right after the current one.
  void advance();
  // As advance, with c and a terminator between the two.
  void advanceChar(char c);
  // Ends an argument.
  void push() { advanceChar(0); }
  // The string top becomes the earlier string joined with what followed.
  void rewind();
  // Restores the earlier string unchanged.
  void rewindTerminate();
  // Compares the top with the string below ignoring case and drops both.
  bool compare();

  void pushFrame();
  void popFrame();
  // Pops the innermost frame into (name, arguments...) and their mArgInts.
  void getArgcArgv(StringTableEntry name, U32 *argc, const char ***argv);
  // As getArgcArgv, leaving the texts of integer arguments unwritten until
  // writeArgText asks for them (before anything else uses the stack).
  void getArgcArgvDeferred(StringTableEntry name, U32 *argc, const char ***argv);
  const char *writeArgText(U32 index);
  void writeArgTexts(U32 argc);

private:
  void pushStart(U32 offset)
  {
    if (mStartStackSize < MaxStackDepth) {
      mStartInts[mStartStackSize] = mTopInt;
      mStartOffsets[mStartStackSize++] = offset;
    } else {
      startOverflow();
    }
    mTopInt = 0;
  }
  void startOverflow();
  void writeTopText();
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
    mStart = mStartOffsets[--mStartStackSize];
    if (mStartInts[mStartStackSize] & TextPending)
      writeStartText();
  }
  void writeStartText();
  static U64 intText(S32 value) { return IntText | static_cast<U32>(value); }
};

extern ScriptStringStack gStringStack;
