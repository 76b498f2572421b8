/*
 * Runs the polynomial solvers of degree two to four over tables of coefficients with known real
 * roots. Each test calls its solver on a marked array and passes the count and the array to
 * checkRoots, which wants the exact count and the roots in ascending order. The tables also cover
 * leading zeros, where a solver has to act as the one of the next lower degree.
 */
#include "mathTestUtil.h"

#include "math/mSolver.h"

namespace {

struct Case {
  const char *what;
  std::vector<F32> coefficients; // highest power first
  // Ascending, with a repeated root listed as often as the solver reports it.
  std::vector<F32> roots;
};

void checkRoots(const Case &c, U32 n, const F32 *x, F32 tol)
{
  SCOPED_TRACE(c.what);
  // The count must match first, because the loop uses it to index the expected roots.
  ASSERT_EQ(n, c.roots.size());
  for (U32 i = 0; i < n; i++)
    EXPECT_NEAR(x[i], c.roots[i], tol) << "root " << i;
}

} // namespace

TEST(MathSolver, CubeRoot)
{
  EXPECT_NEAR(mCbrt(27.0f), 3.0f, 1e-5f);
  // The real root of a negative number is wanted, where std::pow with a fractional exponent would
  // give NaN.
  EXPECT_NEAR(mCbrt(-8.0f), -2.0f, 1e-5f);
  EXPECT_EQ(mCbrt(0.0f), 0.0f);
}

TEST(MathSolver, Quadratic)
{
  // Zero leading coefficients lower the degree: 0, 2, -4 is 2x - 4 with the root 2. A constant
  // reports no roots. With a negative leading coefficient the smaller root still comes first.
  const Case cases[] = {
    {"double root", {1, -2, 1}, {1}},
    {"two roots", {1, 0, -4}, {-2, 2}},
    {"no real root", {1, 0, 4}, {}},
    {"linear", {0, 2, -4}, {2}},
    {"constant", {0, 0, 5}, {}},
    {"scaled", {2, -3, 1}, {0.5f, 1}},
    {"negative leading", {-1, 0, 4}, {-2, 2}},
  };
  for (const Case &c : cases) {
    // -99 is no root in the table, so it shows whether a slot was written.
    F32 x[2] = {-99, -99};
    U32 n = mQuadraticRoots(c.coefficients[0], c.coefficients[1], c.coefficients[2], x);
    checkRoots(c, n, x, 1e-5f);
    for (U32 i = n; i < 2; i++)
      EXPECT_EQ(x[i], -99.0f) << c.what << ": slot beyond the count written";
  }
}

TEST(MathSolver, Cubic)
{
  // A repeated root counts once here: x^3 - 3x + 2 is (x + 2)(x - 1)^2 and gives -2 and 1.
  const Case cases[] = {
    {"three roots", {1, -6, 11, -6}, {1, 2, 3}},
    {"triple root at 0", {1, 0, 0, 0}, {0}},
    {"quadratic", {0, 1, -3, 2}, {1, 2}},
    {"scaled three roots", {2, -4, -22, 24}, {-3, 1, 4}},
    {"one real root", {1, 0, 0, -8}, {2}},
    {"one real root, complex pair", {1, -3, 1, -3}, {3}},
    {"double root", {1, 0, -3, 2}, {-2, 1}},
    {"triple root", {1, -6, 12, -8}, {2}},
  };
  for (const Case &c : cases) {
    // Unlike in the quadratic test, the slots beyond the count are not checked.
    F32 x[3] = {-99, -99, -99};
    U32 n = mCubicRoots(c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3], x);
    checkRoots(c, n, x, 1e-4f);
  }
}

TEST(MathSolver, Quartic)
{
  // Repeated roots count once for each quadratic factor that has them. (x^2 - 3x + 2)^2 gives 1
  // and 2 from both factors, so four roots, while (x - 1)^2 (x + 1)^2 gives only two.
  const Case cases[] = {
    {"four roots", {1, -11, 41, -61, 30}, {1, 2, 3, 5}},
    {"x^4", {1, 0, 0, 0, 0}, {0, 0}},
    {"cubic", {0, 1, -6, 11, -6}, {1, 2, 3}},
    {"no real root", {1, 0, 0, 0, 1}, {}},
    {"biquadratic", {1, 0, -5, 0, 4}, {-2, -1, 1, 2}},
    {"biquadratic, wider", {1, 0, -13, 0, 36}, {-3, -2, 2, 3}},
    {"biquadratic, scaled", {3, 0, -15, 0, 12}, {-2, -1, 1, 2}},
    {"biquadratic, shifted", {1, -4, 1, 6, 0}, {-1, 0, 2, 3}},
    {"root at the shift", {1, 0, -1, 0, 0}, {-1, 0, 0, 1}},
    {"two real roots", {1, -3, 3, -3, 2}, {1, 2}},
    {"two complex pairs", {1, 0, 5, 0, 4}, {}},
    {"two double roots, one from each quadratic", {1, -6, 13, -12, 4}, {1, 1, 2, 2}},
    // Double roots give the resolvent a double root as well; its smallest
    // root splits these into no real quadratics, exactly (the first) or after
    // rounding (the second), where the largest one does.
    {"double root and a complex pair", {1, 2, -2, -6, 5}, {1}},
    {"two double roots", {1, 0, -2, 0, 1}, {-1, 1}},
    {"scaled", {2, -22, 82, -122, 60}, {1, 2, 3, 5}},
  };
  for (const Case &c : cases) {
    F32 x[4] = {-99, -99, -99, -99};
    U32 n = mQuarticRoots(c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3],
                          c.coefficients[4], x);
    // The tolerance grows with the degree, from 1e-5 for quadratics to 1e-3 here, as rounding
    // builds up over the steps.
    checkRoots(c, n, x, 1e-3f);
  }
}
