/*
 * Exercises ScriptStringStack, which builds texts and call arguments in one growing buffer. A
 * value is set at the top, then advance or push starts a new top above it; rewinding goes back to
 * the earlier one, and pushFrame marks where the arguments of a call begin. getArgcArgv and its
 * deferred form turn the newest frame into argc and argv and remove it, after which takeResult can
 * put the call's result at the old start. Integers may stay numbers until their text is wanted, so
 * many checks look at both forms. The tests also read the stack's own counters to prove that each
 * operation returns to the right place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "console/core/stringStack.h"

namespace {
struct StringStack : ::testing::Test {
  // Declared before the reference because members are initialised in declaration order, and the
  // reference binds to the object owned here.
  std::unique_ptr<ScriptStringStack> owned = std::make_unique<ScriptStringStack>();
  ScriptStringStack &stack = *owned;

  // One call's frame: PushFrame, then each argument and Push.
  void pushArgs(std::initializer_list<const char *> texts)
  {
    stack.pushFrame();
    for (const char *text : texts) {
      stack.setStringValue(text);
      stack.push();
    }
  }
};

std::string printed(const char *format, F64 value)
{
  // Large enough for both formats used here: "%.17g" needs about 24 characters at most.
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}
} // namespace

TEST_F(StringStack, FloatTopsReadAsTheirGText)
{
  // The values surround the limits of the integer form. 999999 prints the same either way, but
  // "%g" turns 1000000 into "1e+06" and -0.0 into "-0", so those must not be kept as integers.
  const F64 cases[] = {0.0,      -0.0,      1.0,       -1.0,      999999.0, -999999.0, 1000000.0, -1000000.0,
                       999999.5, 0.5,       -0.5,      1e-7,      123456.0, 2147483648.0, -2147483648.0,
                       4294967296.0 + 5, 1e300, -1e300, std::numeric_limits<F64>::infinity(),
                       -std::numeric_limits<F64>::infinity(), std::numeric_limits<F64>::quiet_NaN()};
  for (F64 v : cases) {
    SCOPED_TRACE(printed("%.17g", v));
    stack.setFloatValue(v);
    S32 whole = 0;
    const bool isInt = stack.getTopInt(whole);
    // Only whole values of up to six digits (not -0) keep their integer.
    const bool small = v == std::trunc(v) && std::fabs(v) < 1e6 && !(v == 0 && std::signbit(v));
    EXPECT_EQ(isInt, small);
    if (isInt) {
      EXPECT_EQ(whole, static_cast<S32>(v));
    }
    // The text must match "%g" whether or not the value was kept as an integer.
    EXPECT_EQ(std::string(stack.getStringValue()), printed("%g", v));
  }
}

TEST_F(StringStack, AnIntegerRestoredUnderATextStaysThatInteger)
{
  // Advanced over and restored, an integer top is its text and its number
  // again; joined, or advanced over with a character, it is text only.
  struct Case {
    const char *name;
    bool join, withChar;
    const char *text;
    bool isInt;
  } cases[] = {{"restored", false, false, "-42", true},
               {"joined", true, false, "-42x", false},
               {"restored after a character", false, true, "-42,", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    stack.setIntValue(-42);
    if (c.withChar)
      stack.advanceChar(',');
    else
      stack.advance();
    stack.setStringValue("x");
    // rewind keeps the upper text and joins it to the lower one, giving "-42x". rewindTerminate
    // drops the "x" and leaves the lower value as it was.
    if (c.join)
      stack.rewind();
    else
      stack.rewindTerminate();
    S32 whole = 0;
    EXPECT_EQ(stack.getTopInt(whole), c.isInt);
    if (c.isInt) {
      EXPECT_EQ(whole, -42);
    }
    EXPECT_EQ(std::string(stack.getStringValue()), c.text);
    stack.setStringValue("");
  }
}

TEST_F(StringStack, TextsOfEveryShortLengthAreCopiedWholeAndMeasured)
{
  std::string text;
  for (U32 len = 0; len < 40; ++len) {
    SCOPED_TRACE(len);
    stack.setStringValue(text.c_str());
    EXPECT_EQ(stack.mLen, len);
    EXPECT_EQ(std::string(stack.getStringValue()), text);
    // The text grows only after the checks, so its length equals len at the start of each pass.
    text += static_cast<char>('a' + len % 26);
  }
}

TEST_F(StringStack, TextFromWithinTheBufferMovesIntoTheTop)
{
  // The top made from a text that starts a little after it, overlapping it.
  const std::string longText(100, 'x');
  // Small shifts with longer texts make source and target overlap. With shift 3 and len 5 the top
  // is "ABCDEFGH" and the text moved down is "DEFGH"; with shift 40 the source lies beyond the end
  // of the moved text.
  for (U32 shift : {1u, 3u, 7u, 15u, 40u}) {
    for (U32 len : {2u, 5u, 9u, 16u, 30u}) {
      SCOPED_TRACE(std::to_string(shift) + "/" + std::to_string(len));
      std::string text;
      for (U32 i = 0; i < shift + len; ++i)
        text += static_cast<char>('A' + i % 26);
      stack.setStringValue(text.c_str());
      const char *inside = stack.getStringValue() + shift;
      // Copied out first, because the move overwrites the memory that inside points to.
      const std::string expected(inside);
      stack.setStringValue(inside);
      EXPECT_EQ(std::string(stack.getStringValue()), expected);
      EXPECT_EQ(stack.mLen, len);
    }
  }
  stack.setStringValue(longText.c_str(), 100);
  EXPECT_EQ(std::string(stack.getStringValue()), longText);
}

TEST_F(StringStack, FramesGiveArgumentsAndEndEmptyAtTheirStart)
{
  stack.setStringValue("before");
  stack.advance();
  // These two values describe the stack before the frame. Both must come back once the arguments
  // have been taken.
  const U32 start = stack.mStart, starts = stack.mStartStackSize;

  // An integer argument keeps its number; its text is written when asked.
  stack.pushFrame();
  stack.setStringValue("text");
  stack.push();
  stack.setIntValue(-123456789);
  stack.push();
  stack.setFloatValue(42.0);
  stack.push();
  stack.setStringValue("");
  stack.push();
  U32 argc = 0;
  const char **argv = nullptr;
  // The count is 5 because the function name takes argv[0]. mArgInts uses the same indexes as
  // argv, so the first argument is at 1 in both.
  stack.getArgcArgvDeferred("fn", &argc, &argv);
  ASSERT_EQ(argc, 5u);
  EXPECT_STREQ(argv[0], "fn");
  EXPECT_STREQ(argv[1], "text");
  EXPECT_FALSE(ScriptStringStack::isIntText(stack.mArgInts[1]));
  EXPECT_EQ(ScriptStringStack::intOf(stack.mArgInts[2]), -123456789);
  // 42.0 was pushed as a float, but as a small whole number it is held as an integer.
  EXPECT_EQ(ScriptStringStack::intOf(stack.mArgInts[3]), 42);
  // Writes the text of one argument only. writeArgTexts below covers those still left as numbers.
  EXPECT_STREQ(stack.writeArgText(2), "-123456789");
  EXPECT_STREQ(argv[2], "-123456789");
  stack.writeArgTexts(argc);
  EXPECT_STREQ(argv[3], "42");
  EXPECT_STREQ(argv[4], "");
  EXPECT_EQ(stack.mStart, start);
  EXPECT_EQ(stack.mStartStackSize, starts);
  EXPECT_EQ(stack.mNumFrames, 0u);
  EXPECT_STREQ(stack.getStringValue(), "");

  // A frame without arguments, and one with more than argv holds.
  stack.pushFrame();
  stack.getArgcArgv("none", &argc, &argv);
  EXPECT_EQ(argc, 1u);
  EXPECT_STREQ(argv[0], "none");
  stack.pushFrame();
  // Pushes five more than argv can hold. The count is then limited to MaxArgs plus the name, and
  // the last entry kept is number MaxArgs - 1, as the values start at 0.
  for (S32 i = 0; i < ScriptStringStack::MaxArgs + 5; ++i) {
    stack.setIntValue(i);
    stack.push();
  }
  stack.getArgcArgv("many", &argc, &argv);
  ASSERT_EQ(argc, static_cast<U32>(ScriptStringStack::MaxArgs) + 1);
  EXPECT_STREQ(argv[ScriptStringStack::MaxArgs], std::to_string(ScriptStringStack::MaxArgs - 1).c_str());
  // The surplus arguments are removed from the stack as well, although argv does not show them.
  EXPECT_EQ(stack.mStartStackSize, starts);

  // The top is empty, so joining it to the text below gives back just "before".
  stack.rewind();
  EXPECT_STREQ(stack.getStringValue(), "before");
}

TEST_F(StringStack, NestedFramesSurviveTheBufferGrowing)
{
  // Long arguments in nested frames: the buffer grows between pushes.
  const std::string outer(3000, 'o'), inner(5000, 'i');
  pushArgs({"a", outer.c_str()});
  pushArgs({inner.c_str(), "b"});
  stack.setIntValue(7);
  stack.push();
  U32 argc = 0;
  const char **argv = nullptr;
  // Takes only the inner frame. The outer one, with "a" and the long text, stays open beneath it.
  stack.getArgcArgv("inner", &argc, &argv);
  ASSERT_EQ(argc, 4u);
  EXPECT_EQ(std::string(argv[1]), inner);
  EXPECT_STREQ(argv[2], "b");
  EXPECT_STREQ(argv[3], "7");

  // The inner call's result replaces its frame; the outer call takes it.
  stack.setStringValue("result");
  // The inner frame is gone, so this push adds a third argument to the outer call.
  stack.push();
  stack.getArgcArgv("outer", &argc, &argv);
  ASSERT_EQ(argc, 4u);
  EXPECT_STREQ(argv[1], "a");
  EXPECT_EQ(std::string(argv[2]), outer);
  EXPECT_STREQ(argv[3], "result");
}

TEST_F(StringStack, TakenResultsBecomeTheTopAtTheFrameStart)
{
  stack.setStringValue("x");
  stack.advance();
  // Every takeResult below is given this position, so each result replaces the one before it and
  // "x" stays untouched underneath.
  const U32 start = stack.mStart;
  U32 argc = 0;
  const char **argv = nullptr;

  // A result from outside, one left at the top, one elsewhere in the buffer.
  pushArgs({"arg"});
  stack.getArgcArgvDeferred("f", &argc, &argv);
  stack.takeResult("outside", start, true);
  EXPECT_STREQ(stack.getStringValue(), "outside");
  EXPECT_EQ(stack.mLen, 7u);

  pushArgs({"arg"});
  stack.getArgcArgvDeferred("f", &argc, &argv);
  // The text is written straight into the top without telling the stack its length. takeResult has
  // to measure it, hence the check for 6.
  char *top = stack.getReturnBuffer(16);
  std::snprintf(top, 16, "native");
  stack.takeResult(top, start, false);
  EXPECT_STREQ(stack.getStringValue(), "native");
  EXPECT_EQ(stack.mLen, 6u);

  pushArgs({"argument text"});
  stack.getArgcArgvDeferred("f", &argc, &argv);
  // The source lies in the buffer where the removed frame was, so the text has to be moved down to
  // the start without being damaged.
  stack.takeResult(argv[1], start, false);
  EXPECT_STREQ(stack.getStringValue(), "argument text");
  EXPECT_EQ(stack.mLen, 13u);

  // A pending integer at the top stays one.
  pushArgs({});
  stack.getArgcArgvDeferred("f", &argc, &argv);
  stack.setIntValue(99);
  stack.takeResult(stack.getTopPosition(), start, true);
  S32 value = 0;
  EXPECT_TRUE(stack.getTopInt(value));
  EXPECT_EQ(value, 99);
  stack.takeResult(nullptr, start, true);
  EXPECT_STREQ(stack.getStringValue(), "");

  stack.setStringValue("y");
  // Joining gives "xy" only if none of the results above moved the start or overwrote the "x".
  stack.rewind();
  EXPECT_STREQ(stack.getStringValue(), "xy");
}

TEST_F(StringStack, AFullStackRefusesWithoutChange)
{
  // Each kind of start fills the stack; the last room is taken by each in turn.
  for (S32 i = 0; i + 1 < ScriptStringStack::MaxStackDepth; ++i) {
    stack.setIntValue(i);
    ASSERT_TRUE(i % 2 ? stack.tryPush() : stack.tryPushFrame());
  }
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    stack.setStringValue("last");
    const U32 start = stack.mStart, starts = stack.mStartStackSize, frames = stack.mNumFrames;
    // Exactly one place is left on each pass, which also shows that the previous pass undid its
    // step completely.
    ASSERT_EQ(starts + 1, static_cast<U32>(ScriptStringStack::MaxStackDepth));
    const bool took = kind == 0   ? stack.tryAdvance()
                      : kind == 1 ? stack.tryAdvanceChar('_')
                      : kind == 2 ? stack.tryPush()
                                  : stack.tryPushFrame();
    ASSERT_TRUE(took);
    stack.setStringValue("over");
    const U32 fullStart = stack.mStart, fullFrames = stack.mNumFrames;
    // A refused call must leave the start, the depth, the frame count and the top text alone, so
    // all four are compared after the attempts.
    EXPECT_FALSE(stack.tryAdvance());
    EXPECT_FALSE(stack.tryAdvanceChar('_'));
    EXPECT_FALSE(stack.tryPush());
    EXPECT_FALSE(stack.tryPushFrame());
    EXPECT_EQ(stack.mStart, fullStart);
    EXPECT_EQ(stack.mStartStackSize, static_cast<U32>(ScriptStringStack::MaxStackDepth));
    EXPECT_EQ(stack.mNumFrames, fullFrames);
    EXPECT_STREQ(stack.getStringValue(), "over");
    // Back to where the kind started.
    if (kind == 3) {
      // A frame has its own undo, since it also raises mNumFrames. The other three kinds add just
      // a start, which rewindTerminate removes along with "over".
      stack.popFrame();
    } else {
      stack.rewindTerminate();
    }
    EXPECT_EQ(stack.mStart, start);
    EXPECT_EQ(stack.mStartStackSize, starts);
    EXPECT_EQ(stack.mNumFrames, frames);
  }
}
