/*
 * Calls the math script functions by name with string arguments, as a script would, and checks the
 * text they return. Exact results go through a table of calls and expected strings; results that
 * carry rounding are parsed back into numbers and compared within a tolerance. The random test
 * changes the global generator, so it holds a guard that restores the state on exit.
 */
#include "mathTestUtil.h"

#include <set>

namespace {

// The first entry of call is the function name, the rest are its arguments. The expected text is
// matched character for character, so it also fixes the number format, such as 3.14159 for pi.
struct TextCase {
  std::vector<const char *> call;
  const char *expected;
};

void checkTexts(const std::vector<TextCase> &cases)
{
  for (const TextCase &c : cases) {
    // The label repeats the call, for example VectorAdd "1 2 3" "4 5 6", so a failure shows which
    // row broke.
    std::string what = c.call[0];
    for (size_t i = 1; i < c.call.size(); i++)
      what += std::string(" \"") + c.call[i] + "\"";
    EXPECT_EQ(callScript(c.call), c.expected) << what;
  }
}

void expectNumbersNear(const std::string &text, const std::vector<F32> &expected, F32 tol = 1e-4f)
{
  std::vector<F32> got = parseNumbers(text);
  // Stops this helper before the loop could index past the shorter list; the calling test still
  // goes on.
  ASSERT_EQ(got.size(), expected.size()) << text;
  for (size_t i = 0; i < got.size(); i++)
    EXPECT_NEAR(got[i], expected[i], tol) << text << " number " << i;
}

} // namespace

TEST(MathScript, VectorFunctions)
{
  checkTexts({
    {{"VectorAdd", "1 2 3", "4 5 6"}, "5 7 9"},
    {{"VectorSub", "1 2 3", "4 6 8"}, "-3 -4 -5"},
    {{"VectorScale", "1 2 3", "2"}, "2 4 6"},
    {{"VectorNormalize", "0 0 0"}, "0 0 0"},
    {{"VectorNormalize", "3 0 4"}, "0.6 0 0.8"},
    {{"VectorDot", "1 2 3", "4 5 6"}, "32"},
    {{"VectorCross", "1 0 0", "0 1 0"}, "0 0 1"},
    {{"VectorDist", "0 0 0", "3 4 0"}, "5"},
    {{"VectorDistSquare", "1 1 1", "4 5 1"}, "25"},
    {{"VectorLen", "3 4"}, "5"}, // missing numbers read as 0
    {{"VectorLenSquare", "1 2 2"}, "9"},
    {{"VectorAdd", "one two", "1 1 1"}, "1 1 1"},
    {{"VectorOrthoBasis", "0 0 1 0"}, "1 0 0 0 1 0 0 0 1"},
    {{"getBoxCenter", "0 0 0 2 4 6"}, "1 2 3"},
  });
  // A quarter turn about z (radians): columns are the images of x, y, z.
  expectNumbersNear(callScript({"VectorOrthoBasis", "0 0 1 1.5707963"}), {0, -1, 0, 1, 0, 0, 0, 0, 1});
}

TEST(MathScript, MatrixFunctions)
{
  // A transform is written as position, axis and angle. MatrixCreate takes the angle in degrees
  // but returns radians, hence 180 in and 3.14159 out. MatrixMulPoint adds the position,
  // MatrixMulVector leaves it out.
  checkTexts({
    {{"MatrixCreate", "1 2 3", "0 0 1 180"}, "1 2 3 0 0 1 3.14159"},
    {{"MatrixCreateFromEuler", "0 0 0"}, "0 0 0 1 0 0 0"},
    {{"MatrixMulPoint", "1 2 3 0 0 1 0", "1 1 1"}, "2 3 4"},
    {{"MatrixMulVector", "1 2 3 0 0 1 0", "1 1 1"}, "1 1 1"},
  });
  // A positive Euler angle about z comes back as a positive angle about the opposite axis, so the
  // two notations turn in opposite directions.
  expectNumbersNear(callScript({"MatrixCreateFromEuler", "0 0 1.5"}), {0, 0, 0, 0, 0, -1, 1.5f});
  // The turn takes (1, 0, 0) to (0, -1, 0), and the position (1, 2, 3) then gives (1, 1, 3).
  expectNumbersNear(callScript({"MatrixMulPoint", "1 2 3 0 0 1 1.5707963", "1 0 0"}), {1, 1, 3});
  expectNumbersNear(callScript({"MatrixMulVector", "1 2 3 0 0 1 1.5707963", "1 0 0"}), {0, -1, 0});

  // A . B: B (a step along x) applies first, then A's quarter turn.
  expectNumbersNear(callScript({"MatrixMultiply", "0 0 0 0 0 1 1.5707963", "1 0 0 0 0 1 0"}),
                    {0, -1, 0, 0, 0, 1, 1.5707963f});
  // With the order swapped the turn applies first, so the step stays along x.
  expectNumbersNear(callScript({"MatrixMultiply", "1 0 0 0 0 1 0", "0 0 0 0 0 1 1.5707963"}),
                    {1, 0, 0, 0, 0, 1, 1.5707963f});
  // No rotation at all: a zero angle about x.
  expectNumbersNear(callScript({"MatrixMultiply", "1 2 3", "4 5 6"}), {5, 7, 9, 1, 0, 0, 0});
}

TEST(MathScript, ScalarFunctions)
{
  // mFloatLength with -1 or 12 digits falls back to nine decimals, which shows the F32 nearest to
  // 3.14159. mAtan takes two arguments to keep the quadrant: 1 and -1 give three quarters of pi.
  checkTexts({
    {{"mFloor", "-1.5"}, "-2"},
    {{"mCeil", "1.2"}, "2"},
    {{"mFloatLength", "3.14159", "2"}, "3.14"},
    {{"mFloatLength", "3.14159", "0"}, "3"},
    {{"mFloatLength", "3.14159", "-1"}, "3.141590118"},
    {{"mFloatLength", "3.14159", "12"}, "3.141590118"},
    {{"mAbs", "-3.5"}, "3.5"},
    {{"mSqrt", "16"}, "4"},
    {{"mPow", "2", "10"}, "1024"},
    {{"mLog", "1"}, "0"},
    {{"mLog", "0"}, "-inf"},
    {{"mSin", "0"}, "0"},
    {{"mCos", "0"}, "1"},
    {{"mTan", "0"}, "0"},
    {{"mAsin", "1"}, "1.5708"},
    {{"mAcos", "1"}, "0"},
    {{"mAtan", "1", "1"}, "0.785398"},
    {{"mAtan", "1", "-1"}, "2.35619"},
    {{"mRadToDeg", "3.14159265"}, "180"},
    {{"mDegToRad", "180"}, "3.14159"},
  });
  // Out-of-domain arguments give what the library gives, without a message.
  EXPECT_NE(callScript({"mSqrt", "-1"}).find("nan"), std::string::npos);
  // Searches for the letters only, since a library may print a sign before them.
  EXPECT_NE(callScript({"mAcos", "2"}).find("nan"), std::string::npos);
}

TEST(MathScript, SolverFunctionsPrintEverySlot)
{
  // The root count comes first, then each slot, with 0 in the unused ones: a double root at 1
  // prints as 1 1 0.
  checkTexts({
    {{"mSolveQuadratic", "1", "0", "-4"}, "2 -2 2"},
    {{"mSolveQuadratic", "1", "0", "4"}, "0 0 0"},
    {{"mSolveQuadratic", "1", "-2", "1"}, "1 1 0"},
    {{"mSolveQuartic", "1", "0", "0", "0", "0"}, "2 0 0 0 0"},
  });
  expectNumbersNear(callScript({"mSolveCubic", "1", "-6", "11", "-6"}), {3, 1, 2, 3});
  expectNumbersNear(callScript({"mSolveQuartic", "1", "-11", "41", "-61", "30"}), {4, 1, 2, 3, 5}, 1e-3f);
}

TEST(MathScript, RandomFunctions)
{
  // Needed above all for the last call, which seeds from the clock.
  GlobalRandomGuard guard;
  callScript({"setRandomSeed", "1"});
  EXPECT_EQ(callScript({"getRandomSeed"}), "1");
  EXPECT_EQ(callScript({"getRandom"}), "7.82637e-06"); // 16807 x 2^-31
  // Drawing a number advances the state, here from 1 to 1 x 16807.
  EXPECT_EQ(callScript({"getRandomSeed"}), "16807");
  EXPECT_EQ(callScript({"getRandom", "99"}), "49"); // 282475249 mod 100

  std::set<std::string> seen;
  for (S32 n = 0; n < 100; n++) {
    EXPECT_EQ(callScript({"getRandom", "0"}), "0");
    // The bounds may come in either order; both ends are included, so 5 and 2 give 2 to 5.
    std::string v = callScript({"getRandom", "5", "2"});
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"2", "3", "4", "5"}));

  // Spans that wrap to 0 give the lower bound.
  EXPECT_EQ(callScript({"getRandom", "-1"}), "0");
  // 2147483647 + 2147483648 + 1 is 2^32, which is 0 in 32 bits.
  EXPECT_EQ(callScript({"getRandom", "2147483647", "-2147483648"}), "-2.14748e+09");

  callScript({"setRandomSeed"}); // from the clock: just runs
}
